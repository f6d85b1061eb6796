// Where Kelvaris would put a window: maps the bounds L T W H from the work
// area of the monitor under (FROMX, FROMY) to that of the monitor under
// (TOX, TOY), with the program's own mapping and the real monitors' work
// areas. Prints "L T W H", or "none" when either point is on no monitor.
//
//   mapprobe FROMX FROMY TOX TOY L T W H
#include <cstdio>
#include <cstdlib>

#include "Orvel.h"
#include "Screen.h"
#include "main.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 9) {
    std::fprintf(stderr, "usage: mapprobe FROMX FROMY TOX TOY L T W H\n");
    return 2;
  }
  int v[8];
  for (int i = 0; i < 8; ++i) v[i] = static_cast<int>(std::wcstol(argv[i + 1], nullptr, 10));
  TScreen screen;
  Screen = &screen;
  const int from = MonitorIndexFromPoint({v[0], v[1]});
  const int to = MonitorIndexFromPoint({v[2], v[3]});
  os::Rect source, destination;
  if (from < 0 || to < 0 || !Screen->Monitors(from)->WorkareaRect(source) ||
      !Screen->Monitors(to)->WorkareaRect(destination)) {
    std::printf("none\n");
    return 1;
  }
  const WindowBounds b = MapBoundsToWorkArea(source, destination, {v[4], v[5], v[6], v[7]});
  std::printf("%d %d %d %d\n", b.Left, b.Top, b.Width, b.Height);
  return 0;
}
