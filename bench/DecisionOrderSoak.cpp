// The decision comparison of the unit tests (tests/unit/DecisionOrder.h), on
// as many generated desktops as asked:
//   decision_soak [desktops, default 20000] [actions per desktop, default 400]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DecisionOrder.h"

int main(int argc, char** argv) {
  const long desktops = argc > 1 ? std::atol(argv[1]) : 20000;
  const int actions = argc > 2 ? std::atoi(argv[2]) : 400;
  decisionorder::Tally tally;
  for (long i = 0; i < desktops; ++i) {
    // Seeds past the unit tests' range.
    const std::uint32_t seed = 1000000u + static_cast<std::uint32_t>(i);
    const std::string difference = decisionorder::Compare(seed, actions, tally);
    if (!difference.empty()) {
      std::printf("DIFFERENT: %s\n", difference.c_str());
      return 1;
    }
  }
  std::printf(
      "same decisions on %ld desktops of %d actions: %ld rejected, %ld excluded, %ld repeated, "
      "%ld recorded, %ld moved; Start button of the shell %ld, of another image %ld; "
      "%ld identities skipped; %ld ghosts; first shows: %ld decided, %ld caption-less, "
      "%ld found hidden again; %ld asked, %ld asked again, at the answer %ld hidden, "
      "%ld put into another, %ld given another owner\n",
      desktops, actions, tally.rejected, tally.excluded, tally.repeated, tally.recorded,
      tally.moved, tally.startOfShell, tally.startOfOther, tally.identitiesSkipped, tally.ghosts,
      tally.shown, tally.shownCaptionless, tally.shownHidden, tally.asked, tally.askedAgain,
      tally.hiddenBeforeAnswer, tally.embeddedBeforeAnswer, tally.reownedBeforeAnswer);
  return 0;
}
