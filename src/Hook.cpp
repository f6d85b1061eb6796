#include "Hook.h"

#include "Screen.h"
#include "main.h"

os::HookHandle WinEventHookHandle = 0;

void InstallWinEventHook() {
  if (WinEventHookHandle != 0) return;
  // Only the two events the callback acts on: a full-range out-of-context
  // hook would have the system marshal every event of the desktop (each
  // cursor movement among them) into this process.
  WinEventHookHandle =
      os::SetWinEventHook(os::EVENT_OBJECT_CREATE, os::EVENT_OBJECT_DESTROY, 0, &WinEventProc, 0, 0,
                          os::WINEVENT_OUTOFCONTEXT | os::WINEVENT_SKIPOWNPROCESS);
}

void RemoveWinEventHook() {
  if (WinEventHookHandle == 0) return;
  os::UnhookWinEvent(WinEventHookHandle);
  WinEventHookHandle = 0;
}

namespace {

// Relocation runs while the pause switch is off and more than one monitor is
// attached; the two tests are made in this order for every event.
bool GateOpen() {
  if (!mainForm || mainForm->PPStop->Checked) return false;
  return Screen && Screen->MonitorCount() > 1;
}

}  // namespace

void WinEventProc(os::HookHandle, std::uint32_t event, os::Hwnd hwnd, std::int32_t, std::int32_t,
                  std::uint32_t, std::uint32_t) {
  if (event == os::EVENT_OBJECT_CREATE) {
    if (GateOpen()) mainForm->Proc_CreateWindow(hwnd);
  } else if (event == os::EVENT_OBJECT_DESTROY) {
    if (GateOpen()) mainForm->Proc_DestroyWindow(hwnd);
  }
}
