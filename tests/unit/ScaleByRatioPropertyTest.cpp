// ScaleByRatio against the FPU itself, on many inputs of every kind that
// matters: the integer rounding must agree with the x87 sequence bit for bit.
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "ScaleInputs.h"
#include "X87Reference.h"
#include "main.h"

#ifdef KELVARIS_HAVE_X87_REFERENCE

namespace {

TEST(ScaleByRatioProperty, ReferenceIsTheExtendedSequenceNotPlainDouble) {
  // The documented ties tell the two apart; if the reference were computed in
  // doubles (or at 53-bit precision) the comparison below would prove nothing.
  struct Tie {
    std::int32_t e, n, d, extended, plainDouble;
  };
  constexpr Tie kTies[] = {
      {1920, 11, 1280, 17, 16}, {1920, 41, 1280, 61, 61}, {1040, 8, 1280, 7, 6}};
  for (const Tie& t : kTies) {
    EXPECT_EQ(x87::ScaleByRatio(t.e, t.n, t.d), t.extended) << t.e << "," << t.n << "," << t.d;
    EXPECT_EQ(x87::DoubleScaleByRatio(t.e, t.n, t.d), t.plainDouble)
        << t.e << "," << t.n << "," << t.d;
  }
}

TEST(ScaleByRatioProperty, MatchesX87OnTenMillionInputs) {
  std::mt19937_64 rng(0x4B656C7661726973ull);  // fixed: a failure is reproducible
  std::uint64_t total = 0;
  for (const scaleinputs::Family& family : scaleinputs::kFamilies) {
    std::uint64_t mismatches = 0;
    std::uint64_t differsFromDouble = 0;
    scaleinputs::Input first{};
    for (std::uint64_t i = 0; i < family.count; ++i) {
      const scaleinputs::Input in = family.make(rng);
      const std::int32_t want = x87::ScaleByRatio(in.extent, in.numerator, in.denominator);
      const std::int32_t got = ScaleByRatio(in.extent, in.numerator, in.denominator);
      if (got != want && mismatches++ == 0) first = in;
      if (in.denominator != 0 &&
          want != x87::DoubleScaleByRatio(in.extent, in.numerator, in.denominator))
        ++differsFromDouble;
    }
    total += family.count;
    EXPECT_EQ(mismatches, 0u) << family.name << ": first mismatch ScaleByRatio(" << first.extent
                              << ", " << first.numerator << ", " << first.denominator
                              << "): integer "
                              << ScaleByRatio(first.extent, first.numerator, first.denominator)
                              << ", x87 "
                              << x87::ScaleByRatio(first.extent, first.numerator,
                                                   first.denominator);
    // The near-halfway family exists to hit the cases that double rounding
    // gets wrong; make sure it does.
    if (family.mustDifferFromDouble) {
      EXPECT_GT(differsFromDouble, family.count / 1000) << family.name;
    }
  }
  EXPECT_GE(total, 10'000'000u);
}

}  // namespace

#endif
