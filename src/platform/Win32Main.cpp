// The process entry: a GUI program with a Unicode entry point. The command
// line and the show command are ignored.
#include <cstdlib>

#include "Kelvaris.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return KelvarisMain();
}

// The run time's default handler for an unhandled C++ exception prints the
// exception's demangled type to a console this GUI program does not have; it
// would bring the demangler and a third of the file's size with it. The
// program ends the same way, without the text.
namespace __gnu_cxx {
// The reserved name is the point: it replaces the run time's own definition.
void __verbose_terminate_handler() {  // NOLINT(bugprone-reserved-identifier)
  std::abort();
}
}  // namespace __gnu_cxx
