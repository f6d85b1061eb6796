#include "Run.h"

#include <algorithm>

#include "Limits.h"

namespace check {

void Run::All() {
  std::vector<CaseSpec> plan = PlanCases(g_monitors, button_);
  std::vector<const CaseSpec*> afterPrograms, last;
  // The windows that must stay are made together and decided by one sentinel.
  auto flush = [&] {
    if (together_.empty()) return;
    size_t first = results.size();
    Staying(together_);
    for (const CaseSpec* c : together_) Expects(first, *c);
    together_.clear();
  };
  for (const CaseSpec& c : plan) {
    const CaseRow& row = RowOf(c.kind);
    if (row.when != When::Together) flush();
    // The climb's second row runs only after its first.
    if (!o_.Wanted(c.id) && !(c.kind == Kind::Climb && o_.Wanted(L"climb-once"))) continue;
    if (!c.skip.empty()) {
      Add(c.id, c.name, Status::Skip, {c.skip});
      Expects(results.size() - 1, c);
      continue;
    }
    switch (row.when) {
      case When::InOrder:
      case When::Together:
        RunCase(row, c);
        break;
      case When::AfterPrograms:
        afterPrograms.push_back(&c);
        break;
      case When::Last:
        last.push_back(&c);
        break;
    }
  }
  flush();
  if (o_.Wanted(L"second-start")) SecondStart();
  if (o_.programs) Programs();
  for (const auto* cases : {&afterPrograms, &last})
    for (const CaseSpec* c : *cases) RunCase(RowOf(c->kind), *c);
  End();
}

void Run::RunCase(const CaseRow& row, const CaseSpec& c) {
  size_t first = results.size();
  (this->*row.run)(c);
  Expects(first, c);
}

// The rows of a case from `first` on that say nothing of what was expected
// (a skip, a window that could not be made) say what its kind expects.
void Run::Expects(size_t first, const CaseSpec& c) {
  for (size_t i = first; i < results.size(); ++i)
    if (results[i].id == c.id && results[i].expected.empty())
      results[i].expected = RowOf(c.kind).expects;
}

bool Run::StartKelvaris() {
  std::wstring name = L"Kelvaris starts and puts up its tray icon";
  double t0 = NowMs();
  std::wstring failed = k_.StartAndWait();
  if (!failed.empty()) {
    Add(L"start", name, Status::Fail, {failed}, false);
    return false;
  }
  double ms = NowMs() - t0;
  HWND tray = k_.TrayWindow();
  Add(L"start", name, Status::Pass,
      {L"its tray icon's window after " + Ms(ms),
       L"Kelvaris' DPI awareness (of its tray icon's window): " +
           Describe(tray ? AwarenessOfWindow(tray) : Awareness::Unknown)},
      false);
  if (!k_.job.Note().empty()) Say(L"    " + k_.job.Note());
  return true;
}

void Run::ReleaseHung() {
  if (release_) SetEvent(release_.Get());
}

// Every thread of the check leaves its loop before the process ends:
// the emulated 32-bit Wine here does not always survive a process that
// ends with threads still waiting for messages.
void Run::EndThreads() {
  ReleaseHung();
  for (auto& t : threads_) t->Quit();
  DWORD deadline = GetTickCount() + 10000;
  for (auto& t : threads_) {
    DWORD now = GetTickCount();
    WaitForSingleObject(t->Handle(), deadline > now ? deadline - now : 0);
  }
}

WindowThread& Run::NewThread() {
  threads_.push_back(std::make_unique<WindowThread>());
  return *threads_.back();
}

// One row of the table. A row of a case that placed the cursor (watched)
// is to be run again when someone used the mouse or keyboard meanwhile or
// the cursor could not be put where the case needs it: its verdict would
// say nothing of Kelvaris.
void Run::NotMade(const std::wstring& id, std::wstring name) {
  Add(id, std::move(name), Status::Skip, {L"the check could not make its window"}, false)
      .checkFault = true;
}

Result& Run::Add(const std::wstring& id, std::wstring name, Status s,
                 std::vector<std::wstring> details, bool watched) {
  if (watched && watching_ && s != Status::Skip) {
    std::wstring why = Disturbance();
    if (!why.empty()) {
      s = Status::Again;
      details.push_back(why);
    }
  }
  if (watched && watching_ && !cursorNote_.empty()) details.push_back(cursorNote_);
  cursorNote_.clear();
  if (s == Status::Fail && !settings_.otherMovers.empty())
    details.push_back(L"another mover may have acted: " + settings_.otherMovers);
  results.push_back({id, std::move(name), s, std::move(details)});
  Say(TableLine(results.back()));
  for (const std::wstring& d : results.back().details) Say(L"    " + d);
  fresh_ = true;
  return results.back();
}

std::wstring Run::Disturbance() {
  if (!misplaced_.empty()) return misplaced_;
  POINT p{};
  BOOL read = GetCursorPos(&p);
  if (!read)
    throw InputLost{L"the cursor cannot be read (error " + std::to_wstring(GetLastError()) + L")"};
  if (!watch_.Disturbed(LastInputTick(), true, {p.x, p.y})) return L"";
  std::wstring where = p.x == cursor_.x && p.y == cursor_.y
                           ? L"input was recorded after the check placed the cursor"
                           : L"the cursor is at " + std::to_wstring(p.x) + L"," +
                                 std::to_wstring(p.y) + L", put at " + std::to_wstring(cursor_.x) +
                                 L"," + std::to_wstring(cursor_.y);
  return L"the mouse or keyboard was used during the case (" + where +
         L"); run the check again without touching them";
}

// Puts the cursor and reads it back. The first placement after a row
// begins a case's watch over the input.
void Run::PutCursor(Point p) {
  std::wstring moved;
  p = AgreedCursorPoint(p, moved);
  if (!moved.empty() && cursorNote_.empty()) cursorNote_ = moved;
  std::uint32_t before = LastInputTick();
  BOOL set = FALSE, read = FALSE;
  DWORD error = 0, readError = 0;
  POINT got{};
  // Tried again a few times: Wine's X11 driver can take a pointer event
  // of the last placement after this one and report that place a while.
  for (int attempt = 0; attempt < 4; ++attempt) {
    set = SetCursorPos(p.x, p.y);
    error = set ? 0 : GetLastError();
    Pump(30 + 70 * attempt);
    read = GetCursorPos(&got);
    readError = read ? 0 : GetLastError();
    if (!read || (got.x == p.x && got.y == p.y) || (!set && error == ERROR_ACCESS_DENIED)) break;
  }
  std::uint32_t after = LastInputTick();
  if (fresh_) {
    misplaced_.clear();
    watch_.Start(after, p);
    fresh_ = false;
    watching_ = true;
  } else {
    watch_.Placed(before, after, p);
  }
  cursor_ = p;
  CursorReading r{set != 0, error == ERROR_ACCESS_DENIED, read != 0, p, {got.x, got.y}};
  switch (JudgePlacement(r)) {
    case Placement::NoInputDesktop:
      throw InputLost{read ? L"SetCursorPos was refused (access denied)"
                           : L"the cursor cannot be read (error " + std::to_wstring(readError) +
                                 L")"};
    case Placement::Elsewhere:
      if (misplaced_.empty()) {
        misplaced_ = L"the cursor could not be put at " + std::to_wstring(p.x) + L"," +
                     std::to_wstring(p.y) + L": it is at " + std::to_wstring(got.x) + L"," +
                     std::to_wstring(got.y);
        RECT clip{};
        if (GetClipCursor(&clip) &&
            Show(Rect{clip.left, clip.top, clip.right, clip.bottom}) != Show(VirtualScreen()))
          misplaced_ += L", held within " +
                        Show(Rect{clip.left, clip.top, clip.right, clip.bottom}) +
                        L" by another program";
        misplaced_ += L"; run the check again";
      }
      break;
    case Placement::Placed:
      break;
  }
}

HWND Run::Make(WindowThread& t, const WindowSpec& s) {
  HWND h = nullptr;
  t.Run([&] { h = MakeWindow(s); });
  return h;
}

bool Run::At(HWND h, const Bounds& b, int allowance) {
  return WithinAllowance(BoundsOf(WindowRect(h)), b, allowance);
}

bool Run::MaximizedAt(HWND h, const Bounds& normal, int monitor, int allowance) {
  return IsZoomed(h) && MonitorIndexOfWindow(h) == monitor &&
         WithinAllowance(NormalBounds(h), normal, allowance);
}

std::wstring Run::Where(HWND h) {
  std::wstring s = Show(WindowRect(h));
  if (IsZoomed(h))
    s += L" maximized on " + Nth(MonitorIndexOfWindow(h)) + L", normal bounds " +
         Show(NormalBounds(h));
  if (IsIconic(h)) s += L" minimized, normal bounds " + Show(NormalBounds(h));
  return s;
}

// Waits for a window to reach its expected place; one result.
bool Run::Expect(const std::wstring& id, const std::wstring& name, HWND h, const Want& w,
                 double t0) {
  if (!h) {
    NotMade(id, name);
    return false;
  }
  // Its places while waited for, to tell a window not moved from one
  // moved elsewhere or twice.
  auto place = [&] { return w.maximized ? NormalBounds(h) : BoundsOf(WindowRect(h)); };
  std::vector<Sighting> places = {{0, w.opened}};
  bool ok = WaitFor(kMoveMs, [&] {
    Bounds now = place();
    if (!(now == places.back().place)) places.push_back({NowMs() - t0, now});
    return w.maximized ? MaximizedAt(h, w.expected, w.monitor, w.allowance)
                       : At(h, w.expected, w.allowance);
  });
  double ms = NowMs() - t0;
  std::wstring expected =
      (w.maximized ? L"maximized on " + Nth(w.monitor) + L", normal bounds " : std::wstring()) +
      Show(w.expected);
  std::vector<std::wstring> details;
  if (ok) {
    details.push_back(L"moved to " + Show(w.maximized ? NormalBounds(h) : BoundsOf(WindowRect(h))) +
                      L" after " + Ms(ms));
    moveTimes_.push_back(ms);
  } else {
    details.push_back(L"opened at " + Show(w.opened) + L", expected " + expected + L", got " +
                      Where(h) + L" after " + Ms(ms));
    details.push_back(L"happened: " + Happened(places, MonitorIndexOfWindow(h)));
  }
  if (ok && w.placedAgain) ok = PlacedAgain(details);
  for (const auto& n : w.notes) details.push_back(n);
  Status s = ok ? Status::Pass : Status::Fail;
  if (ok && !w.undecided.empty()) {
    s = Status::Skip;
    details.push_back(w.undecided);
  }
  Result& r = Add(id, name, s, details);
  r.expected = expected;
  r.got = Where(h);
  return ok;
}

// Kelvaris places a window again where it lands at another DPI than its
// own, so that a program that rescaled itself on arrival takes the mapped
// bounds after all. Both placements are posted at once; the second comes
// soon after the first.
bool Run::PlacedAgain(std::vector<std::wstring>& details) {
  WaitFor(kSecondPlacementMs, [] { return PlacementsAsked() >= 2; });
  const LONG placed = PlacementsAsked(), rescaled = DpiChanges();
  auto times = [](LONG n) { return std::to_wstring(n) + (n == 1 ? L" time" : L" times"); };
  details.push_back(L"placed " + times(placed) + L" by Kelvaris, WM_DPICHANGED " + times(rescaled));
  if (placed >= 2) {
    if (rescaled == 0)
      details.push_back(
          L"the system sent no WM_DPICHANGED, so the window did not rescale itself: this shows "
          L"Kelvaris placing it again for the DPI where it landed, not how a program that "
          L"rescales itself on arrival ends");
    return true;
  }
  details.push_back(
      L"placed only once: Kelvaris did not place it again for the DPI of the monitor where it "
      L"landed");
  return false;
}

// A sentinel window that must move: once it has, Kelvaris has handled
// every event raised before it.
bool Run::Sentinel(int from, int to) {
  CaseSpec s = check::Sentinel(g_monitors, from, to, ++sentinels_);
  // One that cannot move shows nothing: what it guards is not decided.
  sentinelWhy_ = s.skip;
  if (!s.skip.empty() || s.outcome != Outcome::Moves) return false;
  PutCursor(s.cursor);
  WindowThread& t = NewThread();
  WindowSpec w;
  w.title = L"Kelvaris check: sentinel " + std::to_wstring(sentinels_);
  w.bounds = s.bounds;
  HWND h = Make(t, w);
  bool ok = h && WaitFor(kMoveMs, [&] { return At(h, s.expected); });
  t.Finish();
  return ok;
}

std::wstring Run::NotDecided() const {
  if (!sentinelWhy_.empty())
    return L"not decided: no sentinel window could be made to move after it (" + sentinelWhy_ +
           L"), so nothing shows that Kelvaris looked at this one";
  return L"not decided: the sentinel window made after it was not moved, so Kelvaris may not "
         L"have looked at this one yet";
}

// A window that must stay, once a sentinel has shown that Kelvaris saw
// it. Its thread first takes what was queued for it (a move request that
// a wrong mover posted before the sentinel's), so that it is read as it
// ends. maximizedOn: the monitor a maximized one must still be maximized
// on, or -1.
void Run::Decide(const std::wstring& id, const std::wstring& name, WindowThread* t, HWND h,
                 const Bounds& b, int maximizedOn, bool minimized, bool decided,
                 std::vector<std::wstring> notes) {
  if (!h) {
    NotMade(id, name);
    return;
  }
  // A thread in a modal loop (a message box's) drops the check's tasks.
  if (t)
    t->Run([] {});
  else
    Pump(100);
  bool stayed = minimized          ? IsIconic(h) && NormalBounds(h) == b
                : maximizedOn >= 0 ? MaximizedAt(h, b, maximizedOn)
                                   : At(h, b);
  std::vector<std::wstring> details;
  std::wstring expected = L"stays at " + Show(b) + (minimized ? L", minimized" : L"") +
                          (maximizedOn >= 0 ? L", maximized" : L"");
  if (!stayed) {
    details.push_back(L"made at " + Show(b) + (minimized ? L" minimized" : L"") +
                      (maximizedOn >= 0 ? L" maximized" : L"") + L", now " + Where(h));
    details.push_back(L"expected: it " + expected + L"; happened: " +
                      (IsZoomed(h) ? L"maximized on " + Nth(MonitorIndexOfWindow(h))
                                   : L"moved elsewhere: to " + Nth(MonitorIndexOfWindow(h)) +
                                         L" at " + Show(WindowRect(h))));
    for (auto& n : notes) details.push_back(n);
    Result& r = Add(id, name, Status::Fail, details);
    r.expected = expected;
    r.got = Where(h);
  } else if (!decided) {
    details.push_back(NotDecided());
    for (auto& n : notes) details.push_back(n);
    Result& r = Add(id, name, Status::Skip, details);
    r.expected = expected;
    r.got = Where(h);
  } else {
    details.push_back(L"stayed at " + Show(b) + (minimized ? L", minimized" : L"") +
                      (maximizedOn >= 0 ? L", maximized" : L""));
    for (auto& n : notes) details.push_back(n);
    Result& r = Add(id, name, Status::Pass, details);
    r.expected = expected;
    r.got = Where(h);
  }
}

// A window the system or a program placed itself, at `opened` on monitor
// `on`, the cursor on `cursorOn`: it must end at its mapped bounds, or
// stay where they miss the cursor's monitor. One row.
void Run::Placed(const std::wstring& id, const std::wstring& name, WindowThread* t, HWND h,
                 const Bounds& opened, bool maximized, int on, int cursorOn, double t0,
                 std::vector<std::wstring> notes, int allowance) {
  Expectation e = check::ExpectOn(g_monitors, on, cursorOn, opened, maximized);
  if (!e.why.empty()) {
    notes.push_back(e.why);
    bool decided = Sentinel(on, cursorOn);
    Decide(id, name, t, h, opened, maximized ? on : -1, false, decided, notes);
    return;
  }
  Want want;
  want.opened = opened;
  want.expected = e.place;
  want.maximized = maximized;
  want.monitor = cursorOn;
  want.allowance = allowance;
  want.notes = std::move(notes);
  Expect(id, name, h, want, t0);
}

bool Run::OnEachCursorMonitor(int from, int to, const std::function<bool(int cursorOn)>& attempt) {
  for (int cursorOn : CursorTries(from, to)) {
    PutCursor(CursorPoint(g_monitors, cursorOn));
    if (attempt(cursorOn)) return false;
  }
  return true;
}

// After a try whose window opened on the cursor's monitor, at `opened`:
// it must have stayed, and the sentinel after it must have moved, before
// another try means anything. Whether the case goes on; when it cannot, a
// result is added here (a window that was moved is a failure).
bool Run::RetryAllowed(const std::wstring& id, const std::wstring& name, HWND h, const Rect& opened,
                       int cursorOn, std::vector<std::wstring>& tried) {
  tried.push_back(L"with the cursor on " + Nth(cursorOn) + L" it opened at " + Show(opened) +
                  L", on the cursor's monitor");
  bool decided = Sentinel(SentinelFrom(cursorOn, cursorOn), cursorOn);
  if (IsWindow(h) && !(WindowRect(h) == opened) && !IsZoomed(h)) {
    // Kelvaris moves a window only to another monitor: a move within the
    // cursor's is its program's own (or the system's).
    if (MonitorIndexOfWindow(h) == cursorOn) {
      tried.push_back(L"it was moved within " + Nth(cursorOn) + L", to " + Where(h) +
                      L": not by Kelvaris, which moves windows only between monitors");
    } else {
      tried.push_back(L"it opened on the cursor's monitor, " + Nth(cursorOn) + L", at " +
                      Show(opened) + L" and was moved to " + Where(h));
      Add(id, name, Status::Fail, tried);
      return false;
    }
  }
  if (!decided) {
    tried.push_back(NotDecided());
    Add(id, name, Status::Skip, tried);
    return false;
  }
  return true;
}

void Run::SecondStart() {
  std::wstring id = L"second-start",
               name = L"a second start of Kelvaris ends at once with exit code 0";
  Process second;
  double t0 = NowMs();
  if (!k_.Start(second)) {
    Add(id, name, Status::Fail,
        {L"could not start it (error " + std::to_wstring(GetLastError()) + L")"}, false);
    return;
  }
  bool ended = WaitHandle(second.Handle(), kSecondStartMs);
  double ms = NowMs() - t0;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(second.Handle(), &code);
  std::vector<std::wstring> details;
  bool ok = ended && code == 0 && !k_.Ended();
  if (!ended) {
    details.push_back(L"still running after " + Ms(ms) + L"; the check ends it");
    for (HWND h : TopWindowsOf({second.id})) PostMessageW(h, WM_CLOSE, 0, 0);
    if (!WaitHandle(second.Handle(), 3000)) TerminateProcess(second.Handle(), 1);
  } else {
    details.push_back(L"ended after " + Ms(ms) + L" with exit code " + std::to_wstring(code));
  }
  if (k_.Ended()) details.push_back(L"the first Kelvaris ended too");
  Add(id, name, ok ? Status::Pass : Status::Fail, details, false);
}

void Run::End() {
  std::wstring name = L"WM_CLOSE ends Kelvaris within 2 s with exit code 0";
  if (hung_) name += L", a window not answering";
  DWORD code = 0;
  double ms = k_.Close(kCloseMs, code);
  std::vector<std::wstring> details;
  bool ok = ms >= 0 && code == 0;
  if (ms < 0) {
    details.push_back(L"still running " + Ms(kCloseMs) + L" after WM_CLOSE");
  } else {
    details.push_back(L"ended after " + Ms(ms) + L" with exit code " + std::to_wstring(code));
    k_.running = false;
  }
  Add(L"close", name, ok ? Status::Pass : Status::Fail, details, false);
  ReleaseHung();
}

}  // namespace check
