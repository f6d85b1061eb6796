#include "Options.h"

namespace check {

bool Options::Wanted(const std::wstring& id) const {
  if (id == L"start" || id == L"close") return true;
  if (programsOnly && id.rfind(L"program-", 0) != 0) return false;
  return cases.empty() || cases.count(id) > 0;
}

ParsedOptions ParseOptions(const std::vector<std::wstring>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  auto refuse = [&](std::wstring why) {
    parsed.refused = std::move(why);
    return parsed;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a == L"--programs") {
      o.programs = true;
    } else if (a == L"--report") {
      if (++i >= args.size()) return refuse(L"--report needs a file name");
      o.report = args[i];
    } else if (a == L"--json") {
      if (++i >= args.size()) return refuse(L"--json needs a file name");
      o.json = args[i];
    } else if (a == L"--cases") {
      if (++i >= args.size()) return refuse(L"--cases needs case ids (--list prints them)");
      for (const std::wstring& id : SplitIds(args[i])) o.cases.insert(id);
      if (o.cases.empty()) return refuse(L"--cases needs case ids (--list prints them)");
    } else if (a == L"--programs-only") {
      o.programs = o.programsOnly = true;
    } else if (a == L"--list") {
      o.list = true;
    } else if (a == L"--help" || a == L"-h" || a == L"/?") {
      o.help = true;
      return parsed;
    } else if (!a.empty() && a[0] == L'-') {
      return refuse(L"unknown option " + a);
    } else if (o.exe.empty()) {
      o.exe = a;
    } else {
      return refuse(L"more than one program to check: " + a);
    }
  }
  for (const std::wstring& id : o.cases)
    if (id.rfind(L"program-", 0) == 0) o.programs = true;
  return parsed;
}

std::vector<std::wstring> SplitIds(const std::wstring& list) {
  std::vector<std::wstring> out;
  std::wstring id;
  for (wchar_t c : list + L",") {
    if (c != L',') {
      id += c;
    } else if (!id.empty()) {
      out.push_back(id);
      id.clear();
    }
  }
  return out;
}

}  // namespace check
