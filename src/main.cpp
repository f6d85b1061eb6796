#include "main.h"

#include <vector>

#include "Constants.h"
#include "Hook.h"
#include "Orvel.h"
#include "Screen.h"
#include "Wrap32.h"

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
  FirstShowList = new TWindowList<Waiting>(this);
  AnswerList = new TWindowList<PendingMove>(this);
  UncloakList = new TWindowList<Waiting>(this);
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

TmainForm::~TmainForm() {
  // An answer that comes while the components go finds no form.
  if (mainForm == this) mainForm = nullptr;
}

void TmainForm::PPCloseClick(TComponent*) {
  Close();
}

void TmainForm::FormCreate(TComponent*) {
  if (WinEventHookHandle == 0) InstallWinEventHook();
}

void TmainForm::FormDestroy(TComponent*) {
  if (WinEventHookHandle != 0) RemoveWinEventHook();
  ForgetWaitingWindows();
}

void TmainForm::PPStopClick(TComponent*) {
  // Every change of the switch forgets the handled windows, so windows seen
  // before a pause are considered afresh after it.
  ListBoxHandle->Items.Clear();
  ForgetWaitingWindows();
  const std::u16string& title = Application ? Application->Title() : std::u16string();
  if (PPStop->Checked) {
    TrayIcon->SetHint(title + kelvaris::kPausedSuffix);
  } else {
    TrayIcon->SetHint(title);
  }
}

namespace {

bool Usable(const os::Rect& area) {
  return area.Right > area.Left && area.Bottom > area.Top;
}

// What a move maps between: the work areas of the window's monitor and of the
// cursor's, when the mapping can divide by both, and the window's monitor's
// rectangle, where the workspace of a maximized window's normal bounds begins.
struct MoveAreas {
  os::Rect Monitor;
  os::Rect Source;
  os::Rect Destination;
};
bool GetMoveAreas(int windowIndex, int cursorIndex, MoveAreas& areas) {
  const TMonitor* from = Screen->Monitors(windowIndex);
  if (!from || !from->BoundsAndWorkarea(areas.Monitor, areas.Source) || !Usable(areas.Source))
    return false;
  const TMonitor* to = Screen->Monitors(cursorIndex);
  os::Rect bounds;
  return to && to->BoundsAndWorkarea(bounds, areas.Destination) && Usable(areas.Destination);
}

// Windows gives a moved window the DPI of the monitor that holds the largest
// part of it, which for mapped bounds that straddle need not be the cursor's.
bool ScaleChanges(int windowIndex, const WindowBounds& b) {
  const TMonitor* from = Screen->Monitors(windowIndex);
  if (!from) return false;
  const os::Rect r{b.Left, b.Top, Add(b.Left, b.Width), Add(b.Top, b.Height)};
  return MonitorDpisDiffer(from->Handle, os::MonitorFromRect(r, os::MONITOR_DEFAULTTONEAREST));
}

// The answer to the empty message sent to a maximized window.
void AnswerArrived(os::Hwnd h, std::uint32_t, std::uintptr_t, std::intptr_t) {
  if (mainForm) mainForm->Proc_Answered(h);
}

// Asks the window's program whether it answers; returns at once.
bool Ask(os::Hwnd h) {
  return os::SendMessageCallbackW(h, os::WM_NULL, 0, 0, &AnswerArrived, 0);
}

// Places the window as MoveWindow with repaint does, but by a posted request
// that its thread takes in turn: nothing here waits for its program.
void Place(os::Hwnd h, const WindowBounds& b) {
  os::SetWindowPos(h, 0, b.Left, b.Top, b.Width, b.Height,
                   os::SWP_NOZORDER | os::SWP_NOACTIVATE | os::SWP_ASYNCWINDOWPOS);
}

// A program that follows each monitor's scale resizes its window by the
// ratio of the scales when it arrives; placed again where it now is, it takes
// the mapped bounds.
void PlaceMapped(os::Hwnd h, const WindowBounds& b, int windowIndex) {
  const bool again = ScaleChanges(windowIndex, b);
  Place(h, b);
  if (again) Place(h, b);
}

// The normal bounds the system keeps for a maximized window, in screen
// coordinates, into `normal`: a top-level window's are in workspace
// coordinates, which begin where the work area `workArea` of its monitor
// (whose rectangle is `monitorRect`) begins; a tool window's are screen
// coordinates. False when the system does not tell them: Wine answers for
// another process's window with the window's rectangle as it is at that
// moment, which its program may change at any time, so it is read before and
// after (without it there is no telling). Windows answers so too for a window
// maximized while it was made, whose normal bounds are its maximized ones.
bool GetNormalBounds(os::Hwnd h, const os::Rect& monitorRect, const os::Rect& workArea,
                     WindowBounds& normal) {
  os::Rect before, after;
  if (!GetWindowRectValid(h, before)) return false;  // cannot tell
  os::WindowPlacement placement;
  if (!os::GetWindowPlacement(h, &placement)) return false;
  os::Rect n = placement.rcNormalPosition;
  if (!GetWindowRectValid(h, after)) return false;
  if (n == before || n == after) return false;
  const auto exStyle = static_cast<std::uint32_t>(os::GetWindowLongW(h, os::GWL_EXSTYLE));
  if ((exStyle & os::WS_EX_TOOLWINDOW) == 0) {
    const std::int32_t dx = Sub(workArea.Left, monitorRect.Left);
    const std::int32_t dy = Sub(workArea.Top, monitorRect.Top);
    n = {Add(n.Left, dx), Add(n.Top, dy), Add(n.Right, dx), Add(n.Bottom, dy)};
  }
  normal = {n.Left, n.Top, Sub(n.Right, n.Left), Sub(n.Bottom, n.Top)};
  return true;
}

// A window is maximized on the monitor that holds most of its normal bounds,
// which for bounds mapped from a work area more than twice as wide as the
// cursor's can be another monitor.
bool MaximizesOnCursorMonitor(const WindowBounds& b, int cursorIndex) {
  const TMonitor* to = Screen->Monitors(cursorIndex);
  const os::Rect r{b.Left, b.Top, Add(b.Left, b.Width), Add(b.Top, b.Height)};
  return to && os::MonitorFromRect(r, os::MONITOR_DEFAULTTONULL) == to->Handle;
}

// A window that Kelvaris restored and will not move is maximized again, as it
// was; not one hidden or minimized by its program, which a maximize would show.
void MaximizeAgain(os::Hwnd h) {
  if (os::IsWindowVisible(h) && !os::IsIconic(h)) os::ShowWindowAsync(h, os::SW_SHOWMAXIMIZED);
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

void TmainForm::Proc_CreateWindow(std::uintptr_t m, bool windowItself) {
  const Climb climb = ClimbToCaptionedAncestor(m);
  const Decision decision = DecideWindow(climb.Ancestor);
  if (windowItself) WaitForFirstShow(m, climb, decision);
}

TmainForm::Decision TmainForm::DecideWindow(os::Hwnd h, Asked asked) {
  // The filter in two halves around the registry lookup. A recorded window
  // ends the event whether the filter would accept it or not, so it needs no
  // identity; the exclusion table then asks only for what its rows compare.
  TargetFacts facts;
  switch (PassesTargetTests(h, &facts)) {
    case TargetTests::Passed:
      break;
    case TargetTests::Hidden:
      return Decision::Hidden;
    case TargetTests::Unasked:
      return Decision::Unasked;
    case TargetTests::Visible:
      return Decision::Rejected;
  }
  const std::u16string key = RegistryKey(h);
  if (ListBoxHandle->Items.Contains(key)) return Decision::Repeated;
  // A window put into another one is placed in its host's coordinates.
  if (asked != Asked::TopLevel && !IsTopLevelWindow(h)) return Decision::NotTopLevel;
  if (IsExcludedWindow(h, facts)) return Decision::Rejected;
  // Nobody sees it where it is now: where the cursor is when it appears
  // decides (its caller makes it wait, where it is the window's own event).
  if (IsCloaked(h)) return Decision::Cloaked;
  // From here on the window counts as handled, whether or not it is moved,
  // and waits for no show or uncloak.
  ListBoxHandle->Items.Add(key);
  FirstShowList->Take(h);
  UncloakList->Take(h);

  // Everything that could stop the move is decided before anything is sent,
  // so a maximized window is never left restored and unmoved.
  os::Point cursor;
  if (!os::GetCursorPos(&cursor)) return Decision::Recorded;  // another desktop has the input
  const int cursorIndex = MonitorIndexFromPoint(cursor);
  const int windowIndex = MonitorIndexFromWindow(h);
  if (cursorIndex == windowIndex || cursorIndex < 0) return Decision::Recorded;
  MoveAreas areas;
  if (!GetMoveAreas(windowIndex, cursorIndex, areas)) return Decision::Recorded;

  // A maximized window is restored, moved and maximized again once its
  // program answers: its program may be busy for seconds after its window
  // appeared, and what it does meanwhile decides whether it is still the
  // window decided here.
  if (os::IsZoomed(h)) {
    AnswerList->Add(h, PendingMove{windowIndex, cursorIndex, os::GetWindow(h, os::GW_OWNER)});
    if (!Ask(h)) AnswerList->Take(h);
    return Decision::Recorded;
  }
  // Its bounds are those the filter read at this event.
  const WindowBounds bounds{facts.Rect.Left, facts.Rect.Top, Sub(facts.Rect.Right, facts.Rect.Left),
                            Sub(facts.Rect.Bottom, facts.Rect.Top)};
  MoveToCursorMonitor(h, areas.Source, areas.Destination, windowIndex, bounds);
  return Decision::Recorded;
}

void TmainForm::Proc_Answered(std::uintptr_t m) {
  PendingMove move;
  if (!AnswerList->Take(m, &move)) return;  // forgotten meanwhile, or asked twice
  // A window that is gone or hidden meanwhile (a restore or a maximize would
  // show it) is left as it is; one put into another window or given to
  // another owner is no longer the one that was decided.
  if (!os::IsWindowVisible(m)) return;
  const bool restoredByKelvaris = move.Stage != AnswerStage::Asked;
  if (!IsTopLevelWindow(m) || os::GetWindow(m, os::GW_OWNER) != move.Owner) {
    if (restoredByKelvaris) MaximizeAgain(m);
    return;
  }
  const bool zoomed = os::IsZoomed(m);
  if (move.Stage == AnswerStage::Asked) {
    if (zoomed) MoveMaximized(m, move);  // else restored by its program: taken over
    return;
  }
  if (zoomed && move.Stage == AnswerStage::Restored) {
    // The restore is not taken yet (Windows: its thread takes every sent
    // message before a posted one), or it was maximized again (Wine's X11
    // driver does that, without a window manager, for X events of the
    // window's own maximize that were still waiting): restored once more.
    move.Stage = AnswerStage::RestoredAgain;
    RestoreAndAsk(m, move);
    return;
  }
  // Minimized by its program meanwhile: a maximize would show it.
  if (os::IsIconic(m)) return;
  // Its rectangle now is its normal bounds: restored, or still maximized with
  // the restores not yet taken, which would give it the same bounds, since
  // its placement told no others. Moved after them and maximized again,
  // moved or not, as it was; all posted after the restores.
  // The monitor lookup may rebuild the list: its entries are taken after it.
  MoveAreas areas;
  WindowBounds normal;
  if (MonitorIndexFromWindow(m) == move.WindowIndex &&
      GetMoveAreas(move.WindowIndex, move.CursorIndex, areas) &&
      GetWindowBounds(m, normal.Left, normal.Top, normal.Width, normal.Height)) {
    const WindowBounds mapped = MapBoundsToWorkArea(areas.Source, areas.Destination, normal);
    if (LandsOn(mapped, areas.Destination) && MaximizesOnCursorMonitor(mapped, move.CursorIndex))
      PlaceMapped(m, mapped, move.WindowIndex);
  }
  os::ShowWindowAsync(m, os::SW_SHOWMAXIMIZED);
}

void TmainForm::MoveMaximized(os::Hwnd h, PendingMove move) {
  // The monitor lookup may rebuild the list: its entries are taken after it.
  MoveAreas areas;
  if (MonitorIndexFromWindow(h) != move.WindowIndex ||
      !GetMoveAreas(move.WindowIndex, move.CursorIndex, areas))
    return;
  WindowBounds normal;
  if (!GetNormalBounds(h, areas.Monitor, areas.Source, normal)) {
    move.Stage = AnswerStage::Restored;
    RestoreAndAsk(h, move);
    return;
  }
  const WindowBounds mapped = MapBoundsToWorkArea(areas.Source, areas.Destination, normal);
  if (!LandsOn(mapped, areas.Destination) || !MaximizesOnCursorMonitor(mapped, move.CursorIndex))
    return;
  // Posted, all three, and taken in this order. A restore that cannot be
  // posted is not followed by a move, which would move the maximized
  // rectangle.
  if (!os::ShowWindowAsync(h, os::SW_RESTORE)) return;
  PlaceMapped(h, mapped, move.WindowIndex);
  os::ShowWindowAsync(h, os::SW_SHOWMAXIMIZED);
}

// Its normal bounds can be read once it is restored, so it is restored and
// asked again. Whether its thread takes the restore before the question is
// the system's: Wine takes a ShowWindowAsync in turn with the messages sent
// to the window, Windows posts it, and a thread takes sent messages first.
void TmainForm::RestoreAndAsk(os::Hwnd h, const PendingMove& move) {
  if (!os::ShowWindowAsync(h, os::SW_RESTORE)) {
    if (move.Stage == AnswerStage::RestoredAgain) MaximizeAgain(h);  // after the first restore
    return;
  }
  AnswerList->Add(h, move);
  if (!Ask(h)) {
    AnswerList->Take(h);
    os::ShowWindowAsync(h, os::SW_SHOWMAXIMIZED);
  }
}

void TmainForm::MoveToCursorMonitor(os::Hwnd h, const os::Rect& source, const os::Rect& destination,
                                    int windowIndex, const WindowBounds& bounds) {
  const WindowBounds moved = MapBoundsToWorkArea(source, destination, bounds);
  if (!LandsOn(moved, destination)) return;
  PlaceMapped(h, moved, windowIndex);
}

void TmainForm::WaitForFirstShow(os::Hwnd m, const Climb& climb, Decision decision) {
  // A handle value that comes again names a new window: what the old one
  // waited for is void.
  FirstShowList->Take(m);
  UncloakList->Take(m);
  if (m == 0) return;
  // A window that passed the filter while cloaked is decided at its uncloak.
  // (Reached from another window's event, a child's or a pop-up's, the
  // cloaked window waits for nothing, as a hidden one would.)
  if (decision == Decision::Cloaked && climb.Ancestor == m) {
    UncloakList->Add(m, Waiting{});
    return;
  }
  // Child windows are decided through their top-level window; a window
  // already visible was decided at this event, as every window is, and one
  // recorded is handled. The climb read the style of a window with a parent;
  // the decision of one without tells whether it was visible (a top-level
  // window is visible exactly when its own style says so).
  if (climb.StyleRead) {
    if ((climb.Style & (os::WS_CHILD | os::WS_VISIBLE)) != 0) return;
  } else if (decision == Decision::Unasked) {
    const auto style = static_cast<std::uint32_t>(os::GetWindowLongW(m, os::GWL_STYLE));
    if ((style & (os::WS_CHILD | os::WS_VISIBLE)) != 0) return;
  } else if (decision != Decision::Hidden) {
    return;
  }
  if (ListBoxHandle->Items.Contains(RegistryKey(m))) return;
  if (!IsTopLevelWindow(m)) return;  // put into another window: never decided
  FirstShowList->Add(m, Waiting{});
}

void TmainForm::Proc_ShowWindow(std::uintptr_t m) {
  // Only the first show of a window that waits for it decides; every other
  // show ends at this lookup, so a window shown again (another virtual
  // desktop, restored from the tray) is never pulled over.
  if (!FirstShowList->Contains(m)) return;
  // Events come late: a window shown, hidden and shown again before this
  // show is handled is hidden now, and the show still to come is its real
  // one. It waits on.
  if (!os::IsWindowVisible(m)) return;
  // Made a child of another window meanwhile, or put into one without
  // WS_CHILD: its parent is no longer the desktop. Only the window that
  // waited is decided: a caption-less pop-up would climb to its owner, which
  // did not wait and may never have been seen created. Hidden again before
  // the filter looked, it still waits.
  if (DecideAppeared(m)) return;
  FirstShowList->Take(m);
}

void TmainForm::ForgetWaitingWindows() {
  FirstShowList->Clear();
  UncloakList->Clear();
  // A window whose answer is no longer waited for after Kelvaris restored it
  // is maximized again (after that restore, which may not be taken yet).
  std::vector<os::Hwnd> restored;
  AnswerList->ForEach([&restored](os::Hwnd h, const PendingMove& move) {
    if (move.Stage != AnswerStage::Asked) restored.push_back(h);
  });
  AnswerList->Clear();
  for (const os::Hwnd h : restored) MaximizeAgain(h);
}

bool TmainForm::DecideAppeared(os::Hwnd m) {
  if (!IsTopLevelWindow(m) || GetCaptionedAncestor(m) != m) return false;
  const Decision decision = DecideWindow(m, Asked::TopLevel);
  if (decision != Decision::Hidden && decision != Decision::Cloaked) return false;
  WaitAgain(m, decision);
  return true;
}

void TmainForm::Proc_UncloakWindow(std::uintptr_t m) {
  // Only a window that waits for its uncloak decides; every other uncloak
  // (a switch of virtual desktops, a recorded window) ends at this lookup.
  if (!UncloakList->Contains(m)) return;
  // Uncloaked but hidden meanwhile: it appears at its show.
  if (!os::IsWindowVisible(m)) return WaitAgain(m, Decision::Hidden);
  // The first show's rules: a window put into another, or whose captioned
  // ancestor is another window now, is never decided here; found cloaked
  // again by the decision, it waits on.
  if (DecideAppeared(m)) return;
  UncloakList->Take(m);
}

void TmainForm::WaitAgain(os::Hwnd m, Decision decision) {
  FirstShowList->Take(m);
  UncloakList->Take(m);
  if (decision == Decision::Hidden) FirstShowList->Add(m, Waiting{});
  if (decision == Decision::Cloaked) UncloakList->Add(m, Waiting{});
}

void TmainForm::Proc_DestroyWindow(std::uintptr_t m) {
  const int index = ListBoxHandle->Items.IndexOf(RegistryKey(m));
  if (index != -1) ListBoxHandle->Items.Delete(index);
  UncloakList->Take(m);
  FirstShowList->Take(m);
  AnswerList->Take(m);
}
