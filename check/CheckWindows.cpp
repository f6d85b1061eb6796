#include "CheckWindows.h"

#include <algorithm>

#include "Console.h"
#include "Limits.h"
#include "System.h"

namespace check {

Rect WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return {r.left, r.top, r.right, r.bottom};
}

Rect VirtualScreen() {
  int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

namespace {

// What a DPI awareness context says, from Windows 10 1607 on; Unknown before.
Awareness AwarenessOfContext(void* context) {
  auto getAwareness = Bound<int(WINAPI*)(void*)>(GetModuleHandleW(L"user32.dll"),
                                                 "GetAwarenessFromDpiAwarenessContext");
  return context && getAwareness ? AwarenessOf(getAwareness(context)) : Awareness::Unknown;
}

}  // namespace

// A window's DPI awareness, from Windows 10 1607 on; Unknown before.
Awareness AwarenessOfWindow(HWND h) {
  auto getContext =
      Bound<void*(WINAPI*)(HWND)>(GetModuleHandleW(L"user32.dll"), "GetWindowDpiAwarenessContext");
  return AwarenessOfContext(getContext ? getContext(h) : nullptr);
}

// The check's own DPI awareness (its manifest's), from Windows 10 1607 on.
Awareness AwarenessOfProcess() {
  auto getContext =
      Bound<void*(WINAPI*)()>(GetModuleHandleW(L"user32.dll"), "GetThreadDpiAwarenessContext");
  return AwarenessOfContext(getContext ? getContext() : nullptr);
}

// The normal (restored) bounds in screen coordinates. GetWindowPlacement
// gives them in workspace coordinates, relative to the work area of the
// window's monitor, for a window that is not a tool window; they equal screen
// coordinates only where the work area begins at the monitor's corner (under
// Wine, say).
Bounds NormalBounds(HWND h) {
  WINDOWPLACEMENT p{};
  p.length = sizeof p;
  GetWindowPlacement(h, &p);
  Rect r{p.rcNormalPosition.left, p.rcNormalPosition.top, p.rcNormalPosition.right,
         p.rcNormalPosition.bottom};
  if (!(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
    int i = MonitorIndexOfWindow(h);
    if (i >= 0) {
      std::int32_t dx = g_monitors[i].work.left - g_monitors[i].area.left;
      std::int32_t dy = g_monitors[i].work.top - g_monitors[i].area.top;
      r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
  }
  return BoundsOf(r);
}

namespace {

// What the hooks and the window procedure of the check's threads see and
// act on: they are handed nothing of their own.
CRITICAL_SECTION g_shownLock;
std::vector<Shown> g_shown;
volatile LONG g_raiseShow = 0;
volatile LONG g_quietThread = 0;
volatile LONG g_placementsAsked = 0;
volatile LONG g_dpiChanges = 0;

}  // namespace

void StartShownWatch() {
  InitializeCriticalSection(&g_shownLock);
}

void RaiseShows(bool raise) {
  InterlockedExchange(&g_raiseShow, raise ? 1 : 0);
}

bool RaisesShows() {
  return g_raiseShow != 0;
}

void RaiseShowsLaterOn(DWORD thread) {
  InterlockedExchange(&g_quietThread, static_cast<LONG>(thread));
}

void ResetDpiCounts() {
  InterlockedExchange(&g_placementsAsked, 0);
  InterlockedExchange(&g_dpiChanges, 0);
}

LONG PlacementsAsked() {
  return g_placementsAsked;
}

LONG DpiChanges() {
  return g_dpiChanges;
}

std::vector<Shown> ShownOnThread(DWORD thread) {
  EnterCriticalSection(&g_shownLock);
  std::vector<Shown> out;
  for (const Shown& s : g_shown)
    if (s.thread == thread) out.push_back(s);
  LeaveCriticalSection(&g_shownLock);
  return out;
}

// Sees every window of a check thread become visible. Where the system
// raises no EVENT_OBJECT_SHOW, this raises it, right after the show, as
// Windows does for every window.
LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (m->message == WM_WINDOWPOSCHANGED &&
        (reinterpret_cast<const WINDOWPOS*>(m->lParam)->flags & SWP_SHOWWINDOW)) {
      bool first = true;
      EnterCriticalSection(&g_shownLock);
      for (const Shown& s : g_shown) first = first && s.hwnd != m->hwnd;
      if (first) g_shown.push_back({m->hwnd, GetCurrentThreadId(), WindowRect(m->hwnd), NowMs()});
      LeaveCriticalSection(&g_shownLock);
      if (g_raiseShow && GetCurrentThreadId() != static_cast<DWORD>(g_quietThread))
        NotifyWinEvent(EVENT_OBJECT_SHOW, m->hwnd, OBJID_WINDOW, CHILDID_SELF);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A window of the check takes the keyboard from the console: Esc and
// Ctrl-C there stop the check as Ctrl-C in the console does. Seen on every
// message a thread of the check takes, in a dialog's or message box's own
// loop too.
LRESULT CALLBACK OnThreadMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    const auto* m = reinterpret_cast<const MSG*>(lParam);
    if (m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE) Interrupt(true);
    if (m->message == WM_KEYDOWN && m->wParam == 'C' && (GetKeyState(VK_CONTROL) & 0x8000))
      Interrupt(false);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// What MakeWindow hands a window to be maximized by its own WM_CREATE.
void* const kMaximizeAtCreation = reinterpret_cast<void*>(1);

LRESULT CALLBACK CheckWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE &&
      reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams == kMaximizeAtCreation)
    ShowWindow(h, SW_SHOWMAXIMIZED);
  // One window follows the DPI at a time, on its own thread.
  static bool rescaling = false;
  const bool followsDpi = (GetWindowLongPtrW(h, GWLP_USERDATA) & kFollowDpi) != 0;
  if (msg == 0x02E0 /* WM_DPICHANGED */ && followsDpi) {
    // As per-monitor aware programs do: take the rectangle the system suggests.
    InterlockedIncrement(&g_dpiChanges);
    const auto* r = reinterpret_cast<const RECT*>(lParam);
    rescaling = true;
    SetWindowPos(h, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    rescaling = false;
    return 0;
  }
  if (msg == WM_WINDOWPOSCHANGING && followsDpi && !rescaling) {
    // A placement asked of it by someone else, whether or not it changes
    // anything: a show or a z-order change neither moves nor sizes.
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    if ((pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
      InterlockedIncrement(&g_placementsAsked);
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

WindowThread::WindowThread() : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread_ = Owned(CreateThread(nullptr, 0, Main, this, 0, &id_));
  // Not cut short by Ctrl-C: the thread reads this object as it begins.
  if (thread_) WaitForSingleObject(ready_.Get(), 10000);
}

void WindowThread::Run(std::function<void()> f) {
  auto task = std::make_shared<Task>();
  task->fn = std::move(f);
  task->done = Owned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto* posted = new std::shared_ptr<Task>(task);
  if (!task->done || !PostThreadMessageW(id_, WM_APP, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
    return;
  }
  double deadline = NowMs() + 60000;
  while (WaitForSingleObject(task->done.Get(), 0) != WAIT_OBJECT_0 && NowMs() < deadline) {
    if (InterruptAsked() &&
        InterlockedCompareExchange(&task->state, kWithdrawn, kWaiting) == kWaiting)
      break;
    PumpQuietly(5);
  }
  // Not taken in time (a thread in a modal loop drops posted tasks):
  // withdrawn, or, if it began meanwhile, waited for.
  if (InterlockedCompareExchange(&task->state, kWithdrawn, kWaiting) != kWithdrawn)
    WaitForSingleObject(task->done.Get(), INFINITE);
  if (InterruptAsked()) Pump(0);  // the interruption, now that no task holds the stack
}

void WindowThread::Post(std::function<void()> f) {
  auto task = std::make_shared<Task>();
  task->fn = std::move(f);
  auto* posted = new std::shared_ptr<Task>(task);
  if (!PostThreadMessageW(id_, WM_APP, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

void WindowThread::Finish() {
  if (!g_onWine) Quit();
}

DWORD WINAPI WindowThread::Main(LPVOID self) {
  auto* t = static_cast<WindowThread*>(self);
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, AfterMessage, nullptr, GetCurrentThreadId());
  HHOOK keys = SetWindowsHookExW(WH_GETMESSAGE, OnThreadMessage, nullptr, GetCurrentThreadId());
  SetEvent(t->ready_.Get());
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!msg.hwnd && msg.message == WM_APP) {
      std::unique_ptr<std::shared_ptr<Task>> posted(
          reinterpret_cast<std::shared_ptr<Task>*>(msg.lParam));
      Task& task = **posted;
      if (InterlockedCompareExchange(&task.state, kRunning, kWaiting) == kWaiting) task.fn();
      if (task.done) SetEvent(task.done.Get());
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (keys) UnhookWindowsHookEx(keys);
  if (hook) UnhookWindowsHookEx(hook);
  return 0;
}

void AddChild(HWND parent, int n) {
  CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 8, 8 + 28 * (n % 8),
                  80, 24, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + n)),
                  GetModuleHandleW(nullptr), nullptr);
}

// On the calling thread (a WindowThread's).
HWND MakeWindow(const WindowSpec& s) {
  HWND h = CreateWindowExW(s.exStyle, kWindowClass, s.title.c_str(), s.style, s.bounds.left,
                           s.bounds.top, s.bounds.width, s.bounds.height, s.owner, nullptr,
                           GetModuleHandleW(nullptr),
                           s.maximizeAtCreation ? kMaximizeAtCreation : nullptr);
  if (!h) return nullptr;
  if (s.followDpi) SetWindowLongPtrW(h, GWLP_USERDATA, kFollowDpi);
  if (s.disabled) EnableWindow(h, FALSE);
  if (s.show >= 0) {
    ShowWindow(h, s.show);
    UpdateWindow(h);
  }
  if (s.child) AddChild(h, 0);
  return h;
}

void TakeSentMessagesOnly(DWORD ms) {
  const double end = NowMs() + ms;
  for (double left = ms; left > 0; left = end - NowMs()) {
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left), QS_SENDMESSAGE, 0);
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

namespace {

// The windows the probe hook saw made and shown (events of the check's own
// process only; the probe window is told apart once it exists).
std::vector<HWND> g_probeCreated, g_probeShown;

void CALLBACK OnProbeEvent(HWINEVENTHOOK, DWORD event, HWND h, LONG object, LONG, DWORD, DWORD) {
  if (object != OBJID_WINDOW || !h) return;
  if (event == EVENT_OBJECT_CREATE) g_probeCreated.push_back(h);
  if (event == EVENT_OBJECT_SHOW) g_probeShown.push_back(h);
}

}  // namespace

// Does the system raise EVENT_OBJECT_SHOW for the check's windows? Asked by
// a hook of its own on its own process and one window, before Kelvaris
// runs; the window's creation event shows that the hook delivers at all.
ShowSource DetectShow(WindowThread& t) {
  HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, nullptr, OnProbeEvent,
                      GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  if (!hook) return JudgeShow(false, false, false, g_onWine);
  Rect w = g_monitors.empty() ? Rect{0, 0, 100, 100} : g_monitors[0].work;
  HWND probe = nullptr;
  t.Run([&] {
    probe =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kWindowClass, L"", WS_POPUP, w.left,
                        w.top, 4, 4, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (probe) ShowWindow(probe, SW_SHOWNOACTIVATE);
  });
  auto saw = [&](const std::vector<HWND>& list) {
    return probe && std::find(list.begin(), list.end(), probe) != list.end();
  };
  WaitFor(1000, [&] { return saw(g_probeShown); });
  UnhookWinEvent(hook);
  return JudgeShow(true, saw(g_probeCreated), saw(g_probeShown), g_onWine);
}

std::wstring ShowHeader(ShowSource s) {
  std::wstring wine = g_onWine ? L" (Wine " + g_wineVersion + L")" : L"";
  switch (s) {
    case ShowSource::System:
      return L"EVENT_OBJECT_SHOW: the system" + wine +
             L" raises it for the check's windows; the check raises none";
    case ShowSource::Check:
      return L"EVENT_OBJECT_SHOW: the system" + wine +
             L" raises none for the check's windows; the check raises it after each show of its "
             L"windows (and of the programs' windows), as Windows does";
    case ShowSource::Unknown:
      break;
  }
  return L"EVENT_OBJECT_SHOW: could not tell whether the system raises it for the check's "
         L"windows; the check raises none";
}

}  // namespace check
