// The examples of position and size that the users' guides and README.md
// give are the mapping's own results: each example here is computed by
// MapBoundsToWorkArea and must stand, with those numbers, in every document
// it names; and every size or position that those documents state in their
// prose is one of the examples' numbers, so a guide cannot state a number
// that no example computes.
#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main.h"

namespace {

const std::string kEnGuide = "docs/user-readme.txt";
const std::string kJaGuide = "docs/user-readme-ja.txt";
const std::string kReadme = "README.md";

std::string Read(const std::string& path) {
  std::ifstream in(std::string(KELVARIS_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool NonAscii(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

// Wrapped lines read as one text, as scripts/guides-check.sh reads them: a
// line break between two Japanese characters is nothing, any other run of
// white space is one space.
std::string Flatten(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    bool newline = false;
    while (end < raw.size() &&
           (raw[end] == ' ' || raw[end] == '\t' || raw[end] == '\r' || raw[end] == '\n')) {
      newline = newline || raw[end] == '\n';
      ++end;
    }
    const bool joined =
        newline && !out.empty() && NonAscii(out.back()) && end < raw.size() && NonAscii(raw[end]);
    if (!joined) out += ' ';
    i = end;
  }
  return out;
}

// Spaces beside a Japanese character are left out on both sides of a
// comparison, so that where a line breaks never matters.
std::string Compact(const std::string& t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool besideJapanese =
        (!out.empty() && NonAscii(out.back())) || (i + 1 < t.size() && NonAscii(t[i + 1]));
    if (t[i] == ' ' && besideJapanese) continue;
    out += t[i];
  }
  return out;
}

// The part of README.md from `from` up to the next heading of that level or
// above.
std::string Section(const std::string& text, const std::string& from) {
  const std::size_t at = text.find("\n" + from + "\n");
  if (at == std::string::npos) return {};
  const std::string level = from.substr(0, from.find(' ') + 1);
  std::size_t end = at + 1 + from.size();
  for (;;) {
    end = text.find("\n#", end);
    if (end == std::string::npos) return text.substr(at);
    const std::size_t hashes = text.find_first_not_of('#', end + 1) - (end + 1);
    if (hashes + 1 <= level.size()) return text.substr(at, end - at);
    ++end;
  }
}

// The prose the examples live in: both guides whole, and README.md's
// Japanese section, its description and "How it decides".
std::vector<std::pair<std::string, std::string>> Documents() {
  const std::string readme = Read(kReadme);
  return {{kEnGuide, Flatten(Read(kEnGuide))},
          {kJaGuide, Flatten(Read(kJaGuide))},
          {kReadme, Flatten(Section(readme, "## 日本語") + Section(readme, "## What it does") +
                            Section(readme, "## How it decides"))}};
}

struct Monitor {
  std::int32_t width, height;  // the screen, as people name a monitor
  os::Rect work;
};

// Real desks: the taskbar 40 pixels high at the bottom of the main display,
// none on the others.
constexpr Monitor kLaptop{1366, 768, {0, 0, 1366, 728}};
constexpr Monitor kRightOfLaptop{1920, 1080, {1366, 0, 3286, 1080}};
constexpr Monitor kMainBare{1920, 1080, {0, 0, 1920, 1080}};
constexpr Monitor kMain{1920, 1080, {0, 0, 1920, 1040}};
constexpr Monitor kRightQhd{2560, 1440, {1920, 0, 4480, 1440}};
constexpr Monitor kRightSame{1920, 1080, {1920, 0, 3840, 1080}};
constexpr Monitor kRightSxga{1280, 1024, {1920, 0, 3200, 1024}};

struct Phrase {
  std::string document;
  // The sentence as the document has it, with {L}, {T}, {W} and {H} for the
  // mapped bounds and {OFF} for how far the window's left edge lies left of
  // the destination's.
  std::string text;
};

struct Example {
  const char* what;
  Monitor source, destination;
  WindowBounds bounds;
  std::vector<Phrase> phrases;
};

const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = {
      {"a right-anchored window lands partly off the screen",
       kRightOfLaptop,
       kLaptop,
       {1400, 40, 800, 500},
       {{kEnGuide,
         "a window of 800x500 that opens at 1400,40 on the monitor at the right is moved to "
         "{L},{T} at {W}x{H}, its left {OFF} pixels off the screen"},
        {kJaGuide,
         "右のモニターの 1400,40 に開いた 800×500 のウィンドウは、ノートパソコンの {L},{T} に "
         "{W}×{H} で置かれ、左の {OFF} ピクセルが画面の外に出ます"},
        {kReadme,
         "a window at 1400,40 of 800x500 on the monitor at the right lands at {L},{T} at "
         "{W}x{H}, {OFF} pixels off the laptop's left edge"}}},
      {"the same aspect keeps the shape",
       kMainBare,
       kRightQhd,
       {100, 100, 800, 600},
       {{kEnGuide,
         "from a 1920x1080 monitor to a 2560x1440 one, an 800x600 window becomes {W}x{H}"},
        {kJaGuide,
         "タスク バーのない 1920×1080 のモニターから 2560×1440 のモニターへ移動すると、"
         "800×600 のウィンドウは {W}×{H} になります"}}},
      {"a taskbar changes the aspect of the work area",
       kMain,
       kRightQhd,
       {100, 100, 800, 600},
       {{kEnGuide, "from the one with the taskbar, the same window becomes {W}x{H}"},
        {kJaGuide,
         "高さ 40 ピクセルのタスク バーがある 1920×1080 のモニターから移動すると、800×600 の"
         "ウィンドウは、2560×1440 のモニターへなら {W}×{H} に"}}},
      {"two monitors of one size, the taskbar on one",
       kMain,
       kRightSame,
       {100, 100, 800, 600},
       {{kEnGuide, "and onto a second 1920x1080 monitor without a taskbar, {W}x{H}"},
        {kJaGuide, "タスク バーのない同じ 1920×1080 のモニターへなら {W}×{H} になります"}}},
      {"left- and top-anchored from the main display",
       kMain,
       kRightSxga,
       {100, 50, 800, 600},
       {{kReadme,
         "a window at 100,50 of 800x600 on a 1920x1080 main display with its taskbar lands at "
         "{L},{T} at {W}x{H} on a 1280x1024 monitor at its right"}}},
  };
  return examples;
}

std::string Replace(std::string text, const std::string& key, std::int64_t value) {
  for (std::size_t at; (at = text.find(key)) != std::string::npos;)
    text.replace(at, key.size(), std::to_string(value));
  return text;
}

std::string Fill(const Phrase& p, const Example& e, const WindowBounds& mapped) {
  std::string t = Replace(p.text, "{L}", mapped.Left);
  t = Replace(t, "{T}", mapped.Top);
  t = Replace(t, "{W}", mapped.Width);
  t = Replace(t, "{H}", mapped.Height);
  return Replace(t, "{OFF}", std::int64_t{e.destination.work.Left} - mapped.Left);
}

TEST(GuideExamples, EachStandsInItsDocumentsWithTheMappingsNumbers) {
  const auto documents = Documents();
  for (const Example& e : Examples()) {
    const WindowBounds mapped = MapBoundsToWorkArea(e.source.work, e.destination.work, e.bounds);
    EXPECT_TRUE(LandsOn(mapped, e.destination.work)) << e.what << ": the window would stay";
    for (const Phrase& p : e.phrases) {
      const std::string want = Fill(p, e, mapped);
      bool found = false;
      for (const auto& [name, text] : documents)
        if (name == p.document) found = Compact(text).find(Compact(want)) != std::string::npos;
      EXPECT_TRUE(found) << e.what << ": " << p.document << " does not say \"" << want << "\"";
    }
  }
}

// Every "WxH" and "L,T" of the documents' prose, and the numbers that the
// examples give for them.
std::set<std::string> Stated(const std::string& text) {
  static const std::regex number(R"((-?[0-9]+) ?(x|×|,) ?(-?[0-9]+))");
  std::set<std::string> stated;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it) {
    const std::string separator = (*it)[2];
    // "7, 8" and "96, 144" are lists; a position is written without a space.
    if (separator == "," && (*it)[0].str().find(' ') != std::string::npos) continue;
    stated.insert((*it)[1].str() + (separator == "," ? "," : "x") + (*it)[3].str());
  }
  return stated;
}

std::set<std::string> Computed() {
  std::set<std::string> known;
  auto size = [&](std::int64_t w, std::int64_t h) {
    known.insert(std::to_string(w) + "x" + std::to_string(h));
  };
  auto place = [&](std::int64_t l, std::int64_t t) {
    known.insert(std::to_string(l) + "," + std::to_string(t));
  };
  for (const Example& e : Examples()) {
    const WindowBounds mapped = MapBoundsToWorkArea(e.source.work, e.destination.work, e.bounds);
    for (const Monitor& m : {e.source, e.destination}) {
      size(m.width, m.height);
      size(std::int64_t{m.work.Right} - m.work.Left, std::int64_t{m.work.Bottom} - m.work.Top);
    }
    for (const Monitor& m : {e.source, e.destination}) place(m.work.Left, m.work.Top);
    size(e.bounds.Width, e.bounds.Height);
    size(mapped.Width, mapped.Height);
    place(e.bounds.Left, e.bounds.Top);
    place(mapped.Left, mapped.Top);
  }
  return known;
}

TEST(GuideExamples, EveryStatedSizeAndPositionIsAnExamples) {
  const std::set<std::string> known = Computed();
  for (const auto& [name, text] : Documents()) {
    ASSERT_FALSE(text.empty()) << name << " was not read";
    for (const std::string& s : Stated(text))
      EXPECT_TRUE(known.count(s) == 1) << name << " states " << s << ", which no example gives";
  }
}

// The scan itself: it must see a number however a guide writes it, and read
// wrapped Japanese as one text.
TEST(GuideExamples, TheScanSeesEveryForm) {
  EXPECT_EQ(Stated("a 533x569 window, 800 x 600, 1067×800, at -207,27; Vista, 7, 8"),
            (std::set<std::string>{"533x569", "800x600", "1067x800", "-207,27"}));
  EXPECT_EQ(Flatten("右の\r\n    モニター and\n  more"), "右のモニター and more");
}

}  // namespace
