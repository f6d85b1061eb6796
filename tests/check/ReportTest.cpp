// What the check writes: the last line's counts and the report file's form.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Report.h"

namespace {

using namespace check;

// Feeds hand-made results and strings to the reporting code and compares what comes back, so no
// window and no file on disk is needed. Result lists go to Summary, ExitCode, TableLine and
// JsonBytes, while plain lines go to HideProfile and ReportBytes. WrittenByCheck then reads the
// produced bytes back, and Refuse judges a target by its identity and its opening bytes. The
// writers and the recogniser therefore depend on each other: a changed opening on one side makes
// the check refuse its own earlier reports.
TEST(CheckReport, SummaryCountsEachStatus) {
  std::vector<Result> r = {{L"a", L"a", Status::Pass, {}}, {L"b", L"b", Status::Skip, {}},
                           {L"c", L"c", Status::Fail, {}}, {L"d", L"d", Status::Pass, {}},
                           {L"e", L"e", Status::Skip, {}}, {L"f", L"f", Status::Skip, {}},
                           {L"g", L"g", Status::Again, {}}};
  EXPECT_EQ(Summary(r), L"2 passed, 1 failed, 3 skipped, 1 to run again");
  EXPECT_EQ(ExitCode(r), kExitFailed) << "a failure outweighs a case to run again";
  // The same list is altered step by step, so the order matters: with the failure gone the case to
  // run again decides the code, and once that passes too, four skips beside three passes give
  // kExitPassed.
  r[2].status = Status::Skip;
  EXPECT_EQ(Summary(r), L"2 passed, 0 failed, 4 skipped, 1 to run again");
  EXPECT_EQ(ExitCode(r), kExitDisturbed) << "nothing failed, but a case is to be run again";
  r[6].status = Status::Pass;
  EXPECT_EQ(ExitCode(r), kExitPassed) << "a skip is no failure";
  EXPECT_EQ(Summary({}), L"0 passed, 0 failed, 0 skipped, 0 to run again");
  EXPECT_EQ(ExitCode({}), kExitNothing) << "nothing ran: nothing shown";
}

// Each row mixes statuses so that the stronger one must win: failure, then the check's own fault,
// then a case to run again, then a pass. Skips alone give kExitNothing, never success.
TEST(CheckReport, ExitCodeTellsWhatTheRunShowed) {
  Result pass{L"p", L"p", Status::Pass}, fail{L"f", L"f", Status::Fail},
      skip{L"s", L"s", Status::Skip}, again{L"a", L"a", Status::Again},
      fault{L"w", L"w", Status::Skip, {L"the check could not make its window"}};
  // The fault keeps the status Skip and is marked by this flag alone, so ExitCode must look at the
  // flag as well as the status; otherwise {pass, fault} would come out as kExitPassed.
  fault.checkFault = true;
  const struct {
    std::vector<Result> results;
    int code;
    const char* why;
  } cases[] = {
      {{pass, skip}, kExitPassed, "one passed, the rest skipped"},
      {{skip, skip}, kExitNothing, "every case skipped: nothing shown either way"},
      {{skip}, kExitNothing, "one case, skipped"},
      {{pass, fault}, kExitCheckFault, "the check's own fault is not Kelvaris' failure"},
      {{fault, again}, kExitCheckFault, "the check's fault outweighs a case to run again"},
      {{fail, fault}, kExitFailed, "a failure of Kelvaris outweighs the check's fault"},
      {{skip, again}, kExitDisturbed, "to run again, none passed"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExitCode(c.results), c.code) << c.why;
}

TEST(CheckReport, ExitCodesAreDistinct) {
  // A set drops duplicates, so two codes sharing a value would leave fewer than ten entries. A new
  // exit code has to be added both here and to the count.
  std::set<int> codes = {kExitPassed,    kExitFailed,    kExitRefused,     kExitAborted,
                         kExitDisturbed, kExitNoInput,   kExitInterrupted, kExitCheckFault,
                         kExitNothing,   kExitNotWritten};
  EXPECT_EQ(codes.size(), 10u);
  EXPECT_EQ(kExitPassed, 0);
  EXPECT_EQ(kExitFailed, 1);
  EXPECT_EQ(kExitRefused, 2);
  EXPECT_EQ(kExitAborted, 3) << "the C runtime's abort(): never a code of the check's own";
  EXPECT_NE(kExitInterrupted, kExitAborted) << "a crash must not read as Ctrl-C";
}

TEST(CheckReport, TableLinesBeginWithTheIdAndEndInTheWord) {
  Result r{L"move-1-2", L"ordinary window, monitor 1 -> 2", Status::Fail, {}};
  std::wstring line = TableLine(r);
  // The id is padded to a column of 17: the 8 characters of move-1-2 and 9 spaces, with the name
  // starting at index 17.
  EXPECT_EQ(line.substr(0, 17), L"move-1-2         ");
  EXPECT_EQ(line.substr(17, r.name.size()), r.name);
  EXPECT_EQ(line.substr(line.size() - 5), L" FAIL");
  const struct {
    Status status;
    const wchar_t* word;
  } words[] = {{Status::Pass, L"PASS"},
               {Status::Fail, L"FAIL"},
               {Status::Skip, L"SKIP"},
               {Status::Again, L"RERUN"}};
  for (const auto& w : words) {
    r.status = w.status;
    EXPECT_EQ(Word(w.status), w.word);
    std::wstring l = TableLine(r);
    EXPECT_EQ(l.substr(l.size() - Word(w.status).size() - 1), L" " + Word(w.status));
    // Words differ in length, so the line's length minus its word is compared. FAIL has 4 letters
    // and RERUN 5, which makes that line one character longer while the word still starts in the
    // same column.
    EXPECT_EQ(l.size() - Word(w.status).size(), line.size() - 4) << "one column for every word";
  }
  // The id has 19 characters, more than its column of 17, and must be neither cut nor run into the
  // name: one space follows it, and two stand before the word.
  Result longer{L"a-very-long-case-id", std::wstring(100, L'x'), Status::Pass, {}};
  EXPECT_EQ(TableLine(longer), L"a-very-long-case-id " + std::wstring(100, L'x') + L"  PASS")
      << "a long id or name still leaves a space";
}

// Bounds already holds width and height, while Rect holds its right and bottom edges, so the size
// is a difference: 110 - 10 = 100 and 70 - 20 = 50.
TEST(CheckReport, RectanglesReadAsCornerAndSize) {
  EXPECT_EQ(Show(Bounds{-1920, 20, 640, 480}), L"-1920,20 640x480");
  EXPECT_EQ(Show(Rect{10, 20, 110, 70}), L"10,20 100x50");
}

TEST(CheckReport, TheFileIsUtf8WithBomAndCrlf) {
  // Each element must stay one line of the file, so the line end inside the fourth is dropped and
  // gives xy. The fifth is a surrogate pair that becomes one four-byte character; the half pair in
  // the last cannot be encoded and becomes U+FFFD, the replacement character.
  std::string bytes =
      ReportBytes({L"a", L"", L"\u7d42\u4e86 \u00e9", L"x\r\ny", L"\xD83D\xDE00", L"half \xD83D"});
  // The byte order mark stands in a literal of its own because a hex escape takes every hex digit
  // after it: joined to the next literal, the a would be read as part of the last escape.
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

// A match ignores case and counts only where the name ends, at a separator, a quote or the end of
// the line. Every occurrence in a line is replaced, as the row with two of them shows.
TEST(CheckReport, TheProfileFolderIsWrittenAsItsVariable) {
  const std::wstring profile = L"C:\\Users\\Akiko";
  struct Case {
    std::wstring line, shown;
  } cases[] = {
      {L"Kelvaris checked: C:\\Users\\Akiko\\Downloads\\Kelvaris.exe",
       L"Kelvaris checked: %USERPROFILE%\\Downloads\\Kelvaris.exe"},
      {L"report c:\\users\\akiko\\r.txt", L"report %USERPROFILE%\\r.txt"},
      {L"\"C:\\Users\\Akiko\" and C:\\Users\\Akiko", L"\"%USERPROFILE%\" and %USERPROFILE%"},
      // Another user whose name begins with this one's is not this profile.
      {L"C:\\Users\\Akikoh\\x.exe", L"C:\\Users\\Akikoh\\x.exe"},
      {L"C:\\Windows\\notepad.exe", L"C:\\Windows\\notepad.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(HideProfile(c.line, profile), c.shown);
  // The separator given with the profile must not be swallowed from the line: the result still
  // reads %USERPROFILE%\Downloads.
  EXPECT_EQ(HideProfile(cases[0].line, profile + L"\\"), cases[0].shown) << "a trailing separator";
  // An empty profile or a bare drive must hide nothing, or ordinary paths on that drive would be
  // rewritten as if they lay in the profile.
  for (const std::wstring& none : {std::wstring(), std::wstring(L"C:"), std::wstring(L"C:\\")})
    EXPECT_EQ(HideProfile(cases[0].line, none), cases[0].line) << "no profile to hide";
}

TEST(CheckReport, TheProfileFolderIsHiddenInAnyCaseAndByEachOfItsNames) {
  // As the file system compares names: non-ASCII letters in either case,
  // the 8.3 name the folder also has, and a list of paths after it.
  const std::vector<std::wstring> profile = {L"C:\\Users\\\u00e9lodie", L"C:\\Users\\LODIE~1"};
  struct Case {
    std::wstring line, shown;
  } cases[] = {
      {L"C:\\USERS\\\u00c9LODIE\\Kelvaris.exe", L"%USERPROFILE%\\Kelvaris.exe"},
      {L"c:\\users\\\u00e9lodie", L"%USERPROFILE%"},
      {L"C:\\Users\\lodie~1\\r.txt", L"%USERPROFILE%\\r.txt"},
      {L"PATH=C:\\Users\\\u00e9lodie;C:\\Windows", L"PATH=%USERPROFILE%;C:\\Windows"},
      {L"C:\\Users\\\u00e9lodie2\\x", L"C:\\Users\\\u00e9lodie2\\x"},
      {L"C:\\Users\\elodie\\x", L"C:\\Users\\elodie\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(HideProfile(c.line, profile), c.shown);
  const std::vector<std::wstring> other = {L"C:\\Users\\\u0416\u0435\u043d\u044f"};
  EXPECT_EQ(HideProfile(L"C:\\USERS\\\u0416\u0415\u041d\u042f\\a", other), L"%USERPROFILE%\\a")
      << "Cyrillic in either case";
  const struct {
    wchar_t lower, upper;
  } letters[] = {{L'a', L'A'},           {L'\u00e9', L'\u00c9'}, {L'\u00ff', L'\u0178'},
                 {L'\u0101', L'\u0100'}, {L'\u013e', L'\u013d'}, {L'\u017e', L'\u017d'},
                 {L'\u03c3', L'\u03a3'}, {L'\u03c2', L'\u03a3'}, {L'\u044f', L'\u042f'},
                 {L'\u0451', L'\u0401'}};
  for (const auto& l : letters) {
    EXPECT_EQ(Upper(l.lower), l.upper) << static_cast<int>(l.lower);
    // A capital must map to itself, since both sides of a comparison may already be in upper case.
    EXPECT_EQ(Upper(l.upper), l.upper) << static_cast<int>(l.upper);
  }
  for (wchar_t same : {L'\u00f7', L'\u00df', L'1', L'\\', L'\u7d42'}) EXPECT_EQ(Upper(same), same);
}

TEST(CheckReport, JsonHoldsTheHeaderAndEachCase) {
  std::vector<Field> header = {{L"System", L"Windows 10.0 build 19045.1"},
                               {L"Monitor 1", L"\\\\.\\DISPLAY1, \"primary\""}};
  std::vector<Result> results = {{L"move-1-2",
                                  L"moved",
                                  Status::Fail,
                                  {L"line one", L"停止\ttab"},
                                  L"2020,94 266x284",
                                  L"100,100 400x300"},
                                 {L"close", L"closes", Status::Pass, {}, L"", L""}};
  std::string json = JsonBytes(header, results);
  EXPECT_NE(json.find(R"({"name": "System", "value": "Windows 10.0 build 19045.1"})"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("value": "\\\\.\\DISPLAY1, \"primary\"")"), std::string::npos)
      << "backslashes and quotes escaped: " << json;
  EXPECT_NE(json.find(R"({"id": "move-1-2", "name": "moved", "verdict": "FAIL", )"
                      R"("expected": "2020,94 266x284", "got": "100,100 400x300", )"
                      R"("detail": ["line one", ")"
                      "\xE5\x81\x9C\xE6\xAD\xA2"
                      R"(\u0009tab"]})"),
            std::string::npos)
      << "UTF-8, a control character escaped: " << json;
  EXPECT_NE(json.find(R"("verdict": "PASS", "expected": "", "got": "", "detail": []})"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("summary": "1 passed, 1 failed, 0 skipped, 0 to run again")"),
            std::string::npos)
      << json;
  // Searching backwards from position 0 can match only at the very start, so this also shows that
  // the JSON, unlike the text report, has no byte order mark.
  EXPECT_EQ(json.rfind("{\"written by\": \"KelvarisCheck\",\n", 0), 0u)
      << "the first line tells a file of the check's: " << json;
  EXPECT_TRUE(WrittenByCheck(json));
}

// Names are escaped as well as values, and CR and LF separately, because JSON allows no raw
// control character inside a string.
TEST(CheckReport, JsonEscapesLineEndsInsideStrings) {
  std::string json = JsonBytes({{L"a\r\nb", L"c\nd"}}, {});
  EXPECT_NE(json.find(R"({"name": "a\u000d\u000ab", "value": "c\u000ad"})"), std::string::npos)
      << json;
}

// What the check may write over: only a file of its own.
TEST(CheckReport, OnlyAReportOfTheCheckIsReplaced) {
  std::string report = ReportBytes({L"KelvarisCheck 1.4.0.0 (64-bit)", L"System: Windows"});
  EXPECT_TRUE(WrittenByCheck(report));
  // The version may be absent, leaving two spaces before the parenthesis, and the report must
  // still be recognised.
  EXPECT_TRUE(WrittenByCheck(ReportBytes({L"KelvarisCheck  (32-bit, on 64-bit Windows)"})));
  // Each entry comes near in a different way: the title without the byte order mark, the title
  // followed by notes, a parenthesis that names no bitness, JSON with another first key, and the
  // title further along the line.
  for (const std::string& not_ours :
       {std::string(), std::string("MZ\x90"), std::string("KelvarisCheck 1.4.0.0 (64-bit)\r\n"),
        std::string("\xEF\xBB\xBFKelvarisCheck notes\r\n"),
        std::string("\xEF\xBB\xBFKelvarisCheck notes (draft)\r\n"),
        std::string("{\"header\": []}\n"),
        std::string("\xEF\xBB\xBFmy notes on KelvarisCheck 1.4 (64-bit)\r\n")})
    EXPECT_FALSE(WrittenByCheck(not_ours)) << not_ours;

  const FileId kelvaris{7, 100}, self{7, 101}, other{7, 102}, folder{7, 5};
  Target fresh;  // a new file in a folder
  fresh.parent = folder;
  fresh.name = L"r.txt";
  // Starts from fresh, so every existing target keeps the same folder and name; the rows then
  // differ by identity and opening bytes alone.
  auto existing = [&](FileId id, std::string head) {
    Target t = fresh;
    t.exists = true;
    t.id = id;
    t.head = std::move(head);
    return t;
  };
  Target dir = existing({7, 5}, "");
  dir.folder = true;
  Target unread = existing(other, "");
  // The head is empty here too, yet the answer must be Unreadable and not NotReport, so
  // readability has to be looked at before the content.
  unread.readable = false;
  Target elsewhere = fresh;
  elsewhere.parent = {7, 6};
  // A file not yet made has no identity to compare, so two new targets are matched by parent
  // folder and name, ignoring case.
  Target upper = fresh;
  upper.name = L"R.TXT";
  // Taken alone this target would be accepted, so the Same expected below comes purely from the
  // other output pointing at the same identity.
  const Target ours = existing(other, report);
  const struct {
    Target t;
    const Target* other;
    Refusal want;
    const char* why;
  } cases[] = {
      {fresh, nullptr, Refusal::None, "a new file"},
      {existing(other, report), nullptr, Refusal::None, "a report of the check's"},
      {existing(other, "my own notes\r\n"), nullptr, Refusal::NotReport, "the person's file"},
      {existing(other, ""), nullptr, Refusal::NotReport, "an empty file is no report"},
      {existing(kelvaris, "MZ"), nullptr, Refusal::Kelvaris, "the Kelvaris checked, by identity"},
      {existing(self, "MZ"), nullptr, Refusal::Itself, "the check itself, by identity"},
      {dir, nullptr, Refusal::Folder, "a folder"},
      {unread, nullptr, Refusal::Unreadable, "cannot tell"},
      {ours, &ours, Refusal::Same, "one file for both"},
      {fresh, &upper, Refusal::Same, "one new file, named in another case"},
      {fresh, &elsewhere, Refusal::None, "the same name in another folder"},
      {existing(other, report), &fresh, Refusal::None, "another file"},
  };
  for (const auto& c : cases) {
    // Both executables begin with MZ, which alone would give NotReport; the more exact answers
    // show that identity is compared before content.
    EXPECT_EQ(Refuse(c.t, &kelvaris, &self, c.other), c.want) << c.why;
    std::wstring said = Explain(c.want, L"--report", L"C:\\r.txt");
    // Explain must return text for every refusal and nothing for None, so an empty string can be
    // read as permission.
    EXPECT_EQ(said.empty(), c.want == Refusal::None) << c.why;
  }
  // Null identities switch those comparisons off, and the decision falls back to the opening
  // bytes.
  EXPECT_EQ(Refuse(existing(kelvaris, "MZ"), nullptr, nullptr, nullptr), Refusal::NotReport)
      << "an exe not known as Kelvaris is still no report";
}

}  // namespace
