// The decision comparison against the program built with one deliberate
// fault (tests/CMakeLists.txt builds one such program per fault). The
// reference shares no code with the program, so a fault in the program's
// climb, filter, identity, registry or mapping must show on some generated
// desktop as a difference.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "DecisionOrder.h"

namespace {

TEST(DecisionOrder, NoticesTheFaultBuiltIntoTheProgram) {
  decisionorder::Tally tally;
  std::string difference;
  for (std::uint32_t seed = 1; seed <= 400 && difference.empty(); ++seed)
    difference = decisionorder::Compare(seed, 120, tally);
  EXPECT_NE(difference, "") << "the faulty program decided as the reference on every desktop";
  RecordProperty("difference", difference);
  std::printf("noticed: %s\n", difference.c_str());
}

}  // namespace
