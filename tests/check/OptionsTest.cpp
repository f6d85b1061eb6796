// The command line: what is to be checked, and which cases run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"

namespace {

using namespace check;

TEST(CheckOptions, SplitIdsDropsEmptyOnes) {
  EXPECT_EQ(SplitIds(L"move-1-2,stay-tiny"),
            (std::vector<std::wstring>{L"move-1-2", L"stay-tiny"}));
  EXPECT_EQ(SplitIds(L",a,,b,"), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_TRUE(SplitIds(L"").empty());
}

TEST(CheckOptions, ParsesOrRefusesInOrder) {
  struct Case {
    std::vector<std::wstring> args;
    std::wstring refused;
    const char* why;
  } cases[] = {
      {{}, L"", "no argument: the exe beside the check, every case"},
      {{L"--report"}, L"--report needs a file name", "a file name is owed"},
      {{L"--json"}, L"--json needs a file name", "a file name is owed"},
      {{L"--cases"}, L"--cases needs case ids (--list prints them)", "ids are owed"},
      {{L"--cases", L",,"}, L"--cases needs case ids (--list prints them)", "only empty ids"},
      {{L"--fast"}, L"unknown option --fast", "an option not known"},
      {{L"a.exe", L"b.exe"}, L"more than one program to check: b.exe", "two programs"},
      {{L"--fast", L"--help"}, L"unknown option --fast", "the first fault counts"},
      {{L"--help", L"--fast"}, L"", "help reads nothing after it"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseOptions(c.args).refused, c.refused) << c.why;
}

TEST(CheckOptions, ProgramsAndCasesSelectTheRun) {
  ParsedOptions p = ParseOptions({L"K.exe", L"--cases", L"move-1-2,program-notepad", L"--report",
                                  L"r.txt", L"--json", L"j.json"});
  ASSERT_TRUE(p.refused.empty());
  EXPECT_EQ(p.options.exe, L"K.exe");
  EXPECT_EQ(p.options.report, L"r.txt");
  EXPECT_EQ(p.options.json, L"j.json");
  EXPECT_TRUE(p.options.programs) << "a program's id in --cases runs the programs";
  EXPECT_FALSE(p.options.programsOnly);
  EXPECT_TRUE(p.options.Wanted(L"move-1-2"));
  EXPECT_FALSE(p.options.Wanted(L"move-2-1"));
  EXPECT_TRUE(p.options.Wanted(L"start")) << "Kelvaris' start frames every run";
  EXPECT_TRUE(p.options.Wanted(L"close")) << "and its close";

  Options only = ParseOptions({L"--programs-only"}).options;
  EXPECT_TRUE(only.programs);
  EXPECT_TRUE(only.Wanted(L"program-notepad"));
  EXPECT_FALSE(only.Wanted(L"move-1-2"));
  EXPECT_TRUE(only.Wanted(L"close"));

  Options plain = ParseOptions({L"--cases", L"move-1-2"}).options;
  EXPECT_FALSE(plain.programs);
  EXPECT_TRUE(ParseOptions({L"--help"}).options.help);
  EXPECT_TRUE(ParseOptions({L"--list"}).options.list);
}

}  // namespace
