#include "KelvarisProcess.h"

#include "Agreed.h"
#include "Console.h"
#include "Limits.h"

namespace check {

bool Kelvaris::Start(Process& out) {
  std::wstring dir = exe.substr(0, exe.find_last_of(L"\\/") + 1);
  return StartInJob(exe, L"\"" + exe + L"\"", dir, &job, out);
}

HWND Kelvaris::TrayWindow() const {
  for (HWND h : TopWindowsOf({process.id}))
    if (ClassOf(h) == kTrayClass) return h;
  return nullptr;
}

bool Kelvaris::Ended() const {
  return WaitForSingleObject(process.Handle(), 0) == WAIT_OBJECT_0;
}

std::wstring Kelvaris::StartAndWait() {
  if (!Start(process))
    return L"could not start " + exe + L" (error " + std::to_wstring(GetLastError()) + L")";
  running = true;
  if (!WaitFor(
          kStartMs, [&] { return TrayWindow() || Ended(); }, 20) ||
      Ended())
    return Ended() ? L"Kelvaris ended at once" : L"no tray icon window within " + Ms(kStartMs);
  WaitForInputIdle(process.Handle(), 5000);
  Pump(200);
  return L"";
}

double Kelvaris::Close(double limit, DWORD& code) {
  double t0 = NowMs();
  for (HWND h : TopWindowsOf({process.id})) PostMessageW(h, WM_CLOSE, 0, 0);
  bool ended = WaitHandle(process.Handle(), limit);
  double ms = NowMs() - t0;
  code = STILL_ACTIVE;
  GetExitCodeProcess(process.Handle(), &code);
  return ended ? ms : -1;
}

std::wstring Kelvaris::End() {
  if (!running) return L"";
  running = false;
  if (Ended()) {
    DWORD code = 0;
    GetExitCodeProcess(process.Handle(), &code);
    return L"Kelvaris had ended, exit code " + std::to_wstring(code);
  }
  DWORD code = 0;
  double ms = -1;
  try {
    // Within the time the system gives a console's handler on its close.
    ms = Close(kEndMs, code);
  } catch (const Interrupted&) {
  }
  if (ms < 0) {
    // Through its job where it is in one, else by the handle held.
    if (!job.Usable() || !job.End()) TerminateProcess(process.Handle(), 1);
    WaitForSingleObject(process.Handle(), 1000);
    return L"Kelvaris did not end on WM_CLOSE; the check ended it";
  }
  return L"Kelvaris ended on WM_CLOSE after " + Ms(ms) + L", exit code " + std::to_wstring(code);
}

}  // namespace check
