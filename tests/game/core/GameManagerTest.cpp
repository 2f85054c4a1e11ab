/*
 * Checks when the manager writes its defaults to the preference store and when it must leave the
 * store alone. Each fixture test gets a new driver, prepares the store, then constructs a manager,
 * because the constructor is what decides about the defaults. Results are read both from the
 * driver's live preferences and from the file, which separates a value set in memory from one that
 * was flushed. The last test covers the singleton in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BuildSettings.h"
#include "CoreFixtures.h"
#include "core/GameManager.h"
#include "engine/storage/Preferences.h"
#include "engine/testing/Driver.h"

using namespace engine;

namespace {

// Runs the constructor again on a store the test prepared (the singleton runs it once per
// process).
struct FreshGameManager : GameManager {
    FreshGameManager() = default;
};

class GameManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DriverOptions o;
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
    }
    void TearDown() override { driver.reset(); }
    // Returns the raw file text, so a test can notice any change to the file, not just to the keys
    // it knows.
    std::string storeFile() const {
        return coretest::readFile(driver->dataDir() + "UserDefault.json");
    }

    std::unique_ptr<Driver> driver;
};

TEST_F(GameManagerTest, FreshStoreGetsThePublisherDefaultsOnDisk) {
    auto gm = std::make_unique<FreshGameManager>();
    // A second object reading the same file: it sees the defaults only if the constructor flushed
    // them.
    Preferences onDisk(driver->dataDir() + "UserDefault.json");
    for (Preferences* p : {&driver->prefs(), &onDisk}) {
        EXPECT_TRUE(p->has("GMSoundOn"));
        EXPECT_TRUE(p->getBool("GMSoundOn"));
        EXPECT_TRUE(p->has("GMIsValid"));
        EXPECT_FALSE(p->getBool("GMIsValid"));
        EXPECT_EQ(p->getString("GMPlayPubKey"), ap::settings::publisherSearchTerm);
        EXPECT_EQ(p->getString("GMAppstorePubKey"), ap::settings::publisherAppStoreName);
        EXPECT_EQ(p->getString("fanpageNameKey"), ap::settings::fanpageName);
        EXPECT_EQ(p->getString("fanpageIDKey"), ap::settings::fanpageId);
        // The language key must stay absent, since its presence is what stops the defaults from
        // being written on a later start.
        EXPECT_FALSE(p->has("GMLanguage"));
    }
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(std::string(ap::settings::publisherSearchTerm).rfind("pub:", 0), 0u);
}

// GMLanguage acts as the mark of an already set up store. With it present the constructor adds
// nothing, not even a missing key such as GMSoundOn, and fetched publisher values survive.
TEST_F(GameManagerTest, StoredLanguageMeansNothingIsWritten) {
    driver->prefs().setString("GMLanguage", "vi");
    driver->prefs().setString("GMPlayPubKey", "pub:Fetched");
    driver->prefs().setBool("GMIsValid", true);
    // Flushed first so that the snapshot holds the prepared values; otherwise the comparison would
    // not start from the state being tested.
    driver->prefs().flush();
    std::string before = storeFile();
    auto gm = std::make_unique<FreshGameManager>();
    EXPECT_EQ(storeFile(), before);
    EXPECT_EQ(driver->prefs().getString("GMPlayPubKey"), "pub:Fetched");
    EXPECT_TRUE(driver->prefs().getBool("GMIsValid"));
    EXPECT_FALSE(driver->prefs().has("GMSoundOn"));
}

TEST_F(GameManagerTest, MembersStartWithTheirDefaults) {
    auto gm = std::make_unique<FreshGameManager>();
    EXPECT_EQ(gm->getNumberOfInterstitialShow(), 0);
    EXPECT_FALSE(gm->pubInfoLoaded);
    EXPECT_FALSE(gm->gameInfoLoaded);
    const StoreLinks& links = gm->storeLinks();
    EXPECT_EQ(links.playStoreSearchLink, "market://search?q=");
    EXPECT_EQ(links.playStoreDetailsLink, "market://details?id=");
    EXPECT_EQ(links.reviewSuffix, "&reviewId=0");
    EXPECT_EQ(links.packageName, ap::settings::packageName);
    EXPECT_EQ(links.appStoreAppId, ap::settings::appStoreId);
    // The expected ending is 23 characters long. Only the ending is compared, leaving the host
    // part of the link open.
    EXPECT_EQ(links.playStoreWebDetailsLink.substr(links.playStoreWebDetailsLink.size() - 23),
              "/store/apps/details?id=");
    // The link must end in '=' because an id is meant to follow it directly.
    EXPECT_EQ(links.appStoreReviewsLink.back(), '=');
}

// The setter stores its argument and does not add to the old value; counting is up to the caller,
// which reads, adds one and writes back.
TEST_F(GameManagerTest, InterstitialCounterStoresWhatItIsGiven) {
    auto gm = std::make_unique<FreshGameManager>();
    for (int i = 0; i < 3; ++i)
        gm->setNumberOfInterstitialShow(gm->getNumberOfInterstitialShow() + 1);
    EXPECT_EQ(gm->getNumberOfInterstitialShow(), 3);
}

// The setters must flush by themselves: the test never calls flush, yet a new Preferences object
// reading the file has to see both values.
TEST_F(GameManagerTest, LanguageAndSoundSwitchAreStoredAndFlushed) {
    auto gm = std::make_unique<FreshGameManager>();
    gm->setLanguage("fr");
    gm->setSoundOn(false);
    EXPECT_EQ(gm->getLanguage(), "fr");
    EXPECT_FALSE(gm->getSoundOn());
    Preferences onDisk(driver->dataDir() + "UserDefault.json");
    EXPECT_EQ(onDisk.getString("GMLanguage"), "fr");
    EXPECT_TRUE(onDisk.has("GMSoundOn"));
    EXPECT_FALSE(onDisk.getBool("GMSoundOn"));
    // The language the game uses is another key.
    EXPECT_FALSE(onDisk.has("LANGUAGE"));
}

// The singleton itself, in a fresh process (the death-test child re-runs this program for this
// test only), so this really is the first getInstance().
TEST(GameManagerFreshProcess, FirstInstanceWritesDefaultsAndTheSecondWritesNothing) {
    // The threadsafe style starts the program anew for the child instead of continuing from a
    // fork, which gives the untouched singleton this test needs. Checks are gathered in one flag
    // because the parent sees just the exit code: 0 when all held, 1 otherwise. GMSoundOn is set
    // to false without a flush, so a second getInstance that rewrote defaults would turn it back
    // to true, and one that flushed would alter the file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DriverOptions o;
            o.logToStderr = false;
            Driver driver(o);
            std::string file = driver.dataDir() + "UserDefault.json";
            GameManager* first = GameManager::getInstance();
            bool ok = first != nullptr && driver.prefs().getBool("GMSoundOn") &&
                      driver.prefs().has("GMIsValid") && !driver.prefs().has("GMLanguage") &&
                      Preferences(file).getString("fanpageIDKey") == ap::settings::fanpageId;
            // Changed in memory only: a second call that wrote defaults or flushed would show.
            driver.prefs().setBool("GMSoundOn", false);
            std::string before = coretest::readFile(file);
            GameManager* second = GameManager::getInstance();
            ok = ok && second == first && !driver.prefs().getBool("GMSoundOn") &&
                 coretest::readFile(file) == before;
            ok = ok && first->getNumberOfInterstitialShow() == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
