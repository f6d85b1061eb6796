// The registry's list: the index beside its items answers as a scan would,
// through every operation.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "StdCtrls.h"

namespace {

// The first position whose text equals `text` ignoring ASCII case.
int Scan(const std::vector<std::u16string>& items, const std::u16string& text) {
  const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? c - 0x20 : c; };
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].size() != text.size()) continue;
    std::size_t j = 0;
    while (j < text.size() && fold(items[i][j]) == fold(text[j])) ++j;
    if (j == text.size()) return static_cast<int>(i);
  }
  return -1;
}

TEST(RegistryIndex, AnswersAsAScanThroughAddDeleteAndClear) {
  // Few distinct texts, so that duplicates and case variants meet.
  const std::u16string texts[] = {u"500", u"2147483648", u"0",      u"abc", u"ABC",
                                  u"aBc", u"\u00e9",     u"\u00c9", u"",    u"abcd"};
  std::mt19937 rng(5);
  TStrings list;
  std::vector<std::u16string> model;
  for (int step = 0; step < 20000; ++step) {
    const std::u16string& text = texts[rng() % std::size(texts)];
    const unsigned roll = rng() % 100;
    if (roll < 45) {
      EXPECT_EQ(list.Add(text), static_cast<int>(model.size()));
      model.push_back(text);
    } else if (roll < 85) {
      const int index = static_cast<int>(rng() % (model.size() + 2)) - 1;  // some out of range
      list.Delete(index);
      if (index >= 0 && index < static_cast<int>(model.size())) model.erase(model.begin() + index);
    } else if (roll < 87) {
      list.Clear();
      model.clear();
    }
    ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
    for (const std::u16string& probe : texts) {
      ASSERT_EQ(list.IndexOf(probe), Scan(model, probe)) << step;
      ASSERT_EQ(list.Contains(probe), Scan(model, probe) != -1) << step;
    }
  }
}

}  // namespace
