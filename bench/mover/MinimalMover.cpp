// The benchmark's floor: the least a program can do for the same job as
// Kelvaris, measured beside it by scripts/bench-wine.sh. One out-of-context
// WinEvent hook on creation, destruction and show; the climb to the captioned
// ancestor; the filter's steps in their order (title, visible, text length,
// minimized, enabled, rectangle, size), the rectangle read once for the
// filter and the move; a registry of handled windows; the
// top-level test; the exclusion table, with the process image asked only for
// the row that names one; the mapping between the two work areas; the first
// show of a window made hidden; the move posted, twice where the landing
// monitor has another scale. No pause, no menu, no sweep of its lists, no
// answer awaited from a maximized window's program: none of them costs
// anything per creation event. A tray icon, so the script sees it started.
// Never packaged.
// The program's own mapping (MapBoundsToWorkArea); os.h goes
// before windows.h, as in the binding.
#include "main.h"
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <string>
#include <unordered_set>

namespace {

std::unordered_set<std::uint32_t> g_handled;
std::unordered_set<std::uint32_t> g_waiting;
HWND g_desktop = nullptr;
using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
DpiForMonitor g_dpiForMonitor = nullptr;

std::uint32_t Key(HWND h) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h));
}

HWND Climb(HWND h) {
  for (HWND parent = GetParent(h); parent != nullptr; parent = GetParent(h)) {
    const auto style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    if ((style & (WS_VISIBLE | WS_CAPTION)) == (WS_VISIBLE | WS_CAPTION)) return h;
    h = parent;
  }
  return h;
}

enum class Verdict { Target, Hidden, Other };

// `r` its rectangle, for the move: read once.
Verdict Filter(HWND h, wchar_t (&title)[261], RECT& r) {
  GetWindowTextW(h, title, 260);
  if (h == nullptr || lstrcmpW(title, L"Program Manager") == 0) return Verdict::Other;
  if (!IsWindowVisible(h)) return Verdict::Hidden;
  if (GetWindowTextLengthW(h) <= 0 || IsIconic(h) || !IsWindowEnabled(h)) return Verdict::Other;
  if (!GetWindowRect(h, &r) || (r.left == -32000 && r.top == -32000)) return Verdict::Other;
  if (r.left > 9999 || r.top > 9999 || r.left < -9999 || r.top < -9999) return Verdict::Other;
  if (r.bottom - r.top < GetSystemMetrics(SM_CYSIZE) ||
      r.right - r.left < GetSystemMetrics(SM_CXSIZE))
    return Verdict::Other;
  return Verdict::Target;
}

bool TopLevel(HWND h) {
  if (g_desktop == nullptr) g_desktop = GetDesktopWindow();
  return GetAncestor(h, GA_PARENT) == g_desktop;
}

bool ImageIsExplorer(HWND h) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const bool ok = QueryFullProcessImageNameW(process, 0, path, &size) != 0;
  CloseHandle(process);
  const wchar_t* name = wcsrchr(path, L'\\');
  return ok && lstrcmpiW(name ? name + 1 : path, L"explorer.exe") == 0;
}

bool Excluded(HWND h, const wchar_t* title) {
  wchar_t cls[257] = {};
  GetClassNameW(h, cls, 256);
  const std::wstring t = title, c = cls;
  if (c == L"Ghost") return true;
  if (c == L"Button" && t == L"\u30B9\u30BF\u30FC\u30C8") return ImageIsExplorer(h);
  return (c == L"ViewControlClass" &&
          t ==
              L"\u8868\u793A\u30B9\u30E9\u30A4\u30C0\u30FC \u30B3\u30F3\u30C8\u30ED\u30FC\u30EB") ||
         (c == L"SysDragImage" && t == L"Drag") ||
         (c == L"DV2ControlHost" && (t == L"\u30B9\u30BF\u30FC\u30C8 \u30E1\u30CB\u30E5\u30FC" ||
                                     t == L"\u30B8\u30E3\u30F3\u30D7 \u30EA\u30B9\u30C8")) ||
         (c == L"VANUITooltip" && t == L"View Available Networks (Tooltip)");
}

os::Rect R(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

bool DpisDiffer(HMONITOR a, HMONITOR b) {
  if (a == b || g_dpiForMonitor == nullptr) return false;
  UINT ax = 0, ay = 0, bx = 0, by = 0;
  if (g_dpiForMonitor(a, 0, &ax, &ay) < 0 || g_dpiForMonitor(b, 0, &bx, &by) < 0) return false;
  return ax != bx || ay != by;
}

bool Lands(const WindowBounds& b, const os::Rect& a) {
  return b.Width > 0 && b.Height > 0 && b.Left < a.Right &&
         std::int64_t{b.Left} + b.Width > a.Left && b.Top < a.Bottom &&
         std::int64_t{b.Top} + b.Height > a.Top;
}

void Place(HWND h, const WindowBounds& b) {
  SetWindowPos(h, nullptr, b.Left, b.Top, b.Width, b.Height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

// Verdict::Hidden when it was turned away for being hidden.
Verdict Decide(HWND h) {
  wchar_t title[261] = {};
  RECT r;
  const Verdict v = Filter(h, title, r);
  if (v != Verdict::Target) return v;
  if (g_handled.count(Key(h)) != 0 || !TopLevel(h) || Excluded(h, title)) return Verdict::Other;
  g_handled.insert(Key(h));
  g_waiting.erase(Key(h));
  POINT cursor;
  if (!GetCursorPos(&cursor)) return Verdict::Target;
  HMONITOR to = MonitorFromPoint(cursor, MONITOR_DEFAULTTONULL);
  HMONITOR from = MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST);
  if (to == nullptr || to == from) return Verdict::Target;
  MONITORINFO fi{}, ti{};
  fi.cbSize = ti.cbSize = sizeof fi;
  if (!GetMonitorInfoW(from, &fi) || !GetMonitorInfoW(to, &ti)) return Verdict::Target;
  const os::Rect source = R(fi.rcWork), destination = R(ti.rcWork);
  if (source.Right <= source.Left || source.Bottom <= source.Top ||
      destination.Right <= destination.Left || destination.Bottom <= destination.Top)
    return Verdict::Target;
  const bool zoomed = IsZoomed(h);
  WindowBounds b;
  if (zoomed) {
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    if (!GetWindowPlacement(h, &p)) return Verdict::Target;
    const LONG dx = fi.rcWork.left - fi.rcMonitor.left, dy = fi.rcWork.top - fi.rcMonitor.top;
    r = {p.rcNormalPosition.left + dx, p.rcNormalPosition.top + dy, p.rcNormalPosition.right + dx,
         p.rcNormalPosition.bottom + dy};
  }
  b = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  const WindowBounds moved = MapBoundsToWorkArea(source, destination, b);
  if (!Lands(moved, destination)) return Verdict::Target;
  const RECT landing{moved.Left, moved.Top, moved.Left + moved.Width, moved.Top + moved.Height};
  const bool twice = DpisDiffer(from, MonitorFromRect(&landing, MONITOR_DEFAULTTONEAREST));
  if (zoomed && !ShowWindowAsync(h, SW_RESTORE)) return Verdict::Target;
  Place(h, moved);
  if (twice) Place(h, moved);
  if (zoomed) ShowWindowAsync(h, SW_SHOWMAXIMIZED);
  return Verdict::Target;
}

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND h, LONG object, LONG child, DWORD, DWORD) {
  const bool itself = object == OBJID_WINDOW && child == CHILDID_SELF;
  if (event == EVENT_OBJECT_SHOW) {
    if (!itself || g_waiting.count(Key(h)) == 0) return;
  }
  if (GetSystemMetrics(SM_CMONITORS) < 2) {
    g_waiting.clear();
    return;
  }
  if (event == EVENT_OBJECT_DESTROY) {
    g_handled.erase(Key(h));
    g_waiting.erase(Key(h));
  } else if (event == EVENT_OBJECT_SHOW) {
    if (!IsWindowVisible(h)) return;  // hidden again: its real show is still to come
    const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    if (!TopLevel(h) || (GetParent(h) != nullptr && (style & WS_CAPTION) != WS_CAPTION) ||
        Decide(h) != Verdict::Hidden)
      g_waiting.erase(Key(h));
  } else if (event == EVENT_OBJECT_CREATE) {
    const HWND a = Climb(h);
    const Verdict v = Decide(a);
    if (!itself || h == nullptr) return;
    g_waiting.erase(Key(h));
    bool hidden = v == Verdict::Hidden;
    if (a != h) {
      const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
      hidden = (style & (WS_CHILD | WS_VISIBLE)) == 0;
    }
    if (hidden && g_handled.count(Key(h)) == 0 && TopLevel(h)) g_waiting.insert(Key(h));
  }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using Awareness = HRESULT(WINAPI*)(int);
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  if (HMODULE shcore = LoadLibraryW((std::wstring(system) + L"\\shcore.dll").c_str())) {
    if (auto aware = reinterpret_cast<Awareness>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness"))))
      aware(2);  // per monitor, as Kelvaris's manifest says
    g_dpiForMonitor = reinterpret_cast<DpiForMonitor>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"KelvarisMinimalMover";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Minimal mover", 0, 0, 0, 0, 0, nullptr,
                                nullptr, instance, nullptr);
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window;
  icon.uID = 1;
  icon.uFlags = NIF_ICON | NIF_TIP;
  icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  lstrcpyW(icon.szTip, L"Minimal mover");
  Shell_NotifyIconW(NIM_ADD, &icon);
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, nullptr, &OnEvent, 0,
                                       0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  UnhookWinEvent(hook);
  Shell_NotifyIconW(NIM_DELETE, &icon);
  return 0;
}
