/*
 * Starts programs, collects the ids of the processes they spawn, records their window events and
 * ends them. Launched::Start creates a process suspended and offers it to the object's job before
 * it runs; Track then widens the id set, the kind of set TopWindowsOf and ProgramEvents::Watch
 * take. While the job is usable, it answers for the processes; once Adopt or Forgo has dropped it,
 * parent ids and held handles do. Window events of every hook land in one global list, which a new
 * ProgramEvents empties, so only one program can be watched at a time.
 */
#include "Programs.h"

#include <tlhelp32.h>

#include "Console.h"
#include "Limits.h"
#include "System.h"

namespace check {

namespace {

// EnumWindows hands its callback a single LPARAM, so the filter and the results travel behind one
// pointer.
struct EnumState {
  std::set<DWORD> pids;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND h, LPARAM data) {
  auto* state = reinterpret_cast<EnumState*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (state->pids.count(pid)) state->found.push_back(h);
  return TRUE;
}

}  // namespace

std::vector<HWND> TopWindowsOf(const std::set<DWORD>& pids) {
  EnumState state{pids, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&state));
  return state.found;
}

std::wstring ClassOf(HWND h) {
  wchar_t buf[256] = {};
  GetClassNameW(h, buf, 256);
  return buf;
}

// When a process began; 0 when it cannot be asked.
ULONGLONG StartTime(DWORD pid) {
  Owned p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!p)
    p = Owned(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));  // Vista's 32-bit on 64-bit
  if (!p) return 0;
  FILETIME created{}, exited{}, kernel{}, user{};
  ULONGLONG t = 0;
  // The halves join into one count, so start times compare as plain integers: high 1 and low 5
  // give 4294967301.
  if (GetProcessTimes(p.Get(), &created, &exited, &kernel, &user))
    t = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return t;
}

// Processes started by any of `pids` (a program that starts another and
// hands its work over), added to the set. Process ids are reused: a process
// whose parent ended long ago (Explorer's, say) names an id that one of
// ours may have now, so only a process younger than its parent counts.
void AddChildren(std::set<DWORD>& pids) {
  Owned snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap.Get(), &e); ok; ok = Process32NextW(snap.Get(), &e)) {
    // A single pass: a grandchild listed before its parent is not added now, though a later call
    // can still find it.
    if (!pids.count(e.th32ParentProcessID) || pids.count(e.th32ProcessID)) continue;
    ULONGLONG parent = StartTime(e.th32ParentProcessID), child = StartTime(e.th32ProcessID);
    // A time of 0 is unknown and rejects the pair. A parent begun at 500 rejects a child begun at
    // 400; equal times are accepted.
    if (parent && child && child >= parent) pids.insert(e.th32ProcessID);
  }
}

// Starts exe suspended, in the job where it can be, then lets it run.
bool StartInJob(const std::wstring& exe, const std::wstring& cmdLine, const std::wstring& dir,
                Job* job, Process& out) {
  // CreateProcessW may write into its command line, so it gets a copy.
  std::wstring cmd = cmdLine;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &si, &pi))
    return false;
  out.process = Owned(pi.hProcess);
  out.thread = Owned(pi.hThread);
  out.id = pi.dwProcessId;
  // Joining must come before ResumeThread, so that whatever the process starts falls into the job
  // too. A refusal does not stop the start.
  if (job) job->Adopt(out.Handle());
  ResumeThread(out.thread.Get());
  return true;
}

Job::Job() {
  Owned job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  // A job that did not take the limit would leave its processes running when closed, so it counts
  // as no job.
  if (job &&
      SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    job_ = std::move(job);
  else
    error_ = GetLastError();
}

// One refusal drops the job for good, and Launched then goes by handles. Without a job, error_
// keeps the reason set by the constructor or Forgo.
bool Job::Adopt(HANDLE process) {
  if (job_ && AssignProcessToJobObject(job_.Get(), process)) return true;
  if (job_) {
    error_ = GetLastError();
    job_.Reset();
  }
  if (note_.empty())
    note_ = L"no job object could be had (error " + std::to_wstring(error_) +
            L"): the check holds its processes' handles and ends them by those";
  return false;
}

void Job::Forgo(DWORD error) {
  job_.Reset();
  error_ = error;
}

std::vector<DWORD> Job::Pids() const {
  std::vector<DWORD> out;
  if (!job_) return out;
  // The system's struct declares room for one id; 255 more behind it make 256, and ProcessIdList
  // is read on into them.
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[255];
  } ids{};
  ids.list.NumberOfAssignedProcesses = 256;
  if (!QueryInformationJobObject(job_.Get(), JobObjectBasicProcessIdList, &ids, sizeof ids,
                                 nullptr))
    return out;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList && i < 256; ++i)
    out.push_back(static_cast<DWORD>(ids.list.ProcessIdList[i]));
  return out;
}

int Job::Active() const {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION a{};
  if (!job_ || !QueryInformationJobObject(job_.Get(), JobObjectBasicAccountingInformation, &a,
                                          sizeof a, nullptr))
    return -1;
  return static_cast<int>(a.ActiveProcesses);
}

bool Job::End() {
  return job_ && TerminateJobObject(job_.Get(), 1);
}

bool Launched::Start(const std::wstring& path) {
  std::wstring dir;
  // The quotes keep a path with spaces one argument; the empty dir lets the program inherit the
  // check's current folder.
  if (!StartInJob(path, L"\"" + path + L"\"", dir, &job_, main_)) return false;
  started_ = true;
  pids.insert(main_.id);
  return true;
}

// The set only grows: ids of ended processes stay in it.
void Launched::Track() {
  if (!started_) return;
  if (job_.Usable()) {
    for (DWORD pid : job_.Pids()) pids.insert(pid);
    return;
  }
  std::set<DWORD> before = pids;
  AddChildren(pids);
  for (DWORD pid : pids)
    if (!before.count(pid)) {
      // Terminating is for End, SYNCHRONIZE for the wait in Lives. A process that cannot be opened
      // stays in pids but is not held.
      Owned h(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                          FALSE, pid));
      if (h) held_.push_back(std::move(h));
    }
}

bool Launched::MainEnded() const {
  return WaitForSingleObject(main_.Handle(), 0) == WAIT_OBJECT_0;
}

bool Launched::Lives() const {
  if (!MainEnded()) return true;
  // A count that cannot be told is -1 and so reads as nothing running.
  if (job_.Usable()) return job_.Active() > 0;
  for (const Owned& h : held_)
    if (WaitForSingleObject(h.Get(), 0) != WAIT_OBJECT_0) return true;
  return false;
}

void Launched::End() {
  if (!started_) return;
  started_ = false;
  if (!job_.Usable() || !job_.End()) {
    Track();
    TerminateProcess(main_.Handle(), 1);
    for (const Owned& h : held_) TerminateProcess(h.Get(), 1);
  }
  // TerminateProcess and TerminateJobObject return before the process is gone, so its end is
  // awaited, for a limited time, before the handles are released.
  WaitForSingleObject(main_.Handle(), kProgramCloseMs);
  main_ = Process();
  held_.clear();
}

namespace {

// The events of the program watched now: an event hook's callback is
// handed nothing of its own.
std::vector<WindowEvent> g_programEvents;

void CALLBACK OnProgramEvent(HWINEVENTHOOK, DWORD event, HWND h, LONG object, LONG child, DWORD,
                             DWORD) {
  if (object != OBJID_WINDOW || child != CHILDID_SELF || !h) return;
  // Only a window that is its own root is top-level; controls inside it are dropped.
  if (GetAncestor(h, GA_ROOT) != h) return;
  // Time and place are read when the callback runs, which is somewhat after the event itself, as
  // out-of-context events are queued.
  g_programEvents.push_back({NowMs(), event, h, WindowRect(h)});
}

}  // namespace

ProgramEvents::ProgramEvents() {
  g_programEvents.clear();
}

// The recorded events outlive the hooks, until the next ProgramEvents is made.
ProgramEvents::~ProgramEvents() {
  for (HWINEVENTHOOK h : hooks_) UnhookWinEvent(h);
}

void ProgramEvents::Watch(const std::set<DWORD>& pids) {
  if (RaisesShows()) return;
  for (DWORD pid : pids) {
    // Watch can be called again with a grown set: only new ids are hooked. An id whose hook failed
    // is not tried again.
    if (!watched_.insert(pid).second) continue;
    // Two narrow ranges keep out the many events numbered between them. The callbacks reach the
    // thread that called Watch, while it takes messages.
    for (auto [first, last] : {std::pair{EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW},
                               std::pair{EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE}})
      if (HWINEVENTHOOK h =
              SetWinEventHook(first, last, nullptr, OnProgramEvent, pid, 0, WINEVENT_OUTOFCONTEXT))
        hooks_.push_back(h);
  }
}

double ProgramEvents::First(DWORD event, HWND h) {
  for (const WindowEvent& e : g_programEvents)
    if (e.event == event && e.hwnd == h) return e.ms;
  return -1;
}

// Times are relative to t0: an event at 1500 with t0 1200 gives 300, and one before t0 a negative
// time.
std::vector<Sighting> ProgramEvents::Places(HWND h, double t0) {
  std::vector<Sighting> out;
  for (const WindowEvent& e : g_programEvents)
    if (e.event == EVENT_OBJECT_LOCATIONCHANGE && e.hwnd == h)
      out.push_back({e.ms - t0, BoundsOf(e.rect)});
  return out;
}

// Programs that come with Windows and need no elevation; of WordPad and
// Write (which starts WordPad), the first found.
std::vector<SystemProgram> FindPrograms() {
  std::vector<std::wstring> dirs;
  wchar_t buf[MAX_PATH];
  if (GetSystemDirectoryW(buf, MAX_PATH)) dirs.push_back(buf);
  if (GetWindowsDirectoryW(buf, MAX_PATH)) dirs.push_back(buf);
  if (GetEnvironmentVariableW(L"ProgramFiles", buf, MAX_PATH))
    dirs.push_back(std::wstring(buf) + L"\\Windows NT\\Accessories");
  const std::vector<std::vector<const wchar_t*>> wanted = {
      {L"notepad.exe"}, {L"wordpad.exe", L"write.exe"},
      {L"charmap.exe"}, {L"winver.exe"},
      {L"mspaint.exe"}, {L"calc.exe"}};
  std::vector<SystemProgram> out;
  for (const auto& names : wanted) {
    SystemProgram p;
    p.name = names.front();
    // Names go before folders, so wordpad.exe in any folder wins over write.exe. The first hit
    // fills path, which stops further lookups; with no hit the row keeps the first name and an
    // empty path.
    for (const wchar_t* n : names)
      for (const std::wstring& d : dirs) {
        std::wstring path = d + L"\\" + n;
        if (p.path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
          p.path = path;
          p.name = n;
        }
      }
    p.stub = !p.path.empty() && PackagedStub(p.name, g_major, g_build);
    out.push_back(p);
  }
  return out;
}

}  // namespace check
