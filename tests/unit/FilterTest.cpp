// The target-window filter on the simulated desktop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "Orvel.h"
#include "Sim.h"

namespace {

using simdesk::Desktop;
using simdesk::sim;
using simdesk::Window;

// Caption-button metrics that are neither the sim's defaults nor the indexes.
constexpr std::int32_t kButtonHeight = 22;  // SM_CYSIZE
// Height and width differ on purpose: a filter that swapped the two metrics would reject the
// window exactly 22 high, which the boundary cases expect to pass.
constexpr std::int32_t kButtonWidth = 36;   // SM_CXSIZE

// Titles of the exclusion table, and near misses.
const std::u16string kViewSlider =
    u"\u8868\u793A\u30B9\u30E9\u30A4\u30C0\u30FC\u0020\u30B3\u30F3\u30C8\u30ED\u30FC\u30EB";
const std::u16string kStart = u"\u30B9\u30BF\u30FC\u30C8";
// Begins with the whole of kStart, so a filter that matched titles by prefix would take this
// window for the Start button when its class is Button and its process is explorer.exe.
const std::u16string kStartMenu = u"\u30B9\u30BF\u30FC\u30C8\u0020\u30E1\u30CB\u30E5\u30FC";
const std::u16string kJumpList = u"\u30B8\u30E3\u30F3\u30D7\u0020\u30EA\u30B9\u30C8";
const std::u16string kJumpListNoBlank = u"\u30B8\u30E3\u30F3\u30D7\u30EA\u30B9\u30C8";

// Processes by the image path they report.
enum Pid : std::uint32_t {
  kExplorer = 10,           // C:\Windows\explorer.exe
  kExplorerLower = 11,      // c:\windows\Explorer.exe
  kExplorerElsewhere = 12,  // D:\Shell\EXPLORER.EXE (no such file: left as obtained)
  kExplorerBare = 13,       // explorer.exe, no backslash
  kExplorerDevice = 14,     // \Device\HarddiskVolume3\Windows\explorer.exe
  kNotepad = 15,            // C:\Windows\notepad.exe
  kRefuses = 16,            // cannot be opened: empty image path
  kExplorerBak = 17,        // C:\Windows\explorer.exe.bak
  kExplorerFullWidth = 18,  // C:\Windows\ＥＸＰＬＯＲＥＲ.ＥＸＥ
  kExplorerBlank = 19,      // C:\Windows\explorer.exe (trailing blank)
  kExplorerDirectory = 20,  // C:\explorer.exe\notepad.exe
};

// Gives each test a fresh simulated desktop. The table-driven tests also call SetUp themselves for
// each row, so it has to work when run repeatedly without a TearDown in between.
class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unloaded here as well as in TearDown, because rows that call SetUp again have had no
    // TearDown since the previous row.
    UnloadProcessStatusLibrary();
    simdesk::Reset();
    Desktop& s = sim();
    // These have to follow Reset, which would otherwise put the simulated defaults back.
    s.metrics[os::SM_CYSIZE] = kButtonHeight;
    s.metrics[os::SM_CXSIZE] = kButtonWidth;
    s.libraries = {u"C:\\Windows\\system32\\Psapi.dll"};
    // Bit 0 stands for drive A, so C is bit 2 and the mask is 4: the only drive on this desktop.
    // D, which one process path names, is absent.
    s.logicalDrives = 1u << ('C' - 'A');
    // C: maps to volume 1 only. The process whose path lies on volume 3 therefore matches no drive
    // letter, and its path stays in device form.
    s.dosDevices = {{u"C:", u"\\Device\\HarddiskVolume1"}};
    s.readyDrives = {u'C'};
    // The letter case given here is the one stored on disk. It is what c:\windows\Explorer.exe is
    // corrected to, apart from its drive letter.
    s.AddFile({.path = u"C:\\Windows\\explorer.exe"});
    s.AddFile({.path = u"C:\\Windows\\notepad.exe"});
    s.processes[kExplorer] = {.imagePath = u"C:\\Windows\\explorer.exe"};
    s.processes[kExplorerLower] = {.imagePath = u"c:\\windows\\Explorer.exe"};
    s.processes[kExplorerElsewhere] = {.imagePath = u"D:\\Shell\\EXPLORER.EXE"};
    s.processes[kExplorerBare] = {.imagePath = u"explorer.exe"};
    s.processes[kExplorerDevice] = {
        .deviceImagePath = u"\\Device\\HarddiskVolume3\\Windows\\explorer.exe",
        .firstQueryFails = true};
    s.processes[kNotepad] = {.imagePath = u"C:\\Windows\\notepad.exe"};
    // The path is explorer.exe's on purpose. If the filter learnt it although the process cannot
    // be opened, the Start button row would exclude the window, and the test expects it to be
    // kept.
    s.processes[kRefuses] = {.imagePath = u"C:\\Windows\\explorer.exe", .canOpen = false};
    s.processes[kExplorerBak] = {.imagePath = u"C:\\Windows\\explorer.exe.bak"};
    s.processes[kExplorerFullWidth] = {
        .imagePath =
            u"C:\\Windows\\\uFF25\uFF38\uFF30\uFF2C\uFF2F\uFF32\uFF25\uFF32.\uFF25\uFF38\uFF25"};
    s.processes[kExplorerBlank] = {.imagePath = u"C:\\Windows\\explorer.exe "};
    // Only the part after the last backslash counts as the file name, here notepad.exe. A search
    // for explorer.exe anywhere in the path would wrongly match.
    s.processes[kExplorerDirectory] = {.imagePath = u"C:\\explorer.exe\\notepad.exe"};
  }
  void TearDown() override { UnloadProcessStatusLibrary(); }

  // An ordinary application window: every test passes.
  static Window Ordinary() {
    // Tests change this window a little at a time, so that the change alone explains a different
    // result. The process is Notepad, which keeps the exclusion rows that name an image from
    // matching by accident.
    Window w;
    w.style = os::WS_VISIBLE | os::WS_CAPTION;
    w.title = u"Editor";
    w.className = u"EditorClass";
    // 600 wide and 400 high, well above the 36 by 22 minimum, and close enough to the origin to
    // pass the position limits.
    w.rect = {100, 100, 700, 500};
    w.pid = kNotepad;
    return w;
  }
};

// A value that no simulated window has as title, class or image path. Finding it still in an
// output proves that the filter did not write there, which an empty string could not show.
constexpr const char16_t* kKeep = u"(caller's value)";

struct Outputs {
  std::u16string imagePath = kKeep, title = kKeep, className = kKeep;
};

// The three outputs have the same type, so swapped arguments would still compile.
// OutputsComeInTheOrderImageTitleClass is the test that pins their order.
bool Target(os::Hwnd w, Outputs& out) {
  return IsTargetWindow(w, out.imagePath, out.title, out.className);
}

// Has to match how the simulation writes handles in its call log: lower-case hexadecimal without
// padding, so zero is 0x0. The cast makes the argument fit %llx whatever the width of a pointer.
std::string Hex(std::uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

int Count(const std::string& prefix) {
  int n = 0;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test, and
  // its true or false adds 1 or 0. Callers include the opening parenthesis in the prefix to keep
  // longer function names from being counted.
  for (const auto& line : sim().calls) n += line.rfind(prefix, 0) == 0;
  return n;
}

// ---- IsCandidateWindow ----

TEST_F(FilterTest, CandidateSteps) {
  struct Case {
    const char* why;
    std::function<void(Window&)> change;
    bool candidate;
  };
  const Case cases[] = {
      {"an ordinary window", [](Window&) {}, true},
      {"an empty title", [](Window& w) { w.title = u""; }, false},
      {"the desktop's title", [](Window& w) { w.title = u"Program Manager"; }, false},
      {"the desktop's title in other case", [](Window& w) { w.title = u"program manager"; }, true},
      {"the desktop's title and a blank", [](Window& w) { w.title = u"Program Manager "; }, true},
      {"hidden", [](Window& w) { w.style &= ~os::WS_VISIBLE; }, false},
      {"minimized", [](Window& w) { w.iconic = true; }, false},
      {"maximized", [](Window& w) { w.zoomed = true; }, true},
      {"disabled: not a step of the basic test", [](Window& w) { w.enabled = false; }, true},
  };
  for (const Case& c : cases) {
    // A new desktop for each row also empties the call log. Without that, the check of the first
    // call below would see the first row's window instead of this one.
    SetUp();
    Window w = Ordinary();
    c.change(w);
    const os::Hwnd h = sim().AddWindow(w);
    EXPECT_EQ(IsCandidateWindow(h), c.candidate) << c.why;
    // The title is read first, with a capacity of 260.
    ASSERT_FALSE(sim().calls.empty());
    EXPECT_EQ(sim().calls.front(), "GetWindowTextW(" + Hex(h) + ",260)") << c.why;
  }
}

TEST_F(FilterTest, ZeroOrVanishedHandleIsNoCandidate) {
  EXPECT_FALSE(IsCandidateWindow(0));
  // Even a zero handle has its title read before the handle is looked at.
  ASSERT_EQ(sim().calls.size(), 1u);
  // The log holds this one entry, so for a zero handle nothing else is asked of the system after
  // the title.
  EXPECT_EQ(sim().calls[0], "GetWindowTextW(0x0,260)");
  // No window has been added in this test, so this nonzero handle refers to nothing.
  EXPECT_FALSE(IsCandidateWindow(0x7777));
}

// ---- IsTargetWindow up to the identity ----

TEST_F(FilterTest, TargetStepsBeforeTheIdentity) {
  // Used as Bottom. With Top at -10 the height would be 2147483657, which wraps to -2147483639 and
  // is below the minimum; with Top at 0 it is 2147483647, which still fits and passes.
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* why;
    os::Rect rect;
    bool enabled;
    bool target;
  };
  // The position limits are exclusive: 9999 and -9999 pass, 10000 and -10000 do not. The size
  // limits are inclusive: 22 high and 36 wide pass, 21 and 35 do not. A rectangle with its edges
  // reversed gives a negative size, such as 0 - 400 = -400, and fails the same comparison.
  const Case cases[] = {
      {"an ordinary window", {100, 100, 700, 500}, true, true},
      {"disabled", {100, 100, 700, 500}, false, false},
      {"at the minimized position", {-32000, -32000, -31840, -31972}, true, false},
      {"Left 9999", {9999, 0, 10599, 400}, true, true},
      {"Left 10000", {10000, 0, 10600, 400}, true, false},
      {"Left -9999", {-9999, 0, -9399, 400}, true, true},
      {"Left -10000", {-10000, 0, -9400, 400}, true, false},
      {"Top 9999", {0, 9999, 600, 10399}, true, true},
      {"Top 10000", {0, 10000, 600, 10400}, true, false},
      {"Top -9999", {0, -9999, 600, -9599}, true, true},
      {"Top -10000", {0, -10000, 600, -9600}, true, false},
      {"Left -32000 alone is no sentinel, but far off", {-32000, 0, -31400, 400}, true, false},
      {"height of one caption button", {0, 0, 600, kButtonHeight}, true, true},
      {"one pixel less high", {0, 0, 600, kButtonHeight - 1}, true, false},
      {"width of one caption button", {0, 0, kButtonWidth, 400}, true, true},
      {"one pixel less wide", {0, 0, kButtonWidth - 1, 400}, true, false},
      {"upside down", {0, 400, 600, 0}, true, false},
      {"right of left", {600, 0, 0, 400}, true, false},
      {"a height past the int32 range wraps negative", {0, -10, 600, kMax}, true, false},
      {"the largest height", {0, 0, 600, kMax}, true, true},
  };
  for (const Case& c : cases) {
    SetUp();
    Window w = Ordinary();
    w.rect = c.rect;
    w.enabled = c.enabled;
    const os::Hwnd h = sim().AddWindow(w);
    Outputs out;
    EXPECT_EQ(Target(h, out), c.target) << c.why;
    if (c.target) {
      EXPECT_EQ(out.imagePath, u"C:\\Windows\\notepad.exe") << c.why;
      EXPECT_EQ(out.title, u"Editor") << c.why;
      EXPECT_EQ(out.className, u"EditorClass") << c.why;
    } else {
      // Stopped before the identity: the caller's values stay, nothing opened.
      EXPECT_EQ(out.imagePath, kKeep) << c.why;
      EXPECT_EQ(out.title, kKeep) << c.why;
      EXPECT_EQ(out.className, kKeep) << c.why;
      EXPECT_EQ(Count("OpenProcess("), 0) << c.why;
    }
  }
}

TEST_F(FilterTest, EarlyFailuresLeaveTheOutputsAlone) {
  // Each change is caught by the candidate test, which comes before the geometry. That is why the
  // loop also requires that the rectangle was never read.
  const std::function<void(Window&)> changes[] = {
      [](Window& w) { w.title = u"Program Manager"; },
      [](Window& w) { w.style &= ~os::WS_VISIBLE; },
      [](Window& w) { w.iconic = true; },
      [](Window& w) { w.title = u""; },
  };
  for (const auto& change : changes) {
    SetUp();
    Window w = Ordinary();
    change(w);
    Outputs out;
    EXPECT_FALSE(Target(sim().AddWindow(w), out));
    EXPECT_EQ(out.imagePath, kKeep);
    EXPECT_EQ(out.title, kKeep);
    EXPECT_EQ(out.className, kKeep);
    EXPECT_EQ(Count("GetWindowRect("), 0);
  }
  Outputs out;
  EXPECT_FALSE(Target(0, out));
  EXPECT_EQ(out.title, kKeep);
}

TEST_F(FilterTest, MetricsAreReadAtEveryTest) {
  Window w = Ordinary();
  w.rect = {0, 0, 600, kButtonHeight};
  const os::Hwnd h = sim().AddWindow(w);
  Outputs out;
  EXPECT_TRUE(Target(h, out));
  // The window is 22 high and the metric becomes 23, so the same window now fails. A metric
  // remembered from the first call would still let it pass.
  sim().metrics[os::SM_CYSIZE] = kButtonHeight + 1;  // e.g. a DPI change
  // Cleared so that the counts below cover the second call alone; the first one read both metrics.
  sim().calls.clear();
  EXPECT_FALSE(Target(h, out));
  // The height is tested first; a failure there reads no width metric.
  EXPECT_EQ(Count("GetSystemMetrics(31)"), 1);
  EXPECT_EQ(Count("GetSystemMetrics(30)"), 0);
  sim().metrics[os::SM_CYSIZE] = kButtonHeight;
  // The height passes again, which lets the filter reach the width: 600 against a minimum of 601.
  sim().metrics[os::SM_CXSIZE] = 601;
  sim().calls.clear();
  EXPECT_FALSE(Target(h, out));
  EXPECT_EQ(Count("GetSystemMetrics(31)"), 1);
  EXPECT_EQ(Count("GetSystemMetrics(30)"), 1);
  EXPECT_LT(sim().Find("GetSystemMetrics(31)"), sim().Find("GetSystemMetrics(30)"));
}

// ---- the exclusion table ----

// The image path each process's windows are named by: in the letter case
// stored on disk where the file is there on a ready drive, else as the
// process gave it.
std::u16string IdentityImagePath(std::uint32_t pid) {
  // The expected paths are written out by hand instead of being computed, so they check the
  // filter's path handling independently. A process newly used in the exclusion table test needs a
  // case here.
  switch (pid) {
    case kExplorer:
      return u"C:\\Windows\\explorer.exe";
    case kExplorerLower:
      return u"c:\\Windows\\explorer.exe";  // the drive stays as written
    case kExplorerElsewhere:
      return u"D:\\Shell\\EXPLORER.EXE";
    case kExplorerBare:
      return u"explorer.exe";
    case kExplorerDevice:
      return u"\\Device\\HarddiskVolume3\\Windows\\explorer.exe";  // no drive has it
    case kNotepad:
      return u"C:\\Windows\\notepad.exe";
    case kRefuses:
      return u"";
    case kExplorerBak:
      return u"C:\\Windows\\explorer.exe.bak";
    case kExplorerFullWidth:
      return u"C:\\Windows\\\uFF25\uFF38\uFF30\uFF2C\uFF2F\uFF32\uFF25\uFF32.\uFF25\uFF38\uFF25";
    case kExplorerBlank:
      return u"C:\\Windows\\explorer.exe ";
    case kExplorerDirectory:
      return u"C:\\explorer.exe\\notepad.exe";
  }
  // A text that no process reports, so a process without a case makes the comparison fail visibly.
  // An empty string would look like a process that could not be opened.
  return u"(no such process)";
}

TEST_F(FilterTest, ExclusionTableRowsAndNearMisses) {
  struct Case {
    const char* why;
    std::u16string title, className;
    std::uint32_t pid;
    bool excluded;
    // Set where the filter strips trailing blanks or tabs, since the title it hands out is then
    // shorter than the window's own. Null means that both are equal.
    const char16_t* named = nullptr;  // the identity's title, when not the title itself
  };
  // Near misses differ from a row in one respect where possible. Together they fix the rules:
  // title and class match exactly, letter case included; trailing blanks of the title are ignored
  // but leading ones count; the image is compared by file name, ignoring ASCII case; and row 7
  // looks at the class alone.
  const Case cases[] = {
      {"row 1", kViewSlider, u"ViewControlClass", kNotepad, true},
      {"row 1, other class", kViewSlider, u"ViewControlClas", kNotepad, false},
      {"row 1, title one short", kViewSlider.substr(0, 13), u"ViewControlClass", kNotepad, false},
      {"row 2", u"Drag", u"SysDragImage", kNotepad, true},
      {"row 2, trailing blanks are stripped", u"Drag  \t", u"SysDragImage", kNotepad, true,
       u"Drag"},
      {"row 2, another class", u"Drag", u"Button", kNotepad, false},
      {"row 2, other letter case", u"drag", u"SysDragImage", kNotepad, false},
      {"row 2, class in other case", u"Drag", u"sysdragimage", kNotepad, false},
      {"row 2, a leading blank", u" Drag", u"SysDragImage", kNotepad, false},
      {"row 3, the shell", kStart, u"Button", kExplorer, true},
      {"row 3, path in other case", kStart, u"Button", kExplorerLower, true},
      {"row 3, any directory", kStart, u"Button", kExplorerElsewhere, true},
      {"row 3, a path without a backslash", kStart, u"Button", kExplorerBare, true},
      {"row 3, a path in device form", kStart, u"Button", kExplorerDevice, true},
      {"row 3, trailing blank in the title", kStart + u" ", u"Button", kExplorer, true,
       u"\u30B9\u30BF\u30FC\u30C8"},
      {"row 3, another program", kStart, u"Button", kNotepad, false},
      {"row 3, an empty image path", kStart, u"Button", kRefuses, false},
      {"row 3, explorer.exe.bak", kStart, u"Button", kExplorerBak, false},
      {"row 3, full-width letters are not upper-cased", kStart, u"Button", kExplorerFullWidth,
       false},
      {"row 3, the image path is not trimmed", kStart, u"Button", kExplorerBlank, false},
      {"row 3, explorer.exe as a directory", kStart, u"Button", kExplorerDirectory, false},
      {"row 3, class in other case", kStart, u"button", kExplorer, false},
      {"row 3, another class", kStart, u"DV2ControlHost", kExplorer, false},
      {"row 4", kStartMenu, u"DV2ControlHost", kNotepad, true},
      {"row 4, other class", kStartMenu, u"Button", kExplorer, false},
      {"row 5", u"View Available Networks (Tooltip)", u"VANUITooltip", kNotepad, true},
      {"row 5, other case", u"View available networks (Tooltip)", u"VANUITooltip", kNotepad, false},
      {"row 6", kJumpList, u"DV2ControlHost", kNotepad, true},
      {"row 6, without its blank", kJumpListNoBlank, u"DV2ControlHost", kNotepad, false},
      {"row 6, other class", kJumpList, u"Button", kNotepad, false},
      {"DV2ControlHost, another title", u"Menu", u"DV2ControlHost", kNotepad, false},
      {"row 7, the system's ghost", u"Editor (Not Responding)", u"Ghost", kExplorer, true},
      {"row 7, any title", u"Editor", u"Ghost", kNotepad, true},
      {"row 7, another row's title", u"Drag", u"Ghost", kNotepad, true},
      {"row 7, class in other case", u"Editor (Not Responding)", u"ghost", kExplorer, false},
      {"row 7, a leading blank in the class", u"Editor", u" Ghost", kNotepad, false},
  };
  for (const Case& c : cases) {
    SetUp();
    Window w = Ordinary();
    w.title = c.title;
    w.className = c.className;
    w.pid = c.pid;
    const os::Hwnd h = sim().AddWindow(w);
    Outputs out;
    // The window is ordinary in all other respects, so a false result here can only come from the
    // exclusion table.
    EXPECT_EQ(Target(h, out), !c.excluded) << c.why;
    // The identity step was reached, so all three outputs carry it, excluded or not.
    EXPECT_EQ(out.imagePath, IdentityImagePath(c.pid)) << c.why;
    EXPECT_EQ(out.title, c.named ? std::u16string(c.named) : c.title) << c.why;
    EXPECT_EQ(out.className, c.className) << c.why;
  }
}

// The controller's halves of the filter: the tests before the identity, and
// the exclusion table that opens the process only for the row naming an image.
// Both give the table's answer, as the whole filter does.
TEST_F(FilterTest, HalvesExcludeTheTablesRowsAndOpenTheProcessOnlyForTheStartButton) {
  // The three lists are combined in full, 6 x 6 x 4 = 144 windows, so titles also meet classes and
  // processes that belong to other rows.
  const std::u16string titles[] = {kViewSlider,   u"Drag",    kStart,
                                   kStart + u" ", kStartMenu, u"Editor"};
  const std::u16string classes[] = {u"ViewControlClass", u"SysDragImage", u"Button",
                                    u"DV2ControlHost",   u"EditorClass",  u"Ghost"};
  const std::uint32_t pids[] = {kExplorer, kNotepad, kRefuses, kExplorerDevice};
  for (const auto& title : titles) {
    for (const auto& className : classes) {
      for (const std::uint32_t pid : pids) {
        SetUp();
        Window w = Ordinary();
        w.title = title;
        w.className = className;
        w.pid = pid;
        const os::Hwnd h = sim().AddWindow(w);
        // The rows these titles, classes and images make up: three by title
        // and class, the ghost by class alone, and the Start button of the
        // two shell processes.
        const bool startButton =
            (title == kStart || title == kStart + u" ") && className == u"Button";
        // The expected answer is worked out separately from the filter. A Start button whose
        // process is Notepad or cannot be opened is not excluded, although its process still has
        // to be asked for.
        const bool excluded = className == u"Ghost" ||
                              (title == kViewSlider && className == u"ViewControlClass") ||
                              (title == u"Drag" && className == u"SysDragImage") ||
                              (title == kStartMenu && className == u"DV2ControlHost") ||
                              (startButton && (pid == kExplorer || pid == kExplorerDevice));
        Outputs out;
        EXPECT_EQ(Target(h, out), !excluded) << Hex(pid);
        // The whole filter has just opened the process to get the identity. Without clearing, that
        // call would be counted against the halves below.
        sim().calls.clear();
        TargetFacts facts;
        EXPECT_EQ(PassesTargetTests(h, &facts), TargetTests::Passed);
        EXPECT_EQ(Count("OpenProcess("), 0);
        // The facts carry the title as it was read, blanks included. The row with kStart and a
        // trailing blank therefore shows that this half strips the title before it compares.
        EXPECT_EQ(IsExcludedWindow(h, facts), excluded) << Hex(pid);
        // The attempt is what counts: a process that refuses to open is logged once too.
        EXPECT_EQ(Count("OpenProcess("), startButton ? 1 : 0) << Hex(pid);
        EXPECT_EQ(Count("GetWindowThreadProcessId("), startButton ? 1 : 0) << Hex(pid);
        // Any change the path lookup makes to the process's error mode has to be undone by the
        // time both halves have returned.
        EXPECT_EQ(sim().errorMode, 0u);
      }
    }
  }
}

TEST_F(FilterTest, HalvesStopWhereTheWholeFilterStops) {
  // Each says where it stopped: a window's own events go on from what the
  // filter found of its visibility.
  struct Case {
    std::function<void(Window&)> change;
    TargetTests stop;
  };
  // The desktop's title ends the tests before visibility is asked, hence Unasked. Visible means
  // that the window was found visible and then failed a later step, so several different failures
  // share that value.
  const Case cases[] = {
      {[](Window& w) { w.title = u"Program Manager"; }, TargetTests::Unasked},
      {[](Window& w) { w.style &= ~os::WS_VISIBLE; }, TargetTests::Hidden},
      {[](Window& w) {
         // Hidden and untitled at once: the answer is Hidden, which shows that visibility is asked
         // before an empty title ends the tests.
         w.style &= ~os::WS_VISIBLE;
         w.title = u"";
       },
       TargetTests::Hidden},
      {[](Window& w) { w.title = u""; }, TargetTests::Visible},
      {[](Window& w) { w.iconic = true; }, TargetTests::Visible},
      {[](Window& w) { w.enabled = false; }, TargetTests::Visible},
      {[](Window& w) {
         w.rect = {10000, 0, 10600, 400};
       },
       TargetTests::Visible},
      {[](Window& w) {
         w.rect = {0, 0, kButtonWidth - 1, 400};
       },
       TargetTests::Visible},
      {[](Window&) {}, TargetTests::Passed},
  };
  for (const Case& c : cases) {
    SetUp();
    Window w = Ordinary();
    c.change(w);
    const os::Hwnd h = sim().AddWindow(w);
    EXPECT_EQ(PassesTargetTests(h), c.stop) << simdesk::Narrow(w.title);
    // The class belongs to the exclusion half. Even the row that passes must not read it here.
    EXPECT_EQ(Count("GetClassNameW("), 0);
  }
  EXPECT_EQ(PassesTargetTests(0), TargetTests::Unasked);
  // Only a window that passed tells what the tests read of it.
  Window hidden = Ordinary();
  hidden.title = u"Drag";
  hidden.className = u"SysDragImage";
  hidden.style &= ~os::WS_VISIBLE;
  // Filled with recognisable values beforehand, so that a write by a window that does not pass
  // would show.
  TargetFacts facts{u"kept", {1, 2, 3, 4}};
  EXPECT_EQ(PassesTargetTests(sim().AddWindow(hidden), &facts), TargetTests::Hidden);
  EXPECT_EQ(facts.Title, u"kept");
  Window shown = Ordinary();
  // The two trailing blanks tell the raw title from the stripped one that IsTargetWindow hands
  // out.
  shown.title = u"Drag  ";
  const os::Hwnd drag = sim().AddWindow(shown);
  EXPECT_EQ(PassesTargetTests(drag, &facts), TargetTests::Passed);
  EXPECT_EQ(facts.Title, u"Drag  ") << "as the candidate test read it";
  EXPECT_EQ(facts.Rect, shown.rect);
}

TEST_F(FilterTest, OutputsComeInTheOrderImageTitleClass) {
  Window w = Ordinary();
  // Title, class and image path are all different here, so any two outputs exchanged would show.
  // The window is excluded, yet its outputs are still filled in.
  w.title = u"Drag";
  w.className = u"SysDragImage";
  w.pid = kExplorer;
  Outputs out;
  EXPECT_FALSE(Target(sim().AddWindow(w), out));
  EXPECT_EQ(out.imagePath, u"C:\\Windows\\explorer.exe");
  EXPECT_EQ(out.title, u"Drag");
  EXPECT_EQ(out.className, u"SysDragImage");
}

}  // namespace

// The shell hosts' surfaces (Start, search, the notification centre, the
// touch keyboard, task view) by their class and the file name of their
// image, whatever their title; the image is asked once, and only for those
// classes.
TEST_F(FilterTest, ShellHostsSurfacesAreExcludedByClassAndImage) {
  const std::u16string kCore = u"Windows.UI.Core.CoreWindow";
  struct Case {
    const char* why;
    std::u16string className;
    std::u16string image;
    bool excluded;
  };
  // Class and image have to match together. The last four rows each break one half: an unlisted
  // program with a listed class, a listed program with another class, and a class in the wrong
  // letter case.
  const Case cases[] = {
      {"Start", kCore,
       u"C:\\Windows\\SystemApps\\Microsoft.Windows.StartMenuExperienceHost_cw5n1h2txyewy\\"
       u"StartMenuExperienceHost.exe",
       true},
      {"the shell experience host, in other case", kCore,
       u"C:\\Windows\\SystemApps\\SHELLEXPERIENCEHOST.exe", true},
      {"search (Cortana)", kCore, u"C:\\Windows\\SystemApps\\SearchUI.exe", true},
      {"search", kCore, u"C:\\Windows\\SystemApps\\SearchApp.exe", true},
      {"search (Windows 11)", kCore, u"C:\\Windows\\SystemApps\\SearchHost.exe", true},
      {"the touch keyboard", kCore, u"C:\\Windows\\SystemApps\\TextInputHost.exe", true},
      {"task view", u"MultitaskingViewFrame", u"C:\\Windows\\explorer.exe", true},
      {"task view (Windows 11)", u"XamlExplorerHostIslandWindow", u"C:\\Windows\\explorer.exe",
       true},
      {"a Store program's own core window", kCore,
       u"C:\\Program Files\\WindowsApps\\Calculator.exe", false},
      {"a search host's window of another class", u"EditorFrame",
       u"C:\\Windows\\SystemApps\\SearchHost.exe", false},
      {"task view's class in another program", u"MultitaskingViewFrame",
       u"C:\\Windows\\notepad.exe", false},
      {"the class in other case", u"windows.ui.core.corewindow",
       u"C:\\Windows\\SystemApps\\SearchApp.exe", false},
  };
  // Outside the numbers in Pid, so the process added for each row replaces none of those from
  // SetUp.
  constexpr std::uint32_t kHost = 40;
  for (const Case& c : cases) {
    SetUp();
    sim().processes[kHost] = {.imagePath = c.image};
    Window w = Ordinary();
    // The same title in each row, and one that no row of the title table uses, so only class and
    // image can decide the result.
    w.title = u"Search";
    w.className = c.className;
    w.pid = kHost;
    const os::Hwnd h = sim().AddWindow(w);
    Outputs out;
    EXPECT_EQ(Target(h, out), !c.excluded) << c.why;
    sim().calls.clear();
    TargetFacts facts;
    // An assertion that stops the test, because the facts are filled in only for a window that
    // passed and the next check depends on them.
    ASSERT_EQ(PassesTargetTests(h, &facts), TargetTests::Passed) << c.why;
    EXPECT_EQ(IsExcludedWindow(h, facts), c.excluded) << c.why;
    // Compared with letter case, as the filter does: the lower-case class must not cause the
    // process to be opened at all.
    const bool surfaceClass = c.className == kCore || c.className == u"MultitaskingViewFrame" ||
                              c.className == u"XamlExplorerHostIslandWindow";
    // One opening has to serve for all the images listed under a class. A listed class costs it
    // even when the program turns out not to be a shell host.
    EXPECT_EQ(Count("OpenProcess("), surfaceClass ? 1 : 0) << c.why;
  }
}
