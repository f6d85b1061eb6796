// KelvarisCheck's console: what it says (and keeps for its report), its
// clock and its waits, and Ctrl-C (or Esc in a window of the check), which
// every wait notices; the cursor is put back first at every end.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Report.h"

namespace check {

extern CRITICAL_SECTION g_outLock;
extern std::vector<std::wstring> g_printed;  // every line, for --report
extern std::vector<std::wstring> g_profile;  // %USERPROFILE%'s names: long, 8.3
extern std::vector<Field> g_fields;          // the header, for --json
extern volatile LONG g_interrupted;
extern POINT g_cursorBefore;  // where the cursor was before the check began
extern volatile LONG g_cursorKnown;

// A line on the console and in the report, the profile folder hidden.
void Say(const std::wstring& said);
// A field of the header: "NAME: VALUE", kept for --json too.
void Header(const std::wstring& name, const std::wstring& value);
std::wstring Ms(double ms);
double NowMs();
// The system's last-input time: the tick of the last mouse or keyboard input.
std::uint32_t LastInputTick();
void PutCursorBack();
// Ctrl-C, Esc (`escape`) or the console closed: every wait stops.
void Interrupt(bool escape);
extern volatile LONG
    g_byEscape;  // the interruption was Esc, in the console or a window of the check
extern volatile LONG g_consoleClosed;  // the console closed, or the session ends
BOOL WINAPI OnConsoleControl(DWORD type);

struct Interrupted {};

// The check's desktop no longer has the input (the secure desktop, a
// disconnected session): nothing can be checked until it has it again.
struct InputLost {
  std::wstring why;
};

// Takes the main thread's messages for ms milliseconds; throws Interrupted
// (the cursor put back) once Ctrl-C or Esc was pressed.
void Pump(double ms);
// The same without the interruption, for waits that must end whatever happens.
void PumpQuietly(double ms);

template <class F>
bool WaitFor(double ms, F done, double step = 5) {
  double deadline = NowMs() + ms;
  for (;;) {
    if (done()) return true;
    if (NowMs() >= deadline) return done();
    Pump(step);
  }
}

bool WaitHandle(HANDLE h, double ms);
// Started by a double-click, the check waits for a key before its console closes.
void WaitForKeyIfOwnConsole();

}  // namespace check
