// The window event intake: one global out-of-context WinEvent hook.
#pragma once

#include "os.h"

// Zero while no hook is installed.
extern os::HookHandle WinEventHookHandle;
// The second hook, of the one event of a window's uncloak; zero while none.
extern os::HookHandle UncloakHookHandle;

void InstallWinEventHook();
void RemoveWinEventHook();
void WinEventProc(os::HookHandle hWinEventHook, std::uint32_t event, os::Hwnd hwnd,
                  std::int32_t idObject, std::int32_t idChild, std::uint32_t idEventThread,
                  std::uint32_t dwmsEventTime);
