// What KelvarisCheck prints and writes to its report: the table of results
// and its last line. Pure text work, so that it can be tested on its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Mapping.h"

namespace check {

// PASS, FAIL, SKIP (the desktop cannot show the case, with the reason) and
// RERUN (someone used the mouse or keyboard during the case, or the cursor
// could not be put where the case needs it: run the check again).
enum class Status { Pass, Fail, Skip, Again };

// The exit codes of KelvarisCheck. 3 is never the check's own: the C
// runtime's abort() ends with it, so a crash must not read as Ctrl-C.
constexpr int kExitPassed = 0;       // a case passed, none failed, nothing to run again
constexpr int kExitFailed = 1;       // a case failed
constexpr int kExitRefused = 2;      // nothing checked: Kelvaris runs, one monitor, no exe
constexpr int kExitAborted = 3;      // not the check's: abort() (a crash of the check)
constexpr int kExitDisturbed = 4;    // none failed, but a case is to be run again
constexpr int kExitNoInput = 5;      // the check's desktop lost the input: run stopped
constexpr int kExitInterrupted = 6;  // stopped by Ctrl-C, Esc or a closed console
constexpr int kExitCheckFault = 7;   // none failed, but the check could not make a window
constexpr int kExitNothing = 8;      // every case skipped: nothing shown either way
constexpr int kExitNotWritten = 9;   // the --report or --json file could not be written

struct Result {
  Result() = default;
  Result(std::wstring id_, std::wstring name_, Status status_,
         std::vector<std::wstring> details_ = {}, std::wstring expected_ = {},
         std::wstring got_ = {})
      : id(std::move(id_)),
        name(std::move(name_)),
        status(status_),
        details(std::move(details_)),
        expected(std::move(expected_)),
        got(std::move(got_)) {}

  std::wstring id;  // short and stable: move-1-2, stay-untitled
  std::wstring name;
  Status status = Status::Pass;
  std::vector<std::wstring> details;  // printed indented under the case
  std::wstring expected, got;         // the window's end, where the case has one
  bool checkFault = false;            // skipped as the check failed, not Kelvaris
};

// "L,T WxH", the form every rectangle of the report takes.
std::wstring Show(const Bounds& b);
std::wstring Show(const Rect& r);

// The verdict's word: PASS, FAIL, SKIP or RERUN.
std::wstring Word(Status s);

// One line for the table: the case's id and name padded to a column, then
// its verdict's word.
std::wstring TableLine(const Result& r);

// "N passed, M failed, K skipped, R to run again".
std::wstring Summary(const std::vector<Result>& results);

// The exit code for these results: failed when one failed, else the
// check's fault when it could not make a window, else disturbed when one is
// to be run again, else nothing shown when none passed, else passed.
int ExitCode(const std::vector<Result>& results);

// The report file's bytes: UTF-8 with a byte-order mark, CRLF line ends
// (Notepad of every Windows shows it right), one line per element.
std::string ReportBytes(const std::vector<std::wstring>& lines);

// One field of the report's header: "Monitor 1", "System".
struct Field {
  std::wstring name, value;
};

// The --json file's bytes (UTF-8, no byte-order mark): an object with
// "header" (each field's name and value, in order), "cases" (one object
// per row: id, name, verdict, expected, got, detail: its lines) and
// "summary" (the last line).
std::string JsonBytes(const std::vector<Field>& header, const std::vector<Result>& results);

// line with every occurrence of the profile folder (matched without regard
// to case, as the file system does, non-ASCII letters too, and only as a
// whole folder: followed by a separator, a quote, a ';' or the end) written
// %USERPROFILE%, so that no path shows the user's name. An empty or too
// short profile changes nothing. The second form takes each name the
// folder has (its long and its 8.3 name).
std::wstring HideProfile(const std::wstring& line, const std::wstring& profile);
std::wstring HideProfile(const std::wstring& line, const std::vector<std::wstring>& profiles);

// A letter in upper case for comparing names without regard to case: the
// letters of Latin (Latin-1 and Extended-A), Greek and Cyrillic, which have
// one upper-case letter each; any other character is itself.
wchar_t Upper(wchar_t c);

// ---- The files named for --report and --json ---------------------------------

// Whether a file beginning with these bytes is a report or JSON file that
// the check wrote: the only existing files it replaces.
bool WrittenByCheck(const std::string& head);

// A file's identity on its volume (GetFileInformationByHandle): the same
// file whatever path names it (short names, case, \\?\).
struct FileId {
  std::uint32_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// What is at a path named for --report or --json, before the run.
struct Target {
  bool exists = false;
  bool folder = false;
  bool readable = true;  // an existing file whose first bytes could be read
  FileId id;             // the file's, where it exists
  FileId parent;         // its folder's
  std::wstring name;     // its last component
  std::string head;      // its first bytes
};

// Why the check does not write there. None: it may (a new file, or a
// report of its own).
enum class Refusal { None, Folder, Kelvaris, Itself, NotReport, Unreadable, Same };

// The refusal for `t`, with the Kelvaris checked and the check's own exe
// (null where they cannot be read) and the other option's file (null where
// there is none).
Refusal Refuse(const Target& t, const FileId* kelvaris, const FileId* self, const Target* other);

// The line that says so: "--report names a folder: PATH".
std::wstring Explain(Refusal r, const std::wstring& option, const std::wstring& path);

}  // namespace check
