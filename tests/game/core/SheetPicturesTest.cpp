// Loose pictures that the generated sheets also hold (drawn between the sheet's frames): a
// sprite of such a file draws from the sheet, texel for texel the file's picture, with edges
// that filter as the loose file's clamped edges do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/files/Files.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/testing/Driver.h"
#include "tests/support/GameAssets.h"

using namespace engine;

namespace {

struct Case {
    const char* file;
    const char* plist;
    const char* texture;
};

const uint8_t* texel(const Texture& t, int x, int y) {
    return &t.pixels()[(size_t(y) * t.width() + x) * 4];
}

TEST(SheetPictures, SpritesOfTheFileDrawTheSameTexelsFromTheSheet) {
    if (!testsupport::haveAssets()) GTEST_SKIP() << "no generated assets";
    DriverOptions o;
    o.assetsDir = testsupport::assetsDir();
    o.logToStderr = false;
    Driver driver(o);
    testsupport::useArchiveKey();
    const Case cases[] = {
        {"Selection/b.png", "NormalMode/Animal/Animal.plist", "NormalMode/Animal/Animal.pvr.ccz"},
        {"Loading/bongbong.png", "Home/ballDeal.plist", "Home/ballDeal.pvr.ccz"},
    };
    FrameCache& frames = FrameCache::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RefPtr<Texture> loose = Texture::createFromFile(Files::instance().fullPath(c.file));
        ASSERT_TRUE(loose);
        // Before its sheet is loaded, the file is drawn as it is.
        frames.removeSpriteFramesFromFile(c.plist);
        RefPtr<Sprite> before = Sprite::create(c.file);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->getTexture()->width(), loose->width());

        ASSERT_TRUE(frames.addSpriteFramesWithFile(c.plist, c.texture));
        SpriteFrame* f = frames.pictureInSheet(c.file);
        ASSERT_TRUE(f);
        RefPtr<Sprite> s = Sprite::create(c.file);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getTexture(), f->getTexture().get());
        EXPECT_EQ(s->sourceName(), c.file);
        EXPECT_EQ(s->getContentSize(), before->getContentSize());
        const Texture& sheet = *f->getTexture();
        const Rect r = f->getRect();
        ASSERT_FALSE(f->isRotated());
        ASSERT_EQ(int(r.size.width), loose->width());
        ASSERT_EQ(int(r.size.height), loose->height());
        const int x0 = int(r.origin.x), y0 = int(r.origin.y);
        int differ = 0;
        // The picture and a one-texel ring around it that repeats its edge.
        for (int y = -1; y <= loose->height(); ++y)
            for (int x = -1; x <= loose->width(); ++x) {
                const int lx = std::clamp(x, 0, loose->width() - 1);
                const int ly = std::clamp(y, 0, loose->height() - 1);
                if (std::memcmp(texel(sheet, x0 + x, y0 + y), texel(*loose, lx, ly), 4) != 0)
                    ++differ;
            }
        EXPECT_EQ(differ, 0);
        // Purging the sheet sends the file back to its own picture.
        frames.removeSpriteFramesFromFile(c.plist);
        EXPECT_FALSE(frames.pictureInSheet(c.file));
    }
    FrameCache::instance().removeAll();
    TextureCache::instance().removeAllTextures();
}

}  // namespace
