// KelvarisCheck's limits and the names of its own windows.
#pragma once

#include <windows.h>

namespace check {

// Kelvaris moves a window some tens of milliseconds after its events; the
// limits are wide so that a slow or emulated system passes where it works.
constexpr DWORD kMoveMs = 5000;
constexpr DWORD kStartMs = 30000;  // Kelvaris to its tray icon's window
constexpr DWORD kSecondStartMs = 15000;
constexpr DWORD kCloseMs = 2000;  // WM_CLOSE to the end of Kelvaris
constexpr DWORD kEndMs = 2500;    // at the end of a stopped run, before it is ended
constexpr DWORD kShownLaterMs = 500;
// How long a thread of the check takes sent messages alone after its show.
constexpr DWORD kSentOnlyMs = 2000;
constexpr DWORD kSecondPlacementMs = 1000;  // after the first, for a window at another DPI
// A window made while another of the check's does not answer must move in
// the time a mover that waits for nothing takes on a slow machine: here the
// slowest moves took about 300 ms (the emulated 32-bit build, under load),
// so a mover that waits a second for the window that does not answer fails.
constexpr double kUnansweringRoomMs = 700;
// Windows ghosts a window whose thread takes no message for about 5 s.
constexpr DWORD kGhostHangMs = 7000;
constexpr DWORD kProgramWindowMs = 20000;
constexpr DWORD kProgramCloseMs = 5000;
constexpr DWORD kProgramSettleMs = 300;  // watched after its move, for a move of its own
constexpr int kCountdown = 3;

constexpr const wchar_t* kWindowClass = L"KelvarisCheckWindow";
constexpr LONG_PTR kFollowDpi = 1;  // GWLP_USERDATA: takes WM_DPICHANGED's rectangle

}  // namespace check
