// Seam calls per kind of creation event, in the original order and in the
// program's, on the desktop of EventKinds.h; steady state (the first query's
// library already loaded).
#pragma once

#include <map>
#include <string>

#include "DecisionOrder.h"
#include "EventKinds.h"

namespace seamcounts {

struct Counts {
  std::map<std::string, long> calls;  // by seam function
  std::vector<std::string> acting;    // ShowWindow, MoveWindow and SetWindowPos, in order
  long Total() const {
    long n = 0;
    for (const auto& [name, count] : calls) n += count;
    return n;
  }
};

// `systemCount`: what GetSystemMetrics(SM_CMONITORS) answers, when it is to
// disagree with the enumeration (0: it agrees).
inline Counts Measure(eventkinds::Kind kind, bool reference, int systemCount = 0) {
  decisionorder::ForgetKeptLibraries();
  decisionreference::g_state = {};
  eventkinds::Desktop desktop;
  if (systemCount != 0) simdesk::sim().metrics[os::SM_CMONITORS] = systemCount;
  if (reference) {
    simdesk::sim().hookProc = &decisionorder::ReferenceWinEventProc;
    simdesk::sim().secondHookProc = &decisionorder::ReferenceWinEventProc;
  }
  // Loads the first query's library in either order, and the cloak's.
  desktop.Create(desktop.Prepare(eventkinds::Kind::ShellStart));
  desktop.Create(desktop.Prepare(eventkinds::Kind::Recorded));
  const os::Hwnd h = desktop.Prepare(kind);
  simdesk::sim().seamCalls.clear();
  simdesk::sim().calls.clear();
  desktop.Create(h);
  Counts counts;
  counts.calls = simdesk::sim().seamCalls;
  for (const std::string& c : simdesk::sim().calls)
    if (decisionorder::Acting(c)) counts.acting.push_back(c);
  return counts;
}

}  // namespace seamcounts
