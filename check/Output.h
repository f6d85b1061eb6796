// The files named for --report and --json: what is at each before the run,
// and the writing of it at the end, whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "Report.h"

namespace check {

// A file named for --report or --json, as it was before the run.
struct NamedFile {
  std::wstring option;  // --report, --json
  std::wstring path;    // full
  Target before;
};

// The identity of an existing file or folder, false where it cannot be opened.
bool IdentityOf(const std::wstring& path, FileId& id);

// What is at `path` now. `error`: the system's error where neither the file
// nor its folder could be opened (no such folder, say), else 0.
Target Inspect(const std::wstring& path, unsigned long& error);

// Whether a file can be made in the named file's folder: a temporary one is
// made there and deleted at once. The system's error, 0 where it can.
unsigned long CanCreateBeside(const NamedFile& f);

// Reads what is at each file and tells why one is not to be written: a
// folder, the Kelvaris at `kelvarisExe`, the check itself, a file the check
// did not write, one file named twice, or a folder where nothing can be
// made. Empty where every one may be written; nothing is written yet.
std::wstring Prepare(std::vector<NamedFile>& files, const std::wstring& kelvarisExe);

// Writes `bytes` to a temporary file beside the named one and renames it
// over it, only where what is there is still what was there before the run
// (nothing, or the same report of the check's). Empty when written, else why not.
std::wstring WriteWhole(const NamedFile& f, const std::string& bytes);

}  // namespace check
