// The Kelvaris the check starts, in a job of its own, and ends at every
// end: with WM_CLOSE, as a polite taskkill does, else through its job.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"
#include "Programs.h"

namespace check {

struct Kelvaris {
  std::wstring exe;
  Job& job;  // of Kelvaris and of its second start, made before the first
  Process process;
  bool running = false;

  // Starts the exe (again, for a second start) in the job.
  bool Start(Process& out);

  HWND TrayWindow() const;
  bool Ended() const;
  // Starts it and waits until its tray icon's window exists and it takes
  // input (the window event hook is in place by then).
  std::wstring StartAndWait();
  // WM_CLOSE to each of its top-level windows, as a polite taskkill does.
  // Gives the milliseconds to its end (or -1) and its exit code.
  double Close(double limit, DWORD& code);
  // At the end, on Ctrl-C and after a failure: it must not outlive the check.
  std::wstring End();
};

}  // namespace check
