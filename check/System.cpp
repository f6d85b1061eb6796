/*
 * Gathers facts about the machine the check runs on and puts them into words: Windows and Wine
 * versions, elevation, program files, monitors, running processes. What several callers need is
 * kept in globals, the rest is read anew at each call. DetectWine must run before WindowsVersion,
 * which quotes what it found, and ReadMonitors before any function that turns a window, point or
 * rectangle into a monitor's index. Functions that some systems lack are looked up at run time,
 * and a fact that cannot be read becomes an empty string, a zero or a plain phrase, not an error.
 */
#include "System.h"

#include <tlhelp32.h>

#include <cstring>

#include "Console.h"
#include "Handles.h"
#include "Report.h"

namespace check {

bool g_onWine = false;
std::wstring g_wineVersion;
unsigned g_major = 0, g_minor = 0, g_build = 0;  // Windows' version, from RtlGetVersion
// The three lists run parallel: one index means the same monitor in all of them, so entries must
// be added or removed together.
std::vector<Monitor> g_monitors;
std::vector<HMONITOR> g_monitorHandles;
std::vector<std::wstring> g_monitorNames;  // the system's device names: \\.\DISPLAY1
int g_systemDpi = 96;

// Only Wine's ntdll exports wine_get_version, so finding the export is the test. The version is
// appended to the global, so this is meant to run once.
void DetectWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto version = reinterpret_cast<const char* (*)()>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
  if (version) {
    g_onWine = true;
    const char* v = version();
    // The step through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // wide character.
    for (; v && *v; ++v) g_wineVersion += static_cast<wchar_t>(static_cast<unsigned char>(*v));
  }
}

std::wstring SystemDirectory() {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  // On success n leaves out the terminating null; when the buffer is too small, n is the size
  // needed. So n must lie below MAX_PATH for the buffer to hold a path.
  return n && n < MAX_PATH ? std::wstring(buf, n) : std::wstring();
}

// A DLL of the system that the check does not import (it imports only
// kernel32, user32, gdi32 and msvcrt), from the system directory only.
HMODULE SystemLibrary(const wchar_t* name) {
  std::wstring dir = SystemDirectory();
  return dir.empty() ? nullptr : LoadLibraryW((dir + L"\\" + name).c_str());
}

namespace {

// Reads one value of Windows' CurrentVersion key into `data` (at most
// `size` bytes); its type, or REG_NONE where it cannot be read. advapi32
// is loaded for it, as the check does not import it.
DWORD CurrentVersionValue(const wchar_t* name, void* data, DWORD size) {
  HMODULE advapi = SystemLibrary(L"advapi32.dll");
  using Open = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
  using Query = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  using Close = LONG(WINAPI*)(HKEY);
  // All three functions must be found before the key is opened, so that an opened key can also be
  // closed.
  auto open = Bound<Open>(advapi, "RegOpenKeyExW");
  auto query = Bound<Query>(advapi, "RegQueryValueExW");
  auto close = Bound<Close>(advapi, "RegCloseKey");
  DWORD type = REG_NONE;
  HKEY key = nullptr;
  if (open && query && close &&
      open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ,
           &key) == ERROR_SUCCESS) {
    // A value larger than the buffer makes the query fail too, and then the caller gets REG_NONE
    // and must not use the data.
    if (query(key, name, nullptr, &type, static_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
      type = REG_NONE;
    close(key);
  }
  if (advapi) FreeLibrary(advapi);
  return type;
}

}  // namespace

// The revision of the build (its updates: UBR), 0 where the registry has none.
DWORD Revision() {
  DWORD value = 0;
  return CurrentVersionValue(L"UBR", &value, sizeof value) == REG_DWORD ? value : 0;
}

// The release's name (22H2, say) from the registry, empty where it has none.
std::wstring ReleaseName() {
  // DisplayVersion comes first because later releases leave ReleaseId at an old value; releases
  // before DisplayVersion have only ReleaseId.
  for (const wchar_t* name : {L"DisplayVersion", L"ReleaseId"}) {
    wchar_t buf[64] = {};
    // A registry string may be stored without its null. The buffer starts zeroed and the query is
    // offered 126 of its 128 bytes, so the last character stays null.
    if (CurrentVersionValue(name, buf, sizeof buf - sizeof(wchar_t)) == REG_SZ && buf[0])
      return buf;
  }
  return L"";
}

// Whether the check runs elevated (and so the Kelvaris it starts): "yes",
// "no", or empty where the system cannot say (before Vista's token).
std::wstring Elevated() {
  HMODULE advapi = SystemLibrary(L"advapi32.dll");
  using OpenToken = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
  using GetInfo = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD, PDWORD);
  auto openToken = Bound<OpenToken>(advapi, "OpenProcessToken");
  auto getInfo = Bound<GetInfo>(advapi, "GetTokenInformation");
  std::wstring out;
  HANDLE opened = nullptr;
  if (openToken && getInfo && openToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) {
    Owned token(opened);
    DWORD elevated = 0, size = 0;
    // A system that does not know this class of information fails the call, and the answer stays
    // empty instead of turning into "no".
    if (getInfo(token.Get(), 20 /* TokenElevation */, &elevated, sizeof elevated, &size))
      out = elevated ? L"yes" : L"no";
  }
  if (advapi) FreeLibrary(advapi);
  return out;
}

// Also fills g_major, g_minor and g_build, which stay 0 if the version cannot be had. Build 19045
// with revision 3803 and release 22H2 gives "Windows 10.0 build 19045.3803 (10) 22H2".
std::wstring WindowsVersion() {
  struct Info {
    ULONG size, major, minor, build, platform;
    WCHAR csd[128];
  } info{};
  info.size = sizeof info;
  // RtlGetVersion reports the real version, where GetVersionEx answers according to the program's
  // manifest. It needs the size field set beforehand and returns 0 on success.
  auto get = reinterpret_cast<LONG(WINAPI*)(Info*)>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (!get || get(&info) != 0) return L"Windows (version unknown)";
  g_major = info.major;
  g_minor = info.minor;
  g_build = info.build;
  std::wstring name;
  if (info.major == 6 && info.minor == 0) name = L" (Vista)";
  if (info.major == 6 && info.minor == 1) name = L" (7)";
  if (info.major == 6 && info.minor == 2) name = L" (8)";
  if (info.major == 6 && info.minor == 3) name = L" (8.1)";
  // Windows 11 still calls itself 10.0, so only the build number tells the two apart.
  if (info.major == 10) name = info.build >= 22000 ? L" (11)" : L" (10)";
  std::wstring s = L"Windows " + std::to_wstring(info.major) + L"." + std::to_wstring(info.minor) +
                   L" build " + std::to_wstring(info.build);
  DWORD revision = Revision();
  if (revision) s += L"." + std::to_wstring(revision);
  s += name;
  std::wstring release = ReleaseName();
  if (!release.empty()) s += L" " + release;
  if (info.csd[0]) s += std::wstring(L", ") + info.csd;
  if (g_onWine) s += L", under Wine " + g_wineVersion;
  return s;
}

// A 64-bit build needs no question to the system. A 32-bit one asks whether it runs under WOW64,
// and counts as plain 32-bit where the function is missing or fails.
std::wstring OwnBitness() {
  if (sizeof(void*) == 8) return L"64-bit";
  BOOL wow = FALSE;
  auto isWow = reinterpret_cast<BOOL(WINAPI*)(HANDLE, PBOOL)>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
  if (isWow && isWow(GetCurrentProcess(), &wow) && wow) return L"32-bit, on 64-bit Windows";
  return L"32-bit";
}

// What a person can tell a build by: the version resource, the machine of
// its PE header, its size and date. Read from the file, with no DLL beyond
// kernel32.
std::wstring FileVersion(const std::wstring& path) {
  // Mapped as data, the file runs no code, and a program of another bitness can be read as well.
  HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return L"";
  std::wstring out;
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
  HGLOBAL g = r ? LoadResource(m, r) : nullptr;
  const auto* p = g ? static_cast<const BYTE*>(LockResource(g)) : nullptr;
  DWORD size = r ? SizeofResource(m, r) : 0;
  // The fixed version block follows a header and a padded key, so its signature is searched for in
  // steps of four bytes near the start. The 52 bytes are the whole block, which must fit within
  // the resource.
  for (DWORD i = 0; p && i + 52 <= size && i < 256; i += 4) {
    DWORD signature;
    memcpy(&signature, p + i, 4);
    if (signature != 0xFEEF04BD) continue;
    DWORD ms, ls;
    memcpy(&ms, p + i + 8, 4);
    memcpy(&ls, p + i + 12, 4);
    out = std::to_wstring(HIWORD(ms)) + L"." + std::to_wstring(LOWORD(ms)) + L"." +
          std::to_wstring(HIWORD(ls)) + L"." + std::to_wstring(LOWORD(ls));
    break;
  }
  FreeLibrary(m);
  return out;
}

std::wstring PeMachine(const std::wstring& path) {
  Owned f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, 0, nullptr));
  if (!f) return L"unreadable";
  BYTE head[4096];
  DWORD got = 0;
  ReadFile(f.Get(), head, sizeof head, &got, nullptr);
  f.Reset();
  // 64 bytes is the length of the DOS header, whose last field, at offset 60, holds the position
  // of the PE signature.
  if (got < 64 || head[0] != 'M' || head[1] != 'Z') return L"not a program";
  DWORD pe;
  memcpy(&pe, head + 60, 4);
  if (pe + 6 > got || memcmp(head + pe, "PE\0\0", 4) != 0) return L"not a program";
  WORD machine;
  memcpy(&machine, head + pe + 4, 2);
  if (machine == 0x14C) return L"32-bit";
  if (machine == 0x8664) return L"64-bit";
  // Other machines are given in decimal: 0xAA64 reads "machine 43620".
  return L"machine " + std::to_wstring(machine);
}

std::wstring DescribeExe(const std::wstring& path) {
  std::wstring s;
  std::wstring version = FileVersion(path);
  s += version.empty() ? L"no version resource" : L"version " + version;
  s += L", " + PeMachine(path);
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) {
    unsigned long long size =
        (static_cast<unsigned long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    SYSTEMTIME t{};
    FileTimeToSystemTime(&a.ftLastWriteTime, &t);
    wchar_t date[64];
    swprintf(date, 64, L"%04u-%02u-%02u %02u:%02u UTC", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute);
    s += L", " + std::to_wstring(size) + L" bytes, dated " + date;
  }
  return s;
}

std::wstring ModuleDir() {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
  std::wstring p(buf, n);
  size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : p.substr(0, slash);
}

std::wstring FullPath(const std::wstring& p) {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetFullPathNameW(p.c_str(), MAX_PATH * 4, buf, nullptr);
  // A path that cannot be resolved, or is too long for the buffer, is returned as it came. The
  // file need not exist.
  return n && n < MAX_PATH * 4 ? std::wstring(buf, n) : p;
}

// Called by EnumDisplayMonitors once per monitor. One whose details cannot be read enters none of
// the lists, which keeps their indices aligned; returning TRUE carries the enumeration on.
BOOL CALLBACK CollectMonitor(HMONITOR h, HDC, LPRECT, LPARAM) {
  MONITORINFOEXW info{};
  // This size tells the system that the larger structure, with room for the device name, is to be
  // filled.
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(h, &info)) return TRUE;
  g_monitorNames.emplace_back(info.szDevice);
  Monitor m;
  m.area = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
  m.work = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
  m.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  g_monitors.push_back(m);
  g_monitorHandles.push_back(h);
  return TRUE;
}

// Appends to the lists without emptying them, so a second call would enter the monitors twice.
void ReadMonitors() {
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, 0);
  // Each monitor's own DPI exists from Windows 8.1 on (shcore); before it,
  // every monitor has the system's.
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // From the system directory only: the check is often run from a folder
  // of downloads, where a planted shcore.dll would be found first.
  HMODULE shcore = SystemLibrary(L"shcore.dll");
  auto getDpi = shcore ? reinterpret_cast<GetDpi>(
                             reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                       : nullptr;
  HDC screen = GetDC(nullptr);
  int systemDpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  g_systemDpi = systemDpi;
  for (size_t i = 0; i < g_monitors.size(); ++i) {
    UINT x = 0, y = 0;
    // Type 0 asks for the effective DPI, the one scaling uses. A monitor that gives none gets the
    // system's.
    if (getDpi && getDpi(g_monitorHandles[i], 0, &x, &y) == S_OK && x > 0)
      g_monitors[i].dpi = static_cast<int>(x);
    else
      g_monitors[i].dpi = systemDpi;
  }
  // Only now, since getDpi points into this library and the loop calls it.
  if (shcore) FreeLibrary(shcore);
}

// A window outside every monitor counts for the nearest one, so -1 means that the monitor found is
// not in the list.
int MonitorIndexOfWindow(HWND h) {
  HMONITOR m = MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST);
  for (size_t i = 0; i < g_monitorHandles.size(); ++i)
    if (g_monitorHandles[i] == m) return static_cast<int>(i);
  return -1;
}

// Tests a planned cursor point against the system's own view, which can differ from the monitor's
// rectangle. The note stays empty when p is returned because it agrees or lies on no known
// monitor.
Point AgreedCursorPoint(Point p, std::wstring& note) {
  note.clear();
  const int index = MonitorOfPoint(g_monitors, p);
  if (index < 0 || size_t(index) >= g_monitorHandles.size()) return p;
  auto agrees = [&](Point q) {
    return MonitorFromPoint(POINT{q.x, q.y}, MONITOR_DEFAULTTONULL) == g_monitorHandles[index];
  };
  if (agrees(p)) return p;
  // The first candidate the system places on the same monitor wins, and the note tells where the
  // cursor went and why.
  for (const Point& q : CursorCandidates(g_monitors[index])) {
    if (!agrees(q)) continue;
    note = L"the cursor was put at " + std::to_wstring(q.x) + L"," + std::to_wstring(q.y) +
           L": the system finds " + Nth(index) + L" there but not at " + std::to_wstring(p.x) +
           L"," + std::to_wstring(p.y) + L", inside its rectangle";
    return q;
  }
  // With no agreeing point, p is returned after all; only the note shows that the cursor may not
  // land on that monitor.
  note = L"the system finds " + Nth(index) + L" under none of its points (" +
         Show(g_monitors[index].area) + L")";
  return p;
}

// Unlike the lookup by window, a rectangle that touches no monitor gives -1. One that spans
// several belongs to the monitor holding its largest part.
int MonitorIndexOfRect(const Rect& r) {
  RECT rect{r.left, r.top, r.right, r.bottom};
  HMONITOR m = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
  for (size_t i = 0; i < g_monitorHandles.size(); ++i)
    if (m && g_monitorHandles[i] == m) return static_cast<int>(i);
  return -1;
}

// Indices count from 0, the names people read from 1: index 0 is "monitor 1".
std::wstring Nth(int index) {
  return L"monitor " + std::to_wstring(index + 1);
}

// The running processes' file names.
std::vector<std::wstring> ProcessNames() {
  std::vector<std::wstring> names;
  Owned snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return names;
  PROCESSENTRY32W e{};
  // Process32FirstW fails unless the structure's size is set first.
  e.dwSize = sizeof e;
  // Names come without a path, and a program running twice is listed twice.
  for (BOOL ok = Process32FirstW(snap.Get(), &e); ok; ok = Process32NextW(snap.Get(), &e))
    names.emplace_back(e.szExeFile);
  return names;
}

}  // namespace check
