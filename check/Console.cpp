#include "Console.h"

#include <algorithm>

namespace check {

namespace {

// The console's state: the handlers of Ctrl-C and of a window's Esc are
// handed nothing of their own, and every line goes through Say.
CRITICAL_SECTION g_outLock;
std::vector<std::wstring> g_printed;
std::vector<std::wstring> g_profile;
std::vector<Field> g_fields;
volatile LONG g_interrupted = 0;
volatile LONG g_byEscape = 0;
volatile LONG g_consoleClosed = 0;
POINT g_cursorBefore{};
volatile LONG g_cursorKnown = 0;

}  // namespace

void StartConsole() {
  InitializeCriticalSection(&g_outLock);
}

void HideProfileFolder(std::vector<std::wstring> names) {
  g_profile = std::move(names);
}

const std::vector<std::wstring>& ProfileNames() {
  return g_profile;
}

const std::vector<std::wstring>& Printed() {
  return g_printed;
}

const std::vector<Field>& Fields() {
  return g_fields;
}

void AddField(const std::wstring& name, const std::wstring& value) {
  g_fields.push_back({name, value});
}

void KeepCursor(POINT before) {
  g_cursorBefore = before;
  InterlockedExchange(&g_cursorKnown, 1);
}

void Say(const std::wstring& said) {
  std::wstring line = HideProfile(said, g_profile);
  EnterCriticalSection(&g_outLock);
  g_printed.push_back(line);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0, written = 0;
  std::wstring text = line + L"\r\n";
  if (GetConsoleMode(out, &mode)) {
    WriteConsoleW(out, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
  } else {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string bytes(n > 0 ? n : 0, '\0');
    if (n > 0)
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n,
                          nullptr, nullptr);
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  LeaveCriticalSection(&g_outLock);
}

void Header(const std::wstring& name, const std::wstring& value) {
  Say(name + L": " + value);
  g_fields.push_back({HideProfile(name, g_profile), HideProfile(value, g_profile)});
}

std::wstring Ms(double ms) {
  return std::to_wstring(static_cast<long long>(ms + 0.5)) + L" ms";
}

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The system's last-input time: the tick of the last mouse or keyboard input.
std::uint32_t LastInputTick() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  return GetLastInputInfo(&info) ? info.dwTime : 0;
}

void PutCursorBack() {
  if (g_cursorKnown) SetCursorPos(g_cursorBefore.x, g_cursorBefore.y);
}

void Interrupt(bool escape) {
  if (escape) InterlockedExchange(&g_byEscape, 1);
  InterlockedExchange(&g_interrupted, 1);
  PutCursorBack();
}

bool InterruptAsked() {
  return g_interrupted != 0;
}

void ForgetInterrupt() {
  InterlockedExchange(&g_interrupted, 0);
}

bool ByEscape() {
  return g_byEscape != 0;
}

bool ConsoleClosed() {
  return g_consoleClosed != 0;
}

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
    InterlockedExchange(&g_consoleClosed, 1);
  Interrupt(false);
  // A closed console ends the process when this returns: give the main
  // thread's cleanup the time the system allows.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
    Sleep(4500);
  return TRUE;
}

namespace {

// Esc pressed in the check's console (while a window of the check has the
// keyboard, its thread's hook sees it). Takes the console's waiting input
// without waiting; a redirected input has none to take.
void ReadConsoleEscape() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0, waiting = 0;
  if (!GetConsoleMode(in, &mode) || !GetNumberOfConsoleInputEvents(in, &waiting)) return;
  while (waiting > 0) {
    INPUT_RECORD r[16];
    DWORD got = 0;
    if (!ReadConsoleInputW(in, r, waiting < 16 ? waiting : 16, &got) || got == 0) return;
    for (DWORD i = 0; i < got; ++i)
      if (r[i].EventType == KEY_EVENT && r[i].Event.KeyEvent.bKeyDown &&
          r[i].Event.KeyEvent.wVirtualKeyCode == VK_ESCAPE)
        Interrupt(true);
    waiting = waiting > got ? waiting - got : 0;
  }
}

// Takes the main thread's messages (its event hook lives on them) for ms
// milliseconds; `interruptible`: Ctrl-C or Esc ends the wait by throwing.
void Messages(double ms, bool interruptible) {
  double deadline = NowMs() + ms;
  for (;;) {
    if (interruptible) ReadConsoleEscape();
    if (interruptible && g_interrupted) {
      PutCursorBack();
      throw Interrupted{};
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    double left = deadline - NowMs();
    if (left <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min(left, 10.0)) + 1,
                              QS_ALLINPUT);
  }
}

}  // namespace

// Every wait of the check goes through here, so Ctrl-C is noticed within a
// few milliseconds wherever the check is.
void Pump(double ms) {
  Messages(ms, true);
}

// For waits that must end whatever happens.
void PumpQuietly(double ms) {
  Messages(ms, false);
}

bool WaitHandle(HANDLE h, double ms) {
  return WaitFor(ms, [&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; });
}

// Started by a double-click, the check has a console of its own, which
// closes with it: the person could not read the result. Only where the
// output goes to that console (a redirected run waits for nothing).
void WaitForKeyIfOwnConsole() {
  DWORD ids[2] = {};
  DWORD mode = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (GetConsoleProcessList(ids, 2) != 1 ||
      !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) || !GetConsoleMode(in, &mode))
    return;
  Say(L"Press a key to close this window.");
  FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD r{};
    DWORD got = 0;
    if (!ReadConsoleInputW(in, &r, 1, &got)) return;
    if (got && r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace check
