// Window rectangles and monitor indexes.
#include <cstdint>

#include "Constants.h"
#include "Orvel.h"
#include "Wrap32.h"
#include "Screen.h"
#include "os.h"

namespace {

// Where Windows reports a minimized window; only both coordinates together
// mean "minimized", a window may well sit at x = -32000 alone.
constexpr std::int32_t kMinimizedPosition = -32000;

// Scans the whole list and keeps the last position whose entry is the one
// the lookup found. The lookup may rebuild the list; once the list ends
// before `count`, the scan ends too.
template <typename Lookup>
int ScanMonitorList(int missing, Lookup lookup) {
  if (Screen == nullptr) return missing;
  const int count = Screen->MonitorCount();
  if (count < 1) return missing;
  // One lookup names the monitor for every position: asked again at each,
  // the system names the same one, so a second question decides nothing.
  TMonitor* found = lookup();
  int result = missing;
  for (int i = 0; i < count; ++i) {
    TMonitor* entry = Screen->Monitors(i);
    if (entry == nullptr) break;
    if (found == entry) result = i;
  }
  return result;
}

// shcore's GetDpiForMonitor, loaded at the first move that asks and kept:
// loading and freeing it at every move would cost more than the move itself.
KeptFunction g_dpiForMonitor;
// dwmapi's DwmGetWindowAttribute, kept likewise: asked at every decision.
KeptFunction g_dwmGetWindowAttribute;

}  // namespace

bool IsCloaked(os::Hwnd window) {
  const os::FarProc fn = KeptSystemFunction(
      g_dwmGetWindowAttribute, kelvaris::kDesktopWindowManagerLibrary, "DwmGetWindowAttribute");
  if (fn == 0) return false;
  std::uint32_t cloaked = 0;
  if (os::CallDwmGetWindowAttribute(fn, window, os::DWMWA_CLOAKED, &cloaked, sizeof cloaked) < 0)
    return false;
  return cloaked != 0;
}

void UnloadDesktopWindowManagerLibrary() {
  UnloadKeptFunction(g_dwmGetWindowAttribute);
}

bool MonitorDpisDiffer(os::Hmonitor a, os::Hmonitor b) {
  if (a == b) return false;
  const os::FarProc fn =
      KeptSystemFunction(g_dpiForMonitor, kelvaris::kShellScalingLibrary, "GetDpiForMonitor");
  if (fn == 0) return false;
  std::uint32_t ax = 0, ay = 0, bx = 0, by = 0;
  if (os::CallGetDpiForMonitor(fn, a, os::MDT_EFFECTIVE_DPI, &ax, &ay) < 0) return false;
  if (os::CallGetDpiForMonitor(fn, b, os::MDT_EFFECTIVE_DPI, &bx, &by) < 0) return false;
  return ax != bx || ay != by;
}

void UnloadShellScalingLibrary() {
  UnloadKeptFunction(g_dpiForMonitor);
}

bool GetWindowRectValid(os::Hwnd window, os::Rect& rect) {
  if (!os::GetWindowRect(window, &rect)) return false;
  return !(rect.Left == kMinimizedPosition && rect.Top == kMinimizedPosition);
}

bool GetWindowBounds(os::Hwnd window, std::int32_t& Left, std::int32_t& Top, std::int32_t& Width,
                     std::int32_t& Height) {
  os::Rect rect;
  if (!GetWindowRectValid(window, rect)) return false;
  Left = rect.Left;
  Top = rect.Top;
  Width = Sub(rect.Right, rect.Left);
  Height = Sub(rect.Bottom, rect.Top);
  return true;
}

int MonitorIndexFromPoint(os::Point point) {
  return ScanMonitorList(
      -1, [point] { return Screen->MonitorFromPoint(point, TMonitorDefaultTo::mdNull); });
}

int MonitorIndexFromWindow(os::Hwnd window) {
  return ScanMonitorList(
      0, [window] { return Screen->MonitorFromWindow(window, TMonitorDefaultTo::mdNearest); });
}
