// The cases of the check's own windows, each a function of Run.
#include "Run.h"

#include <algorithm>
#include <iterator>

#include "Limits.h"

namespace check {

// The table of cases: one row per kind, in the order of Kind, with what the
// case expects and what runs it. Its plan (Plan.cpp) gives each case its id,
// its windows' places and its monitors.
const Run::CaseRow& Run::RowOf(Kind kind) {
  static constexpr CaseRow kRows[] = {
      {Kind::Ordinary, L"moved to its mapped bounds on the cursor's monitor", When::InOrder,
       &Run::MadeWindowMoves},
      {Kind::OwnMonitor, L"stays where it was made: the cursor is on its own monitor",
       When::InOrder, &Run::OwnMonitor},
      {Kind::Maximized, L"maximized on the cursor's monitor, its normal bounds mapped",
       When::InOrder, &Run::MadeWindowMoves},
      {Kind::MessageBox, L"moved from the monitor the system opened it on to the cursor's",
       When::InOrder, &Run::MessageBoxCase},
      {Kind::ButtonDialog, L"moved from the monitor the system opened it on to the cursor's",
       When::InOrder, &Run::Dialog},
      {Kind::ShownLater, L"moved at its show", When::InOrder, &Run::ShownLater},
      {Kind::Climb, L"the untitled owner moved by its owned pop-up's events", When::InOrder,
       &Run::Climb},
      {Kind::Untitled, L"stays: it has no title", When::Together, &Run::MadeTogether},
      {Kind::Tiny, L"stays: it is smaller than a caption button", When::Together,
       &Run::MadeTogether},
      {Kind::Disabled, L"stays: it is disabled", When::Together, &Run::MadeTogether},
      {Kind::Minimized, L"stays minimized, its normal bounds unchanged", When::Together,
       &Run::MadeTogether},
      {Kind::FarOff, L"stays: its Left is beyond 9999", When::Together, &Run::MadeTogether},
      {Kind::ProgramManager, L"stays: it is titled \"Program Manager\"", When::Together,
       &Run::MadeTogether},
      {Kind::Unanswering, L"moved within 700 ms while another window does not answer",
       When::AfterPrograms, &Run::Unanswering},
      {Kind::Scales,
       L"moved to its mapped bounds across monitors of different DPI, placed there twice",
       When::InOrder, &Run::MadeWindowMoves},
      {Kind::Misses, L"stays where it was made: its mapped place misses the cursor's monitor",
       When::InOrder, &Run::OwnMonitor},
      {Kind::HidesBeforeAnswer, L"stays hidden after Kelvaris' question", When::InOrder,
       &Run::HidesBeforeAnswer},
      {Kind::AnswersThenHangs,
       L"Kelvaris asks its program once; the close still ends Kelvaris in time", When::Last,
       &Run::AnswersThenHangs},
      {Kind::Ghost, L"stays on its own monitor once it answers again", When::InOrder, &Run::Ghost},
      {Kind::MadeMaximized, L"maximized on the cursor's monitor, its normal bounds mapped",
       When::InOrder, &Run::MadeMaximized},
      {Kind::UnawareMaximized,
       L"maximized on the cursor's monitor, its normal bounds mapped within the allowance",
       When::InOrder, &Run::UnawareMaximized},
      {Kind::Uncloaked, L"moved at its uncloak to its mapped bounds on the cursor's monitor",
       When::InOrder, &Run::Uncloaked},
      {Kind::Recloaked, L"stays where it was recorded", When::InOrder, &Run::Recloaked},
  };
  static_assert(std::size(kRows) == kKinds, "one row for each kind of case");
  static_assert(
      [] {
        for (int i = 0; i < kKinds; ++i)
          if (static_cast<int>(kRows[i].kind) != i) return false;
        return true;
      }(),
      "the rows in the order of Kind");
  return kRows[static_cast<int>(kind)];
}

void Run::MadeWindowMoves(const CaseSpec& c) {
  PutCursor(c.cursor);
  WindowThread& t = NewThread();
  WindowSpec w;
  w.title = L"Kelvaris check: " + c.name;
  w.bounds = c.bounds;
  Want want;
  want.opened = c.bounds;
  want.expected = c.expected;
  want.maximized = c.outcome == Outcome::MovesMaximized;
  want.monitor = c.cursorOn;
  want.notes = c.notes;
  if (want.maximized || c.outcome == Outcome::StaysMaximized) w.show = SW_SHOWMAXIMIZED;
  w.followDpi = want.placedAgain = c.kind == Kind::Scales;
  ResetDpiCounts();
  double t0 = NowMs();
  HWND h = Make(t, w);
  if (c.outcome == Outcome::Stays || c.outcome == Outcome::StaysMaximized) {
    bool decided = Sentinel(c.from, c.cursorOn);
    Decide(c.id, c.name, &t, h, c.bounds, c.outcome == Outcome::StaysMaximized ? c.from : -1, false,
           decided, c.notes);
  } else {
    Expect(c.id, c.name, h, want, t0);
  }
  t.Finish();
}

void Run::ShownLater(const CaseSpec& c) {
  PutCursor(c.cursor);
  WindowThread& t = NewThread();
  WindowSpec w;
  w.title = L"Kelvaris check: shown later";
  w.bounds = c.bounds;
  w.show = -1;
  HWND h = Make(t, w);
  Pump(kShownLaterMs);
  double t0 = NowMs();
  t.Run([&] { ShowWindow(h, SW_SHOWNORMAL); });
  Want want;
  want.opened = c.bounds;
  want.expected = c.expected;
  want.notes = c.notes;
  want.notes.push_back(L"created hidden, shown " + Ms(kShownLaterMs) + L" later");
  Expect(c.id, c.name, h, want, t0);
  t.Finish();
}

// A window that must stay where it was made (its own monitor under the
// cursor, or a mapped place off the cursor's monitor).
void Run::OwnMonitor(const CaseSpec& c) {
  PutCursor(c.cursor);
  WindowThread& t = NewThread();
  WindowSpec w;
  w.title = L"Kelvaris check: " + c.name;
  w.bounds = c.bounds;
  HWND h = Make(t, w);
  // On its own monitor the sentinel comes from another, so the cursor
  // stays where it is.
  bool decided = Sentinel(SentinelFrom(c.from, c.cursorOn), c.cursorOn);
  Decide(c.id, c.name, &t, h, c.expected, -1, false, decided, c.notes);
  t.Finish();
}

void Run::Staying(const std::vector<const CaseSpec*>& cases) {
  PutCursor(cases.front()->cursor);
  WindowThread& t = NewThread();
  std::vector<HWND> made;
  for (const CaseSpec* c : cases) {
    const Look& look = c->look;
    WindowSpec w;
    w.title = look.untitled         ? std::wstring()
              : !look.title.empty() ? look.title
                                    : L"Kelvaris check: " + c->name;
    w.bounds = c->bounds;
    if (look.popup) w.style = WS_POPUP;
    w.disabled = look.disabled;
    if (look.minimized) w.show = SW_SHOWMINIMIZED;
    made.push_back(Make(t, w));
  }
  bool decided = Sentinel(cases.front()->from, cases.front()->cursorOn);
  for (size_t i = 0; i < cases.size(); ++i)
    Decide(cases[i]->id, cases[i]->name, &t, made[i], cases[i]->expected, -1,
           cases[i]->look.minimized, decided);
  t.Finish();
}

// The system's first placement of a dialog of thread t, as shown.
bool Run::FirstDialog(WindowThread& t, Shown& out) {
  return WaitFor(10000, [&] {
    for (const Shown& s : ShownOnThread(t.Id()))
      if (!GetParent(s.hwnd) && ClassOf(s.hwnd) == L"#32770") {
        out = s;
        return true;
      }
    return false;
  });
}

void Run::MessageBoxCase(const CaseSpec& c) {
  std::wstring snap = SnapSkip(settings_.snapToDefault, true);
  if (!snap.empty()) {
    Add(c.id, c.name, Status::Skip, {snap});
    return;
  }
  // The system decides where the box opens: first with the cursor on the
  // second monitor, then, if it opened there, on the first.
  std::vector<std::wstring> tried;
  bool atHome = OnEachCursorMonitor(c.from, c.cursorOn, [&](int cursorOn) {
    WindowThread& t = NewThread();
    double t0 = NowMs();
    t.Post([] {
      MessageBoxW(nullptr, L"A message box of the Kelvaris check. It closes by itself.",
                  L"Kelvaris check: message box", MB_OK);
    });
    Shown box{};
    if (!FirstDialog(t, box)) {
      Add(c.id, c.name, Status::Fail, {L"the message box did not appear"});
      return true;
    }
    int opened = MonitorIndexOfRect(box.rect);
    if (opened == cursorOn || opened < 0) {
      // Kelvaris must be done with it, and have left it, before the
      // cursor moves on.
      bool go = RetryAllowed(c.id, c.name, box.hwnd, box.rect, cursorOn, tried);
      t.Finish();
      return !go;
    }
    Bounds from = BoundsOf(box.rect);
    Placed(c.id, c.name, nullptr, box.hwnd, from, false, opened, cursorOn, t0,
           {L"the system opened it on " + Nth(opened) + L" at " + Show(from)});
    t.Finish();
    return true;
  });
  if (!atHome) return;
  tried.insert(tried.begin(),
               L"the system opens it on the cursor's monitor, so Kelvaris has "
               L"nothing to move:");
  Add(c.id, c.name, Status::Skip, tried);
}

void Run::Dialog(const CaseSpec& c) {
  std::wstring snap = SnapSkip(settings_.snapToDefault, true);
  if (!snap.empty()) {
    Add(c.id, c.name, Status::Skip, {snap});
    return;
  }
  PutCursor(c.cursor);
  WindowThread& t = NewThread();
  double t0 = NowMs();
  Bounds place = c.bounds;
  t.Post([place] { ButtonDialog(place); });
  Shown dlg{};
  if (!FirstDialog(t, dlg)) {
    Add(c.id, c.name, Status::Fail, {L"the dialog did not appear"});
    return;
  }
  int opened = MonitorIndexOfRect(dlg.rect);
  if (opened == c.cursorOn || opened < 0) {
    Add(c.id, c.name, Status::Skip,
        {L"the system put it on the cursor's monitor, at " + Show(dlg.rect)});
    t.Finish();
    return;
  }
  Placed(c.id, c.name, nullptr, dlg.hwnd, BoundsOf(dlg.rect), false, opened, c.cursorOn, t0,
         c.notes);
  t.Finish();
}

void Run::ButtonDialog(Bounds place) {
  alignas(4) WORD buf[256] = {};
  WORD* p = buf;
  auto dword = [&](DWORD v) {
    *p++ = LOWORD(v);
    *p++ = HIWORD(v);
  };
  auto text = [&](const wchar_t* s) {
    do *p++ = static_cast<WORD>(*s);
    while (*s++);
  };
  auto align = [&] {
    if ((p - buf) % 2) *p++ = 0;
  };
  dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  dword(0);
  *p++ = 2;  // items
  *p++ = 0;
  *p++ = 0;
  *p++ = 200;
  *p++ = 80;
  *p++ = 0;  // no menu
  *p++ = 0;  // the dialog class
  text(L"Kelvaris check: dialog");
  const wchar_t* labels[] = {L"OK", L"Cancel"};
  for (int i = 0; i < 2; ++i) {
    align();
    dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON));
    dword(0);
    *p++ = static_cast<WORD>(30 + 80 * i);
    *p++ = 50;
    *p++ = 60;
    *p++ = 14;
    *p++ = static_cast<WORD>(i ? IDCANCEL : IDOK);
    *p++ = 0xFFFF;
    *p++ = 0x0080;  // BUTTON
    text(labels[i]);
    *p++ = 0;  // no creation data
  }
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(buf),
                          nullptr, DialogProc, reinterpret_cast<LPARAM>(&place));
}

INT_PTR CALLBACK Run::DialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    const auto* b = reinterpret_cast<const Bounds*>(lParam);
    SetWindowPos(h, nullptr, b->left, b->top, b->width, b->height, SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(h, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

void Run::Climb(const CaseSpec& c) {
  PutCursor(c.cursor);
  WindowThread& t = NewThread();
  WindowSpec w;
  w.title.clear();
  w.bounds = c.bounds;
  w.child = false;
  HWND owner = Make(t, w);
  // Its own events must have found it untitled before it gets a title;
  // without that, a move proves no climb.
  bool seenUntitled = Sentinel(c.from, c.cursorOn);
  double t0 = NowMs();
  t.Run([&] {
    SetWindowTextW(owner, L"Kelvaris check: titled late");
    WindowSpec popup;
    popup.title.clear();
    popup.style = WS_POPUP | WS_BORDER;
    popup.bounds = {c.bounds.left + 20, c.bounds.top + 40, 200, 100};
    popup.owner = owner;
    popup.child = false;
    MakeWindow(popup);
  });
  Want want;
  want.opened = c.bounds;
  want.expected = c.expected;
  want.notes = c.notes;
  want.notes.push_back(L"untitled when shown, then titled; moved by its owned pop-up's events");
  if (!seenUntitled)
    want.undecided =
        L"not decided: the sentinel made while it was untitled was not moved, so Kelvaris may "
        L"first have seen it titled";
  bool moved = Expect(c.id, c.name, owner, want, t0);
  // Once handled, a window is left alone, even with the cursor elsewhere.
  std::wstring once = L"a child made later in a handled window, the cursor elsewhere: stays";
  if (!moved) {
    Add(L"climb-once", once, Status::Skip,
        {L"the window was not moved, so it may not count as handled"});
    t.Finish();
    return;
  }
  PutCursor(CursorPoint(g_monitors, c.from));
  t.Run([&] { AddChild(owner, 1); });
  bool decided = Sentinel(c.cursorOn, c.from);
  Decide(L"climb-once", once, &t, owner, c.expected, -1, false, decided);
  t.Finish();
}

void Run::Unanswering(const CaseSpec& c) {
  PutCursor(c.cursor);
  WindowThread& t = NewThread();
  WindowSpec w;
  w.title = L"Kelvaris check: does not answer";
  w.bounds = PlaceOn(g_monitors[c.from], 550, 150, 350, 300);
  w.show = SW_SHOWNOACTIVATE;
  w.child = false;  // its only events: its creation, hidden, and its show
  if (!release_) release_ = Owned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // Owned with the task too: a thread that is slow to begin still sets it
  // after the wait below has given up.
  auto made = std::make_shared<Owned>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE release = release_.Get();
  auto hung = std::make_shared<HWND>(nullptr);
  // Made, shown and stopped in one task: the thread takes no message after
  // its window's show, so a mover that asks it anything then waits. Where
  // the check raises SHOW, it does so once the thread has stopped: Wine
  // delivers an event while its sender waits, and takes messages meanwhile.
  if (RaisesShows()) RaiseShowsLaterOn(t.Id());
  t.Post([w, made, release, hung] {
    *hung = MakeWindow(w);
    SetEvent(made->Get());
    WaitForSingleObject(release, INFINITE);
  });
  bool stopped = *made && WaitHandle(made->Get(), 10000);
  hung_ = stopped && *hung != nullptr;
  if (hung_ && RaisesShows()) {
    HWND shown = *hung;
    NewThread().Post(
        [shown] { NotifyWinEvent(EVENT_OBJECT_SHOW, shown, OBJID_WINDOW, CHILDID_SELF); });
  }
  Pump(30);
  WindowThread& other = NewThread();
  WindowSpec o;
  o.title = L"Kelvaris check: moved while another hangs";
  o.bounds = c.bounds;
  double t0 = NowMs();
  HWND h = Make(other, o);
  bool ok = h && WaitFor(kMoveMs, [&] { return At(h, c.expected); });
  double ms = NowMs() - t0;
  std::vector<std::wstring> details;
  if (!hung_) details.push_back(L"the check could not make the window that does not answer");
  double usual = moveTimes_.empty() ? 0 : *std::max_element(moveTimes_.begin(), moveTimes_.end());
  if (ok && ms <= kUnansweringRoomMs) {
    details.push_back(L"moved after " + Ms(ms) + L" (within " + Ms(kUnansweringRoomMs) +
                      L"; the slowest move so far " + Ms(usual) + L")");
  } else if (ok) {
    details.push_back(L"moved only after " + Ms(ms) + L", more than " + Ms(kUnansweringRoomMs) +
                      L": Kelvaris waited for the window that does not answer (the slowest "
                      L"move so far " +
                      Ms(usual) + L")");
  } else {
    details.push_back(L"expected " + Show(c.expected) + L", got " +
                      (h ? Where(h) : std::wstring(L"no window")));
  }
  for (const auto& n : c.notes) details.push_back(n);
  Add(c.id, c.name, ok && ms <= kUnansweringRoomMs && hung_ ? Status::Pass : Status::Fail, details);
  other.Finish();
}

namespace {

// Maximized windows whose thread acts when Kelvaris asks: Kelvaris asks a
// maximized window's program with a WM_NULL sent from its own thread
// before it restores, moves and maximizes the window. These windows' thread
// takes that message (the first WM_NULL another thread sends) in a
// procedure of its own: one hides the window first, as a program going to
// the tray does, the other answers and then takes no message until the
// check ends. A window procedure is handed nothing of the case's, so what
// it does and saw is kept here, for one such window at a time.
volatile LONG s_asked = 0;
volatile LONG s_answered = 0;
bool s_hides = false;
HANDLE s_hang = nullptr;

LRESULT CALLBACK AnsweringProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NULL && InSendMessage() && InterlockedExchange(&s_asked, 1) == 0) {
    if (s_hides) {
      ShowWindow(h, SW_HIDE);
      s_answered = 1;  // on return
    } else {
      ReplyMessage(0);
      s_answered = 1;
      WaitForSingleObject(s_hang, INFINITE);
    }
    return 0;
  }
  return CallWindowProcW(CheckWindowProc, h, msg, wParam, lParam);
}

}  // namespace

// Made maximized on thread t, with AnsweringProc from the start.
HWND Run::MakeAnswering(WindowThread& t, const CaseSpec& c, const wchar_t* title, bool hides) {
  s_asked = 0;
  s_answered = 0;
  s_hides = hides;
  WindowSpec w;
  w.title = title;
  w.bounds = c.bounds;
  w.show = SW_SHOWMAXIMIZED;
  HWND h = nullptr;
  t.Run([&] {
    h = MakeWindow(w);
    if (h) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AnsweringProc));
  });
  return h;
}

void Run::HidesBeforeAnswer(const CaseSpec& c) {
  PutCursor(c.cursor);
  WindowThread& t = NewThread();
  HWND h = MakeAnswering(t, c, L"Kelvaris check: hides before it answers", true);
  if (!h) {
    NotMade(c.id, c.name);
    return;
  }
  bool asked = WaitFor(kMoveMs, [] { return s_asked != 0; }) &&
               WaitFor(kMoveMs, [] { return s_answered != 0; });
  Pump(2000);
  std::vector<std::wstring> details;
  bool ok = asked && !IsWindowVisible(h);
  if (!asked) {
    details.push_back(L"Kelvaris did not ask its program within " + Ms(kMoveMs) +
                      L", as it asks before it moves a maximized window");
  } else if (ok) {
    details.push_back(L"hidden when Kelvaris asked, still hidden 2 s after its answer, " +
                      Where(h));
  } else {
    details.push_back(L"hidden when Kelvaris asked, shown again after its answer: " + Where(h));
  }
  Add(c.id, c.name, ok ? Status::Pass : Status::Fail, details);
  t.Finish();
}

// Its thread hangs until the end, whose WM_CLOSE must still end Kelvaris in
// time.
void Run::AnswersThenHangs(const CaseSpec& c) {
  PutCursor(c.cursor);
  WindowThread& t = NewThread();
  if (!release_) release_ = Owned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  s_hang = release_.Get();
  HWND h = MakeAnswering(t, c, L"Kelvaris check: answers once, then hangs", false);
  bool asked = h && WaitFor(kMoveMs, [] { return s_answered != 0; });
  hung_ = hung_ || asked;
  if (!h) {
    NotMade(c.id, c.name);
    return;
  }
  std::vector<std::wstring> details;
  if (!asked) {
    details.push_back(L"Kelvaris did not ask its program within " + Ms(kMoveMs) +
                      L", as it asks before it moves a maximized window");
  } else {
    details.push_back(
        L"answered Kelvaris' question and takes no message since; the end's "
        L"WM_CLOSE comes while it hangs");
  }
  Add(c.id, c.name, asked ? Status::Pass : Status::Fail, details);
}

namespace {

struct GhostSearch {
  const std::wstring* title;
  bool found;
};

BOOL CALLBACK FindGhost(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<GhostSearch*>(p);
  wchar_t text[256] = {};
  GetWindowTextW(h, text, 256);
  if (ClassOf(h) == L"Ghost" && std::wstring(text).rfind(*s->title, 0) == 0) {
    s->found = true;
    return FALSE;
  }
  return TRUE;
}

// A ghost window over the check's window of that title.
bool GhostOf(const std::wstring& title) {
  GhostSearch s{&title, false};
  EnumWindows(FindGhost, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

}  // namespace

// Windows puts a ghost window (class "Ghost", the title with "(Not
// Responding)") over a window whose thread has taken no message for about
// 5 s, and when the thread answers again puts the window where its ghost
// is: a ghost that Kelvaris moved to the cursor's monitor would take the
// window along.
void Run::Ghost(const CaseSpec& c) {
  if (g_onWine) {
    Add(c.id, c.name, Status::Skip,
        {L"Wine puts up no ghost window over a window that does not answer"});
    return;
  }
  // Made with the cursor on its own monitor, where it stays.
  PutCursor(CursorPoint(g_monitors, c.from));
  WindowThread& t = NewThread();
  WindowSpec w;
  w.title = L"Kelvaris check: does not answer for a while";
  w.bounds = c.bounds;
  HWND h = Make(t, w);
  if (!h) {
    NotMade(c.id, c.name);
    return;
  }
  bool madeDecided = Sentinel(SentinelFrom(c.from, c.from), c.from);
  PutCursor(c.cursor);
  // The thread holds no reference into this stack: it sleeps and answers.
  t.Post([] { Sleep(kGhostHangMs); });
  double t0 = NowMs();
  std::wstring title = w.title;
  bool ghost = false;
  WaitFor(kGhostHangMs, [&] {
    if (!ghost) ghost = GhostOf(title);
    return false;
  });
  // Answering again, and a moment for the system to put it where its ghost is.
  DWORD_PTR answer = 0;
  bool answers = WaitFor(kMoveMs, [&] {
    return SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 50, &answer) != 0;
  });
  double answered = NowMs() - t0;
  Pump(1000);
  std::vector<std::wstring> notes = c.notes;
  notes.push_back(
      std::wstring(L"it took no message for ") + Ms(kGhostHangMs) + L"; " +
      (ghost ? L"the system put up its ghost window meanwhile" : L"no ghost window appeared") +
      L"; " + (answers ? L"it answered again after " + Ms(answered) : L"it did not answer again"));
  bool decided = madeDecided && Sentinel(c.from, c.cursorOn);
  t.Run([] {});
  if (JudgeGhost(At(h, c.bounds), decided, ghost) == GhostOutcome::NoGhost) {
    notes.insert(notes.begin(),
                 L"the system put up no ghost window, so there was nothing for "
                 L"Kelvaris to leave alone; the window stayed at " +
                     Show(c.bounds));
    Result& r = Add(c.id, c.name, Status::Skip, notes);
    r.got = Where(h);
    t.Finish();
    return;
  }
  // Moved: FAIL; not decided: SKIP; stayed: PASS.
  Decide(c.id, c.name, &t, h, c.bounds, -1, false, decided, notes);
  t.Finish();
}

// A window maximized while it is made: Windows gives it normal bounds equal
// to its maximized rectangle, so Kelvaris restores it first to learn them,
// and its thread, waiting for sent messages alone for 2 s after its show,
// answers Kelvaris' question before it takes the restore Kelvaris posted.
// Under Wine a posted restore is taken as a sent message, in turn with the
// question: nothing of Windows' order can be seen there.
void Run::MadeMaximized(const CaseSpec& c) {
  if (g_onWine) {
    Add(c.id, c.name, Status::Skip,
        {L"Wine takes a posted restore in turn with the messages sent to the window, so only "
         L"Windows can show a thread that takes sent messages before posted ones"});
    return;
  }
  PutCursor(c.cursor);
  WindowThread& t = NewThread();
  WindowSpec w;
  w.title = L"Kelvaris check: " + c.name;
  w.bounds = c.bounds;
  w.show = -1;
  w.child = false;
  w.maximizeAtCreation = true;
  double t0 = NowMs();
  HWND h = nullptr;
  t.Run([&] {
    h = MakeWindow(w);
    if (!h) return;
    ShowWindow(h, SW_SHOW);
    AddChild(h, 0);
  });
  if (!h) {
    NotMade(c.id, c.name);
    return;
  }
  // Its normal bounds as its own process reads them, before anything moved it.
  const Bounds normal = NormalBounds(h);
  t.Post([] { TakeSentMessagesOnly(kSentOnlyMs); });
  EndsMaximized(c, t, h, normal, t0, 0,
                L"maximized as it was made, its normal bounds " + Show(normal) + L": ",
                L"maximized as it was made, its normal bounds " + Show(normal) +
                    L"; its thread took only sent messages for " + Ms(kSentOnlyMs) +
                    L" after its show");
}

// A window maximized on its own monitor, its normal bounds `normal`: it
// must end maximized on the cursor's, its normal bounds mapped (each edge
// within `allowance`). Where they would not be, a SKIP that says `skipped`
// and why.
void Run::EndsMaximized(const CaseSpec& c, WindowThread& t, HWND h, const Bounds& normal, double t0,
                        int allowance, const std::wstring& skipped, std::wstring note) {
  const Expectation e = ExpectOn(g_monitors, c.from, c.cursorOn, normal, true);
  if (e.outcome != Outcome::MovesMaximized) {
    Add(c.id, c.name, Status::Skip, {skipped + e.why});
    t.Finish();
    return;
  }
  Want want;
  want.opened = normal;
  want.expected = e.place;
  want.maximized = true;
  want.monitor = c.cursorOn;
  want.allowance = allowance;
  want.notes = {std::move(note)};
  Expect(c.id, c.name, h, want, t0);
  t.Finish();
}

// A maximized window of a thread that is not per-monitor aware, across
// monitors of different DPI: the system scales its pixels, so its normal
// bounds round; they must be the mapped ones within the allowance.
void Run::UnawareMaximized(const CaseSpec& c) {
  if (g_onWine) {
    Add(c.id, c.name, Status::Skip,
        {L"only a system that scales the windows of threads that are not per-monitor aware can "
         L"show this; under Wine it is not checked"});
    return;
  }
  using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
  if (!set) {
    Add(c.id, c.name, Status::Skip,
        {L"the system sets no DPI awareness for a thread (before Windows 10 1607)"});
    return;
  }
  PutCursor(c.cursor);
  WindowThread& t = NewThread();
  bool unaware = false;
  t.Run([&] { unaware = set(DPI_AWARENESS_CONTEXT_UNAWARE) != nullptr; });
  if (!unaware) {
    Add(c.id, c.name, Status::Skip, {L"the window's thread could not be made DPI unaware"});
    t.Finish();
    return;
  }
  WindowSpec w;
  w.title = L"Kelvaris check: " + c.name;
  w.bounds = c.bounds;
  w.show = SW_SHOWMAXIMIZED;
  double t0 = NowMs();
  HWND h = Make(t, w);
  if (!h) {
    NotMade(c.id, c.name);
    return;
  }
  // Read in physical pixels, by this per-monitor aware thread.
  const Bounds normal = NormalBounds(h);
  const int allowance = EdgeAllowance(Awareness::Unaware, g_monitors[c.from].dpi,
                                      g_monitors[c.cursorOn].dpi, g_systemDpi);
  EndsMaximized(c, t, h, normal, t0, allowance, L"its normal bounds " + Show(normal) + L": ",
                L"its thread is not DPI aware: each edge may be " + std::to_wstring(allowance) +
                    L" pixels off");
}

namespace {

// dwmapi's window attributes (Windows Vista on), from the system directory.
constexpr DWORD kDwmwaCloak = 13;    // DWMWA_CLOAK: set by the window's own process
constexpr DWORD kDwmwaCloaked = 14;  // DWMWA_CLOAKED: non-zero while cloaked (Windows 8 on)
using DwmSetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
using DwmGetAttribute = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);

// Cloaks or uncloaks the window, on its own thread; true when the system
// then reads it as asked. Vista and 7 fail the cloak; Wine takes it and
// cloaks nothing, and cannot read the attribute back.
bool SetCloaked(HWND h, bool cloaked) {
  HMODULE dwm = SystemLibrary(L"dwmapi.dll");
  if (!dwm) return false;
  auto set = reinterpret_cast<DwmSetAttribute>(
      reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  auto get = reinterpret_cast<DwmGetAttribute>(
      reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")));
  BOOL on = cloaked ? TRUE : FALSE;
  DWORD now = 0;
  bool ok = set && get && SUCCEEDED(set(h, kDwmwaCloak, &on, sizeof on)) &&
            SUCCEEDED(get(h, kDwmwaCloaked, &now, sizeof now)) && (now != 0) == cloaked;
  FreeLibrary(dwm);
  return ok;
}

const wchar_t* const kNoCloak =
    L"the system does not cloak windows: DwmSetWindowAttribute(DWMWA_CLOAK) failed or "
    L"DWMWA_CLOAKED does not read back as set (Windows 8 and later cloak; Vista, 7 and Wine "
    L"do not)";

}  // namespace

// The window of a cloak case, made with the cursor on its own monitor; null,
// with the case failed, when it could not be made.
HWND Run::MakeForCloak(const CaseSpec& c, WindowThread& t, const wchar_t* title, bool hidden) {
  PutCursor(CursorPoint(g_monitors, c.from));
  WindowSpec w;
  w.title = title;
  w.bounds = c.bounds;
  if (hidden) w.show = -1;
  HWND h = Make(t, w);
  if (!h) Add(c.id, c.name, Status::Fail, {L"the check could not make its window"});
  return h;
}

// Cloaks the window on its own thread; false, with the case skipped, where
// the system does not cloak.
bool Run::CloakOrSkip(const CaseSpec& c, WindowThread& t, HWND h) {
  bool cloaked = false;
  t.Run([&] { cloaked = SetCloaked(h, true); });
  if (cloaked) return true;
  t.Run([&] { SetCloaked(h, false); });
  Add(c.id, c.name, Status::Skip, {kNoCloak});
  return false;
}

// Made hidden and cloaked, shown with the cursor on its own monitor, then,
// a second after the cursor went to the other one, uncloaked: nobody saw it
// before, so where the cursor is at its uncloak decides. A mover that
// decides at the show records it on its own monitor and fails.
void Run::Uncloaked(const CaseSpec& c) {
  WindowThread& t = NewThread();
  HWND h = MakeForCloak(c, t, L"Kelvaris check: shown cloaked", true);
  if (!h) return;
  if (!CloakOrSkip(c, t, h)) return t.Finish();
  t.Run([&] { ShowWindow(h, SW_SHOWNORMAL); });
  Pump(kShownLaterMs);
  PutCursor(c.cursor);
  Pump(1000);
  double t0 = NowMs();
  t.Run([&] { SetCloaked(h, false); });
  Want want;
  want.opened = c.bounds;
  want.expected = c.expected;
  want.monitor = c.cursorOn;
  want.notes = c.notes;
  want.notes.push_back(L"made hidden and cloaked, shown with the cursor on monitor " +
                       std::to_wstring(c.from + 1) + L", uncloaked 1 s after the cursor went on");
  Expect(c.id, c.name, h, want, t0);
  t.Finish();
}

// Recorded on its own monitor, cloaked, then uncloaked with the cursor on the
// other monitor, as a switch of virtual desktops does: it stays.
void Run::Recloaked(const CaseSpec& c) {
  WindowThread& t = NewThread();
  HWND h = MakeForCloak(c, t, L"Kelvaris check: cloaked again", false);
  if (!h) return;
  bool madeDecided = Sentinel(SentinelFrom(c.from, c.from), c.from);
  if (!CloakOrSkip(c, t, h)) return t.Finish();
  PutCursor(c.cursor);
  t.Run([&] { SetCloaked(h, false); });
  Pump(1000);
  std::vector<std::wstring> notes = c.notes;
  notes.push_back(
      L"recorded with the cursor on its own monitor, cloaked, uncloaked with the "
      L"cursor on monitor " +
      std::to_wstring(c.cursorOn + 1));
  bool decided = madeDecided && Sentinel(c.from, c.cursorOn);
  Decide(c.id, c.name, &t, h, c.bounds, -1, false, decided, notes);
  t.Finish();
}

}  // namespace check
