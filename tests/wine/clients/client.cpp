// A window of another process for the Wine tests: an ordinary top-level
// window placed where the test says, shown, then given a child control, as
// real programs do after showing. It writes its window handle (decimal) to a
// file, since a GUI program's stdout is not reliably visible, and then takes
// commands through a file it polls, so a test can make it raise window events
// or report its state as the window itself sees it.
//
//   client.exe --out FILE [--cmd FILE] [--x X --y Y --w W --h H]
//              [--title TEXT | --untitled] [--class NAME]
//              [--maximized | --minimized | --hidden] [--disabled]
//              [--style HEX] [--exstyle HEX] [--no-child]
//              [--quiet-show | --raise-show]
//              [--title-kind long|surrogate|blanks]
//              [--exit-after-child | --hang-after-child MS]
//              [--hang-after-answer MS | --hide-before-answer |
//               --after-answer hide|minimize]
//              [--hang-after-answer MS | --hide-before-answer]
//              [--child-away MS]
//
// Hostile titles, made here since a command line cannot carry them whole:
// "long" is 10,000 characters, "surrogate" holds an unpaired high surrogate,
// "blanks" is nothing but spaces and a tab. --exit-after-child ends the
// process as soon as its child control exists (and the handle is reported);
// --hang-after-child stops answering messages for MS milliseconds from then.
// --hang-after-answer answers the first WM_NULL another thread sends to the
// window (as Kelvaris asks a maximized window's program) and then takes no
// message for MS milliseconds; --hide-before-answer hides the window when
// that WM_NULL comes and answers it only then, as a program that goes to
// the tray before it next takes messages. With --hang-after-answer, FILE.answered
// is written once the answer is given. --after-answer answers that WM_NULL and
// at once hides or minimizes the window itself, as a program that starts to
// the tray or minimized from its saved state, before it takes what Kelvaris
// sends after the answer.
// is written once the answer is given.
// --child-away makes a child control every MS milliseconds while the cursor
// is on another monitor than the window's, as a program open on a person's
// desk makes a tooltip or a control now and then; never while the cursor is
// on its own monitor, where Kelvaris would record the window and leave it.
// --hidden with --maximized or --minimized gives the state of the window's
// first show (the show command).
//
// Wine 8 raises no EVENT_OBJECT_SHOW of its own; Windows and Wine 10 raise it
// whenever a window becomes visible. So where the system raises none each
// ShowWindow here that makes the window visible is followed by
// NotifyWinEvent(EVENT_OBJECT_SHOW, hwnd, OBJID_WINDOW, CHILDID_SELF), as
// Windows would raise it. The desktop sets KELVARIS_SYSTEM_SHOW=1 where the
// system raises it; --quiet-show never raises it, --raise-show always does
// (for a test whose subject is the raised event).
//
// Commands, one a line, in the command file (written whole and renamed into
// place by the test); the replies go to FILE.reply, renamed into place too:
//   create    NotifyWinEvent(EVENT_OBJECT_CREATE, hwnd, OBJID_WINDOW, 0)
//   destroy   NotifyWinEvent(EVENT_OBJECT_DESTROY, hwnd, OBJID_WINDOW, 0)
//   child     creates another child control (Wine raises its CREATE event)
//   show      shows the window in the state the options gave (normal unless
//             --maximized or --minimized) and raises its SHOW event
//   hide      hides the window
//   move X Y  moves the window to X,Y itself (its own SetWindowPos, its size
//             kept, not activated)
//   title T   sets the window's title to T (UTF-8; "title" alone clears it)
//   report    "rect L T R B zoomed Z iconic I visible V enabled E placements P
//             normal L T R B monitor L T R B given L T R B landed MS": P the
//             times the window moved or changed size since it was reported
//             (WM_WINDOWPOSCHANGED without SWP_NOMOVE or SWP_NOSIZE),
//             normal its restored bounds
//             (GetWindowPlacement, which Wine answers only inside the
//             window's own process), monitor the rectangle of the monitor
//             it is on (MonitorFromWindow, nearest), given the bounds
//             another thread last moved it to (a sent message that moved and
//             sized it without changing its frame: a move by Kelvaris, not
//             its restore or maximize; 0 0 0 0 if none), landed the
//             milliseconds from the end of --hang-after-child to the last
//             placement another thread made (-1 if none since), requests
//             R the placements asked of the window since it was reported,
//             whether or not they changed it (WM_WINDOWPOSCHANGING that
//             neither shows, hides nor reframes it and keeps its z-order
//             and activation, as Kelvaris asks; a second placement at the
//             same bounds counts too)
//             and then "asked N": the WM_NULL messages other threads sent it
//   showlate  shows the window and hides it again, and only then raises the
//             show's event where the system raises none: the show's event
//             comes late, when the window is hidden again (where the system
//             raises it, it does so at the show, and the hide may or may not
//             come before it is handled)
//   minimize  minimizes the window (SW_MINIMIZE); restore restores it
//   popup     makes a hidden, titled, caption-less pop-up owned by the window,
//             over it, with a child control; replies "ok popup HWND"
//   popupshow shows that pop-up (not activated) and raises its SHOW event
//   hidden N  makes N more titled top-level windows that are never shown
//   shown N   makes N more titled top-level windows, each shown where the
//             main window is (without activation) and given a child
//   unhide    destroys the windows of "hidden" and "shown" (Wine 8 raises no
//             DESTROY event, Wine 10 does)
//   quit      ends the program
//
// With KELVARIS_CLIENT_TRACE set to a file name, the main window's
// WM_SYSCOMMAND, WM_WINDOWPOSCHANGED and WM_NULL are written there as they
// come (time, whether another thread sent it, flags, maximized, rectangle,
// normal bounds): how Wine's X11 driver and Kelvaris' requests interleave.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Options {
  std::wstring out;
  std::wstring cmd;
  int x = 100, y = 100, w = 640, h = 480;
  std::wstring title = L"Kelvaris test client";
  std::wstring className = L"KelvarisTestClient";
  int show = SW_SHOWNORMAL;
  bool hidden = false;
  bool showEvent = true;
  bool disabled = false;
  bool child = true;
  bool exitAfterChild = false;
  int hangMs = 0;
  int hangAfterAnswerMs = 0;
  bool hideBeforeAnswer = false;
  int afterAnswer = -1;  // the show command right after the first answer
  int childAwayMs = 0;
  DWORD style = WS_OVERLAPPEDWINDOW;
  DWORD exStyle = 0;
};

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 30;
constexpr UINT_PTR kAwayTimer = 2;

HWND g_main = nullptr;
int g_show = SW_SHOWNORMAL;  // the state the show command gives
bool g_showEvent = true;
std::vector<HWND> g_hidden;  // the windows of the "hidden" and "shown" commands
HWND g_popup = nullptr;      // the window of the "popup" command
int g_children = 0;
bool g_reported = false;  // the window was reported: placements count from here
int g_placements = 0;
int g_requests = 0;          // placements asked of the window, changed or not
RECT g_given{};              // the bounds another thread last gave the window
ULONGLONG g_awake = 0;       // when a --hang-after-child client took messages again
ULONGLONG g_lastPlaced = 0;  // when another thread last placed the window
std::wstring g_cmdFile;
int g_hangAfterAnswerMs = 0;
bool g_hideBeforeAnswer = false;
int g_afterAnswer = -1;
int g_asked = 0;  // WM_NULL messages other threads sent
std::wstring g_outFile;

// Writes the whole text to a temporary file and renames it into place, so a
// reader polling for the file never sees half of it.
bool WriteWhole(const std::wstring& path, const std::string& text) {
  std::wstring tmp = path + L".tmp";
  HANDLE f = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
  if (!ok || written != text.size()) return false;
  return MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool ReadWhole(const std::wstring& path, std::string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char buf[4096];
  DWORD got = 0;
  text.clear();
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
  CloseHandle(f);
  return true;
}

void AddChild(HWND parent) {
  // Staggered so each new control is distinct on screenshots.
  int top = 8 + 28 * (g_children % 8);
  CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 8, top, 80, 24,
                  parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + g_children)),
                  GetModuleHandleW(nullptr), nullptr);
  ++g_children;
}

// Shows the window and raises the event Windows would raise for it.
void Show(HWND hwnd, int how) {
  const bool wasVisible = IsWindowVisible(hwnd) != 0;
  ShowWindow(hwnd, how);
  if (g_showEvent && !wasVisible && IsWindowVisible(hwnd))
    NotifyWinEvent(EVENT_OBJECT_SHOW, hwnd, OBJID_WINDOW, CHILDID_SELF);
}

std::string Report(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(hwnd, &wp);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  const RECT& n = wp.rcNormalPosition;
  const RECT& m = mi.rcMonitor;
  char line[400];
  std::snprintf(
      line, sizeof line,
      "rect %ld %ld %ld %ld zoomed %d iconic %d visible %d enabled %d placements %d "
      "normal %ld %ld %ld %ld monitor %ld %ld %ld %ld given %ld %ld %ld %ld landed %lld "
      "requests %d asked %d\n",
      r.left, r.top, r.right, r.bottom, IsZoomed(hwnd) ? 1 : 0, IsIconic(hwnd) ? 1 : 0,
      IsWindowVisible(hwnd) ? 1 : 0, IsWindowEnabled(hwnd) ? 1 : 0, g_placements, n.left, n.top,
      n.right, n.bottom, m.left, m.top, m.right, m.bottom, g_given.left, g_given.top, g_given.right,
      g_given.bottom,
      g_awake && g_lastPlaced >= g_awake ? static_cast<long long>(g_lastPlaced - g_awake) : -1LL,
      g_requests, g_asked);
  return line;
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Windows of the main window's class that are never shown: each raises its
// own CREATE while hidden.
void MakeHidden(int n) {
  for (int i = 0; i < n; ++i) {
    wchar_t cls[256] = {};
    GetClassNameW(g_main, cls, 256);
    HWND h = CreateWindowExW(0, cls, L"Kelvaris hidden window", WS_OVERLAPPEDWINDOW, 100, 100, 300,
                             200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (h) g_hidden.push_back(h);
  }
}

// A drop-down or tooltip of the window: no caption, owned, made hidden, over
// its owner's normal bounds.
void MakePopup() {
  wchar_t cls[256] = {};
  GetClassNameW(g_main, cls, 256);
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(g_main, &wp);
  const RECT& r = wp.rcNormalPosition;
  g_popup =
      CreateWindowExW(0, cls, L"Kelvaris pop-up", WS_POPUP | WS_BORDER, r.left + 20, r.top + 20,
                      300, 200, g_main, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (g_popup) AddChild(g_popup);
}

// Ordinary windows that Kelvaris records as it sees them appear.
void MakeShown(int n) {
  wchar_t cls[256] = {};
  GetClassNameW(g_main, cls, 256);
  RECT r{};
  GetWindowRect(g_main, &r);
  for (int i = 0; i < n; ++i) {
    HWND h = CreateWindowExW(0, cls, L"Kelvaris shown window", WS_OVERLAPPEDWINDOW, r.left, r.top,
                             300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!h) continue;
    g_hidden.push_back(h);
    Show(h, SW_SHOWNOACTIVATE);
    AddChild(h);
  }
}

void RunCommands() {
  std::string text;
  if (!ReadWhole(g_cmdFile, text)) return;
  DeleteFileW(g_cmdFile.c_str());
  std::string reply;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    if (line == "create") {
      NotifyWinEvent(EVENT_OBJECT_CREATE, g_main, OBJID_WINDOW, CHILDID_SELF);
      reply += "ok create\n";
    } else if (line == "destroy") {
      NotifyWinEvent(EVENT_OBJECT_DESTROY, g_main, OBJID_WINDOW, CHILDID_SELF);
      reply += "ok destroy\n";
    } else if (line == "child") {
      AddChild(g_main);
      reply += "ok child\n";
    } else if (line == "show") {
      Show(g_main, g_show);
      reply += "ok show\n";
    } else if (line.rfind("move ", 0) == 0) {
      int x = 0, y = 0;
      if (std::sscanf(line.c_str() + 5, "%d %d", &x, &y) == 2 &&
          SetWindowPos(g_main, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        reply += "ok move\n";
      else
        reply += "failed move\n";
    } else if (line == "showlate") {
      const bool wasVisible = IsWindowVisible(g_main) != 0;
      ShowWindow(g_main, g_show);
      ShowWindow(g_main, SW_HIDE);
      if (g_showEvent && !wasVisible)
        NotifyWinEvent(EVENT_OBJECT_SHOW, g_main, OBJID_WINDOW, CHILDID_SELF);
      reply += "ok showlate\n";
    } else if (line == "minimize" || line == "restore") {
      ShowWindow(g_main, line == "minimize" ? SW_MINIMIZE : SW_RESTORE);
      reply += "ok " + line + "\n";
    } else if (line == "popup") {
      MakePopup();
      reply += "ok popup " + std::to_string(reinterpret_cast<std::uintptr_t>(g_popup)) + "\n";
    } else if (line == "popupshow") {
      if (g_popup) Show(g_popup, SW_SHOWNOACTIVATE);
      reply += g_popup ? "ok popupshow\n" : "failed popupshow\n";
    } else if (line == "hide") {
      ShowWindow(g_main, SW_HIDE);
      reply += "ok hide\n";
    } else if (line == "title" || line.rfind("title ", 0) == 0) {
      SetWindowTextW(g_main, Wide(line.size() > 6 ? line.substr(6) : std::string()).c_str());
      reply += "ok title\n";
    } else if (line.rfind("hidden ", 0) == 0) {
      int n = std::atoi(line.c_str() + 7);
      MakeHidden(n);
      reply += "ok hidden " + std::to_string(g_hidden.size()) + "\n";
    } else if (line.rfind("shown ", 0) == 0) {
      MakeShown(std::atoi(line.c_str() + 6));
      reply += "ok shown " + std::to_string(g_hidden.size()) + "\n";
    } else if (line == "unhide") {
      for (HWND h : g_hidden) DestroyWindow(h);
      g_hidden.clear();
      reply += "ok unhide\n";
    } else if (line == "report") {
      reply += Report(g_main);
    } else if (line == "quit") {
      reply += "ok quit\n";
      WriteWhole(g_cmdFile + L".reply", reply);
      ExitProcess(0);
    } else {
      reply += "error unknown command: " + line + "\n";
    }
  }
  WriteWhole(g_cmdFile + L".reply", reply);
}

FILE* g_trace = nullptr;  // KELVARIS_CLIENT_TRACE

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_trace && hwnd == g_main &&
      (msg == WM_SYSCOMMAND || msg == WM_WINDOWPOSCHANGED || msg == WM_NULL)) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(hwnd, &wp);
    unsigned flags =
        msg == WM_WINDOWPOSCHANGED ? reinterpret_cast<const WINDOWPOS*>(lParam)->flags : 0;
    std::fprintf(g_trace,
                 "%llu msg %x wp %llx sent %d flags %x zoomed %d rect %ld %ld %ld %ld normal %ld "
                 "%ld %ld %ld\n",
                 GetTickCount64(), msg, (unsigned long long)wParam, InSendMessage() ? 1 : 0, flags,
                 IsZoomed(hwnd) ? 1 : 0, r.left, r.top, r.right, r.bottom, wp.rcNormalPosition.left,
                 wp.rcNormalPosition.top, wp.rcNormalPosition.right, wp.rcNormalPosition.bottom);
    std::fflush(g_trace);
  }
  switch (msg) {
    case WM_NULL:
      if (hwnd != g_main || !InSendMessage()) break;
      // Counted once answered: a report comes after this procedure returns.
      if (g_asked == 0 && g_hideBeforeAnswer) ShowWindow(hwnd, SW_HIDE);
      if (g_asked == 0 && g_afterAnswer >= 0) {
        ReplyMessage(0);
        ShowWindow(hwnd, g_afterAnswer);
      }
      if (++g_asked == 1 && g_hangAfterAnswerMs > 0) {
        ReplyMessage(0);  // the sender has its answer; then nothing more is taken
        WriteWhole(g_outFile + L".answered", "answered\n");
        Sleep(static_cast<DWORD>(g_hangAfterAnswerMs));
      }
      return 0;
    case WM_TIMER:
      if (wParam == kPollTimer) RunCommands();
      if (wParam == kAwayTimer) {
        POINT p{};
        if (GetCursorPos(&p) && MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST) !=
                                    MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST))
          AddChild(hwnd);
      }
      return 0;
    case WM_WINDOWPOSCHANGING: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      constexpr UINT kKept = SWP_NOZORDER | SWP_NOACTIVATE;
      if (hwnd == g_main && g_reported && (pos->flags & kKept) == kKept &&
          (pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) == 0)
        ++g_requests;
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (hwnd == g_main && g_reported &&
          (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
        ++g_placements;
      // Placed in a message sent by another thread: by Kelvaris, not by the
      // system on this thread (Wine's X11 driver among them).
      if (hwnd == g_main && InSendMessage() &&
          (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
        g_lastPlaced = GetTickCount64();
      // Of those, a move: not a restore or maximize (which change the frame).
      if (hwnd == g_main && InSendMessage() &&
          (pos->flags & (SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED)) == 0)
        g_given = RECT{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy};
      break;  // on to DefWindowProcW, which sends WM_MOVE and WM_SIZE
    }
    case WM_DESTROY:
      if (hwnd == g_main) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool ParseInt(const wchar_t* s, int& value, int base = 10) {
  wchar_t* end = nullptr;
  long long v = std::wcstoll(s, &end, base);  // styles use the top bit
  if (end == s || *end != 0) return false;
  value = static_cast<int>(v);
  return true;
}

bool HostileTitle(const wchar_t* kind, std::wstring& title) {
  if (!std::wcscmp(kind, L"long")) {
    title = L"Long title ";
    while (title.size() < 10000) title += L"0123456789";
    title.resize(10000);
  } else if (!std::wcscmp(kind, L"surrogate")) {
    title = L"Half a pair \xD83D here";  // a high surrogate without its low half
  } else if (!std::wcscmp(kind, L"blanks")) {
    title = L"   \t  ";
  } else {
    return false;
  }
  return true;
}

bool ParseArgs(Options& o) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    std::wstring a = argv[i];
    auto next = [&]() -> const wchar_t* { return i + 1 < argc ? argv[++i] : nullptr; };
    auto number = [&](int& v, int base = 10) {
      const wchar_t* s = next();
      ok = s && ParseInt(s, v, base);
    };
    if (a == L"--out") {
      const wchar_t* s = next();
      ok = s != nullptr;
      if (ok) o.out = s;
    } else if (a == L"--cmd") {
      const wchar_t* s = next();
      ok = s != nullptr;
      if (ok) o.cmd = s;
    } else if (a == L"--x") {
      number(o.x);
    } else if (a == L"--y") {
      number(o.y);
    } else if (a == L"--w") {
      number(o.w);
    } else if (a == L"--h") {
      number(o.h);
    } else if (a == L"--title") {
      const wchar_t* s = next();
      ok = s != nullptr;
      if (ok) o.title = s;
    } else if (a == L"--untitled") {
      o.title.clear();
    } else if (a == L"--class") {
      const wchar_t* s = next();
      ok = s != nullptr && *s;
      if (ok) o.className = s;
    } else if (a == L"--maximized") {
      o.show = SW_SHOWMAXIMIZED;
    } else if (a == L"--minimized") {
      o.show = SW_SHOWMINIMIZED;
    } else if (a == L"--hidden") {
      o.hidden = true;
    } else if (a == L"--disabled") {
      o.disabled = true;
    } else if (a == L"--child-away") {
      number(o.childAwayMs);
    } else if (a == L"--no-child") {
      o.child = false;
    } else if (a == L"--quiet-show") {
      o.showEvent = false;
    } else if (a == L"--raise-show") {
      o.showEvent = true;
    } else if (a == L"--exit-after-child") {
      o.exitAfterChild = true;
    } else if (a == L"--hang-after-child") {
      number(o.hangMs);
    } else if (a == L"--hang-after-answer") {
      number(o.hangAfterAnswerMs);
    } else if (a == L"--hide-before-answer") {
      o.hideBeforeAnswer = true;
    } else if (a == L"--after-answer") {
      const wchar_t* s = next();
      const std::wstring what = s ? s : L"";
      o.afterAnswer = what == L"hide" ? SW_HIDE : what == L"minimize" ? SW_MINIMIZE : -1;
      ok = o.afterAnswer >= 0;
    } else if (a == L"--title-kind") {
      const wchar_t* s = next();
      ok = s != nullptr && HostileTitle(s, o.title);
    } else if (a == L"--style" || a == L"--exstyle") {
      int v = 0;
      number(v, 16);
      (a == L"--style" ? o.style : o.exStyle) = static_cast<DWORD>(v);
    } else {
      ok = false;
    }
  }
  LocalFree(argv);
  return ok && !o.out.empty();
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

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  BePerMonitorAware();
  Options o;
  wchar_t systemShow[8] = {};
  o.showEvent = !(GetEnvironmentVariableW(L"KELVARIS_SYSTEM_SHOW", systemShow, 8) == 1 &&
                  systemShow[0] == L'1');
  if (!ParseArgs(o)) return 2;
  if (GetEnvironmentVariableW(L"KELVARIS_CLIENT_TRACE", nullptr, 0) > 0) {
    wchar_t path[512];
    GetEnvironmentVariableW(L"KELVARIS_CLIENT_TRACE", path, 512);
    g_trace = _wfopen(path, L"w");
  }

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = o.className.c_str();
  if (!RegisterClassExW(&wc)) return 3;

  g_main = CreateWindowExW(o.exStyle, o.className.c_str(), o.title.c_str(), o.style, o.x, o.y, o.w,
                           o.h, nullptr, nullptr, instance, nullptr);
  if (!g_main) return 4;
  g_show = o.show;
  g_showEvent = o.showEvent;
  g_hangAfterAnswerMs = o.hangAfterAnswerMs;
  g_outFile = o.out;
  g_hideBeforeAnswer = o.hideBeforeAnswer;
  g_afterAnswer = o.afterAnswer;
  if (o.disabled) EnableWindow(g_main, FALSE);
  if (!o.hidden) {
    Show(g_main, o.show);
    UpdateWindow(g_main);
  }
  if (o.child) AddChild(g_main);

  if (o.childAwayMs > 0) SetTimer(g_main, kAwayTimer, static_cast<UINT>(o.childAwayMs), nullptr);
  if (!o.cmd.empty()) {
    g_cmdFile = o.cmd;
    SetTimer(g_main, kPollTimer, kPollMs, nullptr);
  }
  char line[64];
  std::snprintf(line, sizeof line, "%llu %lu\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(g_main)),
                GetCurrentProcessId());
  if (!WriteWhole(o.out, line)) return 5;
  g_reported = true;
  if (o.exitAfterChild) ExitProcess(0);
  if (o.hangMs > 0) {
    Sleep(static_cast<DWORD>(o.hangMs));  // no message is answered meanwhile
    g_awake = GetTickCount64();
  }

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
