// Every call Kelvaris makes to the operating system, in one place.
//
// The program and its small application framework talk to Windows only
// through these declarations. Win32.cpp binds them to the real API for the
// .exe; the native tests bind them to a simulated desktop. Names follow the
// Win32 functions they stand for, so a reader can look each one up; types and
// constants are our own (the values are Windows' values).
//
// Include this header before <windows.h> anywhere both are needed: the
// constants below share their names with Win32 macros.
#pragma once

#include <cstdint>
#include <string>

namespace os {

// ---- Handles: opaque values compared by value, 0 = none ----
using Hwnd = std::uintptr_t;
using Hmonitor = std::uintptr_t;
using Handle = std::uintptr_t;  // kernel object handle
using Hmodule = std::uintptr_t;
using Hmenu = std::uintptr_t;
using Hicon = std::uintptr_t;
using HookHandle = std::uintptr_t;
using FarProc = std::uintptr_t;  // an exported function's address, 0 = missing

// INVALID_HANDLE_VALUE, as FindFirstFileW and CreateFileW report failure.
inline constexpr Handle kInvalidHandle = ~Handle{0};

// ---- Geometry, in physical pixels of the virtual screen ----
struct Point {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

struct Rect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

inline bool operator==(const Rect& a, const Rect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// MONITORINFO: cbSize is 40, the size of the Win32 structure.
struct MonitorInfo {
  std::uint32_t cbSize = 40;
  Rect rcMonitor;
  Rect rcWork;
  std::uint32_t dwFlags = 0;
};

// WIN32_FIND_DATAW, the two fields Kelvaris reads.
struct FindData {
  std::uint32_t dwFileAttributes = 0;
  char16_t cFileName[260] = {};
};

// MSG, as far as the message loop passes it along.
struct Msg {
  Hwnd hwnd = 0;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::uint32_t time = 0;
  Point pt;
};

// WINDOWPLACEMENT: length is 44, the size of the Win32 structure. For a
// top-level window without WS_EX_TOOLWINDOW the positions are in workspace
// coordinates (offset by where its monitor's work area begins), else in
// screen coordinates.
struct WindowPlacement {
  std::uint32_t length = 44;
  std::uint32_t flags = 0;
  std::uint32_t showCmd = 0;
  Point ptMinPosition;
  Point ptMaxPosition;
  Rect rcNormalPosition;
};

// NOTIFYICONDATAW, the fields the tray icon uses. szTip holds 127 characters.
struct NotifyIconData {
  Hwnd hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  Hicon hIcon = 0;
  std::u16string szTip;
};

// ---- Callbacks ----
// WINEVENTPROC. The binding calls it with the platform's calling convention.
using WinEventProcFn = void (*)(HookHandle hWinEventHook, std::uint32_t event, Hwnd hwnd,
                                std::int32_t idObject, std::int32_t idChild,
                                std::uint32_t idEventThread, std::uint32_t dwmsEventTime);
// A window procedure bound to a C++ object: `self` is the value passed to
// CreateWindowExW (null for the few messages that precede WM_NCCREATE).
using WndProcFn = std::intptr_t (*)(void* self, Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                    std::intptr_t lParam);
// SENDASYNCPROC: the answer to a message sent with SendMessageCallbackW.
using SendAsyncProcFn = void (*)(Hwnd hwnd, std::uint32_t msg, std::uintptr_t data,
                                 std::intptr_t result);

// ---- Constants ----
// WinEvent hook
inline constexpr std::uint32_t EVENT_MIN = 0x00000001;
inline constexpr std::uint32_t EVENT_MAX = 0x7FFFFFFF;
inline constexpr std::uint32_t EVENT_OBJECT_CREATE = 0x8000;
inline constexpr std::uint32_t EVENT_OBJECT_DESTROY = 0x8001;
inline constexpr std::uint32_t EVENT_OBJECT_SHOW = 0x8002;
// Raised when a cloaked window is uncloaked (Windows 8 on)
inline constexpr std::uint32_t EVENT_OBJECT_UNCLOAKED = 0x8018;
// The object an event is about: the window itself, or its caret
inline constexpr std::int32_t OBJID_WINDOW = 0;
inline constexpr std::int32_t OBJID_CARET = -8;
inline constexpr std::int32_t CHILDID_SELF = 0;
inline constexpr std::uint32_t WINEVENT_OUTOFCONTEXT = 0x0000;
inline constexpr std::uint32_t WINEVENT_SKIPOWNPROCESS = 0x0002;

// Window styles and GetWindowLongW indexes
inline constexpr std::int32_t GWL_STYLE = -16;
inline constexpr std::int32_t GWL_EXSTYLE = -20;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080;

// GetAncestor and GetWindow
inline constexpr std::uint32_t GA_PARENT = 1;
inline constexpr std::uint32_t GW_OWNER = 4;

// ShowWindow commands
inline constexpr std::int32_t SW_HIDE = 0;
inline constexpr std::int32_t SW_SHOWMAXIMIZED = 3;
inline constexpr std::int32_t SW_RESTORE = 9;

// SetWindowPos flags
inline constexpr std::uint32_t SWP_NOZORDER = 0x0004;
inline constexpr std::uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr std::uint32_t SWP_ASYNCWINDOWPOS = 0x4000;

// GetDpiForMonitor's MONITOR_DPI_TYPE
inline constexpr std::int32_t MDT_EFFECTIVE_DPI = 0;

// DwmGetWindowAttribute: whether the window is cloaked (a non-zero DWORD)
inline constexpr std::uint32_t DWMWA_CLOAKED = 14;

// GetSystemMetrics indexes
inline constexpr std::int32_t SM_CXSIZE = 30;
inline constexpr std::int32_t SM_CYSIZE = 31;
inline constexpr std::int32_t SM_CXSMICON = 49;
inline constexpr std::int32_t SM_CYSMICON = 50;
inline constexpr std::int32_t SM_CMONITORS = 80;

// MonitorFromPoint / MonitorFromWindow defaults
inline constexpr std::uint32_t MONITOR_DEFAULTTONULL = 0;
inline constexpr std::uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr std::uint32_t MONITOR_DEFAULTTONEAREST = 2;

// Kernel objects and processes
inline constexpr std::uint32_t MUTEX_ALL_ACCESS = 0x001F0001;
inline constexpr std::uint32_t PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr std::uint32_t PROCESS_VM_READ = 0x0010;

// Error mode
inline constexpr std::uint32_t SEM_FAILCRITICALERRORS = 0x0001;

// File system
inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
inline constexpr std::uint32_t GENERIC_READ = 0x80000000;
inline constexpr std::uint32_t FILE_SHARE_READ = 0x00000001;
inline constexpr std::uint32_t FILE_SHARE_WRITE = 0x00000002;
inline constexpr std::uint32_t FILE_SHARE_DELETE = 0x00000004;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr std::uint32_t ERROR_INVALID_NAME = 123;

// Window messages
inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_WTSSESSION_CHANGE = 0x02B1;
inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_APP = 0x8000;

// Notification-area icon
inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_MODIFY = 1;
inline constexpr std::uint32_t NIM_DELETE = 2;
inline constexpr std::uint32_t NIF_MESSAGE = 0x1;
inline constexpr std::uint32_t NIF_ICON = 0x2;
inline constexpr std::uint32_t NIF_TIP = 0x4;

// Menus
inline constexpr std::uint32_t MF_STRING = 0x0000;
inline constexpr std::uint32_t MF_CHECKED = 0x0008;
inline constexpr std::uint32_t MF_GRAYED = 0x0001;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800;
inline constexpr std::uint32_t TPM_RIGHTBUTTON = 0x0002;
inline constexpr std::uint32_t TPM_RETURNCMD = 0x0100;

// Message filter of an elevated process: ChangeWindowMessageFilterEx's
// MSGFLT_ALLOW and ChangeWindowMessageFilter's MSGFLT_ADD
inline constexpr std::uint32_t MSGFLT_ALLOW = 1;
inline constexpr std::uint32_t MSGFLT_ADD = 1;

// Session notifications
inline constexpr std::uint32_t NOTIFY_FOR_THIS_SESSION = 0;

// LoadImageW
inline constexpr std::uint32_t IMAGE_ICON = 1;
inline constexpr std::uint32_t LR_DEFAULTCOLOR = 0;

// ---- user32: WinEvent hook ----
HookHandle SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax, Hmodule hmodWinEventProc,
                           WinEventProcFn pfnWinEventProc, std::uint32_t idProcess,
                           std::uint32_t idThread, std::uint32_t dwFlags);
bool UnhookWinEvent(HookHandle hook);

// ---- user32: other programs' windows ----
Hwnd GetParent(Hwnd hwnd);
std::int32_t GetWindowLongW(Hwnd hwnd, std::int32_t index);
bool GetWindowRect(Hwnd hwnd, Rect* rect);
std::int32_t GetWindowTextW(Hwnd hwnd, char16_t* buffer, std::int32_t capacity);
std::int32_t GetWindowTextLengthW(Hwnd hwnd);
std::int32_t GetClassNameW(Hwnd hwnd, char16_t* buffer, std::int32_t capacity);
bool IsWindowVisible(Hwnd hwnd);
bool IsWindowEnabled(Hwnd hwnd);
bool IsIconic(Hwnd hwnd);
bool IsZoomed(Hwnd hwnd);
std::uint32_t GetWindowThreadProcessId(Hwnd hwnd, std::uint32_t* processId);
// The window's parent (GA_PARENT): the desktop window for a top-level window,
// whatever its style; the owner never.
Hwnd GetAncestor(Hwnd hwnd, std::uint32_t flags);
Hwnd GetDesktopWindow();
// GW_OWNER: the window's owner, 0 for none.
Hwnd GetWindow(Hwnd hwnd, std::uint32_t command);
// The normal (restored) bounds the system keeps, also for a maximized window.
bool GetWindowPlacement(Hwnd hwnd, WindowPlacement* placement);
// Waits for the window's thread when it is another thread's.
bool ShowWindow(Hwnd hwnd, std::int32_t command);
// Posts the command to the window's thread and returns at once.
bool ShowWindowAsync(Hwnd hwnd, std::int32_t command);
// With SWP_ASYNCWINDOWPOS the request is posted to the window's thread and the
// call returns at once, whether or not that thread answers.
bool SetWindowPos(Hwnd hwnd, Hwnd insertAfter, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, std::uint32_t flags);
// Returns at once; `callback` runs on this thread, from its message retrieval
// (GetMessageW, a modal loop, a wait of its own), once the window's thread has
// taken the message, which for a program that never answers again is never.
bool SendMessageCallbackW(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                          SendAsyncProcFn callback, std::uintptr_t data);
// Whether the handle names a window that exists.
bool IsWindow(Hwnd hwnd);

// ---- user32: cursor, metrics, monitors ----
bool GetCursorPos(Point* point);
std::int32_t GetSystemMetrics(std::int32_t index);
Hmonitor MonitorFromPoint(Point point, std::uint32_t flags);
Hmonitor MonitorFromWindow(Hwnd hwnd, std::uint32_t flags);
Hmonitor MonitorFromRect(const Rect& rect, std::uint32_t flags);
// EnumDisplayMonitors over the whole virtual screen (no DC, no clip):
// calls `report` once per monitor in the system's order.
using MonitorReportFn = void (*)(void* context, Hmonitor monitor);
bool EnumDisplayMonitors(MonitorReportFn report, void* context);
bool GetMonitorInfoW(Hmonitor monitor, MonitorInfo* info);

// ---- user32: Kelvaris's own windows and message loop ----
bool RegisterClassW(const char16_t* className, WndProcFn proc, Hicon icon);
Hwnd CreateWindowExW(std::uint32_t exStyle, const char16_t* className, const char16_t* title,
                     std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, Hwnd parent, void* self);
bool DestroyWindow(Hwnd hwnd);
std::intptr_t DefWindowProcW(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam,
                             std::intptr_t lParam);
bool SetWindowTextW(Hwnd hwnd, const char16_t* text);
std::int32_t GetMessageW(Msg* msg);  // > 0 a message, 0 WM_QUIT, < 0 error
bool TranslateMessage(const Msg* msg);
std::intptr_t DispatchMessageW(const Msg* msg);
bool PostMessageW(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
void PostQuitMessage(std::int32_t exitCode);
std::uint32_t RegisterWindowMessageW(const char16_t* name);
bool SetForegroundWindow(Hwnd hwnd);
// Calls through addresses that GetProcAddress gave in user32 (Windows 7 and
// Vista on), with no CHANGEFILTERSTRUCT.
bool CallChangeWindowMessageFilterEx(FarProc fn, Hwnd hwnd, std::uint32_t message,
                                     std::uint32_t action);
bool CallChangeWindowMessageFilter(FarProc fn, std::uint32_t message, std::uint32_t flag);

// ---- user32 / shell32: menus, icons, tray ----
Hmenu CreatePopupMenu();
bool AppendMenuW(Hmenu menu, std::uint32_t flags, std::uintptr_t id, const char16_t* text);
bool SetMenuDefaultItem(Hmenu menu, std::uint32_t id, bool byPosition);
// With TPM_RETURNCMD: the chosen item's id, 0 when the menu was dismissed.
std::int32_t TrackPopupMenu(Hmenu menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                            Hwnd owner);
bool DestroyMenu(Hmenu menu);
// The executable's own icon resource, by name, at the given size.
Hicon LoadImageW(const char16_t* name, std::uint32_t type, std::int32_t cx, std::int32_t cy,
                 std::uint32_t flags);
bool DestroyIcon(Hicon icon);
bool Shell_NotifyIconW(std::uint32_t message, const NotifyIconData* data);

// ---- wtsapi32: session notifications ----
bool WTSRegisterSessionNotification(Hwnd hwnd, std::uint32_t flags);
bool WTSUnRegisterSessionNotification(Hwnd hwnd);

// ---- kernel32: mutex, handles, errors ----
Handle OpenMutexW(std::uint32_t desiredAccess, bool inheritHandle, const char16_t* name);
Handle CreateMutexW(const void* securityAttributes, bool initialOwner, const char16_t* name);
bool CloseHandle(Handle handle);
std::uint32_t GetLastError();

// ---- kernel32: processes and libraries ----
Handle OpenProcess(std::uint32_t desiredAccess, bool inheritHandle, std::uint32_t processId);
Hmodule LoadLibraryW(const char16_t* path);
// A module the process has loaded already, without taking a reference.
Hmodule GetModuleHandleW(const char16_t* name);
FarProc GetProcAddress(Hmodule module, const char* name);
bool FreeLibrary(Hmodule module);
// Calls through addresses that GetProcAddress gave, in the psapi signatures.
std::uint32_t CallGetModuleFileNameExW(FarProc fn, Handle process, Hmodule module, char16_t* buffer,
                                       std::uint32_t capacity);
std::uint32_t CallGetProcessImageFileNameW(FarProc fn, Handle process, char16_t* buffer,
                                           std::uint32_t capacity);
// shcore's GetDpiForMonitor (Windows 8.1 on), through an address that
// GetProcAddress gave; the HRESULT it returns (negative on failure).
std::int32_t CallGetDpiForMonitor(FarProc fn, Hmonitor monitor, std::int32_t dpiType,
                                  std::uint32_t* dpiX, std::uint32_t* dpiY);
// dwmapi's DwmGetWindowAttribute (Vista on), through an address that
// GetProcAddress gave; the HRESULT it returns (negative on failure).
std::int32_t CallDwmGetWindowAttribute(FarProc fn, Hwnd hwnd, std::uint32_t attribute, void* value,
                                       std::uint32_t size);

// ---- kernel32: drives and the file system ----
std::uint32_t GetSystemDirectoryW(char16_t* buffer, std::uint32_t size);
std::uint32_t GetLogicalDrives();
std::uint32_t QueryDosDeviceW(const char16_t* deviceName, char16_t* buffer, std::uint32_t capacity);
std::uint32_t SetErrorMode(std::uint32_t mode);
bool GetDiskFreeSpaceExW(const char16_t* root, std::uint64_t* freeToCaller, std::uint64_t* total,
                         std::uint64_t* totalFree);
Handle FindFirstFileW(const char16_t* path, FindData* data);
bool FindClose(Handle find);
std::uint32_t GetFullPathNameW(const char16_t* path, std::uint32_t capacity, char16_t* buffer);
std::uint32_t GetFileAttributesW(const char16_t* path);
Handle CreateFileW(const char16_t* path, std::uint32_t access, std::uint32_t share,
                   std::uint32_t disposition, std::uint32_t flags);

}  // namespace os
