// What KelvarisCheck tells of the system it runs on, for its header: the
// Windows version, elevation, the exes' versions and bitness, the monitors
// with their DPI, and the processes running.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Mapping.h"
#include "Plan.h"

namespace check {

// What the check reads of the system at its start (DetectWine,
// WindowsVersion and ReadMonitors, which main.cpp's start-up alone calls),
// and only reads after.
extern bool g_onWine;
extern std::wstring g_wineVersion;
extern unsigned g_major, g_minor, g_build;  // Windows' version, from RtlGetVersion
extern std::vector<Monitor> g_monitors;
extern std::vector<HMONITOR> g_monitorHandles;
extern std::vector<std::wstring> g_monitorNames;  // the system's device names
extern int g_systemDpi;

void DetectWine();
std::wstring SystemDirectory();
// A DLL of the system that the check does not import, from the system directory only.
HMODULE SystemLibrary(const wchar_t* name);

template <class F>
F Bound(HMODULE m, const char* name) {
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

DWORD Revision();
std::wstring ReleaseName();
std::wstring Elevated();
// "Windows 10.0 build 19045.3803 (10) 22H2"; sets g_major, g_minor and g_build.
std::wstring WindowsVersion();
std::wstring OwnBitness();
std::wstring FileVersion(const std::wstring& path);
// "32-bit", "64-bit", from the PE header.
std::wstring PeMachine(const std::wstring& path);
std::wstring DescribeExe(const std::wstring& path);
std::wstring ModuleDir();
std::wstring FullPath(const std::wstring& p);
// Fills g_monitors, g_monitorHandles, g_monitorNames and g_systemDpi.
void ReadMonitors();
// The system's monitor of a window (nearest), as an index of g_monitors, or -1.
int MonitorIndexOfWindow(HWND h);
// Where the cursor is put to be on the monitor whose rectangle holds `p`:
// `p` itself, unless the system's own lookup finds another monitor or none
// there; then the first of the monitor's candidates where it finds that
// one. Kelvaris asks the same lookup, so a case needs a point where the two
// agree. `note` says where the cursor went instead, empty when at `p`.
Point AgreedCursorPoint(Point p, std::wstring& note);
// The system's monitor of a rectangle (the one it meets most), or -1 where
// it meets none: for a place seen earlier, where the window may be no more.
int MonitorIndexOfRect(const Rect& r);
std::wstring Nth(int index);
// The running processes' file names.
std::vector<std::wstring> ProcessNames();

}  // namespace check
