// Window identity, the process image path and the path and drive operations,
// on the simulated desktop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Orvel.h"
#include "Sim.h"

namespace {

using simdesk::Desktop;
using simdesk::sim;

// Runs the text cutting, drive, file, path and window identity functions on a simulated desktop
// and checks both what they return and which system calls they made. SetUp builds one fixed world
// of drives, files, links and volumes; a test adds windows and processes, calls a function, then
// reads the call record in sim().calls. That desktop is shared state, and the process status
// library is kept loaded between calls, so the library has to be unloaded before a desktop is
// replaced. Table tests clear the record or rebuild the desktop for each row wherever they count
// calls.
constexpr const char* kLoadPsapi = "LoadLibraryW(C:\\Windows\\system32\\Psapi.dll)";
// Differs from both 0 and the 0x1 that DriveIsReady sets for its query, so a mode that was merely
// cleared or left behind does not pass for a restored one.
constexpr std::uint32_t kOldErrorMode = 0x8002;  // SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX

// Gives the letter's bit in the logical drive mask: 'A' is bit 0, so 'D' gives 1 << 3 = 8. The
// letter must be upper case; 'a' would shift by 32, which is undefined for a 32-bit value.
constexpr std::uint32_t Bit(char letter) {
  return std::uint32_t{1} << (letter - 'A');
}

// The call record and the test names for failures are narrow text while the paths are UTF-16, so
// values are narrowed to be compared with the record or printed legibly.
std::string N(const std::u16string& s) {
  return simdesk::Narrow(s);
}

// The record lines that begin with `prefix`, in order.
std::vector<std::string> Lines(const std::string& prefix) {
  std::vector<std::string> out;
  // A line shorter than the prefix simply compares unequal. Callers include the opening
  // parenthesis in the prefix so that a function with a longer name does not match as well.
  for (const auto& line : sim().calls)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

int Count(const std::string& prefix) {
  return static_cast<int>(Lines(prefix).size());
}

// Nothing taken during a call is still held, but the first query's library.
void ExpectReleased() {
  EXPECT_TRUE(sim().openHandles.empty()) << sim().openHandles.size() << " handle(s) left open";
  // None is also correct: a case may never reach the first query, or its load may fail.
  EXPECT_LE(sim().loadedModules.size(), 1u);
  for (const auto& [module, path] : sim().loadedModules)
    EXPECT_EQ(N(path), "C:\\Windows\\system32\\Psapi.dll");
  EXPECT_EQ(sim().errorMode, kOldErrorMode);
  // psapi only ever by its full path in the system directory.
  for (const auto& line : Lines("LoadLibraryW(")) EXPECT_EQ(line, kLoadPsapi);
}

// The first query's library stays loaded for the program's life, but every
// test builds a fresh desktop, in which the kept module handle would be
// stale. So before each test of the whole binary, whatever its fixture, the
// library is freed (in the previous test's desktop) and loads afresh.
class UnloadBeforeEachTest : public ::testing::EmptyTestEventListener {
  // The test framework calls this before the fixture's SetUp, while sim() is still the desktop in
  // which the module was loaded. It also runs when nothing is loaded, as before the first test or
  // right after a TearDown that has already unloaded.
  void OnTestStart(const ::testing::TestInfo&) override { UnloadProcessStatusLibrary(); }
};
// The variable exists for its initializer, which registers the listener during static
// initialization and so before the tests are run. The framework's listener list takes ownership of
// the object, which is why nothing here deletes it.
const bool kListenerInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new UnloadBeforeEachTest);
  return true;
}();

// Fixture for all tests here. Its desktop holds at least one specimen of each situation the
// functions must tell apart, and tests change single details of it.
class IdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before Reset, since the kept handle belongs to the old desktop. Table tests call
    // SetUp directly between rows, where the listener does not run.
    UnloadProcessStatusLibrary();  // some cases build their desktop afresh
    simdesk::Reset();
    Desktop& s = sim();
    // Spelled with other letter case than the path in kLoadPsapi, so a successful load relies on
    // file names being matched without regard to case.
    s.libraries = {u"C:\\Windows\\System32\\psapi.dll"};
    s.logicalDrives = Bit('C') | Bit('D') | Bit('E');
    // The device name of C: is a prefix of that of D:. Comparing prefixes without requiring a
    // backslash next would turn \Device\HarddiskVolume10\x.exe into C:0\x.exe.
    s.dosDevices = {{u"C:", u"\\Device\\HarddiskVolume1"},
                    {u"D:", u"\\Device\\HarddiskVolume10"},
                    {u"E:", u"\\Device\\CdRom0"}};
    s.readyDrives = {u'C', u'D'};  // E: is a drive without a medium
    s.errorMode = kOldErrorMode;
    // Lower case on purpose: the file below is stored under D:\Tools, so resolving a relative name
    // must also correct the part that came from the current directory.
    s.currentDirectory = u"D:\\tools";
    // D:\Tools is not added by itself; the tests rely on it existing as the parent of its files,
    // both as a directory and as a name with a stored case.
    s.AddFile({.path = u"D:\\Tools\\App.exe"});
    // The open error matters only when the file is opened, and FileExistsOnReadyDrive opens links
    // only. This file and the next are therefore reached through busy.lnk and denied.lnk.
    s.AddFile({.path = u"D:\\Tools\\Busy.exe", .openError = os::ERROR_SHARING_VIOLATION});
    s.AddFile({.path = u"D:\\Tools\\Denied.exe", .openError = 5});
    s.AddFile({.path = u"D:\\Program Files", .shortName = u"PROGRA~1", .directory = true});
    s.AddFile({.path = u"D:\\Program Files\\Kelvaris\\Kelvaris.exe", .shortName = u"KELVAR~1.EXE"});
    s.AddFile({.path = u"D:\\Links\\app.lnk", .linkTarget = u"D:\\Tools\\App.exe"});
    s.AddFile({.path = u"D:\\Links\\busy.lnk", .linkTarget = u"D:\\Tools\\Busy.exe"});
    s.AddFile({.path = u"D:\\Links\\denied.lnk", .linkTarget = u"D:\\Tools\\Denied.exe"});
    s.AddFile({.path = u"D:\\Links\\dangling.lnk", .linkTarget = u"D:\\Tools\\Gone.exe"});
    s.AddFile({.path = u"D:\\Links\\ToolsDir", .directory = true, .linkTarget = u"D:\\Tools"});
    // Unlike ToolsDir, this link does not carry the directory mark, so its own attributes do not
    // reveal that the target is a directory. Only opening it does.
    s.AddFile({.path = u"D:\\Links\\tools.lnk", .linkTarget = u"D:\\Tools"});
    // A sharing violation on the attributes is the one failure after which a directory search
    // decides. This entry and C:\Locked make that search end in a file and in a directory.
    s.AddFile({.path = u"C:\\pagefile.sys", .attributesError = os::ERROR_SHARING_VIOLATION});
    s.AddFile(
        {.path = u"C:\\Locked", .directory = true, .attributesError = os::ERROR_SHARING_VIOLATION});
    // Fails with another error than the locked entries and is invisible to a search, so neither
    // way can report it as existing, and its name cannot have its case corrected.
    s.AddFile({.path = u"C:\\Secret\\x.exe", .attributesError = 5, .hiddenFromSearch = true});
    s.AddFile({.path = u"C:\\Windows\\explorer.exe"});
    s.AddFile({.path = u"\\\\server\\Share\\Dir\\File.txt"});
  }
  // Frees the module while the desktop it was loaded in still exists.
  void TearDown() override { UnloadProcessStatusLibrary(); }

  // A visible window of process `pid`.
  static os::Hwnd AddWindow(std::uint32_t pid, std::u16string title = u"Editor",
                            std::u16string className = u"EditorClass") {
    simdesk::Window w;
    // The visible style together with the non-empty default title lets the window pass the guard
    // in GetWindowIdentity; tests of the guard take one of the two away.
    w.style = os::WS_VISIBLE | os::WS_CAPTION;
    w.title = std::move(title);
    w.className = std::move(className);
    w.pid = pid;
    w.rect = {100, 100, 700, 500};
    return sim().AddWindow(w);
  }
};

// ---- CutAtNul, CutAtNulTrimRight ----

TEST_F(IdentityTest, CutAtNulAndTrimRight) {
  using namespace std::string_literals;
  struct Case {
    std::u16string text, cut, trimmed;
  };
  const std::u16string long300(300, u'x');
  // The s suffix keeps what follows an embedded NUL, so u"ab\0cd"s has five units. The row "abc \0
  // x" shows the order of steps: cutting first gives "abc ", and trimming that gives "abc".
  // Trimming first would find x at the end and leave the blank in place.
  const Case cases[] = {
      {u""s, u""s, u""s},
      {u"abc"s, u"abc"s, u"abc"s},
      {u"ab\0cd"s, u"ab"s, u"ab"s},
      {u"\0abc"s, u""s, u""s},
      {u"abc \0 x"s, u"abc "s, u"abc"s},
      {u"abc  \t\r\n"s, u"abc  \t\r\n"s, u"abc"s},
      {u"  abc"s, u"  abc"s, u"  abc"s},              // leading blanks stay
      {u"abc\x1f\x01"s, u"abc\x1f\x01"s, u"abc"s},    // every C0 control goes
      {u"abc!"s, u"abc!"s, u"abc!"s},                 // U+0021 is no blank
      {u"abc\u3000"s, u"abc\u3000"s, u"abc\u3000"s},  // nor the ideographic space
      {u"abc\u00A0"s, u"abc\u00A0"s, u"abc\u00A0"s},  // nor the no-break space
      {u" \t "s, u" \t "s, u""s},
      {long300, long300, long300},  // no length limit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutAtNul(c.text), c.cut) << N(c.text);
    EXPECT_EQ(CutAtNulTrimRight(c.text), c.trimmed) << N(c.text);
  }
}

// ---- GetSystemDirectoryPath ----

TEST_F(IdentityTest, SystemDirectoryPathEndsInBackslash) {
  EXPECT_EQ(GetSystemDirectoryPath(), u"C:\\Windows\\system32\\");
  // Asks for the length first, then passes exactly that (19 units and the NUL).
  EXPECT_EQ(Lines("GetSystemDirectoryW("),
            (std::vector<std::string>{"GetSystemDirectoryW(0)", "GetSystemDirectoryW(20)"}));
  // Set only after the record was checked, so the failing call adds nothing to the two lines
  // expected above. The empty result is what later keeps the image path query from loading a
  // library by a bare name.
  sim().systemDirectoryFails = true;
  EXPECT_EQ(GetSystemDirectoryPath(), u"");
}

// ---- DriveIsReady, PathDriveIsReady ----

TEST_F(IdentityTest, DriveIsReadyFoldsOnlyAsciiAndGuardsTheQuery) {
  struct Case {
    char16_t c;
    bool ready;
    const char* root;  // the volume queried; null when nothing may be queried
  };
  const Case cases[] = {
      {u'C', true, "C:\\"},        {u'c', true, "C:\\"},        {u'd', true, "D:\\"},
      {u'E', false, "E:\\"},                                // no medium: not ready, and no dialog
      {u'e', false, "E:\\"},       {u'Z', false, "Z:\\"},   // no such drive
      {u'\\', true, nullptr},                               // UNC or device form
      {u'@', false, nullptr},      {u'[', false, nullptr},  // just outside A..Z
      {u'`', false, nullptr},      {u'{', false, nullptr},  // just outside a..z
      {u'1', false, nullptr},      {u'/', false, nullptr},      {u':', false, nullptr},
      {u'\0', false, nullptr},     {u'\uFF23', false, nullptr},  // full-width C
      {u'\u00C9', false, nullptr}, {u'\u00E9', false, nullptr},  // É, é: no folding
  };
  for (const Case& c : cases) {
    // Each row compares the whole record, so calls of the previous row must be gone.
    sim().calls.clear();
    EXPECT_EQ(DriveIsReady(c.c), c.ready) << int(c.c);
    EXPECT_EQ(sim().errorMode, kOldErrorMode) << int(c.c);
    EXPECT_EQ(sim().criticalErrorDialogs, 0) << int(c.c);
    if (c.root == nullptr) {
      // Not even the error mode may be touched for these characters. The call to front() is in the
      // failure message, which is evaluated only when the record is not empty.
      EXPECT_TRUE(sim().calls.empty()) << int(c.c) << ": " << sim().calls.front();
      continue;
    }
    // The record of the query includes the error mode in force at that moment, which proves that
    // the guard was active during the query and not just set at some time.
    const std::string query = std::string("GetDiskFreeSpaceExW(") + c.root + ",mode=0x1)";
    // Exact equality fixes the order and excludes further calls: set the mode, query once, put
    // back the old mode. The last line holds 0x8002, the value from SetUp, also when the query
    // fails.
    EXPECT_EQ(sim().calls,
              (std::vector<std::string>{"SetErrorMode(0x1)", query, "SetErrorMode(0x8002)"}))
        << int(c.c);
  }
}

TEST_F(IdentityTest, WithoutTheErrorModeAnEmptyDriveWouldShowADialog) {
  // The sim's dialog counter is live: the same query outside the guard counts.
  std::uint64_t a = 0, b = 0;
  // The mode is still 0x8002 here, which lacks the 0x1 bit, so the query of the drive without a
  // medium counts one dialog. Without this step, a dialog count of zero elsewhere would prove
  // little.
  EXPECT_FALSE(os::GetDiskFreeSpaceExW(u"E:\\", &a, &b, nullptr));
  EXPECT_EQ(sim().criticalErrorDialogs, 1);
  EXPECT_FALSE(DriveIsReady(u'E'));
  EXPECT_EQ(sim().criticalErrorDialogs, 1);
}

TEST_F(IdentityTest, PathDriveIsReadyTestsTheFirstCharacter) {
  EXPECT_FALSE(PathDriveIsReady(u""));
  // An empty path has no first character to test and must be answered before anything is asked of
  // the system.
  EXPECT_TRUE(sim().calls.empty());
  EXPECT_TRUE(PathDriveIsReady(u"d:\\x"));
  EXPECT_TRUE(PathDriveIsReady(u"\\\\server\\share"));
  EXPECT_FALSE(PathDriveIsReady(u"E:\\setup.exe"));
  EXPECT_FALSE(PathDriveIsReady(u"x"));
}

// ---- FileExistsOnReadyDrive ----

TEST_F(IdentityTest, FileExistsOnReadyDrive) {
  struct Case {
    const char16_t* path;
    bool exists;
    const char* why;
  };
  // The rows follow the decisions in turn: the drive, then the attributes, then a search if the
  // attributes are locked, then an open if the entry is a file link. A sharing violation on that
  // open still proves that the target exists, so busy.lnk counts; any other failure shown here,
  // denied or missing, does not.
  const Case cases[] = {
      {u"D:\\Tools\\App.exe", true, "a plain file"},
      {u"d:\\tools\\app.exe", true, "names ignore letter case"},
      {u"D:\\PROGRA~1\\Kelvaris\\KELVAR~1.EXE", true, "8.3 aliases"},
      {u"\\\\server\\Share\\Dir\\File.txt", true, "a UNC path passes the drive test"},
      {u"D:\\Tools", false, "a directory"},
      {u"D:\\Tools\\Missing.exe", false, "no such file"},
      {u"D:\\Nowhere\\x.exe", false, "no such directory"},
      {u"D:\\Tools\\App.exe\\x", false, "a file used as a directory"},
      {u"D:\\Tools\\*.exe", false, "an invalid name is never searched for"},
      {u"C:\\pagefile.sys", true, "attributes locked; a search finds a file"},
      {u"C:\\Locked", false, "attributes locked; a search finds a directory"},
      {u"C:\\Secret\\x.exe", false, "attributes denied and not searchable"},
      {u"D:\\Links\\app.lnk", true, "a link to a file that opens"},
      {u"D:\\Links\\busy.lnk", true, "a link to a file in use"},
      {u"D:\\Links\\denied.lnk", false, "a link to a file that may not be opened"},
      {u"D:\\Links\\dangling.lnk", false, "a dangling link"},
      {u"D:\\Links\\ToolsDir", false, "a directory link"},
      {u"D:\\Links\\tools.lnk", false, "a file link to a directory"},
      {u"E:\\setup.exe", false, "a drive without a medium"},
      {u"1:\\x.exe", false, "no drive letter"},
      {u"", false, "an empty path"},
  };
  for (const Case& c : cases) {
    sim().calls.clear();
    EXPECT_EQ(FileExistsOnReadyDrive(c.path), c.exists) << c.why;
    ExpectReleased();
  }
}

// Pins the cost of each answer, not the answer itself: a drive that is not ready ends the matter
// with no file access, and the slower steps are taken only where the attributes leave the question
// open.
TEST_F(IdentityTest, FileExistsAsksTheDriveFirstAndSearchesOnlyWhenLocked) {
  struct Case {
    const char16_t* path;
    int attributeQueries, searches, opens;
  };
  // The counts are attribute queries, searches and opens. C:\pagefile.sys gives 1, 1, 0 because
  // its attributes are locked; app.lnk gives 1, 0, 1 because only its target can answer. ToolsDir
  // stops after its attributes, which already say directory.
  const Case cases[] = {
      {u"E:\\setup.exe", 0, 0, 0},       {u"", 0, 0, 0},
      {u"D:\\Tools\\App.exe", 1, 0, 0},  {u"D:\\Tools\\*.exe", 1, 0, 0},
      {u"D:\\Tools\\Gone.exe", 1, 0, 0}, {u"C:\\pagefile.sys", 1, 1, 0},
      {u"D:\\Links\\app.lnk", 1, 0, 1},  {u"D:\\Links\\ToolsDir", 1, 0, 0},
  };
  for (const Case& c : cases) {
    sim().calls.clear();
    // The result is dropped here because the preceding test covers it; only the calls left in the
    // record matter.
    FileExistsOnReadyDrive(c.path);
    EXPECT_EQ(Count("GetFileAttributesW("), c.attributeQueries) << N(c.path);
    EXPECT_EQ(Count("FindFirstFileW("), c.searches) << N(c.path);
    EXPECT_EQ(Count("CreateFileW("), c.opens) << N(c.path);
  }
  // The link is opened for reading only, never created.
  sim().calls.clear();
  FileExistsOnReadyDrive(u"D:\\Links\\app.lnk");
  // Share mode 0x7 lets other users of the file keep reading, writing and deleting. With no flags
  // the open follows the link to its target and fails on a directory, which is how tools.lnk is
  // told apart from app.lnk. A missing record line makes at(0) throw and so fails the test.
  EXPECT_EQ(Lines("CreateFileW(").at(0), "CreateFileW(D:\\Links\\app.lnk,0x80000000,0x7,3,0x0)");
}

// ---- GetTrueCasePath ----

TEST_F(IdentityTest, TrueCasePath) {
  struct Case {
    const char16_t* path;
    const char16_t* expected;
    const char* why;
  };
  // The path is made absolute first and then corrected one component at a time. So
  // d:\tools\..\TOOLS\.\app.exe becomes d:\TOOLS\app.exe and then d:\Tools\App.exe. A component
  // that is not found keeps its spelling without stopping the others: in d:\tools\missing\x.exe
  // only tools changes. In app.exe:stream the whole last component is looked up, is not found and
  // stays lower case.
  const Case cases[] = {
      {u"d:\\tools\\app.exe", u"d:\\Tools\\App.exe", "stored case; the drive as written"},
      {u"D:\\PROGRA~1\\kelvaris\\KELVAR~1.EXE", u"D:\\Program Files\\Kelvaris\\Kelvaris.exe",
       "8.3 components come back long"},
      {u"d:\\tools\\missing\\x.exe", u"d:\\Tools\\missing\\x.exe", "unknown parts as written"},
      {u"c:\\secret\\X.EXE", u"c:\\Secret\\X.EXE", "an entry the search cannot see"},
      {u"d:\\tools\\..\\TOOLS\\.\\app.exe", u"d:\\Tools\\App.exe", "the absolute form"},
      {u"app.exe", u"D:\\Tools\\App.exe", "relative to the current directory"},
      {u"\\\\server\\share\\dir\\file.txt", u"\\\\server\\share\\Dir\\File.txt",
       "UNC: server kept, the share and the rest looked up"},
      {u"d:\\tools\\", u"d:\\Tools\\", "a trailing backslash stays"},
      {u"C:\\", u"C:\\", "a root"},
      {u"d:\\tools\\app.exe:stream", u"d:\\Tools\\app.exe:stream", "split at backslashes only"},
      {u"", u"", "no absolute form"},
  };
  for (const Case& c : cases) {
    sim().calls.clear();
    EXPECT_EQ(N(GetTrueCasePath(c.path)), N(c.expected)) << c.why;
    ExpectReleased();
  }
}

TEST_F(IdentityTest, TrueCasePathOfUncLooksUpTheShareButNotTheServer) {
  GetTrueCasePath(u"\\\\server\\share\\dir\\file.txt");
  // The lookups go from the full path upwards, each asking for the last component of a shorter
  // path. The parents are still spelled as given, since a correction never feeds into a later
  // search. The walk ends at the share because a server name is not a directory entry.
  EXPECT_EQ(Lines("FindFirstFileW("),
            (std::vector<std::string>{"FindFirstFileW(\\\\server\\share\\dir\\file.txt)",
                                      "FindFirstFileW(\\\\server\\share\\dir)",
                                      "FindFirstFileW(\\\\server\\share)"}));
}

TEST_F(IdentityTest, TrueCasePathIsEmptyWhenTheFullPathFails) {
  sim().fullPathFails = true;
  EXPECT_EQ(GetTrueCasePath(u"d:\\tools\\app.exe"), u"");
  // Without an absolute form there is nothing to split, so the function must give up before any
  // search instead of correcting the path as written.
  EXPECT_EQ(Count("FindFirstFileW("), 0);
}

// ---- GetProcessImagePath ----

struct ImageCase {
  const char* why;
  Desktop::Process process;
  // Runs after SetUp and before the query, so a change to the desktop lasts for one row only.
  std::function<void(Desktop&)> tweak;
  std::u16string expected;
  bool secondQuery;  // the second library is loaded (and must be freed)
};

TEST_F(IdentityTest, ProcessImagePath) {
  const auto none = [](Desktop&) {};
  // 3 units of root and 297 of name make 300, more than the 260 units of the buffer. One unit goes
  // to the NUL, which leaves the 259 expected in the last row.
  const std::u16string long300 = u"C:\\" + std::u16string(297, u'a');
  // The first query's answer is used if there is one. If it fails, a second query returns a device
  // path whose volume is then replaced by a drive letter. Rows with firstQueryFails or a missing
  // first export take the second way, and most of them vary how the letter is found.
  const ImageCase cases[] = {
      {"the first query names the executable",
       {.imagePath = u"C:\\Program Files\\App\\app.exe", .deviceImagePath = u"\\Device\\X\\y"},
       none,
       u"C:\\Program Files\\App\\app.exe",
       false},
      {"a 64-bit process: HarddiskVolume10 is D:, never C:",
       {.deviceImagePath = u"\\Device\\HarddiskVolume10\\Tools\\x64.exe", .firstQueryFails = true},
       none,
       u"D:\\Tools\\x64.exe",
       true},
      {"HarddiskVolume1 is C:",
       {.deviceImagePath = u"\\Device\\HarddiskVolume1\\Windows\\notepad.exe",
        .firstQueryFails = true},
       none,
       u"C:\\Windows\\notepad.exe",
       true},
      {"a volume without a letter keeps its device form",
       {.deviceImagePath = u"\\Device\\HarddiskVolume3\\Mount\\app.exe", .firstQueryFails = true},
       none,
       u"\\Device\\HarddiskVolume3\\Mount\\app.exe",
       true},
      {"the device name is compared with its letter case",
       {.deviceImagePath = u"\\device\\harddiskvolume1\\x.exe", .firstQueryFails = true},
       none,
       u"\\device\\harddiskvolume1\\x.exe",
       true},
      {"the device name alone has no backslash after it",
       {.deviceImagePath = u"\\Device\\HarddiskVolume1", .firstQueryFails = true},
       none,
       u"\\Device\\HarddiskVolume1",
       true},
      {"letters go from A to Z: C: before a later alias of the same volume",
       {.deviceImagePath = u"\\Device\\HarddiskVolume1\\x.exe", .firstQueryFails = true},
       [](Desktop& s) {
         // Both C: and G: now name the same volume, so only the order of examination decides the
         // result.
         s.logicalDrives |= Bit('G');
         s.dosDevices[u"G:"] = u"\\Device\\HarddiskVolume1";
       },
       u"C:\\x.exe",
       true},
      {"a letter without its bit is not examined",
       {.deviceImagePath = u"\\Device\\HarddiskVolume10\\x.exe", .firstQueryFails = true},
       [](Desktop& s) { s.dosDevices[u"B:"] = u"\\Device\\HarddiskVolume10"; },
       u"D:\\x.exe",
       true},
      {"a letter whose device cannot be queried is skipped",
       {.deviceImagePath = u"\\Device\\HarddiskVolume1\\x.exe", .firstQueryFails = true},
       [](Desktop& s) {
         // A: has its bit but no device entry, and C: loses its entry while keeping its bit. Both
         // queries fail, and the search must go on to F: instead of giving up.
         s.logicalDrives |= Bit('A') | Bit('F');
         s.dosDevices.erase(u"C:");
         s.dosDevices[u"F:"] = u"\\Device\\HarddiskVolume1";
       },
       u"F:\\x.exe",
       true},
      {"only the first target of a drive counts",
       {.deviceImagePath = u"\\Device\\Second\\x.exe", .firstQueryFails = true},
       [](Desktop& s) {
         using namespace std::string_literals;
         s.logicalDrives |= Bit('H');
         // A device query may return several names separated by NULs, the first being the current
         // mapping. The path matches only the second name here, so it keeps its device form.
         s.dosDevices[u"H:"] = u"\\Device\\First\0\\Device\\Second"s;
       },
       u"\\Device\\Second\\x.exe",
       true},
      {"an empty device name matches nothing",
       {.deviceImagePath = u"\\Device\\HarddiskVolume10\\x.exe", .firstQueryFails = true},
       [](Desktop& s) {
         s.logicalDrives |= Bit('A');
         // An empty name is a prefix of everything, and the backslash test would pass too, because
         // the path begins with one. Without a check for it the result would be
         // A:\Device\HarddiskVolume10\x.exe.
         s.dosDevices[u"A:"] = u"";
       },
       u"D:\\x.exe",
       true},
      {"the second query names nothing",
       {.deviceImagePath = u"", .firstQueryFails = true},
       none,
       u"",
       true},
      {"the first query's function is missing",
       {.imagePath = u"C:\\first.exe", .deviceImagePath = u"\\Device\\HarddiskVolume1\\second.exe"},
       [](Desktop& s) { s.missingExports = {"GetModuleFileNameExW"}; },
       u"C:\\second.exe",
       true},
      {"the second query's function is missing",
       {.deviceImagePath = u"\\Device\\HarddiskVolume1\\x.exe", .firstQueryFails = true},
       [](Desktop& s) { s.missingExports = {"GetProcessImageFileNameW"}; },
       u"",
       true},
      {"psapi is not in the system directory",
       {.imagePath = u"C:\\x.exe", .deviceImagePath = u"\\Device\\HarddiskVolume1\\x.exe"},
       [](Desktop& s) { s.libraries.clear(); },
       u"",
       false},
      {"the system directory is unknown: no library at all",
       {.imagePath = u"C:\\x.exe", .deviceImagePath = u"\\Device\\HarddiskVolume1\\x.exe"},
       [](Desktop& s) { s.systemDirectoryFails = true; },
       u"",
       false},
      {"a process that refuses to open",
       {.imagePath = u"C:\\x.exe", .canOpen = false},
       none,
       u"",
       false},
      {"a path longer than the capacity is what the call leaves",
       {.imagePath = long300},
       none,
       long300.substr(0, 259),
       false},
  };
  for (const ImageCase& c : cases) {
    // Rebuilding the desktop gives each row an empty record. The kept library of the previous row
    // is freed in the old desktop, so that call is not counted as a FreeLibrary of this row.
    SetUp();
    c.tweak(sim());
    sim().processes[4242] = c.process;
    const os::Hwnd w = AddWindow(4242);
    EXPECT_EQ(N(GetProcessImagePath(w)), N(c.expected)) << c.why;
    ExpectReleased();
    // The process, opened with exactly the rights needed, is closed last.
    EXPECT_EQ(Lines("OpenProcess(").at(0), "OpenProcess(0x410,0,4242)") << c.why;
    // A process that could not be opened gives no handle, so there must be no close either.
    const int closes = Count("CloseHandle(");
    EXPECT_EQ(closes, c.process.canOpen ? 1 : 0) << c.why;
    if (closes == 1) {
      EXPECT_EQ(sim().calls.back().rfind("CloseHandle(", 0), 0u) << c.why;
    }
    // The second query's library is freed, and before the process is closed.
    EXPECT_EQ(Count("FreeLibrary("), c.secondQuery ? 1 : 0) << c.why;
    if (c.secondQuery) {
      EXPECT_LT(sim().Find("FreeLibrary("), sim().Find("CloseHandle(")) << c.why;
    }
    // Each examined letter gets its own query, in A..Z order, set bits only.
    std::string lastLetter;
    for (const auto& q : Lines("QueryDosDeviceW(")) {
      // The prefix "QueryDosDeviceW(" is 16 characters long, so index 16 is the drive letter.
      const char letter = q[16];
      EXPECT_NE(sim().logicalDrives & Bit(letter), 0u) << c.why << ": " << q;
      // The empty initial string sorts before any letter. The comparison is strict, so it rejects
      // a letter queried twice as well as one out of order.
      EXPECT_LT(lastLetter, std::string(1, letter)) << c.why;
      lastLetter = std::string(1, letter);
    }
  }
}

TEST_F(IdentityTest, ImagePathOfAVanishedWindowOrProcessIsEmpty) {
  EXPECT_EQ(GetProcessImagePath(0x7777), u"");  // no such window
  EXPECT_EQ(Count("OpenProcess("), 0);
  // The window exists but no process 31337 does, so this case gets one step further than the one
  // above: the open is attempted and fails, leaving nothing to close.
  const os::Hwnd w = AddWindow(31337);  // its process has ended
  EXPECT_EQ(GetProcessImagePath(w), u"");
  EXPECT_EQ(Count("OpenProcess("), 1);
  EXPECT_EQ(Count("CloseHandle("), 0);
  ExpectReleased();
}

TEST_F(IdentityTest, FirstQueryLibraryIsLoadedOnceAndKept) {
  sim().processes[1] = {.imagePath = u"C:\\a.exe"};
  sim().processes[2] = {.imagePath = u"C:\\b.exe"};
  const os::Hwnd a = AddWindow(1), b = AddWindow(2);
  EXPECT_EQ(GetProcessImagePath(a), u"C:\\a.exe");
  EXPECT_EQ(GetProcessImagePath(b), u"C:\\b.exe");
  // The second window's query reuses the loaded module. Since the first query succeeds for both,
  // the second one, which would load the library again, is not reached.
  EXPECT_EQ(Count("LoadLibraryW("), 1);
  EXPECT_EQ(Count("FreeLibrary("), 0);
  ASSERT_EQ(sim().loadedModules.size(), 1u);
  // The record was checked for FreeLibrary before this point; this shows that the kept module is
  // still the one the unload function releases.
  UnloadProcessStatusLibrary();
  EXPECT_TRUE(sim().loadedModules.empty());
}

TEST_F(IdentityTest, SecondQueryLibraryIsLoadedAndFreedEachTime) {
  // Failing the first query forces each call through the second one, while the first query's
  // library is loaded and kept all the same.
  sim().processes[1] = {.deviceImagePath = u"\\Device\\HarddiskVolume1\\a.exe",
                        .firstQueryFails = true};
  const os::Hwnd a = AddWindow(1);
  EXPECT_EQ(GetProcessImagePath(a), u"C:\\a.exe");
  EXPECT_EQ(GetProcessImagePath(a), u"C:\\a.exe");
  EXPECT_EQ(Count("LoadLibraryW("), 3);  // the first query's once, the second's twice
  EXPECT_EQ(Count("FreeLibrary("), 2);
  // The library is the same file both times, so each load of the second query must be matched by
  // one free; the entry left over is the first query's.
  EXPECT_EQ(sim().loadedModules.size(), 1u);
}

TEST_F(IdentityTest, FirstQueryLibraryIsLoadedWhenItCanBe) {
  sim().libraries.clear();
  sim().processes[1] = {.imagePath = u"C:\\a.exe"};
  const os::Hwnd a = AddWindow(1);
  EXPECT_EQ(GetProcessImagePath(a), u"");
  // A failed load must not be remembered as final: once the file is there, the next call has to
  // try again.
  sim().libraries = {u"C:\\Windows\\system32\\Psapi.dll"};
  EXPECT_EQ(GetProcessImagePath(a), u"C:\\a.exe");
  EXPECT_EQ(GetProcessImagePath(a), u"C:\\a.exe");
  // Two failed loads in the first call, one load that sticks in the second.
  EXPECT_EQ(Count("LoadLibraryW("), 3);
  EXPECT_EQ(sim().loadedModules.size(), 1u);
}

// ---- GetWindowIdentity ----

TEST_F(IdentityTest, IdentityGuardGivesThreeEmptyTextsWithoutOpeningTheProcess) {
  sim().processes[7] = {.imagePath = u"C:\\Windows\\explorer.exe"};
  const os::Hwnd shown = AddWindow(7);
  const os::Hwnd hidden = AddWindow(7);
  // The owning process and title stay valid, so the missing visible style alone has to stop the
  // query.
  sim().windows[hidden].style &= ~os::WS_VISIBLE;
  const os::Hwnd untitled = AddWindow(7, u"");
  // One case for each reason to refuse: no window at all, not visible, no title, and a handle that
  // names no window.
  const os::Hwnd cases[] = {0, hidden, untitled, 0x7777};
  for (const os::Hwnd w : cases) {
    sim().calls.clear();
    const WindowIdentity id = GetWindowIdentity(w);
    EXPECT_EQ(id.Title, u"") << w;
    EXPECT_EQ(id.ClassName, u"") << w;
    EXPECT_EQ(id.ImagePath, u"") << w;
    // An empty title has to be recognised without reading the text, so the guard comes before all
    // the reads counted here.
    EXPECT_EQ(Count("GetWindowTextW("), 0) << w;
    EXPECT_EQ(Count("GetClassNameW("), 0) << w;
    EXPECT_EQ(Count("OpenProcess("), 0) << w;
  }
  // Same process as the refused windows, which shows that the empty results above came from the
  // guard and not from a process that could not be queried.
  EXPECT_EQ(GetWindowIdentity(shown).ImagePath, u"C:\\Windows\\explorer.exe");
}

TEST_F(IdentityTest, IdentityFields) {
  using namespace std::string_literals;
  struct Case {
    const char* why;
    std::u16string title, className;
    Desktop::Process process;
    std::u16string expectTitle, expectClass, expectImage;
  };
  // Lower case, so that a row expecting d:\Tools\App.exe can pass only if the stored case was
  // looked up.
  const Desktop::Process app{.imagePath = u"d:\\tools\\app.exe"};
  const std::u16string long300(300, u'x');
  // The guard judges the raw title, so " \t " passes and is trimmed to nothing afterwards. The
  // image path has its case corrected only if the file exists: d:\tools\gone.exe stays entirely as
  // obtained, although GetTrueCasePath alone would have changed tools to Tools.
  const Case cases[] = {
      {"trailing blanks and tab go, the image takes its stored case", u"Editor  \t",
       u"EditorClass ", app, u"Editor", u"EditorClass", u"d:\\Tools\\App.exe"},
      {"leading blanks stay", u"  Editor", u"\tC", app, u"  Editor", u"\tC", u"d:\\Tools\\App.exe"},
      {"a long title gives its first 259 units", long300, u"C", app, long300.substr(0, 259), u"C",
       u"d:\\Tools\\App.exe"},
      {"a title of blanks only passes the guard", u" \t ", u"C", app, u"", u"C",
       u"d:\\Tools\\App.exe"},
      {"a title is cut at its NUL", u"Ab\0cd"s, u"C", app, u"Ab", u"C", u"d:\\Tools\\App.exe"},
      {"a missing file is left as obtained",
       u"T",
       u"C",
       {.imagePath = u"d:\\tools\\gone.exe"},
       u"T",
       u"C",
       u"d:\\tools\\gone.exe"},
      {"a drive without a medium is not looked at",
       u"T",
       u"C",
       {.imagePath = u"e:\\setup.exe"},
       u"T",
       u"C",
       u"e:\\setup.exe"},
      {"the image path is never trimmed",
       u"T",
       u"C",
       {.imagePath = u"C:\\Apps\\tool.exe "},
       u"T",
       u"C",
       u"C:\\Apps\\tool.exe "},
      {"a volume without a letter stays in device form",
       u"T",
       u"C",
       {.deviceImagePath = u"\\Device\\HarddiskVolume3\\app.exe", .firstQueryFails = true},
       u"T",
       u"C",
       u"\\Device\\HarddiskVolume3\\app.exe"},
      {"a converted path is true-cased too",
       u"T",
       u"C",
       {.deviceImagePath = u"\\Device\\HarddiskVolume10\\TOOLS\\APP.EXE", .firstQueryFails = true},
       u"T",
       u"C",
       u"D:\\Tools\\App.exe"},
      {"a process that refuses to open",
       u"T",
       u"C",
       {.imagePath = u"C:\\x.exe", .canOpen = false},
       u"T",
       u"C",
       u""},
  };
  for (const Case& c : cases) {
    SetUp();
    sim().processes[9] = c.process;
    const os::Hwnd w = AddWindow(9, c.title, c.className);
    const WindowIdentity id = GetWindowIdentity(w);
    EXPECT_EQ(N(id.Title), N(c.expectTitle)) << c.why;
    EXPECT_EQ(N(id.ClassName), N(c.expectClass)) << c.why;
    EXPECT_EQ(N(id.ImagePath), N(c.expectImage)) << c.why;
    // A drive that is not ready is not looked at any further.
    if (c.expectImage.rfind(u"e:", 0) == 0) {
      // The unchanged path would also result if the file had been looked for and not found, so the
      // record has to show that the drive test came first.
      EXPECT_EQ(Count("GetFileAttributesW("), 0) << c.why;
    }
    ExpectReleased();
  }
}

TEST_F(IdentityTest, IdentityReadsTextsWithTheirCapacity) {
  sim().processes[9] = {.imagePath = u"C:\\Windows\\explorer.exe"};
  GetWindowIdentity(AddWindow(9));
  const int title = sim().Find("GetWindowTextW(");
  const int cls = sim().Find("GetClassNameW(");
  // Stops the test if the title was never read, because the result is used as an index into the
  // record just below.
  ASSERT_GE(title, 0);
  // The last five characters of the line are the capacity argument. 260 units include the NUL,
  // which is why a 300-unit title comes back with 259.
  EXPECT_EQ(sim().calls[title].substr(sim().calls[title].size() - 5), ",260)");
  EXPECT_EQ(sim().calls[cls].substr(sim().calls[cls].size() - 5), ",260)");
  // Both texts are read before the process is opened.
  EXPECT_LT(title, cls);
  EXPECT_LT(cls, sim().Find("OpenProcess("));
}

}  // namespace
