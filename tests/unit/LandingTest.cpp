// A move must land on the cursor's monitor. The mapping keeps a right- or
// bottom-anchored window's old extent in its position, so from a work area
// more than twice as wide (or tall) as the destination's it can place the
// window wholly beside the destination, even off every monitor.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>

#include "Forms.h"
#include "Hook.h"
#include "Screen.h"
#include "Sim.h"
#include "main.h"

using simdesk::sim;

namespace {

constexpr std::uint32_t kAppPid = 100;

struct MonitorAt {
  os::Rect rect;
  os::Rect work;
};

class Landing : public ::testing::Test {
 protected:
  // A small monitor on the left, a 3840 x 2160 one to its right.
  void SetUp() override {
    Start(
        {{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}, {{1280, 0, 5120, 2160}, {1280, 0, 5120, 2120}}},
        {500, 500});
  }
  void Start(std::initializer_list<MonitorAt> monitors, os::Point cursor) {
    simdesk::Reset();
    for (const MonitorAt& m : monitors) sim().AddMonitor(m.rect, m.work);
    sim().metrics[os::SM_CXSIZE] = 18;
    sim().metrics[os::SM_CYSIZE] = 18;
    sim().processes[kAppPid].imagePath = u"C:\\Apps\\App.exe";
    sim().cursor = cursor;
    screen_ = std::make_unique<TScreen>();
    Screen = screen_.get();
    app_ = std::make_unique<TApplication>();
    Application = app_.get();
    app_->CreateForm(mainForm);
  }
  void TearDown() override {
    app_.reset();
    Application = nullptr;
    mainForm = nullptr;
    screen_.reset();
    Screen = nullptr;
  }

  static os::Hwnd Window(os::Rect rect) {
    simdesk::Window w;
    w.style = os::WS_VISIBLE | os::WS_CAPTION | os::WS_SYSMENU;
    w.title = u"Editor";
    w.className = u"EditorFrame";
    w.rect = rect;
    w.pid = kAppPid;
    return sim().AddWindow(w);
  }

  // Placed by either call: posted for a plain window, waited for between the
  // restore and the maximize of a maximized one.
  static bool Moved(os::Hwnd h) {
    char move[32], post[40];
    std::snprintf(move, sizeof move, "MoveWindow(0x%llx,", static_cast<unsigned long long>(h));
    std::snprintf(post, sizeof post, "SetWindowPos(0x%llx,", static_cast<unsigned long long>(h));
    return sim().Find(move) >= 0 || sim().Find(post) >= 0;
  }

  std::unique_ptr<TScreen> screen_;
  std::unique_ptr<TApplication> app_;
};

TEST_F(Landing, WindowWhoseMappedBoundsMissTheDestinationStays) {
  struct Case {
    os::Rect before;
    bool maximized;
    bool moves;
    os::Rect after;
  };
  const Case cases[] = {
      // Right-anchored: 1280 - 240 - 2400 = -1360, 800 wide: off every monitor.
      {{2000, 200, 4400, 1400}, false, false, {2000, 200, 4400, 1400}},
      // The same window maximized: restored, left there and maximized again.
      {{2000, 200, 4400, 1400}, true, false, {1280, 0, 5120, 2120}},
      // A smaller window still lands: 1280 - 240 - 800 = 240, 267 wide.
      {{3600, 200, 4400, 800}, false, true, {240, 97, 507, 387}},
  };
  for (const Case& c : cases) {
    const os::Hwnd h = Window(c.before);
    if (c.maximized) {
      sim().windows[h].zoomed = true;
      sim().windows[h].rect = {1280, 0, 5120, 2120};
    }
    sim().RaiseWinEvent(os::EVENT_OBJECT_CREATE, h);
    EXPECT_NE(mainForm->ListBoxHandle->Items.IndexOf(RegistryKey(h)), -1) << "handled all the same";
    EXPECT_EQ(sim().windows[h].rect, c.after);
    EXPECT_EQ(Moved(h), c.moves);
    EXPECT_EQ(sim().windows[h].zoomed, c.maximized);
  }
}

// Bounds that end exactly at an edge of the destination work area share no
// pixel with it; one pixel further in, they do. The destination is 1000 x 1000
// at the origin and every source twice its size, so the mapping halves each
// distance and extent exactly. Where the window must start beyond the source's
// far edge, a bar docked there gives its monitor room outside the work area.
TEST_F(Landing, BoundsThatOnlyTouchTheDestinationDoNotLand) {
  constexpr MonitorAt kDestination{{0, 0, 1000, 1000}, {0, 0, 1000, 1000}};
  struct Case {
    const char* what;
    MonitorAt source;
    os::Rect before;
    bool moves;
    os::Rect after;
  };
  constexpr MonitorAt kRight{{2000, 0, 4000, 2000}, {2000, 0, 4000, 2000}};
  constexpr MonitorAt kBelow{{0, 2000, 2000, 4000}, {0, 2000, 2000, 4000}};
  constexpr MonitorAt kLeftWithBar{{-2200, 0, 0, 2000}, {-2200, 0, -200, 2000}};
  constexpr MonitorAt kAboveWithBar{{0, -2200, 2000, 0}, {0, -2200, 2000, -200}};
  const Case cases[] = {
      // Right-anchored: 1000 - 1000/2 - 1000 = -500, 500 wide: its right edge at 0.
      {"right edge on the left edge",
       kRight,
       {2000, 200, 3000, 800},
       false,
       {2000, 200, 3000, 800}},
      {"one pixel over the left edge", kRight, {2002, 200, 3002, 800}, true, {-499, 100, 1, 400}},
      // Left-anchored from 2000 pixels in: it starts at 0 + 2000/2 = 1000.
      {"left edge on the right edge",
       kLeftWithBar,
       {-200, 200, -50, 800},
       false,
       {-200, 200, -50, 800}},
      {"one pixel over the right edge",
       kLeftWithBar,
       {-202, 200, -52, 800},
       true,
       {999, 100, 1074, 400}},
      {"bottom edge on the top edge",
       kBelow,
       {200, 2000, 800, 3000},
       false,
       {200, 2000, 800, 3000}},
      {"one pixel over the top edge", kBelow, {200, 2002, 800, 3002}, true, {100, -499, 400, 1}},
      {"top edge on the bottom edge",
       kAboveWithBar,
       {200, -200, 800, -50},
       false,
       {200, -200, 800, -50}},
      {"one pixel over the bottom edge",
       kAboveWithBar,
       {200, -202, 800, -52},
       true,
       {100, 999, 400, 1074}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    Start({kDestination, c.source}, {500, 500});
    const os::Hwnd h = Window(c.before);
    sim().RaiseWinEvent(os::EVENT_OBJECT_CREATE, h);
    EXPECT_NE(mainForm->ListBoxHandle->Items.IndexOf(RegistryKey(h)), -1);
    EXPECT_EQ(Moved(h), c.moves);
    EXPECT_EQ(sim().windows[h].rect, c.after);
  }
}

// A window scaled down to no width or no height inside the destination
// covers no pixel of it either: a 18-pixel window from a 3840-pixel work area
// onto a 100-pixel one.
TEST_F(Landing, BoundsScaledToNothingDoNotLand) {
  struct Case {
    const char* what;
    MonitorAt source, destination;
    os::Point cursor;
    os::Rect before;
  };
  const Case cases[] = {
      {"no width",
       {{0, 0, 3840, 1000}, {0, 0, 3840, 1000}},
       {{3840, 0, 3940, 1000}, {3840, 0, 3940, 1000}},
       {3900, 500},
       {100, 100, 118, 600}},
      {"no height",
       {{0, 0, 1000, 3840}, {0, 0, 1000, 3840}},
       {{0, 3840, 1000, 3940}, {0, 3840, 1000, 3940}},
       {500, 3900},
       {100, 100, 600, 118}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    Start({c.source, c.destination}, c.cursor);
    const os::Hwnd h = Window(c.before);
    sim().RaiseWinEvent(os::EVENT_OBJECT_CREATE, h);
    EXPECT_NE(mainForm->ListBoxHandle->Items.IndexOf(RegistryKey(h)), -1);
    EXPECT_FALSE(Moved(h));
    EXPECT_EQ(sim().windows[h].rect, c.before);
  }
}

}  // namespace
