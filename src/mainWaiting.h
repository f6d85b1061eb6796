// Windows that wait for something before they are decided or moved: beside
// the handled-window registry, with its habits (the same 32-bit key, emptied
// with it), but never holding a window that the registry holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "Classes.h"
#include "os.h"

// A list of windows, each with a value, keyed by the 32 bits of the handle
// that the registry key writes. It is bounded by the windows that exist, not
// by the destruction events the system raises (Wine raises none): whenever it
// has doubled since it was last swept, the entries of windows that are gone
// are dropped. A sweep asks each entry once, so an entry costs at most two
// such questions on average over its life.
template <typename Value>
class TWindowList : public TComponent {
 public:
  using TComponent::TComponent;

  bool Contains(os::Hwnd h) const { return items_.count(Key(h)) != 0; }
  void Add(os::Hwnd h, const Value& value) {
    items_[Key(h)] = {h, value};
    if (items_.size() >= sweepAt_) Sweep();
  }
  // Removes the window's entry; true, with its value, when there was one.
  bool Take(os::Hwnd h, Value* value = nullptr) {
    const auto it = items_.find(Key(h));
    if (it == items_.end()) return false;
    if (value) *value = it->second.second;
    items_.erase(it);
    return true;
  }
  void Clear() {
    items_.clear();
    sweepAt_ = kFirstSweep;
  }
  // Calls `f(window, value)` for each entry, in no particular order.
  template <typename F>
  void ForEach(F f) const {
    for (const auto& item : items_) f(item.second.first, item.second.second);
  }

 private:
  static constexpr std::size_t kFirstSweep = 64;
  static std::uint32_t Key(os::Hwnd h) { return static_cast<std::uint32_t>(h); }
  void Sweep() {
    for (auto it = items_.begin(); it != items_.end();)
      it = os::IsWindow(it->second.first) ? std::next(it) : items_.erase(it);
    sweepAt_ = items_.size() * 2 > kFirstSweep ? items_.size() * 2 : kFirstSweep;
  }

  std::unordered_map<std::uint32_t, std::pair<os::Hwnd, Value>> items_;
  std::size_t sweepAt_ = kFirstSweep;
};

// Where a maximized window's move stands while its program is asked whether
// it answers. A restore that Kelvaris posted is followed, before the entry is
// dropped, by a posted maximize or by the move and a maximize, unless its
// program hid or minimized the window meanwhile, which a maximize would undo.
enum class AnswerStage {
  Asked,          // still maximized; nothing posted yet
  Restored,       // restored first, since the system told no normal bounds
  RestoredAgain,  // found maximized at that answer, and restored once more
};

// What the move goes on with once the program has answered: what its event
// found (the monitor indexes and the window's owner) and where it stands.
struct PendingMove {
  int WindowIndex = -1;
  int CursorIndex = -1;
  os::Hwnd Owner = 0;
  AnswerStage Stage = AnswerStage::Asked;
};

// No value: the window itself is all there is to remember.
struct Waiting {};
