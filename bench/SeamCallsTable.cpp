// Prints the seam calls per kind of creation event, original order against
// the program's, as Markdown tables (docs/PERFORMANCE.md):
//   seam_calls
#include <cstdio>
#include <set>

#include "SeamCounts.h"

int main() {
  std::printf("| event | seam calls before | after |\n|---|---:|---:|\n");
  for (const eventkinds::Kind kind : eventkinds::kKinds) {
    const seamcounts::Counts before = seamcounts::Measure(kind, true);
    const seamcounts::Counts after = seamcounts::Measure(kind, false);
    std::printf("| %s | %ld | %ld |\n", eventkinds::Name(kind), before.Total(), after.Total());
  }
  for (const eventkinds::Kind kind : eventkinds::kKinds) {
    const seamcounts::Counts before = seamcounts::Measure(kind, true);
    const seamcounts::Counts after = seamcounts::Measure(kind, false);
    std::printf("\n%s:\n\n| call | before | after |\n|---|---:|---:|\n", eventkinds::Name(kind));
    std::set<std::string> names;
    for (const auto& [name, count] : before.calls) names.insert(name);
    for (const auto& [name, count] : after.calls) names.insert(name);
    for (const std::string& name : names) {
      const auto b = before.calls.find(name);
      const auto a = after.calls.find(name);
      std::printf("| %s | %ld | %ld |\n", name.c_str(), b == before.calls.end() ? 0 : b->second,
                  a == after.calls.end() ? 0 : a->second);
    }
  }
  // The monitor list is rebuilt whenever the system's count differs from its
  // length: on a desktop where the two disagree, at every count asked.
  std::printf(
      "\nWith GetSystemMetrics(SM_CMONITORS) = 3 beside two enumerated monitors:\n\n"
      "| event | EnumDisplayMonitors | seam calls |\n|---|---:|---:|\n");
  for (const eventkinds::Kind kind : eventkinds::kKinds) {
    const seamcounts::Counts after = seamcounts::Measure(kind, false, 3);
    const auto it = after.calls.find("EnumDisplayMonitors");
    std::printf("| %s | %ld | %ld |\n", eventkinds::Name(kind),
                it == after.calls.end() ? 0 : it->second, after.Total());
  }
  return 0;
}
