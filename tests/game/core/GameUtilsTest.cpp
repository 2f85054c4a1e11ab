/*
 * Pins down how text is split at a delimiter, that the helper is a single shared object, and the
 * exact event names. The split cases run as a table through one parameterized test; the names are
 * compared letter by letter, so a corrected spelling would fail here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameEvents.h"
#include "core/GameUtils.h"

namespace {

// N delimiters give N + 1 pieces, and empty ones are kept: ";;" yields three empty strings and ""
// yields one. Callers can therefore rely on the position of a field.
struct SplitCase {
    const char* text;
    const char* delimiter;
    std::vector<std::string> pieces;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesThePiecesInOrder) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(GameUtils::getInstance()->split(c.text, c.delimiter), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(SplitCase{"a;b", ";", {"a", "b"}},
                      SplitCase{"Kids;pub:Kids;page;123", ";", {"Kids", "pub:Kids", "page", "123"}},
                      SplitCase{";;", ";", {"", "", ""}}, SplitCase{"plain", ";", {"plain"}},
                      SplitCase{";rest", ";", {"", "rest"}}, SplitCase{"end;", ";", {"end", ""}},
                      SplitCase{"", ";", {""}}, SplitCase{"a;;b", ";", {"a", "", "b"}},
                      // No caller passes an empty delimiter; it must not loop forever.
                      SplitCase{"a;b", "", {"a;b"}}));

TEST(GameUtils, IsOneInstance) {
    EXPECT_NE(GameUtils::getInstance(), nullptr);
    EXPECT_EQ(GameUtils::getInstance(), GameUtils::getInstance());
}

TEST(GameEvents, NamesAreTheReportedTexts) {
    EXPECT_STREQ(kInterstialEvent, "interstialEvent");
    EXPECT_EQ(std::string(kInterstialEvent).size(), 15u);
    EXPECT_STREQ(kRewardedVideoEvent, "rewardedVideoEvent");
    EXPECT_STREQ(kAdmobTurnOffSoundEvent, "admobTurnOffSound");
    EXPECT_STREQ(kMoreGameClickEvent, "MoreGameClick");
}

}  // namespace
