// The window events decided from the design's steps alone, as the yardstick
// of the decision comparison (DecisionOrder.h).
//
// It is written apart from the program and calls none of the program's own
// code: not the climb, the filter, the identity and its path and drive work,
// the exclusion table, the registry text and lookup, the waiting lists, the
// rectangle and monitor-index queries, the mapping, the controller or the
// intake. It keeps its own registry, pause switch and waiting lists. What it
// shares with the program is the system, through os.h, and one platform
// object: the screen object's monitor list, whose rebuilds decide which
// monitor an index names (the platform layer's own tests cover it). A fault
// in the program's code is then made by one side only, and the comparison
// sees it.
//
// The design's steps are kept as they stand, with the choices the program has
// declared where the design leaves a point open or was mended. The waits
// these choices brought (a window's first show, a program's answer) are
// written as rules of their own: what each wait is, a table of what ends
// which, the rules of a show in order, and what each answer expects.
//  - the process-status library is loaded from the system directory only,
//    never by a bare name; without that directory the query has no answer;
//  - a device name that comes back empty names no device; a system
//    directory that no longer fits its buffer is no directory; a path that is
//    no valid name is no file;
//  - the cursor on no monitor, an unknown cursor position, and a work area
//    that is unknown or has no width or height leave the window where it is,
//    decided before a maximized window is restored;
//  - after the restore the window is asked again whether it is maximized: a
//    window that still is did not take the restore and is not moved;
//  - a move is made only when the mapped bounds share a pixel with the
//    destination work area;
//  - a window whose parent is not the desktop window (put into another with
//    SetParent, without WS_CHILD) is never recorded, moved or left waiting;
//  - a maximized window's program is first sent the empty message with a
//    callback, which returns at once; the restore, move and maximize are made
//    at its answer, which must find the window still the one decided (there
//    and visible, top-level, with the owner it had at its event), still
//    maximized, on the monitor it was decided on and with both work areas
//    usable, or leaves it alone; the pause, a gate shut by the monitor count
//    and its destruction end that wait;
//  - nothing waits for another program: every placement is a posted
//    SetWindowPos (no z-order, no activation), the restore and the maximize
//    are ShowWindowAsync; a maximized window's bounds are the normal ones of
//    its placement (workspace coordinates: offset by where the work area of
//    its monitor begins, unless it is a tool window), and the restore, the
//    placement and the maximize are made only when the mapped bounds land,
//    and the placement and the maximize only when the restore was posted;
//  - a placement that is only the window's own rectangle (Wine's answer for
//    another process, and Windows' for a window maximized as it was made)
//    tells no normal bounds: the window is then restored and asked again, and
//    at that answer, restored, it is placed from its bounds and maximized
//    again; maximized still, it is restored and asked once more, and at that
//    answer placed from its bounds whether it is maximized or not (a thread
//    may take every sent message before the posted restores, which then give
//    it those bounds), and maximized again;
//  - a maximized window is placed only when the monitor that holds most of
//    its mapped normal bounds is the cursor's, since it is maximized there;
//  - a window that Kelvaris restored is maximized again whenever its move is
//    given up (another owner, put into another window, the pause, a gate
//    shut by the monitor count), unless it is hidden or minimized, which a
//    maximize would undo; a window found minimized after such a restore is
//    left minimized;
//  - the placement is made twice when the monitor that will hold most of the
//    mapped bounds shows at another effective DPI than the window's monitor;
//    the scaling library comes from the system directory, is kept once
//    loaded, and a system without it, or a query that fails, has one scale;
//  - a window whose own creation event finds it hidden, with no WS_CHILD,
//    not put into another and not recorded, waits for its first show; a show
//    that finds it hidden again (shown and hidden before the show was
//    handled) leaves it waiting; one that finds it visible ends the wait and
//    decides it as its creation would when it is its own captioned ancestor,
//    and nothing when that is another window (a caption-less pop-up's owner,
//    which did not wait); every other show does nothing; the pause, a gate
//    shut by the monitor count, its recording, its destruction and a
//    creation event of the same handle value end the wait;
//  - a window of class "Ghost" is excluded whatever its title;
//  - the shell's own surfaces are excluded by class and image, whatever
//    their title: "Windows.UI.Core.CoreWindow" of the Start, search, shell
//    experience and text input hosts, and explorer's two task-view frames;
//  - a window that would be recorded while the system cloaks it (its
//    DWMWA_CLOAKED attribute reads non-zero from dwmapi, loaded from the
//    system directory and kept; missing or failing, nothing is cloaked) is
//    not recorded; at its own creation event, when it is its own captioned
//    ancestor, or at its first show, it waits for its uncloak instead, and
//    at any other event nothing waits. Its uncloak, the event alone, follows
//    the first show's rules: found hidden it waits for its first show, put
//    into another window or under another captioned ancestor it waits no
//    more, else it is decided as at its creation, and found cloaked again it
//    waits on; every other uncloak does nothing, before the gate; the pause,
//    a gate shut by the monitor count, its recording, its destruction and a
//    creation event of the same handle value end that wait;
//  - a monitor scan whose list was rebuilt shorter under it ends at the new end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Screen.h"
#include "X87Reference.h"
#include "main.h"
#include "os.h"

namespace decisionreference {

// ---- what the reference saw ----

// How the events ended, to show that generated desktops reach every end.
struct Tally {
  long rejected = 0;               // the filter said no before the identity
  long excluded = 0;               // the exclusion table said no
  long repeated = 0;               // accepted, but already in the registry
  long recorded = 0;               // recorded and left where it is
  long moved = 0;                  // recorded and moved
  long asked = 0;                  // recorded, maximized, its program asked
  long askedAgain = 0;             // restored first, its normal bounds unknown
  long changed = 0;                // at the answer no longer the window decided
  long embedded = 0;               // a target but no top-level window
  long shown = 0;                  // decided at its first show
  long shownHidden = 0;            // a show that found its waiting window hidden again
  long shownCaptionless = 0;       // a first show whose captioned ancestor is another window
  long ghosts = 0;                 // the system's ghost of a window, by its class
  long shellSurfaces = 0;          // a shell host's surface, by its class and image
  long cloaked = 0;                // a target the system cloaks: not recorded
  long uncloaked = 0;              // decided at its uncloak
  long uncloakedHidden = 0;        // an uncloak that found its waiting window hidden
  long cloakedAgain = 0;           // an uncloak whose decision found it cloaked again
  long hiddenBeforeAnswer = 0;     // at the answer: hidden meanwhile
  long embeddedBeforeAnswer = 0;   // ... put into another window
  long reownedBeforeAnswer = 0;    // ... given another owner
  long minimizedBeforeAnswer = 0;  // ... minimized after Kelvaris restored it
  long fromRectangle = 0;          // placed from its rectangle after restores
  long maximizedElsewhere = 0;     // mapped bounds mostly on another monitor
  long maximizedAgain = 0;         // restored by Kelvaris, its move given up
  long startOfShell = 0;           // the Start button's title and class, and the shell's image
  long startOfOther = 0;           // the Start button's title and class, another image
  long identitiesSkipped = 0;      // processes the reference opened and the program did not
  Tally& operator+=(const Tally& o) {
    rejected += o.rejected;
    excluded += o.excluded;
    repeated += o.repeated;
    recorded += o.recorded;
    moved += o.moved;
    asked += o.asked;
    askedAgain += o.askedAgain;
    changed += o.changed;
    embedded += o.embedded;
    shown += o.shown;
    shownHidden += o.shownHidden;
    shownCaptionless += o.shownCaptionless;
    ghosts += o.ghosts;
    shellSurfaces += o.shellSurfaces;
    cloaked += o.cloaked;
    uncloaked += o.uncloaked;
    uncloakedHidden += o.uncloakedHidden;
    cloakedAgain += o.cloakedAgain;
    hiddenBeforeAnswer += o.hiddenBeforeAnswer;
    embeddedBeforeAnswer += o.embeddedBeforeAnswer;
    reownedBeforeAnswer += o.reownedBeforeAnswer;
    minimizedBeforeAnswer += o.minimizedBeforeAnswer;
    fromRectangle += o.fromRectangle;
    maximizedElsewhere += o.maximizedElsewhere;
    maximizedAgain += o.maximizedAgain;
    startOfShell += o.startOfShell;
    startOfOther += o.startOfOther;
    identitiesSkipped += o.identitiesSkipped;
    return *this;
  }
};

inline Tally* g_tally = nullptr;
inline void Count(long Tally::*what) {
  if (g_tally) ++(g_tally->*what);
}

// A deliberately wrong reference, to show that the comparison notices a
// difference: it records the windows that the exclusion table turns away.
inline bool g_recordBeforeExclusion = false;

// ---- small helpers ----

// Texts handed to the system go in buffers of 261 units with a capacity of 260.
inline constexpr std::uint32_t kCapacity = 260;

inline std::u16string UpToNul(const char16_t* buffer, std::size_t size) {
  std::size_t n = 0;
  while (n < size && buffer[n] != u'\0') ++n;
  return std::u16string(buffer, n);
}

// Cut at the first NUL, then without trailing blanks and control characters.
inline std::u16string Trimmed(std::u16string text) {
  text = text.substr(0, text.find(u'\0'));
  while (!text.empty() && text.back() <= u'\u0020') text.pop_back();
  return text;
}

inline char16_t UpperAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Signed 32-bit arithmetic: the low 32 bits of the exact value.
inline std::int32_t Wrap(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// ---- window identity: title, class name, image path ----

struct Identity {
  std::u16string title, className, imagePath;
};

// The system directory and a backslash; empty when it cannot be had.
inline std::u16string SystemDirectory() {
  const std::uint32_t size = os::GetSystemDirectoryW(nullptr, 0);
  if (size == 0) return {};
  std::vector<char16_t> buffer(size, u'\0');
  const std::uint32_t length = os::GetSystemDirectoryW(buffer.data(), size);
  if (length == 0 || length >= size) return {};
  const std::u16string directory = UpToNul(buffer.data(), buffer.size());
  return directory.empty() ? directory : directory + u"\\";
}

// A library of the system directory and one function of it: loaded at its
// first use, kept to the end of the run (ForgetKeptLibrary). The
// process-status library of the first query, the scaling library, and the
// window manager's library of the cloak.
struct Kept {
  const char16_t* library;
  const char* function;
  os::Hmodule module = 0;
  os::FarProc address = 0;
};
inline Kept g_moduleFileName{u"Psapi.dll", "GetModuleFileNameExW"};
inline Kept g_dpiForMonitor{u"shcore.dll", "GetDpiForMonitor"};
inline Kept g_windowAttribute{u"dwmapi.dll", "DwmGetWindowAttribute"};

inline os::FarProc KeptFunction(Kept& kept) {
  if (kept.module == 0) {
    const std::u16string directory = SystemDirectory();
    if (directory.empty()) return 0;
    kept.module = os::LoadLibraryW((directory + kept.library).c_str());
    if (kept.module == 0) return 0;
    kept.address = os::GetProcAddress(kept.module, kept.function);
  }
  return kept.address;
}
inline os::FarProc ModuleFileNameFunction() {
  return KeptFunction(g_moduleFileName);
}
inline os::FarProc DpiForMonitorFunction() {
  return KeptFunction(g_dpiForMonitor);
}

inline void ForgetKeptLibrary() {
  for (Kept* kept : {&g_moduleFileName, &g_dpiForMonitor, &g_windowAttribute}) {
    if (kept->module != 0) os::FreeLibrary(kept->module);
    kept->module = 0;
    kept->address = 0;
  }
}

// \Device\HarddiskVolume1\x becomes C:\x for the first drive letter, A to Z,
// whose device name followed by a backslash begins the path.
inline std::u16string InDriveLetterForm(const std::u16string& path) {
  const std::uint32_t drives = os::GetLogicalDrives();
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    if (((drives >> (letter - u'A')) & 1u) == 0) continue;
    const char16_t drive[3] = {letter, u':', u'\0'};
    std::vector<char16_t> device(kCapacity + 1, u'\0');
    if (os::QueryDosDeviceW(drive, device.data(), kCapacity) == 0) continue;
    const std::u16string name = UpToNul(device.data(), device.size());
    if (name.empty()) continue;
    if (path.rfind(name + u"\\", 0) == 0) return std::u16string(drive) + path.substr(name.size());
  }
  return path;
}

inline std::u16string ProcessImagePath(os::Hwnd window) {
  std::uint32_t processId = 0;
  if (os::GetWindowThreadProcessId(window, &processId) == 0) return {};
  const os::Handle process =
      os::OpenProcess(os::PROCESS_QUERY_INFORMATION | os::PROCESS_VM_READ, false, processId);
  if (process == 0) return {};
  std::vector<char16_t> buffer(kCapacity + 1, u'\0');
  std::u16string path;
  os::Hmodule library = 0;
  const os::FarProc first = ModuleFileNameFunction();
  if (first != 0 &&
      os::CallGetModuleFileNameExW(first, process, 0, buffer.data(), kCapacity) != 0) {
    path = UpToNul(buffer.data(), buffer.size());
  } else {
    // The second query: the image file name, in device form.
    const std::u16string directory = SystemDirectory();
    if (!directory.empty()) library = os::LoadLibraryW((directory + u"Psapi.dll").c_str());
    const os::FarProc second =
        library != 0 ? os::GetProcAddress(library, "GetProcessImageFileNameW") : 0;
    if (second != 0) {
      os::CallGetProcessImageFileNameW(second, process, buffer.data(), kCapacity);
      path = InDriveLetterForm(UpToNul(buffer.data(), buffer.size()));
    }
  }
  if (library != 0) os::FreeLibrary(library);
  os::CloseHandle(process);
  return path;
}

inline bool DriveIsReady(char16_t c) {
  c = UpperAscii(c);
  if (c == u'\\') return true;
  if (c < u'A' || c > u'Z') return false;
  const char16_t root[4] = {c, u':', u'\\', u'\0'};
  std::uint64_t available = 0, total = 0;
  const std::uint32_t before = os::SetErrorMode(os::SEM_FAILCRITICALERRORS);
  const bool ready = os::GetDiskFreeSpaceExW(root, &available, &total, nullptr);
  os::SetErrorMode(before);
  return ready;
}

inline bool FileExistsOnReadyDrive(const std::u16string& path) {
  if (path.empty() || !DriveIsReady(path[0])) return false;
  const std::uint32_t attributes = os::GetFileAttributesW(path.c_str());
  if (attributes == os::INVALID_FILE_ATTRIBUTES) {
    const std::uint32_t error = os::GetLastError();
    if (error == os::ERROR_FILE_NOT_FOUND || error == os::ERROR_PATH_NOT_FOUND ||
        error == os::ERROR_INVALID_NAME)
      return false;
    // Attributes that cannot be read: a directory search may still list it.
    os::FindData entry;
    const os::Handle find = os::FindFirstFileW(path.c_str(), &entry);
    if (find == os::kInvalidHandle) return false;
    os::FindClose(find);
    return (entry.dwFileAttributes & os::FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  if (attributes & os::FILE_ATTRIBUTE_DIRECTORY) return false;
  if ((attributes & os::FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  // A link: its target must open for reading, or be merely in use.
  const os::Handle file = os::CreateFileW(
      path.c_str(), os::GENERIC_READ,
      os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE, os::OPEN_EXISTING, 0);
  if (file == os::kInvalidHandle) return os::GetLastError() == os::ERROR_SHARING_VIOLATION;
  os::CloseHandle(file);
  return true;
}

inline std::u16string GetTrueCasePath(const std::u16string& path) {
  std::u16string current;
  if (const std::uint32_t size = os::GetFullPathNameW(path.c_str(), 0, nullptr); size != 0) {
    std::vector<char16_t> buffer(size + 1, u'\0');
    const std::uint32_t length = os::GetFullPathNameW(path.c_str(), size, buffer.data());
    if (length != 0 && length < size) current = UpToNul(buffer.data(), buffer.size());
  }
  std::u16string rebuilt;
  // While the last backslash stands at the third character or later.
  for (std::size_t slash = current.rfind(u'\\'); slash != std::u16string::npos && slash >= 2;
       slash = current.rfind(u'\\')) {
    os::FindData entry;
    const os::Handle find = os::FindFirstFileW(current.c_str(), &entry);
    std::u16string name = current.substr(slash + 1);
    if (find != os::kInvalidHandle) {
      name = UpToNul(entry.cFileName, std::size(entry.cFileName));
      os::FindClose(find);
    }
    rebuilt = u"\\" + name + rebuilt;
    current.resize(slash);
  }
  return current + rebuilt;
}

inline Identity GetWindowIdentity(os::Hwnd window) {
  Identity identity;
  if (window == 0 || !os::IsWindowVisible(window) || os::GetWindowTextLengthW(window) <= 0)
    return identity;
  char16_t text[kCapacity + 1] = {};
  if (os::GetWindowTextW(window, text, kCapacity) > 0)
    identity.title = Trimmed(UpToNul(text, std::size(text)));
  if (os::GetClassNameW(window, text, kCapacity) > 0)
    identity.className = Trimmed(UpToNul(text, std::size(text)));
  const std::u16string image = ProcessImagePath(window);
  identity.imagePath = FileExistsOnReadyDrive(image) ? GetTrueCasePath(image) : image;
  return identity;
}

// ---- the target-window filter ----

// Shell windows that are never moved: title, class name, and the upper-cased
// file name of the image where a row compares it.
struct ShellWindow {
  std::u16string_view title, className, imageFileName;
  bool anyTitle = false;
};
inline constexpr ShellWindow kShellWindows[] = {
    {u"\u8868\u793A\u30B9\u30E9\u30A4\u30C0\u30FC\u0020\u30B3\u30F3\u30C8\u30ED\u30FC\u30EB",
     u"ViewControlClass", u""},
    {u"Drag", u"SysDragImage", u""},
    {u"\u30B9\u30BF\u30FC\u30C8", u"Button", u"EXPLORER.EXE"},
    {u"\u30B9\u30BF\u30FC\u30C8\u0020\u30E1\u30CB\u30E5\u30FC", u"DV2ControlHost", u""},
    {u"View Available Networks (Tooltip)", u"VANUITooltip", u""},
    {u"\u30B8\u30E3\u30F3\u30D7\u0020\u30EA\u30B9\u30C8", u"DV2ControlHost", u""},
    // The shell hosts' surfaces, cloaked while hidden.
    {u"", u"Windows.UI.Core.CoreWindow", u"STARTMENUEXPERIENCEHOST.EXE", true},
    {u"", u"Windows.UI.Core.CoreWindow", u"SHELLEXPERIENCEHOST.EXE", true},
    {u"", u"Windows.UI.Core.CoreWindow", u"SEARCHUI.EXE", true},
    {u"", u"Windows.UI.Core.CoreWindow", u"SEARCHAPP.EXE", true},
    {u"", u"Windows.UI.Core.CoreWindow", u"SEARCHHOST.EXE", true},
    {u"", u"Windows.UI.Core.CoreWindow", u"TEXTINPUTHOST.EXE", true},
    {u"", u"MultitaskingViewFrame", u"EXPLORER.EXE", true},
    {u"", u"XamlExplorerHostIslandWindow", u"EXPLORER.EXE", true},
};

inline std::u16string UpperFileName(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'\\');
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  for (char16_t& c : name) c = UpperAscii(c);
  return name;
}

inline bool IsShellWindow(const Identity& id) {
  // The system's ghost of a window whose program stopped answering, whatever
  // its title.
  if (id.className == u"Ghost") {
    Count(&Tally::ghosts);
    return true;
  }
  for (const ShellWindow& row : kShellWindows) {
    if ((!row.anyTitle && id.title != row.title) || id.className != row.className) continue;
    const bool byImage = !row.imageFileName.empty();
    const bool ofTheShell = UpperFileName(id.imagePath) == row.imageFileName;
    if (byImage && !row.anyTitle) Count(ofTheShell ? &Tally::startOfShell : &Tally::startOfOther);
    if (byImage && row.anyTitle && ofTheShell) Count(&Tally::shellSurfaces);
    if (!byImage || ofTheShell) return true;
  }
  return false;
}

inline bool IsCandidateWindow(os::Hwnd window) {
  char16_t text[kCapacity + 1] = {};
  const std::u16string title =
      os::GetWindowTextW(window, text, kCapacity) > 0 ? UpToNul(text, std::size(text)) : u"";
  if (window == 0) return false;
  if (title == u"Program Manager") return false;
  if (!os::IsWindowVisible(window)) return false;
  if (os::GetWindowTextLengthW(window) <= 0) return false;
  if (os::IsIconic(window)) return false;
  return true;
}

// A window rectangle; a minimized window (-32000, -32000) has none.
inline bool GetWindowRectValid(os::Hwnd window, os::Rect& rect) {
  if (!os::GetWindowRect(window, &rect)) return false;
  return rect.Left != -32000 || rect.Top != -32000;
}

enum class Verdict { Rejected, Excluded, Target };

inline Verdict TargetWindow(os::Hwnd window) {
  if (!IsCandidateWindow(window)) return Verdict::Rejected;
  if (!os::IsWindowEnabled(window)) return Verdict::Rejected;
  os::Rect r;
  if (!GetWindowRectValid(window, r)) return Verdict::Rejected;
  if (r.Left > 9999 || r.Top > 9999 || r.Left < -9999 || r.Top < -9999) return Verdict::Rejected;
  if (Wrap(std::int64_t{r.Bottom} - r.Top) < os::GetSystemMetrics(os::SM_CYSIZE))
    return Verdict::Rejected;
  if (Wrap(std::int64_t{r.Right} - r.Left) < os::GetSystemMetrics(os::SM_CXSIZE))
    return Verdict::Rejected;
  return IsShellWindow(GetWindowIdentity(window)) ? Verdict::Excluded : Verdict::Target;
}

// ---- monitors and work areas ----

// The position in the monitor list whose entry `lookup` names, the last one
// that matches; `none` when none does.
template <typename Lookup>
int MonitorIndex(int none, Lookup lookup) {
  const int count = Screen->MonitorCount();
  int index = none;
  for (int i = 0; i < count; ++i) {
    const TMonitor* found = lookup();
    const TMonitor* entry = Screen->Monitors(i);
    if (entry == nullptr) break;
    if (found == entry) index = i;
  }
  return index;
}

inline int MonitorIndexFromPoint(os::Point p) {
  return MonitorIndex(-1, [p] { return Screen->MonitorFromPoint(p, TMonitorDefaultTo::mdNull); });
}

inline int MonitorIndexFromWindow(os::Hwnd h) {
  return MonitorIndex(0,
                      [h] { return Screen->MonitorFromWindow(h, TMonitorDefaultTo::mdNearest); });
}

// The work area of the monitor at `index`, when it is known and not empty.
inline bool UsableWorkArea(int index, os::Rect& area) {
  const TMonitor* monitor = Screen->Monitors(index);
  if (monitor == nullptr) return false;
  os::MonitorInfo info;
  info.cbSize = 40;
  if (!os::GetMonitorInfoW(monitor->Handle, &info)) return false;
  area = info.rcWork;
  return area.Right > area.Left && area.Bottom > area.Top;
}

// ---- the mapping ----

struct Bounds {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
};

inline bool GetWindowBounds(os::Hwnd window, Bounds& b) {
  os::Rect r;
  if (!GetWindowRectValid(window, r)) return false;
  b = {r.Left, r.Top, Wrap(std::int64_t{r.Right} - r.Left), Wrap(std::int64_t{r.Bottom} - r.Top)};
  return true;
}

// extent × |numerator ÷ denominator| on the FPU at 64-bit precision.
inline std::int32_t ScaleByRatio(std::int32_t extent, std::int32_t numerator,
                                 std::int32_t denominator) {
#ifdef KELVARIS_HAVE_X87_REFERENCE
  return x87::ScaleByRatio(extent, numerator, denominator);
#else
  // Without an x87 to compare with, the rounding is the program's own, which
  // the mapping tests check on their own.
  return ::ScaleByRatio(extent, numerator, denominator);
#endif
}

// One axis: the window's distance from the near edge when it starts before
// half the source extent (a screen coordinate against half an extent), else
// from the far edge with its old extent subtracted.
inline void MapAxis(std::int32_t sourceNear, std::int32_t sourceFar, std::int32_t destinationNear,
                    std::int32_t destinationFar, std::int32_t position, std::int32_t extent,
                    std::int32_t& newPosition, std::int32_t& newExtent) {
  const std::int32_t from = Wrap(std::int64_t{sourceFar} - sourceNear);
  const std::int32_t to = Wrap(std::int64_t{destinationFar} - destinationNear);
  if (position < from / 2) {
    const std::int32_t distance = Wrap(std::int64_t{position} - sourceNear);
    newPosition = Wrap(std::int64_t{destinationNear} + ScaleByRatio(to, distance, from));
  } else {
    const std::int32_t distance = Wrap(std::int64_t{sourceFar} - extent - position);
    newPosition = Wrap(std::int64_t{destinationFar} - ScaleByRatio(to, distance, from) -
                       std::int64_t{extent});
  }
  newExtent = ScaleByRatio(to, extent, from);
}

inline Bounds Map(const os::Rect& s, const os::Rect& d, const Bounds& b) {
  Bounds r;
  MapAxis(s.Left, s.Right, d.Left, d.Right, b.left, b.width, r.left, r.width);
  MapAxis(s.Top, s.Bottom, d.Top, d.Bottom, b.top, b.height, r.top, r.height);
  return r;
}

// Whether the bounds cover at least one pixel of `area`.
inline bool SharesAPixel(const Bounds& b, const os::Rect& area) {
  const std::int64_t wide = std::min<std::int64_t>(std::int64_t{b.left} + b.width, area.Right) -
                            std::max<std::int64_t>(b.left, area.Left);
  const std::int64_t high = std::min<std::int64_t>(std::int64_t{b.top} + b.height, area.Bottom) -
                            std::max<std::int64_t>(b.top, area.Top);
  return wide > 0 && high > 0;
}

// ---- the registry ----

// A window's entry: its handle's low 32 bits in unsigned decimal.
inline std::u16string Key(os::Hwnd h) {
  const std::string digits = std::to_string(static_cast<std::uint32_t>(h));
  return std::u16string(digits.begin(), digits.end());
}

// ---- the controller ----

inline os::Hwnd GetCaptionedAncestor(os::Hwnd h) {
  constexpr std::uint32_t kVisibleAndCaptioned = 0x10C00000;
  while (os::GetParent(h) != 0) {
    const auto style = static_cast<std::uint32_t>(os::GetWindowLongW(h, os::GWL_STYLE));
    if ((style & kVisibleAndCaptioned) == kVisibleAndCaptioned) return h;
    h = os::GetParent(h);
  }
  return h;
}

// A top-level window: its parent is the desktop window.
inline bool TopLevel(os::Hwnd h) {
  const os::Hwnd desktop = os::GetDesktopWindow();
  if (desktop == 0 || h == 0) return false;
  return os::GetAncestor(h, os::GA_PARENT) == desktop;
}

// Whether the monitor at `windowIndex` and the one that holds the largest
// part of `moved` (the nearest when none does) show at different effective
// DPIs; the window's is asked first. Unknown counts as equal.
inline bool DifferentScales(int windowIndex, const Bounds& moved) {
  const TMonitor* source = Screen->Monitors(windowIndex);
  if (source == nullptr) return false;
  const os::Rect target{moved.left, moved.top, Wrap(std::int64_t{moved.left} + moved.width),
                        Wrap(std::int64_t{moved.top} + moved.height)};
  const os::Hmonitor destination = os::MonitorFromRect(target, os::MONITOR_DEFAULTTONEAREST);
  if (source->Handle == destination) return false;
  const os::FarProc query = DpiForMonitorFunction();
  if (query == 0) return false;
  std::uint32_t sourceX = 0, sourceY = 0, destinationX = 0, destinationY = 0;
  if (os::CallGetDpiForMonitor(query, source->Handle, os::MDT_EFFECTIVE_DPI, &sourceX, &sourceY) <
      0)
    return false;
  if (os::CallGetDpiForMonitor(query, destination, os::MDT_EFFECTIVE_DPI, &destinationX,
                               &destinationY) < 0)
    return false;
  return sourceX != destinationX || sourceY != destinationY;
}

// The placement: the posted call that moves the window, once, or twice when
// it lands on another scale.
inline void PlaceAt(os::Hwnd h, int windowIndex, const Bounds& moved) {
  const int placements = DifferentScales(windowIndex, moved) ? 2 : 1;
  for (int i = 0; i < placements; ++i)
    os::SetWindowPos(h, 0, moved.left, moved.top, moved.width, moved.height,
                     os::SWP_NOZORDER | os::SWP_NOACTIVATE | os::SWP_ASYNCWINDOWPOS);
}

// The move of a recorded window that is not maximized, once it is known to
// go to another monitor with usable work areas; true when it was moved.
inline bool MoveOnto(os::Hwnd h, int windowIndex, os::Rect source, os::Rect destination) {
  Bounds bounds;
  if (!GetWindowBounds(h, bounds)) return false;
  const Bounds moved = Map(source, destination, bounds);
  if (!SharesAPixel(moved, destination)) return false;
  PlaceAt(h, windowIndex, moved);
  return true;
}

// The monitor's rectangle and its work area, when the work area is usable.
inline bool MonitorAreas(int index, os::Rect& monitor, os::Rect& area) {
  const TMonitor* entry = Screen->Monitors(index);
  if (entry == nullptr) return false;
  os::MonitorInfo info;
  info.cbSize = 40;
  if (!os::GetMonitorInfoW(entry->Handle, &info)) return false;
  monitor = info.rcMonitor;
  area = info.rcWork;
  return area.Right > area.Left && area.Bottom > area.Top;
}

// The normal bounds of a maximized window from its placement, in screen
// coordinates; false when the placement tells none.
inline bool NormalBounds(os::Hwnd h, const os::Rect& monitor, const os::Rect& work, Bounds& b) {
  // The window's own rectangle, as it stood just before or just after,
  // tells nothing.
  os::Rect first, then;
  if (!GetWindowRectValid(h, first)) return false;
  os::WindowPlacement placement;
  if (!os::GetWindowPlacement(h, &placement)) return false;
  os::Rect r = placement.rcNormalPosition;
  if (!GetWindowRectValid(h, then) || r == first || r == then) return false;
  const auto exStyle = static_cast<std::uint32_t>(os::GetWindowLongW(h, os::GWL_EXSTYLE));
  if ((exStyle & os::WS_EX_TOOLWINDOW) == 0) {
    const std::int64_t x = std::int64_t{work.Left} - monitor.Left;
    const std::int64_t y = std::int64_t{work.Top} - monitor.Top;
    r = {Wrap(r.Left + x), Wrap(r.Top + y), Wrap(r.Right + x), Wrap(r.Bottom + y)};
  }
  b = {r.Left, r.Top, Wrap(std::int64_t{r.Right} - r.Left), Wrap(std::int64_t{r.Bottom} - r.Top)};
  return true;
}

// ---- the reference's own state ----

// What a window that is not yet done with waits for. A window has one wait
// at a time: it waits for its show only while it is not recorded, and for
// its program's answer only once it is.
enum class Wait {
  Show,                 // made hidden: its first show that finds it visible
  Answer,               // maximized, bound for another monitor: its program's answer
  AnswerRestored,       // ... restored first, since its placement told no normal bounds
  AnswerRestoredAgain,  // ... restored once more, since it was maximized again meanwhile
  Uncloak,              // a target the system cloaked: its uncloak that finds it on screen
};

// What ends a wait besides the event it waits for, and which waits it ends.
enum class End { Pause, GateShut, Destruction, Recording, CreatedAgain };
struct EndRule {
  End end;
  bool show, answer, uncloak;
};
inline constexpr EndRule kEnds[] = {
    // The menu's 停止 forgets every window.
    {End::Pause, true, true, true},
    // The events of windows made while the monitor count shuts the gate are
    // not taken: a waiting window cannot be told from a new one of its value.
    {End::GateShut, true, true, true},
    {End::Destruction, true, true, true},
    // Decided: no show or uncloak decides it again. (An answer is waited for
    // only after.)
    {End::Recording, true, false, true},
    // Its handle value names a new window.
    {End::CreatedAgain, true, false, true},
};

inline bool Ends(End end, Wait wait) {
  for (const EndRule& rule : kEnds) {
    if (rule.end != end) continue;
    if (wait == Wait::Show) return rule.show;
    return wait == Wait::Uncloak ? rule.uncloak : rule.answer;
  }
  return false;
}

struct Waiting {
  os::Hwnd window = 0;  // as its event named it
  Wait wait = Wait::Show;
  // For an answer: what its decision found, which the answer must find again.
  int windowIndex = -1, cursorIndex = -1;
  os::Hwnd owner = 0;
};

// The registry, the pause switch and the waiting windows; plain lists
// searched from the front.
struct State {
  std::vector<std::u16string> registry;
  bool paused = false;
  std::vector<Waiting> waiting;
};
inline State g_state;

inline int Find(const std::vector<std::u16string>& items, const std::u16string& key) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::u16string& item = items[i];
    if (item.size() != key.size()) continue;
    std::size_t j = 0;
    while (j < key.size() && UpperAscii(item[j]) == UpperAscii(key[j])) ++j;
    if (j == key.size()) return static_cast<int>(i);
  }
  return -1;
}

inline bool SameValue(os::Hwnd a, os::Hwnd b) {
  return static_cast<std::uint32_t>(a) == static_cast<std::uint32_t>(b);
}

// The wait of the window with `h`'s 32-bit value, or none.
inline const Waiting* WaitOf(os::Hwnd h) {
  for (const Waiting& w : g_state.waiting)
    if (SameValue(w.window, h)) return &w;
  return nullptr;
}

inline bool Awaits(os::Hwnd h, Wait wait) {
  const Waiting* w = WaitOf(h);
  return w != nullptr && w->wait == wait;
}

inline void Begin(const Waiting& w) {
  std::erase_if(g_state.waiting, [&w](const Waiting& o) { return SameValue(o.window, w.window); });
  g_state.waiting.push_back(w);
}

inline void MaximizeAgain(os::Hwnd h);

// Ends the wait of `h` when `end` ends it (every window's, for the pause and
// a gate shut by the monitor count). A window that Kelvaris restored and
// that is not gone is maximized again.
inline void Finish(End end, os::Hwnd h = 0) {
  const bool everyWindow = end == End::Pause || end == End::GateShut;
  std::vector<os::Hwnd> restored;
  std::erase_if(g_state.waiting, [&](const Waiting& w) {
    const bool ends = (everyWindow || SameValue(w.window, h)) && Ends(end, w.wait);
    if (ends && end != End::Destruction &&
        (w.wait == Wait::AnswerRestored || w.wait == Wait::AnswerRestoredAgain))
      restored.push_back(w.window);
    return ends;
  });
  for (const os::Hwnd r : restored) MaximizeAgain(r);
}

// The wait that the event it waits for takes away; false when there is none.
inline bool Take(os::Hwnd h, Waiting& taken) {
  const Waiting* w = WaitOf(h);
  if (w == nullptr) return false;
  taken = *w;
  std::erase_if(g_state.waiting, [h](const Waiting& o) { return SameValue(o.window, h); });
  return true;
}

// The menu's 停止: flips the switch and forgets every window.
inline void Pause() {
  g_state.paused = !g_state.paused;
  g_state.registry.clear();
  Finish(End::Pause);
}

// ---- the decision ----

inline void Answered(os::Hwnd h, std::uint32_t, std::uintptr_t, std::intptr_t);

// Asks the window's program whether it answers, without waiting; the answer
// comes to Answered. True when the question went out.
inline bool Ask(os::Hwnd h) {
  return os::SendMessageCallbackW(h, os::WM_NULL, 0, 0, &Answered, 0);
}

// Whether the system cloaks the window; unknown counts as not.
inline bool Cloaked(os::Hwnd h) {
  const os::FarProc query = KeptFunction(g_windowAttribute);
  if (query == 0) return false;
  std::uint32_t value = 0;
  if (os::CallDwmGetWindowAttribute(query, h, os::DWMWA_CLOAKED, &value, sizeof value) < 0)
    return false;
  return value != 0;
}

enum class Decided { Otherwise, Cloaked };

// Decides window `h` itself: the filter, the registry, and the move, or for
// a maximized window the question that its move waits for. Cloaked when it
// would have been recorded while nobody could see it.
inline void DecideInto(os::Hwnd h, Decided& decided) {
  std::vector<std::u16string>& registry = g_state.registry;
  // The filter, with the whole identity.
  const Verdict verdict = TargetWindow(h);
  if (verdict == Verdict::Rejected) return Count(&Tally::rejected);
  if (!TopLevel(h)) return Count(&Tally::embedded);
  if (verdict == Verdict::Excluded) {
    Count(&Tally::excluded);
    if (g_recordBeforeExclusion && Find(registry, Key(h)) == -1) registry.push_back(Key(h));
    return;
  }
  // A window handled before: nothing more.
  const std::u16string key = Key(h);
  if (Find(registry, key) != -1) return Count(&Tally::repeated);
  // Nobody sees it: it is decided when it appears, if its event lets it wait.
  if (Cloaked(h)) {
    decided = Decided::Cloaked;
    return Count(&Tally::cloaked);
  }
  // Handled from here on, moved or not.
  registry.push_back(key);
  Finish(End::Recording, h);
  // Where the cursor is, and the two monitors.
  os::Point cursor;
  if (!os::GetCursorPos(&cursor)) return Count(&Tally::recorded);
  const int cursorIndex = MonitorIndexFromPoint(cursor);
  const int windowIndex = MonitorIndexFromWindow(h);
  if (cursorIndex == windowIndex || cursorIndex == -1) return Count(&Tally::recorded);
  os::Rect source, destination;
  if (!UsableWorkArea(windowIndex, source) || !UsableWorkArea(cursorIndex, destination))
    return Count(&Tally::recorded);
  if (os::IsZoomed(h)) {
    // The rest follows the answer, which must find the window as it is now.
    const os::Hwnd owner = os::GetWindow(h, os::GW_OWNER);
    if (Ask(h)) Begin({h, Wait::Answer, windowIndex, cursorIndex, owner});
    return Count(&Tally::asked);
  }
  const bool moved = MoveOnto(h, windowIndex, source, destination);
  Count(moved ? &Tally::moved : &Tally::recorded);
}

inline Decided Decide(os::Hwnd h) {
  Decided decided = Decided::Otherwise;
  DecideInto(h, decided);
  return decided;
}

// ---- the first show ----

// The rules of a waiting window's show, in order: the first that holds says
// what the show does.
enum class AtShow { WaitsOn, WaitsNoMore, Decides };
struct ShowRule {
  bool (*holds)(os::Hwnd);
  AtShow outcome;
  long Tally::*counted;
};
inline bool HiddenAgain(os::Hwnd m) {
  return !os::IsWindowVisible(m);
}
inline bool PutIntoAnother(os::Hwnd m) {
  return !TopLevel(m);
}
inline bool AnotherHasTheCaption(os::Hwnd m) {
  return GetCaptionedAncestor(m) != m;
}
inline bool Always(os::Hwnd) {
  return true;
}
inline constexpr ShowRule kShowRules[] = {
    // Shown and hidden again before this show was handled: the show still to
    // come is its real one.
    {HiddenAgain, AtShow::WaitsOn, &Tally::shownHidden},
    // Put into another window meanwhile: it is never decided.
    {PutIntoAnother, AtShow::WaitsNoMore, nullptr},
    // A caption-less pop-up: its captioned ancestor is another window (its
    // owner), which did not wait.
    {AnotherHasTheCaption, AtShow::WaitsNoMore, &Tally::shownCaptionless},
    // Its own captioned ancestor: decided as its creation would have been.
    {Always, AtShow::Decides, &Tally::shown},
};

inline void FirstShow(os::Hwnd m) {
  for (const ShowRule& rule : kShowRules) {
    if (!rule.holds(m)) continue;
    if (rule.counted) Count(rule.counted);
    if (rule.outcome == AtShow::WaitsOn) return;
    Waiting shown;
    Take(m, shown);
    if (rule.outcome == AtShow::Decides && Decide(m) == Decided::Cloaked) Begin({m, Wait::Uncloak});
    return;
  }
}

// ---- the uncloak ----

// The rules of a waiting window's uncloak, in order, as a show's: the first
// that holds says what it does.
enum class AtUncloak { WaitsForShow, WaitsNoMore, Decides };
struct UncloakRule {
  bool (*holds)(os::Hwnd);
  AtUncloak outcome;
  long Tally::*counted;
};
inline constexpr UncloakRule kUncloakRules[] = {
    // Uncloaked while hidden: it appears at its show.
    {HiddenAgain, AtUncloak::WaitsForShow, &Tally::uncloakedHidden},
    {PutIntoAnother, AtUncloak::WaitsNoMore, nullptr},
    {AnotherHasTheCaption, AtUncloak::WaitsNoMore, nullptr},
    // On screen now: decided as its creation would have been, with the
    // cursor where it is now; cloaked again by then, it waits on.
    {Always, AtUncloak::Decides, &Tally::uncloaked},
};

inline void Uncloaked(os::Hwnd m) {
  for (const UncloakRule& rule : kUncloakRules) {
    if (!rule.holds(m)) continue;
    if (rule.counted) Count(rule.counted);
    Waiting uncloaked;
    Take(m, uncloaked);
    if (rule.outcome == AtUncloak::WaitsForShow) return Begin({m, Wait::Show});
    if (rule.outcome == AtUncloak::Decides && Decide(m) == Decided::Cloaked) {
      Count(&Tally::cloakedAgain);
      Begin({m, Wait::Uncloak});
    }
    return;
  }
}

// The window's own creation event: a hidden window that is no child, is not
// put into another and is not recorded waits for its first show; one that
// the decision of this event found cloaked, itself its captioned ancestor,
// waits for its uncloak. Whatever the handle value waited for before is void.
inline void OwnCreation(os::Hwnd m, bool cloakedItself) {
  Finish(End::CreatedAgain, m);
  if (m == 0) return;
  if (cloakedItself) return Begin({m, Wait::Uncloak});
  const auto style = static_cast<std::uint32_t>(os::GetWindowLongW(m, os::GWL_STYLE));
  const bool waits = (style & os::WS_CHILD) == 0 && TopLevel(m) && !os::IsWindowVisible(m) &&
                     Find(g_state.registry, Key(m)) == -1;
  if (waits) Begin({m, Wait::Show});
}

// ---- the answer ----

// What an answer makes of a window that is still the one decided, by what it
// waits for and whether it finds the window maximized.
enum class AtAnswer {
  TakenOver,         // restored by its program: left to it
  FromNormalBounds,  // moved from the normal bounds its placement tells
  RestoreAgain,      // restored (once more) and asked again
  FromRectangle,     // moved from its rectangle, then maximized again
};
struct AnswerRule {
  Wait wait;
  AtAnswer maximized, restored;
  bool restoredByKelvaris;
};
inline constexpr AnswerRule kAnswerRules[] = {
    {Wait::Answer, AtAnswer::FromNormalBounds, AtAnswer::TakenOver, false},
    // Maximized still: the restore is not taken yet, or the window was
    // maximized again (Wine's X11 driver does so once, without a window
    // manager, for X events of its own maximize that were still waiting).
    {Wait::AnswerRestored, AtAnswer::RestoreAgain, AtAnswer::FromRectangle, true},
    // Maximized still after two restores: they are not taken yet, and will
    // give it the bounds of its rectangle, which its placement told.
    {Wait::AnswerRestoredAgain, AtAnswer::FromRectangle, AtAnswer::FromRectangle, true},
};

// Maximized again, as it was before Kelvaris restored it, unless it is
// hidden or minimized: a maximize would show it.
inline void MaximizeAgain(os::Hwnd h) {
  if (!os::IsWindowVisible(h) || os::IsIconic(h)) return;
  Count(&Tally::maximizedAgain);
  os::ShowWindowAsync(h, os::SW_SHOWMAXIMIZED);
}

// Restored, then asked again: its normal bounds are its bounds once the
// restore is taken. Maximized again at once when the question cannot go out,
// and when a second restore cannot be posted after the first.
inline void RestoreAndAsk(os::Hwnd h, Waiting w, Wait then) {
  if (!os::ShowWindowAsync(h, os::SW_RESTORE)) {
    if (w.wait == Wait::AnswerRestored) MaximizeAgain(h);
    return;
  }
  w.wait = then;
  if (Ask(h)) return Begin(w);
  os::ShowWindowAsync(h, os::SW_SHOWMAXIMIZED);
}

// What makes the window another than the one decided, if anything: gone or
// hidden (a restore would show it), put into another window, or given to
// another owner.
inline long Tally::*NoLongerTheWindowDecided(os::Hwnd h, const Waiting& w) {
  if (!os::IsWindowVisible(h)) return &Tally::hiddenBeforeAnswer;
  if (!TopLevel(h)) return &Tally::embeddedBeforeAnswer;
  if (os::GetWindow(h, os::GW_OWNER) != w.owner) return &Tally::reownedBeforeAnswer;
  return nullptr;
}

// Whether the monitor that holds most of `b` is the one at `index`: a
// maximized window is maximized there.
inline bool MostlyOn(const Bounds& b, int index) {
  const TMonitor* entry = Screen->Monitors(index);
  const os::Rect r{b.left, b.top, Wrap(std::int64_t{b.left} + b.width),
                   Wrap(std::int64_t{b.top} + b.height)};
  const bool on =
      entry != nullptr && os::MonitorFromRect(r, os::MONITOR_DEFAULTTONULL) == entry->Handle;
  if (!on) Count(&Tally::maximizedElsewhere);
  return on;
}

inline void Answered(os::Hwnd h, std::uint32_t, std::uintptr_t, std::intptr_t) {
  const Waiting* waiting = WaitOf(h);
  if (waiting == nullptr || waiting->wait == Wait::Show || waiting->wait == Wait::Uncloak)
    return;  // forgotten meanwhile
  Waiting w;
  Take(h, w);
  const AnswerRule& rule = *std::find_if(std::begin(kAnswerRules), std::end(kAnswerRules),
                                         [&w](const AnswerRule& r) { return r.wait == w.wait; });
  if (long Tally::*why = NoLongerTheWindowDecided(h, w)) {
    Count(why);
    if (why != &Tally::hiddenBeforeAnswer && rule.restoredByKelvaris) MaximizeAgain(h);
    return Count(&Tally::changed);
  }
  switch (os::IsZoomed(h) ? rule.maximized : rule.restored) {
    case AtAnswer::TakenOver:
      return Count(&Tally::changed);
    case AtAnswer::RestoreAgain:
      return RestoreAndAsk(h, w, Wait::AnswerRestoredAgain);
    case AtAnswer::FromRectangle:
      break;
    case AtAnswer::FromNormalBounds: {
      // Still on the monitor it was decided on, both work areas usable.
      os::Rect monitor, source, destination;
      if (MonitorIndexFromWindow(h) != w.windowIndex ||
          !MonitorAreas(w.windowIndex, monitor, source) ||
          !UsableWorkArea(w.cursorIndex, destination))
        return Count(&Tally::changed);
      Bounds normal;
      if (!NormalBounds(h, monitor, source, normal)) {
        Count(&Tally::askedAgain);
        return RestoreAndAsk(h, w, Wait::AnswerRestored);
      }
      // Restored, placed and maximized again, all posted, when the mapped
      // bounds land and are maximized on the cursor's monitor; the placement
      // only after a restore that was posted.
      const Bounds moved = Map(source, destination, normal);
      if (!SharesAPixel(moved, destination) || !MostlyOn(moved, w.cursorIndex))
        return Count(&Tally::recorded);
      if (!os::ShowWindowAsync(h, os::SW_RESTORE)) return Count(&Tally::recorded);
      PlaceAt(h, w.windowIndex, moved);
      os::ShowWindowAsync(h, os::SW_SHOWMAXIMIZED);
      return Count(&Tally::moved);
    }
  }
  // Restored by Kelvaris (or about to be, by the restores that wait): minimized
  // by its program meanwhile, it is left so.
  if (os::IsIconic(h)) return Count(&Tally::minimizedBeforeAnswer);
  // Moved from its rectangle when it is still on the monitor it was decided
  // on and lands, and maximized again in any case, as it was.
  Count(&Tally::fromRectangle);
  os::Rect monitor, source, destination;
  Bounds bounds;
  bool moved = MonitorIndexFromWindow(h) == w.windowIndex &&
               MonitorAreas(w.windowIndex, monitor, source) &&
               UsableWorkArea(w.cursorIndex, destination) && GetWindowBounds(h, bounds);
  if (moved) {
    const Bounds to = Map(source, destination, bounds);
    moved = SharesAPixel(to, destination) && MostlyOn(to, w.cursorIndex);
    if (moved) PlaceAt(h, w.windowIndex, to);
  }
  Count(moved ? &Tally::moved : &Tally::recorded);
  os::ShowWindowAsync(h, os::SW_SHOWMAXIMIZED);
}

// ---- the intake ----

inline void Destruction(os::Hwnd m) {
  const int index = Find(g_state.registry, Key(m));
  if (index != -1) g_state.registry.erase(g_state.registry.begin() + index);
  Finish(End::Destruction, m);
}

// The gate is asked for the events it passes, the pause switch first, then
// the monitor count; shut by the count, it ends every wait.
inline bool GateOpen() {
  if (g_state.paused) return false;
  if (Screen != nullptr && Screen->MonitorCount() > 1) return true;
  Finish(End::GateShut);
  return false;
}

inline void WinEventProc(os::HookHandle, std::uint32_t event, os::Hwnd hwnd, std::int32_t idObject,
                         std::int32_t idChild, std::uint32_t, std::uint32_t) {
  const bool itself = idObject == 0 && idChild == 0;  // OBJID_WINDOW, CHILDID_SELF
  if (event == os::EVENT_OBJECT_CREATE) {
    if (!GateOpen()) return;
    const os::Hwnd ancestor = GetCaptionedAncestor(hwnd);
    const bool cloaked = Decide(ancestor) == Decided::Cloaked;
    if (itself) OwnCreation(hwnd, cloaked && ancestor == hwnd);
  } else if (event == os::EVENT_OBJECT_DESTROY) {
    if (GateOpen()) Destruction(hwnd);
  } else if (event == os::EVENT_OBJECT_SHOW) {
    // A show of a window that waits for none ends before the gate.
    if (itself && Awaits(hwnd, Wait::Show) && GateOpen()) FirstShow(hwnd);
  } else if (event == os::EVENT_OBJECT_UNCLOAKED) {
    // So does an uncloak of a window that waits for none.
    if (itself && Awaits(hwnd, Wait::Uncloak) && GateOpen()) Uncloaked(hwnd);
  }
}

}  // namespace decisionreference
