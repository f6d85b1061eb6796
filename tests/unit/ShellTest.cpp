// The application shell on the simulated desktop: single instance, tray icon,
// menu, pause switch, registry, and the end of the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "CoolTrayIcon.h"
#include "Hook.h"
#include "Kelvaris.h"
#include "Menus.h"
#include "Sim.h"
#include "StdCtrls.h"
#include "main.h"
#include "../../check/Agreed.h"

using simdesk::sim;

namespace {

std::string Hex(std::uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

const std::u16string kActiveHint = u"Kelvaris";
const std::u16string kPausedHint = u"Kelvaris - \u505C\u6B62";

TEST(MenuItemClick, AutoCheckInvertsBeforeTheHandlerRuns) {
  struct Case {
    bool autoCheck, enabled, checkedBefore;
    bool handlerRuns, checkedSeenByHandler, checkedAfter;
  };
  const Case cases[] = {
      {true, true, false, true, true, true},
      {true, true, true, true, false, false},
      {false, true, false, true, false, false},
      {true, false, false, false, false, false},  // disabled: nothing at all
  };
  for (const Case& c : cases) {
    TMenuItem item(nullptr);
    item.AutoCheck = c.autoCheck;
    item.Enabled = c.enabled;
    item.Checked = c.checkedBefore;
    bool ran = false, seen = false;
    item.OnClick = [&](TComponent* sender) {
      ran = true;
      seen = static_cast<TMenuItem*>(sender)->Checked;
    };
    item.Click();
    EXPECT_EQ(ran, c.handlerRuns);
    if (c.handlerRuns) {
      EXPECT_EQ(seen, c.checkedSeenByHandler);
    }
    EXPECT_EQ(item.Checked, c.checkedAfter);
  }
}

TEST(Registry, KeysAreUnsigned32BitDecimal) {
  struct Case {
    std::uintptr_t handle;
    const char16_t* key;
  };
  const Case cases[] = {
      {0x1F4, u"500"},
      {0x80000000u, u"2147483648"},
      {0xFFFFFFFFu, u"4294967295"},
      {0, u"0"},
  };
  for (const Case& c : cases) EXPECT_EQ(RegistryKey(c.handle), c.key);
  if (sizeof(std::uintptr_t) == 8) {
    // Only the low 32 bits of a handle are significant.
    EXPECT_EQ(RegistryKey(static_cast<std::uintptr_t>(0x1234567800000010ull)), u"16");
  }
}

TEST(Registry, OrderedEntriesWithWholeTextLookup) {
  TStrings items;
  EXPECT_EQ(items.IndexOf(u"5"), -1);
  EXPECT_EQ(items.Add(u"500"), 0);
  EXPECT_EQ(items.Add(u"50"), 1);
  EXPECT_EQ(items.Add(u"5000"), 2);
  EXPECT_EQ(items.IndexOf(u"50"), 1);  // no prefix matches
  EXPECT_EQ(items.IndexOf(u"5"), -1);
  items.Delete(0);
  EXPECT_EQ(items.IndexOf(u"50"), 0);
  EXPECT_EQ(items.IndexOf(u"5000"), 1);
  items.Delete(7);  // out of range: ignored
  EXPECT_EQ(items.Count(), 2);
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
}

// Runs the whole program on the simulated desktop. Each step runs when the
// message loop next finds nothing to do; when the steps are used up the loop
// ends as if the session were over.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    simdesk::Reset();
    sim().AddMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    sim().AddMonitor({1920, 0, 3200, 1024}, {1920, 0, 3200, 1024});
  }

  int Run(std::vector<std::function<void()>> steps) {
    std::deque<std::function<void()>> pending(steps.begin(), steps.end());
    sim().onIdle = [&pending] {
      if (pending.empty()) return;
      auto step = std::move(pending.front());
      pending.pop_front();
      step();
      // Keep the loop going until every step has run.
      if (!pending.empty() && sim().queue.empty() && !sim().quitPosted)
        os::PostMessageW(AppWindow(), os::WM_NULL, 0, 0);
    };
    const int code = KelvarisMain();
    EXPECT_TRUE(pending.empty()) << "the program ended before every step ran";
    return code;
  }

  static os::Hwnd WindowOfClass(const std::u16string& cls) {
    for (const auto& [h, w] : sim().windows)
      if (w.className == cls) return h;
    return 0;
  }
  static os::Hwnd AppWindow() { return WindowOfClass(u"TApplication"); }

  static const simdesk::TrayIcon* Icon() {
    return sim().trayIcons.size() == 1 ? &sim().trayIcons.begin()->second : nullptr;
  }
  static void Mouse(std::uint32_t mouseMessage) {
    const simdesk::TrayIcon* icon = Icon();
    ASSERT_NE(icon, nullptr);
    sim().Send(icon->hwnd, icon->callbackMessage, icon->id, mouseMessage);
  }
  // Opens the menu with a right-button press and picks the item with `caption`.
  static void Choose(const std::u16string& caption) {
    sim().choose = [caption](const std::vector<simdesk::MenuItem>& items) -> std::int32_t {
      for (const auto& item : items)
        if (item.text == caption) return static_cast<std::int32_t>(item.id);
      return 0;
    };
    Mouse(os::WM_RBUTTONDOWN);
    sim().choose = nullptr;
  }
  static void ExpectPaused(bool paused) {
    ASSERT_NE(mainForm, nullptr);
    EXPECT_EQ(mainForm->PPStop->Checked, paused);
    EXPECT_EQ(mainForm->ListBoxHandle->Items.Count(), 0);
    ASSERT_NE(Icon(), nullptr);
    EXPECT_EQ(Icon()->tip, paused ? kPausedHint : kActiveHint);
  }
};

TEST_F(Shell, StartsHiddenWithTheIconUpBeforeIntakeStarts) {
  os::Hwnd app = 0;
  const int code = Run({[&] {
    app = AppWindow();
    ASSERT_NE(Icon(), nullptr);
    EXPECT_EQ(Icon()->tip, kActiveHint);
    EXPECT_NE(Icon()->icon, 0u);
    EXPECT_FALSE(mainForm->PPStop->Checked);
    EXPECT_NE(WinEventHookHandle, 0u);
    // None of the program's windows is visible; the application window has the title.
    for (const auto& [h, w] : sim().windows)
      EXPECT_FALSE(w.visible()) << simdesk::Narrow(w.className);
    EXPECT_EQ(sim().windows[AppWindow()].title, u"Kelvaris");
    EXPECT_TRUE(sim().windows[AppWindow()].exStyle & os::WS_EX_TOOLWINDOW);
  }});
  EXPECT_EQ(code, 0);
  const int add = sim().Find("Shell_NotifyIconW(NIM_ADD,Kelvaris)");
  const int hook = sim().Find("SetWinEventHook(");
  ASSERT_GE(add, 0);
  ASSERT_GE(hook, 0);
  EXPECT_LT(add, hook);
  // Creation and destruction only, the callback in the program itself, all
  // processes and threads, out of context and skipping our own process.
  EXPECT_EQ(sim().calls[hook], "SetWinEventHook(0x8000,0x8002,0x0,0,0,2)");
  EXPECT_EQ(sim().hookFlags, os::WINEVENT_OUTOFCONTEXT | os::WINEVENT_SKIPOWNPROCESS);
  // Then the uncloak alone, in a hook of its own, as the first in all else;
  // both are removed at the end.
  const int uncloak = sim().Find("SetWinEventHook(", hook + 1);
  ASSERT_GT(uncloak, hook);
  EXPECT_EQ(sim().calls[uncloak], "SetWinEventHook(0x8018,0x8018,0x0,0,0,2)");
  EXPECT_TRUE(sim().liveHooks.empty()) << "a hook was not removed";
  // The application window is hidden explicitly, before the form exists.
  const int hide = sim().Find("ShowWindow(" + Hex(app) + ",0)");
  ASSERT_GE(hide, 0) << "no SW_HIDE on the application window";
  EXPECT_LT(hide, sim().Find("CreateWindowExW(TmainForm)"));
  EXPECT_GE(sim().Find("OpenMutexW(0x1f0001,0,Kelvaris/Orvel Project)"), 0);
  EXPECT_LT(sim().Find("OpenMutexW("), sim().Find("CreateMutexW(null,0,Kelvaris/Orvel Project)"));
}

// KelvarisCheck finds a running Kelvaris, and the one it started, by these
// two names, which it keeps on its own.
TEST_F(Shell, TheChecksNamesOfTheGuardAndTrayWindowAreTheProgramsOwn) {
  auto utf16 = [](const wchar_t* s) {
    std::u16string out;
    for (; *s; ++s) out += static_cast<char16_t>(*s);
    return out;
  };
  os::Hwnd tray = 0;
  EXPECT_EQ(Run({[&] {
              tray = WindowOfClass(utf16(check::kTrayClass));
              sim().Send(WindowOfClass(u"TmainForm"), os::WM_CLOSE);
            }}),
            0);
  EXPECT_NE(tray, 0u) << "no window of the check's tray class";
  EXPECT_GE(
      sim().Find("CreateMutexW(null,0," + simdesk::Narrow(utf16(check::kKelvarisMutex)) + ")"), 0)
      << "the program's guard is not of the check's name";
}

TEST_F(Shell, SecondInstanceEndsAtOnceAndShowsNothing) {
  sim().mutexes.insert(u"Kelvaris/Orvel Project");  // the first instance holds the name
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(sim().Find("CreateMutexW("), -1);
  EXPECT_EQ(sim().Find("Shell_NotifyIconW("), -1);
  EXPECT_EQ(sim().Find("SetWinEventHook("), -1);
  EXPECT_TRUE(sim().openHandles.empty()) << "the opened mutex handle is closed";
  EXPECT_TRUE(sim().trayIcons.empty());
}

// Without a hook there is no window event intake, and nothing else is lost:
// the hook is not tried again, and the tray icon pauses and quits as ever.
TEST_F(Shell, RunsOnWithItsTrayWhenTheHookCannotBeInstalled) {
  sim().hookFails = true;
  const int code = Run({[] {
                          EXPECT_EQ(WinEventHookHandle, 0u);
                          ExpectPaused(false);
                          Mouse(os::WM_LBUTTONDBLCLK);
                          ExpectPaused(true);
                        },
                        [] { Choose(u"\u7D42\u4E86"); }});
  EXPECT_EQ(code, 0);
  int installs = 0;
  for (const auto& call : sim().calls) installs += call.rfind("SetWinEventHook(", 0) == 0;
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(sim().Find("UnhookWinEvent("), -1) << "no hook to remove";
  EXPECT_TRUE(sim().trayIcons.empty());
}

TEST_F(Shell, StartThatLosesTheRaceForTheNameEndsAsASecondInstance) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"the other start created the name after our OpenMutexW missed",
       [] {
         sim().afterCall = [](const std::string& call, os::Hwnd) {
           if (call == "OpenMutexW") sim().mutexes.insert(u"Kelvaris/Orvel Project");
         };
       }},
      {"an elevated instance holds the name",
       [] { sim().deniedMutexes.insert(u"Kelvaris/Orvel Project"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.arrange();
    EXPECT_EQ(Run({}), 0);
    // The calls of a start stay, in their order; the creation decides.
    const int open = sim().Find("OpenMutexW(0x1f0001,0,Kelvaris/Orvel Project)");
    ASSERT_GE(open, 0);
    EXPECT_GT(sim().Find("CreateMutexW(null,0,Kelvaris/Orvel Project)"), open);
    EXPECT_EQ(sim().Find("Shell_NotifyIconW("), -1);
    EXPECT_EQ(sim().Find("SetWinEventHook("), -1);
    EXPECT_EQ(sim().Find("CreateWindowExW(TmainForm)"), -1);
    EXPECT_TRUE(sim().openHandles.empty()) << "the handle of the existing mutex is closed";
    EXPECT_TRUE(sim().trayIcons.empty());
  }
}

TEST_F(Shell, TheStartThatCreatesTheNameRuns) {
  // The other start has not got as far: the name is new to CreateMutexW.
  Run({[] {
    EXPECT_NE(Icon(), nullptr);
    EXPECT_NE(WinEventHookHandle, 0u);
  }});
  EXPECT_EQ(sim().openHandles.size(), 1u) << "the run's mutex handle is held to the end";
}

TEST_F(Shell, StartAfterTheFirstInstanceEndedSucceeds) {
  Run({});
  sim().mutexes.clear();  // the name went with the ended process
  sim().calls.clear();
  Run({});
  EXPECT_GE(sim().Find("CreateMutexW("), 0);
  EXPECT_GE(sim().Find("Shell_NotifyIconW(NIM_ADD"), 0);
}

TEST_F(Shell, StopFlipsTheSwitchHintAndEmptiesTheRegistryBothWays) {
  // One click on the menu item and one double-click on the icon, each way.
  for (const bool byDoubleClick : {false, true}) {
    SetUp();
    Run({[] { mainForm->ListBoxHandle->Items.Add(u"500"); },
         [=] { byDoubleClick ? Mouse(os::WM_LBUTTONDBLCLK) : Choose(u"\u505C\u6B62"); },
         [] { ExpectPaused(true); },
         [] { mainForm->ListBoxHandle->Items.Add(u"600"); },  // as if left from before
         [=] { byDoubleClick ? Mouse(os::WM_LBUTTONDBLCLK) : Choose(u"\u505C\u6B62"); },
         [] { ExpectPaused(false); }});
  }
}

TEST_F(Shell, OtherMouseActionsOnTheIconDoNothing) {
  Run({[] {
    sim().calls.clear();
    for (std::uint32_t m : {os::WM_LBUTTONDOWN, os::WM_LBUTTONUP, os::WM_RBUTTONUP,
                            os::WM_MBUTTONDOWN, os::WM_MOUSEMOVE})
      Mouse(m);
    ExpectPaused(false);
    EXPECT_EQ(sim().Find("TrackPopupMenu("), -1);
  }});
}

TEST_F(Shell, RightButtonOpensTheMenuAtTheCursorForegroundFirstEmptyMessageAfter) {
  sim().cursor = {3100, 1000};
  Run({[] {
         sim().calls.clear();
         Mouse(os::WM_RBUTTONDOWN);  // dismissed: nothing chosen
         const auto& items = sim().lastMenuShown;
         ASSERT_EQ(items.size(), 3u);
         EXPECT_EQ(items[0].text, u"\u505C\u6B62");
         EXPECT_TRUE(items[0].isDefault);
         EXPECT_FALSE(items[0].flags & os::MF_CHECKED);
         EXPECT_TRUE(items[1].flags & os::MF_SEPARATOR);
         EXPECT_EQ(items[2].text, u"\u7D42\u4E86");
         EXPECT_FALSE(items[2].isDefault);
         const int fg = sim().Find("SetForegroundWindow(");
         const int track = sim().Find("TrackPopupMenu(");
         const int post = sim().Find("PostMessageW(");
         ASSERT_GE(fg, 0);
         EXPECT_LT(fg, track);
         EXPECT_LT(track, post);
         EXPECT_NE(sim().calls[track].find(",3100,1000,"), std::string::npos) << sim().calls[track];
         ASSERT_GE(post, 0) << "no empty message after the menu";
         EXPECT_EQ(sim().calls[post], "PostMessageW(" + Hex(WindowOfClass(u"TmainForm")) + ",0x0)")
             << "WM_NULL to the main form's window";
         EXPECT_GE(sim().Find("DestroyMenu("), 0);
         ExpectPaused(false);
       },
       [] {
         Choose(u"\u505C\u6B62");
         Mouse(os::WM_RBUTTONDOWN);
         EXPECT_TRUE(sim().lastMenuShown[0].flags & os::MF_CHECKED) << "the check mark shows";
       }});
}

TEST_F(Shell, QuitEndsTheProgramInEitherStateAndTakesTheIcon) {
  for (const bool paused : {false, true}) {
    SetUp();
    const int code = Run({[=] {
                            if (paused) Mouse(os::WM_LBUTTONDBLCLK);
                          },
                          [] { Choose(u"\u7D42\u4E86"); }});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(sim().trayIcons.empty());
    EXPECT_EQ(WinEventHookHandle, 0u);
    EXPECT_EQ(mainForm, nullptr);
    // Intake stops before the icon goes.
    const int unhook = sim().Find("UnhookWinEvent(");
    const int del = sim().Find("Shell_NotifyIconW(NIM_DELETE");
    ASSERT_GE(unhook, 0);
    EXPECT_LT(unhook, del);
    EXPECT_GE(sim().Find("PostQuitMessage(0)"), 0);
  }
}

TEST_F(Shell, ClicksDeliveredWhileTheIconIsRemovedAtTheEndTouchNothing) {
  // Removing the icon waits on the shell, which dispatches the messages sent
  // meanwhile: a double-click and a right-button press arrive then, by which
  // time the menu has been destroyed.
  int deliveries = 0;
  const int code = Run({[&] {
    sim().duringNotifyIcon = [&](std::uint32_t message, const os::NotifyIconData& data) {
      if (message != os::NIM_DELETE) return;
      ++deliveries;
      sim().choose = [](const std::vector<simdesk::MenuItem>& items) -> std::int32_t {
        return items.empty() ? 0 : static_cast<std::int32_t>(items[0].id);
      };
      sim().Send(data.hWnd, data.uCallbackMessage, data.uID, os::WM_LBUTTONDBLCLK);
      sim().Send(data.hWnd, data.uCallbackMessage, data.uID, os::WM_RBUTTONDOWN);
      sim().choose = nullptr;
    };
    Choose(u"\u7D42\u4E86");
  }});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(deliveries, 1);
  EXPECT_TRUE(sim().trayIcons.empty());
  const int del = sim().Find("Shell_NotifyIconW(NIM_DELETE");
  ASSERT_GE(del, 0);
  EXPECT_EQ(sim().Find("TrackPopupMenu(", del), -1) << "a menu opened during the removal";
  EXPECT_EQ(sim().Find("Shell_NotifyIconW(NIM_MODIFY", del), -1) << "the pause switch ran";
  EXPECT_EQ(sim().Find("SetForegroundWindow(", del), -1);
}

// A component that notes, each time it hears that a sibling goes, which
// menu the icon holds then.
class MenuWitness : public TComponent {
 public:
  MenuWitness(TComponent* owner, const TCoolTrayIcon* icon,
              std::vector<std::pair<TComponent*, TPopupMenu*>>& seen)
      : TComponent(owner), icon_(icon), seen_(seen) {}
  void Notification(TComponent* removed) override { seen_.emplace_back(removed, icon_->PopupMenu); }

 private:
  const TCoolTrayIcon* icon_;
  std::vector<std::pair<TComponent*, TPopupMenu*>>& seen_;
};

TEST(TrayIconMenu, IconForgetsAMenuDestroyedBeforeIt) {
  simdesk::Reset();
  auto* owner = new TComponent(nullptr);
  auto* tray = new TCoolTrayIcon(owner);
  auto* menu = new TPopupMenu(owner);
  auto* other = new TPopupMenu(owner);
  tray->PopupMenu = menu;
  delete other;  // some other component: the icon keeps its menu
  EXPECT_EQ(tray->PopupMenu, menu);
  delete menu;
  EXPECT_EQ(tray->PopupMenu, nullptr);
  // The owner's own destruction, newest first, tells the icon as well: the
  // menu goes first, and a sibling told of it after the icon was finds the
  // icon without it.
  std::vector<std::pair<TComponent*, TPopupMenu*>> seen;
  new MenuWitness(owner, tray, seen);
  auto* last = new TPopupMenu(owner);
  tray->PopupMenu = last;
  delete owner;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().first, last) << "the menu, made last, goes first";
  EXPECT_EQ(seen.front().second, nullptr) << "the icon still held the menu that went";
}

TEST_F(Shell, WmCloseToAnyOfItsWindowsEndsTheProgramAsQuitDoes) {
  for (const char16_t* cls : {u"TApplication", u"TCoolTrayIconHandler", u"TmainForm"}) {
    SCOPED_TRACE(simdesk::Narrow(cls));
    SetUp();
    os::Hwnd closed = 0;
    const int code = Run({[] { Mouse(os::WM_LBUTTONDBLCLK); },  // either state of the switch
                          [&] {
                            closed = WindowOfClass(cls);
                            ASSERT_NE(closed, 0u);
                            sim().Send(closed, os::WM_CLOSE);
                          }});
    EXPECT_EQ(code, 0);
    const int quit = sim().Find("PostQuitMessage(0)");
    const int unhook = sim().Find("UnhookWinEvent(");
    const int del = sim().Find("Shell_NotifyIconW(NIM_DELETE");
    ASSERT_GE(quit, 0) << "the message loop was not ended";
    EXPECT_LT(quit, unhook);
    EXPECT_LT(unhook, del);
    EXPECT_GT(sim().Find("DestroyWindow(" + Hex(closed) + ")"), unhook)
        << "the window was destroyed by the close itself";
    EXPECT_TRUE(sim().trayIcons.empty());
    EXPECT_EQ(WinEventHookHandle, 0u);
  }
}

TEST_F(Shell, TaskbarCreatedIsLetThroughTheFilterOfAnElevatedStart) {
  struct Case {
    const char* what;
    std::vector<std::string> missing;
    bool noUser32;
    const char* expected;  // the filter call, or null for none
  };
  const Case cases[] = {
      {"Windows 7 on: for the application window", {}, false, "ChangeWindowMessageFilterEx("},
      {"Vista: for the process",
       {"ChangeWindowMessageFilterEx"},
       false,
       "ChangeWindowMessageFilter("},
      {"neither function",
       {"ChangeWindowMessageFilterEx", "ChangeWindowMessageFilter"},
       false,
       nullptr},
      {"no user32 module", {}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (const auto& name : c.missing) sim().missingExports.insert(name);
    if (c.noUser32) sim().systemModules.clear();
    os::Hwnd app = 0;
    Run({[&] {
      ExpectPaused(false);
      app = AppWindow();
    }});
    const std::string message = Hex(os::RegisterWindowMessageW(u"TaskbarCreated"));
    const int ex = sim().Find("ChangeWindowMessageFilterEx(");
    const int plain = sim().Find("ChangeWindowMessageFilter(");
    if (c.expected == nullptr) {
      EXPECT_EQ(ex, -1);
      EXPECT_EQ(plain, -1);
    } else if (std::string(c.expected) == "ChangeWindowMessageFilterEx(") {
      ASSERT_GE(ex, 0);
      EXPECT_EQ(plain, -1);
      const std::string& call = sim().calls[ex];
      EXPECT_NE(call.find("," + Hex(app) + "," + message + ",1)"), std::string::npos)
          << call << ": MSGFLT_ALLOW for the window that hears it";
    } else {
      EXPECT_EQ(ex, -1);
      ASSERT_GE(plain, 0);
      const std::string& call = sim().calls[plain];
      EXPECT_NE(call.find("," + message + ",1)"), std::string::npos) << call << ": MSGFLT_ADD";
    }
    EXPECT_EQ(sim().Find("LoadLibraryW("), -1) << "user32 is loaded already; no reference taken";
  }
}

TEST_F(Shell, TaskbarCreatedPutsTheIconBackWithItsCurrentHint) {
  const auto broadcast = [] {
    sim().Send(AppWindow(), os::RegisterWindowMessageW(u"TaskbarCreated"));
  };
  Run({[] { Mouse(os::WM_LBUTTONDBLCLK); },
       [&] {
         // The shell kept the icon (as Wine's does): the add fails, the icon is updated.
         sim().calls.clear();
         broadcast();
         EXPECT_GE(sim().Find("Shell_NotifyIconW(NIM_MODIFY"), 0);
         ExpectPaused(true);
       },
       [&] {
         // A shell that lost it gets it added anew, with the paused hint.
         sim().trayIcons.clear();
         broadcast();
         ExpectPaused(true);
         ASSERT_NE(Icon(), nullptr);
         EXPECT_NE(Icon()->icon, 0u);
       }});
}

TEST_F(Shell, IconComesUpWhenTheTaskbarAppearsAfterStart) {
  sim().shellRejectsAdd = true;  // no taskbar yet
  Run({[] {
         EXPECT_TRUE(sim().trayIcons.empty());
         mainForm->TrayIcon->SetHint(u"Kelvaris");  // no shell to tell: no crash
         sim().shellRejectsAdd = false;
         sim().Send(AppWindow(), os::RegisterWindowMessageW(u"TaskbarCreated"));
       },
       [] { ExpectPaused(false); }});
}

}  // namespace
