#include "Kelvaris.h"

#include <cstdint>

#include "Constants.h"
#include "Forms.h"
#include "Screen.h"
#include "main.h"

int KelvarisMain() {
  // The application and screen objects exist before anything else, as in a
  // second instance too; nothing of them is visible.
  TScreen screen;
  Screen = &screen;
  {
    TApplication application;
    Application = &application;

    const os::Handle other = os::OpenMutexW(os::MUTEX_ALL_ACCESS, false, kelvaris::kMutexName);
    // Held, unowned, until the process ends; the system closes it then.
    const os::Handle mutex =
        other != 0 ? 0 : os::CreateMutexW(nullptr, false, kelvaris::kMutexName);
    const std::uint32_t error = other != 0 ? 0 : os::GetLastError();
    // Two starts can both miss at OpenMutexW, and an elevated instance's
    // mutex cannot be opened at all: only the creation tells for sure.
    const bool taken = other != 0 || (mutex != 0 && error == os::ERROR_ALREADY_EXISTS) ||
                       (mutex == 0 && error == os::ERROR_ACCESS_DENIED);
    if (taken) {
      // Another instance runs in this session: end quietly, tell it nothing.
      if (other != 0) os::CloseHandle(other);
      if (mutex != 0) os::CloseHandle(mutex);
    } else {
      application.Initialize();
      application.MainFormOnTaskBar = false;
      application.ShowMainForm = false;
      os::ShowWindow(application.Handle(), os::SW_HIDE);
      application.SetTitle(kelvaris::kTitle);
      application.CreateForm(mainForm);
      application.Run();
    }
    // The application destroys the main form here: OnDestroy first, then
    // its components (the tray icon leaves the notification area).
  }
  Application = nullptr;
  mainForm = nullptr;
  Screen = nullptr;
  return 0;
}
