// Picture headers from outside that claim more than the picture cap or more than their data
// can hold are refused before anything is allocated.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "engine/scene/PictureLimits.h"
#include "engine/scene/Texture.h"
#include "engine/scene/TextureArchive.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/LogCapture.h"

using namespace engine;
using testsupport::archiveHeader;
using testsupport::zeroArchive;

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Reports the most memory the process has held at any time, so memory freed earlier still counts
// and a baseline has to be read just before the calls it is compared with.
long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST(PictureCap, ArchivesAreRefusedBeforeAllocatingAndValidOnesUpToTheCapDecode) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;  // null: decodes
    };
    // Each refused row breaks one rule: the first three the size cap, by area or by side, and the
    // fourth only the match between claimed pixels and the 100 bytes supplied. Keep the decodable
    // row at the end, since its memory lifts the peak for whatever follows.
    const Case cases[] = {
        {"33 bytes claiming 16384x16384", archiveHeader(16384, 16384, std::string(1, '\0')),
         "unsupported size"},
        {"a side over the cap", archiveHeader(16385, 1, std::string(64, '\0')), "unsupported size"},
        {"one row more than 4096x4096", zeroArchive(4096, 4097), "unsupported size"},
        {"more pixels than its data can hold", archiveHeader(4096, 4096, std::string(100, 'x')),
         "more than they can hold"},
        {"exactly the cap, long and thin", zeroArchive(16384, 1024), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so a message logged for one refusal is not taken for the next
        // one's.
        testsupport::LogCapture logs;
        const long before = peakRssKb();
        auto img = decodeTextureArchive(bytesOf(c.bytes), nullptr, "x.pvr.ccz");
        RefPtr<Texture> tex = Texture::createFromMemory(bytesOf(c.bytes), "x.png");
        if (c.logged) {
            EXPECT_FALSE(img);
            EXPECT_FALSE(tex);
            EXPECT_TRUE(logs.contains(c.logged));
            EXPECT_LT(peakRssKb() - before, 16 * 1024) << "allocated before refusing";
        } else {
            // Stops the test on failure, because the next line reads through the pointer.
            ASSERT_TRUE(img);
            EXPECT_TRUE(pictureSizeAllowed(img->width, img->height));
            ASSERT_TRUE(tex);
            EXPECT_EQ(tex->width(), 16384);
        }
    }
}

// The header bytes are given with their length, 6, because one of them is zero and would otherwise
// end the string after four.
TEST(PictureCap, PicturesWhoseHeaderHidesTheirSizeAreRefused) {
    // A JPG whose scan starts before any frame header: the size cannot be checked first.
    const std::string jpg = std::string("\xff\xd8\xff\xda\x00\x08", 6) + std::string(64, '\x11');
    testsupport::LogCapture logs;
    EXPECT_FALSE(Texture::createFromMemory(bytesOf(jpg), "hidden.jpg"));
    EXPECT_TRUE(logs.contains("no readable size"));
}

}  // namespace
