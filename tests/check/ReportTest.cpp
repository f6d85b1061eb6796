// What the check writes: the last line's counts and the report file's form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Report.h"

namespace {

using namespace check;

TEST(CheckReport, SummaryCountsEachStatus) {
  std::vector<Result> r = {{L"a", Status::Pass, {}}, {L"b", Status::Skip, {}},
                           {L"c", Status::Fail, {}}, {L"d", Status::Pass, {}},
                           {L"e", Status::Skip, {}}, {L"f", Status::Skip, {}}};
  EXPECT_EQ(Summary(r), L"2 passed, 1 failed, 3 skipped");
  EXPECT_EQ(ExitCode(r), 1);
  r[2].status = Status::Skip;
  EXPECT_EQ(Summary(r), L"2 passed, 0 failed, 4 skipped");
  EXPECT_EQ(ExitCode(r), 0) << "a skip is no failure";
  EXPECT_EQ(Summary({}), L"0 passed, 0 failed, 0 skipped");
}

TEST(CheckReport, TableLinesEndInTheStatus) {
  Result r{L"ordinary window, monitor 1 -> 2", Status::Fail, {}};
  std::wstring line = TableLine(r);
  EXPECT_EQ(line.substr(0, r.name.size()), r.name);
  EXPECT_EQ(line.substr(line.size() - 5), L" FAIL");
  r.status = Status::Skip;
  EXPECT_EQ(TableLine(r).substr(line.size() - 5), L" SKIP");
  r.status = Status::Pass;
  EXPECT_EQ(TableLine(r).size(), line.size()) << "one column for every status";
  Result longer{std::wstring(100, L'x'), Status::Pass, {}};
  EXPECT_EQ(TableLine(longer), std::wstring(100, L'x') + L"  PASS");
}

TEST(CheckReport, RectanglesReadAsCornerAndSize) {
  EXPECT_EQ(Show(Bounds{-1920, 20, 640, 480}), L"-1920,20 640x480");
  EXPECT_EQ(Show(Rect{10, 20, 110, 70}), L"10,20 100x50");
}

TEST(CheckReport, TheFileIsUtf8WithBomAndCrlf) {
  std::string bytes =
      ReportBytes({L"a", L"", L"\u7d42\u4e86 \u00e9", L"x\r\ny", L"\xD83D\xDE00", L"half \xD83D"});
  std::string want =
      "\xEF\xBB\xBF"
      "a\r\n"
      "\r\n"
      "\xE7\xB5\x82\xE4\xBA\x86 \xC3\xA9\r\n"
      "xy\r\n"
      "\xF0\x9F\x98\x80\r\n"
      "half \xEF\xBF\xBD\r\n";
  EXPECT_EQ(bytes, want);
}

}  // namespace
