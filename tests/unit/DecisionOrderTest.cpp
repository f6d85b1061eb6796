// The program against the reference of the design's steps on generated desktops
// (see DecisionOrder.h); bench/DecisionOrderSoak.cpp runs the same for longer.
#include <gtest/gtest.h>

#include "DecisionOrder.h"

namespace {

TEST(DecisionOrder, SameDecisionsOnGeneratedDesktops) {
  decisionorder::Tally tally;
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    const std::string difference = decisionorder::Compare(seed, 120, tally);
    ASSERT_EQ(difference, "");
  }
  // The desktops reach every end an event can have, maximized windows asked
  // and windows decided at their first show among them, maximized windows
  // restored first and asked again, windows changed by the answer, windows
  // put into others, both answers of the row that needs the image, and the
  // program did skip identities. Their scripted stretches reach shows that
  // find the window hidden again, first shows of caption-less pop-ups,
  // ghosts, and windows hidden, put into another or given another owner
  // before their program answered; the shell hosts' surfaces, and cloaked
  // windows decided at their uncloak, found hidden at it or cloaked again.
  EXPECT_GT(tally.rejected, 0);
  EXPECT_GT(tally.excluded, 0);
  EXPECT_GT(tally.repeated, 0);
  EXPECT_GT(tally.recorded, 0);
  EXPECT_GT(tally.moved, 0);
  EXPECT_GT(tally.asked, 0);
  EXPECT_GT(tally.askedAgain, 0);
  EXPECT_GT(tally.changed, 0);
  EXPECT_GT(tally.embedded, 0);
  EXPECT_GT(tally.shown, 0);
  EXPECT_GT(tally.startOfShell, 0);
  EXPECT_GT(tally.startOfOther, 0);
  EXPECT_GT(tally.identitiesSkipped, 0);
  EXPECT_GT(tally.shownHidden, 0);
  EXPECT_GT(tally.shownCaptionless, 0);
  EXPECT_GT(tally.ghosts, 0);
  EXPECT_GT(tally.hiddenBeforeAnswer, 0);
  EXPECT_GT(tally.embeddedBeforeAnswer, 0);
  EXPECT_GT(tally.reownedBeforeAnswer, 0);
  // ... windows minimized after Kelvaris restored them, placed from their
  // rectangle after restores, maximized again when their move was given up,
  // and mapped bounds that would be maximized on another monitor.
  EXPECT_GT(tally.minimizedBeforeAnswer, 0);
  EXPECT_GT(tally.fromRectangle, 0);
  EXPECT_GT(tally.maximizedAgain, 0);
  EXPECT_GT(tally.maximizedElsewhere, 0);
  EXPECT_GT(tally.shellSurfaces, 0);
  EXPECT_GT(tally.cloaked, 0);
  EXPECT_GT(tally.uncloaked, 0);
  EXPECT_GT(tally.uncloakedHidden, 0);
  EXPECT_GT(tally.cloakedAgain, 0);
}

// The comparison catches an order that differs: recording a window before the
// exclusion table is asked records shell windows that must stay unrecorded.
TEST(DecisionOrder, NoticesADifferentDecision) {
  decisionorder::Tally tally;
  int differing = 0;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    decisionreference::g_recordBeforeExclusion = true;
    differing += !decisionorder::Compare(seed, 120, tally).empty();
    decisionreference::g_recordBeforeExclusion = false;
  }
  EXPECT_GT(differing, 0);
}

}  // namespace
