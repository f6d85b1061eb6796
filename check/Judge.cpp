/*
 * Turns readings the caller has already taken into verdicts and report wording; nothing here asks
 * the system anything. Only InputWatch carries state between calls: Start sets its baseline,
 * Placed moves it, and Disturbed compares the end of the case with it. For a program's window,
 * Merged makes one time-ordered list of places, and MoveTo, JudgeMoves and Happened rely on that
 * order and on the first entry being where the window opened. Comparisons of places allow a DPI
 * rounding error in some judgements and are exact in others, such as KelvarisMovedTo.
 */
#include "Judge.h"

#include "Report.h"

#include <algorithm>
#include <cstdlib>

namespace check {

Placement JudgePlacement(const CursorReading& r) {
  // A set that failed for a reason other than access denied is still judged by where the cursor is
  // read.
  if (!r.readOk || (!r.setOk && r.setDenied)) return Placement::NoInputDesktop;
  return r.read == r.wanted ? Placement::Placed : Placement::Elsewhere;
}

void InputWatch::Start(std::uint32_t tick, Point placed) {
  explained_ = tick;
  seen_ = false;
  placed_ = placed;
}

void InputWatch::Placed(std::uint32_t before, std::uint32_t after, Point placed) {
  // An advance since the last known tick came from elsewhere. It is latched, because the next line
  // takes the new tick as explained: after Start(100), Placed(100, 130) explains 130, while
  // Placed(120, 130) marks the case for good.
  if (before != explained_) seen_ = true;
  explained_ = after;
  placed_ = placed;
}

bool InputWatch::Disturbed(std::uint32_t tick, bool readOk, Point now) const {
  // A cursor that could not be read says nothing about its place, so only the time is left to
  // judge by.
  if (readOk && !(now == placed_)) return true;
  return timeTells_ && (seen_ || tick != explained_);
}

ShowSource JudgeShow(bool hookSet, bool sawCreate, bool sawShow, bool onWine) {
  if (hookSet && sawShow) return ShowSource::System;
  if (hookSet && sawCreate && onWine) return ShowSource::Check;
  return ShowSource::Unknown;
}

bool KelvarisRuns(bool mutexOpened, std::uint32_t openError, bool trayWindowFound) {
  return mutexOpened || openError == kErrorAccessDenied || trayWindowFound;
}

bool DialogLike(const std::wstring& className) {
  return className == L"#32770";
}

std::wstring SnapSkip(bool snapOn, bool dialogLike) {
  if (!snapOn || !dialogLike) return L"";
  return L"\"Move the pointer to the default button\" is on: the system puts the pointer on the "
         L"dialog's default button, on the dialog's own monitor, and Kelvaris then rightly leaves "
         L"it there";
}

Awareness AwarenessOf(int dpiAwareness) {
  switch (dpiAwareness) {
    case 0:
      return Awareness::Unaware;
    case 1:
      return Awareness::System;
    case 2:
      return Awareness::PerMonitor;
    default:
      return Awareness::Unknown;
  }
}

std::wstring Describe(Awareness a) {
  switch (a) {
    case Awareness::Unaware:
      return L"DPI unaware";
    case Awareness::System:
      return L"system DPI aware";
    case Awareness::PerMonitor:
      return L"per-monitor DPI aware";
    case Awareness::Unknown:
      break;
  }
  return L"DPI awareness unknown";
}

int EdgeAllowance(Awareness a, int dpiFrom, int dpiTo, int systemDpi) {
  if (a == Awareness::PerMonitor) return 0;
  // Also keeps the divisor below from being zero when the system's DPI is not known.
  const int own = a == Awareness::System && systemDpi > 0 ? systemDpi : 96;
  if (dpiFrom == own && dpiTo == own) return 0;
  // Integer division: at 384 DPI for an unaware window, 384 / 192 = 2; at 144 it gives 0, which
  // the outer max raises to 1.
  return std::max(1, std::max(dpiFrom, dpiTo) / (2 * own));
}

bool WithinAllowance(const Bounds& got, const Bounds& want, int allowance) {
  auto near = [allowance](std::int64_t a, std::int64_t b) {
    return std::llabs(a - b) <= allowance;
  };
  // Right and bottom edges are compared, not sizes, so with an allowance of 1 a width may differ
  // by 2. The sums are made in 64 bits so that they cannot overflow.
  return near(got.left, want.left) && near(got.top, want.top) &&
         near(std::int64_t{got.left} + got.width, std::int64_t{want.left} + want.width) &&
         near(std::int64_t{got.top} + got.height, std::int64_t{want.top} + want.height);
}

std::vector<Sighting> Merged(std::vector<Sighting> polled, const std::vector<Sighting>& events) {
  polled.insert(polled.end(), events.begin(), events.end());
  // Stable, so at equal times a polled place stays ahead of an event's. Only neighbours are then
  // compared: A, B, B, A becomes A, B, A, and a return to an earlier place still counts as a move.
  std::stable_sort(polled.begin(), polled.end(),
                   [](const Sighting& a, const Sighting& b) { return a.ms < b.ms; });
  std::vector<Sighting> out;
  for (const Sighting& s : polled)
    if (out.empty() || !(out.back().place == s.place)) out.push_back(s);
  return out;
}

int MoveTo(const std::vector<Sighting>& places, const Bounds& expected, int allowance) {
  // Starts at 1: a window that opened at the expected place was not moved there.
  for (size_t i = 1; i < places.size(); ++i)
    if (WithinAllowance(places[i].place, expected, allowance)) return static_cast<int>(i);
  return -1;
}

ProgramMoves JudgeMoves(const std::vector<Sighting>& places, const Bounds& expected,
                        int allowance) {
  // Must come first: a hit proves the list is not empty, which back() below needs.
  if (MoveTo(places, expected, allowance) < 0) return ProgramMoves::NotMoved;
  return WithinAllowance(places.back().place, expected, allowance) ? ProgramMoves::Moved
                                                                   : ProgramMoves::MovedAway;
}

namespace {

std::wstring Lower(std::wstring s) {
  // Only A to Z change, whatever the locale; the known names are plain ASCII.
  for (wchar_t& c : s)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return s;
}

}  // namespace

int KelvarisMovedTo(const std::vector<Monitor>& monitors, int from, const Bounds& before,
                    const Bounds& after) {
  if (from < 0 || static_cast<size_t>(from) >= monitors.size() || before == after) return -1;
  const Rect& work = monitors[from].work;
  if (!Mappable(work)) return -1;
  for (size_t to = 0; to < monitors.size(); ++to) {
    if (static_cast<int>(to) == from) continue;
    Bounds mapped = MapBounds(work, monitors[to].work, before);
    // Exact on purpose, with no allowance: a near match is taken as the program's own move. If
    // several monitors fit, the lowest index wins.
    if (mapped == after && Lands(mapped, monitors[to].work)) return static_cast<int>(to);
  }
  return -1;
}

std::wstring ShortTitle(const std::wstring& title) {
  constexpr size_t kLongest = 24;
  size_t path = title.find_first_of(L"\\/");
  // Without a separator, path is npos and substr keeps the whole title. A title that starts with a
  // separator leaves nothing and ends as untitled.
  std::wstring t = title.substr(0, path);
  while (!t.empty() && (t.back() == L' ' || t.back() == L':')) t.pop_back();
  bool cut = path != std::wstring::npos;
  if (t.size() > kLongest) {
    t.resize(kLongest);
    cut = true;
  }
  if (t.empty()) return L"(untitled)";
  return L"\"" + t + (cut ? L"...\"" : L"\"");
}

std::vector<std::wstring> OtherMovers(const std::vector<std::wstring>& exeNames) {
  // Lower case, as compared.
  static const wchar_t* const known[] = {
      L"powertoys.fancyzones.exe",  // PowerToys FancyZones: "move newly created windows"
      L"displayfusion.exe",         // DisplayFusion: window position rules
      L"ultramon.exe",              // UltraMon
      L"dmt.exe",                   // Dual Monitor Tools
      L"aquasnap.daemon.exe",       // AquaSnap
      L"divvy.exe",                 // Divvy
      L"gridmove.exe",              // GridMove
      L"windowmanager.exe",         // DeskSoft WindowManager: "move new windows"
  };
  std::vector<std::wstring> found;
  for (const std::wstring& name : exeNames) {
    std::wstring lower = Lower(name);
    bool hit = std::any_of(std::begin(known), std::end(known),
                           [&](const wchar_t* k) { return lower == k; });
    // Names are returned as given, in their order. Repeats are dropped by exact spelling, so two
    // spellings differing in case are both listed.
    if (hit && std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
  }
  return found;
}

std::wstring Happened(const std::vector<Sighting>& places, int lastMonitor) {
  std::vector<Bounds> distinct;
  for (const Sighting& p : places)
    if (distinct.empty() || !(distinct.back() == p.place)) distinct.push_back(p.place);
  // Also covers an empty list, so distinct has a back() and a second entry where they are used
  // below.
  if (distinct.size() <= 1) return L"not moved";
  std::wstring last = (lastMonitor >= 0 ? L"to monitor " + std::to_wstring(lastMonitor + 1)
                                        : std::wstring(L"to no monitor")) +
                      L" at " + Show(distinct.back());
  if (distinct.size() == 2) return L"moved elsewhere: " + last;
  // Reached with three or more places; a window that went away and came back counts here too, as
  // A, B, A.
  return L"moved twice: to " + Show(distinct[1]) + L", then " + last;
}

GhostOutcome JudgeGhost(bool stayed, bool decided, bool ghostSeen) {
  // The order matters: a window that moved is reported as such even when the sentinel decided
  // nothing, and a missing ghost counts only once the case was decided.
  if (!stayed) return GhostOutcome::Moved;
  if (!decided) return GhostOutcome::NotDecided;
  if (!ghostSeen) return GhostOutcome::NoGhost;
  return GhostOutcome::Stayed;
}

}  // namespace check
