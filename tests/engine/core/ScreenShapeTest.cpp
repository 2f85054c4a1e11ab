// A screen that changes shape under a running scene: the view fits the area the scene was laid
// out for into the frame, centred; the stage keeps that area until the next scene, fits an
// outgoing scene into a transition made for the new shape, and draws a cover scene in place
// of the running one.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "engine/app/Transition.h"
#include "engine/app/View.h"
#include "engine/events/EventDispatcher.h"

using namespace engine;
using coretest::StageTest;

namespace {

struct LetterboxCase {
    const char* what;
    float fw, fh;          // frame, pixels
    float x0, y0, x1, y1;  // where the 1334 x 750 scene is drawn, pixels from top-left
};

TEST(View, AScenesShapeIsFittedIntoTheFrameCentred) {
    const LetterboxCase cases[] = {
        {"same shape", 1334, 750, 0, 0, 1334, 750},
        {"same shape, twice the pixels", 2668, 1500, 0, 0, 2668, 1500},
        {"19.5:9, bands left and right", 1334, 616, 119.1707f, 0, 1214.8293f, 616},
        {"4:3, bands above and below", 1334, 1000, 0, 125, 1334, 875},
        {"portrait", 750, 1334, 0, 456.1679f, 750, 877.8321f},
    };
    for (const LetterboxCase& c : cases) {
        SCOPED_TRACE(c.what);
        View v;
        v.setDesignResolutionSize(1334, 750, ResolutionPolicy::FixedWidth);
        v.setShownSize(Size(1334, 750));
        v.setFrameSize(c.fw, c.fh);
        const Vec2 tl = v.designToPixel(Vec2(0, 750)), br = v.designToPixel(Vec2(1334, 0));
        EXPECT_NEAR(tl.x, c.x0, 0.01f);
        EXPECT_NEAR(tl.y, c.y0, 0.01f);
        EXPECT_NEAR(br.x, c.x1, 0.01f);
        EXPECT_NEAR(br.y, c.y1, 0.01f);
        EXPECT_EQ(v.isLetterboxed(), c.x0 != 0 || c.y0 != 0);
        // The mouse maps back through the same fit; the bands are outside the scene.
        const Vec2 mid((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
        const Vec2 d = v.pixelToDesign(mid);
        EXPECT_NEAR(d.x, 667, 0.01f);
        EXPECT_NEAR(d.y, 375, 0.01f);
        EXPECT_TRUE(v.isShown(d));
        const Vec2 back = v.designToPixel(v.pixelToDesign(Vec2(c.fw / 3, c.fh / 5)));
        EXPECT_NEAR(back.x, c.fw / 3, 0.01f);
        EXPECT_NEAR(back.y, c.fh / 5, 0.01f);
        if (c.x0 > 1) {
            EXPECT_FALSE(v.isShown(v.pixelToDesign(Vec2(c.x0 / 2, c.fh / 2))));
            EXPECT_FALSE(v.isShown(v.pixelToDesign(Vec2(c.fw - c.x0 / 2, c.fh / 2))));
        }
        if (c.y0 > 1) {
            EXPECT_FALSE(v.isShown(v.pixelToDesign(Vec2(c.fw / 2, c.y0 / 2))));
            EXPECT_FALSE(v.isShown(v.pixelToDesign(Vec2(c.fw / 2, c.fh - c.y0 / 2))));
        }
        // Without a shown size the whole screen is drawn, as before any scene.
        v.setShownSize(Size());
        EXPECT_FALSE(v.isLetterboxed());
        EXPECT_NEAR(v.designToPixel(Vec2(1334, 0)).x, c.fw, 0.01f);
        EXPECT_NEAR(v.designToPixel(Vec2(0, 0)).y, c.fh, 0.01f);
    }
}

TEST(View, LandscapeOnlyNeverLaysAScreenOutUpright) {
    View v;
    v.setFrameSize(1334, 616);
    v.setDesignResolutionSize(1334, 750, ResolutionPolicy::FixedWidth);
    v.setFrameSize(750, 1334);
    EXPECT_TRUE(v.isPortrait());
    EXPECT_NEAR(v.getVisibleSize().height, 1334.0f * 1334 / 750, 0.01f) << "not asked for";
    v.setLandscapeOnly(true);
    v.setFrameSize(1334, 616);
    v.setFrameSize(750, 1334);
    // Upright: the last landscape shape for the next scene, the real one for a cover.
    EXPECT_NEAR(v.getVisibleSize().height, 616, 0.01f);
    EXPECT_NEAR(v.getScreenSize().height, 1334.0f * 1334 / 750, 0.01f);
    v.setFrameSize(1000, 1000);  // square counts as landscape
    EXPECT_FALSE(v.isPortrait());
    EXPECT_NEAR(v.getVisibleSize().height, 1334, 0.01f);
    // Started upright: the design resolution's shape.
    View fresh;
    fresh.setFrameSize(720, 1280);
    fresh.setDesignResolutionSize(1334, 750, ResolutionPolicy::FixedWidth);
    fresh.setLandscapeOnly(true);
    EXPECT_NEAR(fresh.getVisibleSize().width, 1334, 0.01f);
    EXPECT_NEAR(fresh.getVisibleSize().height, 750, 0.01f);
}

// Every test leaves the stage's view as it found it.
class ScreenShape : public StageTest {
  protected:
    void SetUp() override {
        View* v = stage().getView();
        frame = v->getFrameSize();
        StageTest::SetUp();
    }
    void TearDown() override {
        StageTest::TearDown();
        stage().getView()->setFrameSize(frame.width, frame.height);
    }
    Size shown() { return stage().getView()->getShownSize(); }
    Size frame;
};

TEST_F(ScreenShape, TheRunningSceneKeepsItsShapeUntilTheNextOne) {
    View* v = stage().getView();
    v->setFrameSize(1334, 750);
    auto built = Scene::create();
    stage().replaceScene(built);
    EXPECT_NEAR(shown().height, 750, 0.01f);
    v->setFrameSize(1334, 1000);
    EXPECT_NEAR(shown().height, 750, 0.01f) << "the running scene was laid out for 750";
    EXPECT_NEAR(stage().getVisibleSize().height, 1000, 0.01f) << "the next one gets 1000";
    EXPECT_TRUE(v->isLetterboxed());
    auto next = Scene::create();
    EXPECT_NEAR(next->getContentSize().height, 1000, 0.01f);
    stage().replaceScene(next);
    EXPECT_NEAR(shown().height, 1000, 0.01f);
    EXPECT_FALSE(v->isLetterboxed());
}

TEST_F(ScreenShape, ATransitionFitsTheOutgoingSceneIntoTheNewShape) {
    View* v = stage().getView();
    v->setFrameSize(1334, 750);
    auto old = Scene::create();
    old->addChild(ColorLayer::create(Color4B(0, 0, 255, 255)));
    stage().replaceScene(old);
    v->setFrameSize(1334, 1000);
    auto next = Scene::create();
    stage().replaceScene(transition::fade(2.0f, next));
    EXPECT_NEAR(shown().height, 1000, 0.01f) << "the effect covers the new shape";
    frames(10);
    DrawList list;
    stage().buildDrawList(list);
    ASSERT_GE(list.quadCount(), 2u);
    // The old scene's layer, 1334 x 750, centred in 1334 x 1000; the fade covers it all.
    const auto& q = list.vertices();
    EXPECT_NEAR(q[0].y, 125, 0.01f);
    EXPECT_NEAR(q[3].y, 875, 0.01f);
    EXPECT_NEAR(q[4].y, 0, 0.01f);
    EXPECT_NEAR(q[7].y, 1000, 0.01f);
}

TEST_F(ScreenShape, ACoverIsDrawnInPlaceOfTheRunningScene) {
    View* v = stage().getView();
    v->setFrameSize(1334, 750);
    scene->addChild(ColorLayer::create(Color4B(0, 0, 255, 255)));
    // A finger down on the scene when the cover comes is let go.
    int cancelled = 0;
    auto listener = TouchListener::create();
    listener->onTouchBegan = [](Touch&) { return true; };
    listener->onTouchCancelled = [&](Touch&) { ++cancelled; };
    stage().getEventDispatcher().addListenerWithSceneGraphPriority(listener,
                                                                   scene->getChildren()[0].get());
    stage().getEventDispatcher().dispatchTouch(TouchPhase::Began, 0, Vec2(10, 10));

    v->setFrameSize(750, 1334);
    auto cover = Scene::create();
    cover->setContentSize(v->getScreenSize());
    cover->addChild(ColorLayer::create(Color4B(255, 0, 0, 255), 1334, 2000));
    stage().setCoverScene(cover);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(stage().getCoverScene(), cover.get());
    EXPECT_NEAR(shown().height, v->getScreenSize().height, 0.01f);
    EXPECT_FALSE(v->isLetterboxed()) << "the cover fills the upright screen";
    DrawList list;
    stage().buildDrawList(list);
    ASSERT_EQ(list.quadCount(), 1u);
    EXPECT_EQ(list.vertices()[0].r, 255) << "only the cover is drawn";

    v->setFrameSize(1334, 750);
    stage().setCoverScene(nullptr);
    EXPECT_EQ(stage().getCoverScene(), nullptr);
    EXPECT_NEAR(shown().height, 750, 0.01f);
    stage().buildDrawList(list);
    ASSERT_EQ(list.quadCount(), 1u);
    EXPECT_EQ(list.vertices()[0].b, 255) << "the running scene is back";
}

}  // namespace
