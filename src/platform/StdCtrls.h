// The list box whose items hold the handled-window registry. It is never shown,
// so it keeps its items in memory only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Classes.h"

class TStrings {
 public:
  // Position of the first item whose whole text equals `text`, ignoring ASCII
  // letter case; -1 when there is none.
  int IndexOf(const std::u16string& text) const;
  // Whether IndexOf would find `text`, in time that does not grow with the list.
  bool Contains(const std::u16string& text) const;
  int Add(const std::u16string& text);  // appends; returns the new position
  void Delete(int index);               // out-of-range positions are ignored
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  const std::u16string& operator[](int index) const { return items_[index]; }

 private:
  // The items in their order, and beside them how many items there are of
  // each upper-cased text; every operation keeps the two in step.
  std::vector<std::u16string> items_;
  std::unordered_map<std::u16string, int> counts_;
};

class TListBox : public TComponent {
 public:
  using TComponent::TComponent;
  TStrings Items;
};
