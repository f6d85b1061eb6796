// The programs KelvarisCheck starts and their job: each is started
// suspended in a job object that ends its processes when the check ends,
// and ended through it; where no job can be had, by the handles held.
// Their windows are found by their processes, and watched by their events.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "Handles.h"
#include "CheckWindows.h"
#include "Judge.h"
#include "Limits.h"
#include "Mapping.h"
#include "ProgramNames.h"
#include "System.h"

namespace check {

// The top-level windows of these processes.
std::vector<HWND> TopWindowsOf(const std::set<DWORD>& pids);
std::wstring ClassOf(HWND h);
// When a process began; 0 when it cannot be asked.
ULONGLONG StartTime(DWORD pid);
// Processes started by any of `pids`, younger than their parent, added.
void AddChildren(std::set<DWORD>& pids);

// A job object that ends its processes when its last handle closes: the
// processes the check starts are put in one, so that a check that is itself
// killed leaves none of them running, and each is ended through its job,
// never by a process id that may have been reused. Where no job can be had
// (the check runs inside a job that forbids another, as on Windows 7), the
// handles of the processes are held instead, and the header says so.
class Job {
 public:
  Job();
  // Puts a process started suspended in the job; false (error() says why)
  // where it cannot be.
  bool Adopt(HANDLE process);
  bool Usable() const { return static_cast<bool>(job_); }
  // Gives the job up before any process is put in it, where it is known
  // that none can be.
  void Forgo(DWORD error);
  DWORD Error() const { return error_; }
  // Why the check holds its processes' handles instead, once a process
  // could not be put in it; empty while none was refused.
  const std::wstring& Note() const { return note_; }
  // The ids of its processes now; empty where it has none or no job.
  std::vector<DWORD> Pids() const;
  // Processes of the job still running; -1 where it cannot tell.
  int Active() const;
  bool End();

 private:
  Owned job_;
  DWORD error_ = 0;
  std::wstring note_;
};

// Starts exe suspended, in the job where it can be, then lets it run.
bool StartInJob(const std::wstring& exe, const std::wstring& cmdLine, const std::wstring& dir,
                Job* job, Process& out);

// A program the check started, with the processes it starts: in a job of
// its own where one can be had, else by the handles of its processes, each
// opened as it is found and held until the program is ended, so that an id
// reused meanwhile is never ended.
class Launched {
 public:
  Launched() = default;
  ~Launched() { End(); }
  Launched(const Launched&) = delete;
  Launched& operator=(const Launched&) = delete;

  std::set<DWORD> pids;  // the program's and its children's, as found

  bool Start(const std::wstring& path);
  // Adds the processes it started since the last look.
  void Track();
  bool InJob() const { return job_.Usable(); }
  bool MainEnded() const;
  // Whether any of its processes still runs (a launcher that handed over to
  // a child it started is still watched).
  bool Lives() const;
  // Ends it and what it started, without letting it close: a program that
  // closes saves the place of its window (Notepad and WordPad do), and the
  // check must change no setting of the person's. Never throws.
  void End();

 private:
  Process main_;
  Job job_;
  std::vector<Owned> held_;
  bool started_ = false;
};

// The events of the top-level windows of a program the check started (and
// of the processes it starts), with when they came and the window's place
// then. Where the system raises them (Windows raises creation, show and
// location changes; Wine 8 only creation) they tell sooner than polling.
struct WindowEvent {
  double ms;
  DWORD event;
  HWND hwnd;
  Rect rect;
};

// Watches a program's windows by their events, hooked for each of its
// processes alone (the program and those it starts, as they are found).
// Only where the system raises SHOW: where it raises none (Wine 8), it
// raises no location change either, and polling alone tells; there, too, an
// event reaches a hook while its sender waits, which would slow the program.
class ProgramEvents {
 public:
  ProgramEvents();
  ~ProgramEvents();
  ProgramEvents(const ProgramEvents&) = delete;
  ProgramEvents& operator=(const ProgramEvents&) = delete;

  void Watch(const std::set<DWORD>& pids);
  bool Watching() const { return !hooks_.empty(); }

  // The first time an event of this kind came for h, or -1.
  static double First(DWORD event, HWND h);
  // h's places by its location-change events.
  static std::vector<Sighting> Places(HWND h, double t0);

 private:
  std::vector<HWINEVENTHOOK> hooks_;
  std::set<DWORD> watched_;
};

struct SystemProgram {
  std::wstring name;  // the first file name looked for
  std::wstring path;  // empty: not found
  bool stub = false;  // a packaged app's stub: not started
};

// The programs of the system the check knows, found or not.
std::vector<SystemProgram> FindPrograms();

}  // namespace check
