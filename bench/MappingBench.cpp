// Cost of the integer rounding against the x87 instructions it replaces.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ScaleInputs.h"
#include "X87Reference.h"
#include "main.h"

namespace {

// Mixed inputs from every family, in a fixed order.
const std::vector<scaleinputs::Input>& Inputs() {
  static const std::vector<scaleinputs::Input> inputs = [] {
    std::vector<scaleinputs::Input> v;
    scaleinputs::Rng rng(7);
    for (int i = 0; i < 512; ++i)
      for (const scaleinputs::Family& f : scaleinputs::kFamilies) v.push_back(f.make(rng));
    return v;
  }();
  return inputs;
}

// What the controller maps: screen-sized work areas and windows.
struct MapInput {
  os::Rect source, destination;
  WindowBounds bounds;
};

const std::vector<MapInput>& MapInputs() {
  static const std::vector<MapInput> inputs = [] {
    std::vector<MapInput> v;
    std::mt19937 rng(11);
    const os::Rect areas[] = {
        {0, 0, 1920, 1040}, {1920, 0, 3200, 1024}, {-2560, 0, 0, 1400}, {0, -1080, 1920, 0}};
    for (int i = 0; i < 4096; ++i) {
      const os::Rect& s = areas[rng() % 4];
      const os::Rect& d = areas[rng() % 4];
      const std::int32_t w = 100 + static_cast<std::int32_t>(rng() % 1800);
      const std::int32_t h = 100 + static_cast<std::int32_t>(rng() % 1000);
      v.push_back({s,
                   d,
                   {s.Left + static_cast<std::int32_t>(rng() % 2000) - 200,
                    s.Top + static_cast<std::int32_t>(rng() % 1200) - 100, w, h}});
    }
    return v;
  }();
  return inputs;
}

template <std::int32_t (*Scale)(std::int32_t, std::int32_t, std::int32_t)>
void BM_ScaleByRatio(benchmark::State& state) {
  const auto& inputs = Inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    const scaleinputs::Input& in = inputs[i];
    benchmark::DoNotOptimize(Scale(in.extent, in.numerator, in.denominator));
    if (++i == inputs.size()) i = 0;
  }
}
BENCHMARK(BM_ScaleByRatio<ScaleByRatio>)->Name("ScaleByRatio/integer");
#ifdef KELVARIS_HAVE_X87_REFERENCE
BENCHMARK(BM_ScaleByRatio<x87::ScaleByRatio>)->Name("ScaleByRatio/x87, control word per call");

void BM_ScaleByRatioX87SetOnce(benchmark::State& state) {
  const std::uint16_t saved = x87::SetExtendedNearest();
  BM_ScaleByRatio<x87::ScaleByRatioInCurrentMode>(state);
  x87::RestoreControlWord(saved);
}
BENCHMARK(BM_ScaleByRatioX87SetOnce)->Name("ScaleByRatio/x87, control word set once");

// The mapping's arithmetic with the x87 sequence in place of the integer one.
WindowBounds X87Map(const os::Rect& s, const os::Rect& d, const WindowBounds& b) {
  const std::int32_t sw = s.Right - s.Left, sh = s.Bottom - s.Top;
  const std::int32_t dw = d.Right - d.Left, dh = d.Bottom - d.Top;
  WindowBounds r;
  r.Left = b.Left < sw / 2
               ? d.Left + x87::ScaleByRatio(dw, b.Left - s.Left, sw)
               : d.Right - x87::ScaleByRatio(dw, s.Right - b.Width - b.Left, sw) - b.Width;
  r.Top = b.Top < sh / 2
              ? d.Top + x87::ScaleByRatio(dh, b.Top - s.Top, sh)
              : d.Bottom - x87::ScaleByRatio(dh, s.Bottom - b.Height - b.Top, sh) - b.Height;
  r.Width = x87::ScaleByRatio(dw, b.Width, sw);
  r.Height = x87::ScaleByRatio(dh, b.Height, sh);
  return r;
}
#endif

template <WindowBounds (*Map)(const os::Rect&, const os::Rect&, const WindowBounds&)>
void BM_Map(benchmark::State& state) {
  const auto& inputs = MapInputs();
  std::size_t i = 0;
  for (auto _ : state) {
    const MapInput& in = inputs[i];
    benchmark::DoNotOptimize(Map(in.source, in.destination, in.bounds));
    if (++i == inputs.size()) i = 0;
  }
}
BENCHMARK(BM_Map<MapBoundsToWorkArea>)->Name("MapBoundsToWorkArea/integer");
#ifdef KELVARIS_HAVE_X87_REFERENCE
BENCHMARK(BM_Map<X87Map>)->Name("MapBoundsToWorkArea/x87");
#endif

}  // namespace

BENCHMARK_MAIN();
