// The text helpers, the registry's list and a window's title and class name
// as the filter and the identity read them: texts with NULs, unpaired
// surrogates, blanks and 10,000 units.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Orvel.h"
#include "Sim.h"
#include "StdCtrls.h"
#include "main.h"

using simdesk::sim;

namespace {

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_text: %s\n", what);
    std::abort();
  }
}

// A text of one of the shapes hostile windows give.
std::u16string TakeText(FuzzedDataProvider& in) {
  const int shape = in.ConsumeIntegralInRange<int>(0, 3);
  std::u16string unit;
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 40);
  for (std::size_t i = 0; i < n && in.remaining_bytes() >= 2; ++i) {
    // Half of the units from a small alphabet: NUL, blanks, controls,
    // surrogates, letters of both cases; the rest anything at all.
    static const char16_t kAlphabet[] = {u'\0',  u' ', u'\t', u'\x1F', 0xD800, 0xDC00, 0xDBFF,
                                         0xDFFF, u'a', u'Z',  u'0',    u'9',   0x505C, 0xFFFF};
    unit.push_back(
        in.ConsumeBool()
            ? kAlphabet[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kAlphabet) - 1)]
            : in.ConsumeIntegral<char16_t>());
  }
  switch (shape) {
    case 0:
      return unit;
    case 1: {  // long: the pattern repeated to 10,000 units
      std::u16string text;
      if (unit.empty()) unit = u"x";
      while (text.size() < 10000) text += unit;
      text.resize(10000);
      return text;
    }
    case 2:  // blanks and controls only
      for (char16_t& c : unit) c = static_cast<char16_t>(c % 0x21);
      return unit;
    default:  // a NUL inside an ordinary text
      return u"Editor" + unit + std::u16string(1, u'\0') + u"hidden";
  }
}

void CheckCuts(const std::u16string& text) {
  const std::u16string cut = CutAtNul(text);
  Expect(text.compare(0, cut.size(), cut) == 0, "CutAtNul is no prefix");
  Expect(cut.find(u'\0') == std::u16string::npos, "CutAtNul kept a NUL");
  Expect(cut.size() == text.size() || text[cut.size()] == u'\0', "CutAtNul cut before the NUL");
  const std::u16string trimmed = CutAtNulTrimRight(text);
  Expect(cut.compare(0, trimmed.size(), trimmed) == 0, "trimmed text is no prefix of the cut");
  Expect(trimmed.empty() || trimmed.back() > u' ', "trimmed text ends in a blank");
  for (std::size_t i = trimmed.size(); i < cut.size(); ++i)
    Expect(cut[i] <= u' ', "trimming took more than blanks");
}

void CheckRegistryKey(std::uint64_t handle) {
  const std::u16string key = RegistryKey(static_cast<std::uintptr_t>(handle));
  Expect(!key.empty() && key.size() <= 10, "registry key length");
  Expect(key.size() == 1 || key[0] != u'0', "registry key with a leading zero");
  std::uint64_t value = 0;
  for (char16_t c : key) {
    Expect(c >= u'0' && c <= u'9', "registry key with a non-digit");
    value = value * 10 + (c - u'0');
  }
  Expect(value == static_cast<std::uint32_t>(handle), "registry key names another value");
}

char16_t Fold(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}
bool SameText(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

void CheckList(FuzzedDataProvider& in) {
  TStrings list;
  std::vector<std::u16string> model;
  while (in.remaining_bytes() > 0 && model.size() < 64) {
    const int op = in.ConsumeIntegralInRange<int>(0, 3);
    if (op == 0) {
      const std::u16string t = TakeText(in).substr(0, 8);
      Expect(list.Add(t) == static_cast<int>(model.size()), "Add gave another position");
      model.push_back(t);
    } else if (op == 1) {
      const int i = in.ConsumeIntegralInRange<int>(-2, static_cast<int>(model.size()) + 1);
      list.Delete(i);
      if (i >= 0 && i < static_cast<int>(model.size())) model.erase(model.begin() + i);
    } else {
      const std::u16string t = TakeText(in).substr(0, 8);
      int want = -1;
      for (std::size_t i = 0; i < model.size() && want < 0; ++i)
        if (SameText(model[i], t)) want = static_cast<int>(i);
      Expect(list.IndexOf(t) == want, "IndexOf differs from a whole-text, ASCII-caseless search");
    }
    Expect(list.Count() == static_cast<int>(model.size()), "Count differs");
  }
}

// The title and class name as the filter and the identity read them, through
// a 260-unit buffer.
void CheckWindowTexts(FuzzedDataProvider& in) {
  UnloadProcessStatusLibrary();
  simdesk::Reset();
  simdesk::Window w;
  w.style = os::WS_VISIBLE | os::WS_CAPTION;
  w.title = TakeText(in);
  w.className = TakeText(in);
  w.iconic = in.ConsumeBool();
  w.rect = {10, 10, 400, 300};
  w.pid = 7;
  if (in.ConsumeBool()) w.title = u"Program Manager";
  const os::Hwnd h = sim().AddWindow(w);

  const std::u16string shownTitle = CutAtNul(w.title.substr(0, 259));
  const bool candidate = !w.title.empty() && !w.iconic && shownTitle != u"Program Manager";
  Expect(IsCandidateWindow(h) == candidate, "IsCandidateWindow on a hostile title");

  const WindowIdentity id = GetWindowIdentity(h);
  if (w.title.empty()) {
    Expect(id.Title.empty() && id.ClassName.empty(), "identity of a window without a title");
  } else {
    Expect(id.Title == CutAtNulTrimRight(w.title.substr(0, 259)), "identity title");
    Expect(id.ClassName == CutAtNulTrimRight(w.className.substr(0, 259)), "identity class name");
  }
  Expect(id.ImagePath.empty(), "an image path for a process that does not exist");
  Expect(sim().openHandles.empty(), "a handle left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      CheckCuts(TakeText(in));
      break;
    case 1:
      CheckRegistryKey(in.ConsumeIntegral<std::uint64_t>());
      break;
    case 2:
      CheckList(in);
      break;
    default:
      CheckWindowTexts(in);
      break;
  }
  // Each input frees what it allocated, so libFuzzer's leak check has
  // nothing to look into unless something really leaked.
  UnloadProcessStatusLibrary();
  simdesk::Reset();
  return 0;
}
