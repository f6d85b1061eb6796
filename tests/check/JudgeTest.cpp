// The check's judgements of what the system reports, each against a table
// of what a real Windows (or Wine) can report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Judge.h"

namespace {

using namespace check;

TEST(CheckJudge, CursorPlacement) {
  const struct {
    CursorReading r;
    Placement want;
    const char* why;
  } cases[] = {
      {{true, false, true, {100, 200}, {100, 200}}, Placement::Placed, "placed and read back"},
      {{true, false, true, {100, 200}, {101, 200}},
       Placement::Elsewhere,
       "held a pixel away (ClipCursor)"},
      {{true, false, true, {100, 200}, {0, 0}}, Placement::Elsewhere, "somewhere else"},
      {{true, false, false, {100, 200}, {0, 0}},
       Placement::NoInputDesktop,
       "GetCursorPos fails: another desktop has the input"},
      {{false, true, true, {100, 200}, {5, 5}},
       Placement::NoInputDesktop,
       "SetCursorPos refused with access denied (the secure desktop)"},
      {{false, true, false, {100, 200}, {5, 5}}, Placement::NoInputDesktop, "both fail"},
      {{false, false, true, {100, 200}, {100, 200}},
       Placement::Placed,
       "a failure for another reason, yet the cursor is there"},
      {{false, false, true, {100, 200}, {7, 7}},
       Placement::Elsewhere,
       "a failure for another reason, the cursor elsewhere"},
  };
  for (const auto& c : cases) EXPECT_EQ(JudgePlacement(c.r), c.want) << c.why;
}

// Each row: the placements of one case, as (last-input time before, after,
// point), then the time and the cursor at its end.
struct Step {
  std::uint32_t before, after;
  Point at;
};
struct WatchCase {
  bool timeTells;
  std::vector<Step> steps;  // the first one starts the case
  std::uint32_t endTick;
  Point end;
  bool disturbed;
  const char* why;
};

TEST(CheckJudge, RealInputDuringACase) {
  const Point p{960, 540}, q{2560, 512};
  const WatchCase cases[] = {
      {true, {{100, 100, p}}, 100, p, false, "nothing happened"},
      {true, {{100, 250, p}}, 250, p, false, "the placement itself counts as input (as on Wine)"},
      {true, {{100, 100, p}}, 400, p, true, "a key or click after the placement"},
      {true, {{100, 100, p}}, 100, {961, 540}, true, "the pointer moved a pixel"},
      {true,
       {{100, 100, p}, {100, 100, q}},
       100,
       q,
       false,
       "a second placement (a sentinel), no input"},
      {true,
       {{100, 120, p}, {120, 180, q}},
       180,
       q,
       false,
       "two placements that each count as input"},
      {true,
       {{100, 120, p}, {150, 180, q}},
       180,
       q,
       true,
       "input between the two placements, hidden by the second"},
      {true,
       {{100, 100, p}, {100, 100, q}},
       100,
       p,
       true,
       "the pointer is where the first placement, not the last, put it"},
      {false,
       {{100, 100, p}},
       400,
       p,
       false,
       "where the time does not tell, an advance is no input (Wine: windows under the pointer)"},
      {false, {{100, 120, p}, {150, 180, q}}, 900, q, false, "nor between placements"},
      {false, {{100, 100, p}}, 400, {0, 0}, true, "but a pointer moved away still counts"},
  };
  for (const WatchCase& c : cases) {
    InputWatch w(c.timeTells);
    w.Start(c.steps[0].after, c.steps[0].at);
    for (size_t i = 1; i < c.steps.size(); ++i)
      w.Placed(c.steps[i].before, c.steps[i].after, c.steps[i].at);
    EXPECT_EQ(w.Disturbed(c.endTick, true, c.end), c.disturbed) << c.why;
  }
  InputWatch w;
  w.Start(100, p);
  EXPECT_FALSE(w.Disturbed(100, false, {0, 0})) << "an unreadable cursor is judged elsewhere";
  w.Start(100, p);
  w.Placed(300, 300, q);
  w.Start(500, p);
  EXPECT_FALSE(w.Disturbed(500, true, p)) << "a new case forgets the input of the last one";
}

TEST(CheckJudge, WhoRaisesShow) {
  const struct {
    bool hookSet, sawCreate, sawShow, onWine;
    ShowSource want;
    const char* why;
  } cases[] = {
      {true, true, true, false, ShowSource::System, "Windows"},
      {true, true, true, true, ShowSource::System, "Wine 10"},
      {true, false, true, false, ShowSource::System, "a show without its creation"},
      {true, true, false, true, ShowSource::Check, "Wine 8: creation, no show"},
      {true, true, false, false, ShowSource::Unknown,
       "Windows that raised none within the wait: never raise a second one"},
      {true, false, false, true, ShowSource::Unknown, "the hook delivered nothing"},
      {false, false, false, true, ShowSource::Unknown, "no hook on Wine"},
      {false, false, false, false, ShowSource::Unknown, "no hook on Windows"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JudgeShow(c.hookSet, c.sawCreate, c.sawShow, c.onWine), c.want) << c.why;
}

TEST(CheckJudge, KelvarisAlreadyRunning) {
  const struct {
    bool opened;
    std::uint32_t error;
    bool tray;
    bool runs;
    const char* why;
  } cases[] = {
      {true, 0, true, true, "its guard opened, its tray window there"},
      {true, 0, false, true, "its guard opened, before its tray window"},
      {false, kErrorAccessDenied, false, true, "an elevated Kelvaris: access denied"},
      {false, kErrorAccessDenied, true, true, "elevated, with its tray window"},
      {false, 2, false, false, "no guard (ERROR_FILE_NOT_FOUND), no tray window"},
      {false, 2, true, true, "no guard, but another process's tray window of its class"},
      {false, 6, false, false, "another error"},
  };
  for (const auto& c : cases) EXPECT_EQ(KelvarisRuns(c.opened, c.error, c.tray), c.runs) << c.why;
}

TEST(CheckJudge, MoveThePointerToTheDefaultButton) {
  EXPECT_TRUE(DialogLike(L"#32770"));
  EXPECT_FALSE(DialogLike(L"Notepad"));
  EXPECT_FALSE(DialogLike(L"#32771"));
  EXPECT_FALSE(SnapSkip(true, true).empty()) << "on, a dialog: skipped";
  EXPECT_TRUE(SnapSkip(true, false).empty()) << "on, an ordinary window: judged";
  EXPECT_TRUE(SnapSkip(false, true).empty()) << "off, a dialog: judged";
  EXPECT_TRUE(SnapSkip(false, false).empty());
  EXPECT_NE(SnapSkip(true, true).find(L"default button"), std::wstring::npos);
}

TEST(CheckJudge, DpiAwarenessAllowsWhatTheSystemRounds) {
  EXPECT_EQ(AwarenessOf(-1), Awareness::Unknown);
  EXPECT_EQ(AwarenessOf(0), Awareness::Unaware);
  EXPECT_EQ(AwarenessOf(1), Awareness::System);
  EXPECT_EQ(AwarenessOf(2), Awareness::PerMonitor);
  EXPECT_EQ(AwarenessOf(3), Awareness::Unknown);
  // One rule: no allowance where both monitors have the window's own DPI
  // (96 unaware, the system's for system aware), else half a logical pixel
  // rounded, at least one.
  const struct {
    Awareness a;
    int from, to, system, allowance;
    const char* why;
  } cases[] = {
      {Awareness::PerMonitor, 144, 96, 96, 0, "per-monitor aware: exact"},
      {Awareness::PerMonitor, 120, 168, 144, 0, "per-monitor aware at any scale"},
      {Awareness::Unaware, 96, 96, 96, 0, "100 % both: nothing to round"},
      {Awareness::Unaware, 96, 96, 144, 0, "unaware at 100 %, whatever the system's DPI"},
      {Awareness::Unaware, 192, 96, 96, 1, "200 %: a logical pixel is two"},
      {Awareness::Unaware, 96, 288, 96, 1, "to 300 %: three, the nearest within one"},
      {Awareness::Unaware, 384, 96, 96, 2, "400 %: four, the nearest within two"},
      {Awareness::Unaware, 120, 96, 96, 1, "125 %"},
      {Awareness::Unaware, 96, 144, 96, 1, "to 150 %"},
      {Awareness::System, 168, 96, 96, 1, "175 %, system aware at a system DPI of 96"},
      {Awareness::System, 96, 96, 96, 0, "system aware at 100 %"},
      {Awareness::System, 144, 144, 144, 0, "system aware, both monitors at the system's DPI"},
      {Awareness::System, 144, 96, 144, 1, "system aware, a monitor below the system's DPI"},
      {Awareness::System, 192, 192, 96, 1, "system aware at 96, both monitors at 200 %"},
      {Awareness::System, 96, 96, 0, 0, "no system DPI read: as 96"},
      {Awareness::Unknown, 144, 96, 96, 1, "unknown: as unaware"},
      {Awareness::Unknown, 96, 96, 96, 0, "unknown at 100 %"},
      {Awareness::Unknown, 192, 192, 192, 1, "unknown at 200 %: as unaware"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EdgeAllowance(c.a, c.from, c.to, c.system), c.allowance) << c.why;

  const Bounds want{100, 200, 300, 400};
  EXPECT_TRUE(WithinAllowance(want, want, 0));
  EXPECT_FALSE(WithinAllowance({101, 200, 300, 400}, want, 0));
  EXPECT_TRUE(WithinAllowance({101, 200, 299, 400}, want, 1)) << "left a pixel in, right kept";
  EXPECT_TRUE(WithinAllowance({99, 201, 302, 398}, want, 1)) << "each edge a pixel off";
  EXPECT_FALSE(WithinAllowance({102, 200, 300, 400}, want, 1)) << "two pixels";
  EXPECT_FALSE(WithinAllowance({100, 200, 302, 400}, want, 1)) << "the right edge two off";
  EXPECT_FALSE(WithinAllowance({100, 200, 300, 402}, want, 1)) << "the bottom edge two off";
}

TEST(CheckJudge, OtherMovers) {
  const struct {
    std::vector<std::wstring> processes;
    std::vector<std::wstring> movers;
    const char* why;
  } cases[] = {
      {{L"explorer.exe", L"notepad.exe", L"Kelvaris.exe"}, {}, "none"},
      {{L"explorer.exe", L"PowerToys.FancyZones.exe"}, {L"PowerToys.FancyZones.exe"}, "FancyZones"},
      {{L"DISPLAYFUSION.EXE", L"ultramon.exe"},
       {L"DISPLAYFUSION.EXE", L"ultramon.exe"},
       "any case, in the list's order"},
      {{L"DisplayFusion.exe", L"DisplayFusion.exe"}, {L"DisplayFusion.exe"}, "named once"},
      {{L"DisplayFusion.exe.bak", L"xdisplayfusion.exe"}, {}, "whole names only"},
      {{}, {}, "no processes"},
  };
  for (const auto& c : cases) EXPECT_EQ(OtherMovers(c.processes), c.movers) << c.why;
}

}  // namespace

namespace {

using namespace check;

TEST(CheckJudge, AProgramsPlacesInOrder) {
  const Bounds shown{0, 0, 1026, 769}, mapped{1920, 0, 684, 729}, own{100, 100, 500, 400};
  // Polled every few milliseconds, with the events' sightings among them.
  std::vector<Sighting> polled = {{254, shown}, {260, shown}, {301, mapped}, {320, mapped}};
  std::vector<Sighting> events = {{298, mapped}, {400, own}};
  std::vector<Sighting> merged = Merged(polled, events);
  std::vector<Sighting> want = {{254, shown}, {298, mapped}, {400, own}};
  EXPECT_EQ(merged, want) << "in time order, each change once";
  EXPECT_EQ(Merged({}, {}), std::vector<Sighting>{});

  const struct {
    std::vector<Sighting> places;
    int allowance, move;
    ProgramMoves judged;
    const char* why;
  } cases[] = {
      {{{0, shown}, {50, mapped}}, 0, 1, ProgramMoves::Moved, "moved by Kelvaris"},
      {{{0, shown}, {20, own}, {50, mapped}},
       0,
       2,
       ProgramMoves::Moved,
       "the program moved it first; Kelvaris's move still the last"},
      {{{0, shown}, {50, mapped}, {90, own}},
       0,
       1,
       ProgramMoves::MovedAway,
       "reached, then moved on by its program: not Kelvaris's fault"},
      {{{0, shown}, {50, own}}, 0, -1, ProgramMoves::NotMoved, "moved, but not to its place"},
      {{{0, shown}}, 0, -1, ProgramMoves::NotMoved, "never moved"},
      {{{0, mapped}}, 0, -1, ProgramMoves::NotMoved, "shown there: the shown place is no move"},
      {{{0, shown}, {50, {1921, 0, 683, 729}}}, 1, 1, ProgramMoves::Moved, "a pixel off, allowed"},
      {{{0, shown}, {50, {1921, 0, 683, 729}}},
       0,
       -1,
       ProgramMoves::NotMoved,
       "a pixel off, not allowed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MoveTo(c.places, mapped, c.allowance), c.move) << c.why;
    EXPECT_EQ(JudgeMoves(c.places, mapped, c.allowance), c.judged) << c.why;
  }
}

TEST(CheckJudge, AFailureSaysWhatHappened) {
  const Bounds opened{100, 100, 400, 300}, mapped{2020, 94, 266, 284}, other{2021, 94, 266, 284};
  struct Case {
    std::vector<Sighting> places;
    int lastMonitor;
    std::wstring said;
  } cases[] = {
      {{{0, opened}}, 0, L"not moved"},
      {{{0, opened}, {40, opened}}, 0, L"not moved"},
      {{{0, opened}, {40, other}}, 1, L"moved elsewhere: to monitor 2 at 2021,94 266x284"},
      {{{0, opened}, {40, other}}, -1, L"moved elsewhere: to no monitor at 2021,94 266x284"},
      {{{0, opened}, {40, mapped}, {90, other}},
       1,
       L"moved twice: to 2020,94 266x284, then to monitor 2 at 2021,94 266x284"},
      {{{0, opened}, {40, mapped}, {90, opened}},
       0,
       L"moved twice: to 2020,94 266x284, then to monitor 1 at 100,100 400x300"},
  };
  for (const Case& c : cases) EXPECT_EQ(Happened(c.places, c.lastMonitor), c.said);
}

// A window that left its place fails whether or not a ghost came; one
// that stayed passes only once Kelvaris has seen the events after it and
// a ghost was there to be left alone.
TEST(CheckJudge, AWindowThatStopsAnswering) {
  const struct {
    bool stayed, decided, ghost;
    GhostOutcome outcome;
  } rows[] = {
      {true, true, true, GhostOutcome::Stayed},      {false, true, true, GhostOutcome::Moved},
      {false, false, false, GhostOutcome::Moved},    {false, true, false, GhostOutcome::Moved},
      {true, false, true, GhostOutcome::NotDecided}, {true, false, false, GhostOutcome::NotDecided},
      {true, true, false, GhostOutcome::NoGhost},
  };
  for (const auto& r : rows)
    EXPECT_EQ(JudgeGhost(r.stayed, r.decided, r.ghost), r.outcome)
        << r.stayed << r.decided << r.ghost;
}

// A window of the person's is put back only where its new place is exactly
// Kelvaris' mapping of its old one towards another monitor; any other move
// is its program's own.
TEST(CheckJudge, KelvarisMovesOfThePersonsWindowsAreToldFromTheirOwn) {
  const std::vector<Monitor> desk = {
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true},
      {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 96, false},
      {{-800, 0, 0, 600}, {-800, 0, 0, 600}, 96, false},
  };
  const Bounds before{200, 150, 600, 400};
  const Bounds to2 = MapBounds(desk[0].work, desk[1].work, before);
  const Bounds to3 = MapBounds(desk[0].work, desk[2].work, before);
  const struct {
    int from;
    Bounds after;
    int to;
    const char* why;
  } cases[] = {
      {0, to2, 1, "mapped to monitor 2"},
      {0, to3, 2, "mapped to monitor 3"},
      {0, before, -1, "not moved"},
      {0, {to2.left + 1, to2.top, to2.width, to2.height}, -1, "a pixel off: its program's move"},
      {0, {to2.left, to2.top, to2.width, to2.height + 1}, -1, "sized by its program"},
      {0, {2100, 150, 600, 400}, -1, "moved to monitor 2 unscaled: its program's"},
      {1, to2, -1, "recorded on another monitor: no mapping from there gives it"},
      {-1, to2, -1, "on no monitor when recorded"},
      {7, to2, -1, "a monitor that is gone"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KelvarisMovedTo(desk, c.from, before, c.after), c.to) << c.why;
  std::vector<Monitor> flat = desk;
  flat[0].work = {0, 0, 1920, 0};
  EXPECT_EQ(KelvarisMovedTo(flat, 0, before, to2), -1) << "a zero-sized work area maps nothing";
}

TEST(CheckJudge, ThePersonsWindowsAreNamedWithoutPaths) {
  const struct {
    std::wstring title, shown;
  } cases[] = {
      {L"notes of mine", L"\"notes of mine\""},
      {L"C:\\Users\\akiko\\secret plans.txt - Notepad", L"\"C...\""},
      {L"report.txt - /home/x", L"\"report.txt -...\""},
      {L"A title that is much longer than the report's column", L"\"A title that is much lon...\""},
      {L"", L"(untitled)"},
      {L"\\server\\share", L"(untitled)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortTitle(c.title), c.shown);
}

}  // namespace
