#include "StdCtrls.h"

namespace {

char16_t FoldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - 0x20 : c;
}

bool SameTextAscii(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool HasLowerAscii(const std::u16string& text) {
  for (char16_t c : text)
    if (c >= u'a' && c <= u'z') return true;
  return false;
}

// The text that every text equal to it ignoring ASCII case shares.
std::u16string Folded(const std::u16string& text) {
  std::u16string folded = text;
  for (char16_t& c : folded) c = FoldAscii(c);
  return folded;
}

}  // namespace

int TStrings::IndexOf(const std::u16string& text) const {
  if (!Contains(text)) return -1;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameTextAscii(items_[i], text)) return static_cast<int>(i);
  }
  return -1;
}

bool TStrings::Contains(const std::u16string& text) const {
  // Registry keys are digits: most lookups need no folded copy.
  return counts_.contains(HasLowerAscii(text) ? Folded(text) : text);
}

int TStrings::Add(const std::u16string& text) {
  items_.push_back(text);
  ++counts_[Folded(text)];
  return Count() - 1;
}

void TStrings::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  const auto it = counts_.find(Folded(items_[static_cast<size_t>(index)]));
  if (--it->second == 0) counts_.erase(it);
  items_.erase(items_.begin() + index);
}

void TStrings::Clear() {
  items_.clear();
  counts_.clear();
}
