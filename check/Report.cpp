/*
 * Turns results into table lines, a summary, an exit code and the bytes of the text and JSON
 * files, and decides whether a file named for output may be written. Text stays in wide strings
 * until AppendText makes UTF-8 of it for both formats. The first line of each format doubles as
 * the mark WrittenByCheck looks for, so what writes it and what recognizes it must change
 * together. Refuse builds on that test, and Explain words its answer. Nothing here touches the
 * disk or keeps state between calls.
 */
#include "Report.h"

#include <cstdint>
#include <string_view>

namespace check {

namespace {

// The first line of every JSON file of the check, and of every report: the
// mark by which an existing file is known as one it may replace. The report
// begins with the first line the check prints, "KelvarisCheck VERSION
// (BITNESS)".
constexpr const char* kJsonMark = "{\"written by\": \"KelvarisCheck\",";
// The three bytes are the byte-order mark ReportBytes writes. The hex escape ends at K only
// because K is no hex digit; a letter from A to F there would be taken into it.
constexpr const char* kReportMark = "\xEF\xBB\xBFKelvarisCheck ";

}  // namespace

std::wstring Show(const Bounds& b) {
  return std::to_wstring(b.left) + L"," + std::to_wstring(b.top) + L" " + std::to_wstring(b.width) +
         L"x" + std::to_wstring(b.height);
}

std::wstring Show(const Rect& r) {
  return Show(BoundsOf(r));
}

std::wstring Word(Status s) {
  switch (s) {
    case Status::Pass:
      return L"PASS";
    case Status::Fail:
      return L"FAIL";
    case Status::Skip:
      return L"SKIP";
    case Status::Again:
      return L"RERUN";
  }
  return L"?";
}

std::wstring TableLine(const Result& r) {
  constexpr size_t kIdColumn = 17, kColumn = 80;
  std::wstring line = r.id;
  // The loop runs at least once, so an id of 17 characters or more is still parted from its name.
  // A shorter one is padded: "start" gets 12 spaces.
  do line += L' ';
  while (line.size() < kIdColumn);
  line += r.name;
  // A line already at 80 characters gets no dots, and its verdict moves to the right.
  line += L' ';
  while (line.size() < kColumn) line += L'.';
  line += L' ';
  line += Word(r.status);
  return line;
}

std::wstring Summary(const std::vector<Result>& results) {
  int passed = 0, failed = 0, skipped = 0, again = 0;
  for (const Result& r : results) {
    if (r.status == Status::Pass) ++passed;
    if (r.status == Status::Fail) ++failed;
    if (r.status == Status::Skip) ++skipped;
    if (r.status == Status::Again) ++again;
  }
  return std::to_wstring(passed) + L" passed, " + std::to_wstring(failed) + L" failed, " +
         std::to_wstring(skipped) + L" skipped, " + std::to_wstring(again) + L" to run again";
}

// Only a failure returns at once; the rest is gathered first, since a later row may still fail. No
// results at all give kExitNothing.
int ExitCode(const std::vector<Result>& results) {
  bool again = false, fault = false, passed = false;
  for (const Result& r : results) {
    if (r.status == Status::Fail) return kExitFailed;
    again = again || r.status == Status::Again;
    fault = fault || r.checkFault;
    passed = passed || r.status == Status::Pass;
  }
  if (fault) return kExitCheckFault;
  if (again) return kExitDisturbed;
  return passed ? kExitPassed : kExitNothing;
}

namespace {

// The lead byte tells the length, and each byte after it carries six bits: U+20AC becomes E2 82
// AC. Surrogates must be resolved by the caller, as AppendText does.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// text in UTF-8; `lineEnds`: CR and LF kept, else dropped.
void AppendText(std::string& out, const std::wstring& line, bool lineEnds) {
  for (size_t i = 0; i < line.size(); ++i) {
    char32_t c = static_cast<char32_t>(static_cast<std::uint32_t>(line[i]));
    if (!lineEnds && (c == L'\r' || c == L'\n')) continue;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < line.size()) {
      char32_t low = static_cast<char32_t>(static_cast<std::uint32_t>(line[i + 1]));
      if (low >= 0xDC00 && low < 0xE000) {
        // Each half of a pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // An unpaired surrogate (a file name can hold one) becomes U+FFFD.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    AppendUtf8(out, c);
  }
}

}  // namespace

// Every line ends in CRLF, the last included. The mark for WrittenByCheck is complete only if the
// caller's first element is the check's title line.
std::string ReportBytes(const std::vector<std::wstring>& lines) {
  std::string out = "\xEF\xBB\xBF";
  for (const std::wstring& line : lines) {
    AppendText(out, line, false);  // the line ends are the file's own
    out += "\r\n";
  }
  return out;
}

// One character always gives one character, so texts that differ only in case have equal lengths,
// which SameText relies on. No locale is consulted.
wchar_t Upper(wchar_t c) {
  auto up = [](unsigned u) { return static_cast<wchar_t>(u); };
  unsigned u = static_cast<unsigned>(c);
  if (u >= L'a' && u <= L'z') return up(u - 0x20);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return up(u - 0x20);  // à-þ, not ÷
  if (u == 0xFF) return up(0x178);                               // ÿ
  // Latin Extended-A pairs its letters upper then lower, with a few odd runs.
  if ((u >= 0x100 && u <= 0x12F) || (u >= 0x132 && u <= 0x137) || (u >= 0x14A && u <= 0x177))
    return up(u & ~1u);
  // Here the upper-case letter is the odd one: 0x13A becomes 0x139, while 0x139 stays.
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return up(u & 1u ? u : u - 1);
  // Final sigma has no capital 0x20 below it, so it takes that of the ordinary sigma.
  if (u >= 0x3B1 && u <= 0x3C9) return up(u == 0x3C2 ? 0x3A3 : u - 0x20);  // α-ω, final σ
  if (u >= 0x430 && u <= 0x44F) return up(u - 0x20);                       // а-я
  if (u >= 0x450 && u <= 0x45F) return up(u - 0x50);                       // ѐ-џ
  return c;
}

namespace {

// Tests whether b stands in a at this position, not whether the two are equal; a caller who needs
// equality compares the lengths too.
bool SameText(const std::wstring& a, size_t at, const std::wstring& b) {
  if (at + b.size() > a.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (Upper(a[at + i]) != Upper(b[i])) return false;
  return true;
}

// The end of the line is tested first, so line[end] is read only within it. This keeps C:\Users\me
// from matching inside C:\Users\men.
bool EndsFolder(const std::wstring& line, size_t end) {
  return end == line.size() ||
         std::wstring_view(L"\\/\" ,);").find(line[end]) != std::wstring_view::npos;
}

}  // namespace

std::wstring HideProfile(const std::wstring& line, const std::wstring& profile) {
  return HideProfile(line, std::vector<std::wstring>{profile});
}

std::wstring HideProfile(const std::wstring& line, const std::vector<std::wstring>& profiles) {
  std::vector<std::wstring> forms;
  // Trailing separators go because EndsFolder looks for one just after the match.
  for (std::wstring p : profiles) {
    while (!p.empty() && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
    // A drive's root (C:) or nothing would hide every path.
    if (p.size() >= 4) forms.push_back(p);
  }
  std::wstring out;
  for (size_t i = 0; i < line.size();) {
    size_t matched = 0;
    // The longest matching form wins, whatever the order of the profiles. The scan then goes on
    // behind the match, so replaced text is not looked at again.
    for (const std::wstring& p : forms)
      if (p.size() > matched && SameText(line, i, p) && EndsFolder(line, i + p.size()))
        matched = p.size();
    if (matched) {
      out += L"%USERPROFILE%";
      i += matched;
    } else {
      out += line[i++];
    }
  }
  return out;
}

namespace {

std::string Utf8(const std::wstring& text) {
  std::string bytes;
  AppendText(bytes, text, true);  // JSON escapes CR and LF, which a detail can hold
  return bytes;
}

std::string JsonString(const std::wstring& text) {
  std::string out = "\"";
  for (char c : Utf8(text)) {
    // Plain char can be signed; without the cast, UTF-8 bytes from 0x80 up would count as below
    // 0x20 and be escaped. A line feed, 10, gets the digits 000a.
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// The mark must stand alone on the first line, as WrittenByCheck compares that whole line. Commas
// go before each element but the first, so empty lists are valid too.
std::string JsonBytes(const std::vector<Field>& header, const std::vector<Result>& results) {
  std::string out = std::string(kJsonMark) + "\n  \"header\": [";
  for (size_t i = 0; i < header.size(); ++i)
    out += std::string(i ? "," : "") + "\n    {\"name\": " + JsonString(header[i].name) +
           ", \"value\": " + JsonString(header[i].value) + "}";
  out += "\n  ],\n  \"cases\": [";
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    out += std::string(i ? "," : "") + "\n    {\"id\": " + JsonString(r.id) +
           ", \"name\": " + JsonString(r.name) + ", \"verdict\": " + JsonString(Word(r.status)) +
           ", \"expected\": " + JsonString(r.expected) + ", \"got\": " + JsonString(r.got) +
           ", \"detail\": [";
    for (size_t d = 0; d < r.details.size(); ++d)
      out += std::string(d ? ", " : "") + JsonString(r.details[d]);
    out += "]}";
  }
  out += "\n  ],\n  \"summary\": " + JsonString(Summary(results)) + "\n}\n";
  return out;
}

// Without a line feed the whole head counts as the first line, so a head cut short within that
// line is not recognized. The CR is dropped because report lines end in CRLF.
bool WrittenByCheck(const std::string& head) {
  std::string first = head.substr(0, head.find('\n'));
  if (!first.empty() && first.back() == '\r') first.pop_back();
  if (first == kJsonMark) return true;
  return first.rfind(kReportMark, 0) == 0 && first.back() == ')' &&
         first.find("-bit") != std::string::npos;
}

Refusal Refuse(const Target& t, const FileId* kelvaris, const FileId* self, const Target* other) {
  if (t.folder) return Refusal::Folder;
  if (t.exists && kelvaris && t.id == *kelvaris) return Refusal::Kelvaris;
  if (t.exists && self && t.id == *self) return Refusal::Itself;
  // Two existing files are compared by identity. Two new ones have none yet, so they are the same
  // when folder and name agree, case aside. One existing and one new file always differ.
  if (other && other->exists == t.exists &&
      (t.exists ? other->id == t.id
                : other->parent == t.parent && other->name.size() == t.name.size() &&
                      SameText(other->name, 0, t.name)))
    return Refusal::Same;
  // This comes before the test of the head, which says nothing about a file that could not be
  // read.
  if (t.exists && !t.readable) return Refusal::Unreadable;
  if (t.exists && !WrittenByCheck(t.head)) return Refusal::NotReport;
  return Refusal::None;
}

// Refusal::None gives an empty line. Same leaves option out, as it concerns both options at once.
std::wstring Explain(Refusal r, const std::wstring& option, const std::wstring& path) {
  switch (r) {
    case Refusal::None:
      break;
    case Refusal::Folder:
      return option + L" names a folder: " + path;
    case Refusal::Kelvaris:
      return option + L" names the Kelvaris to check: " + path;
    case Refusal::Itself:
      return option + L" names KelvarisCheck itself: " + path;
    case Refusal::NotReport:
      return option + L" names " + path +
             L", which is not a file the check wrote: it is left as it is (name a new file)";
    case Refusal::Unreadable:
      return option + L" names " + path +
             L", which cannot be read to tell whether the check wrote it: it is left as it is";
    case Refusal::Same:
      return L"--report and --json name the same file: " + path;
  }
  return L"";
}

}  // namespace check
