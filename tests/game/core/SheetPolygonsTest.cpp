// Round pictures of the generated sheets (eggs, bubbles, the celebration's animals) drawn as the
// convex polygon of their visible texels: the polygon holds every point where filtering can
// reach a visible texel, and the window renderer draws the same pixels as the whole quad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/View.h"
#include "engine/render/AlphaCoverage.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/testing/Driver.h"
#include "tests/support/FrameDiff.h"
#include "tests/support/GameAssets.h"

using namespace engine;

namespace {

// Frames of the celebration sheet: eggs, the floating animals and their bubbles.
std::vector<std::string> celebrationFrames() {
    std::vector<std::string> names = {"Loading/bongbong.png"};
    for (int i = 0; i < 18; ++i) names.push_back("egg" + std::to_string(i) + ".png");
    for (int i = 1; i <= 13; ++i) {
        names.push_back("Animal" + std::to_string(i) + ".png");
        names.push_back("Animal_Air" + std::to_string(i) + ".png");
    }
    return names;
}

// Inside a convex polygon (either winding), with a small tolerance.
bool inside(const std::vector<AlphaCoverage::Point>& poly, float x, float y) {
    int sign = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto a = poly[i], b = poly[(i + 1) % poly.size()];
        const float cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        if (std::fabs(cross) <= 1e-3f * len) continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign && s != sign) return false;
        sign = s;
    }
    return true;
}

class SheetPolygons : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::haveAssets()) GTEST_SKIP() << "no generated assets";
        driver_ = std::make_unique<Driver>(testsupport::quietOptions());
        testsupport::loadSheets();
    }
    std::unique_ptr<Driver> driver_;
};

TEST_F(SheetPolygons, HoldEveryPointWhereFilteringReachesAVisibleTexel) {
    int frames = 0, tighter = 0;
    double polygonArea = 0, rectArea = 0;
    SpriteFrame* first = FrameCache::instance().getSpriteFrameByName("egg0.png");
    ASSERT_TRUE(first);
    const Texture& sheet = *first->getTexture();
    ASSERT_TRUE(sheet.hasPixels());
    AlphaCoverage cover(sheet.pixels().data(), sheet.width(), sheet.height());
    for (const std::string& name : celebrationFrames()) {
        SpriteFrame* f = FrameCache::instance().getSpriteFrameByName(name);
        if (!f) continue;
        SCOPED_TRACE(name);
        ASSERT_EQ(f->getTexture().get(), &sheet);
        const Rect r = f->getRect();
        const int w = int(f->isRotated() ? r.size.height : r.size.width);
        const int h = int(f->isRotated() ? r.size.width : r.size.height);
        const int x0 = int(r.origin.x), y0 = int(r.origin.y), x1 = x0 + w, y1 = y0 + h;
        const AlphaCoverage::Polygon& poly = cover.polygon(x0, y0, x1, y1);
        ++frames;
        ASSERT_TRUE(poly.visible);
        if (!poly.tighter) continue;
        ++tighter;
        float a = 0;
        for (size_t i = 0; i < poly.points.size(); ++i) {
            const auto p = poly.points[i], q = poly.points[(i + 1) % poly.points.size()];
            a += p.x * q.y - q.x * p.y;
            EXPECT_TRUE(p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) << "outside the frame";
        }
        polygonArea += std::fabs(a) / 2;
        rectArea += double(w) * h;
        // A sample point within half a texel of a visible texel (the sheet's neighbours one
        // texel outside the frame included) takes some of it; each such point in the frame must
        // be inside the polygon.
        int missed = 0;
        for (int y = std::max(0, y0 - 1); y <= std::min(sheet.height() - 1, y1); ++y)
            for (int x = std::max(0, x0 - 1); x <= std::min(sheet.width() - 1, x1); ++x) {
                if (sheet.pixels()[(size_t(y) * sheet.width() + x) * 4 + 3] == 0) continue;
                const float ax = std::max(float(x0), x - 0.5f), bx = std::min(float(x1), x + 1.5f);
                const float ay = std::max(float(y0), y - 0.5f), by = std::min(float(y1), y + 1.5f);
                if (ax >= bx || ay >= by) continue;
                for (float px : {ax, bx})
                    for (float py : {ay, by})
                        if (!inside(poly.points, px, py)) ++missed;
            }
        EXPECT_EQ(missed, 0);
    }
    EXPECT_GE(frames, 30);
    EXPECT_GE(tighter, frames / 2) << "round pictures should mostly draw as polygons";
    EXPECT_LT(polygonArea, 0.9 * rectArea);
}

TEST_F(SheetPolygons, EggsAndBubblesDrawTheSamePixelsAsTheirQuads) {
    const int W = 480, H = 360;
    auto r = SdlRenderer::createOffscreen(W, H);
    ASSERT_TRUE(r);
    if (r->target() != SdlRenderer::Target::OffscreenAccelerated)
        GTEST_SKIP() << "polygons are drawn on GL targets only";
    View view;
    view.setFrameSize(W, H);
    view.setDesignResolutionSize(W, H, ResolutionPolicy::FixedWidth);
    RefPtr<Sprite> back = Sprite::create("HardMode/BigBg/Antelope_c_bg.png");
    ASSERT_TRUE(back);
    back->setPosition(W / 2.f, H / 2.f);
    back->setScale(0.5f);
    // Four layouts of the sheet's round pictures: scaled, turned, faded, additive, overlapping,
    // as the celebrations move them.
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(layout);
        std::vector<RefPtr<Sprite>> sprites;
        int k = layout * 5;
        for (const std::string& name : celebrationFrames()) {
            RefPtr<Sprite> s = Sprite::createWithSpriteFrameName(name);
            if (!s) continue;
            s->setPosition(float(40 + (k * 67) % (W - 80)) + 0.37f * float(layout),
                           float(40 + (k * 41) % (H - 80)) + 0.21f * float(layout));
            s->setScale(0.35f + 0.05f * float(k % 7) + 0.013f * float(layout));
            s->setRotation(layout == 0 ? 0.f : float((k * 29 + layout * 7) % 360));
            if (k % 5 == 2) s->setOpacity(170);
            if (k % 6 == 3) s->setBlendMode(BlendMode::Additive);
            sprites.push_back(s);
            ++k;
        }
        ASSERT_GE(sprites.size(), 30u);
        DrawList list;
        back->visit(list, AffineTransform::identity(), true);
        for (auto& s : sprites) s->visit(list, AffineTransform::identity(), true);

        std::vector<uint8_t> quads, polygons;
        int w = 0, h = 0;
        r->setTightPolygons(false);
        r->render(list, view);
        EXPECT_EQ(r->lastFrame().polygonQuads, 0);
        ASSERT_TRUE(r->readPixels(quads, w, h));
        r->setTightPolygons(true);
        r->render(list, view);
        const SdlRenderer::FrameStats st = r->lastFrame();
        ASSERT_TRUE(r->readPixels(polygons, w, h));
        EXPECT_GE(st.polygonQuads, int(sprites.size()) / 2);
        EXPECT_GT(st.clearPixelsSkipped, 0.1 * W * H) << "polygons should spare clear pixels";
        // Interpolating from other vertices may move a filter weight by one step (llvmpipe
        // keeps 8 bits of them): some pixels by at most 2 of 255; an edge pixel drawn or left
        // out by mistake differs by far more.
        const testsupport::FrameDiff d = testsupport::compareFrames(quads, polygons);
        EXPECT_LE(d.most, 2);
        EXPECT_LE(d.pixels, W * H / 100) << d.pixels << " pixels differ";
    }
}

}  // namespace
