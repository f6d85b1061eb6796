// The system's programs by name: which are packaged apps' stubs, and their ids.
#include <gtest/gtest.h>

#include <string>

#include "ProgramNames.h"

namespace {

using namespace check;

// Pins two lookups on a program's file: PackagedStub, decided by name, major version and build
// together, and ProgramId, taken from the path alone.
TEST(CheckProgramNames, PackagedStubsByVersion) {
  // The build bounds are approached from both sides: notepad.exe becomes a stub between 19045 and
  // 22000, mspaint.exe between 21999 and 22631.
  struct Case {
    const wchar_t* file;
    unsigned major, build;
    bool stub;
  } cases[] = {
      {L"calc.exe", 6, 7601, false},      {L"calc.exe", 10, 19045, true},
      {L"CALC.EXE", 10, 22631, true},     {L"notepad.exe", 10, 19045, false},
      {L"notepad.exe", 10, 22000, true},  {L"mspaint.exe", 10, 21999, false},
      {L"mspaint.exe", 10, 22631, true},  {L"charmap.exe", 10, 22631, false},
      {L"wordpad.exe", 10, 22631, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PackagedStub(c.file, c.major, c.build), c.stub) << c.file << " " << c.build;
}

TEST(CheckProgramNames, IdIsTheFileNameInLowerCase) {
  EXPECT_EQ(ProgramId(L"C:\\windows\\system32\\notepad.exe"), L"program-notepad");
  EXPECT_EQ(ProgramId(L"C:\\Program Files\\Windows NT\\Accessories\\WordPad.EXE"),
            L"program-wordpad");
  // Forward slashes must split the path just as backslashes do.
  EXPECT_EQ(ProgramId(L"C:/windows/charmap.exe"), L"program-charmap");
}

}  // namespace
