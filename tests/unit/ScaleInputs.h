// Families of ScaleByRatio inputs for the comparison with the x87 sequence:
// each family aims at one way the rounding can go wrong.
#pragma once

#include <cstdint>
#include <limits>
#include <random>

namespace scaleinputs {

struct Input {
  std::int32_t extent = 0;
  std::int32_t numerator = 0;
  std::int32_t denominator = 0;
};

using Rng = std::mt19937_64;

inline std::int32_t Any(Rng& rng) {
  return static_cast<std::int32_t>(rng());
}

// A magnitude of a random bit length (1..31 bits), so small and large values
// are equally common.
inline std::int32_t Sized(Rng& rng, int maxBits = 31) {
  const int bits = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(maxBits));
  const std::uint32_t top = std::uint32_t{1} << (bits - 1);
  return static_cast<std::int32_t>(top | (static_cast<std::uint32_t>(rng()) & (top - 1)));
}

inline std::int32_t Signed(Rng& rng, std::int32_t magnitude) {
  return (rng() & 1) ? -magnitude : magnitude;
}

inline std::int32_t Limit(Rng& rng) {
  constexpr std::int32_t kValues[] = {std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::min() + 1,
                                      std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::max() - 1,
                                      -1,
                                      1,
                                      0,
                                      1 << 30,
                                      -(1 << 30),
                                      65536,
                                      -65536,
                                      65535};
  return kValues[rng() % (sizeof kValues / sizeof kValues[0])];
}

// Exact ties: e = a*f, d = 2*a*c, n = c*j with f and j odd, so that
// e * n / d = f*j / 2 exactly, while n / d = j / (2a) is inexact unless a is
// a power of two. Then nudged by one on n or d (or left exact), with random
// signs: the cases where the double ratio's error decides the rounding.
inline Input NearHalfway(Rng& rng) {
  for (;;) {
    const std::uint64_t a = static_cast<std::uint64_t>(Sized(rng, 15));
    const std::uint64_t c = static_cast<std::uint64_t>(Sized(rng, 15));
    const std::uint64_t f = static_cast<std::uint64_t>(Sized(rng, 15)) | 1;
    const std::uint64_t j = static_cast<std::uint64_t>(Sized(rng, 15)) | 1;
    const std::uint64_t e = a * f, d = 2 * a * c, n = c * j;
    if (e > 0x7FFFFFFF || d > 0x7FFFFFFE || n > 0x7FFFFFFE) continue;
    Input in{static_cast<std::int32_t>(e), static_cast<std::int32_t>(n),
             static_cast<std::int32_t>(d)};
    switch (rng() % 4) {
      case 0:
        in.numerator += 1;
        break;
      case 1:
        if (in.numerator > 1) in.numerator -= 1;
        break;
      case 2:
        in.denominator += 1;
        break;
      default:
        break;
    }
    in.extent = Signed(rng, in.extent);
    in.numerator = Signed(rng, in.numerator);
    in.denominator = Signed(rng, in.denominator);
    return in;
  }
}

// e * |n / d| = n exactly when e = |d|: a product just below a power of two
// that the last rounding carries over.
inline Input ExtentIsDenominator(Rng& rng) {
  const std::int32_t d = Sized(rng);
  const std::int32_t n = (rng() & 1) ? (1 << (rng() % 31)) : Sized(rng);
  return Input{Signed(rng, d), Signed(rng, n), Signed(rng, d)};
}

// Tiny quotients (n / d below 2^-28) whose product is an exact half: the
// quotient's bits beyond the 96 formed decide its rounding.
inline Input TinyQuotientHalf(Rng& rng) {
  for (;;) {
    const std::uint64_t half = (std::uint64_t{1} << 29) | (rng() & ((std::uint64_t{1} << 29) - 1));
    const std::uint64_t d = 2 * half;                      // in (2^30, 2^31)
    const std::uint64_t n = 1 + 2 * (rng() % 4);           // 1, 3, 5, 7
    const std::uint64_t e = half * (1 + 2 * (rng() % 2));  // d/2 or 3d/2
    if (e > 0x7FFFFFFF) continue;
    return Input{static_cast<std::int32_t>(e), Signed(rng, static_cast<std::int32_t>(n)),
                 Signed(rng, static_cast<std::int32_t>(d))};
  }
}

struct Family {
  const char* name;
  std::uint64_t count;  // in the unit test; the soak runs more
  Input (*make)(Rng&);
  bool mustDifferFromDouble;
};

inline constexpr Family kFamilies[] = {
    {"whole 32-bit range", 3'000'000,
     [](Rng& r) {
       return Input{Any(r), Any(r), Any(r)};
     },
     false},
    {"screen-sized values", 1'500'000,
     [](Rng& r) {
       return Input{1 + static_cast<std::int32_t>(r() % 8192),
                    static_cast<std::int32_t>(r() % 40001) - 20000,
                    1 + static_cast<std::int32_t>(r() % 8192)};
     },
     false},
    {"near halfway", 2'500'000, NearHalfway, true},
    {"random bit lengths, random signs", 1'000'000,
     [](Rng& r) {
       return Input{Signed(r, Sized(r)), Signed(r, Sized(r)), Signed(r, Sized(r))};
     },
     false},
    {"denominator +-1", 1'000'000,
     [](Rng& r) {
       return Input{Any(r), Any(r), (r() & 1) ? 1 : -1};
     },
     false},
    {"extent at the limits", 700'000,
     [](Rng& r) {
       return Input{Limit(r), Any(r), Any(r)};
     },
     false},
    {"numerator or denominator at the limits", 300'000,
     [](Rng& r) {
       return (r() & 1) ? Input{Any(r), Limit(r), Signed(r, Sized(r))}
                        : Input{Any(r), Signed(r, Sized(r)), Limit(r)};
     },
     false},
    {"extent equal to the denominator", 500'000, ExtentIsDenominator, false},
    {"tiny quotient, product an exact half", 500'000, TinyQuotientHalf, true},
    {"zero denominator", 10'000,
     [](Rng& r) {
       return Input{Any(r), Any(r), 0};
     },
     false},
};

}  // namespace scaleinputs
