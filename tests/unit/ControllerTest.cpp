// Window events through the intake and the relocation controller, on a
// simulated two-monitor desktop: 1920x1080 (work area 1920x1040) and
// 1280x1024 to its right.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "Forms.h"
#include "Hook.h"
#include "Orvel.h"
#include "Screen.h"
#include "Sim.h"
#include "main.h"

using simdesk::sim;

namespace {

constexpr std::uint32_t kTopLevel = os::WS_VISIBLE | os::WS_CAPTION | os::WS_SYSMENU;
constexpr std::uint32_t kChild = 0x40000000 | os::WS_VISIBLE;  // WS_CHILD
constexpr std::uint32_t kAppPid = 100;

std::string HexOf(os::Hwnd h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(h));
  return buf;
}

// The calls that place the window, in order.
std::vector<std::string> Placements(os::Hwnd h) {
  std::vector<std::string> out;
  for (const auto& c : sim().calls)
    if (c.rfind("SetWindowPos(" + HexOf(h) + ",", 0) == 0) out.push_back(c);
  return out;
}

// The calls that restore, maximize or otherwise show the window, in order.
std::vector<std::string> Shows(os::Hwnd h) {
  std::vector<std::string> out;
  for (const auto& c : sim().calls)
    if (c.rfind("ShowWindow(" + HexOf(h) + ",", 0) == 0 ||
        c.rfind("ShowWindowAsync(" + HexOf(h) + ",", 0) == 0)
      out.push_back(c);
  return out;
}

class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    simdesk::Reset();
    ForgetDesktopWindow();
    left_ = sim().AddMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    right_ = sim().AddMonitor({1920, 0, 3200, 1024}, {1920, 0, 3200, 1024});
    sim().metrics[os::SM_CXSIZE] = 18;
    sim().metrics[os::SM_CYSIZE] = 18;
    sim().processes[kAppPid].imagePath = u"C:\\Apps\\App.exe";
    // Windows 8 on: the cloak can be read.
    sim().libraries.insert(u"C:\\Windows\\system32\\dwmapi.dll");
    screen_ = std::make_unique<TScreen>();
    Screen = screen_.get();
    app_ = std::make_unique<TApplication>();
    Application = app_.get();
    app_->SetTitle(u"Kelvaris");
    app_->CreateForm(mainForm);
    ASSERT_NE(WinEventHookHandle, 0u);
  }
  void TearDown() override {
    UnloadShellScalingLibrary();
    UnloadDesktopWindowManagerLibrary();
    app_.reset();
    Application = nullptr;
    mainForm = nullptr;
    screen_.reset();
    Screen = nullptr;
  }

  static os::Hwnd TopLevel(os::Rect rect, std::u16string title = u"Editor") {
    simdesk::Window w;
    w.style = kTopLevel;
    w.title = std::move(title);
    w.className = u"EditorFrame";
    w.rect = rect;
    w.pid = kAppPid;
    return sim().AddWindow(w);
  }
  // A child of `parent`, or, without WS_CHILD, a window it owns.
  static os::Hwnd ChildOf(os::Hwnd parent, std::uint32_t style = kChild) {
    simdesk::Window w;
    ((style & os::WS_CHILD) != 0 ? w.parent : w.owner) = parent;
    w.style = style;
    w.title = u"OK";
    w.className = u"Button";
    w.rect = sim().windows[parent].rect;
    w.pid = kAppPid;
    return sim().AddWindow(w);
  }
  // The event, then the answers due by then, as the message loop takes them next.
  static void Create(os::Hwnd h) {
    sim().RaiseWinEvent(os::EVENT_OBJECT_CREATE, h);
    sim().DeliverAnswers();
  }
  static void Destroy(os::Hwnd h) { sim().RaiseWinEvent(os::EVENT_OBJECT_DESTROY, h); }
  static bool Recorded(os::Hwnd h) {
    return mainForm->ListBoxHandle->Items.IndexOf(RegistryKey(h)) != -1;
  }
  static int Moves() {
    int n = 0;
    for (const auto& c : sim().calls) n += c.rfind("SetWindowPos(", 0) == 0;
    return n;
  }
  static os::Rect RectOf(os::Hwnd h) { return sim().windows.at(h).rect; }
  // The right monitor unplugged and plugged back, with an event between
  // that finds the gate shut.
  static void OneMonitorForAWhile() {
    const simdesk::Monitor right = sim().monitors.back();
    sim().monitors.pop_back();
    sim().RaiseWinEvent(os::EVENT_OBJECT_CREATE, 0);
    sim().monitors.push_back(right);
  }
  // Maximized on the right monitor, from normal bounds on it; its program
  // takes `answerMs` to answer.
  static os::Hwnd MaximizedOnTheRight(std::uint64_t answerMs, std::u16string title = u"Editor") {
    const os::Hwnd h = TopLevel({1916, -4, 3204, 1028}, std::move(title));
    sim().windows[h].zoomed = true;
    sim().windows[h].restoredRect = {2300, 300, 3000, 844};
    sim().windows[h].answerDelayMs = answerMs;
    return h;
  }
  static WindowBounds B(const os::Rect& r) {
    return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
  }
  static os::Rect R(const WindowBounds& b) {
    return {b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
  }

  os::Hmonitor left_ = 0, right_ = 0;
  std::unique_ptr<TScreen> screen_;
  std::unique_ptr<TApplication> app_;
};

TEST_F(Controller, MovesOntoTheCursorsMonitorBothWays) {
  struct Case {
    os::Point cursor;
    os::Rect before;
    WindowBounds after;
  };
  const Case cases[] = {
      {{2500, 500}, {100, 50, 900, 650}, {1987, 49, 533, 591}},     // left -> right
      {{500, 500}, {2300, 300, 3000, 844}, {920, 305, 1050, 552}},  // right -> left
      {{500, 500}, {2500, 600, 3140, 1176}, {1190, 310, 960, 585}},
  };
  for (const Case& c : cases) {
    sim().cursor = c.cursor;
    const os::Hwnd h = TopLevel(c.before);
    Create(h);
    EXPECT_TRUE(Recorded(h));
    EXPECT_EQ(RectOf(h), R(c.after));
  }
  // Placed as MoveWindow with repaint places, but posted: no z-order change,
  // no activation, no wait for the window's program.
  const int move = sim().Find("SetWindowPos(");
  ASSERT_GE(move, 0);
  const std::string& call = sim().calls[move];
  EXPECT_EQ(call.substr(call.size() - 8), ",0x4014)") << call;
  EXPECT_EQ(sim().Find("MoveWindow("), -1);
}

TEST_F(Controller, ClimbsToTheCaptionedAncestor) {
  sim().cursor = {2500, 500};
  const os::Hwnd frame = TopLevel({100, 50, 900, 650});
  const os::Hwnd panel = ChildOf(frame);
  const os::Hwnd button = ChildOf(panel);
  Create(button);  // two levels down
  EXPECT_TRUE(Recorded(frame));
  EXPECT_FALSE(Recorded(button));
  EXPECT_EQ(RectOf(frame), R({1987, 49, 533, 591}));

  // An owned pop-up with a caption of its own is the target itself; one
  // without a caption climbs to its owner.
  const os::Hwnd owner = TopLevel({100, 50, 900, 650}, u"Owner");
  const os::Hwnd dialog = ChildOf(owner, kTopLevel | os::WS_POPUP);
  sim().windows[dialog].title = u"Find";
  Create(dialog);
  EXPECT_TRUE(Recorded(dialog));
  EXPECT_FALSE(Recorded(owner));
  const os::Hwnd tip = ChildOf(owner, os::WS_POPUP | os::WS_VISIBLE);
  Create(tip);
  EXPECT_TRUE(Recorded(owner));

  // WS_CAPTION is two bits, and both must be set; so must WS_VISIBLE. A
  // captioned child (an MDI child, say) ends the climb too, but it is no
  // top-level window: nothing is recorded.
  struct Case {
    const char* what;
    std::uint32_t style;
    bool middleRecorded, topRecorded;
  };
  constexpr std::uint32_t kBorder = 0x00800000, kDlgFrame = 0x00400000;
  constexpr std::uint32_t kPopup = os::WS_POPUP | os::WS_VISIBLE;
  const Case cases[] = {
      {"border only", kPopup | kBorder, false, true},
      {"dialog frame only", kPopup | kDlgFrame, false, true},
      {"caption, not visible", os::WS_POPUP | os::WS_CAPTION, false, true},
      {"caption and visible", kPopup | os::WS_CAPTION, true, false},
      {"a child, captioned", kChild | os::WS_CAPTION, false, false},
      {"a child, border only", kChild | kBorder, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const os::Hwnd top = TopLevel({100, 50, 900, 650}, u"Top");
    const os::Hwnd middle = ChildOf(top, c.style);
    sim().windows[middle].title = u"Middle";
    Create(ChildOf(middle));
    EXPECT_EQ(Recorded(middle), c.middleRecorded);
    EXPECT_EQ(Recorded(top), c.topRecorded);
  }
}

TEST_F(Controller, ActsOncePerWindow) {
  sim().cursor = {500, 500};  // on the window's own monitor
  const os::Hwnd h = TopLevel({100, 50, 900, 650});
  Create(h);
  EXPECT_TRUE(Recorded(h));
  EXPECT_EQ(Moves(), 0);
  sim().cursor = {2500, 500};
  Create(h);
  Create(ChildOf(h));
  EXPECT_EQ(Moves(), 0) << "a recorded window is left alone";
  EXPECT_EQ(mainForm->ListBoxHandle->Items.Count(), 1);
}

TEST_F(Controller, RejectedWindowIsExaminedAgainAtTheNextEvent) {
  sim().cursor = {2500, 500};
  const os::Hwnd h = TopLevel({100, 50, 900, 650});
  sim().windows[h].style &= ~os::WS_VISIBLE;  // created, not yet shown
  Create(h);
  EXPECT_FALSE(Recorded(h));
  EXPECT_EQ(Moves(), 0);
  sim().windows[h].style |= os::WS_VISIBLE;
  Create(ChildOf(h));  // the child control made after showing
  EXPECT_TRUE(Recorded(h));
  EXPECT_EQ(RectOf(h), R({1987, 49, 533, 591}));
}

TEST_F(Controller, DestroyRemovesOnlyThatHandle) {
  sim().cursor = {500, 500};
  const os::Hwnd a = TopLevel({100, 50, 900, 650}, u"A");
  const os::Hwnd b = TopLevel({100, 50, 900, 650}, u"B");
  const os::Hwnd child = ChildOf(a);
  Create(a);
  Create(b);
  Destroy(child);  // no climb
  EXPECT_TRUE(Recorded(a));
  Destroy(a);
  EXPECT_FALSE(Recorded(a));
  EXPECT_TRUE(Recorded(b));
  Destroy(0);
  EXPECT_TRUE(Recorded(b));
  // Forgotten, so the next creation event can move it.
  sim().cursor = {2500, 500};
  Create(a);
  EXPECT_EQ(RectOf(a), R({1987, 49, 533, 591}));
}

TEST_F(Controller, MaximizedWindowIsRestoredMovedAndMaximizedAgain) {
  sim().cursor = {500, 500};
  const os::Hwnd h = MaximizedOnTheRight(0);
  sim().calls.clear();
  Create(h);
  const std::string hex = HexOf(h);
  const int monitor = sim().Find("MonitorFromWindow(");
  const int normal = sim().Find("GetWindowPlacement(" + hex + ")");
  const int restore = sim().Find("ShowWindowAsync(" + hex + ",9)");
  const int move = sim().Find("SetWindowPos(" + hex + ",0x0,920,305,1050,552,0x4014)");
  const int maximize = sim().Find("ShowWindowAsync(" + hex + ",3)");
  ASSERT_GE(monitor, 0);
  ASSERT_GE(normal, 0);
  EXPECT_LT(monitor, normal) << "the monitor is taken from the maximized window";
  EXPECT_LT(normal, restore) << "the bounds are the normal ones, read before anything is posted";
  EXPECT_LT(restore, move);
  EXPECT_LT(move, maximize);
  EXPECT_EQ(sim().Find("ShowWindow("), -1) << "nothing waits for the window's program";
  EXPECT_TRUE(sim().windows[h].zoomed);
  EXPECT_EQ(RectOf(h), (os::Rect{0, 0, 1920, 1040})) << "maximized on the left monitor";
  EXPECT_EQ(sim().windows[h].restoredRect, (os::Rect{920, 305, 1970, 857}));
}

// The normal bounds the system keeps are in workspace coordinates for a
// top-level window, which begin where the work area of its monitor begins;
// a tool window's are screen coordinates. Wine answers for another process's
// window with its window rectangle: while that is the maximized one, the
// window is restored first and asked again.
TEST_F(Controller, NormalBoundsOfAMaximizedWindowAreReadInScreenCoordinates) {
  struct Case {
    const char* what;
    os::Rect work;  // of the right monitor, the window's
    bool tool = false;
    bool placementIsRect = false;
    bool askedAgain = false;
    bool placementFails = false;
    bool changesWhileRead = false;  // its program gives it another rectangle meanwhile
    bool changesAfterRead = false;  // ... just after the placement was read
  };
  const Case cases[] = {
      {"work area at the monitor's corner", {1920, 0, 3200, 1024}},
      {"task bar at the top", {1920, 40, 3200, 1024}},
      {"task bar at the left", {1960, 0, 3200, 1024}},
      {"a tool window, task bar at the top", {1920, 40, 3200, 1024}, true},
      {"Wine's answer, the maximized rectangle", {1920, 0, 3200, 1024}, false, true, true},
      {"Wine's answer, task bar at the top", {1920, 40, 3200, 1024}, false, true, true},
      {"no placement (the call fails)", {1920, 0, 3200, 1024}, false, false, true, true},
      {"Wine's answer, the rectangle changing as it is read",
       {1920, 0, 3200, 1024},
       false,
       true,
       true,
       false,
       true},
      {"Wine's answer, the rectangle changing after it was read",
       {1920, 0, 3200, 1024},
       false,
       true,
       true,
       false,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().monitors[1].work = c.work;
    sim().cursor = {500, 500};
    const os::Hwnd h = MaximizedOnTheRight(0);
    auto& w = sim().windows[h];
    w.rect = {c.work.Left - 8, c.work.Top - 8, c.work.Right + 8, c.work.Bottom + 8};
    if (c.tool) w.exStyle |= os::WS_EX_TOOLWINDOW;
    w.placementIsRect = c.placementIsRect;
    if (c.changesWhileRead)
      sim().beforeCall = [h](const std::string& call, os::Hwnd) {
        if (call == "GetWindowPlacement") sim().windows[h].rect = {1900, -20, 3220, 1044};
      };
    bool placementRead = false;
    if (c.changesAfterRead)
      sim().duringCall = [h, &placementRead](const char* function) {
        const std::string f = function;
        if (f == "GetWindowPlacement") placementRead = true;
        if (f == "GetWindowRect" && placementRead && sim().windows[h].zoomed)
          sim().windows[h].rect = {1900, -20, 3220, 1044};
      };
    if (c.placementFails) {
      sim().faults.counting = true;
      sim().faults.kind = "GetWindowPlacement";
      sim().faults.nth = 1;
    }
    sim().calls.clear();
    Create(h);
    sim().Pump();  // the second answer, if it was asked again
    EXPECT_EQ(sim().faults.fired, c.placementFails);
    const WindowBounds expected =
        MapBoundsToWorkArea(c.work, {0, 0, 1920, 1040}, {2300, 300, 700, 544});
    EXPECT_EQ(Placements(h),
              std::vector<std::string>{
                  "SetWindowPos(" + HexOf(h) + ",0x0," + std::to_string(expected.Left) + "," +
                  std::to_string(expected.Top) + "," + std::to_string(expected.Width) + "," +
                  std::to_string(expected.Height) + ",0x4014)"});
    const std::vector<std::string> shows{"ShowWindowAsync(" + HexOf(h) + ",9)",
                                         "ShowWindowAsync(" + HexOf(h) + ",3)"};
    EXPECT_EQ(Shows(h), shows);
    int asks = 0;
    for (const auto& call : sim().calls) asks += call.rfind("SendMessageCallbackW(", 0) == 0;
    EXPECT_EQ(asks, c.askedAgain ? 2 : 1);
    EXPECT_TRUE(sim().windows[h].zoomed);
    EXPECT_EQ(sim().windows[h].restoredRect, R(expected));
  }
}

// Whatever comes while the window is restored or moved (a control that the
// window's program makes, an event nested in a call that lets this thread's
// sent messages in) finds the window recorded, so that it is moved once and
// recorded once.
TEST_F(Controller, CreationEventNestedInTheRestoreOrMoveFindsTheWindowRecorded) {
  struct Case {
    const char* what;
    bool maximized;
    const char* during;  // the call the event comes nested in
    bool ofAControl;     // the event names a control of the window, not the window
  };
  const Case cases[] = {
      {"during the move, for the window", false, "SetWindowPos", false},
      {"during the move, for a control", false, "SetWindowPos", true},
      {"maximized, during the restore, for the window", true, "ShowWindowAsync", false},
      {"maximized, during the restore, for a control", true, "ShowWindowAsync", true},
      {"maximized, during the move, for a control", true, "SetWindowPos", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {2500, 500};
    const os::Hwnd h = TopLevel({100, 50, 900, 650});
    if (c.maximized) {
      sim().windows[h].zoomed = true;
      sim().windows[h].rect = {-8, -8, 1928, 1048};
    }
    const os::Hwnd control = ChildOf(h);
    int nested = 0;
    sim().beforeCall = [&](const std::string& call, os::Hwnd w) {
      if (call != c.during || w != h || nested > 0) return;
      ++nested;
      Create(c.ofAControl ? control : h);
    };
    sim().calls.clear();
    Create(h);
    ASSERT_EQ(nested, 1) << "no " << c.during << " to nest the event in";
    EXPECT_EQ(Moves(), 1);
    EXPECT_EQ(mainForm->ListBoxHandle->Items.Count(), 1);
    EXPECT_TRUE(Recorded(h));
    EXPECT_EQ(Shows(h).size(), c.maximized ? 2u : 0u) << "one restore and one maximize";
    if (c.maximized) {
      EXPECT_TRUE(sim().windows[h].zoomed);
      EXPECT_EQ(RectOf(h), (os::Rect{1920, 0, 3200, 1024})) << "maximized on the right monitor";
    } else {
      EXPECT_EQ(RectOf(h), R({1987, 49, 533, 591}));
    }
  }
}

TEST_F(Controller, WorkAreasAreAskedAgainAtTheAnswer) {
  // The left monitor's task bar moves to the top while the window's program
  // is busy.
  sim().cursor = {500, 500};
  const os::Hwnd h = MaximizedOnTheRight(500);
  Create(h);
  sim().monitors[0].work = {0, 40, 1920, 1080};
  sim().Advance(500);
  sim().Pump();
  EXPECT_EQ(Placements(h),
            std::vector<std::string>{"SetWindowPos(" + HexOf(h) + ",0x0,920,345,1050,552,0x4014)"})
      << "mapped onto the work area as it is at the answer";
}

TEST_F(Controller, SessionChangeRebuildsTheMonitorList) {
  // The second monitor re-created under a new handle, no lookup made yet.
  const os::Hmonitor renewed = sim().nextHmonitor++;
  sim().monitors[1].handle = renewed;
  ASSERT_NE(Screen->Monitors(1)->Handle, renewed);
  sim().calls.clear();
  sim().Send(app_->Handle(), os::WM_WTSSESSION_CHANGE);
  EXPECT_GE(sim().Find("EnumDisplayMonitors("), 0);
  ASSERT_NE(Screen->Monitors(1), nullptr);
  EXPECT_EQ(Screen->Monitors(1)->Handle, renewed);
}

TEST_F(Controller, GateDiscardsBothEventsWhilePausedOrWithOneMonitor) {
  sim().cursor = {2500, 500};
  const os::Hwnd kept = TopLevel({100, 50, 900, 650}, u"Kept");
  sim().cursor = {500, 500};
  Create(kept);
  ASSERT_TRUE(Recorded(kept));
  sim().cursor = {2500, 500};

  for (const bool pause : {true, false}) {
    const os::Hwnd h = TopLevel({100, 50, 900, 650});
    if (pause) {
      mainForm->PPStop->Checked = true;  // without the click's emptying of the registry
    } else {
      sim().monitors.pop_back();  // unplugged
    }
    sim().calls.clear();
    Create(h);
    Destroy(kept);
    if (pause) {
      EXPECT_EQ(sim().Find("GetSystemMetrics(80)"), -1)
          << "the count is asked only when not paused";
    }
    EXPECT_FALSE(Recorded(h));
    EXPECT_TRUE(Recorded(kept)) << "the destruction event is discarded too";
    EXPECT_EQ(Moves(), 0);
    mainForm->PPStop->Checked = false;
  }
}

TEST_F(Controller, ResumesWhenTheSecondMonitorComesBack) {
  sim().cursor = {2500, 500};
  const os::Hwnd h = TopLevel({100, 50, 900, 650});
  sim().monitors.pop_back();
  Create(h);
  EXPECT_FALSE(Recorded(h));
  // Plugged in again, under a new handle as after an undocking.
  sim().AddMonitor({1920, 0, 3200, 1024}, {1920, 0, 3200, 1024});
  Create(h);
  EXPECT_EQ(RectOf(h), R({1987, 49, 533, 591}));
}

TEST_F(Controller, ZeroAndOwnWindowsAreTurnedAway) {
  sim().cursor = {2500, 500};
  Create(0);
  Destroy(0);
  // Our own windows, shown and titled as if they were ordinary windows on the
  // left monitor: the hook's WINEVENT_SKIPOWNPROCESS alone keeps them out.
  for (auto& [h, w] : sim().windows) {
    w.style |= os::WS_VISIBLE | os::WS_CAPTION;
    w.title = u"Kelvaris";
    w.rect = {100, 50, 900, 650};
  }
  for (const auto& [h, w] : std::map<os::Hwnd, simdesk::Window>(sim().windows)) Create(h);
  EXPECT_EQ(mainForm->ListBoxHandle->Items.Count(), 0);
  EXPECT_EQ(Moves(), 0);
  EXPECT_EQ(sim().hookFlags & os::WINEVENT_SKIPOWNPROCESS, os::WINEVENT_SKIPOWNPROCESS);
}

TEST_F(Controller, UnmovableSituationsLeaveTheWindowAsItWas) {
  struct Case {
    const char* what;
    std::function<void(os::Hwnd)> arrange;
    // Only a window that would be moved is asked whether its program answers.
    bool asked = false;
  };
  const Case cases[] = {
      {"cursor on no monitor",
       [](os::Hwnd) {
         sim().cursor = {2500, 1050};
       }},
      {"cursor position unknown", [](os::Hwnd) { sim().cursorFails = true; }},
      // Taken as (0, 0), the unknown position would be on another monitor than the window.
      {"cursor position unknown, the window right of (0, 0)'s monitor",
       [](os::Hwnd h) {
         sim().cursorFails = true;
         sim().windows[h].rect = {1912, -8, 3208, 1032};
         sim().windows[h].restoredRect = {2000, 100, 2800, 700};
       }},
      {"destination work area without width",
       [](os::Hwnd) {
         sim().monitors[1].work = {1920, 0, 1920, 1024};
       }},
      {"source work area without height",
       [](os::Hwnd) {
         sim().monitors[0].work = {0, 500, 1920, 500};
       }},
      {"destination work area inverted",
       [](os::Hwnd) {
         sim().monitors[1].work = {3200, 1024, 1920, 0};
       }},
      {"work area unknown", [](os::Hwnd) { sim().monitors[1].infoFails = true; }},
      {"program does not answer", [](os::Hwnd h) { sim().windows[h].hung = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {2500, 500};
    const os::Hwnd h = TopLevel({200, 100, 1000, 700});
    sim().windows[h].zoomed = true;
    sim().windows[h].rect = {-8, -8, 1928, 1048};
    c.arrange(h);
    sim().calls.clear();
    Create(h);
    EXPECT_TRUE(Recorded(h));
    EXPECT_EQ(Moves(), 0);
    EXPECT_EQ(sim().Find("ShowWindow("), -1) << "a maximized window is not restored for nothing";
    EXPECT_EQ(sim().Find("SendMessageCallbackW(") != -1, c.asked)
        << "its program is asked only when the window would be moved";
    EXPECT_TRUE(sim().windows[h].zoomed);
    EXPECT_EQ(sim().waitsOnHung, 0);
  }
}

// A work area that the system can no longer give, or gives empty, at the
// answer leaves the window maximized where it was; after a restore asked for
// first (Wine's placement), at the second answer, the window is maximized
// again where it was.
TEST_F(Controller, WorkAreaLostBeforeTheAnswerLeavesTheWindowMaximizedInPlace) {
  struct Case {
    const char* what;
    std::function<void()> lose;
  };
  const Case cases[] = {
      {"the source's work area unknown", [] { sim().monitors[1].infoFails = true; }},
      {"the destination's work area unknown", [] { sim().monitors[0].infoFails = true; }},
      {"the destination's work area empty",
       [] {
         sim().monitors[0].work = {0, 0, 1920, 0};
       }},
  };
  for (const bool restoredFirst : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(restoredFirst ? "restored first" : "normal bounds known");
      TearDown();
      SetUp();
      sim().cursor = {500, 500};
      const os::Hwnd h = MaximizedOnTheRight(500);
      sim().windows[h].placementIsRect = restoredFirst;
      Create(h);
      if (restoredFirst) {
        sim().afterCall = [h, &c](const std::string& call, os::Hwnd w) {
          if (call == "ShowWindowAsync" && w == h && !sim().windows[h].zoomed) c.lose();
        };
      } else {
        c.lose();
      }
      sim().calls.clear();
      for (int answer = 0; answer < 2; ++answer) {
        sim().Advance(500);
        sim().Pump();
      }
      EXPECT_TRUE(Recorded(h));
      EXPECT_EQ(Moves(), 0);
      const std::vector<std::string> restoreAndMaximize{"ShowWindowAsync(" + HexOf(h) + ",9)",
                                                        "ShowWindowAsync(" + HexOf(h) + ",3)"};
      EXPECT_EQ(Shows(h), restoredFirst ? restoreAndMaximize : std::vector<std::string>{});
      EXPECT_TRUE(sim().windows[h].zoomed) << "maximized where it was";
      EXPECT_GE(RectOf(h).Left, 1916);
    }
  }
}

// A window put into another with SetParent but without WS_CHILD is no
// top-level window, whatever its style says: its coordinates are its host's
// and it is visible with its host. It is neither recorded nor moved, at its
// creation or at its first show, and it waits for no show.
TEST_F(Controller, WindowPutIntoAnotherIsNoTarget) {
  struct Case {
    const char* what;
    std::function<os::Hwnd(os::Hwnd host)> make;  // the window, with its events raised
    bool hostRecorded = false;
  };
  const Case cases[] = {
      {"created inside its host",
       [](os::Hwnd host) {
         const os::Hwnd h = TopLevel({100, 50, 900, 650}, u"Embedded");
         sim().windows[h].parent = host;
         Create(h);
         return h;
       }},
      {"created inside its host, a control made in it",
       [](os::Hwnd host) {
         const os::Hwnd h = TopLevel({100, 50, 900, 650}, u"Embedded");
         sim().windows[h].parent = host;
         Create(ChildOf(h));
         return h;
       }},
      {"made hidden, put into its host, then shown",
       [](os::Hwnd host) {
         const os::Hwnd h = TopLevel({100, 50, 900, 650}, u"Embedded");
         sim().windows[h].style &= ~os::WS_VISIBLE;
         Create(h);
         sim().windows[h].parent = host;
         sim().windows[h].style |= os::WS_VISIBLE;
         sim().RaiseWinEvent(os::EVENT_OBJECT_SHOW, h);
         return h;
       }},
      {"an untitled pop-up made hidden, put into its host, then shown: its owner stays too",
       [](os::Hwnd host) {
         // Hidden too when the pop-up's creation event climbs to it.
         const os::Hwnd owner = TopLevel({100, 50, 900, 650}, u"Owner");
         sim().windows[owner].style &= ~os::WS_VISIBLE;
         const os::Hwnd h = ChildOf(owner, os::WS_POPUP);
         Create(h);
         sim().windows[owner].style |= os::WS_VISIBLE;
         sim().windows[h].parent = host;
         sim().windows[h].style |= os::WS_VISIBLE;
         sim().RaiseWinEvent(os::EVENT_OBJECT_SHOW, h);
         EXPECT_FALSE(Recorded(owner));
         EXPECT_EQ(RectOf(owner), (os::Rect{100, 50, 900, 650}));
         return h;
       }},
      {"made hidden inside its host, taken out, then shown",
       [](os::Hwnd host) {
         const os::Hwnd h = TopLevel({100, 50, 900, 650}, u"Embedded");
         sim().windows[h].style &= ~os::WS_VISIBLE;
         sim().windows[h].parent = host;
         Create(h);
         sim().windows[h].parent = 0;
         sim().windows[h].style |= os::WS_VISIBLE;
         sim().RaiseWinEvent(os::EVENT_OBJECT_SHOW, h);
         return h;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {500, 500};
    const os::Hwnd host = TopLevel({0, 0, 1920, 1040}, u"Host");
    Create(host);  // on the cursor's monitor: recorded, stays
    sim().cursor = {2500, 500};
    sim().calls.clear();
    const os::Hwnd h = c.make(host);
    EXPECT_FALSE(Recorded(h));
    EXPECT_EQ(Moves(), 0);
    EXPECT_EQ(RectOf(h), (os::Rect{100, 50, 900, 650}));
    EXPECT_FALSE(mainForm->FirstShowList->Contains(h));
  }
}

// The result of the move is not looked at: a window that does not take its
// new bounds stays recorded and is not tried again.
TEST_F(Controller, WindowThatDoesNotTakeTheMoveIsNotTriedAgain) {
  sim().cursor = {2500, 500};
  const os::Hwnd h = TopLevel({100, 50, 900, 650});
  sim().faults.counting = true;
  sim().faults.kind = "SetWindowPos";
  sim().faults.nth = 1;
  Create(h);
  ASSERT_TRUE(sim().faults.fired);
  EXPECT_TRUE(Recorded(h));
  EXPECT_EQ(RectOf(h), (os::Rect{100, 50, 900, 650}));
  Create(ChildOf(h));
  Create(h);
  EXPECT_EQ(Moves(), 1);
  EXPECT_EQ(mainForm->ListBoxHandle->Items.Count(), 1);
}

// A window gone once its restore is posted takes none of the rest; one whose
// restore was asked for first is never answered again.
TEST_F(Controller, WindowVanishingAfterTheRestoreIsLeftAlone) {
  for (const bool restoredFirst : {false, true}) {
    SCOPED_TRACE(restoredFirst ? "restored first" : "normal bounds known");
    TearDown();
    SetUp();
    sim().cursor = {2500, 500};
    const os::Hwnd h = TopLevel({200, 100, 1000, 700});
    sim().windows[h].zoomed = true;
    sim().windows[h].rect = {-8, -8, 1928, 1048};
    sim().windows[h].placementIsRect = restoredFirst;
    sim().afterCall = [](const std::string& call, os::Hwnd w) {
      if (call == "ShowWindowAsync") sim().RemoveWindow(w);
    };
    Create(h);
    sim().Advance(10000);
    sim().Pump();
    EXPECT_TRUE(Recorded(h));
    EXPECT_EQ(sim().windows.count(h), 0u);
    EXPECT_EQ(Moves(), restoredFirst ? 0 : 1) << "placed only when its bounds were known";
    EXPECT_EQ(mainForm->AnswerList->Contains(h), false);
  }
}

TEST_F(Controller, ProgramThatDoesNotAnswerHoldsNothing) {
  // A plain window is placed by a posted request: nothing waits, and the
  // window takes its mapped bounds once its program answers again.
  sim().cursor = {2500, 500};
  const os::Hwnd busy = TopLevel({100, 50, 900, 650});
  sim().windows[busy].hung = true;
  Create(busy);
  EXPECT_TRUE(Recorded(busy));
  EXPECT_EQ(Placements(busy), std::vector<std::string>{"SetWindowPos(" + HexOf(busy) +
                                                       ",0x0,1987,49,533,591,0x4014)"});
  EXPECT_EQ(sim().Find("SendMessageCallbackW("), -1) << "a plain window is not asked";
  EXPECT_EQ(RectOf(busy), (os::Rect{100, 50, 900, 650})) << "not yet taken";

  // Meanwhile another program's window is moved, and the busy window's
  // controls end at the registry.
  const os::Hwnd other = TopLevel({100, 50, 900, 650}, u"Other");
  Create(other);
  EXPECT_EQ(RectOf(other), R({1987, 49, 533, 591}));
  Create(ChildOf(busy));
  EXPECT_EQ(Placements(busy).size(), 1u) << "tried once";

  sim().Resume(busy);
  EXPECT_EQ(RectOf(busy), R({1987, 49, 533, 591}));
  EXPECT_EQ(sim().waitsOnHung, 0);
}

// A maximized window's restore and move are made when its program answers,
// however long it takes, and nothing waits for it meanwhile.
TEST_F(Controller, MaximizedWindowIsMovedWhenItsProgramAnswers) {
  struct Case {
    const char* what;
    std::uint64_t answerMs;         // how long its program takes to take a message
    bool hung;                      // it takes none until it resumes
    bool hangsAfterAnswer = false;  // it answers, then takes none until it resumes
    bool placementIsRect = false;   // Wine's placement: restored first, asked again
  };
  const Case cases[] = {
      {"answers at once", 0, false},
      {"busy for 3 s", 3000, false},
      {"hung, then resumes", 0, true},
      {"answers, then hangs until it resumes", 0, false, true},
      {"busy for 3 s, Wine's placement", 3000, false, false, true},
      {"hung, then resumes, Wine's placement", 0, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {500, 500};
    const os::Hwnd h = MaximizedOnTheRight(c.answerMs);
    sim().windows[h].hung = c.hung;
    sim().windows[h].placementIsRect = c.placementIsRect;
    if (c.hangsAfterAnswer)
      sim().beforeCall = [h](const std::string& call, os::Hwnd w) {
        if (call == "ShowWindowAsync" && w == h) sim().windows[h].hung = true;
      };
    Create(h);
    EXPECT_TRUE(Recorded(h));
    EXPECT_EQ(sim().waitsOnHung, 0);
    if (c.answerMs > 0 || c.hung) {
      EXPECT_TRUE(Shows(h).empty()) << "nothing before the answer";
      // Meanwhile other windows are moved, and the window's controls end at the registry.
      const os::Hwnd other = TopLevel({2300, 300, 3000, 844}, u"Other");
      Create(other);
      EXPECT_EQ(RectOf(other), R({920, 305, 1050, 552}));
      Create(ChildOf(h));
      sim().Advance(c.answerMs > 0 ? c.answerMs - 1 : 60000);
      sim().Pump();
      EXPECT_TRUE(Shows(h).empty()) << "still no answer";
      if (c.hung) sim().Resume(h);
      sim().Advance(1);
      sim().Pump();
    }
    if (c.hangsAfterAnswer) {
      EXPECT_EQ(Shows(h).size(), 2u) << "all posted at the answer";
      EXPECT_EQ(RectOf(h), (os::Rect{1916, -4, 3204, 1028})) << "not yet taken";
      const os::Hwnd other = TopLevel({2300, 300, 3000, 844}, u"Meanwhile");
      Create(other);
      EXPECT_EQ(RectOf(other), R({920, 305, 1050, 552}));
      sim().beforeCall = nullptr;
      sim().Resume(h);
    }
    const std::vector<std::string> shows{"ShowWindowAsync(" + HexOf(h) + ",9)",
                                         "ShowWindowAsync(" + HexOf(h) + ",3)"};
    EXPECT_EQ(Shows(h), shows) << "restored, then maximized, both posted";
    EXPECT_EQ(Placements(h), std::vector<std::string>{"SetWindowPos(" + HexOf(h) +
                                                      ",0x0,920,305,1050,552,0x4014)"});
    EXPECT_LT(sim().Find(shows[0]), sim().Find("SetWindowPos(" + HexOf(h)));
    EXPECT_LT(sim().Find("SetWindowPos(" + HexOf(h)), sim().Find(shows[1]));
    EXPECT_TRUE(sim().windows[h].zoomed);
    EXPECT_EQ(RectOf(h), (os::Rect{0, 0, 1920, 1040})) << "maximized on the left monitor";
    EXPECT_EQ(sim().windows[h].restoredRect, (os::Rect{920, 305, 1970, 857}));
    // Answered, moved once: a later answer or event changes nothing.
    sim().calls.clear();
    Create(ChildOf(h));
    sim().Advance(10000);
    sim().Pump();
    EXPECT_TRUE(Placements(h).empty());
    EXPECT_EQ(sim().waitsOnHung, 0) << "nothing waited for the window's program";
  }
}

// What changed by the time the answer comes decides whether the window is
// still the one the event decided on; the answer is safe wherever this thread
// takes it.
TEST_F(Controller, AnswerFindsTheWindowAsItIsThen) {
  struct Case {
    const char* what;
    std::function<void(os::Hwnd)> meanwhile;
    bool moved;
    bool owned = false;  // owned by another window at its event
  };
  static constexpr os::Rect kLeftRect{100, 50, 900, 650};
  const Case cases[] = {
      {"nothing changed", [](os::Hwnd) {}, true},
      {"gone", [](os::Hwnd h) { sim().RemoveWindow(h); }, false},
      {"restored by its program",
       [](os::Hwnd h) {
         sim().windows[h].zoomed = false;
         sim().windows[h].rect = sim().windows[h].restoredRect;
       },
       false},
      {"maximized on the cursor's monitor now",
       [](os::Hwnd h) {
         sim().windows[h].rect = {-8, -8, 1928, 1048};
       },
       false},
      {"destroyed", [](os::Hwnd h) { sim().RaiseWinEvent(os::EVENT_OBJECT_DESTROY, h); }, false},
      {"paused and resumed",
       [](os::Hwnd) {
         for (int i = 0; i < 2; ++i) {
           mainForm->PPStop->Checked = !mainForm->PPStop->Checked;
           mainForm->PPStopClick(mainForm->PPStop);
         }
       },
       false},
      {"the right monitor unplugged for a while", [](os::Hwnd) { OneMonitorForAWhile(); }, false},
      // A restore would show it again.
      {"hidden by its program (minimized to the tray)",
       [](os::Hwnd h) { sim().windows[h].style &= ~os::WS_VISIBLE; }, false},
      // Its coordinates are its host's now.
      {"put into another window without WS_CHILD",
       [](os::Hwnd h) {
         sim().windows[h].parent = TopLevel({2000, 100, 3100, 900}, u"Host");
       },
       false},
      {"given an owner", [](os::Hwnd h) { sim().windows[h].owner = TopLevel(kLeftRect, u"Owner"); },
       false},
      {"owned at its event, its owner changed",
       [](os::Hwnd h) { sim().windows[h].owner = TopLevel(kLeftRect, u"Another owner"); }, false,
       true},
      {"owned at its event, still by that owner", [](os::Hwnd) {}, true, true},
      {"owned at its event, no longer owned", [](os::Hwnd h) { sim().windows[h].owner = 0; }, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {500, 500};
    const os::Hwnd h = MaximizedOnTheRight(500);
    if (c.owned) sim().windows[h].owner = TopLevel(kLeftRect, u"First owner");
    Create(h);
    c.meanwhile(h);
    const bool existed = sim().windows.count(h) != 0;
    const simdesk::Window before = existed ? sim().windows[h] : simdesk::Window{};
    sim().Advance(500);
    sim().calls.clear();
    sim().Pump();
    EXPECT_EQ(!Placements(h).empty(), c.moved);
    EXPECT_EQ(!Shows(h).empty(), c.moved) << "no restore either";
    if (!c.moved && existed) {
      EXPECT_EQ(sim().windows[h].visible(), before.visible());
      EXPECT_EQ(sim().windows[h].zoomed, before.zoomed);
      EXPECT_EQ(RectOf(h), before.rect);
    }
  }

  // Inside the tray menu's loop, and after the form is gone.
  TearDown();
  SetUp();
  sim().cursor = {500, 500};
  const os::Hwnd h = MaximizedOnTheRight(500);
  const os::Hwnd late = MaximizedOnTheRight(5000, u"Late");
  Create(h);
  Create(late);
  sim().choose = [](const std::vector<simdesk::MenuItem>&) {
    sim().Advance(500);
    sim().DeliverAnswers();
    return 0;
  };
  ASSERT_EQ(sim().trayIcons.size(), 1u);
  const simdesk::TrayIcon icon = sim().trayIcons.begin()->second;
  sim().Send(icon.hwnd, icon.callbackMessage, icon.id, os::WM_RBUTTONDOWN);
  EXPECT_EQ(RectOf(h), (os::Rect{0, 0, 1920, 1040})) << "moved from inside the menu's loop";
  app_.reset();
  Application = nullptr;
  EXPECT_EQ(mainForm, nullptr) << "the answer callback can tell the form is gone";
  sim().Advance(5000);
  EXPECT_EQ(sim().DeliverAnswers(), 1);
  EXPECT_EQ(RectOf(late), (os::Rect{1916, -4, 3204, 1028})) << "no form, no move";
}

// Restored first because the system told no normal bounds, a window may be
// maximized again before it answers: Wine's X11 driver does so, without a
// window manager, once for X events of the window's own maximize that were
// still waiting. It is restored once more; one still maximized at the answer
// after that is placed from its rectangle (under Windows' order the restores
// are still waiting, and give it those bounds) and maximized again.
TEST_F(Controller, MaximizedAgainAfterTheRestoreIsRestoredOnceMore) {
  struct Case {
    const char* what;
    int maximizedAgain;  // after that many of the restores
    int restores;
    os::Rect normal;  // its normal bounds at the end
  };
  const Case cases[] = {
      {"not maximized again", 0, 1, {920, 305, 1970, 857}},
      {"maximized again once", 1, 2, {920, 305, 1970, 857}},
      // The maximized rectangle mapped: mostly on the left monitor.
      {"maximized again every time", 100, 2, {626, 4, 2558, 1052}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {500, 500};
    const os::Hwnd h = MaximizedOnTheRight(0);
    sim().windows[h].placementIsRect = true;
    int again = 0;
    sim().afterCall = [&](const std::string& call, os::Hwnd w) {
      simdesk::Window& win = sim().windows[h];
      if (call == "ShowWindowAsync" && w == h && !win.zoomed && again < c.maximizedAgain) {
        ++again;
        win.zoomed = true;
        win.rect = {1916, -4, 3204, 1028};
      }
    };
    sim().calls.clear();
    Create(h);
    sim().Pump();
    const std::string restore = "ShowWindowAsync(" + HexOf(h) + ",9)";
    int restores = 0;
    for (const auto& call : sim().calls) restores += call == restore;
    EXPECT_EQ(restores, c.restores);
    EXPECT_EQ(Placements(h).size(), 1u);
    EXPECT_TRUE(sim().windows[h].zoomed);
    EXPECT_EQ(RectOf(h), (os::Rect{0, 0, 1920, 1040})) << "maximized on the left monitor";
    EXPECT_EQ(sim().windows[h].restoredRect, c.normal);
  }
}

// Whatever order its thread takes sent and posted messages in (the unit
// tests run under Wine's and under Windows'), a maximized window that
// Kelvaris acts on ends maximized on the cursor's monitor with the mapped
// normal bounds, or as it was.
TEST_F(Controller, MaximizedWindowEndsMaximizedWhereverItsRestoreIsTaken) {
  struct Case {
    const char* what;
    std::function<void(os::Hwnd)> setUp;      // before its creation event
    std::function<void(os::Hwnd)> meanwhile;  // after its first answer, before its second
    bool moved;
    bool minimized = false;  // left minimized by its program
    bool unplugged = false;  // maximized while only the left monitor was there
    bool hidden = false;     // left hidden by its program
  };
  // Restored first, since the system tells no normal bounds; its second
  // answer comes 500 ms later.
  const auto restoredFirst = [](os::Hwnd h) {
    sim().windows[h].placementIsRect = true;
    sim().afterCall = [h](const std::string& call, os::Hwnd w) {
      if (call == "ShowWindowAsync" && w == h) sim().windows[h].answerDelayMs = 500;
    };
  };
  const Case cases[] = {
      // Windows gives a window maximized while it was made normal bounds equal
      // to its maximized rectangle; its thread takes only sent messages for
      // 2 s after its show, then runs a normal loop.
      {"maximized as it was made, answering inside a sent-only wait",
       [](os::Hwnd h) {
         sim().windows[h].restoredRect = sim().windows[h].rect;
         sim().windows[h].sentOnlyUntilMs = 2000;
       },
       [](os::Hwnd) {}, true},
      {"restored first, then paused", restoredFirst,
       [](os::Hwnd) {
         mainForm->PPStop->Checked = true;
         mainForm->PPStopClick(mainForm->PPStop);
       },
       false},
      {"restored first, then the right monitor unplugged for a while", restoredFirst,
       [](os::Hwnd) { OneMonitorForAWhile(); }, false, false, true},
      {"restored first, then minimized by its program", restoredFirst,
       [](os::Hwnd h) {
         sim().windows[h].iconic = true;
         sim().windows[h].rect = {-32000, -32000, -31840, -31969};
       },
       false, true},
      {"restored first, hidden by its program, then paused", restoredFirst,
       [](os::Hwnd h) {
         sim().windows[h].style &= ~os::WS_VISIBLE;
         mainForm->PPStop->Checked = true;
         mainForm->PPStopClick(mainForm->PPStop);
       },
       false, false, false, true},
      // Its thread takes the question before the first restore, which is
      // then still waiting when the second cannot be posted.
      {"maximized as it was made, the second restore not posted",
       [](os::Hwnd h) {
         sim().order = simdesk::Order::Windows;
         sim().windows[h].restoredRect = sim().windows[h].rect;
         sim().windows[h].sentOnlyUntilMs = 2000;
         sim().faults.counting = true;
         sim().faults.kind = "ShowWindowAsync";
         sim().faults.nth = 2;
       },
       [](os::Hwnd) {}, false},
      {"restored first, then given an owner", restoredFirst,
       [](os::Hwnd h) {
         sim().windows[h].owner = TopLevel({100, 50, 900, 650}, u"Owner");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {500, 500};
    const os::Hwnd h = MaximizedOnTheRight(0);
    c.setUp(h);
    const os::Rect normal = sim().windows[h].restoredRect;
    Create(h);
    c.meanwhile(h);
    sim().Advance(2000);
    sim().Pump();
    const simdesk::Window& w = sim().windows[h];
    EXPECT_TRUE(sim().answers.empty());
    if (c.minimized) {
      EXPECT_TRUE(w.iconic);
      EXPECT_FALSE(w.zoomed);
      continue;
    }
    if (c.hidden) {
      EXPECT_FALSE(w.visible()) << "a maximize would show it";
      continue;
    }
    EXPECT_TRUE(w.zoomed) << "never left restored";
    const os::Rect left{0, 0, 1920, 1040}, right{1920, 0, 3200, 1024};
    EXPECT_EQ(RectOf(h), c.moved || c.unplugged ? left : right);
    EXPECT_EQ(w.restoredRect, c.moved ? R(MapBoundsToWorkArea(right, left, B(normal))) : normal);
  }

  // 終了 between the restore and its answer.
  TearDown();
  SetUp();
  sim().cursor = {500, 500};
  const os::Hwnd h = MaximizedOnTheRight(0);
  restoredFirst(h);
  Create(h);
  mainForm->PPClose->Click();
  app_.reset();
  Application = nullptr;
  sim().Advance(2000);
  sim().Pump();
  EXPECT_TRUE(sim().windows[h].zoomed) << "maximized again as Kelvaris ends";
}

// A maximized window is maximized on the monitor that holds most of its
// normal bounds: mapped from a monitor less than half as wide as the
// cursor's, they can lie mostly on the window's own, and it is left there.
TEST_F(Controller, MaximizedWindowIsMovedOnlyWhenItsBoundsLieMostlyOnTheCursorsMonitor) {
  sim().monitors.clear();
  sim().AddMonitor({0, 0, 3840, 1080}, {0, 0, 3840, 1080});
  sim().AddMonitor({3840, 0, 5120, 1024}, {3840, 0, 5120, 1024});
  screen_->Rebuild();
  sim().cursor = {500, 500};
  for (const bool restoredFirst : {false, true}) {
    SCOPED_TRACE(restoredFirst ? "restored first" : "normal bounds told");
    const os::Hwnd h = TopLevel({3832, -8, 5128, 1032});
    sim().windows[h].zoomed = true;
    sim().windows[h].restoredRect = {4310, 100, 5110, 700};
    sim().windows[h].placementIsRect = restoredFirst;
    const WindowBounds mapped =
        MapBoundsToWorkArea({3840, 0, 5120, 1024}, {0, 0, 3840, 1080}, {4310, 100, 800, 600});
    // 830 pixels wide on the cursor's monitor, 1280 on its own.
    ASSERT_EQ(mapped.Left, 3010);
    ASSERT_EQ(mapped.Width, 2400);
    sim().calls.clear();
    Create(h);
    sim().Pump();
    EXPECT_TRUE(Placements(h).empty());
    EXPECT_TRUE(sim().windows[h].zoomed);
    const os::Rect workArea{3840, 0, 5120, 1024}, asItWas{3832, -8, 5128, 1032};
    EXPECT_EQ(RectOf(h), restoredFirst ? workArea : asItWas) << "maximized where it was";
    EXPECT_EQ(sim().windows[h].restoredRect, (os::Rect{4310, 100, 5110, 700}));
  }
}

// Monitors of different DPI: a window that follows the DPI rescales itself
// on arrival, so the placement is made again on the new monitor.
TEST_F(Controller, AcrossMonitorsOfDifferentScaleTheWindowIsPlacedAgain) {
  struct Case {
    const char* what;
    std::uint32_t leftDpi, rightDpi;
    bool library = true;      // shcore in the system directory
    bool exported = true;     // with GetDpiForMonitor
    bool queryFails = false;  // for the destination
    bool maximized = false;
    bool aware = true;  // the window rescales itself
    int placements = 2;
    os::Rect after{1987, 49, 2520, 640};  // the mapped bounds
  };
  const Case cases[] = {
      {"100 % to 150 %", 96, 144},
      {"150 % to 100 %", 144, 96},
      {"equal scales", 144, 144, true, true, false, false, true, 1},
      // Before Windows 8.1 there is one scale: one placement, and a window
      // that rescaled anyway would keep the size it chose.
      {"no shcore", 96, 144, false, true, false, false, true, 1, {1987, 49, 2787, 936}},
      {"no GetDpiForMonitor", 96, 144, true, false, false, false, true, 1, {1987, 49, 2787, 936}},
      {"query fails", 96, 144, true, true, true, false, true, 1, {1987, 49, 2787, 936}},
      {"maximized", 96, 144, true, true, false, true, true, 2, {1920, 0, 3200, 1024}},
      {"not DPI aware", 96, 144, true, true, false, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().monitors[0].dpi = c.leftDpi;
    sim().monitors[1].dpi = c.rightDpi;
    sim().monitors[1].dpiFails = c.queryFails;
    if (c.library) sim().libraries.insert(u"C:\\Windows\\system32\\shcore.dll");
    if (!c.exported) sim().missingExports.insert("GetDpiForMonitor");
    const bool rightToLeft = c.leftDpi > c.rightDpi;
    sim().cursor = rightToLeft ? os::Point{500, 500} : os::Point{2500, 500};
    const os::Hwnd h =
        TopLevel(rightToLeft ? os::Rect{2300, 300, 3000, 844} : os::Rect{100, 50, 900, 650});
    sim().windows[h].rescalesWithDpi = c.aware;
    if (c.maximized) {
      sim().windows[h].zoomed = true;
      sim().windows[h].rect = {0, 0, 1920, 1040};
    }
    sim().calls.clear();
    Create(h);
    const std::string bounds = rightToLeft ? "920,305,1050,552" : "1987,49,533,591";
    const std::string one = "SetWindowPos(" + HexOf(h) + ",0x0," + bounds + ",0x4014)";
    EXPECT_EQ(Placements(h), std::vector<std::string>(c.placements, one));
    const os::Rect after = rightToLeft ? os::Rect{920, 305, 1970, 857} : c.after;
    EXPECT_EQ(RectOf(h), after);
    if (c.maximized) {
      EXPECT_TRUE(sim().windows[h].zoomed);
      EXPECT_EQ(sim().windows[h].restoredRect, (os::Rect{1987, 49, 2520, 640}))
          << "restored later, it comes back at the mapped bounds";
      const int second = sim().Find(one, sim().Find(one) + 1);
      EXPECT_LT(second, sim().Find("ShowWindowAsync(" + HexOf(h) + ",3)"))
          << "both before the maximize";
    }
    if (c.placements == 2) {
      // Right after the first: nothing acts in between.
      const int first = sim().Find(one);
      for (int i = first + 1; i < sim().Find(one, first + 1); ++i)
        EXPECT_EQ(sim().calls[i].rfind("ShowWindow", 0), std::string::npos) << sim().calls[i];
    }
  }
  // The library is loaded from the system directory once and kept.
  TearDown();
  SetUp();
  sim().libraries.insert(u"C:\\Windows\\system32\\shcore.dll");
  sim().monitors[1].dpi = 144;
  sim().cursor = {2500, 500};
  for (int i = 0; i < 2; ++i)
    Create(TopLevel({100, 50, 900, 650}, u"Editor " + std::u16string(1, u'0' + i)));
  int loads = 0;
  for (const auto& call : sim().calls) loads += call.rfind("LoadLibraryW(", 0) == 0;
  EXPECT_EQ(loads, 2) << "the scaling library and the cloak's, each once";
  EXPECT_GE(sim().Find("LoadLibraryW(C:\\Windows\\system32\\shcore.dll)"), 0);
}

// ---- The first show ----

// A window made hidden and shown last, as dialogs and message boxes are: its
// own creation event and those of its controls all come while it is hidden.
struct Hidden {
  os::Hwnd window = 0;
  os::Hwnd control = 0;
};

class FirstShow : public Controller {
 protected:
  static void Event(std::uint32_t event, os::Hwnd h, std::int32_t idObject = os::OBJID_WINDOW) {
    sim().RaiseWinEvent(event, h, idObject, os::CHILDID_SELF);
    sim().DeliverAnswers();
  }
  // Made on the left monitor, hidden, with a control; all their creation events raised.
  static Hidden MakeHidden(std::uint32_t style = kTopLevel, os::Hwnd owner = 0) {
    Hidden w;
    w.window = TopLevel({100, 50, 900, 650});
    sim().windows[w.window].style = style & ~os::WS_VISIBLE;
    sim().windows[w.window].owner = owner;
    Event(os::EVENT_OBJECT_CREATE, w.window);
    w.control = ChildOf(w.window);
    Event(os::EVENT_OBJECT_CREATE, w.control);
    return w;
  }
  // Shown by its program: visible first, then the event.
  static void Show(os::Hwnd h) {
    sim().windows[h].style |= os::WS_VISIBLE;
    Event(os::EVENT_OBJECT_SHOW, h);
  }
  static void Hide(os::Hwnd h) { sim().windows[h].style &= ~os::WS_VISIBLE; }
  static void Pause() {
    mainForm->PPStop->Checked = !mainForm->PPStop->Checked;
    mainForm->PPStopClick(mainForm->PPStop);
  }
  static constexpr os::Rect kLeft{100, 50, 900, 650};
  static constexpr os::Rect kMapped{1987, 49, 2520, 640};  // the same on the right monitor
};

TEST_F(FirstShow, WindowHiddenAtItsCreationIsDecidedAtItsFirstShowOnly) {
  sim().cursor = {2500, 500};
  const Hidden w = MakeHidden();
  EXPECT_FALSE(Recorded(w.window));
  EXPECT_EQ(RectOf(w.window), kLeft);
  // The show of its caret, and of its control, are no show of the window.
  Event(os::EVENT_OBJECT_SHOW, w.window, os::OBJID_CARET);
  Event(os::EVENT_OBJECT_SHOW, w.control);
  EXPECT_EQ(RectOf(w.window), kLeft);
  Show(w.window);
  EXPECT_TRUE(Recorded(w.window));
  EXPECT_EQ(RectOf(w.window), kMapped);
  // Hidden and shown again elsewhere (another virtual desktop, the tray):
  // never pulled over again.
  Hide(w.window);
  sim().windows[w.window].rect = kLeft;
  sim().calls.clear();
  Show(w.window);
  EXPECT_EQ(Moves(), 0);
  EXPECT_EQ(RectOf(w.window), kLeft);
}

TEST_F(FirstShow, WhatEndsTheWaitBeforeTheShow) {
  struct Case {
    const char* what;
    std::function<void(const Hidden&)> meanwhile;
  };
  const Case cases[] = {
      {"first shown on its own monitor, then again elsewhere",
       [](const Hidden& w) {
         sim().cursor = {500, 500};
         Show(w.window);
         EXPECT_TRUE(Recorded(w.window));
         Hide(w.window);
         sim().cursor = {2500, 500};
       }},
      {"paused and resumed", [](const Hidden&) { Pause(), Pause(); }},
      {"one monitor for a while", [](const Hidden&) { OneMonitorForAWhile(); }},
      {"destroyed, its handle value taken by a window not seen created",
       [](const Hidden& w) {
         Event(os::EVENT_OBJECT_DESTROY, w.window);
         sim().windows[w.window].title = u"Another";
       }},
      {"made a child of another window",
       [](const Hidden& w) {
         sim().windows[w.window].style |= 0x40000000;  // WS_CHILD
         sim().windows[w.window].parent = TopLevel({100, 50, 900, 650}, u"New parent");
       }},
      {"first shown untitled, titled later",
       [](const Hidden& w) {
         sim().windows[w.window].title = u"";
         Show(w.window);
         EXPECT_FALSE(Recorded(w.window));
         Hide(w.window);
         sim().windows[w.window].title = u"Editor";
       }},
      {"first shown disabled, enabled later",
       [](const Hidden& w) {
         sim().windows[w.window].enabled = false;
         Show(w.window);
         Hide(w.window);
         sim().windows[w.window].enabled = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {2500, 500};
    const Hidden w = MakeHidden();
    c.meanwhile(w);
    const os::Rect before = RectOf(w.window);
    sim().calls.clear();
    Show(w.window);
    EXPECT_EQ(Moves(), 0);
    EXPECT_EQ(RectOf(w.window), before);
  }
  // A window that was not a target at its first show is moved, as ever, by
  // the next creation event inside it.
  TearDown();
  SetUp();
  sim().cursor = {2500, 500};
  const Hidden w = MakeHidden();
  sim().windows[w.window].title = u"";
  Show(w.window);
  sim().windows[w.window].title = u"Editor";
  Event(os::EVENT_OBJECT_CREATE, ChildOf(w.window));
  EXPECT_EQ(RectOf(w.window), kMapped);
}

TEST_F(FirstShow, OnlyWindowsSeenHiddenAtTheirOwnCreationWait) {
  struct Case {
    const char* what;
    std::function<os::Hwnd()> make;  // the window, made and shown as described
    bool moved;
  };
  const Case cases[] = {
      {"visible at its creation, rejected there (untitled)",
       [] {
         const os::Hwnd h = TopLevel(kLeft, u"");
         Event(os::EVENT_OBJECT_CREATE, h);
         Hide(h);
         sim().windows[h].title = u"Editor";
         return h;
       },
       false},
      {"made before Kelvaris saw anything (no creation event)",
       [] {
         const os::Hwnd h = TopLevel(kLeft);
         Hide(h);
         return h;
       },
       false},
      {"made while paused",
       [] {
         Pause();
         const os::Hwnd h = MakeHidden().window;
         Pause();
         return h;
       },
       false},
      {"its caret's creation event only",
       [] {
         const os::Hwnd h = TopLevel(kLeft);
         Hide(h);
         Event(os::EVENT_OBJECT_CREATE, h, os::OBJID_CARET);
         return h;
       },
       false},
      {"its handle value created again, visible and untitled this time",
       [] {
         const os::Hwnd h = MakeHidden().window;
         sim().windows[h].style |= os::WS_VISIBLE;
         sim().windows[h].title = u"";
         Event(os::EVENT_OBJECT_CREATE, h);
         Hide(h);
         sim().windows[h].title = u"Editor";
         return h;
       },
       false},
      {"titled as the desktop's window at its creation, retitled before its show",
       [] {
         const os::Hwnd h = TopLevel(kLeft, u"Program Manager");
         Hide(h);
         Event(os::EVENT_OBJECT_CREATE, h);
         sim().windows[h].title = u"Editor";
         return h;
       },
       true},
      {"titled as the desktop's window and visible at its creation",
       [] {
         const os::Hwnd h = TopLevel(kLeft, u"Program Manager");
         Event(os::EVENT_OBJECT_CREATE, h);
         sim().windows[h].title = u"Editor";
         Hide(h);
         return h;
       },
       false},
      {"owned, visible and untitled at its creation, titled later",
       [] {
         const os::Hwnd h = ChildOf(TopLevel(kLeft, u"Owner"), kTopLevel | os::WS_POPUP);
         sim().windows[h].title = u"";
         Event(os::EVENT_OBJECT_CREATE, h);
         sim().windows[h].title = u"Editor";
         Hide(h);
         return h;
       },
       false},
      {"a message box: owned, with a caption",
       [] { return MakeHidden(kTopLevel, TopLevel(kLeft, u"Owner")).window; }, true},
      {"shown, hidden and shown again before its first show was handled",
       [] {
         const os::Hwnd h = MakeHidden().window;
         Event(os::EVENT_OBJECT_SHOW, h);  // found hidden: it waits on
         EXPECT_FALSE(Recorded(h));
         return h;
       },
       true},
      {"owned, with a caption, shown, hidden and shown again before its first show was handled",
       [] {
         const os::Hwnd h = MakeHidden(kTopLevel | os::WS_POPUP, TopLevel(kLeft, u"Owner")).window;
         Event(os::EVENT_OBJECT_SHOW, h);
         EXPECT_TRUE(mainForm->FirstShowList->Contains(h));
         return h;
       },
       true},
      {"shown hidden once, then decided at a later show on its own monitor",
       [] {
         const os::Hwnd h = MakeHidden().window;
         Event(os::EVENT_OBJECT_SHOW, h);
         sim().cursor = {500, 500};
         Show(h);
         EXPECT_TRUE(Recorded(h));
         Hide(h);
         sim().cursor = {2500, 500};
         return h;
       },
       false},
      {"the system's ghost, shown after it was made hidden",
       [] {
         const os::Hwnd h = MakeHidden().window;
         sim().windows[h].className = u"Ghost";
         return h;
       },
       false},
      {"hidden at its creation, recorded at a later event inside it, hidden and shown",
       [] {
         const Hidden w = MakeHidden();
         sim().cursor = {500, 500};
         sim().windows[w.window].style |= os::WS_VISIBLE;
         Event(os::EVENT_OBJECT_CREATE, ChildOf(w.window));
         EXPECT_TRUE(Recorded(w.window));
         Hide(w.window);
         sim().cursor = {2500, 500};
         return w.window;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {2500, 500};
    const os::Hwnd h = c.make();
    Show(h);
    EXPECT_EQ(RectOf(h), c.moved ? kMapped : kLeft);
  }
}

// Events come late and programs go on: a window hidden again while its first
// show is being handled (after the show found it visible, before the filter
// asked) waits on for the show still to come.
TEST_F(FirstShow, HiddenAgainWhileItsShowIsHandledItWaitsOn) {
  struct Case {
    const char* what;
    const char* during;  // the question at which its program hides it
  };
  const Case cases[] = {
      {"at the show's top-level test", "GetAncestor"},
      {"at the climb", "GetParent"},
      {"at the filter's first question", "GetWindowTextW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {2500, 500};
    const Hidden w = MakeHidden();
    bool hidden = false;
    sim().duringCall = [&](const char* function) {
      if (hidden || std::string(function) != c.during) return;
      Hide(w.window);
      hidden = true;
    };
    Show(w.window);
    sim().duringCall = nullptr;
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(Recorded(w.window));
    EXPECT_TRUE(mainForm->FirstShowList->Contains(w.window)) << "waits on";
    EXPECT_EQ(RectOf(w.window), kLeft);
    Show(w.window);
    EXPECT_TRUE(Recorded(w.window));
    EXPECT_EQ(RectOf(w.window), kMapped);
  }
}

// What the climb and the decision found is not asked again: a window's own
// creation event asks nothing after a decision that took or turned away a
// visible window, and only the top-level test for one turned away as hidden;
// a first show asks the top-level test once.
TEST_F(FirstShow, OwnEventsDoNotAskAgainWhatTheDecisionFound) {
  struct Case {
    const char* what;
    std::function<os::Hwnd()> make;  // the window, its event not yet raised
    std::uint32_t event;
    std::map<std::string, long> asked;  // these calls, counted through the event
  };
  const auto visible = [](std::u16string title, os::Point cursor) {
    return [title, cursor] {
      sim().cursor = cursor;
      return TopLevel(kLeft, title);
    };
  };
  const Case cases[] = {
      // Visibility asked once: the exclusion table takes the title the
      // filter read, without the identity's guard.
      {"recorded",
       visible(u"Editor", {500, 500}),
       os::EVENT_OBJECT_CREATE,
       {{"GetWindowLongW", 0}, {"GetAncestor", 1}, {"IsWindowVisible", 1}, {"GetWindowTextW", 1}}},
      {"moved",
       visible(u"Editor", {2500, 500}),
       os::EVENT_OBJECT_CREATE,
       {{"GetWindowLongW", 0}, {"GetAncestor", 1}, {"IsWindowVisible", 1}, {"GetWindowRect", 1}}},
      {"rejected, visible",
       visible(u"", {2500, 500}),
       os::EVENT_OBJECT_CREATE,
       {{"GetWindowLongW", 0}, {"GetAncestor", 0}, {"IsWindowVisible", 1}}},
      {"rejected as hidden: it waits",
       [] {
         const os::Hwnd h = TopLevel(kLeft);
         Hide(h);
         return h;
       },
       os::EVENT_OBJECT_CREATE,
       {{"GetWindowLongW", 0}, {"GetAncestor", 1}, {"IsWindowVisible", 1}}},
      {"a control of a recorded window",
       [] {
         const os::Hwnd top = TopLevel(kLeft);
         Event(os::EVENT_OBJECT_CREATE, top);
         return ChildOf(top);
       },
       os::EVENT_OBJECT_CREATE,
       {{"GetWindowLongW", 1}, {"GetAncestor", 0}, {"IsWindowVisible", 1}}},
      {"a control of a hidden window owned by a recorded one",
       [] {
         const os::Hwnd owner = TopLevel(kLeft, u"Owner");
         Event(os::EVENT_OBJECT_CREATE, owner);
         const os::Hwnd dialog = ChildOf(owner, kTopLevel | os::WS_POPUP);
         Hide(dialog);
         return ChildOf(dialog);
       },
       os::EVENT_OBJECT_CREATE,
       {{"GetWindowLongW", 2}, {"GetAncestor", 0}, {"IsWindowVisible", 1}}},
      {"a first show that moves",
       [] {
         sim().cursor = {2500, 500};
         const os::Hwnd h = MakeHidden().window;
         sim().windows[h].style |= os::WS_VISIBLE;
         return h;
       },
       os::EVENT_OBJECT_SHOW,
       {{"GetWindowLongW", 0}, {"GetAncestor", 1}, {"IsWindowVisible", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const os::Hwnd h = c.make();
    IsTopLevelWindow(h);  // the session's desktop window, asked already
    sim().seamCalls.clear();
    Event(c.event, h);
    for (const auto& [name, count] : c.asked) EXPECT_EQ(sim().seamCalls[name], count) << name;
    EXPECT_EQ(sim().seamCalls["GetDesktopWindow"], 0) << "asked once for the session";
  }
}

// The desktop window is asked for once; while the system gives none, each
// top-level test asks again.
TEST_F(Controller, DesktopWindowIsAskedOnceItIsGiven) {
  ForgetDesktopWindow();
  sim().cursor = {2500, 500};
  sim().faults.counting = true;
  sim().faults.kind = "GetDesktopWindow";
  sim().faults.nth = 1;
  const os::Hwnd first = TopLevel({100, 50, 900, 650});
  Create(first);
  ASSERT_TRUE(sim().faults.fired);
  EXPECT_FALSE(Recorded(first)) << "no desktop window: no top-level window";
  const os::Hwnd second = TopLevel({100, 50, 900, 650});
  Create(second);
  const os::Hwnd third = TopLevel({100, 50, 900, 650});
  Create(third);
  EXPECT_TRUE(Recorded(second) && Recorded(third));
  EXPECT_EQ(sim().seamCalls["GetDesktopWindow"], 2);
  EXPECT_EQ(sim().windows[third].rect, (os::Rect{1987, 49, 2520, 640}));
}

// A caption-less pop-up (a tooltip, a drop-down) waits at its creation when
// its climb found its owner ineligible; its first show decides nothing: not
// the pop-up, and not the owner, which did not wait.
TEST_F(FirstShow, CaptionlessPopUpsShowDecidesNeitherItNorItsOwner) {
  struct Case {
    const char* what;
    std::function<void(simdesk::Window&)> spoil, mend;  // the owner at the pop-up's creation, then
  };
  const Case cases[] = {
      {"owner minimized", [](simdesk::Window& o) { o.iconic = true; },
       [](simdesk::Window& o) { o.iconic = false; }},
      {"owner disabled", [](simdesk::Window& o) { o.enabled = false; },
       [](simdesk::Window& o) { o.enabled = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {2500, 500};
    const os::Hwnd owner = TopLevel(kLeft, u"Owner");
    c.spoil(sim().windows[owner]);
    const Hidden popUp = MakeHidden(os::WS_POPUP, owner);
    EXPECT_FALSE(Recorded(owner));
    EXPECT_TRUE(mainForm->FirstShowList->Contains(popUp.window));
    c.mend(sim().windows[owner]);
    sim().calls.clear();
    Show(popUp.window);
    EXPECT_EQ(Moves(), 0);
    EXPECT_EQ(RectOf(owner), kLeft);
    EXPECT_FALSE(Recorded(owner));
    EXPECT_FALSE(Recorded(popUp.window));
    EXPECT_FALSE(mainForm->FirstShowList->Contains(popUp.window)) << "waits no more";
  }
  // A captioned owned window that waited is decided as ever.
  TearDown();
  SetUp();
  sim().cursor = {2500, 500};
  const os::Hwnd owner = TopLevel(kLeft, u"Owner");
  sim().windows[owner].iconic = true;
  const Hidden dialog = MakeHidden(kTopLevel | os::WS_POPUP, owner);
  sim().windows[owner].iconic = false;
  Show(dialog.window);
  EXPECT_EQ(RectOf(dialog.window), kMapped);
  EXPECT_EQ(RectOf(owner), kLeft);
}

// A show that decides nothing ends at the lookup, before the gate: it asks the
// system nothing, whatever window or object it names.
TEST_F(FirstShow, ShowThatDecidesNothingAsksNothing) {
  sim().cursor = {2500, 500};
  const os::Hwnd seen = TopLevel(kLeft);
  Event(os::EVENT_OBJECT_CREATE, seen);  // decided at its creation
  const Hidden waited = MakeHidden();
  sim().windows[waited.window].style |= os::WS_VISIBLE;
  Event(os::EVENT_OBJECT_CREATE, ChildOf(waited.window));  // recorded at a later event
  ASSERT_TRUE(Recorded(seen) && Recorded(waited.window));
  struct Case {
    const char* what;
    os::Hwnd window;
    std::int32_t idObject;
  };
  const Case cases[] = {
      {"a window decided at its creation", seen, os::OBJID_WINDOW},
      {"a window recorded after it waited", waited.window, os::OBJID_WINDOW},
      {"a caret", waited.window, os::OBJID_CARET},
      {"a control", waited.control, os::OBJID_WINDOW},
      {"no window", 0, os::OBJID_WINDOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim().seamCalls.clear();
    sim().RaiseWinEvent(os::EVENT_OBJECT_SHOW, c.window, c.idObject);
    EXPECT_EQ(sim().seamCalls, (std::map<std::string, long>{}));
  }
}

TEST_F(FirstShow, FirstShownMaximizedEndsMaximizedOnTheCursorsMonitor) {
  sim().cursor = {2500, 500};
  const Hidden w = MakeHidden();
  auto& win = sim().windows[w.window];
  win.zoomed = true;
  win.restoredRect = kLeft;
  win.rect = {0, 0, 1920, 1040};
  win.answerDelayMs = 2000;
  Show(w.window);
  EXPECT_EQ(RectOf(w.window), (os::Rect{0, 0, 1920, 1040})) << "until its program answers";
  sim().Advance(2000);
  sim().Pump();
  EXPECT_TRUE(sim().windows[w.window].zoomed);
  EXPECT_EQ(RectOf(w.window), (os::Rect{1920, 0, 3200, 1024}));
  EXPECT_EQ(sim().windows[w.window].restoredRect, kMapped);
}

// Where the system raises no destruction events (Wine), windows made hidden
// and gone unseen are dropped by the sweeps, at a cost that does not grow
// with their number, and a window still waiting among them is still moved.
TEST_F(FirstShow, WindowsGoneWithoutADestructionEventAreDropped) {
  sim().cursor = {2500, 500};
  const Hidden kept = MakeHidden();
  sim().seamCalls.clear();
  constexpr int kGone = 10000;
  for (int i = 0; i < kGone; ++i) {
    const os::Hwnd h = TopLevel(kLeft, u"Gone");
    Hide(h);
    Event(os::EVENT_OBJECT_CREATE, h);
    sim().RemoveWindow(h);
  }
  EXPECT_LE(sim().seamCalls["IsWindow"], 2 * kGone + 64) << "two questions per window at most";
  EXPECT_GT(sim().seamCalls["IsWindow"], 0) << "swept";
  Show(kept.window);
  EXPECT_EQ(RectOf(kept.window), kMapped);

  // Grown by windows that stay, then emptied by a pause: it is swept again
  // as soon as it holds as many as a fresh list.
  for (int i = 0; i < 300; ++i) {
    const os::Hwnd h = TopLevel(kLeft, u"Stays");
    Hide(h);
    Event(os::EVENT_OBJECT_CREATE, h);
  }
  Pause();
  Pause();
  sim().seamCalls.clear();
  for (int i = 0; i < 100; ++i) {
    const os::Hwnd h = TopLevel(kLeft, u"Gone after the pause");
    Hide(h);
    Event(os::EVENT_OBJECT_CREATE, h);
    sim().RemoveWindow(h);
  }
  EXPECT_GT(sim().seamCalls["IsWindow"], 0) << "swept after the pause";
}

// Windows keeps a window's DPI until a placement gives it another: that of
// the monitor holding most of it. Mapped bounds may straddle, so on three
// monitors the landing place can have another scale than the cursor's monitor.
TEST_F(Controller, SecondPlacementFollowsTheScaleOfWhereTheWindowLands) {
  struct Case {
    const char* what;
    std::uint32_t dpis[3];
    int placements;
    bool posts = false;                   // the program posts its DPI change and takes it later
    os::Rect after{1660, 44, 1960, 311};  // the mapped bounds
  };
  const Case cases[] = {
      {"lands mostly on a 150 % monitor beside the cursor's", {144, 96, 96}, 2},
      {"lands mostly on a monitor of its own scale", {96, 144, 96}, 1},
      {"the cursor's monitor has another scale, the landing place its own", {144, 96, 144}, 1},
      {"from 150 % onto a monitor of 100 % beside the cursor's", {96, 96, 144}, 2},
      {"a program that posts its DPI change keeps what it chose",
       {144, 96, 96},
       2,
       true,
       {1660, 44, 2110, 445}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    simdesk::Reset();
    sim().AddMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1080});
    sim().AddMonitor({1920, 0, 2560, 480}, {1920, 0, 2560, 480});    // the cursor's
    sim().AddMonitor({2560, 0, 4480, 1080}, {2560, 0, 4480, 1080});  // the window's
    for (int i = 0; i < 3; ++i) sim().monitors[static_cast<std::size_t>(i)].dpi = c.dpis[i];
    sim().libraries.insert(u"C:\\Windows\\system32\\shcore.dll");
    sim().metrics[os::SM_CXSIZE] = 18;
    sim().metrics[os::SM_CYSIZE] = 18;
    sim().processes[kAppPid].imagePath = u"C:\\Apps\\App.exe";
    screen_ = std::make_unique<TScreen>();
    Screen = screen_.get();
    app_ = std::make_unique<TApplication>();
    Application = app_.get();
    app_->CreateForm(mainForm);
    sim().cursor = {2200, 200};
    const os::Hwnd h = TopLevel({3580, 100, 4480, 700});
    sim().windows[h].rescalesWithDpi = true;
    sim().windows[h].postsDpiChange = c.posts;
    sim().calls.clear();
    Create(h);
    sim().Pump();
    EXPECT_EQ(Placements(h).size(), static_cast<std::size_t>(c.placements));
    EXPECT_EQ(RectOf(h), c.after);
  }
}

}  // namespace

namespace {

// ---- The uncloak ----

// A window the system cloaks (a Store program's frame before it is ready, one
// pre-launched and opened later, every window of another virtual desktop) is
// visible by its style and still off the screen.
class Uncloak : public FirstShow {
 protected:
  static void Cloak(os::Hwnd h) { sim().windows[h].cloaked = true; }
  // Uncloaked by the system: first the window, then the event.
  static void Uncloaked(os::Hwnd h) {
    sim().windows[h].cloaked = false;
    Event(os::EVENT_OBJECT_UNCLOAKED, h);
  }
  // Made cloaked on the left monitor, with a control; the creation events of
  // both raised, with the cursor on the window's own monitor.
  static Hidden MakeCloaked(std::uint32_t style = kTopLevel) {
    sim().cursor = {500, 500};
    Hidden w;
    w.window = TopLevel(kLeft);
    sim().windows[w.window].style = style;
    Cloak(w.window);
    Event(os::EVENT_OBJECT_CREATE, w.window);
    w.control = ChildOf(w.window);
    Event(os::EVENT_OBJECT_CREATE, w.control);
    return w;
  }
  static bool Waits(os::Hwnd h) { return mainForm->UncloakList->Contains(h); }
};

TEST_F(Uncloak, CloakedWindowIsDecidedWhereTheCursorIsWhenItAppears) {
  struct Case {
    const char* what;
    std::function<os::Hwnd()> make;  // made as described, the cursor on its monitor
    os::Point cursorAtUncloak;
    std::function<void(os::Hwnd)> uncloak;
    os::Rect after;
  };
  const auto plain = [](os::Hwnd h) { Uncloaked(h); };
  const Case cases[] = {
      {"cloaked at its creation", [] { return MakeCloaked().window; }, {2500, 500}, plain, kMapped},
      {"pre-launched where the cursor was away, opened with the cursor on its monitor",
       [] {
         const os::Hwnd h = MakeCloaked().window;
         sim().cursor = {2500, 500};
         Event(os::EVENT_OBJECT_CREATE, ChildOf(h));  // a control made meanwhile
         return h;
       },
       {500, 500},
       plain,
       kLeft},
      {"made hidden and cloaked, shown while cloaked",
       [] {
         const os::Hwnd h = MakeCloaked(kTopLevel & ~os::WS_VISIBLE).window;
         Show(h);
         EXPECT_TRUE(Waits(h));
         return h;
       },
       {2500, 500},
       plain,
       kMapped},
      {"uncloaked while hidden, then shown",
       [] { return MakeCloaked().window; },
       {2500, 500},
       [](os::Hwnd h) {
         Hide(h);
         Uncloaked(h);
         EXPECT_FALSE(Recorded(h));
         EXPECT_FALSE(Waits(h));
         Show(h);
       },
       kMapped},
      {"uncloaked and cloaked again before its uncloak was handled",
       [] { return MakeCloaked().window; },
       {2500, 500},
       [](os::Hwnd h) {
         Event(os::EVENT_OBJECT_UNCLOAKED, h);  // still cloaked: it waits on
         EXPECT_FALSE(Recorded(h));
         EXPECT_TRUE(Waits(h));
         Uncloaked(h);
       },
       kMapped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const os::Hwnd h = c.make();
    EXPECT_FALSE(Recorded(h)) << "recorded while nobody could see it";
    EXPECT_EQ(RectOf(h), kLeft);
    sim().cursor = c.cursorAtUncloak;
    c.uncloak(h);
    EXPECT_TRUE(Recorded(h));
    EXPECT_FALSE(Waits(h));
    EXPECT_EQ(RectOf(h), c.after);
    // Cloaked and uncloaked again (a switch of virtual desktops) with the
    // cursor elsewhere: it stays.
    Cloak(h);
    sim().cursor = c.cursorAtUncloak.X > 1920 ? os::Point{500, 500} : os::Point{2500, 500};
    sim().calls.clear();
    Uncloaked(h);
    EXPECT_EQ(Moves(), 0);
  }
}

TEST_F(Uncloak, WhatEndsTheWaitBeforeTheUncloak) {
  struct Case {
    const char* what;
    std::function<void(const Hidden&)> meanwhile;
    bool endsAtTheUncloak = false;  // else the wait is gone before it
  };
  const Case cases[] = {
      {"paused and resumed", [](const Hidden&) { Pause(), Pause(); }},
      {"one monitor for a while", [](const Hidden&) { OneMonitorForAWhile(); }},
      {"destroyed, its handle value taken by a window not seen created",
       [](const Hidden& w) {
         Event(os::EVENT_OBJECT_DESTROY, w.window);
         sim().windows[w.window].title = u"Another";
       }},
      {"its handle value created again, not cloaked and untitled this time",
       [](const Hidden& w) {
         sim().windows[w.window].cloaked = false;
         sim().windows[w.window].title = u"";
         Event(os::EVENT_OBJECT_CREATE, w.window);
         sim().windows[w.window].title = u"Editor";
         Cloak(w.window);
       }},
      {"recorded at an event inside it, uncloaked on its own monitor meanwhile",
       [](const Hidden& w) {
         sim().windows[w.window].cloaked = false;
         Event(os::EVENT_OBJECT_CREATE, ChildOf(w.window));
         EXPECT_TRUE(Recorded(w.window));
         Cloak(w.window);
       }},
      {"made a child of another window",
       [](const Hidden& w) {
         sim().windows[w.window].style |= 0x40000000;  // WS_CHILD
         sim().windows[w.window].parent = TopLevel(kLeft, u"New parent");
       },
       true},
      {"put into another window without WS_CHILD",
       [](const Hidden& w) { sim().windows[w.window].parent = TopLevel(kLeft, u"Host"); }, true},
      {"its caption taken away, owned by another window",
       [](const Hidden& w) {
         auto& window = sim().windows[w.window];
         window.style = (window.style & ~os::WS_CAPTION) | os::WS_POPUP;
         window.owner = TopLevel(kLeft, u"Owner");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const Hidden w = MakeCloaked();
    ASSERT_TRUE(Waits(w.window));
    c.meanwhile(w);
    EXPECT_EQ(Waits(w.window), c.endsAtTheUncloak);
    const os::Rect before = RectOf(w.window);
    sim().cursor = {2500, 500};
    sim().calls.clear();
    Uncloaked(w.window);
    EXPECT_EQ(Moves(), 0);
    EXPECT_EQ(RectOf(w.window), before);
    EXPECT_FALSE(Waits(w.window));
  }
}

// Only a window's own creation event, or its first show, lets a cloaked
// window wait; an uncloak of any window that does not wait asks nothing of
// the system, as a show of one does not: a switch of virtual desktops
// uncloaks every window of the new desktop and moves none.
TEST_F(Uncloak, OtherEventsOfACloakedWindowAndOtherUncloaksDecideNothing) {
  struct Case {
    const char* what;
    std::function<os::Hwnd()> make;  // the window, cloaked by now
  };
  const Case cases[] = {
      {"recorded on its own monitor, then left on another virtual desktop",
       [] {
         const os::Hwnd h = TopLevel(kLeft);
         Event(os::EVENT_OBJECT_CREATE, h);
         EXPECT_TRUE(Recorded(h));
         Cloak(h);
         return h;
       }},
      {"on another virtual desktop before Kelvaris saw anything",
       [] {
         const os::Hwnd h = TopLevel(kLeft);
         Cloak(h);
         return h;
       }},
      {"its control's and its caret's creation events only",
       [] {
         const os::Hwnd h = TopLevel(kLeft);
         Cloak(h);
         Event(os::EVENT_OBJECT_CREATE, ChildOf(h));
         Event(os::EVENT_OBJECT_CREATE, h, os::OBJID_CARET);
         return h;
       }},
      {"an owned caption-less pop-up's creation climbs to it",
       [] {
         const os::Hwnd h = TopLevel(kLeft);
         Cloak(h);
         const os::Hwnd popup = ChildOf(h, os::WS_POPUP | os::WS_VISIBLE);
         Event(os::EVENT_OBJECT_CREATE, popup);
         EXPECT_FALSE(Waits(popup));
         return h;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    sim().cursor = {500, 500};
    const os::Hwnd h = c.make();
    EXPECT_FALSE(Waits(h));
    sim().cursor = {2500, 500};
    // The uncloak of an object inside it is none of the window's.
    Event(os::EVENT_OBJECT_UNCLOAKED, h, os::OBJID_CARET);
    sim().seamCalls.clear();
    sim().calls.clear();
    Uncloaked(h);
    EXPECT_TRUE(sim().seamCalls.empty()) << sim().seamCalls.begin()->first;
    EXPECT_EQ(RectOf(h), kLeft);
  }
}

TEST_F(Uncloak, SystemsThatCannotTellCloakNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"the attribute cannot be read (Vista, 7, Wine)", [] { sim().cloakingUnknown = true; }},
      {"no dwmapi.dll", [] { sim().libraries.erase(u"C:\\Windows\\system32\\dwmapi.dll"); }},
      {"no DwmGetWindowAttribute", [] { sim().missingExports.insert("DwmGetWindowAttribute"); }},
      {"dwmapi.dll only in the current directory",
       [] {
         sim().libraries = {u"C:\\Users\\user\\dwmapi.dll"};
         sim().currentDirectory = u"C:\\Users\\user";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.arrange();
    sim().cursor = {2500, 500};
    const os::Hwnd h = TopLevel(kLeft);
    Cloak(h);
    Create(h);
    // Decided at its creation, as before cloaking was known.
    EXPECT_TRUE(Recorded(h));
    EXPECT_EQ(RectOf(h), kMapped);
    EXPECT_FALSE(Waits(h));
    for (const auto& call : sim().calls) {
      if (call.rfind("LoadLibraryW(", 0) == 0 && call.find("dwmapi") != std::string::npos) {
        EXPECT_EQ(call, "LoadLibraryW(C:\\Windows\\system32\\dwmapi.dll)");
      }
    }
  }
}

}  // namespace
