// The process entry: a GUI program with a Unicode entry point. The command
// line and the show command are ignored.
#include "Kelvaris.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return KelvarisMain();
}
