// The simulated desktop: windows, the message loop, menus, the tray, the
// WinEvent hook and kernel objects.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Sim.h"

namespace simdesk {

namespace {

Desktop g_desktop;

std::string Hex(std::uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

Window* Find(os::Hwnd h) {
  auto it = g_desktop.windows.find(h);
  return it == g_desktop.windows.end() ? nullptr : &it->second;
}

// Copies `text` into a Win32-style buffer: at most capacity - 1 units and a NUL.
std::int32_t CopyOut(const std::u16string& text, char16_t* buffer, std::int32_t capacity) {
  if (!buffer || capacity <= 0) return 0;
  const std::int32_t n =
      std::min<std::int32_t>(static_cast<std::int32_t>(text.size()), capacity - 1);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = u'\0';
  return n;
}

void AfterCall(const std::string& call, os::Hwnd h) {
  if (g_desktop.afterCall) g_desktop.afterCall(call, h);
}

}  // namespace

Desktop& sim() {
  return g_desktop;
}
void Reset() {
  g_desktop = Desktop{};
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

int Desktop::Find(const std::string& prefix, int from) const {
  for (int i = from; i < static_cast<int>(calls.size()); ++i) {
    if (calls[i].compare(0, prefix.size(), prefix) == 0) return i;
  }
  return -1;
}

os::Hwnd Desktop::AddWindow(Window w) {
  const os::Hwnd h = nextHwnd;
  nextHwnd += 4;  // handle values are multiples of 4, like the real ones
  if (w.restoredRect == os::Rect{}) w.restoredRect = w.rect;
  windows[h] = std::move(w);
  return h;
}

void Desktop::RemoveWindow(os::Hwnd hwnd) {
  windows.erase(hwnd);
}

void Desktop::RaiseWinEvent(std::uint32_t event, os::Hwnd hwnd) {
  if (!hookProc || event < hookMin || event > hookMax) return;
  if (hookFlags & os::WINEVENT_SKIPOWNPROCESS) {
    const Window* w = simdesk::Find(hwnd);
    if (w && w->pid == kOwnPid) return;
  }
  hookProc(0x9000, event, hwnd, 0, 0, 1, 0);
}

std::intptr_t Desktop::Send(os::Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  Window* w = simdesk::Find(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(w->self, hwnd, msg, wParam, lParam);
}

void Desktop::Pump() {
  while (!queue.empty()) {
    const os::Msg m = queue.front();
    queue.erase(queue.begin());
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
  auto& d = g_desktop;
  d.Record("SetWinEventHook(" + Hex(eventMin) + "," + Hex(eventMax) + "," + Hex(hmod) + "," +
           std::to_string(idProcess) + "," + std::to_string(idThread) + "," +
           std::to_string(dwFlags) + ")");
  if (d.hookFails || !proc) return 0;
  d.hookProc = proc;
  d.hookMin = eventMin;
  d.hookMax = eventMax;
  d.hookFlags = dwFlags;
  return d.nextHook++;
}

bool UnhookWinEvent(HookHandle hook) {
  g_desktop.Record("UnhookWinEvent(" + Hex(hook) + ")");
  g_desktop.hookProc = nullptr;
  return true;
}

// ---- windows ----

Hwnd GetParent(Hwnd hwnd) {
  const simdesk::Window* w = simdesk::Find(hwnd);
  return w ? w->parent : 0;
}

std::int32_t GetWindowLongW(Hwnd hwnd, std::int32_t index) {
  const simdesk::Window* w = simdesk::Find(hwnd);
  if (!w) return 0;
  if (index == GWL_STYLE) return static_cast<std::int32_t>(w->style);
  if (index == GWL_EXSTYLE) return static_cast<std::int32_t>(w->exStyle);
  return 0;
}

bool GetWindowRect(Hwnd hwnd, Rect* rect) {
  const simdesk::Window* w = simdesk::Find(hwnd);
  g_desktop.Record("GetWindowRect(" + Hex(hwnd) + ")");
  if (!w || !rect) return false;
  *rect = w->rect;
  return true;
}

std::int32_t GetWindowTextW(Hwnd hwnd, char16_t* buffer, std::int32_t capacity) {
  const simdesk::Window* w = simdesk::Find(hwnd);
  g_desktop.Record("GetWindowTextW(" + Hex(hwnd) + "," + std::to_string(capacity) + ")");
  if (!w) {
    if (buffer && capacity > 0) buffer[0] = u'\0';
    return 0;
  }
  return simdesk::CopyOut(w->title, buffer, capacity);
}

std::int32_t GetWindowTextLengthW(Hwnd hwnd) {
  const simdesk::Window* w = simdesk::Find(hwnd);
  return w ? static_cast<std::int32_t>(w->title.size()) : 0;
}

std::int32_t GetClassNameW(Hwnd hwnd, char16_t* buffer, std::int32_t capacity) {
  const simdesk::Window* w = simdesk::Find(hwnd);
  g_desktop.Record("GetClassNameW(" + Hex(hwnd) + "," + std::to_string(capacity) + ")");
  return w ? simdesk::CopyOut(w->className, buffer, capacity) : 0;
}

// Like Windows: a window is visible when it and all its parents have WS_VISIBLE.
bool IsWindowVisible(Hwnd hwnd) {
  for (const simdesk::Window* w = simdesk::Find(hwnd); w;) {
    if (!w->visible()) return false;
    if (w->parent == 0 || (w->style & WS_POPUP)) return true;
    w = simdesk::Find(w->parent);
    if (!w) return true;
  }
  return false;
}

bool IsWindowEnabled(Hwnd hwnd) {
  const simdesk::Window* w = simdesk::Find(hwnd);
  return w && w->enabled;
}

bool IsIconic(Hwnd hwnd) {
  const simdesk::Window* w = simdesk::Find(hwnd);
  return w && w->iconic;
}

bool IsZoomed(Hwnd hwnd) {
  const simdesk::Window* w = simdesk::Find(hwnd);
  return w && w->zoomed;
}

std::uint32_t GetWindowThreadProcessId(Hwnd hwnd, std::uint32_t* processId) {
  const simdesk::Window* w = simdesk::Find(hwnd);
  g_desktop.Record("GetWindowThreadProcessId(" + Hex(hwnd) + ")");
  if (!w) return 0;
  if (processId) *processId = w->pid;
  return w->tid;
}

bool ShowWindow(Hwnd hwnd, std::int32_t command) {
  g_desktop.Record("ShowWindow(" + Hex(hwnd) + "," + std::to_string(command) + ")");
  simdesk::Window* w = simdesk::Find(hwnd);
  if (!w) return false;
  const bool wasVisible = w->visible();
  switch (command) {
    case SW_HIDE:
      w->style &= ~WS_VISIBLE;
      break;
    case SW_RESTORE:
      if (w->zoomed || w->iconic) w->rect = w->restoredRect;
      w->zoomed = false;
      w->iconic = false;
      w->style |= WS_VISIBLE;
      break;
    case SW_SHOWMAXIMIZED: {
      if (!w->zoomed && !w->iconic) w->restoredRect = w->rect;
      w->zoomed = true;
      w->iconic = false;
      w->style |= WS_VISIBLE;
      if (!(w->zoomedRect == Rect{})) {
        w->rect = w->zoomedRect;
      } else {
        // Fill the work area of the monitor holding most of the restored window.
        MonitorInfo info;
        if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info))
          w->rect = info.rcWork;
      }
      break;
    }
    default:
      w->style |= WS_VISIBLE;
      break;
  }
  simdesk::AfterCall("ShowWindow", hwnd);
  return wasVisible;
}

bool MoveWindow(Hwnd hwnd, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                bool repaint) {
  g_desktop.Record("MoveWindow(" + Hex(hwnd) + "," + std::to_string(x) + "," + std::to_string(y) +
                   "," + std::to_string(width) + "," + std::to_string(height) + "," +
                   (repaint ? "1" : "0") + ")");
  simdesk::Window* w = simdesk::Find(hwnd);
  if (!w) return false;
  // 32-bit wrap-around, as the system computes right and bottom.
  const Rect r{x, y, static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + width),
               static_cast<std::int32_t>(static_cast<std::uint32_t>(y) + height)};
  w->rect = r;
  w->restoredRect = r;
  simdesk::AfterCall("MoveWindow", hwnd);
  return true;
}

bool GetCursorPos(Point* point) {
  g_desktop.Record("GetCursorPos()");
  if (g_desktop.cursorFails || !point) return false;
  *point = g_desktop.cursor;
  return true;
}

// ---- own windows and the message loop ----

bool RegisterClassW(const char16_t* className, WndProcFn proc, Hicon icon) {
  g_desktop.Record("RegisterClassW(" + simdesk::Narrow(className) + ")");
  auto& classes = g_desktop.classes;
  if (classes.count(className)) return false;
  classes[className] = {proc, icon};
  return true;
}

Hwnd CreateWindowExW(std::uint32_t exStyle, const char16_t* className, const char16_t* title,
                     std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, Hwnd parent, void* self) {
  auto it = g_desktop.classes.find(className);
  if (it == g_desktop.classes.end()) return 0;
  simdesk::Window w;
  w.exStyle = exStyle;
  w.style = style;
  w.className = className;
  w.title = title ? title : u"";
  w.rect = Rect{x, y, x + width, y + height};
  w.parent = parent;
  w.pid = simdesk::Desktop::kOwnPid;
  w.proc = it->second.first;
  w.self = self;
  const Hwnd h = g_desktop.AddWindow(std::move(w));
  g_desktop.Record("CreateWindowExW(" + simdesk::Narrow(className) + ")=" + Hex(h));
  return h;
}

bool DestroyWindow(Hwnd hwnd) {
  g_desktop.Record("DestroyWindow(" + Hex(hwnd) + ")");
  if (!simdesk::Find(hwnd)) return false;
  g_desktop.Send(hwnd, WM_DESTROY);
  g_desktop.RemoveWindow(hwnd);
  return true;
}

// As Windows' default: WM_CLOSE destroys the window.
std::intptr_t DefWindowProcW(Hwnd hwnd, std::uint32_t msg, std::uintptr_t, std::intptr_t) {
  if (msg == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

bool SetWindowTextW(Hwnd hwnd, const char16_t* text) {
  simdesk::Window* w = simdesk::Find(hwnd);
  if (!w) return false;
  w->title = text ? text : u"";
  return true;
}

std::int32_t GetMessageW(Msg* msg) {
  auto& d = g_desktop;
  if (d.queue.empty() && !d.quitPosted && d.onIdle) d.onIdle();
  if (!d.queue.empty()) {
    *msg = d.queue.front();
    d.queue.erase(d.queue.begin());
    return msg->message == WM_QUIT ? 0 : 1;
  }
  // Nothing left to do: end the loop as WM_QUIT would, so a test never hangs.
  *msg = Msg{};
  msg->message = WM_QUIT;
  msg->wParam = static_cast<std::uintptr_t>(d.quitCode);
  return 0;
}

bool TranslateMessage(const Msg*) {
  return false;
}

std::intptr_t DispatchMessageW(const Msg* msg) {
  return g_desktop.Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool PostMessageW(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  g_desktop.Record("PostMessageW(" + Hex(hwnd) + "," + Hex(msg) + ")");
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
  g_desktop.Record("PostQuitMessage(" + std::to_string(exitCode) + ")");
  g_desktop.quitPosted = true;
  g_desktop.quitCode = exitCode;
  Msg m;
  m.message = WM_QUIT;
  m.wParam = static_cast<std::uintptr_t>(exitCode);
  g_desktop.queue.push_back(m);
}

std::uint32_t RegisterWindowMessageW(const char16_t* name) {
  auto& reg = g_desktop.registeredMessages;
  auto it = reg.find(name);
  if (it != reg.end()) return it->second;
  const std::uint32_t id = 0xC000 + static_cast<std::uint32_t>(reg.size());
  reg[name] = id;
  return id;
}

bool SetForegroundWindow(Hwnd hwnd) {
  g_desktop.Record("SetForegroundWindow(" + Hex(hwnd) + ")");
  g_desktop.foreground = hwnd;
  return true;
}
bool CallChangeWindowMessageFilterEx(FarProc fn, Hwnd hwnd, std::uint32_t message,
                                     std::uint32_t action) {
  g_desktop.Record("ChangeWindowMessageFilterEx(" + Hex(fn) + "," + Hex(hwnd) + "," + Hex(message) +
                   "," + std::to_string(action) + ")");
  return fn != 0;
}
bool CallChangeWindowMessageFilter(FarProc fn, std::uint32_t message, std::uint32_t flag) {
  g_desktop.Record("ChangeWindowMessageFilter(" + Hex(fn) + "," + Hex(message) + "," +
                   std::to_string(flag) + ")");
  return fn != 0;
}

// ---- menus, icons, tray ----

Hmenu CreatePopupMenu() {
  const Hmenu m = g_desktop.nextHmenu++;
  g_desktop.menus[m];
  g_desktop.Record("CreatePopupMenu()=" + Hex(m));
  return m;
}

bool AppendMenuW(Hmenu menu, std::uint32_t flags, std::uintptr_t id, const char16_t* text) {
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
  auto it = g_desktop.menus.find(menu);
  if (it == g_desktop.menus.end() || byPosition) return false;
  bool found = false;
  for (auto& item : it->second) {
    item.isDefault = item.id == id;
    found |= item.isDefault;
  }
  return found;
}

std::int32_t TrackPopupMenu(Hmenu menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                            Hwnd owner) {
  g_desktop.Record("TrackPopupMenu(" + Hex(menu) + "," + Hex(flags) + "," + std::to_string(x) +
                   "," + std::to_string(y) + "," + Hex(owner) + ")");
  auto it = g_desktop.menus.find(menu);
  if (it == g_desktop.menus.end()) return 0;
  g_desktop.lastMenuShown = it->second;
  return g_desktop.choose ? g_desktop.choose(it->second) : 0;
}

bool DestroyMenu(Hmenu menu) {
  g_desktop.Record("DestroyMenu(" + Hex(menu) + ")");
  return g_desktop.menus.erase(menu) == 1;
}

Hicon LoadImageW(const char16_t* name, std::uint32_t, std::int32_t cx, std::int32_t cy,
                 std::uint32_t) {
  g_desktop.Record("LoadImageW(" + simdesk::Narrow(name) + "," + std::to_string(cx) + "," +
                   std::to_string(cy) + ")");
  return 0x3000;
}

bool DestroyIcon(Hicon icon) {
  g_desktop.Record("DestroyIcon(" + Hex(icon) + ")");
  return true;
}

bool Shell_NotifyIconW(std::uint32_t message, const NotifyIconData* data) {
  static const char* const kNames[] = {"NIM_ADD", "NIM_MODIFY", "NIM_DELETE"};
  g_desktop.Record(std::string("Shell_NotifyIconW(") + (message < 3 ? kNames[message] : "?") + "," +
                   simdesk::Narrow(data->szTip) + ")");
  if (g_desktop.duringNotifyIcon) g_desktop.duringNotifyIcon(message, *data);
  auto& icons = g_desktop.trayIcons;
  const auto key = std::make_pair(data->hWnd, data->uID);
  auto it = icons.find(key);
  switch (message) {
    case NIM_ADD: {
      if (it != icons.end() || g_desktop.shellRejectsAdd) return false;
      simdesk::TrayIcon icon;
      icon.hwnd = data->hWnd;
      icon.id = data->uID;
      if (data->uFlags & NIF_MESSAGE) icon.callbackMessage = data->uCallbackMessage;
      if (data->uFlags & NIF_ICON) icon.icon = data->hIcon;
      if (data->uFlags & NIF_TIP) icon.tip = data->szTip.substr(0, 127);
      icons[key] = icon;
      return true;
    }
    case NIM_MODIFY:
      if (it == icons.end()) return false;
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
  g_desktop.sessionNotifications.insert(hwnd);
  return true;
}

bool WTSUnRegisterSessionNotification(Hwnd hwnd) {
  return g_desktop.sessionNotifications.erase(hwnd) == 1;
}

// ---- kernel objects ----

Handle OpenMutexW(std::uint32_t desiredAccess, bool inheritHandle, const char16_t* name) {
  g_desktop.Record("OpenMutexW(" + Hex(desiredAccess) + "," + (inheritHandle ? "1" : "0") + "," +
                   simdesk::Narrow(name) + ")");
  Handle h = 0;
  if (g_desktop.deniedMutexes.count(name)) {
    g_desktop.lastError = ERROR_ACCESS_DENIED;
  } else if (!g_desktop.mutexes.count(name)) {
    g_desktop.lastError = ERROR_FILE_NOT_FOUND;
  } else {
    h = g_desktop.nextHandle += 4;
    g_desktop.openHandles.insert(h);
  }
  simdesk::AfterCall("OpenMutexW", 0);
  return h;
}

Handle CreateMutexW(const void* securityAttributes, bool initialOwner, const char16_t* name) {
  g_desktop.Record(std::string("CreateMutexW(") + (securityAttributes ? "sa" : "null") + "," +
                   (initialOwner ? "1" : "0") + "," + simdesk::Narrow(name) + ")");
  if (g_desktop.deniedMutexes.count(name)) {
    g_desktop.lastError = ERROR_ACCESS_DENIED;
    return 0;
  }
  // Windows opens an existing mutex of that name and says so.
  g_desktop.lastError = g_desktop.mutexes.count(name) ? ERROR_ALREADY_EXISTS : 0;
  g_desktop.mutexes.insert(name);
  const Handle h = g_desktop.nextHandle += 4;
  g_desktop.openHandles.insert(h);
  return h;
}

bool CloseHandle(Handle handle) {
  g_desktop.Record("CloseHandle(" + Hex(handle) + ")");
  return g_desktop.openHandles.erase(handle) == 1;
}

std::uint32_t GetLastError() {
  return g_desktop.lastError;
}

}  // namespace os
