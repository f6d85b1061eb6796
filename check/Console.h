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

// Before anything is said, once.
void StartConsole();
// %USERPROFILE%'s names (as set, long, 8.3): no line shows the user's name.
void HideProfileFolder(std::vector<std::wstring> names);
const std::vector<std::wstring>& ProfileNames();
// Every line said, for --report; the header's fields, for --json.
const std::vector<std::wstring>& Printed();
const std::vector<Field>& Fields();
// A field of the header kept for --json that is printed in another form.
void AddField(const std::wstring& name, const std::wstring& value);
// Where the cursor was before the check began: put back at every end.
void KeepCursor(POINT before);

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
// Whether it was asked; forgotten again for the waits of the cleanup.
bool InterruptAsked();
void ForgetInterrupt();
bool ByEscape();       // the interruption was Esc, in the console or a window of the check
bool ConsoleClosed();  // the console closed, or the session ends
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
