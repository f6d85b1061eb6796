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

}  // namespace

int TStrings::IndexOf(const std::u16string& text) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameTextAscii(items_[i], text)) return static_cast<int>(i);
  }
  return -1;
}

int TStrings::Add(const std::u16string& text) {
  items_.push_back(text);
  return Count() - 1;
}

void TStrings::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}
