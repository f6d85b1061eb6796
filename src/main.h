// The hidden main form: the handled-window registry, the tray icon and its
// menu with the pause switch, and the relocation controller.
#pragma once

#include <cstdint>
#include <string>

#include "CoolTrayIcon.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "mainWaiting.h"
#include "os.h"

// Left, Top, Width, Height of a window, in this order.
struct WindowBounds {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

inline bool operator==(const WindowBounds& a, const WindowBounds& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

// extent × (numerator ÷ denominator), rounded exactly as the 80-bit
// extended-precision computation does it (see mainMapping.cpp).
std::int32_t ScaleByRatio(std::int32_t extent, std::int32_t numerator, std::int32_t denominator);
// The bounds a window takes when it moves from the `source` work area to the
// `destination` one. Pure; no clamping.
WindowBounds MapBoundsToWorkArea(const os::Rect& source, const os::Rect& destination,
                                 const WindowBounds& bounds);
// Whether mapped bounds share a pixel with the destination work area; a move
// that would miss it is not made.
bool LandsOn(const WindowBounds& bounds, const os::Rect& area);

struct Climb;

// The registry text of a window handle: its low 32 bits as unsigned decimal.
std::u16string RegistryKey(std::uintptr_t handle);

class TmainForm : public TForm {
 public:
  static constexpr const char16_t* kClassName = u"TmainForm";
  explicit TmainForm(TComponent* owner);
  ~TmainForm() override;

  // Fields in their order of declaration; the components are owned by the form.
  TCoolTrayIcon* TrayIcon;
  TPopupMenu* PPMenu;
  TMenuItem* PPClose;
  TMenuItem* N1;
  TListBox* ListBoxHandle;
  TMenuItem* PPStop;
  // Windows whose own creation event found them hidden: decided at their
  // first show instead.
  TWindowList<Waiting>* FirstShowList;
  // Maximized windows whose program was asked whether it answers: restored,
  // moved and maximized again when it does, by requests posted to it.
  TWindowList<PendingMove>* AnswerList;
  // Windows that passed the filter while cloaked, so nobody could see them:
  // decided when they are uncloaked instead.
  TWindowList<Waiting>* UncloakList;

  void PPCloseClick(TComponent* Sender);
  void FormCreate(TComponent* Sender);
  void FormDestroy(TComponent* Sender);
  void PPStopClick(TComponent* Sender);

  // A creation event of window `m`, or of an object inside it when
  // `windowItself` is false: the captioned ancestor is decided; a window whose
  // own creation event found it hidden and that was not decided waits for its
  // first show.
  void Proc_CreateWindow(std::uintptr_t m, bool windowItself = false);
  void Proc_DestroyWindow(std::uintptr_t m);
  // The show event of window `m` itself: decides a captioned window that
  // waited for it and is visible; a hidden one waits on.
  void Proc_ShowWindow(std::uintptr_t m);
  // The uncloak event of window `m` itself: decides a window that waited for
  // it and is on screen now; a cloaked one waits on, a hidden one waits for
  // its first show.
  void Proc_UncloakWindow(std::uintptr_t m);
  // The answer of a maximized window's program: its move goes on.
  void Proc_Answered(std::uintptr_t m);
  // Forgets every window that waits, as the registry is forgotten: the state
  // that a pause and a gate shut by the monitor count reset.
  void ForgetWaitingWindows();

 private:
  // Where a decision ended, for the window's own events: whether it is
  // handled now, and what the filter found of its visibility.
  enum class Decision {
    Recorded,     // recorded now: moved, its program asked, or left where it is
    Repeated,     // recorded before
    Hidden,       // not visible
    Unasked,      // turned away before its visibility was asked
    Rejected,     // visible, but the filter or the exclusion table turned it away
    NotTopLevel,  // put into another window
    Cloaked,      // a target, not recorded, but kept off the screen by the system
  };
  // Which of the decision's tests the caller has made just before.
  enum class Asked { Nothing, TopLevel };
  // Decides window `h` itself: the filter, the registry, the move.
  Decision DecideWindow(os::Hwnd h, Asked asked = Asked::Nothing);
  // A window whose own creation event found it hidden waits for its first
  // show, unless it was decided; what the climb and the decision found of it
  // is not asked again.
  void WaitForFirstShow(os::Hwnd m, const Climb& climb, Decision decision);
  // At the event a window waited for (its first show, its uncloak), and
  // visible then: decides it when it is its own top-level captioned ancestor
  // (else it waits no more); true when the decision found it hidden or
  // cloaked again, and it waits for that instead.
  bool DecideAppeared(os::Hwnd m);
  // Moves a window from the wait it had to the one its decision now calls for:
  // a hidden window waits for its first show, a cloaked one for its uncloak.
  void WaitAgain(os::Hwnd m, Decision decision);
  void MoveToCursorMonitor(os::Hwnd h, const os::Rect& source, const os::Rect& destination,
                           int windowIndex, const WindowBounds& bounds);
  // The first answer of a maximized window: moved from its normal bounds, or
  // restored first when the system does not tell them.
  void MoveMaximized(os::Hwnd h, PendingMove move);
  void RestoreAndAsk(os::Hwnd h, const PendingMove& move);
};

extern TmainForm* mainForm;
