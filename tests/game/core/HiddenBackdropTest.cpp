// The Normal puzzle's habitat panels stand on a stretched white backdrop: the window renderer
// leaves out the backdrop's pixels where a panel puts opaque texels, with the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/View.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/testing/Driver.h"
#include "tests/support/FrameDiff.h"
#include "tests/support/GameAssets.h"

using namespace engine;

namespace {

// A GL off-screen frame over the generated assets with the stretched white backdrop the
// Normal puzzle's panels stand on; the cuts and the bake are made on GL targets only.
class HiddenBackdrop : public ::testing::Test {
  protected:
    static constexpr int W = 667, H = 375;

    void SetUp() override {
        if (!testsupport::haveAssets()) GTEST_SKIP() << "no generated assets";
        driver_ = std::make_unique<Driver>(testsupport::quietOptions());
        testsupport::loadSheets();
        r = SdlRenderer::createOffscreen(W, H);
        ASSERT_TRUE(r);
        if (r->target() != SdlRenderer::Target::OffscreenAccelerated)
            GTEST_SKIP() << "backdrops are cut and baked on GL targets only";
        view.setFrameSize(W, H);
        view.setDesignResolutionSize(W, H, ResolutionPolicy::FixedWidth);
        white = Sprite::create("Home/white.png");
        ASSERT_TRUE(white);
        white->setPosition(W / 2.f, H / 2.f);
        white->setScale(float(W) / white->getContentSize().width + 0.01f,
                        float(H) / white->getContentSize().height + 0.01f);
        const char* habitats[] = {"Dolphin", "Rabbit", "Camel"};
        for (int i = 0; i < 3; ++i) {
            RefPtr<Sprite> s = Sprite::create(panelFile(habitats[i]));
            ASSERT_TRUE(s);
            // Side by side as the puzzle places them, one at a fractional place and scale.
            s->setScale(0.5f + 0.013f * float(i));
            s->setPosition(W / 6.f + float(i) * W / 3.f + 0.3f * float(i), H * 0.6f);
            panels.push_back(s);
        }
    }

    static std::string panelFile(const char* habitat) {
        return std::string("NormalMode/Animal_bg/") + habitat + "_c_bg.png";
    }

    std::unique_ptr<Driver> driver_;
    std::unique_ptr<SdlRenderer> r;
    View view;
    RefPtr<Sprite> white;
    std::vector<RefPtr<Sprite>> panels;  // Normal's three habitat panels over the backdrop
};

TEST_F(HiddenBackdrop, PanelsOverTheBackdropHideItWithTheSamePicture) {
    std::vector<RefPtr<Sprite>> under, over;
    // Something drawn on the backdrop before the panels hide it, additive and faded.
    for (const char* name : {"egg3.png", "Loading/bongbong.png"}) {
        RefPtr<Sprite> s = Sprite::createWithSpriteFrameName(name);
        ASSERT_TRUE(s) << name;
        s->setPosition(W * 0.3f, H * 0.55f);
        s->setBlendMode(BlendMode::Additive);
        s->setOpacity(200);
        under.push_back(s);
    }
    RefPtr<Sprite> egg = Sprite::createWithSpriteFrameName("egg5.png");
    ASSERT_TRUE(egg);
    egg->setPosition(W * 0.5f, H * 0.5f);
    egg->setRotation(30);
    over.push_back(egg);

    DrawList list;
    white->visit(list, AffineTransform::identity(), true);
    for (auto* group : {&under, &panels, &over})
        for (auto& s : *group) s->visit(list, AffineTransform::identity(), true);

    std::vector<uint8_t> whole, cut;
    int w = 0, h = 0;
    r->setOverdrawCuts(false);
    r->render(list, view);
    EXPECT_EQ(r->lastFrame().hiddenBackdropPixels, 0);
    ASSERT_TRUE(r->readPixels(whole, w, h));
    r->setOverdrawCuts(true);
    r->render(list, view);
    const SdlRenderer::FrameStats st = r->lastFrame();
    ASSERT_TRUE(r->readPixels(cut, w, h));
    EXPECT_TRUE(st.opaqueBackdrop);
    // The panels' opaque insides: most of the frame.
    EXPECT_GT(st.hiddenBackdropPixels, 0.4 * W * H);
    EXPECT_EQ(testsupport::compareFrames(whole, cut).pixels, 0)
        << "the frame with the backdrop cut differs";
}

// A celebration's backdrop and panels stay while an egg moves over them: after three frames
// with the same leading batches they are drawn once into the bake and copied from then on,
// with the same pictures; a panel that moves makes it stale.
TEST_F(HiddenBackdrop, TheUnchangingPrefixIsBakedOnceWithTheSamePictures) {
    RefPtr<Sprite> name = Sprite::createWithSpriteFrameName("egg3.png");
    ASSERT_TRUE(name);
    name->setPosition(W * 0.2f, H * 0.25f);
    name->setOpacity(180);
    RefPtr<Sprite> egg = Sprite::createWithSpriteFrameName("egg5.png");
    ASSERT_TRUE(egg);
    egg->setRotation(30);

    // Frame k: the egg a little further on; from frame 4 the first panel has moved too.
    auto build = [&](int k, DrawList& list) {
        list.clear();
        egg->setPosition(W * 0.3f + 7.3f * float(k), H * 0.5f + 2.1f * float(k));
        panels[0]->setPositionY(H * 0.6f + (k >= 4 ? 5.5f : 0.f));
        white->visit(list, AffineTransform::identity(), true);
        for (auto& s : panels) s->visit(list, AffineTransform::identity(), true);
        name->visit(list, AffineTransform::identity(), true);
        egg->visit(list, AffineTransform::identity(), true);
    };
    const int kFrames = 6;
    std::vector<std::vector<uint8_t>> plain(kFrames);
    int w = 0, h = 0;
    DrawList list;
    r->setBake(false);
    for (int k = 0; k < kFrames; ++k) {
        build(k, list);
        r->render(list, view);
        EXPECT_EQ(r->lastFrame().bakedPieces, 0);
        ASSERT_TRUE(r->readPixels(plain[size_t(k)], w, h));
    }
    r->setBake(true);
    for (int k = 0; k < kFrames; ++k) {
        build(k, list);
        r->render(list, view);
        const SdlRenderer::FrameStats st = r->lastFrame();
        std::vector<uint8_t> px;
        ASSERT_TRUE(r->readPixels(px, w, h));
        // Made on the third frame with the same prefix, copied on the fourth; the moved panel
        // makes it stale on the fifth.
        EXPECT_EQ(st.bakeMade, k == 2) << "frame " << k;
        EXPECT_EQ(st.bakeReused, k == 3) << "frame " << k;
        if (k == 2 || k == 3) {
            EXPECT_GE(st.bakedPieces, 2) << "frame " << k;
        }
        if (k == 4) {
            EXPECT_EQ(st.bakedPieces, 0);
        }
        const testsupport::FrameDiff d = testsupport::compareFrames(px, plain[size_t(k)]);
        EXPECT_EQ(d.pixels, 0) << "frame " << k << ": the baked frame differs, by up to " << d.most;
    }
}

// Pieces that stay the same are baked around pieces that move, over the opaque backdrop and
// over the clear (a see-through backdrop): a piece drawn after a moving one is baked only when
// the moving one never draws where it does, so what lies over the egg's path stays over it.
// Same pictures every frame.
TEST_F(HiddenBackdrop, StillPiecesAreBakedAroundMovingOnesWithTheSamePictures) {
    struct Case {
        const char* name;
        const char* backdrop;  // stretched over the frame
        bool opaque;
    };
    for (Case c : {Case{"opaque backdrop", "Home/white.png", true},
                   Case{"see-through backdrop, over the clear", "Selection/bg.png", false}}) {
        SCOPED_TRACE(c.name);
        RefPtr<Sprite> back = Sprite::create(c.backdrop);
        ASSERT_TRUE(back);
        back->setPosition(W / 2.f, H / 2.f);
        back->setScale(float(W) / back->getContentSize().width + 0.01f,
                       float(H) / back->getContentSize().height + 0.01f);
        // Drawn in this order: a moving egg low in the frame; an egg that stays, from the same
        // sheet (so in the moving one's batch); the panels high up; a mark on the egg's path.
        RefPtr<Sprite> mover = Sprite::createWithSpriteFrameName("egg5.png");
        RefPtr<Sprite> still = Sprite::createWithSpriteFrameName("egg3.png");
        RefPtr<Sprite> mark = Sprite::create("Loading/bongbong.png");
        ASSERT_TRUE(mover && still && mark);
        mover->setScale(0.4f);
        still->setScale(0.4f);
        still->setPosition(W * 0.9f, H * 0.12f);
        mark->setScale(0.3f);
        mark->setPosition(W * 0.45f, H * 0.12f);
        std::vector<RefPtr<Sprite>> high;  // two panels high up
        for (int i = 0; i < 2; ++i) {
            RefPtr<Sprite> p = Sprite::create(panelFile(i ? "Rabbit" : "Dolphin"));
            ASSERT_TRUE(p);
            p->setScale(0.3f);
            p->setPosition(W * (0.3f + 0.4f * float(i)), H * 0.8f);
            high.push_back(p);
        }
        auto build = [&](int k, DrawList& list) {
            list.clear();
            mover->setPosition(W * 0.1f + 45.f * float(k), H * 0.12f);  // across the mark
            back->visit(list, AffineTransform::identity(), true);
            mover->visit(list, AffineTransform::identity(), true);
            still->visit(list, AffineTransform::identity(), true);
            for (auto& p : high) p->visit(list, AffineTransform::identity(), true);
            mark->visit(list, AffineTransform::identity(), true);
        };
        // The boxes the test relies on: the mark is on the egg's path, nothing else is.
        mover->setPosition(W * 0.1f, H * 0.12f);
        const Rect m0 = mover->getBoundingBox();
        mover->setPosition(W * 0.1f + 45.f * 7, H * 0.12f);
        const Rect path(m0.minX(), m0.minY(), mover->getBoundingBox().maxX() - m0.minX(),
                        m0.size.height);
        EXPECT_TRUE(path.intersectsRect(mark->getBoundingBox()));
        EXPECT_FALSE(path.intersectsRect(still->getBoundingBox()));
        for (auto& p : high) EXPECT_FALSE(path.intersectsRect(p->getBoundingBox()));
        const int kFrames = 8;
        std::vector<std::vector<uint8_t>> plain(kFrames);
        int w = 0, h = 0;
        DrawList list;
        r->setBake(false);
        for (int k = 0; k < kFrames; ++k) {
            build(k, list);
            r->render(list, view);
            ASSERT_TRUE(r->readPixels(plain[size_t(k)], w, h));
        }
        r->setBake(true);
        int meetings = 0;
        for (int k = 0; k < kFrames; ++k) {
            build(k, list);
            r->render(list, view);
            const SdlRenderer::FrameStats st = r->lastFrame();
            EXPECT_EQ(st.opaqueBackdrop, c.opaque);
            std::vector<uint8_t> px;
            ASSERT_TRUE(r->readPixels(px, w, h));
            if (k >= 2) {
                // From the third frame on: the backdrop, the egg that stays and both panels,
                // and the mark only while the moving egg is away from it (a bake made then holds
                // it); never the moving egg.
                const bool meets = mover->getBoundingBox().intersectsRect(mark->getBoundingBox());
                meetings += meets;
                EXPECT_TRUE(st.bakeMade || st.bakeReused) << "frame " << k;
                if (meets) {
                    EXPECT_EQ(st.bakedPieces, 4) << "frame " << k;
                }
                EXPECT_GE(st.bakedPieces, 4) << "frame " << k;
                EXPECT_LE(st.bakedPieces, 5) << "frame " << k;
            }
            const testsupport::FrameDiff d = testsupport::compareFrames(px, plain[size_t(k)]);
            EXPECT_EQ(d.pixels, 0)
                << "frame " << k << ": the baked frame differs, by up to " << d.most;
        }
        EXPECT_GE(meetings, 2);
        r->setBake(false);  // the next case starts afresh
    }
}

}  // namespace

// At a frame whose scale from design points is not whole (a phone's 844x390 CSS pixels, at
// densities 1 and 3), the texels worked out for the backdrop's open rectangles land a rounding
// step from the picture's edge: every frame, cut, baked and copied, is still the picture drawn
// whole, and SDL takes every call.
TEST_F(HiddenBackdrop, AtFractionalScalesTheCutAndBakedFramesAreThePictureDrawnWhole) {
    for (const auto& [fw, fh] :
         {std::pair{844, 390}, std::pair{2532, 1170}, std::pair{1024, 768}}) {
        SCOPED_TRACE(std::to_string(fw) + "x" + std::to_string(fh));
        ASSERT_TRUE(r->resizeOffscreen(fw, fh));
        View v;
        v.setFrameSize(float(fw), float(fh));
        v.setDesignResolutionSize(1334, 750, ResolutionPolicy::FixedWidth);
        const Size visible = v.getVisibleSize();
        RefPtr<Sprite> back = Sprite::create("Home/white.png");
        ASSERT_TRUE(back);
        back->setPosition(visible.width / 2, visible.height / 2);
        back->setScale(visible.width / back->getContentSize().width,
                       visible.height / back->getContentSize().height);
        for (int i = 0; i < 3; ++i) {
            panels[size_t(i)]->setScale(1.0f, 1.18f);
            panels[size_t(i)]->setPosition(visible.width * (1 + 2 * float(i)) / 6,
                                           visible.height * 0.6f);
        }
        DrawList list;
        back->visit(list, AffineTransform::identity(), true);
        for (auto& s : panels) s->visit(list, AffineTransform::identity(), true);

        std::vector<uint8_t> whole, px;
        int w = 0, h = 0;
        r->setOverdrawCuts(false);
        r->render(list, v);
        ASSERT_TRUE(r->readPixels(whole, w, h));
        r->setOverdrawCuts(true);
        for (int k = 0; k < 5; ++k) {
            r->render(list, v);
            const SdlRenderer::FrameStats st = r->lastFrame();
            EXPECT_EQ(st.refusedDraws, 0) << "frame " << k;
            ASSERT_TRUE(r->readPixels(px, w, h));
            const testsupport::FrameDiff d = testsupport::compareFrames(px, whole);
            EXPECT_EQ(d.pixels, 0)
                << "frame " << k << " (hidden " << st.hiddenBackdropPixels << " px, baked "
                << st.bakedPieces << "): differs by up to " << d.most;
        }
    }
}
