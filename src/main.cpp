#include "main.h"

#include "Constants.h"
#include "Hook.h"
#include "Orvel.h"
#include "Screen.h"

TmainForm* mainForm = nullptr;

std::u16string RegistryKey(std::uintptr_t handle) {
  // Window handles carry 32 significant bits, also in 64-bit processes.
  std::uint32_t value = static_cast<std::uint32_t>(handle);
  char16_t digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::u16string key;
  while (n > 0) key.push_back(digits[--n]);
  return key;
}

TmainForm::TmainForm(TComponent* owner) : TForm(owner) {
  using namespace kelvaris;
  // Components in their order of creation; the tray icon goes up when they
  // have all been created, before FormCreate.
  ListBoxHandle = new TListBox(this);
  TrayIcon = new TCoolTrayIcon(this);
  PPMenu = new TPopupMenu(this);
  PPStop = new TMenuItem(PPMenu);
  N1 = new TMenuItem(PPMenu);
  PPClose = new TMenuItem(PPMenu);

  PPStop->Caption = kStopCaption;
  PPStop->AutoCheck = true;
  PPStop->Default = true;
  PPStop->GroupIndex = 1;
  PPStop->OnClick = [this](TComponent* s) { PPStopClick(s); };
  N1->Caption = u"-";
  N1->GroupIndex = 1;
  PPClose->Caption = kCloseCaption;
  PPClose->GroupIndex = 1;
  PPClose->OnClick = [this](TComponent* s) { PPCloseClick(s); };
  PPMenu->Items = {PPStop, N1, PPClose};

  TrayIcon->SetHint(kTitle);
  TrayIcon->IconVisible = true;
  TrayIcon->PopupMenu = PPMenu;

  OnCreate = [this](TComponent* s) { FormCreate(s); };
  OnDestroy = [this](TComponent* s) { FormDestroy(s); };
}

void TmainForm::PPCloseClick(TComponent*) {
  Close();
}

void TmainForm::FormCreate(TComponent*) {
  if (WinEventHookHandle == 0) InstallWinEventHook();
}

void TmainForm::FormDestroy(TComponent*) {
  if (WinEventHookHandle != 0) RemoveWinEventHook();
}

void TmainForm::PPStopClick(TComponent*) {
  // Every change of the switch forgets the handled windows, so windows seen
  // before a pause are considered afresh after it.
  ListBoxHandle->Items.Clear();
  const std::u16string& title = Application ? Application->Title() : std::u16string();
  if (PPStop->Checked) {
    TrayIcon->SetHint(title + kelvaris::kPausedSuffix);
  } else {
    TrayIcon->SetHint(title);
  }
}

namespace {

// A work area the mapping can divide by.
bool UsableWorkArea(const TMonitor* monitor, os::Rect& area) {
  if (!monitor || !monitor->WorkareaRect(area)) return false;
  return area.Right > area.Left && area.Bottom > area.Top;
}

// Whether the window's program takes messages now, asked with the empty
// message and a short limit; a program the system knows as hung is not waited for.
bool Answers(os::Hwnd h) {
  std::uintptr_t ignored = 0;
  return os::SendMessageTimeoutW(h, os::WM_NULL, 0, 0, os::SMTO_ABORTIFHUNG,
                                 kelvaris::kAnswerTimeoutMs, &ignored);
}

bool ScalesDiffer(int windowIndex, int cursorIndex) {
  const TMonitor* from = Screen->Monitors(windowIndex);
  const TMonitor* to = Screen->Monitors(cursorIndex);
  return from && to && MonitorDpisDiffer(from->Handle, to->Handle);
}

// Places the window as MoveWindow with repaint does. A window that was not
// maximized is placed by a posted request, which a busy program takes when it
// answers again; a maximized one answered just now and is moved between its
// restore and its maximize, in that order.
void Place(os::Hwnd h, const WindowBounds& b, bool maximized) {
  if (maximized) {
    os::MoveWindow(h, b.Left, b.Top, b.Width, b.Height, true);
  } else {
    os::SetWindowPos(h, 0, b.Left, b.Top, b.Width, b.Height,
                     os::SWP_NOZORDER | os::SWP_NOACTIVATE | os::SWP_ASYNCWINDOWPOS);
  }
}

}  // namespace

// The mapping keeps a right- or bottom-anchored window's old extent in its
// position, so from a work area more than twice the destination's it can put
// the window wholly beside the destination, even off every monitor; such a
// window is better left alone.
bool LandsOn(const WindowBounds& b, const os::Rect& area) {
  const std::int64_t right = std::int64_t{b.Left} + b.Width;
  const std::int64_t bottom = std::int64_t{b.Top} + b.Height;
  return b.Width > 0 && b.Height > 0 && b.Left < area.Right && right > area.Left &&
         b.Top < area.Bottom && bottom > area.Top;
}

void TmainForm::Proc_CreateWindow(std::uintptr_t m) {
  const os::Hwnd h = GetCaptionedAncestor(m);
  // The filter in two halves around the registry lookup. A recorded window
  // ends the event whether the filter would accept it or not, so it needs no
  // identity; the exclusion table then asks only for what its rows compare.
  if (!PassesTargetTests(h)) return;
  const std::u16string key = RegistryKey(h);
  if (ListBoxHandle->Items.Contains(key)) return;
  if (IsExcludedWindow(h)) return;
  // From here on the window counts as handled, whether or not it is moved.
  ListBoxHandle->Items.Add(key);

  // Everything that could stop the move is decided before a maximized window
  // is restored, so a window is never left restored and unmoved.
  os::Point cursor;
  if (!os::GetCursorPos(&cursor)) return;  // another desktop has the input
  const int cursorIndex = MonitorIndexFromPoint(cursor);
  const int windowIndex = MonitorIndexFromWindow(h);
  if (cursorIndex == windowIndex || cursorIndex < 0) return;
  os::Rect source, destination;
  if (!UsableWorkArea(Screen->Monitors(windowIndex), source) ||
      !UsableWorkArea(Screen->Monitors(cursorIndex), destination))
    return;

  const bool wasMaximized = os::IsZoomed(h);
  // A maximized window's restore and move wait for its program, and the
  // restored bounds must be read after the restore; one whose program does
  // not answer now stays maximized where it is rather than hold us.
  if (wasMaximized && !Answers(h)) return;
  if (wasMaximized) os::ShowWindow(h, os::SW_RESTORE);

  // After a restore the work areas are asked again, as the system reports them now.
  // A window still maximized did not take the restore (it refuses it, or does
  // not answer): moving it would move its maximized rectangle, so it stays.
  bool canMove =
      !wasMaximized || (!os::IsZoomed(h) && UsableWorkArea(Screen->Monitors(windowIndex), source) &&
                        UsableWorkArea(Screen->Monitors(cursorIndex), destination));
  WindowBounds bounds;
  canMove = canMove && GetWindowBounds(h, bounds.Left, bounds.Top, bounds.Width, bounds.Height);
  if (canMove) {
    const WindowBounds moved = MapBoundsToWorkArea(source, destination, bounds);
    if (LandsOn(moved, destination)) {
      // A program that follows each monitor's scale resizes its window by the
      // ratio of the scales when it arrives; placed again on the same monitor,
      // it takes the mapped bounds.
      const bool again = ScalesDiffer(windowIndex, cursorIndex);
      Place(h, moved, wasMaximized);
      if (again) Place(h, moved, wasMaximized);
    }
  }
  if (wasMaximized) os::ShowWindow(h, os::SW_SHOWMAXIMIZED);
}

void TmainForm::Proc_DestroyWindow(std::uintptr_t m) {
  const int index = ListBoxHandle->Items.IndexOf(RegistryKey(m));
  if (index != -1) ListBoxHandle->Items.Delete(index);
}
