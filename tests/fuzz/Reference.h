// References the fuzzers compare the program with, written independently of
// it: the mapping's formula in 64-bit arithmetic over the FPU's own
// ScaleByRatio, and the geometry of rectangles.
#pragma once

#include <cstdint>

#include "X87Reference.h"
#include "main.h"
#include "os.h"

namespace reference {

// The low 32 bits of a 64-bit value, as the platform's integers wrap.
inline std::int32_t Low32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

inline std::int32_t Scale(std::int32_t extent, std::int32_t numerator, std::int32_t denominator) {
  return x87::ScaleByRatio(extent, numerator, denominator);
}

inline WindowBounds Map(const os::Rect& s, const os::Rect& d, const WindowBounds& b) {
  const std::int32_t sw = Low32(std::int64_t{s.Right} - s.Left);
  const std::int32_t sh = Low32(std::int64_t{s.Bottom} - s.Top);
  const std::int32_t dw = Low32(std::int64_t{d.Right} - d.Left);
  const std::int32_t dh = Low32(std::int64_t{d.Bottom} - d.Top);
  WindowBounds r;
  if (b.Left < sw / 2) {
    r.Left = Low32(std::int64_t{d.Left} + Scale(dw, Low32(std::int64_t{b.Left} - s.Left), sw));
  } else {
    const std::int32_t gap = Low32(std::int64_t{s.Right} - b.Width - b.Left);
    r.Left = Low32(std::int64_t{d.Right} - Scale(dw, gap, sw) - b.Width);
  }
  if (b.Top < sh / 2) {
    r.Top = Low32(std::int64_t{d.Top} + Scale(dh, Low32(std::int64_t{b.Top} - s.Top), sh));
  } else {
    const std::int32_t gap = Low32(std::int64_t{s.Bottom} - b.Height - b.Top);
    r.Top = Low32(std::int64_t{d.Bottom} - Scale(dh, gap, sh) - b.Height);
  }
  r.Width = Scale(dw, b.Width, sw);
  r.Height = Scale(dh, b.Height, sh);
  return r;
}

// Whether bounds and a rectangle share a pixel, in exact arithmetic.
inline bool Overlaps(const WindowBounds& b, const os::Rect& r) {
  const std::int64_t right = std::int64_t{b.Left} + b.Width;
  const std::int64_t bottom = std::int64_t{b.Top} + b.Height;
  return b.Width > 0 && b.Height > 0 && b.Left < r.Right && right > r.Left && b.Top < r.Bottom &&
         bottom > r.Top;
}

}  // namespace reference
