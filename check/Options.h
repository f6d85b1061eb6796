// KelvarisCheck's command line: what it is asked to check, and which
// cases. Pure, so that it can be tested on its own.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace check {

struct Options {
  std::wstring exe;              // as given; empty: the one beside the check
  bool programs = false;         // --programs, --programs-only or a program's id in --cases
  bool programsOnly = false;     // --programs-only
  bool list = false;             // --list
  bool help = false;             // --help, -h or /?: nothing else is read
  std::wstring report, json;     // as given
  std::set<std::wstring> cases;  // --cases; empty: every case

  // Whether the case is to run. Kelvaris' start and close frame every run.
  bool Wanted(const std::wstring& id) const;
};

// The arguments after the program's name, read in order. `refused` says
// why they are not taken (the usage follows it), empty when they are.
struct ParsedOptions {
  Options options;
  std::wstring refused;
};
ParsedOptions ParseOptions(const std::vector<std::wstring>& args);

// The selection of --cases: "a,b,,c" into its ids, empty ones dropped.
std::vector<std::wstring> SplitIds(const std::wstring& list);

}  // namespace check
