#include "Kelvaris.h"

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
    if (other != 0) {
      // Another instance runs in this session: end quietly, tell it nothing.
      os::CloseHandle(other);
    } else {
      // Held, unowned, until the process ends; the system closes it then.
      os::CreateMutexW(nullptr, false, kelvaris::kMutexName);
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
