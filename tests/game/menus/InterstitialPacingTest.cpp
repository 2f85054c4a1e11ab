// The pacing of interstitials on the one shared counter: which presses of each scene's way
// onward show an ad, counted from a fresh process.
#include "MenusFixture.h"
#include "core/InterstitialPacing.h"

namespace menustest {
namespace {

struct PacingCase {
    const char* name;
    const InterstitialPacing* pacing;
    std::vector<int> showingPresses;  // of the first twelve
};

class Pacing : public MenusFixture, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(Pacing, ShowsOnItsOwnPressesAndCountsEveryPress) {
    const PacingCase& c = GetParam();
    std::vector<int> showing;
    for (int press = 1; press <= 12; ++press) {
        if (c.pacing->countPress(*gm)) showing.push_back(press);
        EXPECT_EQ(gm->getNumberOfInterstitialShow(), press);
    }
    EXPECT_EQ(showing, c.showingPresses);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Pacing,
    ::testing::Values(PacingCase{"NormalNext", &InterstitialPacing::kNormalNext, {3, 6, 9, 12}},
                      PacingCase{"EasyNext", &InterstitialPacing::kEasyNext, {4, 8, 12}},
                      PacingCase{"HardNext", &InterstitialPacing::kHardNext, {1, 3, 5, 7, 9, 11}},
                      PacingCase{
                          "AnimalPick", &InterstitialPacing::kAnimalPick, {2, 4, 6, 8, 10, 12}}),
    [](const ::testing::TestParamInfo<PacingCase>& c) { return c.param.name; });

}  // namespace
}  // namespace menustest
