// The programs of the system (--programs), each started with the cursor on
// the other monitor, then, if it opened there, on its own.
#include "Run.h"

#include <map>

#include <algorithm>

#include "Limits.h"

namespace check {

bool Run::Candidate(HWND h, ButtonSize button) {
  if (!IsWindowVisible(h) || GetWindowTextLengthW(h) <= 0 || IsIconic(h)) return false;
  if ((GetWindowLongW(h, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) return false;
  Rect r = WindowRect(h);
  return Width(r) >= button.width && Height(r) >= button.height;
}

void Run::Programs() {
  for (const SystemProgram& p : FindPrograms())
    if (!p.path.empty() && !p.stub && o_.Wanted(ProgramId(p.path))) Program(p.path);
}

void Run::Program(const std::wstring& path) {
  std::wstring file = path.substr(path.find_last_of(L'\\') + 1);
  std::wstring name = L"program " + file;
  std::wstring id = ProgramId(path);
  std::vector<std::wstring> tried;
  atHome_.clear();
  const std::vector<int> tries = CursorTries(0, 1);
  bool atHome = OnEachCursorMonitor(0, 1, [&](int cursorOn) {
    Launched program;
    ProgramEvents events;
    double t0 = NowMs();
    if (!program.Start(path)) {
      Add(id, name, Status::Skip,
          {L"could not be started (error " + std::to_wstring(GetLastError()) + L")"});
      return true;
    }
    events.Watch(program.pids);
    return ProgramAttempt(id, name, program, events, t0, cursorOn, tried);
  });
  if (!atHome) return;
  // Seen at home both times: with the cursor away first, then on its own.
  if (atHome_.size() == 2 && atHome_[0].cursorOn == tries[0] && atHome_[1].cursorOn == tries[1] &&
      SeenOnlyAfterTheMove(g_monitors[tries[1]].work, atHome_[1].place, g_monitors[tries[0]].work,
                           tries[0], atHome_[0].place)) {
    tried.insert(tried.begin(),
                 L"first seen already at the mapped place of where it opens by itself: "
                 L"Kelvaris moved it within milliseconds of its show");
    Add(id, name, Status::Pass, tried);
    return;
  }
  tried.insert(tried.begin(), L"it opens on the cursor's monitor wherever the cursor is:");
  Add(id, name, Status::Skip, tried);
}

// One start of a program with the cursor on `cursorOn`: true when it gave
// a result, false when it opened on the cursor's monitor (noted in tried).
bool Run::ProgramAttempt(const std::wstring& id, const std::wstring& name, Launched& program,
                         ProgramEvents& events, double t0, int cursorOn,
                         std::vector<std::wstring>& tried) {
  std::set<DWORD>& pids = program.pids;
  std::map<HWND, double> firstSeen;
  HWND win = nullptr;
  // The program's own process is watched from its start: the first search
  // for its children waits a round, so that the first polls come at once
  // (where the system raises the show, Kelvaris moves the window within
  // milliseconds of it).
  double lastChildren = NowMs();
  double raised = -1;
  // The window as it was shown, read at once: Kelvaris may move it soon.
  Rect openedRect;
  bool zoomed = false;
  Bounds opened;
  double shownAt = 0;
  WaitFor(
      kProgramWindowMs,
      [&] {
        double now = NowMs();
        // A job lists its processes at one call, as soon as they begin:
        // asked at every poll, so that a launcher's child's window is seen
        // as early as the program's own.
        if (program.InJob() || now - lastChildren > 200) {
          program.Track();
          events.Watch(pids);
          lastChildren = now;
        }
        for (HWND h : TopWindowsOf(pids)) {
          firstSeen.emplace(h, now);
          if (!win && Candidate(h, button_)) {
            win = h;
            openedRect = WindowRect(h);
            zoomed = IsZoomed(h) != 0;
            opened = zoomed ? NormalBounds(h) : BoundsOf(openedRect);
            shownAt = NowMs();
          }
        }
        return win != nullptr || !program.Lives();
      },
      2);
  if (!win) {
    bool ended = !program.Lives();
    program.End();
    Add(id, name, Status::Skip,
        {ended ? L"it ended without a window of its own: it hands over to another process "
                 L"(a packaged app, or a single-instance program whose window was open)"
               : L"no window of its own within " + Ms(kProgramWindowMs) +
                     L" (it may reuse a window that was open)"});
    return true;
  }
  Seen seen;
  seen.created = firstSeen[win] - t0;
  seen.shown = shownAt - t0;
  // The events tell sooner where the system raises them (a SHOW the check
  // raises itself tells nothing).
  double created = ProgramEvents::First(EVENT_OBJECT_CREATE, win);
  if (created >= 0 && created - t0 < seen.created) seen.created = created - t0;
  double shownEvent = RaisesShows() ? -1 : ProgramEvents::First(EVENT_OBJECT_SHOW, win);
  if (shownEvent >= 0 && shownEvent - t0 < seen.shown) seen.shown = shownEvent - t0;
  if (RaisesShows()) {
    // From a thread made now: Wine skips the event in a thread whose idea
    // of the hooks in place dates from before Kelvaris's.
    NewThread().Run([win] { NotifyWinEvent(EVENT_OBJECT_SHOW, win, OBJID_WINDOW, CHILDID_SELF); });
    raised = NowMs() - t0;
  }
  int on = zoomed ? MonitorIndexOfWindow(win) : MonitorIndexOfRect(openedRect);
  if (on == cursorOn || on < 0) {
    if (!zoomed && on == cursorOn) atHome_.push_back({cursorOn, BoundsOf(openedRect)});
    bool go = RetryAllowed(id, name, win, openedRect, cursorOn, tried);
    program.End();
    return !go;  // a result was given when the retry is not allowed
  }
  std::vector<std::wstring> details;
  details.push_back(L"opened on " + Nth(on) + L" at " + Show(opened) +
                    (zoomed ? L" (maximized)" : L"") + L", the cursor on " + Nth(cursorOn));
  std::wstring snap = SnapSkip(settings_.snapToDefault, DialogLike(ClassOf(win)));
  if (!snap.empty()) {
    details.push_back(snap);
    program.End();
    Add(id, name, Status::Skip, details);
    return true;
  }
  // A program that is not per-monitor aware is placed through the
  // system's rounding of logical pixels.
  Awareness awareness = AwarenessOfWindow(win);
  int allowance =
      EdgeAllowance(awareness, g_monitors[on].dpi, g_monitors[cursorOn].dpi, g_systemDpi);
  details.push_back(L"its window is " + Describe(awareness) +
                    (allowance ? L"; each edge may be " + std::to_wstring(allowance) +
                                     L" pixel off the mapping at these scales"
                               : std::wstring()));
  Expectation e = check::ExpectOn(g_monitors, on, cursorOn, opened, zoomed);
  if (!e.why.empty()) {
    details.push_back(e.why);
    bool decided = Sentinel(on, cursorOn);
    Decide(id, name, nullptr, win, opened, zoomed ? on : -1, false, decided, details);
    program.End();
    return true;
  }
  Bounds expected = e.place;
  // Its places in order, polled (Wine 8 raises no location change) and
  // by events; then a while longer, to see a move of its own after.
  std::vector<Sighting> polled = {{shownAt - t0, opened}};
  auto place = [&] { return zoomed ? NormalBounds(win) : BoundsOf(WindowRect(win)); };
  auto poll = [&] {
    Bounds now = place();
    if (!(now == polled.back().place)) polled.push_back({NowMs() - t0, now});
  };
  bool ok = WaitFor(
      kMoveMs,
      [&] {
        poll();
        if (seen.moved < 0 && !(WindowRect(win) == openedRect)) seen.moved = NowMs() - t0;
        return zoomed ? MaximizedAt(win, expected, cursorOn, allowance)
                      : At(win, expected, allowance);
      },
      2);
  if (ok)
    WaitFor(
        kProgramSettleMs,
        [&] {
          poll();
          return false;
        },
        2);
  ok = zoomed ? MaximizedAt(win, expected, cursorOn, allowance) : At(win, expected, allowance);
  // A location change tells a maximized window's maximized rectangle.
  std::vector<Sighting> places = zoomed ? polled : Merged(polled, ProgramEvents::Places(win, t0));
  ProgramMoves judged = JudgeMoves(places, expected, allowance);
  int kelvaris = MoveTo(places, expected, allowance);
  std::wstring list = L"its places (" +
                      std::wstring(events.Watching() ? L"by its events and polled" : L"polled") +
                      L"):";
  for (size_t i = 0; i < places.size(); ++i) {
    std::wstring what = i == 0                              ? L"shown"
                        : int(i) == kelvaris                ? L"the mapped place: Kelvaris's move"
                        : int(i) < kelvaris || kelvaris < 0 ? L"not the mapped place"
                                                            : L"moved on: its program's own move?";
    list += L" +" + Ms(places[i].ms) + L" " + Show(places[i].place) + L" (" + what + L")";
  }
  details.push_back(list);
  if (judged == ProgramMoves::MovedAway) {
    details.push_back(L"it reached its mapped bounds " + Show(expected) +
                      L", then was moved on, most likely by its own program: its end says "
                      L"nothing of Kelvaris");
  } else if (!ok) {
    details.push_back(L"expected " + Show(expected) + L", got " + Where(win));
  } else {
    details.push_back(
        L"ended at its mapped bounds " + Show(expected) +
        (allowance ? L" (within " + std::to_wstring(allowance) + L" pixel)" : std::wstring()));
  }
  std::wstring times = L"seen created +" + Ms(seen.created) + L", shown +" + Ms(seen.shown) +
                       L", moved " + (seen.moved < 0 ? L"never" : L"+" + Ms(seen.moved)) +
                       L" after its start";
  if (raised >= 0)
    times += L"; SHOW raised by the check at +" + Ms(raised) + L", once it was shown";
  details.push_back(times);
  program.End();
  Add(id, name,
      judged == ProgramMoves::MovedAway ? Status::Skip
      : ok                              ? Status::Pass
                                        : Status::Fail,
      details);
  return true;
}

}  // namespace check
