// Window queries and inspection: the captioned ancestor, window rectangles
// and monitor indexes, the target-window filter, and a window's identity.
#pragma once

#include <cstdint>
#include <string>

#include "os.h"

struct WindowIdentity {
  std::u16string Title;
  std::u16string ClassName;
  std::u16string ImagePath;
};

// The nearest window from `h` up its parents that is visible and captioned;
// a window without a parent ends the climb.
os::Hwnd GetCaptionedAncestor(os::Hwnd h);
// The climb, with what it read of the window it started from: its style,
// read when that window has a parent (one without ends the climb unread).
// The ancestor is another window exactly when that style, read, is not
// visible and captioned.
struct Climb {
  os::Hwnd Ancestor = 0;
  bool StyleRead = false;
  std::uint32_t Style = 0;
};
Climb ClimbToCaptionedAncestor(os::Hwnd h);
// Whether the window's parent is the desktop window. A window put into
// another one with SetParent but without WS_CHILD is not, whatever its style
// says: its coordinates are its host's and its visibility follows its host.
bool IsTopLevelWindow(os::Hwnd h);
// The desktop window is asked for once and kept (asked again while the system
// gives none); the tests forget it to start afresh.
void ForgetDesktopWindow();

// Window rectangles; a minimized window (-32000, -32000) is no valid position.
bool GetWindowRectValid(os::Hwnd window, os::Rect& rect);
bool GetWindowBounds(os::Hwnd window, std::int32_t& Left, std::int32_t& Top, std::int32_t& Width,
                     std::int32_t& Height);
// Positions in the screen object's monitor list: -1 when no monitor holds the
// point; 0 when the window's monitor has no entry.
int MonitorIndexFromPoint(os::Point point);
int MonitorIndexFromWindow(os::Hwnd window);

// A function of a system library that is loaded from the system directory
// (never by a bare name) at its first use and kept for the program's life. A
// library that cannot be loaded is tried again at the next use; 0 while the
// library or the function is missing.
struct KeptFunction {
  os::Hmodule module = 0;
  os::FarProc function = 0;
};
os::FarProc KeptSystemFunction(KeptFunction& kept, const char16_t* library, const char* name);
void UnloadKeptFunction(KeptFunction& kept);

// Whether two monitors show at different scales (effective DPI). A system
// that cannot tell (before Windows 8.1, or a failed query) has one scale.
bool MonitorDpisDiffer(os::Hmonitor a, os::Hmonitor b);
// Frees the scaling library that MonitorDpisDiffer keeps loaded.
void UnloadShellScalingLibrary();

// Whether the system keeps the window off the screen although its style
// says it is visible (Windows 8 on: a Store program's frame before it is
// ready, a window of another virtual desktop). A system that cannot tell
// (before Windows 8, Wine, a failed query) cloaks nothing.
bool IsCloaked(os::Hwnd window);
// Frees the library that IsCloaked keeps loaded.
void UnloadDesktopWindowManagerLibrary();

// The target-window filter.
bool IsCandidateWindow(os::Hwnd window);
bool IsTargetWindow(os::Hwnd window, std::u16string& imagePath, std::u16string& title,
                    std::u16string& className);

// Where the filter's tests before the identity (the candidate test, enabled,
// position and size) ended: what a window's own events need to know of its
// visibility without asking again.
enum class TargetTests {
  Passed,
  Hidden,   // at the visibility test
  Visible,  // after it: visible, but no target
  Unasked,  // before it (no window, the desktop's title): its visibility unknown
};
// The filter's tests before the identity; and the exclusion table, which
// asks for the image path only when a row that names an image matches the
// title and class name. IsTargetWindow is the two in a row, with the whole
// identity in between.
// What those tests read of a window that passed them, for the decision to
// use instead of asking again at the same event: its title as the candidate
// test read it (up to its first NUL) and its rectangle.
struct TargetFacts {
  std::u16string Title;
  os::Rect Rect;
};
TargetTests PassesTargetTests(os::Hwnd window, TargetFacts* facts = nullptr);
// The exclusion table for a window that passed those tests at this event:
// its title from `facts`, its class name asked.
bool IsExcludedWindow(os::Hwnd window, const TargetFacts& facts);

// Window identity and the process image path. GetWindowIdentity is
// GetWindowNames (the guard, title and class name; false when the guard
// stops it, leaving `identity` alone), then GetIdentityImagePath (the image
// path, in true case where the file exists on a ready drive).
WindowIdentity GetWindowIdentity(os::Hwnd window);
bool GetWindowNames(os::Hwnd window, WindowIdentity& identity);
std::u16string GetIdentityImagePath(os::Hwnd window);
std::u16string GetProcessImagePath(os::Hwnd window);
std::u16string GetSystemDirectoryPath();
bool DriveIsReady(char16_t c);
bool PathDriveIsReady(const std::u16string& path);
bool FileExistsOnReadyDrive(const std::u16string& path);
std::u16string GetTrueCasePath(const std::u16string& path);
std::u16string CutAtNul(const std::u16string& text);
std::u16string CutAtNulTrimRight(const std::u16string& text);
// Frees the process-status library that the first image-path query keeps
// loaded; the next query loads it again. The tests use it to start afresh.
void UnloadProcessStatusLibrary();
