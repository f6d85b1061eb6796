// Win32 binding: system metrics and monitors.
#include "os.h"

#include <windows.h>

#include <cstdint>

// Two 16-byte rectangles and two 4-byte fields make 40, the default cbSize of os::MonitorInfo;
// GetMonitorInfoW below refuses a different size.
static_assert(sizeof(MONITORINFO) == 40, "MONITORINFO is the 40-byte structure");

namespace os {
namespace {

HMONITOR ToHmonitor(Hmonitor monitor) {
  return reinterpret_cast<HMONITOR>(monitor);
}
Hmonitor FromHmonitor(HMONITOR monitor) {
  return reinterpret_cast<Hmonitor>(monitor);
}

// EnumDisplayMonitors passes its callback a single LPARAM, so the caller's function and its
// context travel together behind one pointer.
struct EnumContext {
  MonitorReportFn report;
  void* context;
};

// Adapts the system's callback to the seam's: it unpacks the EnumContext and drops the DC and
// rectangle. Returning TRUE keeps the enumeration going, so `report` has no way to stop it early.
BOOL CALLBACK ReportMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* enumContext = reinterpret_cast<EnumContext*>(data);
  enumContext->report(enumContext->context, FromHmonitor(monitor));
  return TRUE;
}

// Coordinates stay signed, since a monitor left of or above the primary one has negative values.
Rect FromRECT(const RECT& r) {
  return Rect{static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top),
              static_cast<std::int32_t>(r.right), static_cast<std::int32_t>(r.bottom)};
}

// shcore's GetDpiForMonitor, bound at run time (Windows 8.1 on); the enum
// MONITOR_DPI_TYPE is passed as an int.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

// dwmapi's DwmGetWindowAttribute, bound at run time.
using DwmGetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);

}  // namespace

std::int32_t CallDwmGetWindowAttribute(FarProc fn, Hwnd hwnd, std::uint32_t attribute, void* value,
                                       std::uint32_t size) {
  // E_POINTER is negative as an HRESULT, so a missing export takes the caller's normal failure
  // path and `value` is not written.
  if (fn == 0) return static_cast<std::int32_t>(E_POINTER);
  return static_cast<std::int32_t>(reinterpret_cast<DwmGetWindowAttributeFn>(fn)(
      reinterpret_cast<HWND>(hwnd), attribute, value, size));
}

std::int32_t CallGetDpiForMonitor(FarProc fn, Hmonitor monitor, std::int32_t dpiType,
                                  std::uint32_t* dpiX, std::uint32_t* dpiY) {
  if (fn == 0) return static_cast<std::int32_t>(E_POINTER);
  // The call always gets valid pointers to these locals, which lets the caller pass null for
  // either axis.
  UINT x = 0, y = 0;
  const HRESULT hr = reinterpret_cast<GetDpiForMonitorFn>(fn)(ToHmonitor(monitor), dpiType, &x, &y);
  // The outputs are written even when the call fails, possibly with 0, so check the returned
  // HRESULT before dividing by or scaling with them.
  if (dpiX) *dpiX = x;
  if (dpiY) *dpiY = y;
  return static_cast<std::int32_t>(hr);
}

std::int32_t GetSystemMetrics(std::int32_t index) {
  return ::GetSystemMetrics(index);
}

Hmonitor MonitorFromPoint(Point point, std::uint32_t flags) {
  POINT p{point.X, point.Y};
  return FromHmonitor(::MonitorFromPoint(p, flags));
}

// With MONITOR_DEFAULTTONULL the result is 0 when the window touches no monitor; the other two
// defaults choose a fallback monitor.
Hmonitor MonitorFromWindow(Hwnd hwnd, std::uint32_t flags) {
  return FromHmonitor(::MonitorFromWindow(reinterpret_cast<HWND>(hwnd), flags));
}

Hmonitor MonitorFromRect(const Rect& rect, std::uint32_t flags) {
  const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
  return FromHmonitor(::MonitorFromRect(&r, flags));
}

bool EnumDisplayMonitors(MonitorReportFn report, void* context) {
  // A stack object is enough because EnumDisplayMonitors makes all its callbacks before it
  // returns.
  EnumContext enumContext{report, context};
  return ::EnumDisplayMonitors(nullptr, nullptr, ReportMonitor,
                               reinterpret_cast<LPARAM>(&enumContext)) != FALSE;
}

bool GetMonitorInfoW(Hmonitor monitor, MonitorInfo* info) {
  // Only the plain MONITORINFO is mirrored; a larger cbSize would let the
  // system write past it.
  if (info == nullptr || info->cbSize != sizeof(MONITORINFO)) return false;
  // The system fills a local structure, so `info` stays unchanged when the call fails, for example
  // because the monitor has been disconnected.
  MONITORINFO mi{};
  mi.cbSize = sizeof(MONITORINFO);
  if (!::GetMonitorInfoW(ToHmonitor(monitor), &mi)) return false;
  info->rcMonitor = FromRECT(mi.rcMonitor);
  info->rcWork = FromRECT(mi.rcWork);
  info->dwFlags = mi.dwFlags;
  return true;
}

}  // namespace os
