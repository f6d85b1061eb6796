// The check's own windows and the threads they live on: each case's
// windows are made on a thread of their own, with a message loop, so that
// one can stop answering; the check sees each of their first shows.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Console.h"
#include "Handles.h"
#include "Judge.h"
#include "Mapping.h"
#include "System.h"

namespace check {

Rect WindowRect(HWND h);
Rect VirtualScreen();
// A window's DPI awareness, from Windows 10 1607 on; Unknown before.
Awareness AwarenessOfWindow(HWND h);
// The check's own DPI awareness (its manifest's).
Awareness AwarenessOfProcess();
// The normal (restored) bounds in screen coordinates.
Bounds NormalBounds(HWND h);

// First shows of the check's own windows, as their threads saw them.
struct Shown {
  HWND hwnd;
  DWORD thread;
  Rect rect;
  double ms;
};
extern CRITICAL_SECTION g_shownLock;
extern std::vector<Shown> g_shown;
std::vector<Shown> ShownOnThread(DWORD thread);

LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK OnThreadMessage(int code, WPARAM wParam, LPARAM lParam);
// Of the window that follows the DPI: the placements asked of it by others
// (not its own, on WM_DPICHANGED), and the WM_DPICHANGED it received.
extern volatile LONG g_placementsAsked;
extern volatile LONG g_dpiChanges;
LRESULT CALLBACK CheckWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

// A thread of the check with a message loop of its own, on which windows
// are made. Run() has it do something and waits; Post() does not wait (for
// a message box or a dialog, which take the thread into their own loop, or
// for a thread that is to stop answering).
class WindowThread {
 public:
  WindowThread() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Main, this, 0, &id_);
    // Not cut short by Ctrl-C: the thread reads this object as it begins.
    if (thread_) WaitForSingleObject(ready_, 10000);
  }
  ~WindowThread() {
    CloseHandle(ready_);
    if (thread_) CloseHandle(thread_);
  }
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  DWORD Id() const { return id_; }

  // Runs f on the thread and waits for it. f may hold references into the
  // caller's stack, so this returns only once the thread can no longer run
  // it: on Ctrl-C a task not yet begun is withdrawn, one begun is waited for
  // (the check's tasks are short); the caller then sees the interruption.
  void Run(std::function<void()> f) {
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
      if (g_interrupted &&
          InterlockedCompareExchange(&task->state, kWithdrawn, kWaiting) == kWaiting)
        break;
      PumpQuietly(5);
    }
    // Not taken in time (a thread in a modal loop drops posted tasks):
    // withdrawn, or, if it began meanwhile, waited for.
    if (InterlockedCompareExchange(&task->state, kWithdrawn, kWaiting) != kWithdrawn)
      WaitForSingleObject(task->done.Get(), INFINITE);
    if (g_interrupted) Pump(0);  // the interruption, now that no task holds the stack
  }

  // f holds no reference into the caller's stack: nothing waits for it.
  void Post(std::function<void()> f) {
    auto task = std::make_shared<Task>();
    task->fn = std::move(f);
    auto* posted = new std::shared_ptr<Task>(task);
    if (!PostThreadMessageW(id_, WM_APP, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
  }

  // Ends the thread, and with it its windows. Under Wine a visible window
  // takes 2 s to go, so there they stay until the check ends.
  void Finish() {
    if (!g_onWine) Quit();
  }
  void Quit() { PostThreadMessageW(id_, WM_QUIT, 0, 0); }
  HANDLE Handle() const { return thread_; }

 private:
  static constexpr LONG kWaiting = 0, kRunning = 1, kWithdrawn = 2;
  struct Task {
    std::function<void()> fn;
    Owned done;  // set once fn returned (or was withdrawn)
    volatile LONG state = kWaiting;
  };
  static DWORD WINAPI Main(LPVOID self) {
    auto* t = static_cast<WindowThread*>(self);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, AfterMessage, nullptr, GetCurrentThreadId());
    HHOOK keys = SetWindowsHookExW(WH_GETMESSAGE, OnThreadMessage, nullptr, GetCurrentThreadId());
    SetEvent(t->ready_);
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

  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD id_ = 0;
};

struct WindowSpec {
  std::wstring title = L"Kelvaris check";
  Bounds bounds;
  DWORD style = WS_OVERLAPPEDWINDOW;
  DWORD exStyle = 0;
  int show = SW_SHOWNORMAL;  // -1: left hidden
  bool disabled = false;
  bool child = true;  // a control made after the show, as programs do
  HWND owner = nullptr;
  bool followDpi = false;
  bool maximizeAtCreation = false;  // maximized by its own WM_CREATE, as some programs do
};

void AddChild(HWND parent, int n);
// On the calling thread (a WindowThread's).
HWND MakeWindow(const WindowSpec& s);

// On the calling thread: takes sent messages alone, nothing posted, for
// `ms`, as a thread does inside a wait for sent messages.
void TakeSentMessagesOnly(DWORD ms);

// Does the system raise EVENT_OBJECT_SHOW for the check's windows?
ShowSource DetectShow(WindowThread& t);
std::wstring ShowHeader(ShowSource s);

}  // namespace check
