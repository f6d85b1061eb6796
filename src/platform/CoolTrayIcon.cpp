#include "CoolTrayIcon.h"

#include "Forms.h"  // Application

namespace {

constexpr const char16_t* kTrayClass = u"TCoolTrayIconHandler";

// An elevated process does not hear messages from the lower-integrity shell
// unless it lets them through; without "TaskbarCreated" the icon would not
// come back after the shell restarts. The functions exist from Vista (the
// process-wide one) and Windows 7 (the per-window one) on, so they are looked
// up: a system without them has no such filter.
void AcceptFromTheShell(os::Hwnd window, std::uint32_t message) {
  const os::Hmodule user32 = os::GetModuleHandleW(u"user32.dll");
  if (!user32) return;
  if (const os::FarProc perWindow = os::GetProcAddress(user32, "ChangeWindowMessageFilterEx")) {
    os::CallChangeWindowMessageFilterEx(perWindow, window, message, os::MSGFLT_ALLOW);
  } else if (const os::FarProc perProcess =
                 os::GetProcAddress(user32, "ChangeWindowMessageFilter")) {
    os::CallChangeWindowMessageFilter(perProcess, message, os::MSGFLT_ADD);
  }
}

}  // namespace

TCoolTrayIcon::TCoolTrayIcon(TComponent* owner) : TComponent(owner) {
  // Fails harmlessly when an earlier icon registered the class.
  os::RegisterClassW(kTrayClass, &TCoolTrayIcon::WndProc, 0);
  wnd_ =
      os::CreateWindowExW(os::WS_EX_TOOLWINDOW, kTrayClass, u"", os::WS_POPUP, 0, 0, 0, 0, 0, this);
  icon_ = os::LoadImageW(u"MAINICON", os::IMAGE_ICON, os::GetSystemMetrics(os::SM_CXSMICON),
                         os::GetSystemMetrics(os::SM_CYSMICON), os::LR_DEFAULTCOLOR);
  // The shell announces a new taskbar to top-level windows; the application
  // window hears it for us.
  taskbarCreated_ = os::RegisterWindowMessageW(u"TaskbarCreated");
  if (Application && taskbarCreated_) {
    hookCookie_ =
        Application->HookMainWindow([this](std::uint32_t msg, std::uintptr_t, std::intptr_t) {
          if (msg == taskbarCreated_ && IconVisible) AddIcon();
          return false;
        });
    if (Application->Handle()) AcceptFromTheShell(Application->Handle(), taskbarCreated_);
  }
}

TCoolTrayIcon::~TCoolTrayIcon() {
  // Removing the icon waits on the shell, which may deliver a click meanwhile;
  // by then the menu and the form may be gone.
  destroying_ = true;
  PopupMenu = nullptr;
  if (hookCookie_ && Application) Application->UnhookMainWindow(hookCookie_);
  if (IconVisible) {
    const os::NotifyIconData data = Data(0);
    os::Shell_NotifyIconW(os::NIM_DELETE, &data);
  }
  if (wnd_) os::DestroyWindow(wnd_);
  if (icon_) os::DestroyIcon(icon_);
}

void TCoolTrayIcon::SetHint(const std::u16string& hint) {
  hint_ = hint;
  if (shown_) {
    const os::NotifyIconData data = Data(os::NIF_TIP);
    os::Shell_NotifyIconW(os::NIM_MODIFY, &data);
  }
}

void TCoolTrayIcon::Loaded() {
  if (IconVisible) AddIcon();
}

void TCoolTrayIcon::Notification(TComponent* removed) {
  if (removed == PopupMenu) PopupMenu = nullptr;
}

os::NotifyIconData TCoolTrayIcon::Data(std::uint32_t flags) const {
  os::NotifyIconData data;
  data.hWnd = wnd_;
  data.uID = 1;
  data.uFlags = flags;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon_;
  data.szTip = hint_;
  return data;
}

void TCoolTrayIcon::AddIcon() {
  const os::NotifyIconData data = Data(os::NIF_MESSAGE | os::NIF_ICON | os::NIF_TIP);
  // A shell that kept the icon over its restart refuses the add; bring the
  // icon and hint it shows up to date instead.
  shown_ =
      os::Shell_NotifyIconW(os::NIM_ADD, &data) || os::Shell_NotifyIconW(os::NIM_MODIFY, &data);
}

void TCoolTrayIcon::OnTrayMessage(std::uint32_t mouseMessage) {
  switch (mouseMessage) {
    case os::WM_RBUTTONDOWN:
      ShowPopup();
      break;
    case os::WM_LBUTTONDBLCLK:
      if (PopupMenu && PopupMenu->AutoPopup) {
        if (TMenuItem* item = PopupMenu->DefaultItem()) item->Click();
      }
      break;
    default:  // single clicks, releases, movement: nothing
      break;
  }
}

void TCoolTrayIcon::ShowPopup() {
  if (!PopupMenu || !PopupMenu->AutoPopup) return;
  os::Point at;
  os::GetCursorPos(&at);
  // Without being the foreground window, the menu would not close when the
  // user clicks elsewhere.
  os::SetForegroundWindow(wnd_);
  // Pending messages are left to the menu's own loop: handled here, a queued
  // "終了" or second press would run inside this handler, under the menu in use.
  TMenuItem* chosen = PopupMenu->TrackAt(at.X, at.Y, wnd_);
  // Lets the system finish switching away from the menu.
  if (Owner() && Owner()->WindowHandle()) {
    os::PostMessageW(Owner()->WindowHandle(), os::WM_NULL, 0, 0);
  }
  if (chosen) chosen->Click();
}

std::intptr_t TCoolTrayIcon::WndProc(void* self, os::Hwnd hwnd, std::uint32_t msg,
                                     std::uintptr_t wParam, std::intptr_t lParam) {
  auto* tray = static_cast<TCoolTrayIcon*>(self);
  if (tray && msg == kCallbackMessage) {
    // Classic notifications carry the mouse message in lParam's low word.
    if (!tray->destroying_) tray->OnTrayMessage(static_cast<std::uint32_t>(lParam) & 0xFFFF);
    return 0;
  }
  if (tray && msg == os::WM_CLOSE) {
    // A tool that ends programs politely closes every top-level window; without
    // this one the icon could neither pause nor quit, so the program ends.
    if (!tray->destroying_ && Application) Application->CloseMainForm();
    return 0;
  }
  return os::DefWindowProcW(hwnd, msg, wParam, lParam);
}
