// What KelvarisCheck prints and writes to its report: the table of results
// and its last line. Pure text work, so that it can be tested on its own.
#pragma once

#include <string>
#include <vector>

#include "Mapping.h"

namespace check {

enum class Status { Pass, Fail, Skip };

struct Result {
  std::wstring name;
  Status status = Status::Pass;
  std::vector<std::wstring> details;  // printed indented under the case
};

// "L,T WxH", the form every rectangle of the report takes.
std::wstring Show(const Bounds& b);
std::wstring Show(const Rect& r);

// One line for the table: the case's name padded to a column, then PASS,
// FAIL or SKIP.
std::wstring TableLine(const Result& r);

// "N passed, M failed, K skipped".
std::wstring Summary(const std::vector<Result>& results);

// The exit code for these results: 0 when none failed, 1 otherwise.
int ExitCode(const std::vector<Result>& results);

// The report file's bytes: UTF-8 with a byte-order mark, CRLF line ends
// (Notepad of every Windows shows it right), one line per element.
std::string ReportBytes(const std::vector<std::wstring>& lines);

}  // namespace check
