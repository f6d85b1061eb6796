// A simulated desktop behind the os:: seam, for the native tests.
//
// Tests describe windows, monitors, processes, drives and files in `sim()`,
// drive the program (raise window events, click the tray icon), then check
// the resulting state and the record of calls in `sim().calls`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "os.h"

namespace simdesk {

// A request posted to a window's thread: a ShowWindowAsync command, or a
// placement (command -1) of SetWindowPos with SWP_ASYNCWINDOWPOS.
struct Posted {
  std::int32_t command = -1;
  os::Rect rect;
};

// How a window's thread takes what comes to it. Wine takes a ShowWindowAsync
// or a posted placement as a sent notification, in turn with the messages
// sent to it. Windows posts them: the thread takes every sent message before
// any posted one, and inside a wait for sent messages alone it takes nothing
// posted at all.
enum class Order { Wine, Windows };

struct Window {
  // Kept apart, as Windows keeps them: the parent (0: the desktop) holds a
  // child, or a window put into another with SetParent without WS_CHILD; the
  // owner of a top-level window. GetParent gives the parent of a WS_CHILD
  // window and the owner of a WS_POPUP one, nothing for the others.
  os::Hwnd parent = 0;
  os::Hwnd owner = 0;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::u16string title;
  std::u16string className;
  bool enabled = true;
  bool iconic = false;
  bool zoomed = false;
  os::Rect rect;          // current window rectangle
  os::Rect restoredRect;  // taken back by SW_RESTORE from zoomed/iconic
  os::Rect zoomedRect;    // set by SW_SHOWMAXIMIZED when non-empty, else the monitor's work area
  std::uint32_t pid = 0;
  std::uint32_t tid = 1;
  // Its program takes no messages: a sent message times out, a call that
  // waits for it (ShowWindow, a SetWindowPos that is not posted) counts in
  // `Desktop::waitsOnHung`, and the posted requests (ShowWindowAsync,
  // SetWindowPos with SWP_ASYNCWINDOWPOS) wait in `pending` until Resume.
  bool hung = false;
  std::vector<Posted> pending;
  // GetWindowPlacement gives the window rectangle as the normal position, in
  // screen coordinates, as Wine does for another process's window.
  bool placementIsRect = false;
  // Per-monitor DPI aware: when a placement puts it on a monitor of another
  // DPI, it takes the rectangle that Windows suggests with WM_DPICHANGED, the
  // placed top-left corner with the size scaled by new DPI over old. A window
  // that is not aware keeps the placed bounds (the system scales its pixels).
  bool rescalesWithDpi = false;
  // ... and its program posts the suggested rectangle to itself and takes it
  // at its next message retrieval (Desktop::Pump), after whatever else was
  // placed meanwhile.
  bool postsDpiChange = false;
  std::vector<os::Rect> postedDpiRect;
  // The DPI the system last gave the window (0: that of the monitor it lies
  // on); Windows keeps it until a placement gives it another.
  std::uint32_t dpi = 0;
  // How long its program is busy before it takes a sent message (a hung
  // one: never until Resume); once it has answered one, it answers the next
  // at once.
  std::uint64_t answerDelayMs = 0;
  // Until then its thread waits for sent messages alone: it answers them at
  // once and, in Windows' order, takes nothing posted.
  std::uint64_t sentOnlyUntilMs = 0;
  // The system keeps it off the screen whatever its style (Windows 8 on):
  // DwmGetWindowAttribute(DWMWA_CLOAKED) reads non-zero. A test raises
  // EVENT_OBJECT_UNCLOAKED itself when it clears the flag.
  bool cloaked = false;
  // Kelvaris's own windows: the window procedure and its object.
  os::WndProcFn proc = nullptr;
  void* self = nullptr;
  bool visible() const { return (style & os::WS_VISIBLE) != 0; }
};

struct Monitor {
  os::Hmonitor handle = 0;
  os::Rect rect;
  os::Rect work;
  bool infoFails = false;  // GetMonitorInfoW fails (a stale handle)
  std::uint32_t dpi = 96;  // effective DPI, as GetDpiForMonitor reports it
  bool dpiFails = false;   // GetDpiForMonitor fails for it
};

struct TrayIcon {
  os::Hwnd hwnd = 0;
  std::uint32_t id = 0;
  std::uint32_t callbackMessage = 0;
  os::Hicon icon = 0;
  std::u16string tip;
};

struct MenuItem {
  std::uint32_t flags = 0;
  std::uintptr_t id = 0;
  std::u16string text;
  bool isDefault = false;
};

struct Desktop {
  // ---- windows ----
  std::map<os::Hwnd, Window> windows;
  os::Hwnd nextHwnd = 0x10000;
  os::Point cursor{100, 100};
  bool cursorFails = false;
  std::map<std::int32_t, std::int32_t> metrics;  // GetSystemMetrics; SM_CMONITORS from `monitors`
  // Called after every Win32-visible state change the program makes to a
  // window (ShowWindow, ShowWindowAsync, SetWindowPos), and after OpenMutexW (with window 0): lets
  // a test make a window vanish mid-handling, or another instance start.
  std::function<void(const std::string& call, os::Hwnd)> afterCall;
  // Called when such a call has been recorded, before it changes anything
  // (and before GetWindowPlacement reads the window).
  std::function<void(const std::string& call, os::Hwnd)> beforeCall;
  // Called at every seam call of the program, by the function's name, before
  // it answers: lets a test change a window between two of the program's
  // questions, as another program's thread can at any time.
  std::function<void(const char* function)> duringCall;

  // What GetDesktopWindow gives, and GetAncestor(GA_PARENT) for a window
  // without a parent.
  static constexpr os::Hwnd kDesktopWindow = 0x10;

  // The order in which windows' threads take sent and posted messages; a
  // fresh desktop takes it from KELVARIS_SIM_ORDER ("windows" or "wine").
  Order order = Order::Wine;

  // ---- monitors, in enumeration order ----
  std::vector<Monitor> monitors;
  os::Hmonitor nextHmonitor = 0x5000;
  // DPI of the monitor that holds most of `r` (the nearest when none does).
  std::uint32_t DpiAt(const os::Rect& r) const;
  // Calls that waited for a window whose program did not answer.
  int waitsOnHung = 0;
  // The window's program answers again: its posted placements are taken and
  // the messages sent to it with a callback are answered.
  void Resume(os::Hwnd hwnd);
  // The clock of the answers, in milliseconds.
  std::uint64_t nowMs = 0;
  void Advance(std::uint64_t ms);
  // Messages sent with SendMessageCallbackW, waiting for their answer.
  struct Answer {
    os::Hwnd hwnd = 0;
    std::uint32_t msg = 0;
    os::SendAsyncProcFn callback = nullptr;
    std::uintptr_t data = 0;
    std::uint64_t dueMs = 0;
    bool waitsForResume = false;
  };
  std::vector<Answer> answers;
  // Runs after each answer's callback: what the window's program does as it
  // goes on taking its messages after it answered.
  std::function<void(os::Hwnd)> afterAnswer;
  // Calls the callbacks whose answer is due, as the program's message
  // retrieval does (GetMessageW and Pump call it; a test may call it where the
  // real system would, inside a modal loop or a wait). The answer of a window
  // that is gone never comes. Then, in Windows' order, the threads that can
  // take posted requests again take those that waited. Returns how many
  // callbacks were called.
  int DeliverAnswers();
  // Whether the window's thread takes a posted request now, rather than
  // later, after what was posted before it.
  bool TakesPostedNow(const Window& w) const;
  // Windows that posted themselves a DPI change take it now.
  void TakePostedDpiChanges();

  // ---- own windows, messages, tray, menus ----
  std::map<std::u16string, std::pair<os::WndProcFn, os::Hicon>> classes;
  std::vector<os::Msg> queue;
  // Runs when the message loop finds the queue empty; when the queue is
  // still empty afterwards, GetMessageW answers as for WM_QUIT (so tests never hang).
  std::function<void()> onIdle;
  bool quitPosted = false;
  std::int32_t quitCode = 0;
  std::map<std::u16string, std::uint32_t> registeredMessages;
  std::map<std::pair<os::Hwnd, std::uint32_t>, TrayIcon> trayIcons;  // what the shell shows
  bool shellRejectsAdd = false;  // NIM_ADD fails (no taskbar yet)
  // Runs inside Shell_NotifyIconW before the shell acts, as the real call
  // waits on the shell and dispatches the messages sent to the caller meanwhile.
  std::function<void(std::uint32_t message, const os::NotifyIconData&)> duringNotifyIcon;
  std::map<os::Hmenu, std::vector<MenuItem>> menus;
  os::Hmenu nextHmenu = 0x7000;
  // Answers TrackPopupMenu: given the open menu's items, the chosen id (0 = dismissed).
  std::function<std::int32_t(const std::vector<MenuItem>&)> choose;
  std::vector<MenuItem> lastMenuShown;
  os::Hwnd foreground = 0;
  std::set<os::Hwnd> sessionNotifications;

  // ---- hook ----
  // The program's own process id (its windows carry it); the hook skips their
  // events when installed with WINEVENT_SKIPOWNPROCESS.
  static constexpr std::uint32_t kOwnPid = 1;
  os::WinEventProcFn hookProc = nullptr;
  std::uint32_t hookMin = 0, hookMax = 0, hookFlags = 0;
  os::HookHandle nextHook = 0x9000;
  bool hookFails = false;
  // A second hook installed while the first is: its own range and callback.
  os::WinEventProcFn secondHookProc = nullptr;
  std::uint32_t secondHookMin = 0, secondHookMax = 0, secondHookFlags = 0;
  os::HookHandle secondHook = 0;
  // DwmGetWindowAttribute cannot read DWMWA_CLOAKED: E_NOTIMPL, as under Wine
  // (Vista and 7 fail it too). Without dwmapi.dll in `libraries` it is missing.
  bool cloakingUnknown = false;

  // ---- kernel objects ----
  std::set<std::u16string> mutexes;  // names that exist in this session
  // Names that exist but that this process may not open (an elevated
  // instance's mutex): OpenMutexW and CreateMutexW fail with access denied.
  std::set<std::u16string> deniedMutexes;
  std::set<os::Handle> openHandles;   // every handle given out and not yet closed
  std::set<os::Handle> mutexHandles;  // the ones CreateMutexW gave
  os::Handle nextHandle = 0x100;
  std::uint32_t lastError = 0;

  // ---- processes, libraries, drives, files (extended by the identity tests) ----
  struct Process {
    std::u16string imagePath{};        // what GetModuleFileNameExW names
    std::u16string deviceImagePath{};  // what GetProcessImageFileNameW names
    bool canOpen = true;
    bool firstQueryFails = false;
  };
  std::map<std::uint32_t, Process> processes;
  std::u16string systemDirectory = u"C:\\Windows\\system32";
  bool systemDirectoryFails = false;
  std::set<std::u16string> libraries;  // full paths LoadLibraryW can load
  std::map<os::Hmodule, std::u16string> loadedModules;
  os::Hmodule nextHmodule = 0x400000;
  std::uint32_t logicalDrives = 0;
  std::map<std::u16string, std::u16string> dosDevices;  // "C:" -> "\Device\HarddiskVolume1"
  std::set<char16_t> readyDrives;                       // letters whose volume answers
  std::uint32_t errorMode = 0;
  std::map<os::Handle, std::uint32_t> processHandles;  // OpenProcess handle -> process id
  std::set<std::string> missingExports;                // functions no library exports
  // Modules every process has loaded (GetModuleHandleW), by lower-case name;
  // user32 exports the message-filter functions.
  std::map<std::u16string, os::Hmodule> systemModules{{u"user32.dll", 0x77000000}};
  // A volume query on a drive without a medium while SEM_FAILCRITICALERRORS is
  // off: Windows would show its critical-error dialog.
  int criticalErrorDialogs = 0;
  // The file system. Each entry is one file, directory or link, by its full
  // path in its stored letter case ("D:\Tools\App.exe", "\\server\Share\x");
  // lookups ignore ASCII case and accept each component's 8.3 alias.
  struct File {
    std::u16string path{};
    std::u16string shortName{};  // 8.3 alias of the last component, empty if none
    bool directory = false;
    std::u16string linkTarget{};        // a symbolic link (reparse point) to this path
    std::uint32_t attributesError = 0;  // GetFileAttributesW fails with this error
    std::uint32_t openError = 0;        // CreateFileW fails with this error
    bool hiddenFromSearch = false;      // FindFirstFileW cannot see it
  };
  std::vector<File> files;
  std::u16string currentDirectory = u"C:\\Users\\user";  // for relative paths
  bool fullPathFails = false;                            // GetFullPathNameW fails
  // Adds an entry and, as directories, every folder above it not yet there.
  void AddFile(File file);

  // ---- what the program holds: released on every path ----
  std::set<os::HookHandle> liveHooks;  // installed and not yet removed
  std::set<os::Hicon> liveIcons;       // loaded and not yet destroyed
  os::Hicon nextHicon = 0x3000;

  // ---- failure injection ----
  // While `counting`, every seam call that can fail is counted by its kind
  // (the function's name) and listed in `made`; the call numbered `nth` of
  // kind `kind` then fails as the platform fails it (a zero or invalid
  // handle, FALSE, a length of 0, with an error code for GetLastError). A
  // release call (CloseHandle, FreeLibrary, DestroyWindow, ...) that fails
  // still releases: the caller has done its part. The simulated desktop's own
  // use of the seam is never counted.
  struct Faults {
    bool counting = false;
    std::string kind;  // empty: nothing fails
    int nth = 0;       // from 1
    bool fired = false;
    std::map<std::string, int> counts;
    std::vector<std::pair<std::string, int>> made;  // kind and its ordinal, in call order
  };
  Faults faults;
  int internal = 0;  // > 0 while the simulated desktop calls the seam itself

  // ---- the record: one line per seam call, in order ----
  std::vector<std::string> calls;
  void Record(std::string line) { calls.push_back(std::move(line)); }
  // Position of the first recorded call that starts with `prefix`, -1 if none.
  int Find(const std::string& prefix, int from = 0) const;
  // How often the program called each seam function (every one of them, the
  // unrecorded queries too); calls the simulation makes to itself are not counted.
  std::map<std::string, long> seamCalls;

  // ---- helpers for tests ----
  os::Hwnd AddWindow(Window w);
  os::Hmonitor AddMonitor(os::Rect rect, os::Rect work);
  void RemoveWindow(os::Hwnd hwnd);
  // Delivers a WinEvent to the installed hook, as the message loop would.
  void RaiseWinEvent(std::uint32_t event, os::Hwnd hwnd, std::int32_t idObject = 0,
                     std::int32_t idChild = 0);
  // Sends a message to one of the program's own windows.
  std::intptr_t Send(os::Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam = 0,
                     std::intptr_t lParam = 0);
  // Delivers the posted messages until the queue is empty.
  void Pump();
};

// Counts one call of a seam function in `seamCalls` for as long as it lives;
// a call made while another one is in progress is the simulation's own.
class SeamCall {
 public:
  explicit SeamCall(const char* name);
  ~SeamCall();
  SeamCall(const SeamCall&) = delete;
  SeamCall& operator=(const SeamCall&) = delete;
};

// Counts a seam call of `kind`; true when it is the call that is to fail,
// with `error` then set as the last error.
bool Fail(const char* kind, std::uint32_t error = 0);

// The simulated desktop's own use of the seam, uncounted while it lives.
struct Internal {
  Internal();
  ~Internal();
  Internal(const Internal&) = delete;
  Internal& operator=(const Internal&) = delete;
};

// The one simulated desktop, fresh for each test (see Reset).
Desktop& sim();
void Reset();

std::string Narrow(const std::u16string& s);  // ASCII-ish text for the record

}  // namespace simdesk
