// The notification-area icon: hint, popup menu on the right button, the
// menu's default item on a left double-click, and the icon put back when the
// taskbar is created anew.
#pragma once

#include <string>

#include "Classes.h"
#include "Menus.h"
#include "os.h"

class TCoolTrayIcon : public TComponent {
 public:
  explicit TCoolTrayIcon(TComponent* owner);
  ~TCoolTrayIcon() override;  // takes the icon out of the notification area

  // Set before Loaded. The icon is the executable's "MAINICON" at the
  // small-icon size.
  bool IconVisible = true;
  TPopupMenu* PopupMenu = nullptr;

  const std::u16string& Hint() const { return hint_; }
  void SetHint(const std::u16string& hint);  // the tooltip follows at once

  void Loaded() override;  // puts the icon up when IconVisible
  // Forgets the popup menu when it is destroyed first.
  void Notification(TComponent* removed) override;

  // The callback message the shell sends to the icon's window.
  static constexpr std::uint32_t kCallbackMessage = os::WM_USER + 1;

 private:
  static std::intptr_t WndProc(void* self, os::Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam,
                               std::intptr_t lParam);
  void OnTrayMessage(std::uint32_t mouseMessage);
  void ShowPopup();
  void AddIcon();  // NIM_ADD, falling back to NIM_MODIFY when the shell still has it
  os::NotifyIconData Data(std::uint32_t flags) const;

  os::Hwnd wnd_ = 0;
  os::Hicon icon_ = 0;
  std::u16string hint_;
  bool shown_ = false;
  bool destroying_ = false;  // from the start of the destructor: mouse input is ignored
  std::uint32_t taskbarCreated_ = 0;
  int hookCookie_ = 0;
};
