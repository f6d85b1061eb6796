// The system's programs as the check names them: which is a packaged
// app's stub, and each one's case id. Pure, so that it can be tested on
// its own (Programs.h starts them).
#pragma once

#include <string>

namespace check {

// Whether a program of the system is, on this Windows, a packaged app's
// stub: a small exe that hands over to an app the check cannot end or
// watch (calc.exe from Windows 10 on; notepad.exe and mspaint.exe on
// Windows 11, build 22000 on). file: its file name, in any case.
bool PackagedStub(const std::wstring& file, unsigned major, unsigned build);

// A program's case id: program-notepad.
std::wstring ProgramId(const std::wstring& path);

}  // namespace check
