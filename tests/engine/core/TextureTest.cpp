/*
 * Follows a picture from file bytes to drawn quads: decoding PNG, JPG and archive data to RGBA
 * pixels, caching and prefetching textures, reading frame lists, and the geometry a sprite adds to
 * the draw list. The tests make their own input: pattern() paints pixels, encode() saves them in
 * the test's temporary directory and returns the file's bytes, and cut() or direct edits damage
 * those bytes. The fixture points the file search at that directory and empties the frame and
 * texture caches afterwards, since both are shared by the whole process.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "CoreFixture.h"
#include "engine/files/Files.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextureArchive.h"
#include "engine/scene/TextureCache.h"
#include "tests/support/TempDir.h"

using namespace engine;
using coretest::LogLines;
using testsupport::TempDir;

namespace {

// Each channel has its own formula, so swapped channels, rows or columns change the result: pixel
// (7, 2) is 112, 32, 5, 248. Alpha drops below 255 from the second column on, so lost or
// premultiplied alpha shows too. Red and green wrap to 0 at 16.
std::vector<uint8_t> pattern(int w, int h) {
    // Widened before the multiplication, so that the byte count is not computed in int.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 16), p[1] = uint8_t(y * 16), p[2] = uint8_t(x ^ y),
            p[3] = uint8_t(255 - x);
        }
    return px;
}

// Reads in binary mode, so no byte is translated. A file that cannot be opened gives an empty
// vector.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string bytes = all.str();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Encodes pixels with SDL_image and returns the file's bytes.
std::vector<uint8_t> encode(const TempDir& dir, const std::string& name, int w, int h,
                            std::vector<uint8_t> px, bool jpg = false) {
    // The surface borrows the pixels instead of copying them and needs a writable pointer. px is
    // therefore taken by value, and it lives until after SDL_FreeSurface.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    const std::string path = dir.file(name);
    // Lets a name carry a folder, as "pic/big.png" does.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int rc = jpg ? IMG_SaveJPG(s, path.c_str(), 95) : IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    // An ASSERT needs a function that returns void, so a failed save is reported here and the test
    // goes on.
    EXPECT_EQ(rc, 0);
    return readAll(path);
}

// Keeps the first n bytes. A length past the end is clamped and gives the whole vector.
std::vector<uint8_t> cut(const std::vector<uint8_t>& v, size_t n) {
    return std::vector<uint8_t>(v.begin(), v.begin() + std::min(n, v.size()));
}

class TextureTest : public coretest::StageTest {
  protected:
    void SetUp() override {
        StageTest::SetUp();
        saved = Files::instance().searchPaths();
        Files::instance().setSearchPaths({dir.path()});
    }
    void TearDown() override {
        Files::instance().setSearchPaths(saved);
        // Frames refer to textures, so they are dropped first. Entries left behind would upset the
        // texture counts that later tests check.
        FrameCache::instance().removeAll();
        TextureCache::instance().removeAllTextures();
        StageTest::TearDown();
    }
    TempDir dir;
    // The search paths found by SetUp, put back by TearDown because Files is shared beyond this
    // test.
    std::vector<std::string> saved;
};

}  // namespace

TEST_F(TextureTest, PngAndJpgDecodeToRgba) {
    const auto px = pattern(8, 4);
    auto png = Texture::createFromMemory(encode(dir, "a.png", 8, 4, px), "a.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width(), 8);
    EXPECT_EQ(png->height(), 4);
    EXPECT_EQ(png->pixels(), px);  // R, G, B, A in memory, rows top to bottom

    // A single flat colour keeps the loss of JPEG small, and the checks still allow a difference
    // of 6. The format stores no alpha, so the decoder has to fill in 255.
    std::vector<uint8_t> flat(16 * 16 * 4);
    for (size_t i = 0; i < flat.size(); i += 4)
        flat[i] = 200, flat[i + 1] = 40, flat[i + 2] = 90, flat[i + 3] = 255;
    auto jpg = Texture::createFromMemory(encode(dir, "b.jpg", 16, 16, flat, true), "b.jpg");
    ASSERT_TRUE(jpg);
    EXPECT_EQ(jpg->width(), 16);
    EXPECT_NEAR(jpg->pixels()[0], 200, 6);
    EXPECT_NEAR(jpg->pixels()[1], 40, 6);
    EXPECT_NEAR(jpg->pixels()[2], 90, 6);
    EXPECT_EQ(jpg->pixels()[3], 255);
}

// A picture that goes must give its memory back to the system: each one in its own mapping,
// the second and later too (the allocator's default moves them into the heap once one went).
TEST_F(TextureTest, LargePicturesLiveInTheirOwnMappings) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator stands in for glibc's, whose mappings this counts";
#endif
    // Only the file is wanted here, so the returned bytes are dropped. Decoded, the picture takes
    // 1024 * 1024 * 4 bytes, 4 MiB.
    encode(dir, "pic/big.png", 1024, 1024, std::vector<uint8_t>(1024 * 1024 * 4, 7));
    const std::string path = Files::instance().fullPath("pic/big.png");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // hblkhd counts the bytes glibc holds in separate mappings. The texture goes at the end of
        // each round, so rounds two and three load after a large block was freed, which is when
        // glibc may raise the size from which it maps.
        const size_t before = mallinfo2().hblkhd;
        RefPtr<Texture> t = Texture::createFromFile(path);
        ASSERT_TRUE(t);
        EXPECT_GE(mallinfo2().hblkhd, before + 1024 * 1024 * 4);
    }
}

TEST_F(TextureTest, BadPicturesAreLoggedErrors) {
    const auto png = encode(dir, "c.png", 8, 8, pattern(8, 8));
    const auto jpg = encode(dir, "d.jpg", 8, 8, pattern(8, 8), true);
    auto flipped = png;
    // A PNG's signature and header chunk end at byte 33, so they stay intact and only what comes
    // after them is scrambled.
    for (size_t i = 40; i < flipped.size(); ++i) flipped[i] ^= 0x5a;
    // The cuts aim at different stages: 8 bytes are the bare signature, 30 end inside the header
    // chunk, and dropping the last 20 removes the 12-byte end chunk and 8 bytes before it.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"png signature only", cut(png, 8)},
        {"png cut in the header", cut(png, 30)},
        {"png cut in the data", cut(png, png.size() - 20)},
        {"png data scrambled", flipped},
        {"jpg cut in the header", cut(jpg, 20)},
        {"archive magic only", {'A', 'P', 'T', 'X'}},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // A new collector for each case, so the line that names this case cannot come from an
        // earlier one.
        LogLines logs;
        EXPECT_FALSE(Texture::createFromMemory(bytes, what));
        EXPECT_TRUE(logs.contains(what));
    }
    LogLines logs;
    EXPECT_FALSE(Texture::createFromFile(dir.file("missing.png")));
    EXPECT_TRUE(logs.contains("missing.png"));
}

TEST_F(TextureTest, HugePictureHeadersAreRefusedBeforeDecoding) {
    auto png = encode(dir, "e.png", 8, 8, pattern(8, 8));
    // Bytes 16 to 23 of a PNG hold width and height, four bytes each with the highest first. Both
    // become 00 00 4e 20, which is 20000. The chunk's checksum is left as it was, so the expected
    // message has to come from the size check and not from a decoder's complaint.
    for (int i = 0; i < 8; ++i) png[16 + i] = i % 4 == 2 ? 0x4e : (i % 4 == 3 ? 0x20 : 0);  // 20000
    auto jpg = encode(dir, "f.jpg", 8, 8, pattern(8, 8), true);
    bool patched = false;
    // Looks for the start-of-frame marker, ff c0 for baseline or ff c2 for progressive. Two length
    // bytes and one precision byte follow it, so the height is at i + 5 and the width at i + 7; 13
    // 88 is 5000. The search starts after the two-byte file marker, and its bound keeps i + 8
    // inside the data.
    for (size_t i = 2; i + 9 < jpg.size(); ++i) {
        if (jpg[i] == 0xff && (jpg[i + 1] == 0xc0 || jpg[i + 1] == 0xc2)) {
            jpg[i + 5] = 0x13, jpg[i + 6] = 0x88, jpg[i + 7] = 0x13, jpg[i + 8] = 0x88;  // 5000
            patched = true;
            break;
        }
    }
    // Without the patch this would still be a good 8 x 8 picture, and the refusal below would be
    // tested on the wrong input.
    ASSERT_TRUE(patched);
    for (const auto& [what, bytes] : {std::pair{"huge.png", png}, std::pair{"huge.jpg", jpg}}) {
        SCOPED_TRACE(what);
        LogLines logs;
        EXPECT_FALSE(Texture::createFromMemory(bytes, what));
        EXPECT_TRUE(logs.contains("unsupported size"));
    }
}

TEST_F(TextureTest, ArchiveRoundTripsWithAndWithoutKey) {
    const uint32_t key[4] = {0x12345678u, 0x9abcdef0u, 0x0badf00du, 0xfeedface};
    DecodedImage img{6, 5, pattern(6, 5)};
    const auto plain = encodeTextureArchive(img, nullptr);
    const auto locked = encodeTextureArchive(img, key);
    ASSERT_TRUE(isTextureArchive(plain));
    // Byte 8 of the header tells whether a key was used: 0 without one, 1 with one.
    EXPECT_EQ(plain[8], 0);
    EXPECT_EQ(locked[8], 1);

    auto a = decodeTextureArchive(plain, nullptr, "plain");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 6);
    EXPECT_EQ(a->rgba, img.rgba);
    auto b = decodeTextureArchive(locked, key, "locked");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->rgba, img.rgba);

    // Through the texture cache's key, handed over in four parts.
    TextureCache::instance().setArchiveKey(key[0], key[1], key[2], key[3]);
    // addImage() takes just a name, so the key for a locked file has to be set on the cache
    // beforehand, as above.
    dir.write("Sheet.pvr.ccz", locked);
    auto tex = TextureCache::instance().addImage("Sheet.pvr.ccz");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->pixels(), img.rgba);
}

TEST_F(TextureTest, ArchiveWithWrongMissingKeyOrDamageFails) {
    const uint32_t key[4] = {1, 2, 3, 4};
    // Differs from the key in the last word alone, so that word has to count in the check as well.
    const uint32_t wrong[4] = {1, 2, 3, 5};
    DecodedImage img{16, 16, pattern(16, 16)};
    const auto locked = encodeTextureArchive(img, key);
    {
        LogLines logs;
        EXPECT_FALSE(decodeTextureArchive(locked, wrong, "w.pvr.ccz"));
        EXPECT_TRUE(logs.contains("w.pvr.ccz"));
        EXPECT_TRUE(logs.contains("wrong key"));
    }
    {
        LogLines logs;
        EXPECT_FALSE(decodeTextureArchive(locked, nullptr, "m.pvr.ccz"));
        EXPECT_TRUE(logs.contains("no key"));
    }
    // Every truncation fails cleanly.
    LogLines quiet;
    // Runs from the empty file to one byte short of the whole. The full length is left out because
    // it decodes.
    for (size_t n = 0; n < locked.size(); ++n)
        EXPECT_FALSE(decodeTextureArchive(cut(locked, n), key, "cut")) << n;
    // Damaged header fields and data.
    auto setU32 = [](std::vector<uint8_t> v, size_t at, uint32_t x) {
        // Writes x with its lowest byte first into a copy, so locked itself stays intact and calls
        // can be nested, as the width case does.
        for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
        return v;
    };
    // The huge width comes with a raw size of 0 on purpose: 0x40000000 * 16 * 4 is 2^36, whose low
    // 32 bits are 0, so a product cut to 32 bits would match the header. The next case claims 12
    // raw bytes where 16 * 16 * 4 = 1024 are needed.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"version", setU32(locked, 4, 2)},
        {"huge width", setU32(setU32(locked, 12, 0x40000000u), 20, 0)},
        {"raw size mismatch", setU32(locked, 20, 12)},
        {"checksum", setU32(locked, 24, 0)},
        {"length beyond file", setU32(locked, 28, 0x7fffffffu)},
        {"data flipped",
         [&] {
             auto v = locked;
             // Leaves the header fields edited above as they were, so the damage has to be noticed
             // from the data.
             v[40] ^= 0xff;
             return v;
         }()},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(decodeTextureArchive(bytes, key, what)) << what;
}

TEST_F(TextureTest, CacheLoadsOnceAndDropsUnusedTextures) {
    encode(dir, "pic/one.png", 4, 4, pattern(4, 4));
    encode(dir, "pic/two.png", 2, 2, pattern(2, 2));
    auto& cache = TextureCache::instance();
    auto one = cache.addImage("pic/one.png");
    ASSERT_TRUE(one);
    // The very same texture is expected, not an equal copy.
    EXPECT_EQ(cache.addImage("pic/one.png"), one);
    {
        // The sprite is the only user of two.png, so the end of this block frees that texture for
        // the next purge, while the test keeps holding the first one.
        auto sprite = Sprite::create("pic/two.png");
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->getContentSize(), Size(2, 2));
        EXPECT_EQ(cache.textureCount(), 2u);
        // Four bytes a pixel: 64 for the first picture and 16 for the second.
        EXPECT_EQ(cache.textureBytes(), 4u * 4 * 4 + 2 * 2 * 4);
        cache.removeUnusedTextures();
        EXPECT_EQ(cache.textureCount(), 2u);  // both in use
    }
    cache.removeUnusedTextures();
    EXPECT_EQ(cache.textureCount(), 1u);
    EXPECT_TRUE(cache.getTextureForKey("pic/one.png"));
    LogLines logs;
    EXPECT_FALSE(Sprite::create("pic/none.png"));
    EXPECT_TRUE(logs.contains("pic/none.png"));
}

// Waits (a bounded while) for the worker to finish what was prefetched.
bool prefetched(size_t n) {
    // Polls up to 2000 times with a sleep of 1 ms. The count is read once more after the loop, so
    // running out of time gives false and the caller's ASSERT ends the test instead of a hang.
    for (int i = 0; i < 2000 && TextureCache::instance().prefetchedCount() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return TextureCache::instance().prefetchedCount() >= n;
}

TEST_F(TextureTest, PrefetchedPicturesAreDecodedAheadAndOutliveAPurge) {
    encode(dir, "pic/next.png", 6, 4, pattern(6, 4));
    encode(dir, "pic/held.png", 2, 2, pattern(2, 2));
    auto& cache = TextureCache::instance();
    // A cached picture nobody holds: a prefetch keeps it through the purge before its use.
    EXPECT_TRUE(cache.addImage("pic/held.png"));
    cache.prefetch({"pic/next.png", "pic/held.png", "pic/none.png"});
    // Two and not three: the missing file never becomes ready, while the held picture counts
    // although it was cached already.
    ASSERT_TRUE(prefetched(2));
    cache.removeUnusedTextures();
    EXPECT_EQ(cache.textureCount(), 1u);  // the held one; the other waits apart
    // Decoded already: the files may go (as if they were never read again).
    std::filesystem::remove(dir.file("pic/next.png"));
    std::filesystem::remove(dir.file("pic/held.png"));
    auto next = cache.addImage("pic/next.png");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->width(), 6);
    EXPECT_EQ(next->pixels(), pattern(6, 4));
    EXPECT_TRUE(cache.addImage("pic/held.png"));
    // addImage() claims a prefetched picture, so both have left the prefetched set and are
    // ordinary cache entries now.
    EXPECT_EQ(cache.prefetchedCount(), 0u);
    EXPECT_EQ(cache.textureCount(), 2u);
    // A missing file is reported where it is asked for, as without a prefetch.
    LogLines logs;
    EXPECT_FALSE(cache.addImage("pic/none.png"));
    EXPECT_TRUE(logs.contains("pic/none.png"));
    // Unclaimed ones are held up to a bound, the oldest going first.
    std::vector<std::string> many;
    for (size_t i = 0; i < TextureCache::kPrefetchKept + 3; ++i) {
        many.push_back("pic/many" + std::to_string(i) + ".png");
        encode(dir, many.back(), 2, 2, pattern(2, 2));
    }
    cache.prefetch(many);
    ASSERT_TRUE(prefetched(many.size()));
    // One request may go past the bound, which is why all of them could be waited for above. The
    // excess is dropped at the next call, and an empty list asks for nothing more.
    cache.prefetch({});
    EXPECT_EQ(cache.prefetchedCount(), TextureCache::kPrefetchKept);
    // Removing a picture by name drops its copy decoded ahead too (a mode being left).
    cache.removeTextureForKey(many.back());
    // The last name asked for is among the newest, so it outlived the trim and there was a copy to
    // drop.
    EXPECT_EQ(cache.prefetchedCount(), TextureCache::kPrefetchKept - 1);
    cache.removeAllTextures();
    EXPECT_EQ(cache.prefetchedCount(), 0u);
}

// A picture decoded ahead serves the scene that follows the request: one nobody asked for
// goes when the scene after that is entered, so leftovers (the next puzzle's pictures when
// the child went home instead) do not pile up. Asking again keeps it for one more scene;
// and however many are asked for, the pixels held stay bounded.
TEST_F(TextureTest, UnclaimedPicturesDecodedAheadGoWithTheSecondSceneAfterTheirRequest) {
    encode(dir, "pic/a.png", 4, 4, pattern(4, 4));
    encode(dir, "pic/b.png", 4, 4, pattern(4, 4));
    auto& cache = TextureCache::instance();
    cache.prefetch({"pic/a.png", "pic/b.png"});
    ASSERT_TRUE(prefetched(2));
    cache.sceneEntered();  // the scene they were asked for
    EXPECT_EQ(cache.prefetchedCount(), 2u);
    // Renews a alone. Its count starts again here, so it lasts through the next scene and goes
    // with the one after, while b goes with the next.
    cache.prefetch({"pic/a.png"});
    cache.sceneEntered();
    EXPECT_FALSE(cache.isPrefetched("pic/b.png"));
    EXPECT_TRUE(cache.isPrefetched("pic/a.png"));
    cache.sceneEntered();
    EXPECT_EQ(cache.prefetchedCount(), 0u);

    // Four pictures of 12.5 MB each: one goes past the bound on held pixels.
    std::vector<uint8_t> flat(size_t(2048) * 1600 * 4, 200);
    std::vector<std::string> big;
    for (int i = 0; i < 4; ++i) {
        big.push_back("pic/big" + std::to_string(i) + ".png");
        encode(dir, big.back(), 2048, 1600, flat);
    }
    cache.prefetch(big);
    ASSERT_TRUE(prefetched(4));
    // Like the bound on their number, the bound on held pixels is applied at the next call. Three
    // of these pictures take 37.5 MiB and all four 50 MiB, so the limit lies between the two.
    cache.prefetch({});
    EXPECT_EQ(cache.prefetchedCount(), 3u);  // the first of them to be ready went
    cache.removeAllTextures();
}

TEST_F(TextureTest, FrameListsOfEveryFormat) {
    encode(dir, "sheets/sheet.png", 64, 32, pattern(64, 32));
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
        "version=\"1.0\"><dict><key>frames</key><dict>";
    // Closes the frames dictionary that head opens and adds the metadata. The texture is named
    // without its folder, so it has to be found beside the list, in sheets/.
    auto meta = [](int format) {
        return "</dict><key>metadata</key><dict><key>format</key><integer>" +
               std::to_string(format) +
               "</integer><key>textureFileName</key><string>sheet.png</string></dict></dict></"
               "plist>";
    };
    // Format 2 packs its values into strings. The cat is trimmed, a 10 x 6 piece of a 12 x 8
    // picture. The dog is stored turned: its size is given as the upright 10 x 6, while its region
    // in the sheet is 6 wide and 10 tall.
    dir.write("sheets/f2.plist",
              head +
                  "<key>cat.png</key><dict><key>frame</key><string>{{2,4},{10,6}}</string>"
                  "<key>offset</key><string>{1,-1}</string><key>rotated</key><false/>"
                  "<key>sourceColorRect</key><string>{{2,0},{10,6}}</string>"
                  "<key>sourceSize</key><string>{12,8}</string></dict>"
                  "<key>dog.png</key><dict><key>frame</key><string>{{20,0},{10,6}}</string>"
                  "<key>offset</key><string>{0,0}</string><key>rotated</key><true/>"
                  "<key>sourceSize</key><string>{10,6}</string></dict>" +
                  meta(2));
    // Format 3 has other key names for the same values, and its aliases register the frame under
    // further names: owl2 must equal owl.
    dir.write("sheets/f3.plist",
              head +
                  "<key>owl</key><dict><key>textureRect</key><string>{{30,10},{8,8}}</string>"
                  "<key>textureRotated</key><false/><key>spriteOffset</key><string>{0,0}</string>"
                  "<key>spriteSourceSize</key><string>{9,9}</string>"
                  "<key>aliases</key><array><string>owl2</string></array></dict>" +
                  meta(3));
    // Format 0 uses plain integers and has no offset or rotation here, so zero and false are
    // expected. The original width of -6 has to come out as 6.
    dir.write(
        "sheets/f0.plist",
        head +
            "<key>bee</key><dict><key>x</key><integer>40</integer><key>y</key><integer>1</integer>"
            "<key>width</key><integer>5</integer><key>height</key><integer>7</integer>"
            "<key>originalWidth</key><integer>-6</integer><key>originalHeight</key><integer>8</"
            "integer></dict>" +
            meta(0));
    auto& fc = FrameCache::instance();
    for (const char* f : {"sheets/f2.plist", "sheets/f3.plist", "sheets/f0.plist"})
        EXPECT_TRUE(fc.addSpriteFramesWithFile(f)) << f;
    EXPECT_TRUE(fc.isSpriteFramesWithFileLoaded("sheets/f2.plist"));

    struct Case {
        const char* name;
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size original;
    };
    const Case cases[] = {
        {"cat.png", {2, 4, 10, 6}, false, {1, -1}, {12, 8}},
        {"dog.png", {20, 0, 10, 6}, true, {0, 0}, {10, 6}},
        {"owl", {30, 10, 8, 8}, false, {0, 0}, {9, 9}},
        {"owl2", {30, 10, 8, 8}, false, {0, 0}, {9, 9}},
        {"bee", {40, 1, 5, 7}, false, {0, 0}, {6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteFrame* f = fc.getSpriteFrameByName(c.name);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->getRect(), c.rect);
        EXPECT_EQ(f->isRotated(), c.rotated);
        EXPECT_EQ(f->getOffset(), c.offset);
        EXPECT_EQ(f->getOriginalSize(), c.original);
        EXPECT_EQ(f->getTexture()->width(), 64);
        auto s = Sprite::createWithSpriteFrameName(c.name);
        ASSERT_TRUE(s);
        // A sprite takes the untrimmed size: the cat measures 12 x 8 although its region is 10 x
        // 6.
        EXPECT_EQ(s->getContentSize(), c.original);
        EXPECT_EQ(s->sourceName(), c.name);
    }
    // Takes away the frames of that one list. The owl stays, even though its list uses the same
    // sheet.
    fc.removeSpriteFramesFromFile("sheets/f2.plist");
    EXPECT_FALSE(fc.getSpriteFrameByName("cat.png"));
    EXPECT_TRUE(fc.getSpriteFrameByName("owl"));
}

TEST_F(TextureTest, APictureAskedForAsAFrameListIsOneFrameOfItself) {
    // The loading scene asks for frames from a plain picture; that is no error to log.
    encode(dir, "Sub/pic.png", 6, 3, pattern(6, 3));
    LogLines logs;
    EXPECT_TRUE(FrameCache::instance().addSpriteFramesWithFile("Sub/pic.png"));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(logs.lines.empty()) << logs.lines.front();
    EXPECT_TRUE(FrameCache::instance().isSpriteFramesWithFileLoaded("Sub/pic.png"));
    // The frame is filed under the path that was asked for and spans the whole picture.
    SpriteFrame* f = FrameCache::instance().getSpriteFrameByName("Sub/pic.png");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getRect().size, Size(6, 3));
    EXPECT_EQ(FrameCache::instance().getSpriteFrameByName("pic.png"), nullptr)
        << "a sheet's frame of the same file name is not replaced";
}

TEST_F(TextureTest, NotAFrameListIsALoggedFailure) {
    // Three ways to fail: a readable list whose root is not a dictionary, a file that does not
    // exist, and a list whose texture is missing.
    dir.write(
        "array.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    dir.write("nosheet.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict/>"
              "<key>metadata</key><dict><key>textureFileName</key><string>gone.png</string></dict>"
              "</dict></plist>");
    for (const char* f : {"array.plist", "missing.plist", "nosheet.plist"}) {
        SCOPED_TRACE(f);
        LogLines logs;
        EXPECT_FALSE(FrameCache::instance().addSpriteFramesWithFile(f));
        EXPECT_TRUE(logs.contains(f));
        // A failed attempt must not leave the list marked as loaded.
        EXPECT_FALSE(FrameCache::instance().isSpriteFramesWithFileLoaded(f));
    }
    LogLines logs;
    EXPECT_FALSE(Sprite::createWithSpriteFrameName("nothing.png"));
    EXPECT_TRUE(logs.contains("nothing.png"));
}

TEST_F(TextureTest, SpriteQuadGeometryColoursAndUvs) {
    auto tex = Texture::createFromPixels(100, 50, std::vector<uint8_t>(100 * 50 * 4, 255), "t");
    // The region covers u from 10/100 to 50/100 and v from 20/50 to 30/50. At 40 x 10 around (200,
    // 100), the corners fall on x 180 and 220 and on y 95 and 105.
    auto s = Sprite::createWithTexture(tex, Rect(10, 20, 40, 10));
    scene->addChild(s);
    s->setPosition(200, 100);
    s->setColor(Color3B(10, 20, 30));
    s->setOpacity(128);
    s->setBlendMode(BlendMode::Additive);
    DrawList list;
    stage().buildDrawList(list);
    ASSERT_EQ(list.quadCount(), 1u);
    ASSERT_EQ(list.batches().size(), 1u);
    EXPECT_EQ(list.batches()[0].texture, tex.get());
    EXPECT_EQ(list.batches()[0].blend, BlendMode::Additive);
    const auto* v = list.vertices().data();
    // Corners BL, BR, TL, TR around the centre anchor; v grows downwards in the texture.
    const float expect[4][4] = {{180, 95, 0.1f, 0.6f},
                                {220, 95, 0.5f, 0.6f},
                                {180, 105, 0.1f, 0.4f},
                                {220, 105, 0.5f, 0.4f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[i].x, expect[i][0], 1e-3);
        EXPECT_NEAR(v[i].y, expect[i][1], 1e-3);
        EXPECT_NEAR(v[i].u, expect[i][2], 1e-5);
        EXPECT_NEAR(v[i].v, expect[i][3], 1e-5);
        // The colour is not scaled by the opacity: red stays 10 while alpha is 128.
        EXPECT_EQ(v[i].r, 10);
        EXPECT_EQ(v[i].b, 30);
        EXPECT_EQ(v[i].a, 128);
    }
    s->setFlippedX(true);
    stage().buildDrawList(list);
    // Flipped, the left corner reads the region's right edge and the right corner its left edge.
    EXPECT_NEAR(list.vertices()[0].u, 0.5f, 1e-5);
    EXPECT_NEAR(list.vertices()[1].u, 0.1f, 1e-5);

    // A rotated frame: the sheet region is 6 wide and 10 tall; the picture's bottom-left
    // takes the region's top-left.
    auto rot = SpriteFrame::create(tex, Rect(20, 0, 10, 6), true);
    auto r = Sprite::createWithSpriteFrame(rot);
    r->setAnchorPoint(Vec2(0, 0));
    scene->removeAllChildren();
    scene->addChild(r);
    stage().buildDrawList(list);
    ASSERT_EQ(list.quadCount(), 1u);
    // Fetched again, because rebuilding the list may have moved its vertices and left the old
    // pointer dangling.
    v = list.vertices().data();
    // The region spans u from 20/100 to 26/100 and v from 0 to 10/50. Along the picture's bottom
    // edge, from v[0] to v[1], the sheet is read downwards, and up its right edge, from v[1] to
    // v[3], it is read to the right.
    EXPECT_NEAR(v[0].u, 0.20f, 1e-5);
    EXPECT_NEAR(v[0].v, 0.0f, 1e-5);
    EXPECT_NEAR(v[1].u, 0.20f, 1e-5);
    EXPECT_NEAR(v[1].v, 0.2f, 1e-5);
    EXPECT_NEAR(v[3].u, 0.26f, 1e-5);
    EXPECT_NEAR(v[3].x, 10, 1e-4);
    EXPECT_NEAR(v[3].y, 6, 1e-4);

    // An empty sprite draws nothing.
    scene->addChild(Sprite::create());
    stage().buildDrawList(list);
    EXPECT_EQ(list.quadCount(), 1u);
}
