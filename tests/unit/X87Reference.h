// The x87 computation that ScaleByRatio reproduces, for comparison only
// (x86-64 with GCC-style inline assembly).
#pragma once

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define KELVARIS_HAVE_X87_REFERENCE 1

namespace x87 {

// extent * |numerator / denominator| on the FPU itself, with the control
// word set for this call only: 64-bit significand, round to nearest even,
// every exception masked (so a zero denominator yields the int64
// "indefinite" value instead of a trap).
inline std::int32_t ScaleByRatio(std::int32_t extent, std::int32_t numerator,
                                 std::int32_t denominator) {
  const std::uint16_t control = 0x037F;
  std::uint16_t saved;
  double ratio;
  std::int64_t result;
  __asm__ volatile(
      "fnstcw %[saved]\n\t"
      "fldcw %[control]\n\t"
      "fildl %[d]\n\t"          // st0 = d
      "fildl %[n]\n\t"          // st0 = n, st1 = d
      "fdiv %%st(1), %%st\n\t"  // st0 = n / d, rounded to 64 bits
      "fabs\n\t"
      "fstpl %[ratio]\n\t"  // rounded to a double
      "fstp %%st(0)\n\t"    // drop d
      "fildl %[e]\n\t"
      "fmull %[ratio]\n\t"     // e * ratio, rounded to 64 bits
      "fistpll %[result]\n\t"  // to int64, ties to even
      "fnclex\n\t"
      "fldcw %[saved]\n\t"
      : [saved] "=m"(saved), [ratio] "=m"(ratio), [result] "=m"(result)
      : [control] "m"(control), [d] "m"(denominator), [n] "m"(numerator), [e] "m"(extent)
      : "st", "st(1)", "memory");
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
}

// The sequence alone, in whatever control word is in force: what a program
// that sets the FPU once at start-up pays per call.
inline std::int32_t ScaleByRatioInCurrentMode(std::int32_t extent, std::int32_t numerator,
                                              std::int32_t denominator) {
  double ratio;
  std::int64_t result;
  __asm__ volatile(
      "fildl %[d]\n\t"
      "fildl %[n]\n\t"
      "fdiv %%st(1), %%st\n\t"
      "fabs\n\t"
      "fstpl %[ratio]\n\t"
      "fstp %%st(0)\n\t"
      "fildl %[e]\n\t"
      "fmull %[ratio]\n\t"
      "fistpll %[result]\n\t"
      : [ratio] "=m"(ratio), [result] "=m"(result)
      : [d] "m"(denominator), [n] "m"(numerator), [e] "m"(extent)
      : "st", "st(1)", "memory");
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
}

// Sets 64-bit precision, round to nearest, all exceptions masked; gives the
// control word it replaced.
inline std::uint16_t SetExtendedNearest() {
  const std::uint16_t control = 0x037F;
  std::uint16_t saved;
  __asm__ volatile("fnstcw %0\n\tfldcw %1" : "=m"(saved) : "m"(control));
  return saved;
}

inline void RestoreControlWord(std::uint16_t saved) {
  __asm__ volatile("fldcw %0" : : "m"(saved));
}

// The same with plain double arithmetic (53-bit product), which the
// mapping must not be confused with.
inline std::int32_t DoubleScaleByRatio(std::int32_t extent, std::int32_t numerator,
                                       std::int32_t denominator) {
  const double ratio = static_cast<double>(numerator) / denominator;
  const double product = extent * (ratio < 0 ? -ratio : ratio);
  return static_cast<std::int32_t>(__builtin_llrint(product));
}

}  // namespace x87

#endif
