#include "engine/render/SdlRenderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "RenderTestUtil.h"
#include "engine/app/View.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/Texture.h"
#include "engine/scene/TextureCache.h"
#include "tests/support/GameAssets.h"

using namespace engine;
using rendertest::Image;

namespace {

DrawVertex v(float x, float y, float u, float vv, Color4B c) {
    return DrawVertex{x, y, u, vv, c.r, c.g, c.b, c.a};
}

// Corners bottom-left, bottom-right, top-left, top-right of the design rectangle.
void quad(DrawList& list, Texture* tex, BlendMode blend, Rect r, Color4B c) {
    const DrawVertex corners[4] = {v(r.minX(), r.minY(), 0, 1, c), v(r.maxX(), r.minY(), 1, 1, c),
                                   v(r.minX(), r.maxY(), 0, 0, c), v(r.maxX(), r.maxY(), 1, 0, c)};
    list.addQuad(tex, blend, corners);
}

View makeView(float frameW, float frameH) {
    View view;
    view.setFrameSize(frameW, frameH);
    view.setDesignResolutionSize(1334, 1334 * frameH / frameW, ResolutionPolicy::FixedWidth);
    return view;
}

// A design point per window pixel.
View pixelView(float w, float h) {
    View view;
    view.setFrameSize(w, h);
    view.setDesignResolutionSize(w, h, ResolutionPolicy::FixedWidth);
    return view;
}

std::string tempPng(const char* name) {
    return "/tmp/ap-render-" + std::to_string(getpid()) + "-" + name + ".png";
}

class SdlRendererTest : public ::testing::TestWithParam<bool> {
  protected:
    // Param: accelerated off-screen allowed (true) or the software fallback forced (false).
    std::unique_ptr<SdlRenderer> make(int w, int h) {
        auto r = SdlRenderer::createOffscreen(w, h, GetParam());
        EXPECT_TRUE(r);
        if (r && !GetParam()) {
            EXPECT_EQ(r->target(), SdlRenderer::Target::OffscreenSoftware);
        }
        return r;
    }
    Image frame(SdlRenderer& r, const char* name) {
        const std::string path = tempPng(name);
        EXPECT_TRUE(r.saveFramePng(path));
        Image img;
        EXPECT_TRUE(rendertest::loadPng(path, img));
        unlink(path.c_str());
        return img;
    }
};

TEST_P(SdlRendererTest, RedQuadLandsOnItsPixelsWithYFlipped) {
    auto r = make(1334, 750);
    ASSERT_TRUE(r);
    View view = makeView(1334, 750);
    DrawList list;
    quad(list, nullptr, BlendMode::Normal, Rect(100, 50, 200, 100), Color4B(255, 0, 0, 255));
    r->render(list, view);
    Image img = frame(*r, "red");
    ASSERT_EQ(img.width, 1334);
    ASSERT_EQ(img.height, 750);
    int x0, y0, x1, y1;
    img.litBox(x0, y0, x1, y1);
    // Design y 50..150 is pixel rows 600..700 counted from the top.
    EXPECT_NEAR(x0, 100, 1);
    EXPECT_NEAR(x1, 300, 1);
    EXPECT_NEAR(y0, 600, 1);
    EXPECT_NEAR(y1, 700, 1);
    auto in = img.at(200, 650);
    EXPECT_EQ(in.r, 255);
    EXPECT_EQ(in.g, 0);
    EXPECT_EQ(in.b, 0);
    EXPECT_EQ(in.a, 255);
    auto out = img.at(200, 100);
    EXPECT_EQ(out.r + out.g + out.b, 0) << "clear colour is black";
}

TEST_P(SdlRendererTest, DesignPointsScaleWithTheFrame) {
    // Half-size frame: the same design rectangle covers half the pixels.
    auto r = make(667, 375);
    ASSERT_TRUE(r);
    View view = makeView(667, 375);
    DrawList list;
    quad(list, nullptr, BlendMode::Normal, Rect(100, 50, 200, 100), Color4B(0, 255, 0, 255));
    r->render(list, view);
    Image img = frame(*r, "half");
    int x0, y0, x1, y1;
    img.litBox(x0, y0, x1, y1);
    EXPECT_NEAR(x0, 50, 1);
    EXPECT_NEAR(x1, 150, 1);
    EXPECT_NEAR(y0, 300, 1);
    EXPECT_NEAR(y1, 350, 1);
}

struct BlendCase {
    const char* name;
    BlendMode mode;
    Color4B under, over;
    int r, g, b;  // expected where they overlap
};

TEST_P(SdlRendererTest, BlendModesMixAsExpected) {
    const BlendCase cases[] = {
        {"additive", BlendMode::Additive, {200, 0, 0, 255}, {0, 200, 0, 255}, 200, 200, 0},
        {"additive-half",
         BlendMode::Additive,
         {100, 0, 0, 255},
         {200, 200, 200, 128},
         200,
         100,
         100},
        {"normal-opaque", BlendMode::Normal, {200, 0, 0, 255}, {0, 0, 200, 255}, 0, 0, 200},
        {"normal-half", BlendMode::Normal, {200, 0, 0, 255}, {0, 0, 200, 128}, 100, 0, 100},
    };
    auto r = make(400, 300);
    ASSERT_TRUE(r);
    const View view = pixelView(400, 300);
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawList list;
        quad(list, nullptr, BlendMode::Normal, Rect(0, 0, 200, 300), c.under);
        quad(list, nullptr, c.mode, Rect(100, 0, 200, 300), c.over);
        r->render(list, view);
        Image img = frame(*r, c.name);
        auto p = img.at(150, 150);
        EXPECT_NEAR(p.r, c.r, 3);
        EXPECT_NEAR(p.g, c.g, 3);
        EXPECT_NEAR(p.b, c.b, 3);
        auto only = img.at(250, 150);  // the upper quad over black
        EXPECT_NEAR(only.g, c.over.g * c.over.a / 255, 3);
    }
}

TEST_P(SdlRendererTest, VertexColourTintsAndFadesATexture) {
    auto r = make(200, 200);
    ASSERT_TRUE(r);
    const View view = pixelView(200, 200);
    // Left half white, right half mid grey; tinted red at half opacity over black.
    std::vector<uint8_t> px(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = &px[(y * 8 + x) * 4];
            p[0] = p[1] = p[2] = x < 4 ? 255 : 128;
            p[3] = 255;
        }
    RefPtr<Texture> tex = Texture::createFromPixels(8, 8, px, "grey");
    ASSERT_TRUE(tex);
    DrawList list;
    quad(list, tex.get(), BlendMode::Normal, Rect(0, 0, 200, 200), Color4B(255, 0, 0, 128));
    r->render(list, view);
    Image img = frame(*r, "tint");
    auto left = img.at(20, 100), right = img.at(180, 100);
    EXPECT_NEAR(left.r, 128, 3);
    EXPECT_EQ(left.g, 0);
    EXPECT_EQ(left.b, 0);
    EXPECT_NEAR(right.r, 64, 3);
    EXPECT_EQ(right.g, 0);
}

TEST_P(SdlRendererTest, TexturesUploadOnceAgainOnNewPixelsAndAreFreedWithTheTexture) {
    auto r = make(64, 64);
    ASSERT_TRUE(r);
    const View view = pixelView(64, 64);
    std::vector<uint8_t> blue(4 * 4 * 4), yellow(4 * 4 * 4);
    for (size_t i = 0; i < blue.size(); i += 4) {
        blue[i + 2] = 255, blue[i + 3] = 255;
        yellow[i] = yellow[i + 1] = 255, yellow[i + 3] = 255;
    }
    RefPtr<Texture> tex = Texture::createFromPixels(4, 4, blue, "swap");
    DrawList list;
    quad(list, tex.get(), BlendMode::Normal, Rect(0, 0, 64, 64), Color4B(255, 255, 255, 255));
    r->render(list, view);
    r->render(list, view);
    EXPECT_EQ(r->uploadCount(), 1u);
    EXPECT_EQ(r->uploadedTextureCount(), 1u);
    EXPECT_EQ(frame(*r, "blue").at(32, 32).b, 255);

    tex->replacePixels(yellow);
    r->render(list, view);
    EXPECT_EQ(r->uploadCount(), 2u);
    auto p = frame(*r, "yellow").at(32, 32);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.b, 0);

    list.clear();
    tex = nullptr;  // the last reference: the upload goes with it
    EXPECT_EQ(r->uploadedTextureCount(), 0u);
}

TEST_P(SdlRendererTest, ReleasedPixelsKeepDrawingFromTheUpload) {
    auto r = make(64, 64);
    ASSERT_TRUE(r);
    r->setReleasePixelsAfterUpload(true);
    const View view = pixelView(64, 64);
    std::vector<uint8_t> green(4 * 4 * 4), red(4 * 4 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 255, green[i + 3] = 255;
        red[i] = 255, red[i + 3] = 255;
    }
    RefPtr<Texture> tex = Texture::createFromPixels(4, 4, green, "released");
    DrawList list;
    quad(list, tex.get(), BlendMode::Normal, Rect(0, 0, 64, 64), Color4B(255, 255, 255, 255));
    r->render(list, view);
    EXPECT_FALSE(tex->hasPixels());
    EXPECT_TRUE(tex->pixels().empty());
    r->render(list, view);
    EXPECT_EQ(r->uploadCount(), 1u);
    EXPECT_EQ(frame(*r, "released").at(32, 32).g, 255);
    tex->replacePixels(red);  // new pixels are uploaded, then released again
    r->render(list, view);
    EXPECT_EQ(r->uploadCount(), 2u);
    EXPECT_FALSE(tex->hasPixels());
    EXPECT_EQ(frame(*r, "released red").at(32, 32).r, 255);
}

TEST_P(SdlRendererTest, TextureOutlivingItsRendererIsSafe) {
    std::vector<uint8_t> px(4 * 4 * 4, 255);
    RefPtr<Texture> tex = Texture::createFromPixels(4, 4, px, "keep");
    {
        auto r = make(32, 32);
        ASSERT_TRUE(r);
        const View view = pixelView(32, 32);
        DrawList list;
        quad(list, tex.get(), BlendMode::Normal, Rect(0, 0, 32, 32), Color4B(255, 255, 255, 255));
        r->render(list, view);
        EXPECT_NE(tex->backendHandle, nullptr);
    }
    EXPECT_EQ(tex->backendHandle, nullptr);
}

// Opaque checks of w x h texels; `hole` makes texel (0,0) see-through.
RefPtr<Texture> checker(int w, int h, bool hole, const char* name) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            const bool on = (x + y) % 2 == 0;
            p[0] = on ? 250 : 20;
            p[1] = uint8_t(x * 4);
            p[2] = uint8_t(y * 4);
            p[3] = 255;
        }
    if (hole) px[3] = 0;
    return Texture::createFromPixels(w, h, px, name);
}

TEST_P(SdlRendererTest, AnOpaqueFullFrameQuadHidesWhatLiesUnderItWithTheSamePicture) {
    auto r = make(64, 48);
    ASSERT_TRUE(r);
    const View view = pixelView(64, 48);
    RefPtr<Texture> solid = checker(64, 48, false, "solid");
    RefPtr<Texture> holed = checker(64, 48, true, "holed");
    RefPtr<Texture> small = checker(8, 8, false, "small");
    struct Case {
        const char* name;
        Texture* backdrop;
        bool covers;
    } cases[] = {{"opaque", solid.get(), true}, {"one clear texel", holed.get(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawList list;
        quad(list, nullptr, BlendMode::Normal, Rect(0, 0, 64, 48), Color4B(255, 0, 0, 255));
        quad(list, small.get(), BlendMode::Normal, Rect(4, 4, 20, 20), Color4B(255, 255, 255, 128));
        // 1:1 texels on pixels, then the same picture again, scaled (sampled linear) and faded.
        quad(list, c.backdrop, BlendMode::Normal, Rect(0, 0, 64, 48), Color4B(255, 255, 255, 255));
        quad(list, small.get(), BlendMode::Normal, Rect(10, 5, 13, 13),
             Color4B(255, 255, 255, 255));
        quad(list, c.backdrop, BlendMode::Normal, Rect(3, 7, 40, 30), Color4B(255, 255, 255, 100));
        quad(list, nullptr, BlendMode::Additive, Rect(30, 20, 10, 10), Color4B(40, 40, 40, 255));
        r->setOverdrawCuts(false);
        r->render(list, view);
        EXPECT_FALSE(r->lastFrame().clearSkipped);
        EXPECT_EQ(r->lastFrame().skippedQuads, 0);
        Image all = frame(*r, "all");
        r->setOverdrawCuts(true);
        r->render(list, view);
        const SdlRenderer::FrameStats st = r->lastFrame();
        Image cut = frame(*r, "cut");
        EXPECT_EQ(st.opaqueBackdrop, c.covers);
        EXPECT_EQ(st.clearSkipped, c.covers);
        EXPECT_EQ(st.skippedQuads, c.covers ? 2 : 0);
        EXPECT_EQ(st.drawCalls, c.covers ? 4 : 6);
        ASSERT_EQ(all.width, cut.width);
        ASSERT_EQ(all.height, cut.height);
        EXPECT_TRUE(all.rgba == cut.rgba) << "the cut frame differs from the full one";
    }
}

TEST_P(SdlRendererTest, QuadsThatShowNothingAreLeftOutWithTheSamePicture) {
    auto r = make(128, 96);
    ASSERT_TRUE(r);
    const View view = pixelView(128, 96);
    // Left half clear (with colour in its texels, which blending must not show), right half a
    // visible checker.
    std::vector<uint8_t> px(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &px[(size_t(y) * 64 + x) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = (x + y) % 2 ? 200 : 40;
            p[2] = uint8_t(y * 4);
            p[3] = x < 32 ? 0 : 255;
        }
    RefPtr<Texture> half = Texture::createFromPixels(64, 64, px, "half");
    const Color4B white(255, 255, 255, 255);
    auto part = [&](DrawList& list, BlendMode blend, float u0, float u1, Rect at) {
        const DrawVertex corners[4] = {
            v(at.minX(), at.minY(), u0, 1, white), v(at.maxX(), at.minY(), u1, 1, white),
            v(at.minX(), at.maxY(), u0, 0, white), v(at.maxX(), at.maxY(), u1, 0, white)};
        list.addQuad(half.get(), blend, corners);
    };
    DrawList list;
    quad(list, nullptr, BlendMode::Normal, Rect(0, 0, 128, 96), Color4B(30, 60, 90, 255));
    part(list, BlendMode::Normal, 0, 0.25f, Rect(4, 4, 60, 60));      // clear texels only
    part(list, BlendMode::Additive, 0, 0.25f, Rect(30, 20, 70, 60));  // clear texels only
    // Its last column filters in the first visible texels next to it: kept.
    part(list, BlendMode::Normal, 0, 0.5f, Rect(60, 30, 64, 64));
    part(list, BlendMode::Normal, 0.5f, 1, Rect(10, 40, 50, 50));
    r->setOverdrawCuts(false);
    r->render(list, view);
    EXPECT_EQ(r->lastFrame().clearQuads, 0);
    Image all = frame(*r, "all");
    r->setOverdrawCuts(true);
    r->render(list, view);
    const bool gl = r->target() != SdlRenderer::Target::OffscreenSoftware;
    EXPECT_EQ(r->lastFrame().clearQuads, gl ? 2 : 0);
    Image cut = frame(*r, "cut");
    ASSERT_EQ(all.rgba.size(), cut.rgba.size());
    EXPECT_TRUE(all.rgba == cut.rgba) << "leaving out the clear quads changed the picture";
}

TEST(SdlRendererWindow, CachedPicturesGoUpAheadOfTheirFirstDraw) {
    // The window on the offscreen video driver, as the benchmarks and CI run it.
    auto r = SdlRenderer::createWindow("test", 64, 48);
    ASSERT_TRUE(r);
    View view = makeView(64, 48);
    RefPtr<Texture> a = checker(16, 16, false, "ahead-a");
    RefPtr<Texture> b = checker(8, 8, true, "ahead-b");
    TextureCache::instance().addTexture("test/ahead-a.png", a);
    TextureCache::instance().addTexture("test/ahead-b.png", b);
    r->setReleasePixelsAfterUpload(true);
    DrawList empty;
    // Uploads ahead stop once a frame's time share is spent, so on a loaded machine the
    // second picture may go up a frame later; a few empty frames must take both.
    int ahead = 0;
    for (int frame = 0; frame < 20 && !(r->isUploaded(a.get()) && r->isUploaded(b.get()));
         ++frame) {
        r->render(empty, view);
        r->present();  // finishes the frame (a one-pixel read-back) without trouble
        ahead += r->lastFrame().uploadedAhead;
    }
    EXPECT_TRUE(r->isUploaded(a.get()));
    EXPECT_TRUE(r->isUploaded(b.get()));
    EXPECT_GE(ahead, 2);
    EXPECT_FALSE(a->hasPixels());  // the window's copy is the only one now
    // Drawn later from the upload.
    DrawList list;
    quad(list, a.get(), BlendMode::Normal, Rect(0, 0, 64, 48), Color4B(255, 255, 255, 255));
    const size_t uploads = r->uploadCount();
    r->render(list, view);
    EXPECT_EQ(r->uploadCount(), uploads);
    EXPECT_EQ(r->lastFrame().drawCalls, 1);
    TextureCache::instance().removeTextureForKey("test/ahead-a.png");
    TextureCache::instance().removeTextureForKey("test/ahead-b.png");
}

// A frame whose new scene uploads its own pictures at their first draw has spent the share
// for uploading ahead: nothing else goes up in it, the next frame takes the rest.
TEST(SdlRendererWindow, FirstDrawUploadsSpendTheShareAhead) {
    auto r = SdlRenderer::createWindow("test", 64, 48);
    ASSERT_TRUE(r);
    r->setUploadAhead(1e-6);  // any upload spends it
    View view = makeView(64, 48);
    RefPtr<Texture> drawn = checker(16, 16, false, "first-draw");
    RefPtr<Texture> waiting = checker(8, 8, true, "waiting");
    TextureCache::instance().addTexture("test/waiting.png", waiting);
    DrawList list;
    quad(list, drawn.get(), BlendMode::Normal, Rect(0, 0, 64, 48), Color4B(255, 255, 255, 255));
    r->render(list, view);
    EXPECT_TRUE(r->isUploaded(drawn.get()));
    EXPECT_FALSE(r->isUploaded(waiting.get()));
    EXPECT_EQ(r->lastFrame().uploadedAhead, 0);
    r->render(list, view);
    EXPECT_TRUE(r->isUploaded(waiting.get()));
    TextureCache::instance().removeTextureForKey("test/waiting.png");
}

// Pictures released together (a scene change dropping what it no longer draws) give their
// textures back over the next frames, a few megabytes a frame, not all in one; none is kept.
TEST(SdlRendererWindow, ReleasedPicturesLetGoOfTheirTexturesOverTheNextFrames) {
    auto r = SdlRenderer::createWindow("test", 64, 48);
    ASSERT_TRUE(r);
    View view = makeView(64, 48);
    DrawList list;
    {
        std::vector<RefPtr<Texture>> big;  // 4 MB each
        for (int i = 0; i < 3; ++i) {
            big.push_back(checker(1024, 1024, false, ("big-" + std::to_string(i)).c_str()));
            ASSERT_TRUE(r->upload(big.back().get()));
        }
        EXPECT_EQ(r->uploadedTextureCount(), 3u);
    }
    EXPECT_EQ(r->uploadedTextureCount(), 0u);
    EXPECT_EQ(r->retiredCount(), 3u);
    r->render(list, view);  // 8 MB a frame
    EXPECT_EQ(r->retiredCount(), 1u);
    r->render(list, view);
    EXPECT_EQ(r->retiredCount(), 0u);
    // One larger than a frame's share still goes in one frame.
    {
        RefPtr<Texture> huge = checker(2048, 2048, false, "huge");  // 16 MB
        ASSERT_TRUE(r->upload(huge.get()));
    }
    EXPECT_EQ(r->retiredCount(), 1u);
    r->render(list, view);
    EXPECT_EQ(r->retiredCount(), 0u);
}

// The frame of every texel of `tex`, drawn 1:1 in tiles of the window's size.
std::vector<uint8_t> tiles(SdlRenderer& r, Texture* tex) {
    const int w = r.pixelWidth(), h = r.pixelHeight();
    const View view = pixelView(float(w), float(h));
    const float tw = float(tex->width()), th = float(tex->height());
    const Color4B white(255, 255, 255, 255);
    std::vector<uint8_t> all, px;
    for (int ty = 0; ty < tex->height(); ty += h)
        for (int tx = 0; tx < tex->width(); tx += w) {
            const float u0 = tx / tw, u1 = (tx + w) / tw, v0 = ty / th, v1 = (ty + h) / th;
            const DrawVertex corners[4] = {v(0, 0, u0, v1, white), v(float(w), 0, u1, v1, white),
                                           v(0, float(h), u0, v0, white),
                                           v(float(w), float(h), u1, v0, white)};
            DrawList list;
            list.addQuad(tex, BlendMode::Normal, corners);
            r.render(list, view);
            int fw = 0, fh = 0;
            EXPECT_TRUE(r.readPixels(px, fw, fh));
            all.insert(all.end(), px.begin(), px.end());
        }
    return all;
}

// A large picture cached ahead goes up a band of rows per frame (the share spent by each band),
// is drawn only once all its rows are in, and then draws what a whole upload draws; one drawn
// before its last band is finished at once. The opaque check sees every band.
TEST(SdlRendererWindow, LargePicturesGoUpAheadInBands) {
    testsupport::useArchiveKey();
    const std::string sheet = testsupport::assetsDir() + "/HardMode/animalcut2.pvr.ccz";
    RefPtr<Texture> whole = Texture::createFromFile(sheet);
    ASSERT_TRUE(whole) << sheet;
    auto r = SdlRenderer::createWindow("test", 1024, 512);
    ASSERT_TRUE(r);
    r->setUploadAhead(1e-6);  // one band a frame
    r->setReleasePixelsAfterUpload(true);
    const std::vector<uint8_t> expected = tiles(*r, whole.get());  // uploaded whole at its draw
    ASSERT_FALSE(whole->hasPixels());
    const int bandRows = int(SdlRenderer::kUploadBandBytes / (size_t(whole->width()) * 4));
    const int bands = (whole->height() + bandRows - 1) / bandRows;
    ASSERT_GE(bands, 4);
    View view = makeView(1024, 512);
    DrawList empty;
    struct Case {
        const char* name;
        int framesBeforeDraw;  // empty frames before its first draw
    } cases[] = {{"all bands ahead", bands + 2}, {"drawn after its first band", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<Texture> t = Texture::createFromFile(sheet);
        ASSERT_TRUE(t);
        TextureCache::instance().addTexture("test/bands.pvr.ccz", t);
        int frames = 0, rows = 0;
        for (int f = 0; f < c.framesBeforeDraw; ++f) {
            r->render(empty, view);
            const int in = r->lastFrame().rowsAhead;
            EXPECT_LE(in, bandRows);
            if (in > 0) ++frames;
            rows += in;
            // Not drawn from, and its decoded copy kept, until the last band is in.
            EXPECT_EQ(r->isUploaded(t.get()), rows == t->height());
            EXPECT_EQ(t->hasPixels(), rows < t->height());
        }
        EXPECT_EQ(frames, std::min(bands, c.framesBeforeDraw));
        EXPECT_TRUE(tiles(*r, t.get()) == expected) << "the banded picture draws differently";
        EXPECT_TRUE(r->isUploaded(t.get()));
        EXPECT_FALSE(t->hasPixels());
        TextureCache::instance().removeTextureForKey("test/bands.pvr.ccz");
    }
    // A picture whose only see-through texel is in its last band is not opaque: drawn over
    // the whole window it does not hide what is under it.
    for (const bool hole : {false, true}) {
        SCOPED_TRACE(hole ? "a clear texel in the last band" : "opaque");
        // Two bands of 256-texel rows.
        RefPtr<Texture> c =
            checker(256, int(2 * SdlRenderer::kUploadBandBytes / 1024), false, "banded-checker");
        std::vector<uint8_t> px = c->pixels();
        if (hole) px[px.size() - 1] = 0;
        RefPtr<Texture> t = Texture::createFromPixels(c->width(), c->height(), px, "banded");
        TextureCache::instance().addTexture("test/banded.png", t);
        for (int f = 0; f < 8 && !r->isUploaded(t.get()); ++f) r->render(empty, view);
        EXPECT_TRUE(r->isUploaded(t.get()));
        DrawList list;
        quad(list, t.get(), BlendMode::Normal, Rect(0, 0, 1334, 1334 * 512 / 1024.f),
             Color4B(255, 255, 255, 255));
        r->render(list, view);
        EXPECT_EQ(r->lastFrame().opaqueBackdrop, !hole);
        TextureCache::instance().removeTextureForKey("test/banded.png");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, SdlRendererTest, ::testing::Values(true, false),
                         [](const auto& c) { return c.param ? "Offscreen" : "Software"; });

TEST(SdlRenderer, RejectsBadFrameSizesAndBadPaths) {
    EXPECT_EQ(SdlRenderer::createOffscreen(0, 10), nullptr);
    EXPECT_EQ(SdlRenderer::createOffscreen(10, -1), nullptr);
    auto r = SdlRenderer::createOffscreen(16, 16);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->resizeOffscreen(0, 0));
    EXPECT_FALSE(r->saveFramePng("/nonexistent-folder/x.png"));
    EXPECT_TRUE(r->resizeOffscreen(32, 24));
    EXPECT_EQ(r->pixelWidth(), 32);
    EXPECT_EQ(r->pixelHeight(), 24);
}

}  // namespace
