// Outside data at the point where it enters: picture headers that claim more than the picture
// cap or more than their data can hold are refused before anything is allocated, and text
// from the publisher's server that is not UTF-8 is repaired before it is stored.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "ReliabilityFixture.h"
#include "core/GameManager.h"
#include "engine/scene/PictureLimits.h"
#include "engine/scene/Texture.h"
#include "engine/scene/TextureArchive.h"
#include "engine/testing/Driver.h"
#include "engine/testing/JsonText.h"
#include "engine/text/Utf8.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"

using namespace engine;
using testsupport::archiveHeader;
using testsupport::zeroArchive;

namespace {

// Copies by length, not up to a terminator, so zero bytes inside headers and picture data survive.
std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A high-water mark for the whole process, in kilobytes on Linux, that never falls: two readings
// differ only by growth past the highest point so far.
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
    // 4096x4096 and 16384x1024 both make 16,777,216 pixels; 4096x4097 is 4,096 more. 16385x1 has
    // few pixels, so its side alone gets it refused. The accepted picture must stay last: decoding
    // it raises the peak, which would hide growth in a refused case after it.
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
        testsupport::LogCapture logs;
        const long before = peakRssKb();
        auto img = decodeTextureArchive(bytesOf(c.bytes), nullptr, "x.pvr.ccz");
        // The same archive under a .png name: the accepted case must still load, so the content
        // has to pick the decoder, not the extension.
        RefPtr<Texture> tex = Texture::createFromMemory(bytesOf(c.bytes), "x.png");
        if (c.logged) {
            EXPECT_FALSE(img);
            EXPECT_FALSE(tex);
            EXPECT_TRUE(logs.contains(c.logged));
            // The bound is 16 MB, while 4096x4096 pixels at four bytes each would take 64 MB.
            EXPECT_LT(peakRssKb() - before, 16 * 1024) << "allocated before refusing";
        } else {
            ASSERT_TRUE(img);
            EXPECT_TRUE(pictureSizeAllowed(img->width, img->height));
            ASSERT_TRUE(tex);
            EXPECT_EQ(tex->width(), 16384);
        }
    }
}

TEST(PictureCap, PicturesWhoseHeaderHidesTheirSizeAreRefused) {
    // A JPG whose scan starts before any frame header: the size cannot be checked first.
    const std::string jpg = std::string("\xff\xd8\xff\xda\x00\x08", 6) + std::string(64, '\x11');
    testsupport::LogCapture logs;
    EXPECT_FALSE(Texture::createFromMemory(bytesOf(jpg), "hidden.jpg"));
    EXPECT_TRUE(logs.contains("no readable size"));
}

// Points the shared GameManager at a local server for one test and puts the configured address
// back afterwards. The loaded flag is cleared first because the test waits on it: left true, the
// wait would end before the answer arrived.
class PublisherText : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        DriverOptions o;
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        gm = GameManager::getInstance();
        GameManager::setPublisherServer(server.url());
        gm->pubInfoLoaded = false;
    }
    void TearDown() override {
        GameManager::setPublisherServer(ap::settings::publisherServer);
        gm->pubInfoLoaded = true;
        driver.reset();
    }
    testsupport::LoopbackServer server;
    std::unique_ptr<Driver> driver;
    GameManager* gm = nullptr;
};

// The answer splits at semicolons into four preferences, in order. Repair puts one U+FFFD (ef bf
// bd) for each bad byte, not for each broken sequence: fe c0 af becomes three, and the cut-off e2
// 82 becomes two.
TEST_F(PublisherText, FieldsThatAreNotUtf8AreRepairedBeforeTheyAreStored) {
    server.set("/pubinfo.txt", "Store\xff;pub\xfe\xc0\xaf;page\xe2\x82;caf\xc3\xa9");
    gm->getPubId();
    ASSERT_TRUE(reliability::runUntil(*driver, [&] { return gm->pubInfoLoaded; }));
    Preferences& prefs = driver->prefs();
    EXPECT_EQ(prefs.getString(gm->appstorePubKey), "Store\xef\xbf\xbd");
    EXPECT_EQ(prefs.getString(gm->playPubKey), "pub\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(prefs.getString(gm->fanpageNameKey), "page\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(prefs.getString(gm->fanpageIDKey), "caf\xc3\xa9") << "valid text is kept as it is";
    // What reaches the disk and the protocol's answer is UTF-8 too.
    EXPECT_TRUE(utf8::isValid(reliability::readFile(prefs.path())));
    EXPECT_TRUE(utf8::isValid(toJson(Value(prefs.all()))));
}

}  // namespace
