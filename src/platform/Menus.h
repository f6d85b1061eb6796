// Popup menu and menu items. The system menu is built from the items each
// time the menu opens, so it always shows their current state.
#pragma once

#include <string>
#include <vector>

#include "Classes.h"
#include "os.h"

class TMenuItem : public TComponent {
 public:
  using TComponent::TComponent;
  std::u16string Caption;  // "-" is a separator line
  bool AutoCheck = false;
  bool Checked = false;
  bool Default = false;  // shown in bold; the tray icon's double-click runs it
  bool Enabled = true;
  int GroupIndex = 0;
  TNotifyEvent OnClick;

  // For an enabled item: AutoCheck inverts Checked first, then OnClick runs,
  // so the handler sees the new state.
  void Click();
  bool IsLine() const { return Caption == u"-"; }
};

class TPopupMenu : public TComponent {
 public:
  using TComponent::TComponent;
  bool AutoPopup = true;
  std::vector<TMenuItem*> Items;  // top-level items in menu order (owned by the form)

  // The top-level item of lowest index whose Default is set, or null.
  TMenuItem* DefaultItem() const;
  // Shows the menu at (x, y) for `owner` and waits until it closes; returns
  // the chosen item, null when the menu was dismissed.
  TMenuItem* TrackAt(std::int32_t x, std::int32_t y, os::Hwnd owner) const;
};
