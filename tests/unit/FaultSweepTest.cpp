// The fault sweep: each scenario runs the whole program on the simulated
// desktop once to list the seam calls that its phase makes, then once more
// for each of those calls with that one call failing as the platform fails
// it. Every run must end cleanly: no exception, everything the run took
// released (the single-instance mutex and the kept process-status and
// scaling libraries aside), the error mode as it was, the registry unchanged or holding the one
// new entry, a window restored for a move maximized again, no move that the
// failure-free run does not make, and the icon gone at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Forms.h"
#include "Hook.h"
#include "Kelvaris.h"
#include "Orvel.h"
#include "Screen.h"
#include "Sim.h"
#include "main.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVARIS_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVARIS_LEAK_CHECK 1
#endif
#ifdef KELVARIS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

using simdesk::sim;

namespace {

constexpr std::uint32_t kTopLevel = os::WS_VISIBLE | os::WS_CAPTION | os::WS_SYSMENU;
constexpr std::uint32_t kChild = 0x40000000 | os::WS_VISIBLE;  // WS_CHILD
constexpr std::uint32_t kAppPid = 100;
constexpr std::uint32_t kShellPid = 200;
const std::u16string kStop = u"\u505C\u6B62";   // "停止"
const std::u16string kClose = u"\u7D42\u4E86";  // "終了"

// The part of a run whose calls are counted and may fail.
// Show: the window's creation event is handled uncounted while the window is
// hidden; its first show is the phase. Uncloak: likewise while it is cloaked,
// and its uncloak is the phase.
enum class Phase { StartUp, Event, Show, Uncloak, Menu, Exit };

struct Scenario {
  const char* name;
  Phase phase;
  // Builds the desktop before the program starts; gives the window that the
  // phase's event names (0 for none) and sets `target`, the window the
  // controller climbs to from it.
  std::function<os::Hwnd(os::Hwnd& target)> arrange;
};

// A desktop with two monitors, drive C: and the process-status library.
void BaseDesktop() {
  auto& s = sim();
  s.AddMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
  s.AddMonitor({1920, 0, 3200, 1024}, {1920, 0, 3200, 1024});
  s.metrics[os::SM_CXSIZE] = 18;
  s.metrics[os::SM_CYSIZE] = 18;
  s.libraries = {u"C:\\Windows\\system32\\Psapi.dll", u"C:\\Windows\\system32\\dwmapi.dll"};
  s.logicalDrives = 1u << 2;
  s.dosDevices = {{u"C:", u"\\Device\\HarddiskVolume1"}};
  s.readyDrives = {u'C'};
  s.AddFile({.path = u"C:\\Apps\\App.exe"});
  s.AddFile({.path = u"C:\\Windows\\explorer.exe"});
  s.processes[kAppPid].imagePath = u"c:\\apps\\app.exe";  // true case gives C:\Apps\App.exe
  s.processes[kAppPid].deviceImagePath = u"\\Device\\HarddiskVolume1\\apps\\APP.exe";
  s.processes[kShellPid].imagePath = u"C:\\Windows\\explorer.exe";
}

os::Hwnd Window(os::Rect rect, std::u16string title = u"Editor",
                std::u16string className = u"EditorFrame", std::uint32_t pid = kAppPid) {
  simdesk::Window w;
  w.style = kTopLevel;
  w.title = std::move(title);
  w.className = std::move(className);
  w.rect = rect;
  w.pid = pid;
  return sim().AddWindow(w);
}

os::Hwnd ChildOf(os::Hwnd parent) {
  simdesk::Window w;
  w.parent = parent;
  w.style = kChild;
  w.title = u"OK";
  w.className = u"Button";
  w.rect = sim().windows[parent].rect;
  w.pid = kAppPid;
  return sim().AddWindow(w);
}

const Scenario kScenarios[] = {
    {"a window the filter rejects", Phase::Event,
     [](os::Hwnd& target) {
       // The Start button, on the cursor's monitor: a failure that hides its
       // identity can at most record it.
       sim().cursor = {500, 500};
       target = Window({0, 1040, 100, 1080}, u"\u30B9\u30BF\u30FC\u30C8", u"Button", kShellPid);
       return target;
     }},
    {"a window handled and not moved", Phase::Event,
     [](os::Hwnd& target) {
       sim().cursor = {500, 500};
       target = Window({100, 50, 900, 650});
       return ChildOf(ChildOf(target));  // the climb goes two levels up
     }},
    {"a moved window", Phase::Event,
     [](os::Hwnd& target) {
       sim().cursor = {2500, 500};
       target = Window({100, 50, 900, 650});
       return target;
     }},
    {"a moved maximized window", Phase::Event,
     [](os::Hwnd& target) {
       sim().cursor = {500, 500};
       target = Window({1920, 0, 3200, 1024});
       auto& w = sim().windows[target];
       w.zoomed = true;
       w.restoredRect = {2300, 300, 3000, 844};
       return target;
     }},
    {"a maximized window whose program does not answer", Phase::Event,
     [](os::Hwnd& target) {
       sim().cursor = {500, 500};
       target = Window({1920, 0, 3200, 1024});
       auto& w = sim().windows[target];
       w.zoomed = true;
       w.hung = true;
       w.restoredRect = {2300, 300, 3000, 844};
       return target;
     }},
    {"a window moved across monitors of different scales", Phase::Event,
     [](os::Hwnd& target) {
       sim().cursor = {2500, 500};
       sim().libraries.insert(u"C:\\Windows\\system32\\shcore.dll");
       sim().monitors[1].dpi = 144;
       target = Window({100, 50, 900, 650});
       sim().windows[target].rescalesWithDpi = true;
       return target;
     }},
    {"a window decided at its first show", Phase::Show,
     [](os::Hwnd& target) {
       sim().cursor = {2500, 500};
       target = Window({100, 50, 900, 650});
       sim().windows[target].style &= ~os::WS_VISIBLE;
       return target;
     }},
    {"a maximized window decided at its first show", Phase::Show,
     [](os::Hwnd& target) {
       sim().cursor = {500, 500};
       target = Window({1920, 0, 3200, 1024});
       auto& w = sim().windows[target];
       w.style &= ~os::WS_VISIBLE;
       w.zoomed = true;
       w.restoredRect = {2300, 300, 3000, 844};
       return target;
     }},
    {"a window decided at its uncloak", Phase::Uncloak,
     [](os::Hwnd& target) {
       sim().cursor = {2500, 500};
       target = Window({100, 50, 900, 650});
       sim().windows[target].cloaked = true;
       return target;
     }},
    {"a maximized window decided at its uncloak", Phase::Uncloak,
     [](os::Hwnd& target) {
       sim().cursor = {500, 500};
       target = Window({1920, 0, 3200, 1024});
       auto& w = sim().windows[target];
       w.cloaked = true;
       w.zoomed = true;
       w.restoredRect = {2300, 300, 3000, 844};
       return target;
     }},
    {"an identity through the second query", Phase::Event,
     [](os::Hwnd& target) {
       sim().cursor = {2500, 500};
       sim().processes[kAppPid].firstQueryFails = true;  // as for a 64-bit process seen from 32
       target = Window({100, 50, 900, 650});
       return target;
     }},
    {"a maximized window restored first since its placement is its rectangle", Phase::Event,
     [](os::Hwnd& target) {
       // As Wine answers for another process: the window is restored and
       // asked again.
       sim().cursor = {500, 500};
       target = Window({1920, 0, 3200, 1024});
       auto& w = sim().windows[target];
       w.zoomed = true;
       w.placementIsRect = true;
       w.restoredRect = {2300, 300, 3000, 844};
       return target;
     }},
    {"the start-up", Phase::StartUp, [](os::Hwnd&) -> os::Hwnd { return 0; }},
    {"the tray menu", Phase::Menu, [](os::Hwnd&) -> os::Hwnd { return 0; }},
    {"the exit", Phase::Exit, [](os::Hwnd&) -> os::Hwnd { return 0; }},
};

os::Hwnd WindowOfClass(const std::u16string& cls) {
  for (const auto& [h, w] : sim().windows)
    if (w.className == cls) return h;
  return 0;
}

const simdesk::TrayIcon* Icon() {
  return sim().trayIcons.size() == 1 ? &sim().trayIcons.begin()->second : nullptr;
}

// Opens the menu with a right-button press on the icon and picks `caption`.
void Choose(const std::u16string& caption) {
  const simdesk::TrayIcon* icon = Icon();
  if (!icon) return;  // no icon went up: nothing to click
  sim().choose = [caption](const std::vector<simdesk::MenuItem>& items) -> std::int32_t {
    for (const auto& item : items)
      if (item.text == caption) return static_cast<std::int32_t>(item.id);
    return 0;
  };
  sim().Send(icon->hwnd, icon->callbackMessage, icon->id, os::WM_RBUTTONDOWN);
  sim().choose = nullptr;
}

std::vector<std::string> Lines(const std::string& prefix, int from = 0) {
  std::vector<std::string> out;
  for (int i = from; i < static_cast<int>(sim().calls.size()); ++i)
    if (sim().calls[i].rfind(prefix, 0) == 0) out.push_back(sim().calls[i]);
  return out;
}

std::string Hex(std::uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// The record line of the call that was made to fail, empty when none did.
std::string FailedCall() {
  const auto& calls = sim().calls;
  for (std::size_t i = 1; i < calls.size(); ++i)
    if (calls[i].rfind("!fails ", 0) == 0) return calls[i - 1];
  return {};
}

struct Outcome {
  std::vector<std::pair<std::string, int>> made;  // the phase's countable calls
  std::vector<std::string> moves;                 // every placement of the run
};

class FaultSweep : public ::testing::Test {
 protected:
  // Runs `scenario` with the `nth` call of `kind` failing (none for an empty
  // kind) and checks everything a run must leave behind.
  Outcome RunOnce(const Scenario& scenario, const std::string& kind, int nth) {
    UnloadProcessStatusLibrary();
    ForgetDesktopWindow();
    UnloadShellScalingLibrary();
    UnloadDesktopWindowManagerLibrary();
    simdesk::Reset();
    BaseDesktop();
    os::Hwnd target = 0;
    const os::Hwnd eventWindow = scenario.arrange(target);
    auto& faults = sim().faults;
    faults.kind = kind;
    faults.nth = nth;

    std::deque<std::function<void()>> steps;
    const auto count = [&faults](bool on) { faults.counting = on; };
    if (scenario.phase == Phase::StartUp) steps.push_back([&] { count(false); });
    if (scenario.phase == Phase::Event) {
      steps.push_back([&] {
        Snapshot before = Take();
        count(true);
        sim().RaiseWinEvent(os::EVENT_OBJECT_CREATE, eventWindow);
        sim().DeliverAnswers();  // a maximized window's program answers at once
        count(false);
        CheckPhase(before, Climb(eventWindow, target));
      });
    }
    if (scenario.phase == Phase::Show) {
      steps.push_back([&] {
        sim().RaiseWinEvent(os::EVENT_OBJECT_CREATE, eventWindow);  // hidden: it waits
        sim().windows[eventWindow].style |= os::WS_VISIBLE;
        Snapshot before = Take();
        count(true);
        sim().RaiseWinEvent(os::EVENT_OBJECT_SHOW, eventWindow);
        sim().DeliverAnswers();
        count(false);
        CheckPhase(before, Climb(eventWindow, target));
      });
    }
    if (scenario.phase == Phase::Uncloak) {
      steps.push_back([&] {
        sim().RaiseWinEvent(os::EVENT_OBJECT_CREATE, eventWindow);  // cloaked: it waits
        sim().windows[eventWindow].cloaked = false;
        Snapshot before = Take();
        count(true);
        sim().RaiseWinEvent(os::EVENT_OBJECT_UNCLOAKED, eventWindow);
        sim().DeliverAnswers();
        count(false);
        CheckPhase(before, Climb(eventWindow, target));
      });
    }
    if (scenario.phase == Phase::Menu) {
      steps.push_back([&] {
        Snapshot before = Take();
        count(true);
        Choose(kStop);
        count(false);
        CheckPhase(before, {});
      });
    }
    steps.push_back([&] {
      if (scenario.phase == Phase::Exit) count(true);
      Choose(kClose);
    });
    sim().onIdle = [&steps] {
      if (steps.empty()) return;
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
      if (!steps.empty() && sim().queue.empty() && !sim().quitPosted) {
        const simdesk::Internal harness;
        os::PostMessageW(WindowOfClass(u"TApplication"), os::WM_NULL, 0, 0);
      }
    };

    if (scenario.phase == Phase::StartUp) count(true);
    int code = -1;
    try {
      code = KelvarisMain();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "exception: " << e.what();
      Application = nullptr;
      mainForm = nullptr;
      Screen = nullptr;
      WinEventHookHandle = 0;
      UncloakHookHandle = 0;
    }
    count(false);
    EXPECT_EQ(code, 0);
    if (!kind.empty()) {
      EXPECT_TRUE(faults.fired) << "the listed call was not made again";
    }
    CheckEnd();

    Outcome outcome;
    outcome.made = faults.made;
    outcome.moves = Lines("SetWindowPos(");
    return outcome;
  }

 private:
  struct Snapshot {
    std::set<os::Handle> handles;
    std::map<os::Hmodule, std::u16string> modules;
    std::uint32_t errorMode;
    std::size_t menus;
    std::vector<std::u16string> registry;
    std::set<os::Hwnd> zoomed;
    int calls;
  };

  // The windows from `from` up to `target`, both included.
  static std::vector<os::Hwnd> Climb(os::Hwnd from, os::Hwnd target) {
    std::vector<os::Hwnd> path{from};
    while (path.back() != target && sim().windows.count(path.back())) {
      const simdesk::Window& w = sim().windows[path.back()];
      path.push_back((w.style & os::WS_POPUP) != 0 ? w.owner : w.parent);
    }
    return path;
  }

  static std::vector<std::u16string> Registry() {
    std::vector<std::u16string> items;
    if (!mainForm) return items;
    const auto& list = mainForm->ListBoxHandle->Items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    return items;
  }

  static Snapshot Take() {
    Snapshot s;
    s.handles = sim().openHandles;
    s.modules = sim().loadedModules;
    s.errorMode = sim().errorMode;
    s.menus = sim().menus.size();
    s.registry = Registry();
    for (const auto& [h, w] : sim().windows)
      if (w.zoomed) s.zoomed.insert(h);
    s.calls = static_cast<int>(sim().calls.size());
    return s;
  }

  // What the handling of one event or one menu command leaves behind.
  static void CheckPhase(const Snapshot& before, const std::vector<os::Hwnd>& climb) {
    const os::Hwnd target = climb.empty() ? 0 : climb.back();
    EXPECT_EQ(sim().openHandles, before.handles) << "a handle taken in the phase is still open";
    int newModules = 0;
    for (const auto& [module, path] : sim().loadedModules) {
      if (before.modules.count(module)) continue;
      ++newModules;
      const std::string name = simdesk::Narrow(path);
      EXPECT_TRUE(name == "C:\\Windows\\system32\\Psapi.dll" ||
                  name == "C:\\Windows\\system32\\shcore.dll" ||
                  name == "C:\\Windows\\system32\\dwmapi.dll")
          << name;
    }
    EXPECT_LE(newModules, 3) << "more libraries loaded than the three that are kept";
    EXPECT_EQ(sim().errorMode, before.errorMode) << "error mode not restored";
    EXPECT_EQ(sim().menus.size(), before.menus) << "a menu was not destroyed";
    EXPECT_EQ(sim().waitsOnHung, 0) << "waited for a program that does not answer";

    if (target != 0) {
      // The one new entry is the target's, or, when the platform failed to
      // name a parent, that of a window on the way up to it.
      const auto after = Registry();
      bool expected = after == before.registry;
      for (const os::Hwnd h : climb) {
        std::vector<std::u16string> withNew = before.registry;
        withNew.push_back(RegistryKey(h));
        expected = expected || after == withNew;
      }
      EXPECT_TRUE(expected) << "registry holds " << after.size() << " entries, was "
                            << before.registry.size();
    }

    // A maximized window that was restored is maximized again; only a failure
    // of that very call leaves it restored. A restore that could not be
    // posted is followed by nothing.
    for (const os::Hwnd h : before.zoomed) {
      const std::string restore = "ShowWindowAsync(" + Hex(h) + ",9)";
      const std::string maximize = "ShowWindowAsync(" + Hex(h) + ",3)";
      const auto restores = Lines(restore, before.calls);
      if (restores.empty() || FailedCall() == restore) {
        EXPECT_TRUE(sim().windows.at(h).zoomed) << "left restored";
        if (!restores.empty()) {
          EXPECT_TRUE(Lines(maximize, before.calls).empty()) << "maximized after a failed restore";
          EXPECT_TRUE(Lines("SetWindowPos(", before.calls).empty())
              << "moved after a failed restore";
        }
        continue;
      }
      // Restored and asked again, a window whose state a failed query hides
      // at the second answer cannot be told from one its program hid, put
      // elsewhere or maximized meanwhile: it is left as it is.
      int failedAt = -1, restoredAt = -1;
      std::string failed;
      for (int i = before.calls; i < static_cast<int>(sim().calls.size()); ++i) {
        if (failedAt < 0 && sim().calls[i].rfind("!fails ", 0) == 0) {
          failedAt = i;
          failed = sim().calls[i].substr(7, sim().calls[i].find(" #") - 7);
        }
        if (restoredAt < 0 && sim().calls[i] == restore) restoredAt = i;
      }
      const bool stateQuery = failed == "IsWindowVisible" || failed == "GetAncestor" ||
                              failed == "GetDesktopWindow" || failed == "GetWindow" ||
                              failed == "IsZoomed";
      if (stateQuery && failedAt > restoredAt &&
          Lines("SendMessageCallbackW(" + Hex(h) + ",", before.calls).size() > 1 &&
          Lines(maximize, before.calls).empty())
        continue;
      EXPECT_EQ(Lines(maximize, before.calls).size(), restores.size())
          << "restored and not maximized again";
      if (FailedCall() != maximize) {
        EXPECT_TRUE(sim().windows.at(h).zoomed) << "not maximized at the end";
      }
    }
  }

  // What the whole program leaves behind when it has ended.
  static void CheckEnd() {
    EXPECT_EQ(Application, nullptr);
    EXPECT_EQ(mainForm, nullptr);
    EXPECT_EQ(Screen, nullptr);
    EXPECT_EQ(WinEventHookHandle, 0u);
    EXPECT_EQ(UncloakHookHandle, 0u);
    EXPECT_TRUE(sim().liveHooks.empty()) << "hook not removed";
    EXPECT_TRUE(sim().liveIcons.empty()) << "icon not destroyed";
    EXPECT_TRUE(sim().menus.empty()) << "menu not destroyed";
    EXPECT_TRUE(sim().sessionNotifications.empty()) << "session notifications still on";
    for (const auto& [h, w] : sim().windows)
      EXPECT_EQ(w.proc, nullptr) << "own window left: " << simdesk::Narrow(w.className);
    for (const os::Handle h : sim().openHandles)
      EXPECT_TRUE(sim().mutexHandles.count(h)) << "handle left open: " << Hex(h);
    EXPECT_EQ(sim().errorMode, 0u);
    // The icon leaves the notification area, unless the shell refused that very call.
    if (FailedCall().rfind("Shell_NotifyIconW(NIM_DELETE", 0) != 0) {
      EXPECT_TRUE(sim().trayIcons.empty()) << "the icon is still in the notification area";
    }
    UnloadProcessStatusLibrary();
    UnloadShellScalingLibrary();
    UnloadDesktopWindowManagerLibrary();
    EXPECT_TRUE(sim().loadedModules.empty()) << "a library was not freed";
  }
};

int Failures() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

class FaultSweepOf : public FaultSweep, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(FaultSweepOf, EveryCallMayFail) {
  const Scenario& scenario = kScenarios[GetParam()];
  const Outcome listing = RunOnce(scenario, "", 0);
  ASSERT_EQ(Failures(), 0) << "the run without failures must pass";
  ASSERT_FALSE(listing.made.empty());
  int runs = 1;
  for (const auto& [kind, nth] : listing.made) {
    SCOPED_TRACE(kind + " #" + std::to_string(nth) + " fails");
    const int failuresBefore = Failures();
    const Outcome faulted = RunOnce(scenario, kind, nth);
    ++runs;
    // A failure may stop a move, never change one. (A window that says it is
    // not maximized is moved as it is: that answer cannot be told from the truth.)
    for (const std::string& move : faulted.moves) {
      if (kind == "IsZoomed") break;
      EXPECT_NE(std::find(listing.moves.begin(), listing.moves.end(), move), listing.moves.end())
          << "a move the failure-free run does not make: " << move;
    }
    // One report per failing run is enough to go on.
    if (Failures() > failuresBefore + 20) FAIL() << "too many failures";
  }
  std::printf("fault sweep: %s: %zu calls, %d runs\n", scenario.name, listing.made.size(), runs);
  RecordProperty("runs", runs);
#ifdef KELVARIS_LEAK_CHECK
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory leaked during the sweep";
#endif
}

// Found by the sweep: a maximized window that does not take the restore
// (it refuses it, or hangs) had its maximized rectangle mapped and moved onto
// the other monitor. A restore that cannot be posted is followed by nothing:
// the window stays where it is, still maximized.
TEST_F(FaultSweep, MaximizedWindowThatStaysMaximizedIsNotMoved) {
  const Scenario& maximized = kScenarios[3];
  ASSERT_STREQ(maximized.name, "a moved maximized window");
  const Outcome outcome = RunOnce(maximized, "ShowWindowAsync", 1);  // the restore
  EXPECT_TRUE(outcome.moves.empty()) << outcome.moves.front();
  const auto& w = sim().windows.begin()->second;
  EXPECT_TRUE(w.zoomed);
  EXPECT_EQ(w.rect, (os::Rect{1920, 0, 3200, 1024}));
}

std::string ScenarioName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  bool upper = true;
  for (const char* c = kScenarios[info.param].name; *c; ++c) {
    if (*c == ' ' || *c == '-') {
      upper = true;
      continue;
    }
    name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c);
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultSweepOf,
                         ::testing::Range(std::size_t{0}, std::size(kScenarios)), ScenarioName);

}  // namespace
