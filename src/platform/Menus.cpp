#include "Menus.h"

void TMenuItem::Click() {
  if (!Enabled) return;
  if (AutoCheck) Checked = !Checked;
  if (OnClick) OnClick(this);
}

TMenuItem* TPopupMenu::DefaultItem() const {
  for (TMenuItem* item : Items) {
    if (item->Default) return item;
  }
  return nullptr;
}

TMenuItem* TPopupMenu::TrackAt(std::int32_t x, std::int32_t y, os::Hwnd owner) const {
  os::Hmenu menu = os::CreatePopupMenu();
  if (!menu) return nullptr;
  // Command ids are positions + 1: 0 is what the menu returns when dismissed.
  for (size_t i = 0; i < Items.size(); ++i) {
    const TMenuItem* item = Items[i];
    if (item->IsLine()) {
      os::AppendMenuW(menu, os::MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::uint32_t flags = os::MF_STRING;
    if (item->Checked) flags |= os::MF_CHECKED;
    if (!item->Enabled) flags |= os::MF_GRAYED;
    os::AppendMenuW(menu, flags, i + 1, item->Caption.c_str());
    if (item->Default) os::SetMenuDefaultItem(menu, static_cast<std::uint32_t>(i + 1), false);
  }
  const std::int32_t chosen =
      os::TrackPopupMenu(menu, os::TPM_RIGHTBUTTON | os::TPM_RETURNCMD, x, y, owner);
  os::DestroyMenu(menu);
  if (chosen < 1 || static_cast<size_t>(chosen) > Items.size()) return nullptr;
  return Items[chosen - 1];
}
