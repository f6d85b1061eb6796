// The simulated desktop's monitors: metrics, monitor lookups by point and by
// window, enumeration and monitor information.
//
// Lookups follow Windows: a rectangle holds its left and top edges but not its
// right and bottom ones; a window belongs to the monitor it overlaps most;
// the fallbacks pick the nearest monitor or the primary one (the monitor at
// the origin).
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "Sim.h"

namespace simdesk {
namespace {

std::string Hex(std::uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

bool Contains(const os::Rect& r, os::Point p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// Gap between [a0, a1) and [b0, b1) on one axis, 0 when they overlap.
std::int64_t Gap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  if (a1 <= b0) return b0 - a1;
  if (b1 <= a0) return a0 - b1;
  return 0;
}

// Squares and areas of 32-bit extents reach 2^64: wide enough for their sums.
using Wide = unsigned __int128;

// Squared distance between two rectangles (a point is a 1x1 rectangle).
Wide Distance2(const os::Rect& a, const os::Rect& b) {
  const Wide dx = static_cast<std::uint64_t>(Gap(a.Left, a.Right, b.Left, b.Right));
  const Wide dy = static_cast<std::uint64_t>(Gap(a.Top, a.Bottom, b.Top, b.Bottom));
  return dx * dx + dy * dy;
}

Wide OverlapArea(const os::Rect& a, const os::Rect& b) {
  const std::int64_t w = std::int64_t{std::min(a.Right, b.Right)} - std::max(a.Left, b.Left);
  const std::int64_t h = std::int64_t{std::min(a.Bottom, b.Bottom)} - std::max(a.Top, b.Top);
  return (w > 0 && h > 0) ? Wide{static_cast<std::uint64_t>(w)} * static_cast<std::uint64_t>(h) : 0;
}

os::Hmonitor Primary() {
  for (const Monitor& m : sim().monitors)
    if (m.rect.Left == 0 && m.rect.Top == 0) return m.handle;
  return sim().monitors.empty() ? 0 : sim().monitors.front().handle;
}

// The nearest monitor to `r`; on equal distance the one enumerated first.
os::Hmonitor Nearest(const os::Rect& r) {
  os::Hmonitor best = 0;
  Wide bestDistance = ~Wide{0};
  for (const Monitor& m : sim().monitors) {
    const Wide d = Distance2(m.rect, r);
    if (d < bestDistance) {
      bestDistance = d;
      best = m.handle;
    }
  }
  return best;
}

os::Hmonitor Fallback(const os::Rect& r, std::uint32_t flags) {
  switch (flags) {
    case os::MONITOR_DEFAULTTONEAREST:
      return Nearest(r);
    case os::MONITOR_DEFAULTTOPRIMARY:
      return Primary();
    default:
      return 0;
  }
}

}  // namespace

namespace {
// The monitor holding the largest part of `r`, else the fallback's.
os::Hmonitor MonitorOf(const os::Rect& r, std::uint32_t flags) {
  os::Hmonitor best = 0;
  Wide bestArea = 0;
  for (const Monitor& m : sim().monitors) {
    const Wide area = OverlapArea(m.rect, r);
    if (area > bestArea) {
      bestArea = area;
      best = m.handle;
    }
  }
  return best != 0 ? best : Fallback(r, flags);
}
}  // namespace

std::uint32_t Desktop::DpiAt(const os::Rect& r) const {
  const Monitor* best = nullptr;
  Wide bestArea = 0;
  for (const Monitor& m : monitors) {
    const Wide area = OverlapArea(m.rect, r);
    if (area > bestArea) {
      bestArea = area;
      best = &m;
    }
  }
  if (best == nullptr) {
    const os::Hmonitor nearest = Nearest(r);
    for (const Monitor& m : monitors)
      if (m.handle == nearest) best = &m;
  }
  return best ? best->dpi : 96;
}

os::Hmonitor Desktop::AddMonitor(os::Rect rect, os::Rect work) {
  Monitor m;
  m.handle = nextHmonitor++;
  m.rect = rect;
  m.work = work;
  monitors.push_back(m);
  return m.handle;
}

}  // namespace simdesk

namespace os {

using simdesk::sim;

std::int32_t GetSystemMetrics(std::int32_t index) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("GetSystemMetrics(" + std::to_string(index) + ")");
  if (simdesk::Fail("GetSystemMetrics")) return 0;
  auto it = sim().metrics.find(index);
  if (it != sim().metrics.end()) return it->second;
  switch (index) {
    case SM_CMONITORS:
      return static_cast<std::int32_t>(sim().monitors.size());
    case SM_CXSIZE:
    case SM_CYSIZE:
      return 18;  // caption buttons at 96 dpi
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    default:
      return 0;
  }
}

Hmonitor MonitorFromPoint(Point point, std::uint32_t flags) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("MonitorFromPoint(" + std::to_string(point.X) + "," + std::to_string(point.Y) + "," +
               std::to_string(flags) + ")");
  if (simdesk::Fail("MonitorFromPoint")) return 0;
  for (const simdesk::Monitor& m : sim().monitors)
    if (simdesk::Contains(m.rect, point)) return m.handle;
  return simdesk::Fallback(Rect{point.X, point.Y, point.X + 1, point.Y + 1}, flags);
}

Hmonitor MonitorFromWindow(Hwnd hwnd, std::uint32_t flags) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("MonitorFromWindow(" + simdesk::Hex(hwnd) + "," + std::to_string(flags) + ")");
  if (simdesk::Fail("MonitorFromWindow")) return 0;
  auto it = sim().windows.find(hwnd);
  if (it == sim().windows.end()) {
    // Windows answers an invalid handle with the primary monitor unless told
    // to answer none.
    return flags == MONITOR_DEFAULTTONULL ? 0 : simdesk::Primary();
  }
  // A minimized window belongs where it will be restored to.
  const simdesk::Window& w = it->second;
  return simdesk::MonitorOf(w.iconic ? w.restoredRect : w.rect, flags);
}

Hmonitor MonitorFromRect(const Rect& rect, std::uint32_t flags) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("MonitorFromRect(" + std::to_string(rect.Left) + "," + std::to_string(rect.Top) +
               "," + std::to_string(rect.Right) + "," + std::to_string(rect.Bottom) + "," +
               std::to_string(flags) + ")");
  if (simdesk::Fail("MonitorFromRect")) return 0;
  return simdesk::MonitorOf(rect, flags);
}

bool EnumDisplayMonitors(MonitorReportFn report, void* context) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("EnumDisplayMonitors()");
  if (simdesk::Fail("EnumDisplayMonitors", 87)) return false;  // ERROR_INVALID_PARAMETER
  // A copy: the report may change the desktop under test.
  const std::vector<simdesk::Monitor> monitors = sim().monitors;
  for (const simdesk::Monitor& m : monitors) report(context, m.handle);
  return true;
}

bool GetMonitorInfoW(Hmonitor monitor, MonitorInfo* info) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("GetMonitorInfoW(" + simdesk::Hex(monitor) + ")");
  if (simdesk::Fail("GetMonitorInfoW", 87)) return false;
  // Windows takes MONITORINFO (40) and MONITORINFOEXW (104) only.
  if (info == nullptr || (info->cbSize != 40 && info->cbSize != 104)) return false;
  for (const simdesk::Monitor& m : sim().monitors) {
    if (m.handle != monitor) continue;
    if (m.infoFails) return false;
    info->rcMonitor = m.rect;
    info->rcWork = m.work;
    info->dwFlags = (m.rect.Left == 0 && m.rect.Top == 0) ? 1u : 0u;  // MONITORINFOF_PRIMARY
    return true;
  }
  return false;  // a handle of a monitor that is gone
}

}  // namespace os
