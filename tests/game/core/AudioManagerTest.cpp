/*
 * Tests the hand-and-cover guide, sound preloading, the shared lists and the shuffled play order
 * of AudioManager. The guide tests share a small stage with a piece and a target: guide() adds its
 * nodes to the layer and raises the piece, and destoyGuide() undoes this and stores a completion
 * flag under the guide's name, which blocks later guides of that name. The other tests need no
 * stage, and those that preload or draw numbers create their own driver.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "CoreFixtures.h"
#include "audio/AudioManager.h"
#include "engine/app/Stage.h"
#include "engine/files/Files.h"
#include "engine/scene/Sprite.h"
#include "engine/testing/Driver.h"

using namespace engine;
using coretest::TempDir;

namespace {

class GuideTest : public ::testing::Test {
  protected:
    // The pictures must be on disk before the sprites are created from them. The picked level
    // outlives a single test, so it is reset here; a Hard or Hardest pick left by an earlier test
    // would put the cover at z-order 0 instead of 999.
    void SetUp() override {
        coretest::writePng(assets / "Home/guide.png", 40, 40, {255, 200, 0, 255});
        coretest::writePng(assets / "piece.png", 60, 60, {0, 120, 255, 255});
        DriverOptions o;
        o.assetsDir = assets.path;
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        AudioManager::pickHardLevel(HardLevel::None);

        scene = Scene::create();
        layer = Layer::create();
        scene->addChild(layer);
        piece = Sprite::create("piece.png");
        target = Sprite::create("piece.png");
        layer->addChild(piece, 20);
        layer->addChild(target, 5);
        driver->runScene(scene);
        driver->advance(0.02);
    }
    void TearDown() override { driver.reset(); }

    // Tag 86 is the hand and 88 the cover. Both lookups give null when no guide is showing, which
    // the tests use to check for removal.
    Sprite* hand() const { return dynamic_cast<Sprite*>(layer->getChildByTag(86)); }
    Node* cover() const { return layer->getChildByTag(88); }

    TempDir assets;
    std::unique_ptr<Driver> driver;
    RefPtr<Scene> scene;
    RefPtr<Layer> layer;
    RefPtr<Sprite> piece, target;
    const Vec2 from{300, 200};
    const Vec2 to{900, 500};
};

// No frame runs after guide(), so these are the values it sets before returning. From the top the
// order is hand 1002, piece 1001, cover 999, target 5: only the piece is lifted from its old
// z-order (20), and the target stays below the cover.
TEST_F(GuideTest, BuildsHandAndCoverWithTheirZOrders) {
    AudioManager::getInstance()->guide("GUI_NORMAL", from, to, piece.get(), target.get(),
                                       layer.get(), 0);
    Sprite* h = hand();
    Node* c = cover();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(h->getLocalZOrder(), 1002);
    EXPECT_EQ(piece->getLocalZOrder(), 1001);
    EXPECT_EQ(target->getLocalZOrder(), 5);
    EXPECT_EQ(c->getLocalZOrder(), 999);
    EXPECT_EQ(c->getOpacity(), 150);
    EXPECT_EQ(c->getPosition(), to);
    // The cover spans three visible areas and is never seen.
    Size visible = Stage::instance().getVisibleSize();
    EXPECT_FLOAT_EQ(c->getBoundingBox().size.width, visible.width * 3);
    EXPECT_FLOAT_EQ(c->getBoundingBox().size.height, visible.height * 3);
    EXPECT_EQ(h->getOpacity(), 0);
    EXPECT_FLOAT_EQ(h->getScale(), 0.01f);
    EXPECT_EQ(h->getPosition(), from);
    EXPECT_EQ(h->getAnchorPoint(), Vec2(0.5f, 0.5f));
}

TEST_F(GuideTest, CoverGoesUnderEverythingAfterHardOrHardestWasPicked) {
    for (bool hardest : {false, true}) {
        AudioManager::pickHardLevel(hardest ? HardLevel::Hardest : HardLevel::Hard);
        AudioManager::getInstance()->guide("GUI_EASY", from, to, piece.get(), target.get(),
                                           layer.get(), 0);
        EXPECT_EQ(cover()->getLocalZOrder(), 0);
        AudioManager::getInstance()->destoyGuide("GUI_EASY", piece.get(), target.get(),
                                                 layer.get());
        // destoyGuide() has just marked this guide as completed. Without clearing the flag the
        // second round would show no guide and cover() would be null.
        driver->prefs().setBool("GUI_EASY", false);
    }
}

// The steps after the delay add up to 3.26 s, so with a delay of 2.5 s a cycle takes 5.76 s. The
// points repeat at that distance: the hand is growing at 2.66, at 8.42 and at 14.18. Checking into
// the third cycle shows that the delay is waited again each time and that no drift builds up.
TEST_F(GuideTest, CycleLastsDelayPlus326Seconds) {
    const float delay = 2.5f;
    AudioManager::getInstance()->guide("GUI_HARD", from, to, piece.get(), target.get(), layer.get(),
                                       delay);
    Sprite* h = hand();
    ASSERT_NE(h, nullptr);
    struct Point {
        double at;  // seconds since the guide started
        int opacity;
        float scale;  // negative: growing, not checked
        Vec2 position;
    };
    // Waits `delay`, fades in (0.1), grows (0.2), waits 1.5, glides (1.0), waits 0.25, fades
    // out (0.1), shrinks (0.01), returns (0.1); then again from the wait.
    // Points sit inside the steps (a frame either way changes nothing).
    const Point points[] = {
        {2.40, 0, 0.01f, from},  {2.66, 255, -1, from},   {3.50, 255, 0.8f, from},
        {5.40, 255, 0.8f, to},   {6.00, 0, 0.01f, from},  {8.20, 0, 0.01f, from},
        {8.42, 255, -1, from},   {8.80, 255, 0.8f, from}, {11.20, 255, 0.8f, to},
        {12.00, 0, 0.01f, from}, {13.96, 0, 0.01f, from}, {14.18, 255, -1, from},
    };
    double now = 0;
    for (const Point& p : points) {
        // advance() takes a length of time, not a moment, so each step is the distance from the
        // previous point.
        driver->advance(p.at - now);
        now = p.at;
        EXPECT_EQ(h->getOpacity(), p.opacity) << "at " << p.at;
        if (p.scale >= 0) {
            EXPECT_NEAR(h->getScale(), p.scale, 1e-3) << "at " << p.at;
        }
        EXPECT_NEAR(h->getPosition().x, p.position.x, 0.5) << "at " << p.at;
        EXPECT_NEAR(h->getPosition().y, p.position.y, 0.5) << "at " << p.at;
    }
}

TEST_F(GuideTest, DestoyGuideRestoresRemovesAndFlushesBeforeItReturns) {
    AudioManager::getInstance()->guide("GUI_EASY", from, to, piece.get(), target.get(), layer.get(),
                                       0);
    // With no delay, 1.0 s falls in the 1.5 s wait before the glide, so the guide is taken down
    // while its animation is still running.
    driver->advance(1.0);
    AudioManager::getInstance()->destoyGuide("GUI_EASY", piece.get(), target.get(), layer.get());
    EXPECT_EQ(piece->getLocalZOrder(), 20);
    EXPECT_EQ(target->getLocalZOrder(), 5);
    EXPECT_EQ(layer->getChildByTag(86), nullptr);
    EXPECT_EQ(layer->getChildByTag(88), nullptr);
    // Just the piece and the target are left, so no other helper node stays behind.
    EXPECT_EQ(layer->getChildrenCount(), 2);

    // On disk already: a fresh store opened from the file sees the completion.
    Preferences fromDisk(driver->dataDir() + "UserDefault.json");
    EXPECT_TRUE(fromDisk.getBool("GUI_EASY"));
}

TEST_F(GuideTest, CompletedGuideShowsNothingAndRemovesNothing) {
    driver->prefs().setBool("GUI_EASY", true);
    AudioManager::getInstance()->guide("GUI_EASY", from, to, piece.get(), target.get(), layer.get(),
                                       0);
    EXPECT_EQ(hand(), nullptr);
    EXPECT_EQ(cover(), nullptr);
    EXPECT_EQ(piece->getLocalZOrder(), 20);

    // A foreign node with a guide tag stays when the guide is already completed.
    RefPtr<Sprite> other = Sprite::create();
    layer->addChild(other, 0, 86);
    // 7 is neither the original 20 nor the raised 1001, so any change made by destoyGuide() would
    // show.
    piece->setLocalZOrder(7);
    AudioManager::getInstance()->destoyGuide("GUI_EASY", piece.get(), target.get(), layer.get());
    EXPECT_EQ(layer->getChildByTag(86), other.get());
    EXPECT_EQ(piece->getLocalZOrder(), 7);
}

// No hand or cover exists here, so the lookups by tag find nothing, and the flag must be stored
// all the same.
TEST_F(GuideTest, DestoyGuideWithoutAGuideStillRecordsCompletion) {
    AudioManager::getInstance()->destoyGuide("GUI_HARDEST", piece.get(), target.get(), layer.get());
    EXPECT_TRUE(driver->prefs().getBool("GUI_HARDEST"));
}

TEST_F(GuideTest, MissingHandPictureStillGivesAGuideAndNoCrash) {
    std::filesystem::remove(assets / "Home/guide.png");
    AudioManager::getInstance()->guide("GUI_NORMAL", from, to, piece.get(), target.get(),
                                       layer.get(), 0);
    ASSERT_NE(hand(), nullptr);
    // Longer than one 3.26 s cycle without delay, so the animation also starts over with the
    // picture missing.
    driver->advance(4.0);
    AudioManager::getInstance()->destoyGuide("GUI_NORMAL", piece.get(), target.get(), layer.get());
    EXPECT_EQ(hand(), nullptr);
}

TEST(PreloadSound, PreloadsEveryNameOfTheFolderInOrder) {
    DriverOptions o;
    o.logToStderr = false;
    Driver driver(o);
    EXPECT_TRUE(
        AudioManager::getInstance()->preloadSound({"CAT", "DOPHIL", "ZEBRA"}, "Music/CarSound"));
    std::vector<std::string> files;
    for (const AudioCall& c : driver.audioCalls())
        if (c.kind == "preload") files.push_back(c.file);
    EXPECT_EQ(files,
              (std::vector<std::string>{"Music/CarSound/CAT.mp3", "Music/CarSound/DOPHIL.mp3",
                                        "Music/CarSound/ZEBRA.mp3"}));

    // An empty list counts as success. The loop above has already emptied the record, so anything
    // found here would come from this call.
    EXPECT_TRUE(AudioManager::getInstance()->preloadSound({}, "Music/CarSound"));
    EXPECT_TRUE(driver.audioCalls().empty());
}

TEST(SharedState, StartsWithItsDocumentedValues) {
    // Read before any other test of this program can change them: these are process values.
    EXPECT_EQ(AudioManager::_listAnimal.size(), 36u);
    // The first, the last and one inner entry pin the order of the list as well as its size.
    EXPECT_EQ(AudioManager::_listAnimal.front(), "Antelope_c");
    EXPECT_EQ(AudioManager::_listAnimal[27], "SeaTurtle_c");
    EXPECT_EQ(AudioManager::_listAnimal.back(), "Tiger_c");
    EXPECT_EQ(AudioManager::backgroundMusic, "Music/easy.mp3");
    EXPECT_EQ(AudioManager::backgroundMusic2, "Music/normal.mp3");
    EXPECT_EQ(AudioManager::backgroundMusic3, "Music/hard.mp3");
    EXPECT_EQ(AudioManager::backgroundMusic4, "Music/hardest.mp3");
}

// Draws passes * count indexes with a fresh driver, an empty order and position 0, so the result
// depends only on the arguments. The driver is gone on return, before the next call creates its
// own.
std::vector<int> drawMany(uint32_t seed, int passes, int count) {
    DriverOptions o;
    o.seed = seed;
    o.logToStderr = false;
    Driver driver(o);
    std::vector<int> order;
    int position = 0;
    std::vector<int> drawn;
    for (int i = 0; i < passes * count; ++i)
        drawn.push_back(AudioManager::nextPlayIndex(order, position, count));
    return drawn;
}

TEST(PlayOrder, EveryPassVisitsEveryIndexOnce) {
    for (int count : {36, 38}) {
        std::vector<int> drawn = drawMany(7, 3, count);
        for (int pass = 0; pass < 3; ++pass) {
            // Cuts out one pass; for count 36, pass 1 is draws 36 to 71. As many distinct values
            // as count, with smallest 0 and largest count - 1, can only be every index once.
            std::set<int> seen(drawn.begin() + pass * count, drawn.begin() + (pass + 1) * count);
            EXPECT_EQ(seen.size(), size_t(count)) << "pass " << pass;
            EXPECT_EQ(*seen.begin(), 0);
            EXPECT_EQ(*seen.rbegin(), count - 1);
        }
    }
}

// The seeds are fixed, so the checks for difference give the same result on every run and cannot
// fail by chance.
TEST(PlayOrder, FollowsTheRandomDeviceAndIsShuffled) {
    std::vector<int> a = drawMany(7, 2, 36), b = drawMany(7, 2, 36), c = drawMany(8, 2, 36);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    std::vector<int> identity(36);
    for (int i = 0; i < 36; ++i) identity[i] = i;
    EXPECT_NE(std::vector<int>(a.begin(), a.begin() + 36), identity);
    // Each pass is a fresh permutation.
    EXPECT_NE(std::vector<int>(a.begin(), a.begin() + 36),
              std::vector<int>(a.begin() + 36, a.end()));
}

TEST(PlayOrder, PositionWrapsAndOrderIsKept) {
    DriverOptions o;
    o.logToStderr = false;
    Driver driver(o);
    std::vector<int> order;
    int position = 0;
    AudioManager::nextPlayIndex(order, position, 5);
    EXPECT_EQ(order.size(), 5u);
    EXPECT_EQ(position, 1);
    // The first call filled the order and moved the position to 1; four more use up the five
    // entries and bring it back to 0.
    for (int i = 0; i < 4; ++i) AudioManager::nextPlayIndex(order, position, 5);
    EXPECT_EQ(position, 0);
    // A position set out of range by hand starts again instead of reading past the end.
    position = 17;
    // The order still has 5 entries, so using 17 as an index would read outside it.
    int subject = AudioManager::nextPlayIndex(order, position, 5);
    EXPECT_GE(subject, 0);
    EXPECT_LT(subject, 5);
}

}  // namespace
