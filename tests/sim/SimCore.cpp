// The simulated desktop: windows, the message loop, menus, the tray, the
// WinEvent hook and kernel objects.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Sim.h"

namespace simdesk {

namespace {

// Answers the os:: calls for windows, messages, menus, the tray, the WinEvent hook and mutexes out
// of one process-wide desktop state. A seam function here typically opens a SeamCall, records its
// line, asks Fail whether an injected failure is due, and only then reads or changes that state.
// Calls that change a window run the test's beforeCall first, look the window up after it, and run
// afterCall once done. Posted requests, message answers and queued messages wait in the desktop
// until Resume, DeliverAnswers, Pump or GetMessageW takes them. Reset replaces the whole state, so
// nothing carries over between tests.
Desktop g_desktop;

// Error codes the platform gives when these calls fail.
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
constexpr std::uint32_t kErrorResourceNotFound = 1814;
constexpr std::uint32_t kErrorNotEnoughQuota = 1816;

// Gives lower-case hex without padding, so a test that matches recorded lines must write handles
// the same way: 0x10000 becomes "0x10000" and 0 becomes "0x0". The widening cast makes the
// argument fit %llx on 32-bit builds too.
std::string Hex(std::uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// Null for a handle that is not in the map. The pointer stays good while other windows are added,
// since map nodes do not move, but dies when this window is erased or the desktop is reset.
Window* Find(os::Hwnd h) {
  auto it = g_desktop.windows.find(h);
  return it == g_desktop.windows.end() ? nullptr : &it->second;
}

// Copies `text` into a Win32-style buffer: at most capacity - 1 units and a NUL.
std::int32_t CopyOut(const std::u16string& text, char16_t* buffer, std::int32_t capacity) {
  // Without a usable buffer nothing is written, not even the NUL.
  if (!buffer || capacity <= 0) return 0;
  // With a capacity of 260, a title of 300 units is cut to 259 and the NUL goes into buffer[259];
  // a title of 5 units is copied whole. The copy goes by length, so a NUL inside the text is
  // copied and counted like any other unit.
  const std::int32_t n =
      std::min<std::int32_t>(static_cast<std::int32_t>(text.size()), capacity - 1);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = u'\0';
  return n;
}

// The test's callback may remove the window, so callers must not touch their Window pointer after
// this; ShowWindow returns a value saved earlier.
void AfterCall(const std::string& call, os::Hwnd h) {
  if (g_desktop.afterCall) g_desktop.afterCall(call, h);
}

// Callers find the window after this call, not before: a callback that removes it then makes the
// call fail as for a window that is gone.
void BeforeCall(const std::string& call, os::Hwnd h) {
  if (g_desktop.beforeCall) g_desktop.beforeCall(call, h);
}

// A call that the window's own thread must take: it waits for a program
// that does not answer.
void WaitFor(const Window& w) {
  // Only counts; the caller goes on and applies its change, so a test detects a blocking call by
  // this counter and not by a hang.
  if (w.hung) ++g_desktop.waitsOnHung;
}

// The window takes bounds `r`. Given a monitor of another DPI than its own
// (that of the monitor holding most of `r`), a window that follows the DPI
// takes the rectangle WM_DPICHANGED suggests, inside the placement or, when
// its program posts the change to itself, at its next message retrieval.
void Place(Window& w, os::Rect r) {
  // A window that was not given a DPI yet counts as having that of the monitor it lies on before
  // the move, so w.rect must still be the old rectangle here.
  const std::uint32_t from = w.dpi != 0 ? w.dpi : g_desktop.DpiAt(w.rect);
  const std::uint32_t to = g_desktop.DpiAt(r);
  // Kept for windows that do not rescale as well, so the next placement compares with the monitor
  // the window was last put on.
  w.dpi = to;
  // The test for zero guards the division in scale.
  if (w.rescalesWithDpi && from != to && from != 0) {
    const auto scale = [&](std::int32_t extent) {
      // Rounds to the nearest, halves up, by adding half the divisor; the product is 64-bit so a
      // large extent cannot overflow it. An extent of 101 going from 96 to 144 DPI gives (14544 +
      // 48) / 96 = 152.
      return static_cast<std::int32_t>((std::int64_t{extent} * to + from / 2) / from);
    };
    os::Rect suggested = r;
    // The top-left corner stays where it was placed; only the extents are scaled.
    suggested.Right = r.Left + scale(r.Right - r.Left);
    suggested.Bottom = r.Top + scale(r.Bottom - r.Top);
    if (w.postsDpiChange) {
      // The window takes the unscaled placement for now. The suggestion is applied by
      // TakePostedDpiChanges, where it overrides whatever was placed in between.
      w.postedDpiRect.push_back(suggested);
    } else {
      r = suggested;
    }
  }
  w.rect = r;
  // Set along with rect, so that a later SW_RESTORE returns to this placement and not to older
  // bounds.
  w.restoredRect = r;
}

// 32-bit wrap-around, as the system computes right and bottom.
os::Rect RectOf(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  // The sum is made in unsigned arithmetic, where wrapping is defined: x = 2147483600 with width
  // 100 gives a right edge of -2147483596. A signed sum would be undefined behaviour.
  return os::Rect{x, y, static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + width),
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(y) + height)};
}

// What a show command does to the window's state; true when it was visible.
bool ApplyShow(os::Hwnd hwnd, Window& w, std::int32_t command) {
  // Read before the switch changes the style, because ShowWindow reports the earlier visibility.
  const bool wasVisible = w.visible();
  switch (command) {
    case os::SW_HIDE:
      w.style &= ~os::WS_VISIBLE;
      break;
    case os::SW_RESTORE:
      // A window in its normal state keeps its rectangle; restoredRect counts only while it is
      // zoomed or iconic.
      if (w.zoomed || w.iconic) w.rect = w.restoredRect;
      w.zoomed = false;
      w.iconic = false;
      w.style |= os::WS_VISIBLE;
      break;
    case os::SW_SHOWMAXIMIZED: {
      // Saved only from the normal state. Maximizing a window that is already zoomed or iconic
      // would otherwise overwrite the bounds SW_RESTORE has to bring back.
      if (!w.zoomed && !w.iconic) w.restoredRect = w.rect;
      w.zoomed = true;
      w.iconic = false;
      w.style |= os::WS_VISIBLE;
      // An empty zoomedRect means the test set none, and the monitor's work area is used instead.
      if (!(w.zoomedRect == os::Rect{})) {
        w.rect = w.zoomedRect;
      } else {
        // Fill the work area of the monitor holding most of the restored window.
        const Internal own;
        os::MonitorInfo info;
        // When the monitor cannot be read, the window still counts as zoomed but keeps its current
        // rectangle.
        if (os::GetMonitorInfoW(os::MonitorFromWindow(hwnd, os::MONITOR_DEFAULTTONEAREST), &info))
          w.rect = info.rcWork;
      }
      break;
    }
    default:
      // The remaining commands only make the window visible; its zoomed and iconic flags and its
      // rectangle stay as they were.
      w.style |= os::WS_VISIBLE;
      break;
  }
  return wasVisible;
}

}  // namespace

// Refers to the same object for the whole run, since Reset assigns into it. Pointers and iterators
// into its containers do not survive a Reset.
Desktop& sim() {
  return g_desktop;
}
void Reset() {
  g_desktop = Desktop{};
  const char* order = std::getenv("KELVARIS_SIM_ORDER");
  // Only the exact text "windows" switches the order; an unset variable or another value leaves
  // the default, Order::Wine.
  if (order && std::string(order) == "windows") g_desktop.order = Order::Windows;
}

// Encodes unit by unit in the UTF-8 pattern, without joining surrogate pairs: each half becomes
// three bytes of its own. NULs pass through, so the result may contain them.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Two bytes below 0x800: 0xE9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // Three bytes for the rest: 0x20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace {
// How many seam calls are in progress, one inside another; 0 while the program or the test runs
// its own code. It lives outside Desktop, so a Reset made during a call does not upset the balance
// of SeamCall's constructor and destructor.
int g_seamDepth = 0;
}  // namespace

SeamCall::SeamCall(const char* name) {
  // The depth goes up even when the call is nested and not counted, because the destructor always
  // takes it down again.
  if (g_seamDepth++ != 0) return;
  ++g_desktop.seamCalls[name];
  // What the window's own thread does while the program asks: the test's
  // change is made before the call answers.
  if (g_desktop.duringCall) {
    // Keeps the seam calls the test makes in its callback out of the failure counting, so they do
    // not shift the ordinal of the call that is to fail.
    const Internal own;
    g_desktop.duringCall(name);
  }
}

SeamCall::~SeamCall() {
  --g_seamDepth;
}

namespace {
// Code of the program (or of the test) that the simulation calls back: its
// own seam calls count again.
class CallbackScope {
 public:
  // Zeroing the depth makes the next SeamCall look outermost, so calls from a window procedure or
  // an answer callback are counted. The old depth must come back afterwards, or the enclosing
  // SeamCall would take the count below zero.
  CallbackScope() : saved_(g_seamDepth) { g_seamDepth = 0; }
  ~CallbackScope() { g_seamDepth = saved_; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  int saved_;
};
}  // namespace

// To walk through repeated calls, pass the last result plus one as `from`. It is used as an index,
// so it must not be negative.
int Desktop::Find(const std::string& prefix, int from) const {
  for (int i = from; i < static_cast<int>(calls.size()); ++i) {
    if (calls[i].compare(0, prefix.size(), prefix) == 0) return i;
  }
  return -1;
}

os::Hwnd Desktop::AddWindow(Window w) {
  const os::Hwnd h = nextHwnd;
  nextHwnd += 4;  // handle values are multiples of 4, like the real ones
  // Lets a window that a test adds already zoomed or iconic be restored to something; an explicit
  // restoredRect is kept.
  if (w.restoredRect == os::Rect{}) w.restoredRect = w.rect;
  windows[h] = std::move(w);
  return h;
}

// Sends no message to the window; DestroyWindow does that first. Answers still waiting for this
// window stay in the list, and DeliverAnswers passes over them.
void Desktop::RemoveWindow(os::Hwnd hwnd) {
  windows.erase(hwnd);
}

namespace {
// The requests that waited, in the order posted.
void TakePending(os::Hwnd hwnd, Window& w) {
  // Taken out of the window before any is applied; the clear() then makes sure the moved-from list
  // is empty.
  const std::vector<Posted> pending = std::move(w.pending);
  w.pending.clear();
  for (const Posted& p : pending) {
    // A negative command marks a placement, so only then does p.rect mean anything.
    if (p.command < 0) {
      Place(w, p.rect);
    } else {
      ApplyShow(hwnd, w, p.command);
    }
  }
}
}  // namespace

// In Wine's order only a hung window makes a request wait. In Windows' order a request also waits
// behind earlier ones, which keeps them in the order posted, and until the clock reaches
// sentOnlyUntilMs: with 500 there, a request at 499 waits and one at 500 is taken.
bool Desktop::TakesPostedNow(const Window& w) const {
  if (w.hung) return false;
  if (order == Order::Wine) return true;
  return w.pending.empty() && nowMs >= w.sentOnlyUntilMs;
}

void Desktop::Resume(os::Hwnd hwnd) {
  // Qualified because the member Find, which searches the record of calls, hides the window lookup
  // inside Desktop's methods.
  Window* w = simdesk::Find(hwnd);
  if (!w) return;
  w->hung = false;
  // In Windows' order the questions sent to it come first: what was posted
  // then waits for the next delivery of the answers.
  const bool asked = std::any_of(answers.begin(), answers.end(),
                                 [hwnd](const Answer& a) { return a.hwnd == hwnd; });
  // With a question outstanding in Windows' order, the requests stay in `pending`; the last part
  // of DeliverAnswers takes them once the callbacks have run.
  if (order == Order::Wine || !asked) TakePending(hwnd, *w);
  for (Answer& a : answers)
    if (a.hwnd == hwnd && a.waitsForResume) {
      a.waitsForResume = false;
      // Moves an answer that fell due during the hang to the present: one due at 0 whose window
      // resumes at 1000 becomes due at 1000. A later due time is kept.
      a.dueMs = std::max(a.dueMs, nowMs);
    }
}

void Desktop::Advance(std::uint64_t ms) {
  // Moves the clock only. Answers that fall due are called at the next DeliverAnswers, which Pump
  // and GetMessageW run.
  nowMs += ms;
}

int Desktop::DeliverAnswers() {
  int delivered = 0;
  // One at a time from the front: a callback may send again or deliver itself.
  for (;;) {
    // Searched afresh on each round, since a callback may add or remove answers and so invalidate
    // any iterator held across it.
    auto due = std::find_if(answers.begin(), answers.end(), [&](const Answer& a) {
      return !a.waitsForResume && a.dueMs <= nowMs && simdesk::Find(a.hwnd) != nullptr;
    });
    if (due == answers.end()) break;
    const Answer a = *due;
    // Copied and removed before the callback runs, so a delivery nested in that callback cannot
    // call the same answer twice.
    answers.erase(due);
    ++delivered;
    // The search has just shown that the window exists, so the pointer is not null here. After the
    // callback that would no longer be certain.
    simdesk::Find(a.hwnd)->answerDelayMs = 0;  // busy no longer
    const CallbackScope callback;
    a.callback(a.hwnd, a.msg, a.data, 0);
    // Called even when the callback removed the window, so the handler must not assume that the
    // handle still names one.
    if (afterAnswer) afterAnswer(a.hwnd);
  }
  if (order == Order::Windows) {
    for (auto& [h, w] : windows) {
      // Tests the conditions itself because TakesPostedNow answers false as long as `pending`
      // holds anything.
      if (w.pending.empty() || w.hung || nowMs < w.sentOnlyUntilMs) continue;
      TakePending(h, w);
    }
  }
  // Counts the callbacks of this call alone; those run by a delivery nested in a callback are in
  // that delivery's own result.
  return delivered;
}

void Desktop::TakePostedDpiChanges() {
  for (auto& [h, w] : windows) {
    for (const os::Rect& r : w.postedDpiRect) {
      // Suggestions are applied in the order posted, so the last one wins, also over a placement
      // made since. The window's dpi needs no change: Place set it when it posted the suggestion.
      w.rect = r;
      w.restoredRect = r;
    }
    w.postedDpiRect.clear();
  }
}

void Desktop::RaiseWinEvent(std::uint32_t event, os::Hwnd hwnd, std::int32_t idObject,
                            std::int32_t idChild) {
  // A second hook takes the events of its own range first (the ranges of the
  // program's two do not meet).
  const Window* source = simdesk::Find(hwnd);
  // An event for an unknown window does not count as the program's own, so it is delivered even
  // with WINEVENT_SKIPOWNPROCESS.
  const bool own = source && source->pid == kOwnPid;
  if (secondHookProc && event >= secondHookMin && event <= secondHookMax &&
      !(own && (secondHookFlags & os::WINEVENT_SKIPOWNPROCESS)))
    secondHookProc(secondHook, event, hwnd, idObject, idChild, 1, 0);
  // Both ends of the range belong to it.
  if (!hookProc || event < hookMin || event > hookMax) return;
  if (hookFlags & os::WINEVENT_SKIPOWNPROCESS) {
    // Looked up again because the second hook's callback may have removed the window in the
    // meantime.
    const Window* w = simdesk::Find(hwnd);
    if (w && w->pid == kOwnPid) return;
  }
  hookProc(0x9000, event, hwnd, idObject, idChild, 1, 0);
}

std::intptr_t Desktop::Send(os::Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  Window* w = simdesk::Find(hwnd);
  // A window without a procedure, such as one a test describes for another program, takes no
  // message and the result is 0.
  if (!w || !w->proc) return 0;
  const CallbackScope callback;
  return w->proc(w->self, hwnd, msg, wParam, lParam);
}

// Posted DPI changes come first, then due answers, then the queue, so message handlers already see
// the rectangles and effects of the first two.
void Desktop::Pump() {
  TakePostedDpiChanges();
  DeliverAnswers();
  while (!queue.empty()) {
    const os::Msg m = queue.front();
    // Removed before it is sent, because the handler may post more; this loop delivers those as
    // well before it ends.
    queue.erase(queue.begin());
    // Skipped and not treated as an end, unlike in GetMessageW: messages queued behind it are
    // still delivered.
    if (m.message == os::WM_QUIT) continue;
    Send(m.hwnd, m.message, m.wParam, m.lParam);
  }
}

}  // namespace simdesk

using simdesk::g_desktop;
using simdesk::Hex;

namespace os {

// ---- hook ----

HookHandle SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax, Hmodule hmod,
                           WinEventProcFn proc, std::uint32_t idProcess, std::uint32_t idThread,
                           std::uint32_t dwFlags) {
  // Inside the function __func__ is its bare name, and that is the key under which seamCalls
  // counts it.
  const simdesk::SeamCall seam(__func__);
  auto& d = g_desktop;
  d.Record("SetWinEventHook(" + Hex(eventMin) + "," + Hex(eventMax) + "," + Hex(hmod) + "," +
           std::to_string(idProcess) + "," + std::to_string(idThread) + "," +
           std::to_string(dwFlags) + ")");
  // Checked after the record, so an attempt that fails still shows in `calls`.
  if (simdesk::Fail("SetWinEventHook", simdesk::kErrorInvalidParameter)) return 0;
  if (d.hookFails || !proc) return 0;
  // The first hook takes the main slot; one installed while that slot is in use goes to the
  // second, with its own range and flags.
  if (d.hookProc != nullptr) {
    d.secondHookProc = proc;
    d.secondHookMin = eventMin;
    d.secondHookMax = eventMax;
    d.secondHookFlags = dwFlags;
    d.secondHook = d.nextHook;
  } else {
    d.hookProc = proc;
    d.hookMin = eventMin;
    d.hookMax = eventMax;
    d.hookFlags = dwFlags;
  }
  // Entered under the handle that is about to be returned, so a hook that is not removed shows up
  // in liveHooks.
  d.liveHooks.insert(d.nextHook);
  return d.nextHook++;
}

bool UnhookWinEvent(HookHandle hook) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("UnhookWinEvent(" + Hex(hook) + ")");
  // An injected failure changes only the result: the hook is still taken out below, as for the
  // other release calls.
  const bool fails = simdesk::Fail("UnhookWinEvent", simdesk::kErrorInvalidParameter);
  // An unknown handle, or one already removed, leaves both slots alone.
  if (g_desktop.liveHooks.erase(hook) == 0) return false;
  if (hook == g_desktop.secondHook) {
    g_desktop.secondHookProc = nullptr;
    g_desktop.secondHook = 0;
  } else {
    g_desktop.hookProc = nullptr;
  }
  return !fails;
}

// ---- windows ----

// As Windows: the owner of a pop-up, the parent of a child, else nothing.
Hwnd GetParent(Hwnd hwnd) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("GetParent", simdesk::kErrorInvalidWindowHandle)) return 0;
  const simdesk::Window* w = simdesk::Find(hwnd);
  if (!w) return 0;
  // Tested before WS_CHILD, so a window with both styles gives its owner.
  if ((w->style & WS_POPUP) != 0) return w->owner;
  if ((w->style & WS_CHILD) != 0) return w->parent;
  return 0;
}

Hwnd GetAncestor(Hwnd hwnd, std::uint32_t flags) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("GetAncestor", simdesk::kErrorInvalidWindowHandle)) return 0;
  const simdesk::Window* w = simdesk::Find(hwnd);
  if (!w || flags != GA_PARENT) return 0;
  // A top-level window gives the desktop's handle and not 0; 0 is left for failure, an unknown
  // window or flags other than GA_PARENT.
  return w->parent != 0 ? w->parent : simdesk::Desktop::kDesktopWindow;
}

Hwnd GetDesktopWindow() {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("GetDesktopWindow")) return 0;
  return simdesk::Desktop::kDesktopWindow;
}

Hwnd GetWindow(Hwnd hwnd, std::uint32_t command) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("GetWindow", simdesk::kErrorInvalidWindowHandle)) return 0;
  const simdesk::Window* w = simdesk::Find(hwnd);
  if (!w || command != GW_OWNER) return 0;
  return w->owner;
}

// The restored bounds of a maximized or minimized window, its rectangle
// otherwise; in workspace coordinates for a top-level window that is no tool
// window.
bool GetWindowPlacement(Hwnd hwnd, WindowPlacement* placement) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("GetWindowPlacement(" + Hex(hwnd) + ")");
  if (simdesk::Fail("GetWindowPlacement", simdesk::kErrorInvalidWindowHandle)) return false;
  simdesk::BeforeCall("GetWindowPlacement", hwnd);
  const simdesk::Window* w = simdesk::Find(hwnd);
  if (!w || !placement) return false;
  *placement = WindowPlacement{};
  // Iconic is tested first, so a window that is both minimized and zoomed reports the minimized
  // state.
  placement->showCmd = w->iconic ? 2 : w->zoomed ? SW_SHOWMAXIMIZED : 1;
  placement->ptMinPosition = placement->ptMaxPosition = Point{-1, -1};
  if (w->placementIsRect) {
    // Skips both the restored bounds and the shift to workspace coordinates below.
    placement->rcNormalPosition = w->rect;
    return true;
  }
  Rect r = w->zoomed || w->iconic ? w->restoredRect : w->rect;
  // A child or a tool window keeps screen coordinates; the shift is for the others.
  if (w->parent == 0 && (w->exStyle & WS_EX_TOOLWINDOW) == 0) {
    const simdesk::Internal own;
    MonitorInfo info;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) {
      // The offset of the work area within its monitor. With a 40-pixel bar at the top, dy is 40,
      // and a window at screen top 140 is reported at 100. A caller that places windows in screen
      // coordinates has to add the offset back.
      const std::int32_t dx = info.rcWork.Left - info.rcMonitor.Left;
      const std::int32_t dy = info.rcWork.Top - info.rcMonitor.Top;
      r = Rect{r.Left - dx, r.Top - dy, r.Right - dx, r.Bottom - dy};
    }
  }
  placement->rcNormalPosition = r;
  return true;
}

std::int32_t GetWindowLongW(Hwnd hwnd, std::int32_t index) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("GetWindowLongW", simdesk::kErrorInvalidWindowHandle)) return 0;
  const simdesk::Window* w = simdesk::Find(hwnd);
  if (!w) return 0;
  // The cast keeps the bits, so a style with the top bit set, such as WS_POPUP, comes out
  // negative; callers should test bits and not the sign.
  if (index == GWL_STYLE) return static_cast<std::int32_t>(w->style);
  if (index == GWL_EXSTYLE) return static_cast<std::int32_t>(w->exStyle);
  return 0;
}

bool GetWindowRect(Hwnd hwnd, Rect* rect) {
  const simdesk::SeamCall seam(__func__);
  const simdesk::Window* w = simdesk::Find(hwnd);
  g_desktop.Record("GetWindowRect(" + Hex(hwnd) + ")");
  if (simdesk::Fail("GetWindowRect", simdesk::kErrorInvalidWindowHandle)) return false;
  if (!w || !rect) return false;
  *rect = w->rect;
  return true;
}

std::int32_t GetWindowTextW(Hwnd hwnd, char16_t* buffer, std::int32_t capacity) {
  const simdesk::SeamCall seam(__func__);
  const simdesk::Window* w = simdesk::Find(hwnd);
  g_desktop.Record("GetWindowTextW(" + Hex(hwnd) + "," + std::to_string(capacity) + ")");
  if (simdesk::Fail("GetWindowTextW", simdesk::kErrorInvalidWindowHandle) || !w) {
    // Leaves an empty string, so a caller that ignores the result does not read what the buffer
    // held before.
    if (buffer && capacity > 0) buffer[0] = u'\0';
    return 0;
  }
  return simdesk::CopyOut(w->title, buffer, capacity);
}

std::int32_t GetWindowTextLengthW(Hwnd hwnd) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("GetWindowTextLengthW", simdesk::kErrorInvalidWindowHandle)) return 0;
  const simdesk::Window* w = simdesk::Find(hwnd);
  // The full length, which may exceed what GetWindowTextW can copy into a given buffer.
  return w ? static_cast<std::int32_t>(w->title.size()) : 0;
}

std::int32_t GetClassNameW(Hwnd hwnd, char16_t* buffer, std::int32_t capacity) {
  const simdesk::SeamCall seam(__func__);
  const simdesk::Window* w = simdesk::Find(hwnd);
  g_desktop.Record("GetClassNameW(" + Hex(hwnd) + "," + std::to_string(capacity) + ")");
  if (simdesk::Fail("GetClassNameW", simdesk::kErrorInvalidWindowHandle)) return 0;
  // On failure the buffer is left as it was, unlike in GetWindowTextW, so the caller has to go by
  // the returned length.
  return w ? simdesk::CopyOut(w->className, buffer, capacity) : 0;
}

// Like Windows: a window is visible when it and all its parents have
// WS_VISIBLE, whatever their styles; owners do not count.
bool IsWindowVisible(Hwnd hwnd) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("IsWindowVisible")) return false;
  // Walks up the parents and stops at the first hidden one, so a visible child of a hidden parent
  // is not visible. The parent links must not form a ring, or the walk would not end.
  for (const simdesk::Window* w = simdesk::Find(hwnd); w;) {
    if (!w->visible()) return false;
    if (w->parent == 0) return true;
    w = simdesk::Find(w->parent);
    // A parent that is not in the map, such as the desktop's own handle, ends the walk as visible.
    if (!w) return true;
  }
  return false;
}

bool IsWindowEnabled(Hwnd hwnd) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("IsWindowEnabled")) return false;
  const simdesk::Window* w = simdesk::Find(hwnd);
  return w && w->enabled;
}

bool IsIconic(Hwnd hwnd) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("IsIconic")) return false;
  const simdesk::Window* w = simdesk::Find(hwnd);
  return w && w->iconic;
}

bool IsZoomed(Hwnd hwnd) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("IsZoomed")) return false;
  const simdesk::Window* w = simdesk::Find(hwnd);
  return w && w->zoomed;
}

std::uint32_t GetWindowThreadProcessId(Hwnd hwnd, std::uint32_t* processId) {
  const simdesk::SeamCall seam(__func__);
  const simdesk::Window* w = simdesk::Find(hwnd);
  g_desktop.Record("GetWindowThreadProcessId(" + Hex(hwnd) + ")");
  // A failure zeroes the process id as well as the result, so an old value in the caller's
  // variable is not taken for an answer.
  if (simdesk::Fail("GetWindowThreadProcessId", simdesk::kErrorInvalidWindowHandle) || !w) {
    if (processId) *processId = 0;
    return 0;
  }
  if (processId) *processId = w->pid;
  return w->tid;
}

bool ShowWindow(Hwnd hwnd, std::int32_t command) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("ShowWindow(" + Hex(hwnd) + "," + std::to_string(command) + ")");
  // A window that has stopped answering, or is on its way out, keeps its state.
  if (simdesk::Fail("ShowWindow", simdesk::kErrorInvalidWindowHandle)) return false;
  simdesk::BeforeCall("ShowWindow", hwnd);
  simdesk::Window* w = simdesk::Find(hwnd);
  if (!w) return false;
  simdesk::WaitFor(*w);
  // The result is the visibility before the call, so false is also what a successful show of a
  // hidden window gives.
  const bool wasVisible = simdesk::ApplyShow(hwnd, *w, command);
  simdesk::AfterCall("ShowWindow", hwnd);
  return wasVisible;
}

// Posted: a window whose program takes no messages takes it when it resumes,
// after what was posted before.
bool ShowWindowAsync(Hwnd hwnd, std::int32_t command) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("ShowWindowAsync(" + Hex(hwnd) + "," + std::to_string(command) + ")");
  if (simdesk::Fail("ShowWindowAsync", simdesk::kErrorInvalidWindowHandle)) return false;
  simdesk::BeforeCall("ShowWindowAsync", hwnd);
  simdesk::Window* w = simdesk::Find(hwnd);
  if (!w) return false;
  // In Wine's order, or when nothing holds the window's thread up, the change has happened by the
  // time the call returns.
  if (g_desktop.TakesPostedNow(*w)) {
    simdesk::ApplyShow(hwnd, *w, command);
  } else {
    w->pending.push_back(simdesk::Posted{command, {}});
  }
  // Runs even when the request was only queued, so a test's callback cannot take the window's
  // state as already changed.
  simdesk::AfterCall("ShowWindowAsync", hwnd);
  return true;
}

bool SetWindowPos(Hwnd hwnd, Hwnd insertAfter, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, std::uint32_t flags) {
  const simdesk::SeamCall seam(__func__);
  char hexFlags[16];
  std::snprintf(hexFlags, sizeof hexFlags, "0x%x", flags);
  g_desktop.Record("SetWindowPos(" + Hex(hwnd) + "," + Hex(insertAfter) + "," + std::to_string(x) +
                   "," + std::to_string(y) + "," + std::to_string(width) + "," +
                   std::to_string(height) + "," + hexFlags + ")");
  if (simdesk::Fail("SetWindowPos", simdesk::kErrorInvalidWindowHandle)) return false;
  simdesk::BeforeCall("SetWindowPos", hwnd);
  simdesk::Window* w = simdesk::Find(hwnd);
  if (!w) return false;
  // Only position and size are modelled: the tests place with the z-order and
  // activation left alone.
  if ((flags & (SWP_NOZORDER | SWP_NOACTIVATE)) != (SWP_NOZORDER | SWP_NOACTIVATE))
    throw std::logic_error("SetWindowPos that changes the z-order or activates");
  // Turns position and size into edges here, so a queued placement and an immediate one carry the
  // same rectangle.
  const Rect r = simdesk::RectOf(x, y, width, height);
  if ((flags & SWP_ASYNCWINDOWPOS) != 0 && !g_desktop.TakesPostedNow(*w)) {
    w->pending.push_back(simdesk::Posted{-1, r});  // taken when its thread reads its queue
  } else {
    // A posted placement gets here only when its window is not hung, so this counts only the calls
    // without SWP_ASYNCWINDOWPOS. Those are applied at once even on a hung window.
    simdesk::WaitFor(*w);
    simdesk::Place(*w, r);
  }
  simdesk::AfterCall("SetWindowPos", hwnd);
  return true;
}

bool SendMessageCallbackW(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                          SendAsyncProcFn callback, std::uintptr_t data) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("SendMessageCallbackW(" + Hex(hwnd) + "," + std::to_string(msg) + ")");
  (void)wParam;
  (void)lParam;
  if (simdesk::Fail("SendMessageCallbackW", simdesk::kErrorNotEnoughQuota)) return false;
  const simdesk::Window* w = simdesk::Find(hwnd);
  if (!w || !callback) {
    // Set by hand, since this failure is not an injected one and Fail has set no error for it.
    g_desktop.lastError = simdesk::kErrorInvalidWindowHandle;
    return false;
  }
  // Nothing waits: the answer is queued for this thread's message retrieval,
  // due when the window's program has taken the message.
  simdesk::Desktop::Answer a;
  a.hwnd = hwnd;
  a.msg = msg;
  a.callback = callback;
  a.data = data;
  // The delay applies only while the thread is not already waiting for sent messages. At 100 ms
  // with a delay of 250 the answer is due at 350; with sentOnlyUntilMs at 500 it is due at 100.
  a.dueMs = g_desktop.nowMs + (g_desktop.nowMs < w->sentOnlyUntilMs ? 0 : w->answerDelayMs);
  // Holds the answer back however late the clock gets, until Resume clears it.
  a.waitsForResume = w->hung;
  g_desktop.answers.push_back(a);
  return true;
}

bool IsWindow(Hwnd hwnd) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("IsWindow")) return false;
  return simdesk::Find(hwnd) != nullptr;
}

bool GetCursorPos(Point* point) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("GetCursorPos()");
  if (simdesk::Fail("GetCursorPos", simdesk::kErrorAccessDenied)) return false;
  if (g_desktop.cursorFails || !point) return false;
  *point = g_desktop.cursor;
  return true;
}

// ---- own windows and the message loop ----

bool RegisterClassW(const char16_t* className, WndProcFn proc, Hicon icon) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("RegisterClassW(" + simdesk::Narrow(className) + ")");
  auto& classes = g_desktop.classes;
  if (simdesk::Fail("RegisterClassW", simdesk::kErrorNotEnoughQuota)) return false;
  // A second registration of the same name fails and leaves the first procedure and icon in place.
  if (classes.count(className)) return false;
  classes[className] = {proc, icon};
  return true;
}

Hwnd CreateWindowExW(std::uint32_t exStyle, const char16_t* className, const char16_t* title,
                     std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, Hwnd parent, void* self) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("CreateWindowExW", simdesk::kErrorNotEnoughQuota)) return 0;
  auto it = g_desktop.classes.find(className);
  // The class must have been registered first, for the window's procedure comes from it.
  if (it == g_desktop.classes.end()) return 0;
  simdesk::Window w;
  w.exStyle = exStyle;
  w.style = style;
  w.className = className;
  w.title = title ? title : u"";
  w.rect = Rect{x, y, x + width, y + height};
  ((style & WS_CHILD) != 0 ? w.parent : w.owner) = parent;
  // Marks the window as the program's own, which is what the hook goes by when it skips own
  // events.
  w.pid = simdesk::Desktop::kOwnPid;
  w.proc = it->second.first;
  w.self = self;
  const Hwnd h = g_desktop.AddWindow(std::move(w));
  // Recorded only after creation, so that the line can carry the new handle; a failed attempt
  // leaves no line.
  g_desktop.Record("CreateWindowExW(" + simdesk::Narrow(className) + ")=" + Hex(h));
  return h;
}

bool DestroyWindow(Hwnd hwnd) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("DestroyWindow(" + Hex(hwnd) + ")");
  const bool fails = simdesk::Fail("DestroyWindow", simdesk::kErrorAccessDenied);
  if (!simdesk::Find(hwnd)) return false;
  // Sent while the window is still in the map, because Send finds the procedure there. Removing
  // the window first would lose WM_DESTROY.
  g_desktop.Send(hwnd, WM_DESTROY);
  g_desktop.RemoveWindow(hwnd);
  return !fails;
}

// As Windows' default: WM_CLOSE destroys the window.
std::intptr_t DefWindowProcW(Hwnd hwnd, std::uint32_t msg, std::uintptr_t, std::intptr_t) {
  const simdesk::SeamCall seam(__func__);
  // This nested call leaves its own DestroyWindow line in `calls`, but seamCalls counts only the
  // outer DefWindowProcW.
  if (msg == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

bool SetWindowTextW(Hwnd hwnd, const char16_t* text) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("SetWindowTextW", simdesk::kErrorInvalidWindowHandle)) return false;
  simdesk::Window* w = simdesk::Find(hwnd);
  if (!w) return false;
  w->title = text ? text : u"";
  return true;
}

std::int32_t GetMessageW(Msg* msg) {
  const simdesk::SeamCall seam(__func__);
  auto& d = g_desktop;
  // An error gives -1, which a loop testing only for non-zero would take for a message.
  if (simdesk::Fail("GetMessageW", simdesk::kErrorInvalidParameter)) return -1;
  // The answers to messages sent with a callback are called from here.
  d.DeliverAnswers();
  // Tested after the answers were delivered, since their callbacks may have posted messages. Once
  // PostQuitMessage has been called, onIdle does not run any more.
  if (d.queue.empty() && !d.quitPosted && d.onIdle) {
    const simdesk::CallbackScope callback;
    d.onIdle();
  }
  if (!d.queue.empty()) {
    *msg = d.queue.front();
    d.queue.erase(d.queue.begin());
    // Zero ends the caller's loop; the WM_QUIT itself has already left the queue.
    return msg->message == WM_QUIT ? 0 : 1;
  }
  // Nothing left to do: end the loop as WM_QUIT would, so a test never hangs.
  *msg = Msg{};
  msg->message = WM_QUIT;
  msg->wParam = static_cast<std::uintptr_t>(d.quitCode);
  return 0;
}

bool TranslateMessage(const Msg*) {
  const simdesk::SeamCall seam(__func__);
  return false;
}

std::intptr_t DispatchMessageW(const Msg* msg) {
  const simdesk::SeamCall seam(__func__);
  // Send resets the seam depth, so what the window procedure calls is counted although
  // DispatchMessageW is still in progress.
  return g_desktop.Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool PostMessageW(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("PostMessageW(" + Hex(hwnd) + "," + Hex(msg) + ")");
  if (simdesk::Fail("PostMessageW", simdesk::kErrorNotEnoughQuota)) return false;
  if (!simdesk::Find(hwnd)) return false;
  Msg m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  g_desktop.queue.push_back(m);
  return true;
}

void PostQuitMessage(std::int32_t exitCode) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("PostQuitMessage(" + std::to_string(exitCode) + ")");
  // Stays set after WM_QUIT has been taken, so later retrievals on an empty queue go on reporting
  // the end with the same exit code.
  g_desktop.quitPosted = true;
  g_desktop.quitCode = exitCode;
  Msg m;
  m.message = WM_QUIT;
  m.wParam = static_cast<std::uintptr_t>(exitCode);
  // Queued behind what is already there, so messages posted earlier are still retrieved before the
  // loop ends.
  g_desktop.queue.push_back(m);
}

std::uint32_t RegisterWindowMessageW(const char16_t* name) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("RegisterWindowMessageW", simdesk::kErrorNotEnoughQuota)) return 0;
  auto& reg = g_desktop.registeredMessages;
  auto it = reg.find(name);
  if (it != reg.end()) return it->second;
  // Numbers are handed out in order, 0xC000 for the first name and 0xC001 for the second;
  // registering a name again gives its earlier number.
  const std::uint32_t id = 0xC000 + static_cast<std::uint32_t>(reg.size());
  reg[name] = id;
  return id;
}

bool SetForegroundWindow(Hwnd hwnd) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("SetForegroundWindow(" + Hex(hwnd) + ")");
  if (simdesk::Fail("SetForegroundWindow")) return false;
  g_desktop.foreground = hwnd;
  return true;
}
bool CallChangeWindowMessageFilterEx(FarProc fn, Hwnd hwnd, std::uint32_t message,
                                     std::uint32_t action) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("ChangeWindowMessageFilterEx(" + Hex(fn) + "," + Hex(hwnd) + "," + Hex(message) +
                   "," + std::to_string(action) + ")");
  if (simdesk::Fail("ChangeWindowMessageFilterEx", simdesk::kErrorAccessDenied)) return false;
  // The pointer is recorded but not called; only a null one, as for an export that was not found,
  // makes the call fail.
  return fn != 0;
}
bool CallChangeWindowMessageFilter(FarProc fn, std::uint32_t message, std::uint32_t flag) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("ChangeWindowMessageFilter(" + Hex(fn) + "," + Hex(message) + "," +
                   std::to_string(flag) + ")");
  if (simdesk::Fail("ChangeWindowMessageFilter", simdesk::kErrorAccessDenied)) return false;
  // Answers by the same rule as CallChangeWindowMessageFilterEx: a non-null pointer means success.
  return fn != 0;
}

// ---- menus, icons, tray ----

Hmenu CreatePopupMenu() {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("CreatePopupMenu", simdesk::kErrorNotEnoughQuota)) {
    g_desktop.Record("CreatePopupMenu()=0x0");
    return 0;
  }
  const Hmenu m = g_desktop.nextHmenu++;
  // The subscript creates the empty entry that AppendMenuW and TrackPopupMenu later look for.
  g_desktop.menus[m];
  g_desktop.Record("CreatePopupMenu()=" + Hex(m));
  return m;
}

bool AppendMenuW(Hmenu menu, std::uint32_t flags, std::uintptr_t id, const char16_t* text) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("AppendMenuW", simdesk::kErrorNotEnoughQuota)) return false;
  auto it = g_desktop.menus.find(menu);
  if (it == g_desktop.menus.end()) return false;
  simdesk::MenuItem item;
  item.flags = flags;
  item.id = id;
  item.text = text ? text : u"";
  it->second.push_back(item);
  return true;
}

bool SetMenuDefaultItem(Hmenu menu, std::uint32_t id, bool byPosition) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("SetMenuDefaultItem", simdesk::kErrorInvalidParameter)) return false;
  auto it = g_desktop.menus.find(menu);
  if (it == g_desktop.menus.end() || byPosition) return false;
  bool found = false;
  for (auto& item : it->second) {
    // Assigned for every item, which keeps at most one id as the default. An id that is not in the
    // menu therefore clears the old default and gives false.
    item.isDefault = item.id == id;
    found |= item.isDefault;
  }
  return found;
}

std::int32_t TrackPopupMenu(Hmenu menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                            Hwnd owner) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("TrackPopupMenu(" + Hex(menu) + "," + Hex(flags) + "," + std::to_string(x) +
                   "," + std::to_string(y) + "," + Hex(owner) + ")");
  if (simdesk::Fail("TrackPopupMenu", simdesk::kErrorInvalidParameter)) return 0;
  auto it = g_desktop.menus.find(menu);
  if (it == g_desktop.menus.end()) return 0;
  // A copy, so a test can still check the items after the program has destroyed the menu.
  g_desktop.lastMenuShown = it->second;
  // Without a chooser the menu counts as dismissed, which gives the same 0 as a failure.
  return g_desktop.choose ? g_desktop.choose(it->second) : 0;
}

bool DestroyMenu(Hmenu menu) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("DestroyMenu(" + Hex(menu) + ")");
  const bool fails = simdesk::Fail("DestroyMenu", simdesk::kErrorInvalidParameter);
  // The erase stands first in the condition, so the menu is released even when the failure is
  // injected; the other order would leave it behind.
  return g_desktop.menus.erase(menu) == 1 && !fails;
}

Hicon LoadImageW(const char16_t* name, std::uint32_t, std::int32_t cx, std::int32_t cy,
                 std::uint32_t) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("LoadImageW(" + simdesk::Narrow(name) + "," + std::to_string(cx) + "," +
                   std::to_string(cy) + ")");
  if (simdesk::Fail("LoadImageW", simdesk::kErrorResourceNotFound)) return 0;
  // A new handle for each load, even of the same name, so each one needs its own DestroyIcon to
  // leave liveIcons.
  const Hicon icon = g_desktop.nextHicon++;
  g_desktop.liveIcons.insert(icon);
  return icon;
}

bool DestroyIcon(Hicon icon) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("DestroyIcon(" + Hex(icon) + ")");
  const bool fails = simdesk::Fail("DestroyIcon", simdesk::kErrorInvalidParameter);
  return g_desktop.liveIcons.erase(icon) == 1 && !fails;
}

bool Shell_NotifyIconW(std::uint32_t message, const NotifyIconData* data) {
  const simdesk::SeamCall seam(__func__);
  static const char* const kNames[] = {"NIM_ADD", "NIM_MODIFY", "NIM_DELETE"};
  g_desktop.Record(std::string("Shell_NotifyIconW(") + (message < 3 ? kNames[message] : "?") + "," +
                   simdesk::Narrow(data->szTip) + ")");
  // The shell did not answer in time, or is not there.
  if (simdesk::Fail("Shell_NotifyIconW")) return false;
  // Runs before the icon is looked up, because the callback may itself add or delete icons and an
  // iterator taken earlier could be stale.
  if (g_desktop.duringNotifyIcon) g_desktop.duringNotifyIcon(message, *data);
  auto& icons = g_desktop.trayIcons;
  const auto key = std::make_pair(data->hWnd, data->uID);
  auto it = icons.find(key);
  switch (message) {
    case NIM_ADD: {
      // An icon is known by its window and id together; adding the same pair again fails until
      // NIM_DELETE has removed it.
      if (it != icons.end() || g_desktop.shellRejectsAdd) return false;
      simdesk::TrayIcon icon;
      icon.hwnd = data->hWnd;
      icon.id = data->uID;
      if (data->uFlags & NIF_MESSAGE) icon.callbackMessage = data->uCallbackMessage;
      if (data->uFlags & NIF_ICON) icon.icon = data->hIcon;
      // The tip field holds 128 units including the NUL, so at most 127 are kept.
      if (data->uFlags & NIF_TIP) icon.tip = data->szTip.substr(0, 127);
      icons[key] = icon;
      return true;
    }
    case NIM_MODIFY:
      if (it == icons.end()) return false;
      // Only the fields named in uFlags change; the others keep what the icon had.
      if (data->uFlags & NIF_MESSAGE) it->second.callbackMessage = data->uCallbackMessage;
      if (data->uFlags & NIF_ICON) it->second.icon = data->hIcon;
      if (data->uFlags & NIF_TIP) it->second.tip = data->szTip.substr(0, 127);
      return true;
    case NIM_DELETE:
      if (it == icons.end()) return false;
      icons.erase(it);
      return true;
    default:
      return false;
  }
}

bool WTSRegisterSessionNotification(Hwnd hwnd, std::uint32_t) {
  const simdesk::SeamCall seam(__func__);
  if (simdesk::Fail("WTSRegisterSessionNotification", simdesk::kErrorInvalidParameter))
    return false;
  // A set, so registering a window twice still leaves one entry, and a second unregistration then
  // reports false.
  g_desktop.sessionNotifications.insert(hwnd);
  return true;
}

bool WTSUnRegisterSessionNotification(Hwnd hwnd) {
  const simdesk::SeamCall seam(__func__);
  const bool fails =
      simdesk::Fail("WTSUnRegisterSessionNotification", simdesk::kErrorInvalidParameter);
  return g_desktop.sessionNotifications.erase(hwnd) == 1 && !fails;
}

// ---- kernel objects ----

Handle OpenMutexW(std::uint32_t desiredAccess, bool inheritHandle, const char16_t* name) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("OpenMutexW(" + Hex(desiredAccess) + "," + (inheritHandle ? "1" : "0") + "," +
                   simdesk::Narrow(name) + ")");
  Handle h = 0;
  // A failure as when the running instance is elevated and we are not.
  if (simdesk::Fail("OpenMutexW") || g_desktop.deniedMutexes.count(name)) {
    // A refused open must look different from a missing mutex: both give a zero handle, and only
    // the last error tells them apart.
    g_desktop.lastError = ERROR_ACCESS_DENIED;
  } else if (!g_desktop.mutexes.count(name)) {
    g_desktop.lastError = ERROR_FILE_NOT_FOUND;
  } else {
    // The counter moves first and its new value is the handle, so a fresh desktop gives 0x104 and
    // no handle is handed out twice.
    h = g_desktop.nextHandle += 4;
    g_desktop.openHandles.insert(h);
  }
  // Runs after the result is settled: a mutex that the callback creates here, as another instance
  // starting would, is not seen by this call but by the next one.
  simdesk::AfterCall("OpenMutexW", 0);
  return h;
}

Handle CreateMutexW(const void* securityAttributes, bool initialOwner, const char16_t* name) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record(std::string("CreateMutexW(") + (securityAttributes ? "sa" : "null") + "," +
                   (initialOwner ? "1" : "0") + "," + simdesk::Narrow(name) + ")");
  if (simdesk::Fail("CreateMutexW") || g_desktop.deniedMutexes.count(name)) {
    g_desktop.lastError = ERROR_ACCESS_DENIED;
    return 0;
  }
  // Windows opens an existing mutex of that name and says so.
  g_desktop.lastError = g_desktop.mutexes.count(name) ? ERROR_ALREADY_EXISTS : 0;
  // An existing name gives a valid handle as well, so only ERROR_ALREADY_EXISTS tells the caller
  // that it was not first. On a fresh name the error is set to 0, so an older one cannot mislead.
  g_desktop.mutexes.insert(name);
  const Handle h = g_desktop.nextHandle += 4;
  g_desktop.openHandles.insert(h);
  g_desktop.mutexHandles.insert(h);
  return h;
}

bool CloseHandle(Handle handle) {
  const simdesk::SeamCall seam(__func__);
  g_desktop.Record("CloseHandle(" + Hex(handle) + ")");
  const bool fails = simdesk::Fail("CloseHandle", 6);  // ERROR_INVALID_HANDLE
  // Closing a handle a second time gives false, as it has already left openHandles.
  return g_desktop.openHandles.erase(handle) == 1 && !fails;
}

std::uint32_t GetLastError() {
  const simdesk::SeamCall seam(__func__);
  return g_desktop.lastError;
}

}  // namespace os
