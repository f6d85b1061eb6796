// The work-area mapping and its rounding.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "main.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Monitor 1, the primary at the origin, and monitor 2 to its right.
constexpr os::Rect kWork1{0, 0, 1920, 1040};
constexpr os::Rect kWork2{1920, 0, 3200, 1024};

struct ScaleCase {
  const char* what;
  std::int32_t extent, numerator, denominator;
  std::int32_t expected;
};

constexpr ScaleCase kScaleCases[] = {
    // Ties: the double ratio is off the exact one, so the product is no
    // longer halfway and goes the ratio's way.
    {"11/1280 rounds up as a double", 1920, 11, 1280, 17},
    {"41/1280 rounds down as a double", 1920, 41, 1280, 61},
    {"8/1280 rounds down as a double", 1040, 8, 1280, 7},
    // Exact ratios: ties to even decide.
    {"exact 552.5 goes to even", 1040, 544, 1024, 552},
    {"exact 1.5 goes to even", 3, 1, 2, 2},
    {"exact 2.5 goes to even", 5, 1, 2, 2},
    {"exact -1.5 goes to even", -3, 1, 2, -2},
    // The worked example's terms.
    {"left distance 1 to 2", 1280, 100, 1920, 67},
    {"top distance 1 to 2", 1024, 50, 1040, 49},
    {"width 1 to 2", 1280, 800, 1920, 533},
    {"height 1 to 2", 1024, 600, 1040, 591},
    {"right distance 2 to 1", 1920, 200, 1280, 300},
    {"top distance 2 to 1", 1040, 300, 1024, 305},
    {"right distance from HW", 1280, 160, 1920, 107},
    // Signs: the ratio is an absolute value, the extent keeps its sign.
    {"negative distance scales as its magnitude", 1040, -152, 1024, 154},
    {"negative denominator", 1920, 11, -1280, 17},
    {"both negative", 1920, -11, -1280, 17},
    {"negative extent", -1920, 11, 1280, -17},
    {"zero numerator", 1920, 0, 1280, 0},
    {"zero extent", 0, 11, 1280, 0},
    // Extremes: the int64 result is cut to its low 32 bits.
    {"INT32_MIN extent, ratio 1", kMin, 1, 1, kMin},
    {"INT32_MIN numerator", 1, kMin, 1, kMin},
    {"(2^31-1)^2 keeps its low word", kMax, kMax, 1, 1},
    {"-2^31 * 2^31 has a zero low word", kMin, kMin, 1, 0},
    {"2^32 has a zero low word", 65536, 65536, 1, 0},
    {"2^32 + 2^16", 65536, 65537, 1, 65536},
    {"2^31 * 2/3", 1280, kMin, 1920, 1431655765},
    {"tiny ratio", kMax, 1, kMin, 1},
    {"ratio below a half of a pixel", 1, 1, 3, 0},
    // The product just below a power of two, carried up by the last rounding.
    {"carry to 2^30", 1073742847, 1073741824, 1073742847, 1073741824},
    {"carry to 2^20", 1073744404, 1048576, 1073744404, 1048576},
    // Quotients so small that the bits past the 96 formed decide their
    // rounding, and with it which way an exact half goes.
    {"tiny quotient, half rounds up", 1073731295, 1, 2147462590, 1},
    {"tiny quotient, 1.5 rounds down", 1073707213, 3, 2147414426, 2},
    // No work area to scale from: 0 (the x87 sequence, exceptions masked,
    // also ends in 0 here).
    {"zero denominator", 1920, 100, 0, 0},
    {"zero over zero", 1920, 0, 0, 0},
};

TEST(ScaleByRatio, Table) {
  for (const ScaleCase& c : kScaleCases) {
    EXPECT_EQ(ScaleByRatio(c.extent, c.numerator, c.denominator), c.expected)
        << c.what << ": ScaleByRatio(" << c.extent << ", " << c.numerator << ", " << c.denominator
        << ")";
  }
}

struct MapCase {
  const char* what;
  os::Rect source, destination;
  WindowBounds bounds, expected;
};

const MapCase kMapCases[] = {
    {"case 1: 1 to 2, left- and top-anchored",
     kWork1,
     kWork2,
     {100, 50, 800, 600},
     {1987, 49, 533, 591}},
    // Right-anchored though only 380 px into its work area: the screen
    // coordinate is compared; the old width is subtracted.
    {"case 2: 2 to 1, right-anchored by screen coordinate",
     kWork2,
     kWork1,
     {2300, 300, 700, 544},
     {920, 305, 1050, 552}},
    {"case 3: 2 to 1, overhanging the bottom",
     kWork2,
     kWork1,
     {2500, 600, 640, 576},
     {1190, 310, 960, 585}},
    {"case 4: Left equal to HW is right-anchored",
     kWork1,
     kWork2,
     {960, 50, 800, 600},
     {2293, 49, 533, 591}},
    {"Left one below HW is left-anchored",
     kWork1,
     kWork2,
     {959, 50, 800, 600},
     {2559, 49, 533, 591}},
    // HW of 1921 is 960, truncated: Left 960 is right-anchored.
    // 3200 - ScaleByRatio(1280, 1921 - 801 - 960, 1921) - 801 = 3200 - 107 - 801
    {"HW of an odd width is truncated",
     {0, 0, 1921, 1040},
     kWork2,
     {960, 50, 801, 600},
     {2292, 49, 534, 591}},
    {"Top equal to HH is bottom-anchored",
     kWork1,
     kWork2,
     {100, 520, 800, 600},
     // 1024 - ScaleByRatio(1024, 1040 - 600 - 520, 1040) - 600 = 1024 - 79 - 600
     {1987, 345, 533, 591}},
    // A monitor left of the origin: every window in it is left-anchored.
    {"source at negative coordinates",
     {-1280, 0, 0, 1024},
     kWork1,
     {-300, 100, 200, 100},
     // 0 + ScaleByRatio(1920, 980, 1280) = 1470; 0 + ScaleByRatio(1040, 100, 1024) = 102
     {1470, 102, 300, 102}},
    // Wrapping: destination.Right overflows to negative, DW is still 1920,
    // and destination.Left + 100 wraps past INT32_MAX.
    {"destination edge wraps",
     kWork1,
     {2147483600, 0, -2147481776, 1040},
     {100, 50, 800, 600},
     {-2147483596, 50, 800, 600}},
    // source.Right - Width wraps; the scaled distance and width come out positive.
    {"width of INT32_MIN", kWork1, kWork2, {1000, 50, kMin, 600}, {715831696, 49, 1431655765, 591}},
    // Zero-sized source: every scaled term is 0, nothing else goes wrong.
    {"zero-width, zero-height source",
     {100, 200, 100, 200},
     kWork2,
     {50, 60, 800, 600},
     {3200 - 800, 1024 - 600, 0, 0}},
};

TEST(MapBoundsToWorkArea, Table) {
  for (const MapCase& c : kMapCases) {
    const WindowBounds got = MapBoundsToWorkArea(c.source, c.destination, c.bounds);
    EXPECT_EQ(got, c.expected) << c.what << ": got " << got.Left << ", " << got.Top << ", "
                               << got.Width << ", " << got.Height;
  }
}

}  // namespace
