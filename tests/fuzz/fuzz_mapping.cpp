// ScaleByRatio and MapBoundsToWorkArea over the whole 32-bit range, against
// the FPU's own computation and the mapping's formula.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Reference.h"
#include "main.h"

namespace {

[[noreturn]] void Fail(const char* what, long long a, long long b) {
  std::fprintf(stderr, "fuzz_mapping: %s: %lld != %lld\n", what, a, b);
  std::abort();
}

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_mapping: %s\n", what);
    std::abort();
  }
}

os::Rect TakeRect(FuzzedDataProvider& in) {
  os::Rect r;
  r.Left = in.ConsumeIntegral<std::int32_t>();
  r.Top = in.ConsumeIntegral<std::int32_t>();
  r.Right = in.ConsumeIntegral<std::int32_t>();
  r.Bottom = in.ConsumeIntegral<std::int32_t>();
  return r;
}

// A rectangle of an ordinary monitor layout: edges within ±2^28, extents from 1.
os::Rect TakeMonitor(FuzzedDataProvider& in) {
  os::Rect r;
  r.Left = in.ConsumeIntegralInRange<std::int32_t>(-(1 << 28), 1 << 28);
  r.Top = in.ConsumeIntegralInRange<std::int32_t>(-(1 << 28), 1 << 28);
  r.Right = r.Left + in.ConsumeIntegralInRange<std::int32_t>(1, 1 << 16);
  r.Bottom = r.Top + in.ConsumeIntegralInRange<std::int32_t>(1, 1 << 16);
  return r;
}

void CheckScale(FuzzedDataProvider& in) {
  const std::int32_t e = in.ConsumeIntegral<std::int32_t>();
  const std::int32_t n = in.ConsumeIntegral<std::int32_t>();
  const std::int32_t d = in.ConsumeIntegral<std::int32_t>();
  const std::int32_t got = ScaleByRatio(e, n, d);
  const std::int32_t want = reference::Scale(e, n, d);
  if (got != want) Fail("ScaleByRatio differs from the x87 computation", got, want);
}

void CheckMap(FuzzedDataProvider& in) {
  const os::Rect s = TakeRect(in), d = TakeRect(in);
  WindowBounds b;
  b.Left = in.ConsumeIntegral<std::int32_t>();
  b.Top = in.ConsumeIntegral<std::int32_t>();
  b.Width = in.ConsumeIntegral<std::int32_t>();
  b.Height = in.ConsumeIntegral<std::int32_t>();
  const WindowBounds got = MapBoundsToWorkArea(s, d, b);
  const WindowBounds want = reference::Map(s, d, b);
  if (!(got == want))
    Fail("MapBoundsToWorkArea differs from the formula (Left)", got.Left, want.Left);
}

// On ordinary layouts: a window inside its work area maps into the
// destination when both work areas are alike (the same one: it stays put).
void CheckLayout(FuzzedDataProvider& in) {
  const os::Rect s = TakeMonitor(in);
  const bool same = in.ConsumeBool();
  const os::Rect d = same ? s : TakeMonitor(in);
  const std::int64_t sw = std::int64_t{s.Right} - s.Left, sh = std::int64_t{s.Bottom} - s.Top;
  WindowBounds b;
  b.Width = static_cast<std::int32_t>(in.ConsumeIntegralInRange<std::int64_t>(1, sw));
  b.Height = static_cast<std::int32_t>(in.ConsumeIntegralInRange<std::int64_t>(1, sh));
  b.Left =
      static_cast<std::int32_t>(s.Left + in.ConsumeIntegralInRange<std::int64_t>(0, sw - b.Width));
  b.Top =
      static_cast<std::int32_t>(s.Top + in.ConsumeIntegralInRange<std::int64_t>(0, sh - b.Height));
  const WindowBounds got = MapBoundsToWorkArea(s, d, b);
  if (same) {
    Expect(got == b, "a window inside a work area mapped onto the same one moved");
    return;
  }
  const std::int64_t dw = std::int64_t{d.Right} - d.Left, dh = std::int64_t{d.Bottom} - d.Top;
  // Scaled extents stay within the destination's.
  Expect(got.Width >= 0 && got.Width <= dw && got.Height >= 0 && got.Height <= dh,
         "scaled extent larger than the destination");
  // Where the source is less than twice the destination on both axes and the
  // window keeps a pixel, the window lands on the destination.
  if (sw < 2 * dw && sh < 2 * dh && got.Width > 1 && got.Height > 1) {
    const os::Rect grown{d.Left - 1, d.Top - 1, d.Right + 1, d.Bottom + 1};
    Expect(reference::Overlaps(got, grown),
           "a window inside its work area mapped off the destination");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      CheckScale(in);
      break;
    case 1:
      CheckMap(in);
      break;
    default:
      CheckLayout(in);
      break;
  }
  return 0;
}
