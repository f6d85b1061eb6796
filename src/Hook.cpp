#include "Hook.h"

#include "Screen.h"
#include "main.h"

os::HookHandle WinEventHookHandle = 0;
os::HookHandle UncloakHookHandle = 0;

void InstallWinEventHook() {
  if (WinEventHookHandle != 0) return;
  constexpr std::uint32_t kFlags = os::WINEVENT_OUTOFCONTEXT | os::WINEVENT_SKIPOWNPROCESS;
  // Only the three events the callback acts on (creation, destruction, show):
  // a full-range out-of-context hook would have the system marshal every
  // event of the desktop (each cursor movement among them) into this process.
  WinEventHookHandle = os::SetWinEventHook(os::EVENT_OBJECT_CREATE, os::EVENT_OBJECT_SHOW, 0,
                                           &WinEventProc, 0, 0, kFlags);
  // Without it no window ever waits for its uncloak. That event lies far
  // above the three; one range over all four would bring in every event
  // between (focus, selection, each location change).
  if (WinEventHookHandle == 0) return;
  UncloakHookHandle = os::SetWinEventHook(os::EVENT_OBJECT_UNCLOAKED, os::EVENT_OBJECT_UNCLOAKED, 0,
                                          &WinEventProc, 0, 0, kFlags);
}

void RemoveWinEventHook() {
  if (WinEventHookHandle == 0) return;
  os::UnhookWinEvent(WinEventHookHandle);
  WinEventHookHandle = 0;
  if (UncloakHookHandle != 0) os::UnhookWinEvent(UncloakHookHandle);
  UncloakHookHandle = 0;
}

namespace {

// Relocation runs while the pause switch is off and more than one monitor is
// attached; the two tests are made in this order for every event.
bool GateOpen() {
  if (!mainForm || mainForm->PPStop->Checked) return false;
  return Screen && Screen->MonitorCount() > 1;
}

// An event about the window itself, not about an object inside it.
bool AboutTheWindow(std::int32_t idObject, std::int32_t idChild) {
  return idObject == os::OBJID_WINDOW && idChild == os::CHILDID_SELF;
}

}  // namespace

void WinEventProc(os::HookHandle, std::uint32_t event, os::Hwnd hwnd, std::int32_t idObject,
                  std::int32_t idChild, std::uint32_t, std::uint32_t) {
  const bool windowItself = AboutTheWindow(idObject, idChild);
  // Nearly every show is of a window that waits for nothing: it ends at the
  // lookup, before the gate is asked.
  if (event == os::EVENT_OBJECT_SHOW &&
      !(windowItself && mainForm && mainForm->FirstShowList->Contains(hwnd)))
    return;
  // So is nearly every uncloak: a switch of virtual desktops uncloaks every
  // window of the new one.
  if (event == os::EVENT_OBJECT_UNCLOAKED &&
      !(windowItself && mainForm && mainForm->UncloakList->Contains(hwnd)))
    return;
  if (!GateOpen()) {
    // The events of windows made while the gate is shut are not taken, so a
    // window that waits from before cannot be told from a new one that took
    // its handle value: all are forgotten, as the pause forgets them.
    if (mainForm) mainForm->ForgetWaitingWindows();
    return;
  }
  if (event == os::EVENT_OBJECT_CREATE) {
    mainForm->Proc_CreateWindow(hwnd, windowItself);
  } else if (event == os::EVENT_OBJECT_DESTROY) {
    mainForm->Proc_DestroyWindow(hwnd);
  } else if (event == os::EVENT_OBJECT_SHOW) {
    mainForm->Proc_ShowWindow(hwnd);
  } else if (event == os::EVENT_OBJECT_UNCLOAKED) {
    mainForm->Proc_UncloakWindow(hwnd);
  }
}
