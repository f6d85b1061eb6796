// The cases of KelvarisCheck, planned from the monitors alone: where each of
// the check's windows is made, where the cursor is put, and what must become
// of the window. Pure, so that the table can be tested without a desktop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Mapping.h"

namespace check {

struct Monitor {
  Rect area;  // the whole monitor
  Rect work;  // less task bars
  int dpi = 96;
  bool primary = false;
};

struct Point {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

enum class Kind {
  Ordinary,      // opened on one monitor, the cursor on the other: moved
  OwnMonitor,    // the cursor on its own monitor: stays
  Maximized,     // ends maximized on the cursor's monitor, normal bounds mapped
  MessageBox,    // MessageBoxW without owner: moved (the system places it)
  ButtonDialog,  // a dialog from a template with only buttons: moved
  ShownLater,    // created hidden, shown half a second later: moved
  Climb,         // untitled owner, then titled, then an owned pop-up: owner moved
  Untitled,      // the windows that must stay ...
  Tiny,
  Disabled,
  Minimized,
  FarOff,
  ProgramManager,
  Unanswering,        // one window hangs: another still moves in its usual time
  Scales,             // monitors of different DPI: lands at the mapped bounds
  Misses,             // its mapped bounds miss the cursor's monitor: stays
  HidesBeforeAnswer,  // maximized, hidden by its thread before it answers: stays hidden
  AnswersThenHangs,   // maximized, its thread answers once, then hangs: WM_CLOSE still ends
  Ghost,              // does not answer for 7 s, the cursor elsewhere, then answers: stays
  MadeMaximized,      // maximized as it is made, its thread taking sent messages alone for
                      // 2 s: ends maximized on the cursor's monitor
  UnawareMaximized,   // maximized, of a thread not per-monitor aware, across scales
  Uncloaked,          // made hidden, cloaked, shown, uncloaked with the cursor elsewhere: moved
  Recloaked,          // recorded, cloaked, uncloaked with the cursor elsewhere: stays
};
constexpr int kKinds = static_cast<int>(Kind::Recloaked) + 1;

// StaysMaximized: maximized again where it was, its normal bounds unchanged.
enum class Outcome { Moves, Stays, MovesMaximized, StaysMaximized };

// What must become of a window moved from one work area towards another:
// the mapped bounds, or where it is when they do not land (with why).
struct Expectation {
  Outcome outcome = Outcome::Moves;
  Bounds place;
  std::wstring why;  // empty for a move
};
Expectation Expect(const Rect& from, const Rect& to, int toIndex, const Bounds& bounds,
                   bool maximized);
// The same on these monitors, with Kelvaris' rule for a maximized window:
// it is moved only when the monitor that holds most of its mapped normal
// bounds (the system's MonitorFromRect) is the cursor's, `to`; otherwise it
// stays maximized where it is.
Expectation ExpectOn(const std::vector<Monitor>& monitors, int from, int to, const Bounds& bounds,
                     bool maximized);

// A program seen on the cursor's monitor both ways: with the cursor on its
// own monitor (`own`, in work area `ownWork`) and with the cursor on the
// other (`away`, in `awayWork`). Where the system raises the show itself,
// Kelvaris can move the window within milliseconds of it, before the check
// first sees it; when the place seen away is exactly the mapping of the
// place seen at home, that was Kelvaris' move, not the program's choice.
bool SeenOnlyAfterTheMove(const Rect& ownWork, const Bounds& own, const Rect& awayWork,
                          int awayIndex, const Bounds& away);

// How a window that must stay is made: what sets it apart from an ordinary
// window of the check, which Kelvaris would move.
struct Look {
  bool untitled = false;
  std::wstring title;  // a title of its own; empty: the check's title for the case
  bool popup = false;  // a bare pop-up, without caption: it keeps any size
  bool disabled = false;
  bool minimized = false;
};
Look LookOf(Kind kind);

struct CaseSpec {
  Kind kind = Kind::Ordinary;
  std::wstring id;  // short and stable, for the table and the report
  std::wstring name;
  int from = 0;      // the monitor the window is made on
  int cursorOn = 0;  // the monitor the cursor is put on
  Point cursor;
  Bounds bounds;  // where the check makes the window (the dialog places itself there)
  Outcome outcome = Outcome::Moves;
  Bounds expected;    // the mapped bounds, or the bounds again for a window that stays
  std::wstring skip;  // why the case cannot run on these monitors, if it cannot
  std::vector<std::wstring> notes;  // for the table: why these bounds, why it stays
  Look look;                        // how its window is made
};

// The monitors the cursor is put on, in turn, for a window that the system
// or its program places itself: first `to`; where the window opened on the
// cursor's monitor, once more on `from`.
std::vector<int> CursorTries(int from, int to);
// The monitor a sentinel is made on to move onto `to`: `from` where that
// is another monitor, else the first monitor that is not `to`.
int SentinelFrom(int from, int to);

// The caption-bar button's size (SM_CXSIZE, SM_CYSIZE): a window smaller
// than it is left alone by Kelvaris, one as large is not.
struct ButtonSize {
  std::int32_t width = 0, height = 0;
};

// The point the cursor is put on to be on monitor `index`: the middle of its
// work area.
Point CursorPoint(const std::vector<Monitor>& monitors, int index);

// Points to put the cursor on to be on monitor `m`, in the order they are
// tried: the middle of its work area, then the middles of a grid of 16 by
// 16 over it, nearest the middle first. A system whose monitor lookup does
// not find the monitor under its middle (Wine 10 finds one of another DPI
// than the system's at its unscaled place) may find it under another.
std::vector<Point> CursorCandidates(const Monitor& m);

// Which monitor holds a point, -1 when none; which holds the largest part of
// a rectangle (the first of equals), -1 when it meets none.
int MonitorOfPoint(const std::vector<Monitor>& monitors, Point p);
int MonitorOfRect(const std::vector<Monitor>& monitors, const Rect& r);

// A window's place on a monitor's work area, by fractions of it in
// thousandths (left, top, width, height).
Bounds PlaceOn(const Monitor& m, int left, int top, int width, int height);

// Every case for these monitors: all of them between the first two, then an
// ordinary window in both directions between each further neighbouring pair.
// A case that must move is placed where its mapped bounds land mostly on
// the cursor's monitor (its usual places first, then a grid over the work
// area); where none does, it is skipped with the reason, never turned into
// a case that must stay. Where the usual place of an ordinary window maps
// off the cursor's monitor, a case of its own checks that such a window
// stays. Empty with fewer than two monitors.
std::vector<CaseSpec> PlanCases(const std::vector<Monitor>& monitors, ButtonSize button);

// A sentinel: an ordinary window made after windows that must stay, moved
// from `from` to `cursorOn`. Kelvaris takes events in order, so once it has
// moved, the events before it were handled. The n-th sentinel of a run sits
// at a place of its own. Placed as a case that must move; where no place
// of `from` maps onto `cursorOn`, it is skipped (and decides nothing).
CaseSpec Sentinel(const std::vector<Monitor>& monitors, int from, int cursorOn, int n);

}  // namespace check
