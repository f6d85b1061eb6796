// The judgements of KelvarisCheck that depend on what the system reports
// rather than on where a window ended: whether the cursor is where the check
// put it, whether someone used the mouse or keyboard during a case, whether
// the system or the check raises EVENT_OBJECT_SHOW, whether Kelvaris runs
// already, and what a setting or another program spoils. Pure, so that each
// can be tested with tables of what a real Windows reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Mapping.h"
#include "Plan.h"

namespace check {

// ---- The cursor -----------------------------------------------------------------

// What became of a SetCursorPos: placed where wanted; held elsewhere (another
// program's ClipCursor, a hand on the mouse); or the check's desktop does not
// have the input (the secure desktop of an elevation prompt or the lock
// screen, a disconnected remote session), where GetCursorPos fails and
// SetCursorPos is refused.
enum class Placement { Placed, Elsewhere, NoInputDesktop };

struct CursorReading {
  bool setOk = true;
  bool setDenied = false;  // SetCursorPos failed with access denied
  bool readOk = true;      // GetCursorPos succeeded
  Point wanted, read;
};

Placement JudgePlacement(const CursorReading& r);

// Real input during a case, told from the check's own cursor placements by
// the system's last-input time (GetLastInputInfo, milliseconds). Whether a
// placement of the check's own advances that time is not assumed: each
// placement reads it before and after, and only an advance that no
// placement explains counts. A pointer found off the check's point counts
// too. Where the time does not tell (Wine's X11 driver counts the pointer
// entering a window that appears under it as input, and SetCursorPos too),
// only the pointer's place is judged.
class InputWatch {
 public:
  explicit InputWatch(bool timeTells = true) : timeTells_(timeTells) {}
  // A case begins, the cursor just placed at `placed`; `tick` read after.
  void Start(std::uint32_t tick, Point placed);
  // Another placement of the check's own within the case: the last-input
  // time read just before it and after it.
  void Placed(std::uint32_t before, std::uint32_t after, Point placed);
  // At the end of the case: the last-input time and the cursor now.
  bool Disturbed(std::uint32_t tick, bool readOk, Point now) const;

 private:
  bool timeTells_;
  std::uint32_t explained_ = 0;
  bool seen_ = false;
  Point placed_;
};

// ---- EVENT_OBJECT_SHOW --------------------------------------------------------------

// Who raises EVENT_OBJECT_SHOW for the check's windows. The check raises it
// only where it positively saw the system raise none (its probe hook was
// set and delivered the probe window's creation but no show) and the system
// is Wine, which is known to raise none (Wine 8); on Windows, which raises
// it for every show, a second one would be wrong. Anything else cannot be
// told, and nothing is raised.
enum class ShowSource { System, Check, Unknown };

ShowSource JudgeShow(bool hookSet, bool sawCreate, bool sawShow, bool onWine);

// ---- A Kelvaris already running ---------------------------------------------------------

// The single-instance guard of a Kelvaris that runs elevated cannot be
// opened by a normal process: access denied means it exists. A tray window
// of Kelvaris's class in another process means it runs as well.
constexpr std::uint32_t kErrorAccessDenied = 5;
bool KelvarisRuns(bool mutexOpened, std::uint32_t openError, bool trayWindowFound);

// ---- "Move the pointer to the default button" ---------------------------------------------

// With SPI_GETSNAPTODEFBUTTON on, the system puts the pointer on a dialog's
// default button when it is shown, on the dialog's own monitor, and
// Kelvaris then rightly leaves the dialog where it is: a dialog-like case
// cannot be judged. The reason to skip it, or empty.
std::wstring SnapSkip(bool snapOn, bool dialogLike);

// A window of the dialog class: what the setting acts on.
bool DialogLike(const std::wstring& className);

// ---- DPI awareness ---------------------------------------------------------------------

// A window's DPI awareness as the system reports it (DPI_AWARENESS: -1
// invalid, 0 unaware, 1 system aware, 2 per-monitor aware); Unknown where the
// system cannot say (before Windows 10 1607).
enum class Awareness { Unknown, Unaware, System, PerMonitor };
Awareness AwarenessOf(int dpiAwareness);
std::wstring Describe(Awareness a);

// The pixels each edge may be off for a window of this awareness moved
// between monitors of these DPIs, with the system's DPI: a window that is
// not per-monitor aware is placed in its own logical pixels (96 per inch
// for an unaware one, the system's DPI for a system-aware one, and, where
// the system cannot say, as unaware), which the system scales to each
// monitor's physical pixels and rounds. Where a monitor's DPI differs from
// the window's, an edge lands on the nearest multiple of the scale: half a
// logical pixel off at most, and never less than one pixel (125 %, 150 %,
// 200 % and 300 % each round by one, 400 % by two).
int EdgeAllowance(Awareness a, int dpiFrom, int dpiTo, int systemDpi);

// Whether each edge of `got` lies within `allowance` pixels of `want`'s.
bool WithinAllowance(const Bounds& got, const Bounds& want, int allowance);

// ---- A program's window, seen moving ----------------------------------------------

// One place of a window as the check saw it: by its location-change event
// where the system raises one, by polling where it does not (Wine 8).
struct Sighting {
  double ms = 0;  // since the program's start
  Bounds place;
  friend bool operator==(const Sighting&, const Sighting&) = default;
};

// The places of both sources in time order, each change once (a place the
// same as the one before it is no move).
std::vector<Sighting> Merged(std::vector<Sighting> polled, const std::vector<Sighting>& events);

// Of a window's places in order, the first being where it was shown: the
// index of the first at `expected` (within `allowance` per edge), -1 when
// none. That is Kelvaris's move; any other is the program's own (or
// another mover's).
int MoveTo(const std::vector<Sighting>& places, const Bounds& expected, int allowance);

// Moved: it ends at `expected`. MovedAway: it reached it and was moved on,
// by its own program most likely, so its end says nothing of Kelvaris.
// NotMoved: it never reached it.
enum class ProgramMoves { Moved, MovedAway, NotMoved };
ProgramMoves JudgeMoves(const std::vector<Sighting>& places, const Bounds& expected, int allowance);

// What happened to a window that did not end where it should, from its
// places in order (the first where it opened) and the monitor its last lies
// on (-1: none): "not moved", "moved elsewhere: to monitor N at L,T WxH" or
// "moved twice: to L,T WxH, then to monitor N at L,T WxH" (a second move
// after it had been at another place, the expected one or not).
std::wstring Happened(const std::vector<Sighting>& places, int lastMonitor);

// ---- A window that stops answering for a while ------------------------------------

// Windows puts a ghost window over a window whose thread has taken no
// message for about 5 s. The case's window ends Moved (whatever else was
// seen, it left the place it was made at on its own monitor), NotDecided
// (the sentinel after it did not move), NoGhost (none appeared: nothing
// for Kelvaris to leave alone) or Stayed.
enum class GhostOutcome { Stayed, Moved, NotDecided, NoGhost };
GhostOutcome JudgeGhost(bool stayed, bool decided, bool ghostSeen);

// ---- The person's own windows -------------------------------------------------------

// Whether a window of another program, at `before` on monitor `from` when
// the run began and at `after` now, was moved by Kelvaris: `after` is
// exactly Kelvaris' mapping of `before` towards another monitor, where it
// lands (the cursor's of that moment, one of them). The index of that
// monitor, or -1: a window its own program moved, which is left alone.
int KelvarisMovedTo(const std::vector<Monitor>& monitors, int from, const Bounds& before,
                    const Bounds& after);

// A window's title as the report names it: cut at its first path separator
// (a document's path shows a user's folders) and to 24 characters, with
// "..." where cut; "(untitled)" where nothing is left.
std::wstring ShortTitle(const std::wstring& title);

// ---- Other movers -------------------------------------------------------------------------

// The processes among `exeNames` (file names, any case) of the usual
// programs that can move new windows themselves (window managers and layout
// tools with a "move new windows to the active monitor" option).
std::vector<std::wstring> OtherMovers(const std::vector<std::wstring>& exeNames);

}  // namespace check
