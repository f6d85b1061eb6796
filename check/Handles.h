// The handles KelvarisCheck opens, each owned by one object that closes it.
#pragma once

#include <windows.h>

namespace check {

// A handle the check opened, closed once with its owner.
class Owned {
 public:
  Owned() = default;
  explicit Owned(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Owned() { Reset(); }
  Owned(Owned&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  HANDLE Get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Reset() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// A process the check started: its process and thread handles, each owned.
struct Process {
  Owned process, thread;
  DWORD id = 0;
  HANDLE Handle() const { return process.Get(); }
};

}  // namespace check
