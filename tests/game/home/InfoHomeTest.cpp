/*
 * Checks when the information popup closes and what its link rows and share buttons open. The
 * popup is placed alone in a scene, so a home scene can appear only if closing it leads there. Two
 * mechanisms are covered: a tap count kept while a touch begins, whose parity decides the closing,
 * and a parent gate that must be passed before an address opens.
 */
#include <gtest/gtest.h>

#include "BuildSettings.h"
#include "HomeFixtures.h"
#include "engine/text/Label.h"
#include "engine/ui/ImageButton.h"
#include "menus/HomeScene.h"
#include "publisher/InfoHome.h"

using namespace engine;

namespace {

class InfoHomeTest : public hometest::StageTest {
  protected:
    // The pointer returned stays usable after the local RefPtrs end because the running scene
    // holds the popup. Sounds recorded so far are dropped, so tests count only their own.
    InfoHome* open() {
        RefPtr<Scene> scene = Scene::create();
        RefPtr<InfoHome> popup(new InfoHome(Stage::instance().getVisibleSize()));
        popup->setTag(15);
        scene->addChild(popup, 102);
        driver->runScene(scene);
        driver->advance(0.02);
        driver->audioCalls();
        return popup.get();
    }
    // Closed means two things at once: the popup has left the tree and exactly one home scene has
    // taken over. The half second leaves time for that change.
    bool popupGone() {
        driver->advance(0.5);
        return driver->findAllOf<InfoHome>().empty() && driver->findAllOf<HomeScene>().size() == 1;
    }
    std::vector<ImageButton*> shareButtons() { return driver->findAllOf<ImageButton>(); }
};

// Where to tap, the count expected when the touch begins, whether the popup then closes, and how
// many clicks are heard.
struct TapCase {
    const char* where;
    int totalClick;
    bool closes;
    size_t clicks;
};

class ClosingRule : public InfoHomeTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(ClosingRule, ClosesWhenTheTapsCountedAreOdd) {
    const TapCase& c = GetParam();
    InfoHome* popup = open();
    Vec2 at;
    const std::string where = c.where;
    if (where == "beside")
        at = Vec2(10, 10);
    else if (where == "popup")
        at = popup->getPopup()->convertToWorldSpace(Vec2(60, 300));  // left of the rows
    else
        at = centre(popup->getCloseButton());
    driver->touch(TouchPhase::Began, at);
    // Read between the two phases, because the count is built as the touch begins and the decision
    // to close comes with the release.
    EXPECT_EQ(popup->getTotalClick(), c.totalClick);
    driver->touch(TouchPhase::Ended, at);
    EXPECT_EQ(plays("Music/click.mp3").size(), c.clicks);
    EXPECT_EQ(popupGone(), c.closes);
}

// Counts 1 and 3 are odd and close the popup; a tap on the popup itself counts 2 and keeps it
// open. Only the close button clicks.
INSTANTIATE_TEST_SUITE_P(Taps, ClosingRule,
                         ::testing::Values(TapCase{"beside", 1, true, 0},
                                           TapCase{"popup", 2, false, 0},
                                           TapCase{"close", 3, true, 1}));

struct LinkCase {
    int tag;
    const char* log;
    std::string url;  // what opens once the gate is passed; empty: no address
};

class Links : public InfoHomeTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(Links, ATapOnALinkRowOpensTheGateAndLeavesThePopupOpen) {
    const LinkCase& c = GetParam();
    InfoHome* popup = open();
    Node* label = popup->getPopup()->getChildByTag(c.tag);
    ASSERT_NE(label, nullptr);
    driver->tap(centre(label));
    driver->advance(0.1);
    // A link row keeps its tap out of the count. If the popup counted it as well, an odd total
    // could close it under the gate.
    EXPECT_EQ(popup->getTotalClick(), 0);
    EXPECT_TRUE(driver->logContains(c.log));
    EXPECT_EQ(plays("Music/click.mp3").size(), 1u);
    EXPECT_NE(ParentGate::current(), nullptr);
    // The address must wait for the gate, so nothing may have opened yet.
    EXPECT_TRUE(driver->platform().openedUrls().empty());
    ASSERT_TRUE(passGate());
    driver->advance(0.5);
    EXPECT_FALSE(driver->findAllOf<InfoHome>().empty()) << "the popup stays";
    // With no address in the case, what the platform opened is left unchecked; the gate and the
    // popup staying open are still tested.
    if (!c.url.empty()) {
        ASSERT_EQ(driver->platform().openedUrls().size(), 1u);
        EXPECT_EQ(driver->platform().openedUrls()[0], c.url);
    }
}

// Expected addresses are put together from the build settings, so changing an id or a package name
// there needs no change here.
INSTANTIATE_TEST_SUITE_P(
    Rows, Links,
    ::testing::Values(
        LinkCase{InfoHome::kCompanyTag, "share companyLink clicked",
                 ap::settings::publisherWebsite},
        LinkCase{InfoHome::kFanpageTag, "share fanpageLink clicked", ""},
        LinkCase{InfoHome::kIosTag, "share iosLink clicked",
                 std::string(ap::settings::appStoreAppAddress) + ap::settings::appStoreId},
        LinkCase{InfoHome::kAndroidTag, "share androidLink clicked",
                 std::string("market://details?id=") + ap::settings::packageName + "&reviewId=0"}));

TEST_F(InfoHomeTest, BothShareButtonsWaitForTheGate) {
    InfoHome* popup = open();
    std::vector<ImageButton*> shares = shareButtons();
    ASSERT_EQ(shares.size(), 2u);
    for (ImageButton* share : shares) {
        EXPECT_TRUE(share->isVisible());
        driver->tap(centre(share));
        driver->advance(0.1);
        EXPECT_TRUE(driver->logContains("share Link________ clicked"));
        ParentGate* gate = ParentGate::current();
        ASSERT_NE(gate, nullptr);
        // Closes the gate without passing it. It has to be gone before the next round, so that the
        // second button is seen to raise a gate of its own.
        gate->close();
        driver->advance(0.1);
        EXPECT_EQ(ParentGate::current(), nullptr);
    }
    EXPECT_EQ(popup->getTotalClick(), 0);
    EXPECT_FALSE(driver->findAllOf<InfoHome>().empty());
}

TEST_F(InfoHomeTest, RowsShowTheInformationTexts) {
    InfoHome* popup = open();
    auto* company = dynamic_cast<Label*>(popup->getPopup()->getChildByTag(InfoHome::kCompanyTag));
    ASSERT_NE(company, nullptr);
    EXPECT_NE(company->getString(), "KO CO");
    // Needed beside the check above, which an empty text would also pass.
    EXPECT_FALSE(company->getString().empty());
    // Rows stay inside the popup.
    for (int tag = 1; tag <= 4; ++tag) {
        Node* row = popup->getPopup()->getChildByTag(tag);
        ASSERT_NE(row, nullptr);
        EXPECT_LT(row->getBoundingBox().maxX(), popup->getPopup()->getContentSize().width) << tag;
    }
}

}  // namespace
