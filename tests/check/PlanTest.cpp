// The check's table of cases on desktops of several shapes: each case must be
// able to tell a working Kelvaris from a broken one there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Mapping.h"
#include "Plan.h"

namespace {

using namespace check;

Monitor Mon(Rect area, Rect work, int dpi = 96, bool primary = false) {
  Monitor m;
  m.area = area;
  m.work = work;
  m.dpi = dpi;
  m.primary = primary;
  return m;
}

struct Layout {
  const char* name;
  std::vector<Monitor> monitors;
};

const ButtonSize kButton{18, 18};

std::vector<Layout> Layouts() {
  return {
      {"Wine's desktop: side by side, work areas whole",
       {Mon({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, true),
        Mon({1920, 0, 3200, 1024}, {1920, 0, 3200, 1024})}},
      {"taskbar at the bottom of the first",
       {Mon({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true),
        Mon({1920, 0, 3200, 1024}, {1920, 0, 3200, 1024})}},
      {"second monitor left of the origin, taskbar on the left of the first",
       {Mon({0, 0, 2560, 1440}, {62, 0, 2560, 1440}, 144, true),
        Mon({-1920, 200, 0, 1280}, {-1920, 200, 0, 1280}, 96)}},
      {"stacked, the second above",
       {Mon({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true),
        Mon({0, -1200, 1920, 0}, {0, -1200, 1920, 0}, 96)}},
      {"three in a row, a laptop at 150 %",
       {Mon({0, 0, 1920, 1200}, {0, 0, 1920, 1152}, 144, true),
        Mon({1920, 0, 4480, 1440}, {1920, 0, 4480, 1440}, 96),
        Mon({4480, 0, 5760, 1024}, {4480, 0, 5760, 1024}, 96)}},
      {"a small second monitor below the right end",
       {Mon({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true),
        Mon({1100, 1080, 1900, 1680}, {1100, 1080, 1900, 1680}, 96)}},
      // From here on layouts where the usual places of some cases map off
      // the cursor's monitor (the far-side rule subtracts the unscaled extent).
      {"a portrait monitor enumerated first, left of a very wide primary",
       {Mon({-1200, 0, 0, 1920}, {-1200, 0, 0, 1920}, 96),
        Mon({0, 0, 5120, 1440}, {0, 0, 5120, 1400}, 96, true)}},
      {"a very wide primary, then a portrait monitor on its right",
       {Mon({0, 0, 5120, 1440}, {0, 0, 5120, 1400}, 96, true),
        Mon({5120, 0, 6320, 1920}, {5120, 0, 6320, 1920}, 120)}},
      {"stacked: a tall 4K above a small laptop",
       {Mon({0, 0, 1366, 768}, {0, 0, 1366, 728}, 96, true),
        Mon({-1000, -2160, 2840, 0}, {-1000, -2160, 2840, 0}, 144)}},
      {"three: portrait, very wide, small",
       {Mon({0, 0, 5120, 1440}, {0, 0, 5120, 1400}, 96, true),
        Mon({-1080, -200, 0, 1720}, {-1080, -200, 0, 1720}, 96),
        Mon({5120, 0, 6144, 768}, {5120, 0, 6144, 728}, 96)}},
      // Desks on which a row once passed with nothing shown: a sentinel
      // planned to stay, or a case whose every place missed.
      {"a 2560x1440 right of the primary, an 800x600 left of it",
       {Mon({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true),
        Mon({1920, 0, 4480, 1440}, {1920, 0, 4480, 1440}, 96),
        Mon({-800, 0, 0, 600}, {-800, 0, 0, 600}, 96)}},
      {"a 4K right of the primary, a portrait 1080x1920 left of it",
       {Mon({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true),
        Mon({1920, 0, 5760, 2160}, {1920, 0, 5760, 2160}, 192),
        Mon({-1080, 0, 0, 1920}, {-1080, 0, 0, 1920}, 96)}},
      {"a laptop at 150 % left of a 1440p monitor",
       {Mon({0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 144, true),
        Mon({1920, 0, 4480, 1440}, {1920, 0, 4480, 1400}, 96)}},
      {"a 1440p primary left of a laptop at 150 %",
       {Mon({0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 96, true),
        Mon({2560, 0, 4480, 1080}, {2560, 0, 4480, 1032}, 144)}},
      {"taskbars on the left",
       {Mon({0, 0, 1920, 1080}, {62, 0, 1920, 1080}, 96, true),
        Mon({1920, 0, 3840, 1080}, {1982, 0, 3840, 1080}, 96)}},
      {"taskbars at the top",
       {Mon({0, 0, 1920, 1080}, {0, 40, 1920, 1080}, 96, true),
        Mon({-1920, 0, 0, 1080}, {-1920, 40, 0, 1080}, 96)}},
      {"a monitor above another, offset",
       {Mon({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true),
        Mon({400, -1440, 2960, 0}, {400, -1440, 2960, 0}, 96)}},
      {"a 4K below a 1366x768",
       {Mon({0, 0, 1366, 768}, {0, 0, 1366, 728}, 96, true),
        Mon({-1237, 768, 2603, 2928}, {-1237, 768, 2603, 2888}, 192)}},
  };
}

bool Inside(const Bounds& b, const Rect& r) {
  return b.left >= r.left && b.top >= r.top && b.left + b.width <= r.right &&
         b.top + b.height <= r.bottom;
}

std::string Where(const Layout& l, const CaseSpec& c) {
  std::string name(c.name.begin(), c.name.end());
  return std::string(l.name) + ": " + name;
}

TEST(CheckPlan, EachCaseCanTellWhetherKelvarisWorked) {
  for (const Layout& l : Layouts()) {
    const auto& m = l.monitors;
    std::vector<CaseSpec> cases = PlanCases(m, kButton);
    ASSERT_FALSE(cases.empty()) << l.name;
    std::set<std::wstring> names, ids;
    for (const CaseSpec& c : cases) {
      EXPECT_TRUE(names.insert(c.name).second) << Where(l, c) << ": the name is not unique";
      EXPECT_TRUE(ids.insert(c.id).second) << Where(l, c) << ": the id is not unique";
      EXPECT_FALSE(c.id.empty()) << Where(l, c);
      EXPECT_EQ(c.id.find(L' '), std::wstring::npos) << Where(l, c);
      ASSERT_GE(c.from, 0);
      ASSERT_LT(c.from, int(m.size()));
      // The cursor is on its monitor, and Kelvaris sees it there.
      EXPECT_EQ(MonitorOfPoint(m, c.cursor), c.cursorOn) << Where(l, c);
      if (!c.skip.empty()) continue;
      if (c.kind == Kind::MessageBox) {
        EXPECT_NE(c.cursorOn, c.from) << Where(l, c);
        continue;  // the system places it
      }
      if (c.kind == Kind::FarOff) {
        EXPECT_GT(c.bounds.left, 9999) << Where(l, c);
      } else {
        // Wholly on the monitor it is made for, so that its monitor is that one.
        EXPECT_TRUE(Inside(c.bounds, m[c.from].work)) << Where(l, c);
        EXPECT_EQ(MonitorOfRect(m, RectOf(c.bounds)), c.from) << Where(l, c);
      }
      if (c.kind == Kind::Tiny) {
        EXPECT_LT(c.bounds.width, kButton.width) << Where(l, c);
        EXPECT_LT(c.bounds.height, kButton.height) << Where(l, c);
      } else {
        EXPECT_GE(c.bounds.width, kButton.width) << Where(l, c);
        EXPECT_GE(c.bounds.height, kButton.height) << Where(l, c);
      }
      if (c.outcome == Outcome::Stays) {
        EXPECT_EQ(c.expected, c.bounds) << Where(l, c);
        // Only the windows meant to stay stay: every case that must move
        // was placed where it lands.
        EXPECT_NE(c.kind, Kind::Ordinary) << Where(l, c);
        EXPECT_NE(c.kind, Kind::Maximized) << Where(l, c);
        if (c.kind == Kind::Misses) {
          EXPECT_FALSE(
              Lands(MapBounds(m[c.from].work, m[c.cursorOn].work, c.bounds), m[c.cursorOn].work))
              << Where(l, c);
          EXPECT_FALSE(c.notes.empty()) << Where(l, c) << ": the row says why it stays";
        }
        // A window that stays would be moved if Kelvaris let it through:
        // but for the own-monitor case, the cursor is elsewhere.
        if (c.kind != Kind::OwnMonitor) {
          EXPECT_NE(c.cursorOn, c.from) << Where(l, c);
        } else {
          EXPECT_EQ(c.cursorOn, c.from) << Where(l, c);
        }
      } else {
        // A move ends at the mapped bounds, which a Kelvaris that moves
        // nothing cannot meet.
        EXPECT_NE(c.cursorOn, c.from) << Where(l, c);
        EXPECT_EQ(c.expected, MapBounds(m[c.from].work, m[c.cursorOn].work, c.bounds))
            << Where(l, c);
        EXPECT_NE(c.expected, c.bounds) << Where(l, c);
        EXPECT_TRUE(Lands(c.expected, m[c.cursorOn].work)) << Where(l, c);
        // A maximized window is maximized again where its mapped normal bounds
        // lie, and the check expects it on the cursor's monitor. (The rule
        // subtracts the unscaled width on the right-anchored side, so a wide
        // window from a wide monitor can end mostly beside the cursor's.)
        if (c.outcome == Outcome::MovesMaximized) {
          EXPECT_EQ(MonitorOfRect(m, RectOf(c.expected)), c.cursorOn) << Where(l, c);
        }
      }
    }
  }
}

TEST(CheckPlan, ScalesAreCheckedOnlyWhereMonitorsDiffer) {
  for (const Layout& l : Layouts()) {
    bool differ = false;
    for (const Monitor& a : l.monitors)
      for (const Monitor& b : l.monitors) differ = differ || a.dpi != b.dpi;
    int found = 0;
    for (const CaseSpec& c : PlanCases(l.monitors, kButton)) {
      if (c.kind != Kind::Scales) continue;
      ++found;
      EXPECT_EQ(c.skip.empty(), differ) << l.name;
      if (differ) {
        EXPECT_NE(l.monitors[c.from].dpi, l.monitors[c.cursorOn].dpi) << l.name;
      }
    }
    EXPECT_EQ(found, 1) << l.name << ": one case, run or skipped";
  }
}

// Every neighbouring pair of monitors gets an ordinary window both ways.
TEST(CheckPlan, EveryPairIsCrossedBothWays) {
  for (const Layout& l : Layouts()) {
    std::set<std::pair<int, int>> crossed;
    for (const CaseSpec& c : PlanCases(l.monitors, kButton))
      if (c.kind == Kind::Ordinary) crossed.insert({c.from, c.cursorOn});
    for (size_t k = 1; k < l.monitors.size(); ++k) {
      EXPECT_TRUE(crossed.count({int(k) - 1, int(k)})) << l.name << " " << k;
      EXPECT_TRUE(crossed.count({int(k), int(k) - 1})) << l.name << " " << k;
    }
  }
}

// Each window that must stay differs from an ordinary one of the check in
// the one way its case is about, so that its verdict is that rule's; every
// other case's window is ordinary.
TEST(CheckPlan, EachStayingWindowDiffersInOneWay) {
  const struct {
    Kind kind;
    bool untitled, popup, disabled, minimized;
    const wchar_t* title;
  } rows[] = {
      {Kind::Untitled, true, false, false, false, L""},
      {Kind::Tiny, false, true, false, false, L""},
      {Kind::Disabled, false, false, true, false, L""},
      {Kind::Minimized, false, false, false, true, L""},
      {Kind::ProgramManager, false, false, false, false, L"Program Manager"},
  };
  for (const auto& r : rows) {
    Look look = LookOf(r.kind);
    int k = static_cast<int>(r.kind);
    EXPECT_EQ(look.untitled, r.untitled) << k;
    EXPECT_EQ(look.popup, r.popup) << k;
    EXPECT_EQ(look.disabled, r.disabled) << k;
    EXPECT_EQ(look.minimized, r.minimized) << k;
    EXPECT_EQ(look.title, r.title) << k;
  }
  for (int k = 0; k < kKinds; ++k) {
    bool listed = false;
    for (const auto& r : rows) listed = listed || static_cast<int>(r.kind) == k;
    if (listed) continue;
    Look look = LookOf(static_cast<Kind>(k));
    EXPECT_FALSE(look.untitled || look.popup || look.disabled || look.minimized) << k;
    EXPECT_TRUE(look.title.empty()) << k;
  }
  // The plan makes each case's window so.
  for (const Layout& l : Layouts())
    for (const CaseSpec& c : PlanCases(l.monitors, kButton)) {
      Look look = LookOf(c.kind);
      EXPECT_EQ(c.look.untitled, look.untitled) << Where(l, c);
      EXPECT_EQ(c.look.popup, look.popup) << Where(l, c);
      EXPECT_EQ(c.look.disabled, look.disabled) << Where(l, c);
      EXPECT_EQ(c.look.minimized, look.minimized) << Where(l, c);
      EXPECT_EQ(c.look.title, look.title) << Where(l, c);
    }
}

// A window the system places itself is tried with the cursor on the other
// monitor first, then on its own; a sentinel always crosses onto the
// cursor's monitor from another.
TEST(CheckPlan, RetriesAndSentinelsCrossMonitors) {
  EXPECT_EQ(CursorTries(0, 1), (std::vector<int>{1, 0}));
  EXPECT_EQ(CursorTries(1, 0), (std::vector<int>{0, 1}));
  EXPECT_EQ(CursorTries(2, 1), (std::vector<int>{1, 2}));
  const struct {
    int from, to, sentinel;
  } rows[] = {{0, 1, 0}, {1, 0, 1}, {2, 1, 2}, {0, 0, 1}, {1, 1, 0}, {2, 2, 0}};
  for (const auto& r : rows) EXPECT_EQ(SentinelFrom(r.from, r.to), r.sentinel) << r.from << r.to;
}

// The ghost case: made on its own monitor, which is not the cursor's
// during its case, and expected to stay there.
TEST(CheckPlan, TheGhostCaseStaysOnItsMonitor) {
  for (const Layout& l : Layouts()) {
    int found = 0;
    for (const CaseSpec& c : PlanCases(l.monitors, kButton)) {
      if (c.kind != Kind::Ghost) continue;
      ++found;
      EXPECT_EQ(c.id, L"ghost-1-2") << l.name;
      EXPECT_EQ(c.outcome, Outcome::Stays) << l.name;
      EXPECT_NE(c.from, c.cursorOn) << l.name;
      EXPECT_EQ(c.expected, c.bounds) << l.name;
    }
    EXPECT_EQ(found, 1) << l.name;
  }
}

TEST(CheckPlan, NothingToPlanWithOneMonitor) {
  EXPECT_TRUE(PlanCases({Mon({0, 0, 800, 600}, {0, 0, 800, 560})}, kButton).empty());
  EXPECT_TRUE(PlanCases({}, kButton).empty());
}

TEST(CheckPlan, SentinelsMoveAndDoNotOverlapTheLastOne) {
  for (const Layout& l : Layouts()) {
    for (auto [from, to] : {std::pair{0, 1}, std::pair{1, 0}}) {
      for (int n = 1; n <= 9; ++n) {
        CaseSpec s = Sentinel(l.monitors, from, to, n),
                 next = Sentinel(l.monitors, from, to, n + 1);
        EXPECT_EQ(s.outcome, Outcome::Moves) << l.name << " " << n;
        EXPECT_TRUE(Inside(s.bounds, l.monitors[from].work)) << l.name << " " << n;
        EXPECT_NE(s.expected, s.bounds) << l.name << " " << n;
        EXPECT_TRUE(Lands(s.expected, l.monitors[to].work)) << l.name << " " << n;
        EXPECT_EQ(MonitorOfRect(l.monitors, RectOf(s.expected)), to) << l.name << " " << n;
        EXPECT_NE(s.bounds, next.bounds) << l.name << " " << n;
      }
    }
  }
}

// A portrait monitor enumerated first, left of a very wide primary: the
// usual place of the window that goes from the primary to the portrait
// monitor maps wholly off every monitor. That window is expected to stay, with the reason, and the
// move is still tried from a place that lands.
TEST(CheckPlan, AWindowWhoseMappedPlaceMissesIsExpectedToStay) {
  const std::vector<Monitor> m = {Mon({-1200, 0, 0, 1920}, {-1200, 0, 0, 1920}, 96),
                                  Mon({0, 0, 5120, 1440}, {0, 0, 5120, 1440}, 96, true)};
  std::vector<CaseSpec> cases = PlanCases(m, kButton);
  const CaseSpec* miss = nullptr;
  const CaseSpec* move = nullptr;
  for (const CaseSpec& c : cases) {
    if (c.id == L"miss-2-1") miss = &c;
    if (c.id == L"move-2-1") move = &c;
  }
  ASSERT_NE(miss, nullptr);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(miss->kind, Kind::Misses);
  EXPECT_EQ(miss->outcome, Outcome::Stays);
  EXPECT_EQ(miss->bounds, PlaceOn(m[1], 550, 300, 350, 400));
  const Bounds mapped = MapBounds(m[1].work, m[0].work, miss->bounds);
  EXPECT_EQ(mapped, (Bounds{-1912, 576, 420, 768}));
  EXPECT_EQ(MonitorOfRect(m, RectOf(mapped)), -1) << "wholly off every monitor";
  ASSERT_FALSE(miss->notes.empty());
  EXPECT_NE(miss->notes[0].find(L"-1912,576 420x768"), std::wstring::npos) << "the row says where";
  EXPECT_EQ(move->outcome, Outcome::Moves);
  EXPECT_TRUE(Lands(move->expected, m[0].work));
  ASSERT_FALSE(move->notes.empty()) << "the row says why it was made elsewhere";
  // Where nothing misses, there is no such case.
  for (const CaseSpec& c : PlanCases(Layouts()[0].monitors, kButton))
    EXPECT_NE(c.kind, Kind::Misses) << Where(Layouts()[0], c);
}

TEST(CheckPlan, ExpectationOfAWindowMovedTowardsAnotherMonitor) {
  const Rect wide{0, 0, 5120, 1440}, portrait{-1200, 0, 0, 1920};
  const struct {
    Bounds b;
    bool maximized;
    Outcome outcome;
    const char* why;
  } cases[] = {
      {{100, 100, 800, 600}, false, Outcome::Moves, "the near side: lands"},
      {{100, 100, 800, 600}, true, Outcome::MovesMaximized, "maximized, the near side"},
      {{2816, 432, 1792, 576}, false, Outcome::Stays, "the far side, wide: off the portrait"},
      {{2816, 432, 1792, 576}, true, Outcome::StaysMaximized, "the same, maximized"},
      {{4000, 432, 300, 300}, false, Outcome::Moves, "the far side, narrow: lands"},
  };
  for (const auto& c : cases) {
    Expectation e = Expect(wide, portrait, 0, c.b, c.maximized);
    EXPECT_EQ(e.outcome, c.outcome) << c.why;
    bool stays = c.outcome == Outcome::Stays || c.outcome == Outcome::StaysMaximized;
    EXPECT_EQ(e.why.empty(), !stays) << c.why;
    EXPECT_EQ(e.place, stays ? c.b : MapBounds(wide, portrait, c.b)) << c.why;
  }
}

TEST(CheckPlan, MonitorLookups) {
  std::vector<Monitor> m = Layouts()[5].monitors;  // a small one below the right end
  EXPECT_EQ(MonitorOfPoint(m, {10, 10}), 0);
  EXPECT_EQ(MonitorOfPoint(m, {1919, 1079}), 0);
  EXPECT_EQ(MonitorOfPoint(m, {1920, 10}), -1) << "right edges are outside";
  EXPECT_EQ(MonitorOfPoint(m, {1100, 1080}), 1);
  EXPECT_EQ(MonitorOfPoint(m, {500, 1300}), -1) << "beside the small monitor";
  EXPECT_EQ(MonitorOfRect(m, {1200, 1000, 1300, 1200}), 1) << "the larger part below";
  EXPECT_EQ(MonitorOfRect(m, {1200, 1020, 1300, 1140}), 0) << "equal parts: the first";
  EXPECT_EQ(MonitorOfRect(m, {5000, 5000, 5100, 5100}), -1);
}

// The cursor's candidates on a monitor: the middle first, all on the
// monitor's work area, each once, nearer the middle sooner; and a lookup
// that knows only a corner of the monitor (Wine 10 at two DPIs: the 144 DPI
// monitor at 1920,0 1280x1024 is found only within 1280,0 853x683) still
// gets a point of it, the one nearest the middle of those it knows.
TEST(CheckPlan, CursorCandidatesReachAMonitorTheSystemKnowsOnlyInPart) {
  const Monitor m = Mon({1920, 0, 3200, 1024}, {1920, 0, 3200, 984}, 144);
  const std::vector<Point> points = CursorCandidates(m);
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.front(), (Point{2560, 492}));
  std::set<std::pair<int, int>> seen;
  auto far = [](Point p) {
    return std::int64_t(p.x - 2560) * (p.x - 2560) + std::int64_t(p.y - 492) * (p.y - 492);
  };
  for (size_t i = 0; i < points.size(); ++i) {
    const Point p = points[i];
    EXPECT_TRUE(p.x >= 1920 && p.x < 3200 && p.y >= 0 && p.y < 984) << p.x << "," << p.y;
    EXPECT_TRUE(seen.insert({p.x, p.y}).second) << "twice: " << p.x << "," << p.y;
    if (i > 1) {
      EXPECT_LE(far(points[i - 1]), far(p)) << i;
    }
  }
  EXPECT_EQ(points.size(), 1u + 16 * 16);
  auto known = [](Point p) { return p.x >= 1280 && p.x < 2133 && p.y >= 0 && p.y < 683; };
  const auto first = std::find_if(points.begin(), points.end(), known);
  ASSERT_NE(first, points.end());
  EXPECT_EQ(*first, (Point{2120, 522}));
  // A work area of one pixel still gives its one point.
  EXPECT_EQ(CursorCandidates(Mon({0, 0, 1, 1}, {0, 0, 1, 1})).front(), (Point{0, 0}));
}

}  // namespace

// Where the system raises the show itself, Kelvaris may move a program's
// window before the check first sees it: only a place seen away that is
// exactly the mapping of the program's own place counts as that move.
TEST(CheckPlan, APlaceSeenOnlyAfterTheMoveIsTheMappedOwnPlace) {
  const Rect left{0, 0, 1920, 1080}, right{1920, 0, 3200, 1024};
  const Bounds own{23, 51, 400, 336};  // winver's own place on the left monitor
  const Bounds mapped = Expect(left, right, 1, own, false).place;
  struct Row {
    Bounds away;
    bool kelvaris;
  } rows[] = {
      {mapped, true},
      {{mapped.left + 1, mapped.top, mapped.width, mapped.height}, false},
      {{mapped.left, mapped.top, mapped.width, mapped.height - 1}, false},
      {{1920 + 23, 51, 400, 336}, false},  // the program's own place, shifted over
  };
  for (const Row& r : rows)
    EXPECT_EQ(SeenOnlyAfterTheMove(left, own, right, 1, r.away), r.kelvaris)
        << r.away.left << "," << r.away.top << " " << r.away.width << "x" << r.away.height;
  // A place whose mapping misses the other monitor is no move of Kelvaris'.
  const Rect narrow{1920, 0, 2420, 600};
  const Bounds wide{1000, 100, 1900, 500};
  const Expectation e = Expect(left, narrow, 1, wide, false);
  ASSERT_FALSE(e.why.empty());
  EXPECT_FALSE(SeenOnlyAfterTheMove(left, wide, narrow, 1, e.place));
}

// No row passes without proof: a sentinel between any two monitors moves,
// so that what it guards is decided only once Kelvaris has visibly acted,
// and every case planned to move moves (or is skipped, saying why); none
// turns silently into one that must stay.
TEST(CheckPlan, EveryOrderedPairHasMovesThatShow) {
  for (const Layout& l : Layouts()) {
    const int n = static_cast<int>(l.monitors.size());
    for (int from = 0; from < n; ++from)
      for (int to = 0; to < n; ++to) {
        if (from == to) continue;
        for (int k = 1; k <= 9; ++k) {
          CaseSpec s = Sentinel(l.monitors, from, to, k);
          const std::string where = std::string(l.name) + " " + std::to_string(from + 1) + "->" +
                                    std::to_string(to + 1) + " sentinel " + std::to_string(k);
          EXPECT_TRUE(s.skip.empty()) << where;
          EXPECT_EQ(s.outcome, Outcome::Moves) << where;
          EXPECT_NE(s.expected, s.bounds) << where;
          EXPECT_TRUE(Inside(s.bounds, l.monitors[from].work)) << where;
          EXPECT_TRUE(Lands(s.expected, l.monitors[to].work)) << where;
          EXPECT_EQ(MonitorOfRect(l.monitors, RectOf(s.expected)), to) << where;
        }
      }
    for (const CaseSpec& c : PlanCases(l.monitors, kButton)) {
      const bool planned = c.kind == Kind::Maximized || c.kind == Kind::ButtonDialog ||
                           c.kind == Kind::ShownLater || c.kind == Kind::Climb ||
                           c.kind == Kind::Unanswering || c.kind == Kind::Scales ||
                           (c.kind == Kind::Ordinary && c.id.rfind(L"move-", 0) == 0);
      if (!planned || !c.skip.empty()) continue;
      EXPECT_TRUE(c.outcome == Outcome::Moves || c.outcome == Outcome::MovesMaximized)
          << Where(l, c);
      EXPECT_NE(c.expected, c.bounds) << Where(l, c);
      EXPECT_EQ(MonitorOfRect(l.monitors, RectOf(c.expected)), c.cursorOn) << Where(l, c);
    }
  }
}

// A case to move whose every place misses is skipped with the reason: a
// monitor so small that nothing maps onto it with a positive extent.
TEST(CheckPlan, ACaseThatCannotMoveIsSkippedNotExpectedToStay) {
  const std::vector<Monitor> m = {Mon({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true),
                                  Mon({1920, 0, 1921, 1}, {1920, 0, 1921, 1}, 96)};
  CaseSpec s = Sentinel(m, 0, 1, 1);
  EXPECT_NE(s.skip.find(L"no place on monitor 1 maps onto monitor 2"), std::wstring::npos)
      << std::string(s.skip.begin(), s.skip.end());
  int seen = 0;
  for (const CaseSpec& c : PlanCases(m, kButton))
    if (c.id == L"move-1-2" || c.id == L"max-1-2") {
      ++seen;
      EXPECT_FALSE(c.skip.empty()) << std::string(c.id.begin(), c.id.end());
    }
  EXPECT_EQ(seen, 2);
}

// A maximized window is moved only where most of its mapped normal bounds
// lie on the cursor's monitor (the system's MonitorFromRect); elsewhere it
// stays maximized where it is.
TEST(CheckPlan, AMaximizedWindowMovesOnlyWhereMostOfItsMappedBoundsLie) {
  // From a wide monitor's far half onto a small one, the rule subtracts the
  // unscaled width: the mapped bounds reach over onto the monitor on the
  // small one's left.
  const std::vector<Monitor> m = {Mon({0, 0, 800, 600}, {0, 0, 800, 600}, 96, true),
                                  Mon({800, 0, 4640, 2160}, {800, 0, 4640, 2160}, 96),
                                  Mon({-1920, 0, 0, 1080}, {-1920, 0, 0, 1080}, 96)};
  const Bounds normal{1920, 100, 370, 300};
  const Bounds mapped = MapBounds(m[1].work, m[0].work, normal);
  ASSERT_TRUE(Lands(mapped, m[0].work)) << "the fixture: it lands on the cursor's monitor";
  ASSERT_EQ(MonitorOfRect(m, RectOf(mapped)), 2) << "the fixture: mostly on the third";
  Expectation e = ExpectOn(m, 1, 0, normal, true);
  EXPECT_EQ(e.outcome, Outcome::StaysMaximized);
  EXPECT_EQ(e.place, normal);
  EXPECT_NE(e.why.find(L"monitor 3"), std::wstring::npos)
      << std::string(e.why.begin(), e.why.end());
  EXPECT_EQ(ExpectOn(m, 1, 0, normal, false).outcome, Outcome::Moves) << "a normal window moves";
  const std::vector<Monitor> two(m.begin(), m.begin() + 2);
  Expectation alone = ExpectOn(two, 1, 0, normal, true);
  EXPECT_EQ(alone.outcome, Outcome::MovesMaximized) << "no third monitor: most lies on the first";
  EXPECT_EQ(alone.place, mapped);
}
