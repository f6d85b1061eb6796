// The person's own windows: the top-level windows of other programs open
// before the run, recorded with their places, and at its end put back where
// Kelvaris moved them. Nothing is sent to them but the putting back, which
// waits for nothing, and no event is raised on them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Mapping.h"

namespace check {

class Desk {
 public:
  // Every visible top-level window of another process and its place now.
  void Record();
  // Each recorded window that is elsewhere now: put back where it was when
  // its new place is Kelvaris' mapping of its old one, else left and named.
  // The lines that say so, for the report.
  std::vector<std::wstring> PutBack();

 private:
  struct Window {
    HWND h = nullptr;
    DWORD pid = 0;
    Bounds before;
    int monitor = -1;
    bool zoomed = false, iconic = false;
  };
  std::vector<Window> windows_;
};

}  // namespace check
