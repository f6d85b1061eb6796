// Decision comparison of the creation-event handling: the program against a
// reference written from the design's steps (DecisionReference.h), which shares
// none of the program's code, on generated simulated desktops.
//
// Each desktop is built twice from one seed and put through one generated
// list of actions (creation, destruction and show events of windows and of
// objects inside them, some of them raised from inside a restore or a move,
// windows that change, cursor moves, pauses, a monitor unplugged and plugged
// back, programs that answer late or resume, and scripted stretches of the
// sequences that random events seldom make), once with the reference and once
// with the program. After every action the two runs must agree on everything that
// changes anything: the calls that act on other programs' windows with their
// arguments, the registry, the error mode, the dialogs a missing medium would
// show, and the open handles. Every recorded query the program asks must be
// one the reference asked too, in the same order; the program may only ask
// fewer. At the end every window's placement must be the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DecisionReference.h"
#include "Forms.h"
#include "Hook.h"
#include "Orvel.h"
#include "Screen.h"
#include "Sim.h"
#include "main.h"

namespace decisionorder {

using decisionreference::Tally;
using simdesk::sim;

// The reference in the hook's place.
inline void ReferenceWinEventProc(os::HookHandle hook, std::uint32_t event, os::Hwnd hwnd,
                                  std::int32_t idObject, std::int32_t idChild,
                                  std::uint32_t idEventThread, std::uint32_t time) {
  decisionreference::WinEventProc(hook, event, hwnd, idObject, idChild, idEventThread, time);
}

// Both sides keep the process-status and scaling libraries loaded to the end of a desktop;
// each desktop starts without.
inline void ForgetKeptLibraries() {
  UnloadProcessStatusLibrary();
  UnloadShellScalingLibrary();
  UnloadDesktopWindowManagerLibrary();
  decisionreference::ForgetKeptLibrary();
}

// ---- generated desktops ----

// LateShow: a show's event handled after its program hid the window again.
// Uncloak: the system uncloaks the window, then raises the event; LateUncloak:
// the event handled after the window was cloaked again. Switch: a switch of
// virtual desktops: the cloaked windows are uncloaked, each with its event,
// and the others cloaked.
enum class Kind {
  Create,
  Destroy,
  Show,
  LateShow,
  Uncloak,
  LateUncloak,
  Switch,
  Change,
  Cursor,
  Pause,
  Monitor,
  Answer,
  Resume
};

// The changes a stretch of scripted events makes besides the random ones (0 to 8).
inline constexpr int kToggleShown = 0, kToggleEnabled = 4, kPutInto = 7, kReown = 8;
inline constexpr int kRestore = 9;    // its program restores it, from minimized or maximized
inline constexpr int kMaximize = 10;  // maximized again where it is
inline constexpr int kToggleCloaked = 11;
inline constexpr int kUntitle = 12, kRetitle = 13;  // its title taken away, given back
inline constexpr int kMinimize = 14;                // minimized by its program

struct Action {
  Kind kind = Kind::Create;
  os::Hwnd window = 0;
  std::int32_t idObject = 0;  // OBJID_WINDOW, or an object inside the window
  int change = 0;
  std::uint32_t value = 0;
  os::Point point;
  os::Hwnd other = 0;  // the new parent or owner of a change: a window made before, or none
};

// The object of a generated event: mostly the window itself, else its caret
// or a child element.
inline void PickObject(std::mt19937& rng, Action& a) {
  const int roll = static_cast<int>(rng() % 6u);
  a.idObject = roll == 0 ? os::OBJID_CARET : roll == 1 ? 1 : os::OBJID_WINDOW;
}

struct Scenario {
  std::vector<os::Hwnd> windows;
  std::vector<Action> actions;
};

inline const std::u16string kTitles[] = {
    u"Editor",
    u"",
    u"Program Manager",
    u"program manager",
    u"Drag",
    u"Drag  \t",
    u"\u30B9\u30BF\u30FC\u30C8",
    u"\u30B9\u30BF\u30FC\u30C8 ",
    u"\u30B9\u30BF\u30FC\u30C8\u0020\u30E1\u30CB\u30E5\u30FC",
    u"\u30B8\u30E3\u30F3\u30D7\u0020\u30EA\u30B9\u30C8",
    u"\u8868\u793A\u30B9\u30E9\u30A4\u30C0\u30FC\u0020\u30B3\u30F3\u30C8\u30ED\u30FC\u30EB",
    u"View Available Networks (Tooltip)",
    u"   ",
    std::u16string(300, u'x'),
};
inline const std::u16string kClasses[] = {
    u"EditorFrame",
    u"Button",
    u"button",
    u"SysDragImage",
    u"DV2ControlHost",
    u"ViewControlClass",
    u"VANUITooltip",
    u"Ghost",
    u"ghost",
    u"Windows.UI.Core.CoreWindow",
    u"MultitaskingViewFrame",
};

// Processes by what their image path is like.
inline constexpr std::uint32_t kPids[] = {100, 101, 102, 103, 104, 105, 106, 107, 108};

inline void BuildProcesses(std::mt19937& rng) {
  auto& s = sim();
  s.libraries = {u"C:\\Windows\\system32\\Psapi.dll"};
  if (rng() % 2 != 0) s.libraries.insert(u"C:\\Windows\\system32\\shcore.dll");  // 8.1 on
  s.logicalDrives = (1u << ('C' - 'A')) | (1u << ('D' - 'A'));
  s.dosDevices = {{u"C:", u"\\Device\\HarddiskVolume1"}, {u"D:", u"\\Device\\CdRom0"}};
  s.readyDrives = {u'C'};  // D: has no medium
  s.AddFile({.path = u"C:\\Windows\\explorer.exe"});
  s.AddFile({.path = u"C:\\Windows\\notepad.exe"});
  s.AddFile({.path = u"C:\\Apps\\App.exe"});
  s.processes[100] = {.imagePath = u"C:\\Windows\\explorer.exe"};
  s.processes[101] = {.imagePath = u"c:\\windows\\EXPLORER.exe"};
  s.processes[102] = {.imagePath = u"c:\\apps\\app.exe"};
  s.processes[103] = {.imagePath = u"C:\\Windows\\notepad.exe", .canOpen = false};
  s.processes[104] = {.deviceImagePath = u"\\Device\\HarddiskVolume1\\Windows\\explorer.exe",
                      .firstQueryFails = true};
  s.processes[105] = {.imagePath = u"D:\\Shell\\explorer.exe"};
  s.processes[106] = {.deviceImagePath = u"\\Device\\HarddiskVolume7\\explorer.exe",
                      .firstQueryFails = true};
  // 107 has no process entry: it is gone.
  s.AddFile({.path = u"C:\\Windows\\SystemApps\\ShellExperienceHost.exe"});
  s.processes[108] = {.imagePath = u"C:\\Windows\\SystemApps\\shellexperiencehost.exe"};
  // Windows 8 on cloaks; Vista, 7 and Wine cannot tell, a system without the
  // library neither.
  if (rng() % 4 != 0) s.libraries.insert(u"C:\\Windows\\system32\\dwmapi.dll");
  s.cloakingUnknown = rng() % 8 == 0;
  if (rng() % 8 == 0) s.missingExports.insert("GetModuleFileNameExW");
  if (rng() % 10 == 0) s.systemDirectoryFails = true;
}

inline os::Rect MonitorRect(int which, std::mt19937& rng) {
  static const os::Rect kRects[] = {{1920, 0, 3200, 1024},
                                    {-1280, 0, 0, 1024},
                                    {0, -1080, 1920, 0},
                                    {1920, 200, 3840, 1280},
                                    {-2560, -400, 0, 1040},
                                    // Less than half as wide as the first: mapped
                                    // from it, bounds can lie mostly on it still.
                                    {1920, 0, 2560, 1080}};
  if (which == 0) return {0, 0, 1920, 1080};
  return kRects[rng() % std::size(kRects)];
}

inline int Pick(std::mt19937& rng, int n) {
  return static_cast<int>(rng() % static_cast<unsigned>(n));
}

inline std::int32_t Between(std::mt19937& rng, std::int32_t lo, std::int32_t hi) {
  return lo + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
}

inline os::Point SomePoint(std::mt19937& rng) {
  return {Between(rng, -2700, 3900), Between(rng, -1200, 1400)};
}

inline os::Rect SomeRect(std::mt19937& rng) {
  switch (Pick(rng, 10)) {
    case 0:
      return {-32000, -32000, -31840, -31972};  // minimized
    case 1: {
      const std::int32_t edge = Pick(rng, 2) ? 9999 : 10000;
      return {Pick(rng, 2) ? edge : -edge, 0, 10600, 400};
    }
    case 2:
      return {100, 100, 100 + Between(rng, 10, 30), 100 + Between(rng, 10, 30)};  // small
    default: {
      const os::Point p = SomePoint(rng);
      return {p.X, p.Y, p.X + Between(rng, 40, 2000), p.Y + Between(rng, 30, 1200)};
    }
  }
}

// One change of a window, as its program makes it; `value` seeds the random ones.
inline void ApplyChange(simdesk::Window& w, int change, std::uint32_t value, os::Hwnd other) {
  std::mt19937 rng(value);
  switch (change) {
    case kToggleShown:
      w.style ^= os::WS_VISIBLE;
      break;
    case 1:
      w.title = kTitles[Pick(rng, static_cast<int>(std::size(kTitles)))];
      break;
    case 2:
      w.className = kClasses[Pick(rng, static_cast<int>(std::size(kClasses)))];
      break;
    case 3:
      w.rect = SomeRect(rng);
      w.restoredRect = w.rect;
      break;
    case kToggleEnabled:
      w.enabled = !w.enabled;
      break;
    case 5:
      w.iconic = !w.iconic;
      break;
    case kPutInto:
      // SetParent without WS_CHILD, or back to the desktop.
      if ((w.style & 0x40000000) == 0) w.parent = other;
      break;
    case kReown:
      if ((w.style & 0x40000000) == 0) w.owner = other;
      break;
    case kRestore:
      w.iconic = w.zoomed = false;
      w.rect = w.restoredRect;
      break;
    case kMaximize:
      w.zoomed = true;
      w.restoredRect = w.rect;
      break;
    case kMinimize:
      if (!w.iconic && !w.zoomed) w.restoredRect = w.rect;
      w.iconic = true;
      w.zoomed = false;
      w.rect = {-32000, -32000, -31840, -31972};
      break;
    case kToggleCloaked:
      w.cloaked = !w.cloaked;
      break;
    case kUntitle:
      w.title = u"";
      break;
    case kRetitle:
      w.title = u"Editor";
      break;
    default:
      w.pid = kPids[Pick(rng, static_cast<int>(std::size(kPids)))];
      break;
  }
}

// ---- scripted stretches ----

// Sequences that random events seldom make, each on windows of its own,
// spliced whole into a desktop's actions, the cursor put elsewhere before
// the event that decides:
//  - a caption-less owned pop-up made hidden while its owner is minimized or
//    disabled (its creation climbs to the owner, which is turned away), the
//    owner restored or enabled, then the pop-up shown;
//  - a window shown, hidden and shown again before its first show's event
//    is handled, which then finds it hidden (now and then one turned away
//    at its real show, then enabled, hidden and shown again);
//  - a maximized window hidden, put into another window, given another
//    owner or restored by its program before its program answers (or
//    between the two answers of one restored first, as its program goes on
//    after its first), or maximized again after the restore that its first
//    answer made, once or after each;
//  - the system's ghost of a window whose program stopped answering;
//  - a window cloaked at its creation, or made hidden and cloaked and then
//    shown, uncloaked once the cursor is elsewhere (now and then its first
//    uncloak's event handled after it was cloaked again, or uncloaked while
//    hidden and shown after); or its handle value created again, uncloaked
//    and untitled, before it is titled, cloaked and uncloaked; or a switch
//    of virtual desktops that uncloaks a recorded window and an old one that
//    no event ever reached.
enum class Stretch {
  PopupOfIneligibleOwner,
  ShownHiddenShown,
  ChangedBeforeAnswer,
  Ghost,
  Cloaked
};
inline constexpr Stretch kStretches[] = {Stretch::PopupOfIneligibleOwner, Stretch::ShownHiddenShown,
                                         Stretch::ChangedBeforeAnswer, Stretch::Ghost,
                                         Stretch::Cloaked};

// An application's captioned, titled window in the upper left part of `monitor`.
inline simdesk::Window AppWindow(std::mt19937& rng, const os::Rect& monitor, bool visible) {
  simdesk::Window w;
  w.style = os::WS_CAPTION | (visible ? os::WS_VISIBLE : 0u);
  w.title = u"Editor";
  w.className = u"EditorFrame";
  w.pid = 102;
  const std::int32_t left = monitor.Left + Between(rng, 0, (monitor.Right - monitor.Left) / 2);
  const std::int32_t top = monitor.Top + Between(rng, 0, (monitor.Bottom - monitor.Top) / 2);
  w.rect = {left, top, left + Between(rng, 200, 800), top + Between(rng, 150, 500)};
  return w;
}

inline void Maximize(simdesk::Window& w, const simdesk::Monitor& on) {
  w.zoomed = true;
  w.restoredRect = w.rect;
  w.rect = {on.work.Left - 8, on.work.Top - 8, on.work.Right + 8, on.work.Bottom + 8};
}

inline Action Event(Kind kind, os::Hwnd window) {
  Action a;
  a.kind = kind;
  a.window = window;
  return a;
}

inline Action ChangeOf(os::Hwnd window, int change, os::Hwnd other = 0) {
  Action a = Event(Kind::Change, window);
  a.change = change;
  a.other = other;
  return a;
}

inline Action AnswerAfter(std::uint32_t ms) {
  Action a = Event(Kind::Answer, 0);
  a.value = ms;
  return a;
}

// What a window's program changes after it answered, before it takes the
// next question: one change after each answer, in order.
using AfterAnswers = std::map<os::Hwnd, std::vector<std::pair<int, os::Hwnd>>>;

// The windows of one stretch, added to the desktop, and its actions.
inline std::vector<Action> MakeStretch(Stretch kind, std::mt19937& rng, AfterAnswers& later) {
  auto& s = sim();
  const int monitors = static_cast<int>(s.monitors.size());
  const int on = Pick(rng, monitors);
  const os::Rect area = s.monitors[on].rect;
  // The cursor in the middle of another monitor, where there is one.
  const os::Rect away =
      s.monitors[monitors > 1 ? (on + 1 + Pick(rng, monitors - 1)) % monitors : on].rect;
  Action cursor = Event(Kind::Cursor, 0);
  cursor.point = {away.Left + (away.Right - away.Left) / 2,
                  away.Top + (away.Bottom - away.Top) / 2};
  switch (kind) {
    case Stretch::PopupOfIneligibleOwner: {
      simdesk::Window owner = AppWindow(rng, area, true);
      const bool minimized = Pick(rng, 2) == 0;
      if (minimized) {
        owner.iconic = true;
        owner.restoredRect = owner.rect;
        owner.rect = {-32000, -32000, -31840, -31972};
      } else {
        owner.enabled = false;
      }
      const os::Hwnd o = s.AddWindow(owner);
      // Mostly caption-less (a tooltip, a drop-down), titled or not; now and
      // then a captioned owned dialog, which its show decides itself.
      simdesk::Window popup = AppWindow(rng, area, false);
      constexpr std::uint32_t kFrames[] = {0, 0, 0x00800000 /* WS_BORDER */, os::WS_CAPTION};
      popup.style = os::WS_POPUP | kFrames[Pick(rng, 4)];
      popup.owner = o;
      if (Pick(rng, 2)) popup.title = u"";
      const os::Hwnd p = s.AddWindow(popup);
      return {Event(Kind::Create, o), Event(Kind::Create, p),
              ChangeOf(o, minimized ? kRestore : kToggleEnabled), cursor, Event(Kind::Show, p)};
    }
    case Stretch::ShownHiddenShown: {
      simdesk::Window window = AppWindow(rng, area, false);
      if (Pick(rng, 4) == 0) Maximize(window, s.monitors[on]);
      window.placementIsRect = Pick(rng, 2) == 0;
      // Now and then disabled at its real show, which turns it away: enabled,
      // hidden and shown again later, it is not decided again.
      const bool turnedAway = Pick(rng, 4) == 0;
      window.enabled = !turnedAway;
      const os::Hwnd w = s.AddWindow(window);
      std::vector<Action> actions = {Event(Kind::Create, w), Event(Kind::LateShow, w)};
      if (Pick(rng, 3) == 0) actions.push_back(Event(Kind::LateShow, w));
      // Now and then shown, and decided at a caret made in it, before its
      // show's event is handled: that show decides nothing again.
      if (Pick(rng, 4) == 0) {
        Action caret = Event(Kind::Create, w);
        caret.idObject = os::OBJID_CARET;
        for (const Action& a : {ChangeOf(w, kToggleShown), cursor, caret}) actions.push_back(a);
      }
      for (const Action& a : {cursor, Event(Kind::Show, w), AnswerAfter(0), AnswerAfter(0)})
        actions.push_back(a);
      if (turnedAway)
        for (const Action& a :
             {ChangeOf(w, kToggleEnabled), ChangeOf(w, kToggleShown), Event(Kind::Show, w)})
          actions.push_back(a);
      return actions;
    }
    case Stretch::ChangedBeforeAnswer: {
      const os::Hwnd host = s.AddWindow(AppWindow(rng, area, true));
      const os::Hwnd otherOwner = s.AddWindow(AppWindow(rng, area, true));
      simdesk::Window window = AppWindow(rng, area, true);
      Maximize(window, s.monitors[on]);
      window.placementIsRect = Pick(rng, 2) == 0;
      window.answerDelayMs = Pick(rng, 2) ? 0 : 100;
      // Maximized as it was made (its normal bounds are its maximized ones),
      // its thread now and then waiting for sent messages alone for a while,
      // as it can under Windows' order, taking nothing posted meanwhile.
      const bool madeMaximized = Pick(rng, 3) == 0;
      if (madeMaximized) {
        window.restoredRect = window.rect;
        if (Pick(rng, 2)) window.sentOnlyUntilMs = 300;
      }
      if (Pick(rng, 2)) window.owner = otherOwner;
      const os::Hwnd w = s.AddWindow(window);
      const Action changes[] = {ChangeOf(w, kToggleShown), ChangeOf(w, kPutInto, host),
                                ChangeOf(w, kReown, window.owner != 0 ? 0 : otherOwner),
                                ChangeOf(w, kRestore), ChangeOf(w, kMinimize)};
      std::vector<Action> actions = {cursor, Event(Kind::Create, w)};
      // Restored first, its normal bounds untold: changed by its program
      // right after its first answer, maximized again after the restore (as
      // Wine's X11 driver does), once or after each restore, or its answer
      // forgotten by a pause between its restore and its second answer.
      const bool restoredFirst = (window.placementIsRect || madeMaximized) && Pick(rng, 2);
      const int change = Pick(rng, restoredFirst ? 7 : 5);
      bool pauseBetween = false;
      if (!restoredFirst) {
        actions.push_back(changes[change]);
      } else if (change < 5) {
        later[w].push_back({changes[change].change, changes[change].other});
      } else if (change == 5) {
        later[w].push_back({kMaximize, 0});
        if (Pick(rng, 2)) later[w].push_back({kMaximize, 0});
      } else {
        pauseBetween = true;
      }
      actions.push_back(AnswerAfter(200));
      if (pauseBetween) actions.push_back(Event(Kind::Pause, 0));
      actions.push_back(AnswerAfter(200));
      actions.push_back(AnswerAfter(200));
      return actions;
    }
    case Stretch::Ghost: {
      const bool visible = Pick(rng, 2) == 0;
      simdesk::Window ghost = AppWindow(rng, area, visible);
      ghost.className = u"Ghost";
      ghost.title =
          Pick(rng, 2) ? u"Editor (Not Responding)" : u"Editor (\u5FDC\u7B54\u306A\u3057)";
      const os::Hwnd g = s.AddWindow(ghost);
      if (visible) return {cursor, Event(Kind::Create, g)};
      return {Event(Kind::Create, g), cursor, Event(Kind::Show, g)};
    }
    case Stretch::Cloaked: {
      const int variant = Pick(rng, 6);
      if (variant == 5) {
        simdesk::Window window = AppWindow(rng, area, true);
        window.cloaked = true;
        const os::Hwnd w = s.AddWindow(window);
        return {Event(Kind::Create, w),
                ChangeOf(w, kToggleCloaked),
                ChangeOf(w, kUntitle),
                Event(Kind::Create, w),
                ChangeOf(w, kRetitle),
                ChangeOf(w, kToggleCloaked),
                cursor,
                Event(Kind::Uncloak, w)};
      }
      if (variant == 4) {
        // A desktop switch: a window recorded here, then left behind on this
        // desktop, and one of the other desktop that no event ever reached.
        const os::Hwnd recorded = s.AddWindow(AppWindow(rng, area, true));
        simdesk::Window old = AppWindow(rng, area, true);
        old.cloaked = true;
        const os::Hwnd o = s.AddWindow(old);
        return {Event(Kind::Create, recorded), Event(Kind::Switch, 0), cursor,
                Event(Kind::Switch, 0), Event(Kind::Create, o)};
      }
      simdesk::Window window = AppWindow(rng, area, variant != 1);
      if (Pick(rng, 4) == 0) Maximize(window, s.monitors[on]);
      window.cloaked = true;
      const os::Hwnd w = s.AddWindow(window);
      std::vector<Action> actions = {Event(Kind::Create, w)};
      if (variant == 1) actions.push_back(Event(Kind::Show, w));  // shown while cloaked
      if (variant == 2) actions.push_back(Event(Kind::LateUncloak, w));
      if (variant == 3) actions.push_back(ChangeOf(w, kToggleShown));  // hidden before it appears
      actions.push_back(cursor);
      actions.push_back(Event(Kind::Uncloak, w));
      if (variant == 3) actions.push_back(Event(Kind::Show, w));
      for (const Action& a : {AnswerAfter(0), AnswerAfter(0)}) actions.push_back(a);
      return actions;
    }
  }
  return {};
}

// Builds a desktop in sim() (fresh) from `seed`, and the actions to run on it.
inline Scenario Build(std::uint32_t seed, int actions) {
  std::mt19937 rng(seed);
  Scenario sc;
  auto& s = sim();
  s.metrics[os::SM_CXSIZE] = 18 + Pick(rng, 3);
  s.metrics[os::SM_CYSIZE] = 18 + Pick(rng, 3);
  const int monitors = 1 + (Pick(rng, 10) != 0) + (Pick(rng, 4) == 0);
  for (int i = 0; i < monitors; ++i) {
    const os::Rect r = MonitorRect(i, rng);
    os::Rect work = r;
    if (Pick(rng, 2)) work.Bottom -= 40;                               // a task bar
    if (Pick(rng, 6) == 0) work.Top += 30;                             // one at the top
    if (Pick(rng, 20) == 0) work = {r.Left, r.Top, r.Left, r.Bottom};  // empty
    s.AddMonitor(r, work);
    if (Pick(rng, 25) == 0) s.monitors.back().infoFails = true;
    constexpr std::uint32_t kDpis[] = {96, 96, 120, 144};
    s.monitors.back().dpi = kDpis[Pick(rng, 4)];
    if (Pick(rng, 25) == 0) s.monitors.back().dpiFails = true;
  }
  BuildProcesses(rng);
  s.cursor = SomePoint(rng);
  s.cursorFails = Pick(rng, 20) == 0;

  const int count = 4 + Pick(rng, 36);
  for (int i = 0; i < count; ++i) {
    simdesk::Window w;
    const bool child = !sc.windows.empty() && Pick(rng, 3) == 0;
    const os::Hwnd above = child ? sc.windows[Pick(rng, static_cast<int>(sc.windows.size()))] : 0;
    if (Pick(rng, 8) != 0) w.style |= os::WS_VISIBLE;
    // A caption, or one of its two bits alone, or no frame.
    constexpr std::uint32_t kPartFrames[] = {0, 0x00800000 /* WS_BORDER */,
                                             0x00400000 /* WS_DLGFRAME */};
    w.style |= Pick(rng, 5) != 0 ? os::WS_CAPTION : kPartFrames[Pick(rng, 3)];
    if (child && Pick(rng, 2)) w.style |= 0x40000000;  // WS_CHILD
    if (child && Pick(rng, 4) == 0) w.style |= os::WS_POPUP;
    // A child's parent (a child pop-up's owner too); else mostly an owner,
    // sometimes a host it was put into without WS_CHILD.
    if ((w.style & 0x40000000) != 0) {
      w.parent = above;
      if ((w.style & os::WS_POPUP) != 0) w.owner = above;
    } else if (child && Pick(rng, 4) == 0) {
      w.parent = above;
    } else {
      w.owner = above;
    }
    if (Pick(rng, 10) == 0) w.exStyle |= os::WS_EX_TOOLWINDOW;
    w.title = kTitles[Pick(rng, static_cast<int>(std::size(kTitles)))];
    if (Pick(rng, 2)) w.title = u"Editor";
    w.className = kClasses[Pick(rng, static_cast<int>(std::size(kClasses)))];
    w.enabled = Pick(rng, 10) != 0;
    w.rect = SomeRect(rng);
    w.iconic = w.rect.Left == -32000 || Pick(rng, 20) == 0;
    if (w.iconic) w.restoredRect = SomeRect(rng);
    if (!w.iconic && Pick(rng, 4) == 0) {
      w.zoomed = true;
      w.restoredRect = SomeRect(rng);
      if (Pick(rng, 3) == 0) w.zoomedRect = SomeRect(rng);
      // Mostly as the system maximizes: over a monitor's work area and its frame.
      if (Pick(rng, 3) != 0) {
        const os::Rect work = s.monitors[Pick(rng, monitors)].work;
        w.rect = {work.Left - 8, work.Top - 8, work.Right + 8, work.Bottom + 8};
      }
    }
    w.hung = Pick(rng, 8) == 0;             // its program takes no messages
    w.placementIsRect = Pick(rng, 2) == 0;  // as Wine tells another process
    constexpr std::uint64_t kAnswerDelays[] = {0, 0, 100, 2000};
    w.answerDelayMs = kAnswerDelays[Pick(rng, 4)];
    w.rescalesWithDpi = Pick(rng, 2) == 0;
    w.postsDpiChange = w.rescalesWithDpi && Pick(rng, 3) == 0;
    w.pid = kPids[Pick(rng, static_cast<int>(std::size(kPids)))];
    w.cloaked = Pick(rng, 6) == 0;
    sc.windows.push_back(s.AddWindow(w));
  }
  // A window that vanishes at the first restore or move made to it.
  if (Pick(rng, 4) == 0) {
    const os::Hwnd fragile = sc.windows[Pick(rng, count)];
    s.afterCall = [fragile](const std::string&, os::Hwnd h) {
      if (h == fragile) sim().RemoveWindow(h);
    };
  }
  // A window whose program makes a control, or another window, or shows one,
  // while it is restored or moved: the event comes nested inside the call, as
  // the system delivers sent messages, events and answers while it waits on
  // the window.
  if (Pick(rng, 3) == 0) {
    const os::Hwnd busy = sc.windows[Pick(rng, count)];
    const os::Hwnd created = Pick(rng, 2) ? busy : sc.windows[Pick(rng, count)];
    constexpr std::uint32_t kNested[] = {os::EVENT_OBJECT_CREATE, os::EVENT_OBJECT_SHOW, 0};
    const std::uint32_t nested = kNested[Pick(rng, 3)];
    s.beforeCall = [busy, created, nested, inside = std::make_shared<bool>(false)](
                       const std::string&, os::Hwnd h) {
      if (h != busy || *inside) return;
      *inside = true;
      if (nested != 0) {
        sim().RaiseWinEvent(nested, created);
      } else {
        sim().DeliverAnswers();
      }
      *inside = false;
    };
  }

  for (int i = 0; i < actions; ++i) {
    Action a;
    const int roll = Pick(rng, 100);
    a.window = sc.windows[Pick(rng, count)];
    if (roll < 40) {
      a.kind = Kind::Create;
      PickObject(rng, a);
      if (Pick(rng, 30) == 0) a.window = 0;
      if (Pick(rng, 30) == 0) a.window = 0xDEAD0;  // no window
    } else if (roll < 48) {
      a.kind = Kind::Destroy;
    } else if (roll < 58) {
      a.kind = Kind::Show;
      PickObject(rng, a);
      if (Pick(rng, 30) == 0) a.window = 0xDEAD0;
    } else if (roll < 63) {
      a.kind = Kind::Answer;
      a.value = rng() % 2500;
    } else if (roll < 65) {
      a.kind = Kind::Resume;
    } else if (roll < 82) {
      a.kind = Kind::Change;
      a.change = Pick(rng, 10);
      if (a.change == 9) a.change = kToggleCloaked;
      a.value = rng();
      // Only to a window made before it, as the system keeps no cycles.
      const auto index = static_cast<int>(
          std::find(sc.windows.begin(), sc.windows.end(), a.window) - sc.windows.begin());
      if (index > 0 && Pick(rng, 3) != 0) a.other = sc.windows[Pick(rng, index)];
    } else if (roll < 90) {
      a.kind = Kind::Cursor;
      a.point = SomePoint(rng);
    } else if (roll < 94) {
      a.kind = Pick(rng, 4) == 0 ? Kind::LateUncloak : Kind::Uncloak;
      PickObject(rng, a);
    } else if (roll < 95) {
      a.kind = Kind::Switch;
    } else if (roll < 98) {
      a.kind = Kind::Pause;
    } else {
      a.kind = Kind::Monitor;
    }
    sc.actions.push_back(a);
  }
  // Each scripted stretch on about half the desktops, somewhere among the
  // rest, relocation resumed and the monitor plugged back for it where the
  // actions before left them paused or unplugged, and put back after it.
  const auto later = std::make_shared<AfterAnswers>();
  for (const Stretch kind : kStretches) {
    if (Pick(rng, 2) == 0) continue;
    const std::vector<Action> stretch = MakeStretch(kind, rng, *later);
    const auto at = sc.actions.begin() + Pick(rng, static_cast<int>(sc.actions.size()) + 1);
    std::vector<Action> around;
    for (const Kind toggle : {Kind::Pause, Kind::Monitor})
      if (std::count_if(sc.actions.begin(), at,
                        [toggle](const Action& a) { return a.kind == toggle; }) %
              2 !=
          0)
        around.push_back(Event(toggle, 0));
    std::vector<Action> block(around.begin(), around.end());
    block.insert(block.end(), stretch.begin(), stretch.end());
    block.insert(block.end(), around.rbegin(), around.rend());
    sc.actions.insert(at, block.begin(), block.end());
  }
  if (!later->empty()) {
    s.afterAnswer = [later](os::Hwnd h) {
      auto changes = later->find(h);
      auto window = sim().windows.find(h);
      if (changes == later->end() || changes->second.empty() || window == sim().windows.end())
        return;
      const auto [change, other] = changes->second.front();
      changes->second.erase(changes->second.begin());
      ApplyChange(window->second, change, 0, other);
    };
  }
  return sc;
}

inline void Apply(const Action& a, std::vector<simdesk::Monitor>& unplugged, bool reference) {
  auto& s = sim();
  switch (a.kind) {
    case Kind::Create:
      s.RaiseWinEvent(os::EVENT_OBJECT_CREATE, a.window, a.idObject);
      return;
    case Kind::Destroy:
      s.RaiseWinEvent(os::EVENT_OBJECT_DESTROY, a.window);
      return;
    case Kind::Show:
      // The system shows the window first, then raises the event.
      if (a.idObject == os::OBJID_WINDOW) {
        auto it = s.windows.find(a.window);
        if (it != s.windows.end()) it->second.style |= os::WS_VISIBLE;
      }
      s.RaiseWinEvent(os::EVENT_OBJECT_SHOW, a.window, a.idObject);
      return;
    case Kind::LateShow:
      s.RaiseWinEvent(os::EVENT_OBJECT_SHOW, a.window, os::OBJID_WINDOW);
      return;
    case Kind::Uncloak:
      if (a.idObject == os::OBJID_WINDOW) {
        auto it = s.windows.find(a.window);
        if (it != s.windows.end()) it->second.cloaked = false;
      }
      s.RaiseWinEvent(os::EVENT_OBJECT_UNCLOAKED, a.window, a.idObject);
      return;
    case Kind::LateUncloak:
      s.RaiseWinEvent(os::EVENT_OBJECT_UNCLOAKED, a.window, os::OBJID_WINDOW);
      return;
    case Kind::Switch: {
      std::vector<os::Hwnd> uncloaked;
      for (auto& [h, w] : s.windows) {
        if (w.proc != nullptr) continue;  // Kelvaris's own windows stay
        if (w.cloaked) uncloaked.push_back(h);
        w.cloaked = !w.cloaked;
      }
      for (const os::Hwnd h : uncloaked) s.RaiseWinEvent(os::EVENT_OBJECT_UNCLOAKED, h);
      return;
    }
    case Kind::Answer:
      s.Advance(a.value);
      s.DeliverAnswers();
      return;
    case Kind::Resume:
      s.Resume(a.window);
      s.DeliverAnswers();
      return;
    case Kind::Cursor:
      s.cursor = a.point;
      return;
    case Kind::Pause:
      // The menu item is the form's either way; the reference keeps its own switch.
      mainForm->PPStop->Checked = !mainForm->PPStop->Checked;
      mainForm->PPStopClick(mainForm->PPStop);
      if (reference) decisionreference::Pause();
      return;
    case Kind::Monitor:
      if (unplugged.empty() && s.monitors.size() > 1) {
        unplugged.push_back(s.monitors.back());
        s.monitors.pop_back();
      } else if (!unplugged.empty()) {
        s.monitors.push_back(unplugged.back());
        unplugged.pop_back();
      }
      return;
    case Kind::Change:
      break;
  }
  auto it = s.windows.find(a.window);
  if (it != s.windows.end()) ApplyChange(it->second, a.change, a.value, a.other);
}

// Calls whose text carries a process, library or search handle, whose values
// differ once one run opened fewer of them; and the library loads, which the
// program may make at a later event (the first image it needs).
inline bool Comparable(const std::string& call) {
  static const char* const kSkipped[] = {"CloseHandle(",          "FreeLibrary(",
                                         "GetProcAddress(",       "FindClose(",
                                         "GetModuleFileNameExW(", "GetProcessImageFileNameW(",
                                         "LoadLibraryW(",         "GetSystemDirectoryW("};
  for (const char* p : kSkipped)
    if (call.rfind(p, 0) == 0) return false;
  return true;
}

// The calls that act on another program's window: both sides must make the
// same ones, with the same arguments, in the same order.
inline bool Acting(const std::string& call) {
  static const char* const kActing[] = {"ShowWindow(", "ShowWindowAsync(", "MoveWindow(",
                                        "SetWindowPos("};
  for (const char* p : kActing)
    if (call.rfind(p, 0) == 0) return true;
  return false;
}

// The decision an acting call stands for: a restore or maximize waited for
// or posted, a placement by MoveWindow with repaint or by a posted
// SetWindowPos that changes neither z-order nor activation, are the same.
inline std::string Decision(const std::string& call) {
  std::string d = call;
  if (d.rfind("ShowWindowAsync(", 0) == 0) d = "ShowWindow(" + d.substr(16);
  if (d.rfind("MoveWindow(", 0) == 0 && d.size() > 14 && d.compare(d.size() - 3, 3, ",1)") == 0)
    d = "Place(" + d.substr(11, d.size() - 14) + ")";
  if (d.rfind("SetWindowPos(", 0) == 0) {
    const std::size_t window = d.find(',');
    const std::size_t flags = d.rfind(',');
    if (window != std::string::npos && d.compare(window, 5, ",0x0,") == 0 &&
        d.compare(flags, std::string::npos, ",0x4014)") == 0)
      d = "Place(" + d.substr(13, window - 13) + d.substr(window + 4, flags - window - 4) + ")";
  }
  return d;
}

// Everything observed after one action.
struct Step {
  std::vector<std::string> acting;   // the acting calls, in order
  std::vector<std::string> queries;  // the comparable seam calls, in order
  std::vector<std::u16string> registry;
  std::uint32_t errorMode = 0;
  int dialogs = 0;
  std::size_t openHandles = 0;
  long processesOpened = 0;
};

struct Run {
  std::vector<Step> steps;
  std::vector<std::string> placements;  // every window at the end
  std::set<std::u16string> modules;     // libraries loaded at the end
  long loads = 0;
};

inline std::string Placement(os::Hwnd h, const simdesk::Window& w) {
  return std::to_string(h) + ":" + std::to_string(w.rect.Left) + "," + std::to_string(w.rect.Top) +
         "," + std::to_string(w.rect.Right) + "," + std::to_string(w.rect.Bottom) +
         (w.zoomed ? " zoomed" : "") + (w.iconic ? " iconic" : "") +
         (w.visible() ? " visible" : "");
}

// Runs one desktop of `seed` with the program's order, or with the reference.
inline Run RunDesktop(std::uint32_t seed, int actions, bool reference) {
  ForgetKeptLibraries();
  simdesk::Reset();
  const Scenario sc = Build(seed, actions);
  auto screen = std::make_unique<TScreen>();
  Screen = screen.get();
  auto app = std::make_unique<TApplication>();
  Application = app.get();
  app->SetTitle(u"Kelvaris");
  app->CreateForm(mainForm);
  decisionreference::g_state = {};
  if (reference) {
    sim().hookProc = &ReferenceWinEventProc;
    sim().secondHookProc = &ReferenceWinEventProc;
  }

  Run run;
  std::vector<simdesk::Monitor> unplugged;
  for (const Action& a : sc.actions) {
    sim().calls.clear();
    Apply(a, unplugged, reference);
    Step step;
    for (const std::string& c : sim().calls) {
      if (Acting(c)) step.acting.push_back(Decision(c));
      if (Comparable(c)) step.queries.push_back(c);
      if (c.rfind("OpenProcess(", 0) == 0) ++step.processesOpened;
      if (c.rfind("LoadLibraryW(", 0) == 0) ++run.loads;
    }
    if (reference) {
      step.registry = decisionreference::g_state.registry;
    } else {
      const TStrings& items = mainForm->ListBoxHandle->Items;
      for (int i = 0; i < items.Count(); ++i) step.registry.push_back(items[i]);
    }
    step.errorMode = sim().errorMode;
    step.dialogs = sim().criticalErrorDialogs;
    step.openHandles = sim().openHandles.size();
    run.steps.push_back(std::move(step));
  }
  for (const auto& [h, w] : sim().windows) run.placements.push_back(Placement(h, w));
  for (const auto& [m, path] : sim().loadedModules) run.modules.insert(path);

  app.reset();
  Application = nullptr;
  mainForm = nullptr;
  screen.reset();
  Screen = nullptr;
  ForgetKeptLibraries();
  return run;
}

// Whether `part` is a subsequence of `whole`; else the first call of `part`
// that `whole` does not have where it would be needed.
inline bool IsSubsequence(const std::vector<std::string>& part,
                          const std::vector<std::string>& whole, std::string* missing = nullptr) {
  std::size_t j = 0;
  for (const std::string& c : part) {
    while (j < whole.size() && whole[j] != c) ++j;
    if (j == whole.size()) {
      if (missing) *missing = c;
      return false;
    }
    ++j;
  }
  return true;
}

// Compares the two orders on the desktop of `seed`; empty when they agree,
// else what differed first.
inline std::string Compare(std::uint32_t seed, int actions, Tally& tally) {
  Tally local;
  decisionreference::g_tally = &local;
  const Run before = RunDesktop(seed, actions, true);
  decisionreference::g_tally = nullptr;
  const Run after = RunDesktop(seed, actions, false);
  const std::string where = "seed " + std::to_string(seed) + ", action ";
  for (std::size_t i = 0; i < before.steps.size(); ++i) {
    const Step& b = before.steps[i];
    const Step& a = after.steps[i];
    const std::string at = where + std::to_string(i) + ": ";
    if (a.acting != b.acting) return at + "different restores, moves or maximizes";
    if (a.registry != b.registry) return at + "different registry";
    if (a.errorMode != b.errorMode) return at + "different error mode";
    if (a.errorMode != 0) return at + "error mode left changed";
    if (a.dialogs != b.dialogs) return at + "different critical-error dialogs";
    if (a.openHandles != b.openHandles) return at + "different open handles";
    std::string missing;
    if (!IsSubsequence(a.queries, b.queries, &missing))
      return at + "a query the reference did not ask: " + missing;
    local.identitiesSkipped += b.processesOpened - a.processesOpened;
  }
  if (after.placements != before.placements) return where + "end: different window placements";
  for (const std::u16string& m : after.modules)
    if (!before.modules.count(m)) return where + "end: a library the reference did not keep";
  if (after.loads > before.loads) return where + "end: more library loads";
  tally += local;
  return {};
}

}  // namespace decisionorder
