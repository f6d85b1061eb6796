// A console tool for the Wine tests: looks at and pokes windows of any
// process from outside, as the shell or another program would.
//
//   winctl query HWND            rect=L,T,R,B zoomed= iconic= visible= enabled=
//                                pid= class= title= (one a line; title UTF-8)
//                                placement=L,T,R,B show= flags= max=X,Y
//                                (GetWindowPlacement from outside)
//   winctl find [--class C] [--title T]   first top-level match, decimal HWND
//   winctl list [CLASS]          every top-level window (of class CLASS) and its
//                                children: "HWND parent pid visible L T R B class"
//   winctl foreground            the foreground window: "HWND pid title" (title
//                                UTF-8); exit 1 when there is none
//   winctl at X Y                WindowFromPoint: "HWND pid class" of the window
//                                that takes mouse input there
//   winctl notify HWND create|destroy|show|HEX [window|caret|HEX]
//                                NotifyWinEvent(event, hwnd, object, 0); the
//                                object is OBJID_WINDOW unless given
//   winctl flood HWND EVENT OBJECT N
//                                N such events one after the other, then a
//                                marker: a window of this process on a
//                                monitor away from the cursor, shown (with
//                                its SHOW event) and given a child; exit 0
//                                once it is moved onto the cursor's monitor
//                                (every event before it handled), 1 if not
//                                within 60 s
//   winctl showstart MS PROGRAM [ARGS...]
//                                starts the program and waits up to MS for
//                                its first visible top-level window with a
//                                caption; prints "HWND PID L T R B" as seen
//                                then, and raises EVENT_OBJECT_SHOW for it,
//                                as Windows does at the show and Wine 8 does not
//   winctl events FILE           logs every window event of any process
//                                from create to location change
//                                (0x8000-0x800B) of an object OBJID_WINDOW,
//                                CHILDID_SELF, until it
//                                is ended: "MS EVENT HWND PID" a line (MS
//                                since it started, EVENT in hex), "ready"
//                                first, once its hook is set
//   winctl end PID               TerminateProcess of a Windows process
//   winctl ping HWND [MS]        SendMessageTimeout(WM_NULL): exit 0 when the
//                                window's thread answers within MS (2000)
//   winctl answertimes HWND N    N rounds of SendMessageTimeout(WM_NULL,
//                                SMTO_ABORTIFHUNG, 2000 ms), one after the
//                                other: "min median p99 max" in microseconds
//   winctl broadcast NAME        PostMessage(HWND_BROADCAST, RegisterWindowMessage(NAME))
//   winctl close HWND            PostMessage(WM_CLOSE), as a polite taskkill does
//   winctl escape CLASS          posts Esc pressed and let go (WM_KEYDOWN, WM_KEYUP)
//                                to the first visible top-level window of class
//                                CLASS, as the keyboard would to the one with the
//                                focus (one press: a second one is a second Esc);
//                                exit 1 when there is none
//   winctl monitors              "index L T R B workL workT workR workB primary"
//   winctl cursor                "X Y"
//   winctl setcursor X Y         SetCursorPos(X, Y)
//   winctl monitorat X Y         MonitorFromPoint (no default): "L T R B" of
//                                its monitor, exit 1 on none
//   winctl menuink stop|close [LEVEL]
//                                pixels darker than LEVEL (0-255, default 128)
//                                of the menu text drawn black on white in the
//                                menu font: "regular N bold M"
//
// Where the system raises EVENT_OBJECT_SHOW itself (Wine 10, Windows), the
// desktop sets KELVARIS_SYSTEM_SHOW=1 and no show is raised here, the
// flood's own events aside (they are its subject).
//
// Exit codes: 0 done, 1 not found or failed, 2 bad usage.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

bool SystemRaisesShow() {
  wchar_t v[8] = {};
  return GetEnvironmentVariableW(L"KELVARIS_SYSTEM_SHOW", v, 8) == 1 && v[0] == L'1';
}

// Raises the show event Windows raises, where the system does not.
void RaiseShow(HWND hwnd) {
  if (!SystemRaisesShow()) NotifyWinEvent(EVENT_OBJECT_SHOW, hwnd, OBJID_WINDOW, CHILDID_SELF);
}

std::string Utf8(const wchar_t* s, int n = -1) {
  int len = WideCharToMultiByte(CP_UTF8, 0, s, n, nullptr, 0, nullptr, nullptr);
  if (len <= 0) return {};
  std::string out(len, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, n, out.data(), len, nullptr, nullptr);
  if (n < 0) out.pop_back();  // the terminator counted by -1
  return out;
}

bool ParseHwnd(const wchar_t* s, HWND& hwnd) {
  wchar_t* end = nullptr;
  unsigned long long v = std::wcstoull(s, &end, 0);
  if (end == s || *end != 0) return false;
  hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(v));
  return true;
}

int Query(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    std::fprintf(stderr, "no window %llu\n",
                 static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
    return 1;
  }
  RECT r{};
  GetWindowRect(hwnd, &r);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t cls[256] = {};
  GetClassNameW(hwnd, cls, 256);
  wchar_t title[512] = {};
  GetWindowTextW(hwnd, title, 512);
  std::printf("rect=%ld,%ld,%ld,%ld\nzoomed=%d\niconic=%d\nvisible=%d\nenabled=%d\npid=%lu\n",
              r.left, r.top, r.right, r.bottom, IsZoomed(hwnd) ? 1 : 0, IsIconic(hwnd) ? 1 : 0,
              IsWindowVisible(hwnd) ? 1 : 0, IsWindowEnabled(hwnd) ? 1 : 0, pid);
  std::printf("class=%s\ntitle=%s\n", Utf8(cls).c_str(), Utf8(title).c_str());
  // As another process sees it: Wine answers only inside the window's own
  // process, and gives the others its window rectangle.
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (GetWindowPlacement(hwnd, &wp)) {
    const RECT& n = wp.rcNormalPosition;
    std::printf("placement=%ld,%ld,%ld,%ld show=%u flags=%u max=%ld,%ld\n", n.left, n.top, n.right,
                n.bottom, wp.showCmd, wp.flags, wp.ptMaxPosition.x, wp.ptMaxPosition.y);
  }
  return 0;
}

struct ListFilter {
  const wchar_t* cls;
  HWND parent;
};

BOOL CALLBACK PrintWindow(HWND hwnd, LPARAM data) {
  const auto& filter = *reinterpret_cast<const ListFilter*>(data);
  wchar_t cls[256] = {};
  GetClassNameW(hwnd, cls, 256);
  if (!filter.cls || !std::wcscmp(filter.cls, cls)) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    std::printf("%llu %llu %lu %d %ld %ld %ld %ld %s\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)),
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(filter.parent)), pid,
                IsWindowVisible(hwnd) ? 1 : 0, r.left, r.top, r.right, r.bottom, Utf8(cls).c_str());
  }
  if (!filter.parent) {
    ListFilter children{filter.cls, hwnd};
    EnumChildWindows(hwnd, PrintWindow, reinterpret_cast<LPARAM>(&children));
  }
  return TRUE;
}

// What `winctl escape` posts to: the first visible window of one class.
struct Escapes {
  const wchar_t* cls;
  int count;
};

BOOL CALLBACK PostEscape(HWND h, LPARAM p) {
  auto& escapes = *reinterpret_cast<Escapes*>(p);
  wchar_t cls[256] = {};
  GetClassNameW(h, cls, 256);
  if (std::wcscmp(cls, escapes.cls) || !IsWindowVisible(h)) return TRUE;
  if (PostMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0x00010001) &&
      PostMessageW(h, WM_KEYUP, VK_ESCAPE, 0xC0010001))
    ++escapes.count;
  return escapes.count == 0;
}

bool ParseEvent(const wchar_t* what, DWORD& event) {
  if (!std::wcscmp(what, L"create")) {
    event = EVENT_OBJECT_CREATE;
  } else if (!std::wcscmp(what, L"destroy")) {
    event = EVENT_OBJECT_DESTROY;
  } else if (!std::wcscmp(what, L"show")) {
    event = EVENT_OBJECT_SHOW;
  } else {
    wchar_t* end = nullptr;
    event = static_cast<DWORD>(std::wcstoul(what, &end, 16));
    if (end == what || *end != 0) return false;
  }
  return true;
}

bool ParseObject(const wchar_t* what, LONG& object) {
  if (!std::wcscmp(what, L"window")) {
    object = OBJID_WINDOW;
  } else if (!std::wcscmp(what, L"caret")) {
    object = OBJID_CARET;
  } else {
    wchar_t* end = nullptr;
    object = static_cast<LONG>(std::wcstoul(what, &end, 16));
    if (end == what || *end != 0) return false;
  }
  return true;
}

// Delivers what has arrived for this thread's windows (moves by Kelvaris
// among them) for up to `ms`, or until `done`.
template <typename Done>
bool PumpUntil(Done done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

struct MonitorSearch {
  HMONITOR avoid;
  RECT found;
  bool any;
};

BOOL CALLBACK OtherMonitor(HMONITOR monitor, HDC, LPRECT rect, LPARAM data) {
  auto& search = *reinterpret_cast<MonitorSearch*>(data);
  if (monitor == search.avoid) return TRUE;
  search.found = *rect;
  search.any = true;
  return FALSE;
}

// A window on a monitor away from the cursor that Kelvaris must move: once
// it has, every event raised before the marker's has been handled.
int Marker() {
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return 1;
  HMONITOR target = MonitorFromPoint(cursor, MONITOR_DEFAULTTONULL);
  MonitorSearch search{target, {}, false};
  EnumDisplayMonitors(nullptr, nullptr, OtherMonitor, reinterpret_cast<LPARAM>(&search));
  if (!target || !search.any) {
    std::fprintf(stderr, "no monitor away from the cursor\n");
    return 1;
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KelvarisWinctlMarker";
  RegisterClassExW(&wc);
  HWND marker = CreateWindowExW(0, wc.lpszClassName, L"Kelvaris marker", WS_OVERLAPPEDWINDOW,
                                search.found.left + 100, search.found.top + 100, 300, 200, nullptr,
                                nullptr, wc.hInstance, nullptr);
  if (!marker) return 1;
  ShowWindow(marker, SW_SHOWNOACTIVATE);
  RaiseShow(marker);
  CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE, 8, 8, 80, 24, marker, nullptr,
                  wc.hInstance, nullptr);
  const bool moved =
      PumpUntil([&] { return MonitorFromWindow(marker, MONITOR_DEFAULTTONULL) == target; }, 60000);
  if (!moved) std::fprintf(stderr, "the marker was not moved\n");
  return moved ? 0 : 1;
}

int Flood(HWND hwnd, DWORD event, LONG object, long n) {
  for (long i = 0; i < n; ++i) NotifyWinEvent(event, hwnd, object, CHILDID_SELF);
  return Marker();
}

struct ProcessWindow {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK ShownWindowOf(HWND hwnd, LPARAM data) {
  auto& search = *reinterpret_cast<ProcessWindow*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search.pid || !IsWindowVisible(hwnd)) return TRUE;
  if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) return TRUE;
  search.found = hwnd;
  return FALSE;
}

int ShowStart(DWORD ms, int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 0; i < argc; ++i) {
    if (i) line += L' ';
    line += argv[i];
  }
  // The program's standard handles go to NUL, and this tool's own are not
  // inherited: under Wine the program would otherwise hold this tool's output
  // pipe open, and a caller reading that pipe to its end would wait for it.
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
    SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    std::fprintf(stderr, "cannot start %ls\n", line.c_str());
    return 1;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ProcessWindow search{pi.dwProcessId, nullptr};
  const ULONGLONG end = GetTickCount64() + ms;
  // Polled often: the rectangle must be the one the program gave, before any
  // move by Kelvaris.
  while (!search.found && GetTickCount64() < end) {
    EnumWindows(ShownWindowOf, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(2);
  }
  if (!search.found) {
    std::printf("none %lu\n", pi.dwProcessId);
    return 1;
  }
  RECT r{};
  GetWindowRect(search.found, &r);
  RaiseShow(search.found);
  std::printf("%llu %lu %ld %ld %ld %ld\n",
              static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(search.found)),
              pi.dwProcessId, r.left, r.top, r.right, r.bottom);
  return 0;
}

BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  int& index = *reinterpret_cast<int*>(data);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfoW(monitor, &mi)) {
    std::printf("%d %ld %ld %ld %ld %ld %ld %ld %ld %d\n", index, mi.rcMonitor.left,
                mi.rcMonitor.top, mi.rcMonitor.right, mi.rcMonitor.bottom, mi.rcWork.left,
                mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom,
                (mi.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0);
  }
  ++index;
  return TRUE;
}

// Counts the pixels darker than mid-grey when the text is drawn black on
// white in the system's menu font, regular and bold: a screenshot of a menu
// item can then tell which weight the menu used.
long Ink(HDC dc, HBITMAP bmp, const void* bits, int w, int h, const LOGFONTW& lf,
         const wchar_t* text, int level) {
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text, -1, &all, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX);
  GdiFlush();
  long dark = 0;
  const auto* px = static_cast<const unsigned char*>(bits);
  for (int i = 0; i < w * h; ++i) {
    const unsigned char* p = px + 4 * i;  // B, G, R, x
    if (p[0] * 114 + p[1] * 587 + p[2] * 299 < level * 1000) ++dark;
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteObject(font);
  return dark;
}

int MenuInk(const wchar_t* which, int level) {
  const wchar_t* text = nullptr;
  if (!std::wcscmp(which, L"stop")) {
    text = L"\u505C\u6B62";
  } else if (!std::wcscmp(which, L"close")) {
    text = L"\u7D42\u4E86";
  } else {
    return 2;
  }
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) return 1;
  constexpr int w = 200, h = 60;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!dc || !bmp) return 1;
  LOGFONTW regular = ncm.lfMenuFont;
  regular.lfWeight = FW_NORMAL;
  LOGFONTW bold = ncm.lfMenuFont;
  bold.lfWeight = FW_BOLD;
  long r = Ink(dc, bmp, bits, w, h, regular, text, level);
  long b = Ink(dc, bmp, bits, w, h, bold, text, level);
  DeleteObject(bmp);
  DeleteDC(dc);
  std::printf("regular %ld bold %ld\n", r, b);
  return 0;
}

HANDLE g_eventLog = INVALID_HANDLE_VALUE;
ULONGLONG g_eventsSince = 0;

void CALLBACK LogEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                       DWORD) {
  if (object != OBJID_WINDOW || child != CHILDID_SELF || !hwnd) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);  // 0 once the window is gone
  char line[96];
  const int n =
      std::snprintf(line, sizeof line, "%llu %lx %llu %lu\n", GetTickCount64() - g_eventsSince,
                    event, static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)), pid);
  DWORD written = 0;
  WriteFile(g_eventLog, line, static_cast<DWORD>(n), &written, nullptr);
}

// Each line is written at once (no buffer), so a reader sees every event
// handled so far.
int Events(const wchar_t* path) {
  g_eventLog = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_eventLog == INVALID_HANDLE_VALUE) return 1;
  g_eventsSince = GetTickCount64();
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_LOCATIONCHANGE, nullptr,
                                       LogEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
  if (!hook) return 1;
  DWORD written = 0;
  WriteFile(g_eventLog, "ready\n", 6, &written, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  UnhookWinEvent(hook);
  CloseHandle(g_eventLog);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: winctl query HWND | find [--class C] [--title T] |\n"
               "       notify HWND EVENT [OBJECT] | flood HWND EVENT OBJECT N |\n"
               "       showstart MS PROGRAM [ARGS...] | end PID |\n"
               "       ping HWND [MS] | list [CLASS] | at X Y | foreground |\n"
               "       broadcast NAME | close HWND | monitors | cursor | setcursor X Y |\n"
               "       menuink stop|close [LEVEL] | events FILE\n");
  return 2;
}

// Per-monitor DPI aware (V2) where the system has it, so that on a desktop
// of monitors at different DPIs every coordinate is in pixels, as Kelvaris
// (per-monitor aware) sees it; elsewhere nothing changes.
void BePerMonitorAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (set) set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));  // PER_MONITOR_AWARE_V2
}

// "HANDLE PID TEXT": a window, its process and a text of it.
void PrintWindowLine(HWND h, const wchar_t* text) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  std::printf("%llu %lu %s\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)), pid,
              Utf8(text).c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  BePerMonitorAware();
  if (argc < 2) return Usage();
  std::wstring cmd = argv[1];
  HWND hwnd = nullptr;
  if (cmd == L"query" && argc == 3) {
    if (!ParseHwnd(argv[2], hwnd)) return Usage();
    return Query(hwnd);
  }
  if (cmd == L"notify" && (argc == 4 || argc == 5)) {
    DWORD event = 0;
    LONG object = OBJID_WINDOW;
    if (!ParseHwnd(argv[2], hwnd) || !ParseEvent(argv[3], event)) return Usage();
    if (argc == 5 && !ParseObject(argv[4], object)) return Usage();
    NotifyWinEvent(event, hwnd, object, CHILDID_SELF);
    return 0;
  }
  if (cmd == L"flood" && argc == 6) {
    DWORD event = 0;
    LONG object = 0;
    const long n = std::wcstol(argv[5], nullptr, 10);
    if (!ParseHwnd(argv[2], hwnd) || !ParseEvent(argv[3], event) || !ParseObject(argv[4], object) ||
        n < 0)
      return Usage();
    return Flood(hwnd, event, object, n);
  }
  if (cmd == L"showstart" && argc >= 4) {
    return ShowStart(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)), argc - 3, argv + 3);
  }
  if (cmd == L"end" && argc == 3) {
    HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, std::wcstoul(argv[2], nullptr, 10));
    if (!p) return 1;
    const BOOL ok = TerminateProcess(p, 1);
    CloseHandle(p);
    return ok ? 0 : 1;
  }
  if (cmd == L"find") {
    const wchar_t* cls = nullptr;
    const wchar_t* title = nullptr;
    for (int i = 2; i + 1 < argc; i += 2) {
      if (!std::wcscmp(argv[i], L"--class")) {
        cls = argv[i + 1];
      } else if (!std::wcscmp(argv[i], L"--title")) {
        title = argv[i + 1];
      } else {
        return Usage();
      }
    }
    if (argc % 2 != 0) return Usage();
    hwnd = FindWindowW(cls, title);
    if (!hwnd) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
    return 0;
  }
  if (cmd == L"ping" && (argc == 3 || argc == 4)) {
    if (!ParseHwnd(argv[2], hwnd) || !IsWindow(hwnd)) return Usage();
    UINT ms = argc == 4 ? static_cast<UINT>(std::wcstoul(argv[3], nullptr, 10)) : 2000;
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, ms, &result)) return 0;
    std::fprintf(stderr, "no answer within %u ms\n", ms);
    return 1;
  }
  if (cmd == L"answertimes" && argc == 4) {
    if (!ParseHwnd(argv[2], hwnd) || !IsWindow(hwnd)) return Usage();
    const int n = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    if (n < 1) return Usage();
    LARGE_INTEGER frequency, t0, t1;
    QueryPerformanceFrequency(&frequency);
    std::vector<long long> us;
    for (int i = 0; i < n; ++i) {
      DWORD_PTR result = 0;
      QueryPerformanceCounter(&t0);
      if (!SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result)) return 1;
      QueryPerformanceCounter(&t1);
      us.push_back((t1.QuadPart - t0.QuadPart) * 1000000 / frequency.QuadPart);
    }
    std::sort(us.begin(), us.end());
    std::printf("%lld %lld %lld %lld\n", us.front(), us[us.size() / 2], us[us.size() * 99 / 100],
                us.back());
    return 0;
  }
  if (cmd == L"broadcast" && argc == 3) {
    UINT msg = RegisterWindowMessageW(argv[2]);
    if (!msg) return 1;
    return PostMessageW(HWND_BROADCAST, msg, 0, 0) ? 0 : 1;
  }
  if (cmd == L"escape" && argc == 3) {
    Escapes escapes{argv[2], 0};
    EnumWindows(PostEscape, reinterpret_cast<LPARAM>(&escapes));
    return escapes.count ? 0 : 1;
  }
  if (cmd == L"close" && argc == 3) {
    if (!ParseHwnd(argv[2], hwnd) || !IsWindow(hwnd)) return 1;
    return PostMessageW(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  if (cmd == L"monitors" && argc == 2) {
    int index = 0;
    return EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, reinterpret_cast<LPARAM>(&index))
               ? 0
               : 1;
  }
  if (cmd == L"list" && (argc == 2 || argc == 3)) {
    ListFilter filter{argc == 3 ? argv[2] : nullptr, nullptr};
    EnumWindows(PrintWindow, reinterpret_cast<LPARAM>(&filter));
    return 0;
  }
  if (cmd == L"at" && argc == 4) {
    POINT p{std::wcstol(argv[2], nullptr, 10), std::wcstol(argv[3], nullptr, 10)};
    hwnd = WindowFromPoint(p);
    if (!hwnd) return 1;
    wchar_t cls[256] = {};
    GetClassNameW(hwnd, cls, 256);
    PrintWindowLine(hwnd, cls);
    return 0;
  }
  if (cmd == L"foreground" && argc == 2) {
    hwnd = GetForegroundWindow();
    if (!hwnd) return 1;
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    PrintWindowLine(hwnd, title);
    return 0;
  }
  if (cmd == L"monitorat" && argc == 4) {
    POINT p{std::wcstol(argv[2], nullptr, 10), std::wcstol(argv[3], nullptr, 10)};
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    HMONITOR m = MonitorFromPoint(p, MONITOR_DEFAULTTONULL);
    if (!m || !GetMonitorInfoW(m, &mi)) return 1;
    std::printf("%ld %ld %ld %ld\n", mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right,
                mi.rcMonitor.bottom);
    return 0;
  }
  if (cmd == L"setcursor" && argc == 4)
    return SetCursorPos(std::wcstol(argv[2], nullptr, 10), std::wcstol(argv[3], nullptr, 10)) ? 0
                                                                                              : 1;
  if (cmd == L"cursor" && argc == 2) {
    POINT p{};
    if (!GetCursorPos(&p)) return 1;
    std::printf("%ld %ld\n", p.x, p.y);
    return 0;
  }
  if (cmd == L"events" && argc == 3) return Events(argv[2]);
  if (cmd == L"menuink" && (argc == 3 || argc == 4)) {
    int level = argc == 4 ? static_cast<int>(std::wcstol(argv[3], nullptr, 10)) : 128;
    if (level < 1 || level > 255) return Usage();
    int rc = MenuInk(argv[2], level);
    return rc == 2 ? Usage() : rc;
  }
  return Usage();
}
