// Work-area mapping: a window's bounds scaled from one work area to another.
//
// ScaleByRatio reproduces, bit for bit, this x87 sequence at 64-bit precision
// with round-to-nearest-even:
//   q = numerator / denominator      (rounded to a 64-bit significand)
//   r = |q| stored as a double       (rounded again, to 53 bits)
//   p = extent * r                   (rounded to a 64-bit significand)
//   result = low 32 bits of p rounded to an int64, ties to even
// It is done in integer arithmetic so that the answer does not depend on the
// compiler's long double (64-bit on MSVC-style targets), on SSE versus x87,
// or on an FPU control word that a DLL injected into the process may change.
#include <bit>
#include <cstdint>

#include "Wrap32.h"
#include "main.h"

namespace {

// A 128-bit unsigned integer, as two halves (no __int128 on 32-bit targets).
struct U128 {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

int BitLength(U128 x) {
  if (x.hi != 0) return 128 - std::countl_zero(x.hi);
  return 64 - std::countl_zero(x.lo);
}

// x >> n for 0 <= n < 128, the low 64 bits of it.
std::uint64_t ShiftRightLow(U128 x, int n) {
  if (n == 0) return x.lo;
  if (n < 64) return (x.lo >> n) | (x.hi << (64 - n));
  return x.hi >> (n - 64);
}

// Whether any of the lowest n bits of x is set, 0 <= n <= 128.
bool AnyLowBits(U128 x, int n) {
  if (n <= 0) return false;
  if (n < 64) return (x.lo & ((std::uint64_t{1} << n) - 1)) != 0;
  if (x.lo != 0) return true;
  if (n == 64) return false;
  if (n < 128) return (x.hi & ((std::uint64_t{1} << (n - 64)) - 1)) != 0;
  return x.hi != 0;
}

bool Bit(U128 x, int n) {
  return n < 64 ? ((x.lo >> n) & 1) != 0 : ((x.hi >> (n - 64)) & 1) != 0;
}

U128 Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  U128 r;
  r.lo = (middle << 32) | (p00 & 0xFFFFFFFFu);
  r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  return r;
}

// value = significand * 2^exponent
struct Binary {
  std::uint64_t significand = 0;
  int exponent = 0;
};

// Rounds x * 2^exponent (x nonzero; `sticky` stands for nonzero bits below
// x's lowest one) to `bits` significant bits (1..64), to nearest, ties to even.
Binary RoundSignificant(U128 x, int exponent, bool sticky, int bits) {
  const int drop = BitLength(x) - bits;
  if (drop <= 0) return {x.lo, exponent};  // fits; callers pass no sticky bits then
  std::uint64_t significand = ShiftRightLow(x, drop);
  const bool half = Bit(x, drop - 1);
  const bool below = sticky || AnyLowBits(x, drop - 1);
  int shift = drop;
  if (half && (below || (significand & 1) != 0)) {
    ++significand;
    const bool carried = bits == 64 ? significand == 0 : significand >> bits != 0;
    if (carried) {  // 1.11..1 rounded up to 10.00..0
      significand = std::uint64_t{1} << (bits - 1);
      ++shift;
    }
  }
  return {significand, exponent + shift};
}

// a / b (b != 0) to a 64-bit significand. The quotient is formed with 96
// fraction bits, enough for a 64-bit significand, its rounding bit and a
// sticky bit even for the smallest quotient 1 / 2^31.
Binary Divide(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t d = b;
  std::uint64_t rest = a;
  std::uint32_t digits[4];
  digits[0] = static_cast<std::uint32_t>(rest / d);  // < 2^32: a, b < 2^32
  rest %= d;
  for (int i = 1; i < 4; ++i) {
    rest <<= 32;  // rest < d <= 2^32 - 1, so this stays below 2^64
    digits[i] = static_cast<std::uint32_t>(rest / d);
    rest %= d;
  }
  U128 x;
  x.hi = (std::uint64_t{digits[0]} << 32) | digits[1];
  x.lo = (std::uint64_t{digits[2]} << 32) | digits[3];
  return RoundSignificant(x, -96, rest != 0, 64);
}

// |v| as unsigned; |INT32_MIN| fits.
std::uint32_t Magnitude(std::int32_t v) {
  const std::uint32_t u = static_cast<std::uint32_t>(v);
  return v < 0 ? 0u - u : u;
}

// v / 2^k rounded to nearest, ties to even (k >= 1).
std::uint64_t RoundShiftRight(std::uint64_t v, int k) {
  if (k > 64) return 0;  // v / 2^k < 1/2
  const std::uint64_t whole = k == 64 ? 0 : v >> k;
  const std::uint64_t half = std::uint64_t{1} << (k - 1);
  const std::uint64_t part = k == 64 ? v : v & ((std::uint64_t{1} << k) - 1);
  return (part > half || (part == half && (whole & 1) != 0)) ? whole + 1 : whole;
}

}  // namespace

std::int32_t ScaleByRatio(std::int32_t extent, std::int32_t numerator, std::int32_t denominator) {
  // x87 gives ±inf (or NaN for 0/0) here, then the int64 "indefinite"
  // 0x8000000000000000, whose low 32 bits are 0; the caller never maps from
  // an empty work area anyway.
  if (denominator == 0) return 0;
  const std::uint32_t e = Magnitude(extent);
  const std::uint32_t n = Magnitude(numerator);
  if (e == 0 || n == 0) return 0;

  const Binary quotient = Divide(n, Magnitude(denominator));
  const Binary ratio =
      RoundSignificant(U128{0, quotient.significand}, quotient.exponent, false, 53);
  const Binary product =
      RoundSignificant(Multiply(e, ratio.significand), ratio.exponent, false, 64);

  // |product| <= 2^31 * 2^31, so the int64 rounding never overflows.
  const std::uint64_t rounded = product.exponent >= 0
                                    ? product.significand << product.exponent
                                    : RoundShiftRight(product.significand, -product.exponent);
  const std::uint64_t signedResult = extent < 0 ? 0 - rounded : rounded;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(signedResult));
}

WindowBounds MapBoundsToWorkArea(const os::Rect& source, const os::Rect& destination,
                                 const WindowBounds& bounds) {
  const std::int32_t sw = Sub(source.Right, source.Left);
  const std::int32_t sh = Sub(source.Bottom, source.Top);
  const std::int32_t dw = Sub(destination.Right, destination.Left);
  const std::int32_t dh = Sub(destination.Bottom, destination.Top);
  // The anchor test compares the screen coordinate itself with half the
  // extent, not the offset within the work area.
  const std::int32_t hw = sw / 2;
  const std::int32_t hh = sh / 2;

  WindowBounds result;
  if (bounds.Left < hw) {
    result.Left = Add(destination.Left, ScaleByRatio(dw, Sub(bounds.Left, source.Left), sw));
  } else {
    const std::int32_t gap = Sub(Sub(source.Right, bounds.Width), bounds.Left);
    result.Left = Sub(Sub(destination.Right, ScaleByRatio(dw, gap, sw)), bounds.Width);
  }
  if (bounds.Top < hh) {
    result.Top = Add(destination.Top, ScaleByRatio(dh, Sub(bounds.Top, source.Top), sh));
  } else {
    const std::int32_t gap = Sub(Sub(source.Bottom, bounds.Height), bounds.Top);
    result.Top = Sub(Sub(destination.Bottom, ScaleByRatio(dh, gap, sh)), bounds.Height);
  }
  result.Width = ScaleByRatio(dw, bounds.Width, sw);
  result.Height = ScaleByRatio(dh, bounds.Height, sh);
  return result;
}
