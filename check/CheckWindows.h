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
// Before the first window thread, once.
void StartShownWatch();
std::vector<Shown> ShownOnThread(DWORD thread);
// Whether the check raises EVENT_OBJECT_SHOW after each show of its
// windows, where the system raises none (set once, before Kelvaris starts).
void RaiseShows(bool raise);
bool RaisesShows();
// A thread whose shows the check raises later itself (one that stops
// taking messages right after its window's show).
void RaiseShowsLaterOn(DWORD thread);

LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK OnThreadMessage(int code, WPARAM wParam, LPARAM lParam);
// Of the window that follows the DPI: the placements asked of it by others
// (not its own, on WM_DPICHANGED), and the WM_DPICHANGED it received,
// counted from the last ResetDpiCounts.
void ResetDpiCounts();
LONG PlacementsAsked();
LONG DpiChanges();
LRESULT CALLBACK CheckWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

// A thread of the check with a message loop of its own, on which windows
// are made. Run() has it do something and waits; Post() does not wait (for
// a message box or a dialog, which take the thread into their own loop, or
// for a thread that is to stop answering).
class WindowThread {
 public:
  WindowThread();
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  DWORD Id() const { return id_; }

  // Runs f on the thread and waits for it. f may hold references into the
  // caller's stack, so this returns only once the thread can no longer run
  // it: on Ctrl-C a task not yet begun is withdrawn, one begun is waited for
  // (the check's tasks are short); the caller then sees the interruption.
  void Run(std::function<void()> f);
  // f holds no reference into the caller's stack: nothing waits for it.
  void Post(std::function<void()> f);
  // Ends the thread, and with it its windows. Under Wine a visible window
  // takes 2 s to go, so there they stay until the check ends.
  void Finish();
  void Quit() { PostThreadMessageW(id_, WM_QUIT, 0, 0); }
  HANDLE Handle() const { return thread_.Get(); }

 private:
  static constexpr LONG kWaiting = 0, kRunning = 1, kWithdrawn = 2;
  struct Task {
    std::function<void()> fn;
    Owned done;  // set once fn returned (or was withdrawn)
    volatile LONG state = kWaiting;
  };
  static DWORD WINAPI Main(LPVOID self);

  Owned ready_;
  Owned thread_;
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
