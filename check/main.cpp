// KelvarisCheck.exe: the acceptance check of Kelvaris that anyone runs on
// their own Windows desktop, and the test command runs under Wine.
//
//   KelvarisCheck.exe [PATH\Kelvaris.exe] [--programs | --programs-only]
//                     [--cases ID,...] [--report FILE] [--json FILE]
//   KelvarisCheck.exe --list | --help
//
// It starts Kelvaris itself, makes windows of its own on threads of its own,
// moves the cursor itself, and tells from where each window ends whether
// Kelvaris did what it should. The expected places come from the check's own
// mapping (Mapping.h), not from Kelvaris's code. It ends no program it did
// not start, and of the windows it did not make it moves only those
// Kelvaris moved during the run, back (Desk.h); what it starts runs in a
// job that ends with it. At the end, on Ctrl-C or Esc and on a failure it puts
// the cursor back first, then ends Kelvaris with WM_CLOSE. The files of
// --report and --json are written whole at the end, over nothing or over a
// report of its own only. Exit codes: Report.h. This file holds its options and the
// order of a run; the rooms it uses are named in README.md's Layout.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Agreed.h"
#include "CheckWindows.h"
#include "Console.h"
#include "Desk.h"
#include "KelvarisProcess.h"
#include "Limits.h"
#include "Options.h"
#include "Output.h"
#include "Programs.h"
#include "Report.h"
#include "Run.h"
#include "System.h"

namespace {

using namespace check;

constexpr const wchar_t* kUsage =
    L"usage: KelvarisCheck.exe [PATH\\Kelvaris.exe] [--programs | --programs-only]\n"
    L"       [--cases ID,...] [--report FILE] [--json FILE] [--list] [--help]";

int Usage(const std::wstring& why) {
  if (!why.empty()) Say(L"KelvarisCheck: " + why);
  Say(kUsage);
  return kExitRefused;
}

void Help() {
  Say(kUsage);
  for (const wchar_t* line : {
           L"",
           L"Checks Kelvaris on this desktop (two monitors or more): it starts Kelvaris.exe",
           L"(the one beside it, or PATH), opens windows of its own, moves the mouse cursor",
           L"itself and tells from where each window ends whether Kelvaris moved it as it",
           L"should. It takes about 40 seconds (and about 10 more for each program); do not",
           L"touch the mouse meanwhile. Esc or Ctrl-C stops it. At its end it puts the",
           L"cursor back and ends Kelvaris and every program it started.",
           L"",
           L"  --programs       also starts the system's own programs (Notepad and the like)",
           L"  --programs-only  only those programs (and Kelvaris' start and close)",
           L"  --cases ID,...   only these cases (ids of --list; start and close always run)",
           L"  --list           prints the ids of the cases on this desktop, runs nothing",
           L"  --report FILE    writes the text (UTF-8, CRLF) to FILE",
           L"  --json FILE      writes the header's fields and each case to FILE as JSON",
           L"",
           L"Exit codes: 0 a case passed and none failed, 1 a case failed, 2 refused",
           L"(Kelvaris runs already, fewer than two monitors, no exe, a bad option or file),",
           L"4 a case is to be run again (the mouse or keyboard was used), 5 stopped: the",
           L"desktop lost the mouse and keyboard, 6 stopped by Ctrl-C, Esc or a closed",
           L"console, 7 the check could not make a window of its own, 8 every case was",
           L"skipped, 9 a --report or --json file could not be written. 3 is not the",
           L"check's: it crashed.",
       })
    Say(line);
}

// Every case id this desktop has, in the order of a run.
std::vector<std::wstring> CaseIds(ButtonSize button) {
  std::vector<std::wstring> ids = {L"start"};
  for (const CaseSpec& c : PlanCases(g_monitors, button)) {
    ids.push_back(c.id);
    if (c.kind == Kind::Climb) ids.push_back(L"climb-once");
  }
  ids.push_back(L"second-start");
  for (const SystemProgram& p : FindPrograms())
    if (!p.path.empty() && !p.stub) ids.push_back(ProgramId(p.path));
  ids.push_back(L"close");
  return ids;
}

int Check(int argc, wchar_t** argv) {
  ParsedOptions parsed = ParseOptions(std::vector<std::wstring>(argv + 1, argv + argc));
  if (!parsed.refused.empty()) return Usage(parsed.refused);
  if (parsed.options.help) {
    Help();
    return 0;
  }
  Options o = parsed.options;
  for (std::wstring* path : {&o.exe, &o.report, &o.json})
    if (!path->empty()) *path = FullPath(*path);
  if (o.exe.empty()) o.exe = ModuleDir() + L"\\Kelvaris.exe";
  // Looked at, not opened for writing: a file is written only at the end.
  std::vector<NamedFile> outputs;
  if (!o.report.empty()) outputs.push_back({L"--report", o.report, {}});
  if (!o.json.empty()) outputs.push_back({L"--json", o.json, {}});
  std::wstring refused = Prepare(outputs, o.exe);
  if (!refused.empty()) {
    Say(L"KelvarisCheck: " + refused);
    return kExitRefused;
  }

  wchar_t profile[MAX_PATH * 2];
  DWORD pn = GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH * 2);
  if (pn && pn < MAX_PATH * 2) {
    std::vector<std::wstring> names(1, std::wstring(profile, pn));
    // A path can name it by its 8.3 name or its long one, whichever it was set as.
    for (auto name : {GetShortPathNameW, GetLongPathNameW}) {
      wchar_t other[MAX_PATH * 2];
      DWORD n = name(profile, other, MAX_PATH * 2);
      if (n && n < MAX_PATH * 2) names.emplace_back(other, n);
    }
    HideProfileFolder(std::move(names));
  }
  DetectWine();
  ButtonSize button{GetSystemMetrics(SM_CXSIZE), GetSystemMetrics(SM_CYSIZE)};
  if (o.list) {
    WindowsVersion();  // which programs are stubs
    ReadMonitors();
    for (const std::wstring& id : CaseIds(button)) Say(id);
    return kExitPassed;
  }
  wchar_t self[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring version = FileVersion(std::wstring(self, n));
  Say(L"KelvarisCheck " + version + L" (" + OwnBitness() + L")");
  AddField(L"KelvarisCheck", version + L", " + OwnBitness());
  Header(L"System", WindowsVersion());
  std::wstring elevated = Elevated();
  Header(L"Elevated (as administrator)", elevated.empty() ? L"unknown" : elevated);
  Header(L"Remote session", GetSystemMetrics(SM_REMOTESESSION) ? L"yes" : L"no");
  Header(L"The check's DPI awareness", Describe(AwarenessOfProcess()));

  DWORD attributes = GetFileAttributesW(o.exe.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Say(L"KelvarisCheck: there is no " + o.exe);
    Say(L"Put KelvarisCheck.exe beside Kelvaris.exe, or name Kelvaris.exe on the command line.");
    return kExitRefused;
  }
  Header(L"Kelvaris checked", o.exe);
  std::wstring described = DescribeExe(o.exe);
  Say(L"  " + described);
  AddField(L"Kelvaris' exe", described);
  Owned mutex(OpenMutexW(SYNCHRONIZE, FALSE, kKelvarisMutex));
  DWORD mutexError = mutex ? 0 : GetLastError();
  bool mutexOpened = static_cast<bool>(mutex);
  mutex.Reset();
  if (KelvarisRuns(mutexOpened, mutexError, FindWindowW(kTrayClass, nullptr) != nullptr)) {
    if (mutexError == kErrorAccessDenied)
      Say(L"KelvarisCheck: Kelvaris is running, as administrator (its guard cannot be opened).");
    Say(L"KelvarisCheck: Kelvaris is running. The check needs a fresh start of it (it handles");
    Say(L"each window once): choose 終了 in its tray menu, then run the check again.");
    return kExitRefused;
  }
  ReadMonitors();
  for (size_t i = 0; i < g_monitors.size(); ++i) {
    const Monitor& m = g_monitors[i];
    Header(L"Monitor " + std::to_wstring(i + 1),
           g_monitorNames[i] + L", " + Show(m.area) + L", work area " + Show(m.work) + L", " +
               std::to_wstring(m.dpi) + L" dpi, scale " + std::to_wstring((m.dpi * 100 + 48) / 96) +
               L" %" + (m.primary ? L", primary" : L""));
  }
  Header(L"System DPI", std::to_wstring(g_systemDpi));
  if (g_monitors.size() < 2) {
    Say(L"KelvarisCheck: " + std::to_wstring(g_monitors.size()) +
        L" monitor attached; Kelvaris moves windows between monitors, so the check needs two.");
    return kExitRefused;
  }
  if (!o.cases.empty()) {
    std::vector<std::wstring> ids = CaseIds(button);
    std::wstring unknown;
    for (const std::wstring& id : o.cases)
      if (std::find(ids.begin(), ids.end(), id) == ids.end())
        unknown += (unknown.empty() ? L"" : L", ") + id;
    if (!unknown.empty()) {
      Say(L"KelvarisCheck: no such case on this desktop: " + unknown + L" (--list prints them)");
      return kExitRefused;
    }
  }
  Settings settings;
  settings.button = button;
  BOOL snap = FALSE;
  settings.snapToDefault = SystemParametersInfoW(SPI_GETSNAPTODEFBUTTON, 0, &snap, 0) && snap;
  Header(L"Move the pointer to the default button (SPI_GETSNAPTODEFBUTTON)",
         settings.snapToDefault ? L"on; dialogs are skipped" : L"off");
  std::wstring& movers = settings.otherMovers;
  for (const std::wstring& mover : OtherMovers(ProcessNames()))
    movers += (movers.empty() ? L"" : L", ") + mover;
  Header(L"Other programs that can move new windows",
         movers.empty() ? L"none found" : movers + L"; a failure may be theirs");

  if (o.programs) {
    for (const SystemProgram& p : FindPrograms()) {
      if (p.path.empty())
        Header(L"Program " + p.name, L"not found");
      else if (p.stub)
        Header(L"Program " + p.path,
               L"not run: packaged app (it hands over to an app the check cannot end)");
      else if (o.Wanted(ProgramId(p.path)))
        Header(L"Program " + p.path, PeMachine(p.path));
    }
  }

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CheckWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);

  POINT before{};
  GetCursorPos(&before);
  KeepCursor(before);
  Job kelvarisJob;
  // Before Windows 8 a process in a job cannot be put in another: the check
  // run inside one (by a launcher, a scheduler) holds handles instead. Wine
  // nests jobs whatever version it tells.
  using InJob = BOOL(WINAPI*)(HANDLE, HANDLE, PBOOL);
  auto isInJob = reinterpret_cast<InJob>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsProcessInJob")));
  BOOL inJob = FALSE;
  if ((g_major < 6 || (g_major == 6 && g_minor < 2)) && !g_onWine && isInJob &&
      isInJob(GetCurrentProcess(), nullptr, &inJob) && inJob)
    kelvarisJob.Forgo(ERROR_ACCESS_DENIED);
  // Before Kelvaris starts: any of these it moves is put back at the end.
  Desk desk;
  desk.Record();
  Kelvaris k{o.exe, kelvarisJob, {}, false};
  std::unique_ptr<Run> run;
  std::wstring ending;
  int code = 1;
  try {
    run = std::make_unique<Run>(k, settings, o);
    {
      WindowThread& probe = run->NewThread();
      ShowSource show = DetectShow(probe);
      probe.Finish();
      RaiseShows(show == ShowSource::Check);
      std::wstring said = ShowHeader(show);
      size_t colon = said.find(L": ");
      Header(said.substr(0, colon), said.substr(colon + 2));
    }
    Header(L"Processes",
           kelvarisJob.Usable()
               ? L"Kelvaris and each program the check starts run in a job object that ends them "
                 L"when the check ends, killed too"
               : L"no job object could be had (error " + std::to_wstring(kelvarisJob.Error()) +
                     L", the check runs in a job that forbids one): it holds their handles and "
                     L"ends them by those; a check that is killed leaves them running");
    Say(L"");
    Say(L"The check starts Kelvaris, opens windows of its own on your monitors and moves the");
    Say(L"mouse cursor itself. Do not touch the mouse for about 40 seconds" +
        std::wstring(o.programs ? L" (and about 10 more for each program)." : L"."));
    Say(L"Ctrl-C or Esc stops it; it then puts the cursor back and ends Kelvaris and the");
    Say(L"programs it started.");
    for (int i = kCountdown; i > 0; --i) {
      Say(L"Starting in " + std::to_wstring(i) + L"...");
      Pump(1000);
    }
    double t0 = NowMs();
    Say(L"");
    if (run->StartKelvaris()) run->All();
    Say(L"");
    Say(L"The run took " + Ms(NowMs() - t0) + L".");
    code = ExitCode(run->results);
  } catch (const Interrupted&) {
    // The cleanup below waits too; a second Ctrl-C cuts it short.
    ForgetInterrupt();
    Say(L"");
    Say(ConsoleClosed() ? L"Interrupted: the console was closed."
        : ByEscape()    ? L"Interrupted by Esc."
                        : L"Interrupted by Ctrl-C.");
    code = kExitInterrupted;
  } catch (const InputLost& lost) {
    Say(L"");
    Say(L"Stopped: this desktop does not have the mouse and keyboard (" + lost.why +
        L"): the secure desktop of an elevation prompt or the lock screen, or a disconnected "
        L"remote session. Run the check again at an unlocked desktop.");
    code = kExitNoInput;
  }
  PutCursorBack();
  if (run) run->ReleaseHung();
  ending = k.End();
  if (!ending.empty()) Say(ending);
  double t1 = NowMs();
  if (run) run->EndThreads();
  Say(L"The check's windows closed in " + Ms(NowMs() - t1) + L".");
  for (const std::wstring& line : desk.PutBack()) Say(line);
  // Said as it is: the system can refuse the cursor (a ClipCursor of
  // another program, a secure desktop).
  POINT now{};
  bool read = GetCursorPos(&now) != 0;
  std::wstring at = std::to_wstring(before.x) + L"," + std::to_wstring(before.y);
  if (read && now.x == before.x && now.y == before.y)
    Say(L"The cursor is back at " + at + L".");
  else
    Say(L"The cursor could not be put back at " + at +
        (read ? L": it is at " + std::to_wstring(now.x) + L"," + std::to_wstring(now.y) + L"."
              : L": the system does not say where it is."));
  Say(Summary(run ? run->results : std::vector<Result>{}));
  // The JSON first, so that the report says whether it was written.
  for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
    bool json = it->option == L"--json";
    std::string bytes;
    if (json) {
      std::vector<Result> shown = run ? run->results : std::vector<Result>{};
      for (Result& r : shown) {
        for (std::wstring* t : {&r.name, &r.expected, &r.got}) *t = HideProfile(*t, ProfileNames());
        for (std::wstring& d : r.details) d = HideProfile(d, ProfileNames());
      }
      bytes = JsonBytes(Fields(), shown);
    } else {
      bytes = ReportBytes(Printed());
    }
    std::wstring why = WriteWhole(*it, bytes);
    if (why.empty()) {
      Say((json ? L"JSON: " : L"Report: ") + it->path);
    } else {
      Say(L"KelvarisCheck: could not write " + it->path + L": " + why + L" (exit code " +
          std::to_wstring(kExitNotWritten) + L")");
      code = kExitNotWritten;
    }
  }
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  StartConsole();
  StartShownWatch();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  int code = Check(argc, argv);
  WaitForKeyIfOwnConsole();
  // The threads of the check's windows (one may not answer) end with it.
  ExitProcess(static_cast<UINT>(code));
}
