#include "Desk.h"

#include "Console.h"
#include "Judge.h"
#include "Report.h"
#include "System.h"

namespace check {

namespace {

BOOL CALLBACK CollectTopLevel(HWND h, LPARAM p) {
  reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
  return TRUE;
}

Bounds BoundsNow(HWND h, bool& ok) {
  RECT r{};
  ok = GetWindowRect(h, &r) != 0;
  return BoundsOf(Rect{r.left, r.top, r.right, r.bottom});
}

// The window is still the one recorded: a handle can be reused by another.
bool Same(HWND h, DWORD pid) {
  DWORD now = 0;
  return IsWindow(h) && GetWindowThreadProcessId(h, &now) && now == pid;
}

// Its title as the report names it. InternalGetWindowText sends nothing,
// so a program that does not answer holds nothing up.
std::wstring TitleOf(HWND h) {
  wchar_t text[256] = {};
  int n = InternalGetWindowText(h, text, 256);
  return ShortTitle(std::wstring(text, n > 0 ? n : 0));
}

}  // namespace

void Desk::Record() {
  windows_.clear();
  std::vector<HWND> all;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&all));
  const DWORD self = GetCurrentProcessId();
  for (HWND h : all) {
    Window w;
    w.h = h;
    if (!GetWindowThreadProcessId(h, &w.pid) || w.pid == self || !IsWindowVisible(h)) continue;
    bool ok = false;
    w.before = BoundsNow(h, ok);
    if (!ok) continue;
    w.zoomed = IsZoomed(h) != 0;
    w.iconic = IsIconic(h) != 0;
    w.monitor = MonitorIndexOfRect(RectOf(w.before));
    windows_.push_back(w);
  }
}

std::vector<std::wstring> Desk::PutBack() {
  struct Moved {
    const Window* w;
    Bounds now;
    int to;  // Kelvaris' move to this monitor, or -1
  };
  std::vector<Moved> moved;
  for (const Window& w : windows_) {
    if (!Same(w.h, w.pid)) continue;  // closed by its program meanwhile
    bool ok = false;
    Bounds now = BoundsNow(w.h, ok);
    if (!ok || now == w.before) continue;
    // A maximized or minimized window is not placed by its rectangle.
    int to = w.zoomed || w.iconic || IsZoomed(w.h) || IsIconic(w.h)
                 ? -1
                 : KelvarisMovedTo(g_monitors, w.monitor, w.before, now);
    moved.push_back({&w, now, to});
    // Posted to the window's own thread, which takes it in order: a
    // program that does not answer holds the check up no longer.
    if (to >= 0)
      SetWindowPos(w.h, nullptr, w.before.left, w.before.top, w.before.width, w.before.height,
                   SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  }
  // Quietly: a second Ctrl-C must not cut the putting back short.
  auto back = [](const Window& w) {
    bool ok = false;
    return !Same(w.h, w.pid) || (BoundsNow(w.h, ok) == w.before && ok);
  };
  auto allBack = [&] {
    for (const Moved& m : moved)
      if (m.to >= 0 && !back(*m.w)) return false;
    return true;
  };
  for (double deadline = NowMs() + 1000; !allBack() && NowMs() < deadline;) PumpQuietly(10);
  std::vector<std::wstring> lines;
  lines.push_back(L"Windows of other programs open before the run: " +
                  std::to_wstring(windows_.size()) +
                  (moved.empty() ? L"; none moved during it." : L"; moved during it:"));
  for (const Moved& m : moved) {
    const Window& w = *m.w;
    std::wstring line = L"  " + TitleOf(w.h) + L" from " + Show(w.before) + L" to " + Show(m.now);
    if (w.zoomed || w.iconic || IsZoomed(w.h) || IsIconic(w.h)) {
      lines.push_back(line + L": maximized or minimized, not put back by the check");
      continue;
    }
    if (m.to < 0) {
      lines.push_back(line + L": not Kelvaris' mapping; left where it is");
      continue;
    }
    bool ok = false;
    Bounds end = BoundsNow(w.h, ok);
    lines.push_back(
        line + L" (Kelvaris' move to " + Nth(m.to) + L"): " +
        (back(w) ? L"put back" : L"could not be put back; it is at " + (ok ? Show(end) : L"?")));
  }
  return lines;
}

}  // namespace check
