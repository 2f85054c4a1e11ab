// Loose pictures that the generated sheets also hold (drawn between the sheet's frames, or a
// Normal animal's panel and shadow on a sheet of their own): a sprite of such a file draws from
// the sheet, texel for texel the file's picture, with edges that filter as the loose file's
// clamped edges do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "engine/files/Files.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/testing/Driver.h"
#include "tests/support/GameAssets.h"

using namespace engine;

namespace {

struct Case {
    std::string file;
    const char* plist;    // the loaded sheet whose frames hold it; null: a copy, found by index
    std::string texture;  // the sheet's texture
};

const uint8_t* texel(const Texture& t, int x, int y) {
    return &t.pixels()[(size_t(y) * t.width() + x) * 4];
}

TEST(SheetPictures, SpritesOfTheFileDrawTheSameTexelsFromTheSheet) {
    if (!testsupport::haveAssets()) GTEST_SKIP() << "no generated assets";
    Driver driver(testsupport::quietOptions());
    testsupport::useArchiveKey();
    std::vector<Case> cases = {
        {"Selection/b.png", "NormalMode/Animal/Animal.plist", "NormalMode/Animal/Animal.pvr.ccz"},
        {"Loading/bongbong.png", "Home/ballDeal.plist", "Home/ballDeal.pvr.ccz"},
        // Drawn right under the celebration's eggs.
        {"Home/menu.png", nullptr, "Home/ballDeal.pvr.ccz"},
        {"NormalMode/leave_left.png", nullptr, "Home/ballDeal.pvr.ccz"},
        {"NormalMode/leave_right.png", nullptr, "Home/ballDeal.pvr.ccz"},
        // Loose pictures drawn one after another, on a sheet of their own.
        {"Home/Home/font.png", nullptr, "Home/Home/home_set.png"},
        {"Home/Home/play.png", nullptr, "Home/Home/home_set.png"},
        {"Mivorra/ourgame.png", nullptr, "Mivorra/moregame_set.png"},
        {"Mivorra/moregameIcon.png", nullptr, "Mivorra/moregame_set.png"},
        {"Mivorra/ourgame_next.png", nullptr, "Mivorra/moregame_set.png"},
        {"Mivorra/ourgame_back.png", nullptr, "Mivorra/moregame_set.png"},
        {"Mivorra/moregamex.png", nullptr, "Mivorra/moregame_set.png"},
    };
    // Each Normal animal's panel and shadow share a sheet of their own.
    for (const std::string& n : AudioManager::_listAnimal) {
        const std::string set = "NormalMode/Animal_set/" + n + ".png";
        cases.push_back({"NormalMode/Animal_bg/" + n + "_bg.png", nullptr, set});
        cases.push_back({"NormalMode/Animal_sd/" + n + "_sd.png", nullptr, set});
    }
    FrameCache& frames = FrameCache::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RefPtr<Texture> loose = Texture::createFromFile(Files::instance().fullPath(c.file));
        ASSERT_TRUE(loose);
        Size looseSize(float(loose->width()), float(loose->height()));
        if (c.plist) {
            // Before its sheet is loaded, the file is drawn as it is.
            frames.removeSpriteFramesFromFile(c.plist);
            RefPtr<Sprite> before = Sprite::create(c.file);
            ASSERT_TRUE(before);
            EXPECT_EQ(before->getTexture()->width(), loose->width());
            ASSERT_TRUE(frames.addSpriteFramesWithFile(c.plist, c.texture));
        } else {
            // A copy is no frame: what the program reports of the sprite stays the file.
            EXPECT_FALSE(frames.getSpriteFrameByName(c.file));
        }
        EXPECT_EQ(frames.pictureTexture(c.file), c.plist ? c.file : c.texture);
        RefPtr<SpriteFrame> f = frames.pictureInSheet(c.file);
        ASSERT_TRUE(f);
        RefPtr<Sprite> s = Sprite::create(c.file);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getTexture(), f->getTexture().get());
        EXPECT_EQ(s->getTexture()->name(), c.texture);
        EXPECT_EQ(s->sourceName(), c.file);
        EXPECT_EQ(s->getContentSize(), looseSize);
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
        if (c.plist) {
            // Purging the sheet sends the file back to its own picture.
            frames.removeSpriteFramesFromFile(c.plist);
            EXPECT_FALSE(frames.pictureInSheet(c.file));
        }
    }
    FrameCache::instance().removeAll();
    TextureCache::instance().removeAllTextures();
}

// An update may replace a shipped picture that a sheet holds a copy of: the sprite shows the
// downloaded file, not the shipped copy.
TEST(SheetPictures, ADownloadedPictureIsDrawnFromItsFile) {
    if (!testsupport::haveAssets()) GTEST_SKIP() << "no generated assets";
    Driver driver(testsupport::quietOptions());
    testsupport::useArchiveKey();
    const std::string dir = ::testing::TempDir() + "sheet-pictures-download/";
    std::filesystem::create_directories(dir + "Mivorra");
    Files& files = Files::instance();
    // Another shipped picture stands in for the update.
    const std::string other = files.fullPath("Mivorra/moregamex.png");
    RefPtr<Texture> update = Texture::createFromFile(other);
    ASSERT_TRUE(update);
    std::filesystem::copy_file(other, dir + "Mivorra/ourgame.png",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string before = files.downloadPath();
    files.setDownloadPath(dir);
    files.setDownloads(dir + "Mivorra/", dir + "Mivorra/", {"ourgame.png"});
    RefPtr<Sprite> s = Sprite::create("Mivorra/ourgame.png");
    files.setDownloadPath(before);
    files.clearDownloads();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getTexture()->width(), update->width());
    EXPECT_EQ(s->getContentSize(), update->size());
    std::filesystem::remove_all(dir);
    FrameCache::instance().removeAll();
    TextureCache::instance().removeAllTextures();
}

}  // namespace
