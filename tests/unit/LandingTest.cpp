// A move must land on the cursor's monitor. The mapping keeps a right- or
// bottom-anchored window's old extent in its position, so from a work area
// more than twice as wide (or tall) as the destination's it can place the
// window wholly beside the destination, even off every monitor.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "Forms.h"
#include "Hook.h"
#include "Screen.h"
#include "Sim.h"
#include "main.h"

using simdesk::sim;

namespace {

constexpr std::uint32_t kAppPid = 100;

class Landing : public ::testing::Test {
 protected:
  void SetUp() override {
    simdesk::Reset();
    // A small monitor on the left, a 3840 x 2160 one to its right.
    sim().AddMonitor({0, 0, 1280, 1024}, {0, 0, 1280, 1024});
    sim().AddMonitor({1280, 0, 5120, 2160}, {1280, 0, 5120, 2120});
    sim().metrics[os::SM_CXSIZE] = 18;
    sim().metrics[os::SM_CYSIZE] = 18;
    sim().processes[kAppPid].imagePath = u"C:\\Apps\\App.exe";
    sim().cursor = {500, 500};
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
    char move[32], post[40];
    std::snprintf(move, sizeof move, "MoveWindow(0x%llx,", static_cast<unsigned long long>(h));
    std::snprintf(post, sizeof post, "SetWindowPos(0x%llx,", static_cast<unsigned long long>(h));
    EXPECT_EQ(sim().Find(move) >= 0 || sim().Find(post) >= 0, c.moves);
    EXPECT_EQ(sim().windows[h].zoomed, c.maximized);
  }
}

}  // namespace
