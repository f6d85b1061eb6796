// A long comparison of ScaleByRatio with the x87 sequence, beyond what the
// unit test runs. Exit code 1 on any mismatch.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "ScaleInputs.h"
#include "X87Reference.h"
#include "main.h"

int main(int argc, char** argv) {
#ifdef KELVARIS_HAVE_X87_REFERENCE
  const std::uint64_t millions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
  const std::uint64_t seed =
      argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device{}();
  std::printf("seed %llu, %llu million inputs per family\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(millions));
  scaleinputs::Rng rng(seed);
  std::uint64_t mismatches = 0;
  for (const scaleinputs::Family& family : scaleinputs::kFamilies) {
    std::uint64_t bad = 0;
    for (std::uint64_t i = 0; i < millions * 1'000'000; ++i) {
      const scaleinputs::Input in = family.make(rng);
      const std::int32_t want = x87::ScaleByRatio(in.extent, in.numerator, in.denominator);
      const std::int32_t got = ScaleByRatio(in.extent, in.numerator, in.denominator);
      if (got != want && bad++ < 5)
        std::printf("  mismatch %d %d %d: integer %d, x87 %d\n", in.extent, in.numerator,
                    in.denominator, got, want);
    }
    std::printf("%-45s %llu mismatches\n", family.name, static_cast<unsigned long long>(bad));
    mismatches += bad;
  }
  return mismatches == 0 ? 0 : 1;
#else
  (void)argc;
  (void)argv;
  std::puts("no x87 on this target");
  return 0;
#endif
}
