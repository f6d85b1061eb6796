// Window rectangles, monitor indexes and the screen object's monitor list, on
// the simulated desktop.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Orvel.h"
#include "Screen.h"
#include "Sim.h"

namespace {

using simdesk::sim;

std::string Hex(std::uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// 1920x1080 primary at the origin (task bar at the bottom) and 1280x1024 to
// its right: a 56-pixel gap lies below the second one.
constexpr os::Rect kMonitor1{0, 0, 1920, 1080};
constexpr os::Rect kWork1{0, 0, 1920, 1040};
constexpr os::Rect kMonitor2{1920, 0, 3200, 1024};

class MonitorQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    simdesk::Reset();
    saved_ = Screen;
    Screen = nullptr;
  }
  void TearDown() override {
    screen_.reset();
    Screen = saved_;
  }
  // Builds the screen object from the monitors the desktop has now.
  void StartScreen() {
    screen_ = std::make_unique<TScreen>();
    Screen = screen_.get();
  }
  void TwoMonitors() {
    sim().AddMonitor(kMonitor1, kWork1);
    sim().AddMonitor(kMonitor2, kMonitor2);
  }
  os::Hwnd Window(os::Rect rect) {
    simdesk::Window w;
    w.style = os::WS_VISIBLE | os::WS_CAPTION;
    w.rect = rect;
    w.restoredRect = rect;
    return sim().AddWindow(w);
  }
  int Enumerations() const {
    int n = 0;
    for (const auto& call : sim().calls) n += call == "EnumDisplayMonitors()";
    return n;
  }
  int Lookups(const std::string& prefix) const {
    int n = 0;
    for (const auto& call : sim().calls) n += call.rfind(prefix, 0) == 0;
    return n;
  }

  std::unique_ptr<TScreen> screen_;
  TScreen* saved_ = nullptr;
};

// ---- window rectangles ----

struct RectCase {
  const char* what;
  os::Rect rect;
  bool valid;
  std::int32_t left, top, width, height;
};

constexpr RectCase kRectCases[] = {
    {"ordinary", {10, 20, 110, 70}, true, 10, 20, 100, 50},
    {"minimized sentinel", {-32000, -32000, -31840, -31973}, false, 0, 0, 0, 0},
    {"only Left at -32000", {-32000, 0, -31000, 500}, true, -32000, 0, 1000, 500},
    {"only Top at -32000", {0, -32000, 300, -31900}, true, 0, -32000, 300, 100},
    {"empty rectangle", {5, 5, 5, 5}, true, 5, 5, 0, 0},
    {"inverted rectangle", {100, 100, 40, 60}, true, 100, 100, -60, -40},
    {"extent wraps", {kMin, 0, kMax, 10}, true, kMin, 0, -1, 10},
};

TEST_F(MonitorQueries, WindowRectanglesFromTable) {
  for (const RectCase& c : kRectCases) {
    const os::Hwnd h = Window(c.rect);
    os::Rect rect{1, 2, 3, 4};
    EXPECT_EQ(GetWindowRectValid(h, rect), c.valid) << c.what;
    // Written either way: the minimized rectangle keeps what the system gave.
    EXPECT_EQ(rect, c.rect) << c.what;

    std::int32_t left = 111, top = 222, width = 333, height = 444;
    EXPECT_EQ(GetWindowBounds(h, left, top, width, height), c.valid) << c.what;
    if (c.valid) {
      EXPECT_EQ(left, c.left) << c.what;
      EXPECT_EQ(top, c.top) << c.what;
      EXPECT_EQ(width, c.width) << c.what;
      EXPECT_EQ(height, c.height) << c.what;
    } else {
      EXPECT_EQ(left, 111) << c.what;
      EXPECT_EQ(top, 222) << c.what;
      EXPECT_EQ(width, 333) << c.what;
      EXPECT_EQ(height, 444) << c.what;
    }
  }
}

TEST_F(MonitorQueries, NoWindowGivesNoRectangle) {
  const os::Hwnd gone = Window({10, 20, 110, 70});
  sim().RemoveWindow(gone);
  for (const os::Hwnd h : {os::Hwnd{0}, gone}) {
    os::Rect rect;
    EXPECT_FALSE(GetWindowRectValid(h, rect)) << h;
    std::int32_t left = 7, top = 8, width = 9, height = 10;
    EXPECT_FALSE(GetWindowBounds(h, left, top, width, height)) << h;
    EXPECT_EQ(left, 7);
    EXPECT_EQ(top, 8);
    EXPECT_EQ(width, 9);
    EXPECT_EQ(height, 10);
  }
}

// ---- monitor indexes ----

struct PointCase {
  os::Point point;
  int expected;
};

TEST_F(MonitorQueries, PointsOnTwoMonitorsOfUnequalHeight) {
  TwoMonitors();
  StartScreen();
  constexpr PointCase kCases[] = {
      {{0, 0}, 0},        {{1919, 1079}, 0},  {{1920, 0}, 1},
      {{3199, 1023}, 1},  {{1920, 1024}, -1},  // the gap below the shorter monitor
      {{3000, 1079}, -1}, {{3200, 0}, -1},     // right edges belong to no monitor
      {{0, 1080}, -1},    {{-1, 500}, -1},    {{kMin, kMin}, -1},
  };
  for (const PointCase& c : kCases)
    EXPECT_EQ(MonitorIndexFromPoint(c.point), c.expected) << c.point.X << "," << c.point.Y;
}

// One lookup a scan: asked again at each position, the system would name the
// same monitor.
TEST_F(MonitorQueries, ScanLooksUpOnceForEveryPosition) {
  TwoMonitors();
  StartScreen();
  sim().calls.clear();
  EXPECT_EQ(MonitorIndexFromPoint({2000, 10}), 1);
  EXPECT_EQ(Lookups("MonitorFromPoint(2000,10,0)"), 1);
  sim().calls.clear();
  const os::Hwnd h = Window({100, 100, 900, 700});
  EXPECT_EQ(MonitorIndexFromWindow(h), 0);
  EXPECT_EQ(Lookups("MonitorFromWindow("), 1);
  EXPECT_EQ(Lookups("MonitorFromWindow(" + Hex(h) + ",2)"), 1);  // MONITOR_DEFAULTTONEAREST
}

struct WindowCase {
  const char* what;
  os::Rect rect;
  bool iconic;
  os::Rect restored;
  int expected;
};

TEST_F(MonitorQueries, WindowsOnTwoMonitors) {
  TwoMonitors();
  StartScreen();
  const WindowCase kCases[] = {
      {"wholly on 1", {100, 100, 900, 700}, false, {}, 0},
      {"wholly on 2", {2000, 100, 2600, 700}, false, {}, 1},
      {"straddling, larger part on 2", {1800, 100, 2600, 700}, false, {}, 1},
      {"straddling, larger part on 1", {1500, 100, 2000, 700}, false, {}, 0},
      {"right of everything: nearest is 2", {5000, 100, 5200, 300}, false, {}, 1},
      {"left of everything: nearest is 1", {-3000, 100, -2800, 300}, false, {}, 0},
      {"in the gap below 2", {2500, 1030, 2700, 1070}, false, {}, 1},
      {"minimized, restored on 2",
       {-32000, -32000, -31840, -31973},
       true,
       {2000, 100, 2600, 700},
       1},
  };
  for (const WindowCase& c : kCases) {
    simdesk::Window w;
    w.rect = c.rect;
    w.iconic = c.iconic;
    w.restoredRect = c.iconic ? c.restored : c.rect;
    const os::Hwnd h = sim().AddWindow(w);
    EXPECT_EQ(MonitorIndexFromWindow(h), c.expected) << c.what;
  }
  // A window that no longer exists: the primary monitor, never -1.
  EXPECT_EQ(MonitorIndexFromWindow(0xDEAD0), 0);
}

TEST_F(MonitorQueries, SingleMonitor) {
  sim().AddMonitor(kMonitor1, kWork1);
  StartScreen();
  EXPECT_EQ(Screen->MonitorCount(), 1);
  EXPECT_EQ(MonitorIndexFromPoint({960, 540}), 0);
  EXPECT_EQ(MonitorIndexFromPoint({1920, 540}), -1);
  EXPECT_EQ(MonitorIndexFromWindow(Window({100, 100, 900, 700})), 0);
  EXPECT_EQ(MonitorIndexFromWindow(Window({4000, 100, 4900, 700})), 0);
}

TEST_F(MonitorQueries, NoMonitorsAndNoScreen) {
  // No screen object at all: the "no monitor" answers.
  EXPECT_EQ(MonitorIndexFromPoint({0, 0}), -1);
  EXPECT_EQ(MonitorIndexFromWindow(0x10000), 0);
  // A system that reports none: no lookup is made.
  StartScreen();
  sim().calls.clear();
  EXPECT_EQ(Screen->MonitorCount(), 0);
  EXPECT_EQ(MonitorIndexFromPoint({0, 0}), -1);
  EXPECT_EQ(MonitorIndexFromWindow(0x10000), 0);
  EXPECT_EQ(Lookups("MonitorFrom"), 0);
  EXPECT_EQ(Screen->Monitors(0), nullptr);
  EXPECT_EQ(Screen->Monitors(-1), nullptr);
}

TEST_F(MonitorQueries, CountWhileTheListIsEmptyComesFromTheSystem) {
  // Enumeration finds nothing but the metric says 2 (a session that cannot
  // enumerate): the count follows the metric, the lookups find no entry.
  sim().metrics[os::SM_CMONITORS] = 2;
  StartScreen();
  EXPECT_EQ(Screen->MonitorCount(), 2);
  EXPECT_EQ(MonitorIndexFromPoint({10, 10}), -1);
  EXPECT_EQ(MonitorIndexFromWindow(Window({0, 0, 10, 10})), 0);
}

// ---- the list follows the system ----

TEST_F(MonitorQueries, MonitorPluggedInOrUnpluggedAfterStart) {
  struct Case {
    const char* what;
    int atStart, afterwards;  // monitors attached: the first one, or both
    int pointIndex;           // of a point and a window on the second monitor's place
    int windowIndex;
  };
  const Case cases[] = {
      {"plugged in", 1, 2, 1, 1},
      {"unplugged", 2, 1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().AddMonitor(kMonitor1, kWork1);
    if (c.atStart == 2) sim().AddMonitor(kMonitor2, kMonitor2);
    StartScreen();
    ASSERT_EQ(Screen->MonitorCount(), c.atStart);
    if (c.afterwards == 2) {
      sim().AddMonitor(kMonitor2, kMonitor2);
    } else {
      sim().monitors.pop_back();
    }
    EXPECT_EQ(Screen->MonitorCount(), c.afterwards) << "the count follows the system";
    EXPECT_EQ(MonitorIndexFromPoint({2000, 10}), c.pointIndex);
    EXPECT_EQ(MonitorIndexFromWindow(Window({2000, 100, 2600, 700})), c.windowIndex);
  }
}

TEST_F(MonitorQueries, CountRecoversAfterUndockAndRedock) {
  TwoMonitors();
  StartScreen();
  // Undocking: Windows hands out a new handle for the remaining monitor, and
  // a lookup rebuilds the list with one entry.
  sim().monitors.clear();
  sim().AddMonitor(kMonitor1, kWork1);
  EXPECT_EQ(MonitorIndexFromWindow(Window({100, 100, 900, 700})), 0);
  EXPECT_EQ(Screen->MonitorCount(), 1);
  // Docking again: no lookup has missed, yet the count must be 2 again for
  // relocation to resume.
  sim().AddMonitor(kMonitor2, kMonitor2);
  EXPECT_EQ(Screen->MonitorCount(), 2);
  EXPECT_EQ(MonitorIndexFromPoint({2000, 10}), 1);
}

TEST_F(MonitorQueries, CountMatchingTheListDoesNotRebuild) {
  TwoMonitors();
  StartScreen();
  TMonitor* first = Screen->Monitors(0);
  const int before = Enumerations();
  EXPECT_EQ(Screen->MonitorCount(), 2);
  EXPECT_EQ(MonitorIndexFromPoint({10, 10}), 0);
  EXPECT_EQ(Enumerations(), before);
  EXPECT_EQ(Screen->Monitors(0), first);
}

TEST_F(MonitorQueries, CountDisagreeingForGoodIsTheListLength) {
  // A mirroring driver's pseudo-monitor: three counted, two enumerated.
  TwoMonitors();
  sim().metrics[os::SM_CMONITORS] = 3;
  StartScreen();
  EXPECT_EQ(Screen->MonitorCount(), 2);
  EXPECT_EQ(MonitorIndexFromPoint({2000, 10}), 1);
  // Once the disagreement is known it is no reason to enumerate again.
  TMonitor* first = Screen->Monitors(0);
  const int before = Enumerations();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Screen->MonitorCount(), 2);
  EXPECT_EQ(MonitorIndexFromWindow(Window({100, 100, 900, 700})), 0);
  EXPECT_EQ(Enumerations(), before);
  EXPECT_EQ(Screen->Monitors(0), first);
  // A change of the system's count does rebuild, once.
  sim().metrics[os::SM_CMONITORS] = 2;
  EXPECT_EQ(Screen->MonitorCount(), 2);
  EXPECT_EQ(Enumerations(), before + 1);
  EXPECT_EQ(Screen->MonitorCount(), 2);
  EXPECT_EQ(Enumerations(), before + 1);
}

TEST_F(MonitorQueries, LookupOfAnUnknownMonitorRebuilds) {
  TwoMonitors();
  StartScreen();
  // The second monitor re-created with a new handle, the count unchanged.
  const os::Hmonitor renewed = sim().nextHmonitor++;
  sim().monitors[1].handle = renewed;
  const int before = Enumerations();
  TMonitor* entry = Screen->MonitorFromPoint({2000, 10}, TMonitorDefaultTo::mdNull);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Handle, renewed);
  EXPECT_EQ(Enumerations(), before + 1);
  EXPECT_EQ(Screen->Monitors(1), entry);
  EXPECT_EQ(MonitorIndexFromPoint({2000, 10}), 1);
}

TEST_F(MonitorQueries, PointOnNoMonitorRebuilds) {
  TwoMonitors();
  StartScreen();
  const int before = Enumerations();
  EXPECT_EQ(Screen->MonitorFromPoint({2500, 1050}, TMonitorDefaultTo::mdNull), nullptr);
  EXPECT_EQ(Enumerations(), before + 1);
}

TEST_F(MonitorQueries, FirstEntryWithTheHandleWins) {
  // An enumeration that reports one monitor twice.
  TwoMonitors();
  sim().monitors.push_back(sim().monitors[0]);
  StartScreen();
  EXPECT_EQ(Screen->MonitorCount(), 3);
  EXPECT_EQ(Screen->MonitorFromPoint({10, 10}, TMonitorDefaultTo::mdNull), Screen->Monitors(0));
  EXPECT_EQ(MonitorIndexFromPoint({10, 10}), 0);
}

TEST_F(MonitorQueries, ScanStopsWhenTheListShrinksUnderIt) {
  TwoMonitors();
  sim().metrics[os::SM_CMONITORS] = 2;  // the system count lags behind
  StartScreen();
  sim().monitors.pop_back();
  // The count is read as 2; the first lookup misses and rebuilds the list
  // with one entry. Position 1 is gone: reading on would compare "no entry"
  // with "no monitor" and answer 1.
  EXPECT_EQ(MonitorIndexFromPoint({2500, 1050}), -1);
  EXPECT_EQ(MonitorIndexFromPoint({10, 10}), 0);
}

// ---- work areas ----

TEST_F(MonitorQueries, WorkAreas) {
  TwoMonitors();
  StartScreen();
  os::Rect area{1, 2, 3, 4};
  ASSERT_TRUE(Screen->Monitors(0)->WorkareaRect(area));
  EXPECT_EQ(area, kWork1);
  ASSERT_TRUE(Screen->Monitors(1)->WorkareaRect(area));
  EXPECT_EQ(area, kMonitor2);
}

TEST_F(MonitorQueries, WorkAreaUnknownForAStaleMonitor) {
  TwoMonitors();
  StartScreen();
  TMonitor* second = Screen->Monitors(1);
  sim().monitors[1].infoFails = true;
  os::Rect area{1, 2, 3, 4};
  EXPECT_FALSE(second->WorkareaRect(area));
  EXPECT_EQ(area, (os::Rect{1, 2, 3, 4}));
  // Unplugged, still in the list until the next rebuild.
  sim().monitors.pop_back();
  EXPECT_FALSE(second->WorkareaRect(area));
  EXPECT_EQ(area, (os::Rect{1, 2, 3, 4}));
}

}  // namespace
