// What a creation event of each kind asks of the system, in the program's
// order against the original one.
#include <gtest/gtest.h>

#include "SeamCounts.h"

namespace {

using eventkinds::Kind;

TEST(SeamCounts, EachKindAsksNoMoreThanTheOriginalOrderAndActsTheSame) {
  struct Case {
    Kind kind;
    long processesOpened;  // OpenProcess calls of the program
    bool namesRead;        // GetClassNameW asked
    long total;            // every seam call of the program: what the event costs now
  };
  // The totals: what the climb read of the event's control is not asked
  // again after the decision, nor the desktop window after the session's
  // first top-level test. A window about to be recorded is asked whether
  // the system cloaks it, and a maximized window's answer which monitor its
  // mapped bounds would be maximized on. What the filter read at this event
  // (the title, the visibility and the title's length, the rectangle) is
  // not asked again, and a monitor scan looks its monitor up once.
  const Case cases[] = {
      {Kind::Rejected, 0, false, 7},       {Kind::Recorded, 0, true, 20},
      {Kind::Repeated, 0, false, 12},      {Kind::Moved, 0, true, 28},
      {Kind::MovedMaximized, 0, true, 45}, {Kind::ShellStart, 1, true, 28},
  };
  for (const Case& c : cases) {
    const seamcounts::Counts before = seamcounts::Measure(c.kind, true);
    const seamcounts::Counts after = seamcounts::Measure(c.kind, false);
    const char* what = eventkinds::Name(c.kind);
    EXPECT_EQ(after.acting, before.acting) << what;
    for (const auto& [name, count] : after.calls) {
      const auto it = before.calls.find(name);
      EXPECT_LE(count, it == before.calls.end() ? 0 : it->second) << what << ": " << name;
    }
    const auto count = [&after](const char* name) {
      const auto it = after.calls.find(name);
      return it == after.calls.end() ? 0L : it->second;
    };
    EXPECT_EQ(count("OpenProcess"), c.processesOpened) << what;
    EXPECT_EQ(after.Total(), c.total) << what;
    EXPECT_EQ(count("GetDesktopWindow"), 0) << what;
    EXPECT_EQ(count("GetClassNameW") > 0, c.namesRead) << what;
    // Every error mode set is restored.
    EXPECT_EQ(count("SetErrorMode") % 2, 0) << what;
  }
  // The kinds that the original order gave an identity, and the program not.
  for (const Kind kind : {Kind::Recorded, Kind::Repeated, Kind::Moved}) {
    const seamcounts::Counts before = seamcounts::Measure(kind, true);
    EXPECT_EQ(before.calls.at("OpenProcess"), 1) << eventkinds::Name(kind);
  }
}

}  // namespace
