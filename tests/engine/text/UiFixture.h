#pragma once
// A clean stage with a running scene, log capture, pictures registered in the texture cache,
// and a small bitmap font written to a scratch folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/TempDir.h"
#include "engine/app/Stage.h"
#include "engine/base/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/TextureCache.h"
#include "engine/text/BMFont.h"
#include "tests/support/LogCapture.h"

namespace uitest {

using LogLines = testsupport::LogCapture;

// A picture of w x h registered under `name`, so Sprite::create(name) finds it.
inline engine::RefPtr<engine::Texture> picture(const std::string& name, int w, int h) {
    std::vector<uint8_t> px(size_t(w * h * 4), 255);
    auto t = engine::Texture::createFromPixels(w, h, std::move(px), name);
    engine::TextureCache::instance().addTexture(name, t);
    return t;
}

// Glyphs: A (10 wide, advance 12), B (8, advance 10), space (advance 6, no picture),
// Д (advance 12), 你 and 好 (16, advance 16), the Thai letters ส ว (advance 9) and the mark ั
// (advance 0); line height 20, base 16; kerning A->B -2. Page "test_0.png" is 64 x 32.
inline const char* kFontText =
    "info face=\"Test Sans\" size=20 bold=0 italic=0 charset=\"\" unicode=1 padding=0,0,0,0\n"
    "common lineHeight=20 base=16 scaleW=64 scaleH=32 pages=1 packed=0\n"
    "page id=0 file=\"test_0.png\"\n"
    "chars count=9\n"
    "char id=65 x=0 y=0 width=10 height=12 xoffset=1 yoffset=2 xadvance=12 page=0 chnl=15\n"
    "char id=66 x=10 y=0 width=8 height=12 xoffset=0 yoffset=2 xadvance=10 page=0 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n"
    "char id=1044 x=18 y=0 width=10 height=12 xoffset=1 yoffset=2 xadvance=12 page=0 chnl=15\n"
    "char id=20320 x=28 y=0 width=16 height=16 xoffset=0 yoffset=0 xadvance=16 page=0 chnl=15\n"
    "char id=22909 x=44 y=0 width=16 height=16 xoffset=0 yoffset=0 xadvance=16 page=0 chnl=15\n"
    "char id=3626 x=0 y=16 width=8 height=12 xoffset=0 yoffset=4 xadvance=9 page=0 chnl=15\n"
    "char id=3623 x=8 y=16 width=8 height=12 xoffset=0 yoffset=4 xadvance=9 page=0 chnl=15\n"
    "char id=3633 x=16 y=16 width=6 height=4 xoffset=-4 yoffset=0 xadvance=0 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=65 second=66 amount=-2\n";

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Stage::instance().reset();
        engine::BMFont::purgeCache();
        scene = engine::Scene::create();
        engine::Stage::instance().runWithScene(scene);
        fontFile = dir.write("fonts/test.fnt", std::string(kFontText));
        picture(dir.file("fonts/test_0.png"), 64, 32);
    }
    void TearDown() override {
        scene = nullptr;
        engine::Stage::instance().reset();
        engine::BMFont::purgeCache();
        engine::TextureCache::instance().removeAllTextures();
    }
    engine::Stage& stage() { return engine::Stage::instance(); }
    engine::EventDispatcher& dispatcher() { return stage().getEventDispatcher(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) stage().mainLoop(0.02f);
    }
    void touch(engine::TouchPhase phase, engine::Vec2 p) {
        dispatcher().dispatchTouch(phase, 0, p);
    }
    void tap(engine::Vec2 p) {
        touch(engine::TouchPhase::Began, p);
        frames(1);
        touch(engine::TouchPhase::Ended, p);
    }
    // A drag in `steps` moves, one frame apart, then a release.
    void drag(engine::Vec2 from, engine::Vec2 to, int steps) {
        touch(engine::TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            frames(1);
            touch(engine::TouchPhase::Moved, from + (to - from) * (float(i) / float(steps)));
        }
        touch(engine::TouchPhase::Ended, to);
    }

    testsupport::TempDir dir;
    std::string fontFile;
    engine::RefPtr<engine::Scene> scene;
};

}  // namespace uitest
