// One run of the check: the cases in the order of the plan, each run by the
// function its kind's row of the table names (Run.cpp: the run and its
// rows; Cases.cpp: the table and the cases of the check's own windows;
// ProgramCases.cpp: the programs of the system).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CheckWindows.h"
#include "Judge.h"
#include "KelvarisProcess.h"
#include "Options.h"
#include "Plan.h"
#include "Programs.h"
#include "Report.h"
#include "System.h"

namespace check {

// What the desktop's settings and programs make of a run, read once
// before it.
struct Settings {
  ButtonSize button;           // a caption button's size
  bool snapToDefault = false;  // "Move the pointer to the default button"
  std::wstring otherMovers;    // processes of other programs that move new windows
};

class Run {
 public:
  Run(Kelvaris& k, const Settings& s, const Options& o)
      : k_(k), settings_(s), button_(s.button), o_(o), watch_(!g_onWine) {}
  std::vector<Result> results;
  // When a case runs: in the plan's order; made together with the other
  // windows that must stay and decided by one sentinel; after the programs
  // (its window does not answer to the end); or last before the end (its
  // thread hangs until then).
  enum class When { InOrder, Together, AfterPrograms, Last };
  // A row of the table of cases (Cases.cpp): the kind of case, what it
  // expects, when it runs and what runs it.
  struct CaseRow {
    Kind kind;
    const wchar_t* expects;
    When when;
    void (Run::*run)(const CaseSpec&);
  };
  static const CaseRow& RowOf(Kind kind);
  void All();
  bool StartKelvaris();
  void ReleaseHung();
  void EndThreads();
  WindowThread& NewThread();

 private:
  Result& Add(const std::wstring& id, std::wstring name, Status s,
              std::vector<std::wstring> details = {}, bool watched = true);
  // The check could not make a window the case needs: SKIP, the check's
  // own fault and no verdict on Kelvaris.
  void NotMade(const std::wstring& id, std::wstring name);
  std::wstring Disturbance();
  void PutCursor(Point p);
  HWND Make(WindowThread& t, const WindowSpec& s);
  static bool At(HWND h, const Bounds& b, int allowance = 0);
  static bool MaximizedAt(HWND h, const Bounds& normal, int monitor, int allowance = 0);
  static std::wstring Where(HWND h);
  // What a case expects of one window, and what may make its verdict void.
  struct Want {
    Bounds opened, expected;
    bool maximized = false;
    int monitor = 0;           // the cursor's, where a maximized one must end
    int allowance = 0;         // pixels each edge may be off
    std::wstring undecided;    // why a pass would prove nothing, if it would not
    bool placedAgain = false;  // lands at another DPI: placed a second time
    std::vector<std::wstring> notes;
  };
  bool Expect(const std::wstring& id, const std::wstring& name, HWND h, const Want& w, double t0);
  bool PlacedAgain(std::vector<std::wstring>& details);
  bool Sentinel(int from, int to);
  std::wstring NotDecided() const;
  void RunCase(const CaseRow& row, const CaseSpec& c);
  void Expects(size_t first, const CaseSpec& c);
  void MadeWindowMoves(const CaseSpec& c);
  void MadeMaximized(const CaseSpec& c);
  void UnawareMaximized(const CaseSpec& c);
  void EndsMaximized(const CaseSpec& c, WindowThread& t, HWND h, const Bounds& normal, double t0,
                     int allowance, const std::wstring& skipped, std::wstring note);
  void ShownLater(const CaseSpec& c);
  void OwnMonitor(const CaseSpec& c);
  void Decide(const std::wstring& id, const std::wstring& name, WindowThread* t, HWND h,
              const Bounds& b, int maximizedOn, bool minimized, bool decided,
              std::vector<std::wstring> notes = {});
  void Staying(const std::vector<const CaseSpec*>& cases);
  void MadeTogether(const CaseSpec& c) { together_.push_back(&c); }
  bool FirstDialog(WindowThread& t, Shown& out);
  void Placed(const std::wstring& id, const std::wstring& name, WindowThread* t, HWND h,
              const Bounds& opened, bool maximized, int on, int cursorOn, double t0,
              std::vector<std::wstring> notes, int allowance = 0);
  // Where the system or a program decides on which monitor a window opens:
  // `attempt` with the cursor on each monitor CursorTries(from, to) gives,
  // in turn, until one gives the case's result (returns true). True when
  // none did: the window opened on the cursor's monitor each time.
  bool OnEachCursorMonitor(int from, int to, const std::function<bool(int cursorOn)>& attempt);
  bool RetryAllowed(const std::wstring& id, const std::wstring& name, HWND h, const Rect& opened,
                    int cursorOn, std::vector<std::wstring>& tried);
  void MessageBoxCase(const CaseSpec& c);
  void Dialog(const CaseSpec& c);
  static void ButtonDialog(Bounds place);
  static INT_PTR CALLBACK DialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  void Climb(const CaseSpec& c);
  void Unanswering(const CaseSpec& c);
  // Maximized windows whose thread acts when Kelvaris asks (Cases.cpp).
  HWND MakeAnswering(WindowThread& t, const CaseSpec& c, const wchar_t* title, bool hides);
  void HidesBeforeAnswer(const CaseSpec& c);
  void AnswersThenHangs(const CaseSpec& c);
  void Ghost(const CaseSpec& c);
  // Windows of the check that cloak themselves (DwmSetWindowAttribute with
  // DWMWA_CLOAK), as a Store program's frame is cloaked until it is ready.
  void Uncloaked(const CaseSpec& c);
  void Recloaked(const CaseSpec& c);
  HWND MakeForCloak(const CaseSpec& c, WindowThread& t, const wchar_t* title, bool hidden);
  bool CloakOrSkip(const CaseSpec& c, WindowThread& t, HWND h);
  void SecondStart();
  void End();
  struct Seen {
    double created = -1, shown = -1, moved = -1;
  };
  // Where a program's window was first seen, on the cursor's monitor, in each
  // start of the program's case.
  struct AtHome {
    int cursorOn;
    Bounds place;
  };
  std::vector<AtHome> atHome_;
  static bool Candidate(HWND h, ButtonSize button);
  void Programs();
  void Program(const std::wstring& path);
  bool ProgramAttempt(const std::wstring& id, const std::wstring& name, Launched& program,
                      ProgramEvents& events, double t0, int cursorOn,
                      std::vector<std::wstring>& tried);
  Kelvaris& k_;
  const Settings& settings_;
  ButtonSize button_;
  const Options& o_;
  Point cursor_;
  InputWatch watch_;
  bool fresh_ = true;        // the next placement of the cursor begins a case
  bool watching_ = false;    // a case placed the cursor
  std::wstring misplaced_;   // why the cursor is not where the case put it
  std::wstring cursorNote_;  // where the cursor went instead of the planned point
  int sentinels_ = 0;
  std::wstring sentinelWhy_;  // why the last sentinel could not move, empty when it could
  bool hung_ = false;
  Owned release_;  // set at the end: the threads that hang until then go on
  std::vector<double> moveTimes_;
  std::vector<const CaseSpec*> together_;               // windows that must stay, not yet made
  std::vector<std::unique_ptr<WindowThread>> threads_;  // to the end of the run
};

}  // namespace check
