#include "Orvel.h"

namespace {

os::Hwnd g_desktop = 0;

}  // namespace

Climb ClimbToCaptionedAncestor(os::Hwnd h) {
  constexpr std::uint32_t kVisibleCaption = os::WS_VISIBLE | os::WS_CAPTION;
  Climb climb;
  // A window without a parent ends the climb whatever its style.
  for (os::Hwnd parent = os::GetParent(h); parent != 0; parent = os::GetParent(h)) {
    const auto style = static_cast<std::uint32_t>(os::GetWindowLongW(h, os::GWL_STYLE));
    if (!climb.StyleRead) climb.Style = style;
    climb.StyleRead = true;
    if ((style & kVisibleCaption) == kVisibleCaption) break;
    h = parent;
  }
  climb.Ancestor = h;
  return climb;
}

os::Hwnd GetCaptionedAncestor(os::Hwnd h) {
  return ClimbToCaptionedAncestor(h).Ancestor;
}

bool IsTopLevelWindow(os::Hwnd h) {
  // One desktop window for the session's whole life.
  if (g_desktop == 0) g_desktop = os::GetDesktopWindow();
  return h != 0 && g_desktop != 0 && os::GetAncestor(h, os::GA_PARENT) == g_desktop;
}

void ForgetDesktopWindow() {
  g_desktop = 0;
}
