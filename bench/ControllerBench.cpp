// Cost of one creation event through the intake and the controller on the
// simulated desktop, for each kind of event and registry size; "before" is
// the original order (tests/unit/DecisionReference.h: the whole identity
// before a registry lookup without an index), "after" the program's.
//   controller_bench [--benchmark_filter=...]
#include <cstdint>

#include <benchmark/benchmark.h>

#include "DecisionOrder.h"
#include "EventKinds.h"

namespace {

using eventkinds::Kind;
using simdesk::sim;

template <bool kBefore>
void BM_CreateWindow(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  decisionorder::ForgetKeptLibraries();
  eventkinds::Desktop desktop;
  if (kBefore) sim().hookProc = &decisionorder::ReferenceWinEventProc;
  desktop.Create(desktop.Prepare(Kind::ShellStart));  // the first query's library loaded
  eventkinds::Desktop::FillRegistry(static_cast<int>(state.range(1)));
  const os::Hwnd h = desktop.Prepare(kind);
  const os::Hwnd top = sim().windows.at(h).parent;
  const simdesk::Window start = sim().windows.at(top);
  TStrings& items = mainForm->ListBoxHandle->Items;
  const bool records = kind == Kind::Recorded || kind == Kind::Moved;
  for (auto _ : state) {
    eventkinds::Desktop::Create(h);
    if (records) {
      // The window is new again for the next event: its entry, the last one,
      // goes, and it is put back where it was.
      items.Delete(items.Count() - 1);
      sim().windows.at(top) = start;
    }
    sim().calls.clear();
  }
  state.SetLabel(eventkinds::Name(kind));
}

}  // namespace

int main(int argc, char** argv) {
  // Each case before and after side by side, so that both meet the same heap
  // and the same load of the machine.
  for (const Kind kind : {Kind::Rejected, Kind::Recorded, Kind::Repeated, Kind::Moved}) {
    for (const int entries : {10, 1000, 100000}) {
      benchmark::RegisterBenchmark("CreateWindow/before", BM_CreateWindow<true>)
          ->Args({static_cast<int>(kind), entries})
          ->ArgNames({"kind", "entries"});
      benchmark::RegisterBenchmark("CreateWindow/after", BM_CreateWindow<false>)
          ->Args({static_cast<int>(kind), entries})
          ->ArgNames({"kind", "entries"});
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
