/*
 * Checks how LanguageManager turns a language code into a speaker folder, a string table and six
 * font names, and what lookups return afterwards. A test stores a code in the driver's
 * preferences, calls readFile() and then reads the results from the manager and from static fields
 * of LanguageManager and AudioManager. Those statics and the singleton outlive a single test, so
 * the fixture resets the fonts and the audio fields before each one. Small tables written to a
 * temporary folder stand in for the game's texts and name themselves, which makes a wrong choice
 * of file visible.
 */
#include <gtest/gtest.h>

#include <string>

#include "CoreFixtures.h"
#include "audio/AudioManager.h"
#include "engine/testing/Driver.h"
#include "localization/LanguageManager.h"

using namespace engine;
using coretest::TempDir;
using coretest::writeFile;

namespace {

// These are file names, not stored codes, and the two differ for some languages: "de" reads
// ge.json, "es" sp.json, "tr" tk.json and "ko" kr.json. A row in the resolution table below needs
// its file listed here, or its WHO lookup has nothing to find.
const char* const kTables[] = {"en", "fr", "ge", "pt", "sp", "nl", "vi",
                               "id", "ru", "tk", "jp", "kr", "cn", "th"};

class LanguageManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every table says which file it is, so a lookup shows what was loaded.
        for (const char* t : kTables)
            writeFile(assets / (std::string("Language/") + t + ".json"),
                      std::string("{\"WHO\": \"") + t + "\", \"CAT\": \"cat-" + t + "\"}");
        // WHO is in this table too, but TITLE is found only here and CAT only in the language
        // tables. Looking up those two keys tells which kind of table is loaded.
        writeFile(assets / "Language/infoGame.json", "{\"WHO\": \"info\", \"TITLE\": \"About\"}");
        DriverOptions o;
        o.assetsDir = assets.path;
        o.logToStderr = false;
        o.language = "en";
        driver = std::make_unique<Driver>(o);
        // Codes in Latin script leave the font names as they are, so without this reset a Russian
        // or Korean case run earlier would leak its fonts into the next test.
        LanguageManager::useLatinFonts();
        AudioManager::setSpeakerFolder("");
        AudioManager::setLanguageCurrent("");
        lm = LanguageManager::getInstance();
    }
    void TearDown() override { driver.reset(); }

    // Changes the preference only. The manager takes notice at the next readFile(), so each test
    // calls that after storing a code.
    void storeLanguage(const std::string& code) { driver->prefs().setString("LANGUAGE", code); }

    TempDir assets;
    std::unique_ptr<Driver> driver;
    LanguageManager* lm = nullptr;
};

// One stored code and what it must select. The table field does double duty: it is the file's base
// name and also the text expected for WHO, because SetUp writes each file's own name into it.
struct ResolveCase {
    const char* stored;
    const char* speaker;
    const char* table;
    const char* fontEasy;
    const char* fontColor;
    const char* captionHard;
};

class LanguageResolution : public LanguageManagerTest,
                           public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(LanguageResolution, StoredCodeSelectsItsRow) {
    const ResolveCase& c = GetParam();
    storeLanguage(c.stored);
    lm->readFile();
    // The stored code is kept as it is even when the row falls back: "it" leaves languageCurrent
    // at "it" while the table read is en.json. Code that compares languageCurrent can therefore
    // meet values that have no row.
    EXPECT_EQ(AudioManager::languageCurrent, c.stored);
    EXPECT_EQ(AudioManager::floderSound, c.speaker);
    EXPECT_EQ(lm->tablePath(), std::string("Language/") + c.table + ".json");
    EXPECT_EQ(lm->getStringForKey("WHO"), c.table);
    EXPECT_EQ(LanguageManager::fontEasy, c.fontEasy);
    EXPECT_EQ(LanguageManager::fontColor, c.fontColor);
    EXPECT_EQ(LanguageManager::fontHomeHard, c.captionHard);
    EXPECT_TRUE(driver->logContains(std::string("AudioManager::languageCurrent :") + c.stored));
}

// For Latin rows these are the values SetUp put in place with useLatinFonts(), still there after
// readFile(). They do not show that readFile() sets them.
const char* const kLatinEasy = "font_latin_easy";
const char* const kLatinColor = "font_latin_color";
const char* const kLatinHard = "latinHome/latin_hard";

// Several codes may share a row's results: "in" and "id" both give id.json, and "zh", "tw" and
// "cn" all give cn.json. Matching is by exact case, so "RU" gets English while "ru" gets Russian.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageResolution,
    ::testing::Values(
        ResolveCase{"en", "Music/Speaker/english", "en", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"fr", "Music/Speaker/french", "fr", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"de", "Music/Speaker/german", "ge", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"pt", "Music/Speaker/potu", "pt", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"es", "Music/Speaker/spanish", "sp", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"nl", "Music/Speaker/netherland", "nl", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"vi", "Music/Speaker/vietnam", "vi", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"id", "Music/Speaker/indo", "id", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"in", "Music/Speaker/indo", "id", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"ru", "Music/Speaker/russian", "ru", "font_ru_easy", "font_ru_color",
                    "ruHome/ru_hard"},
        ResolveCase{"tr", "Music/Speaker/turkey", "tk", "font_tk_easy", "font_tk_color",
                    "tkHome/tk_hard"},
        ResolveCase{"jp", "Music/Speaker/japan", "jp", "font_jp_easy", "font_jp_color",
                    "jpHome/jp_hard"},
        ResolveCase{"ja", "Music/Speaker/japan", "jp", "font_jp_easy", "font_jp_color",
                    "jpHome/jp_hard"},
        ResolveCase{"ko", "Music/Speaker/korea", "kr", "font_kr_easy", "font_kr_color",
                    "krHome/kr_hard"},
        ResolveCase{"cn", "Music/Speaker/china", "cn", "font_cn_easy", "font_cn_color",
                    "cnHome/cn_hard"},
        ResolveCase{"zh", "Music/Speaker/china", "cn", "font_cn_easy", "font_cn_color",
                    "cnHome/cn_hard"},
        ResolveCase{"tw", "Music/Speaker/china", "cn", "font_cn_easy", "font_cn_color",
                    "cnHome/cn_hard"},
        ResolveCase{"th", "Music/Speaker/thai", "th", "font_th_easy", "font_th_color",
                    "thHome/th_hard"},
        // Unrecognized, too long, empty and upper-case codes all fall back to English.
        ResolveCase{"it", "Music/Speaker/english", "en", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"eng", "Music/Speaker/english", "en", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"", "Music/Speaker/english", "en", kLatinEasy, kLatinColor, kLatinHard},
        ResolveCase{"RU", "Music/Speaker/english", "en", kLatinEasy, kLatinColor, kLatinHard}));

// Nothing is stored under LANGUAGE here, so the platform's language decides. SetUp started the
// driver with "en", and changing it to "fr" before readFile() is enough.
TEST_F(LanguageManagerTest, SystemLanguageIsTheDefaultCode) {
    driver->platform().setSystemLanguage("fr");
    lm->readFile();
    EXPECT_EQ(AudioManager::languageCurrent, "fr");
    EXPECT_EQ(lm->getStringForKey("WHO"), "fr");
}

// The spelling "nomal" is part of the font name the manager builds, so it has to stay in step with
// the manager's own strings.
TEST_F(LanguageManagerTest, CaptionFontsFollowTheScriptPrefix) {
    storeLanguage("ko");
    lm->readFile();
    EXPECT_EQ(LanguageManager::fontHomeEasy, "krHome/kr_easy");
    EXPECT_EQ(LanguageManager::fontHomeNormal, "krHome/kr_nomal");
    EXPECT_EQ(LanguageManager::fontHomeHard, "krHome/kr_hard");
    EXPECT_EQ(LanguageManager::fontHomeHardest, "krHome/kr_hardest");
}

// Font names are sticky: a non-Latin code overwrites them, a Latin one does not put them back.
// Going from "ru" to "en" through readFile() alone gives English texts with Russian fonts, so a
// caller that switches language must call useLatinFonts() first.
TEST_F(LanguageManagerTest, FontsReturnToLatinThroughTheChooserPathOnly) {
    storeLanguage("ru");
    lm->readFile();
    ASSERT_EQ(LanguageManager::fontColor, "font_ru_color");

    // readFile alone with a Latin-script code leaves the other script's fonts in place.
    storeLanguage("en");
    lm->readFile();
    EXPECT_EQ(LanguageManager::fontColor, "font_ru_color");
    EXPECT_EQ(LanguageManager::fontHomeEasy, "ruHome/ru_easy");
    EXPECT_EQ(lm->getStringForKey("WHO"), "en");

    // The chooser resets the six names before it stores the code and reads the table.
    LanguageManager::useLatinFonts();
    storeLanguage("en");
    lm->readFile();
    EXPECT_EQ(LanguageManager::fontColor, "font_latin_color");
    EXPECT_EQ(LanguageManager::fontEasy, "font_latin_easy");
    EXPECT_EQ(LanguageManager::fontHomeEasy, "latinHome/latin_easy");
    EXPECT_EQ(LanguageManager::fontHomeNormal, "latinHome/latin_nomal");
    EXPECT_EQ(LanguageManager::fontHomeHardest, "latinHome/latin_hardest");
}

// Keys are compared whole, with case and trailing spaces counting: "CAT" is found, "cat" and "CAT
// " are not. A failed lookup gives the visible text "KO CO" instead of an empty string.
TEST_F(LanguageManagerTest, LookupsAreExactAndMissingKeysSayKoCo) {
    storeLanguage("en");
    lm->readFile();
    EXPECT_EQ(lm->getStringForKey("CAT"), "cat-en");
    EXPECT_EQ(lm->getStringForKey("cat"), "KO CO");
    EXPECT_EQ(lm->getStringForKey("CAT "), "KO CO");
    EXPECT_EQ(lm->getStringForKey(""), "KO CO");
    EXPECT_EQ(lm->getStringForKey("SEATURTLE"), "KO CO");
}

// The manager holds one table at a time. readInfo() replaces it rather than merging, so CAT is
// lost until readFile() loads the language table again, and TITLE is lost in turn.
TEST_F(LanguageManagerTest, InfoTableReplacesTheLanguageTableUntilTheNextReadFile) {
    storeLanguage("en");
    lm->readFile();
    lm->readInfo();
    EXPECT_EQ(lm->infoPath(), "Language/infoGame.json");
    EXPECT_EQ(lm->getStringForKey("TITLE"), "About");
    EXPECT_EQ(lm->getStringForKey("CAT"), "KO CO");
    lm->readFile();
    EXPECT_EQ(lm->getStringForKey("CAT"), "cat-en");
    EXPECT_EQ(lm->getStringForKey("TITLE"), "KO CO");
}

struct BadTable {
    const char* name;
    const char* content;  // null: no file at all
    const char* expectedLog;
};

class BadStringTables : public LanguageManagerTest,
                        public ::testing::WithParamInterface<BadTable> {};

TEST_P(BadStringTables, AreLoggedAndKeepThePreviousTexts) {
    const BadTable& c = GetParam();
    storeLanguage("en");
    lm->readFile();
    ASSERT_EQ(lm->getStringForKey("CAT"), "cat-en");

    // The good ru.json from SetUp has to go first, otherwise the "missing" case would find it and
    // load "cat-ru".
    std::string ru = assets / "Language/ru.json";
    std::filesystem::remove(ru);
    if (c.content) writeFile(ru, c.content);
    driver->logLines();
    storeLanguage("ru");
    lm->readFile();
    // The stored code is "ru" by now, yet the English text stays, because a table that cannot be
    // used does not clear the one already loaded.
    EXPECT_EQ(lm->getStringForKey("CAT"), "cat-en") << c.name;
    if (c.expectedLog) {
        EXPECT_TRUE(driver->logContains(c.expectedLog)) << c.name;
    }
}

// An array and a string are valid JSON, so they pass the parser and are turned down by the later
// check for an object, with its own message. The lambda names the tests after the cases, and
// GoogleTest needs such names to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadStringTables,
    ::testing::Values(BadTable{"malformed", "{\"CAT\": \"broken", "Error read file!"},
                      BadTable{"empty", "", "Error read file!"},
                      BadTable{"garbage", "\xff\xfe\x00 not json", "Error read file!"},
                      BadTable{"array", "[\"CAT\", \"cat-ru\"]", "not a JSON object"},
                      BadTable{"string", "\"cat-ru\"", "not a JSON object"},
                      BadTable{"missing", nullptr, nullptr}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(LanguageManagerTest, MembersThatAreNotStringsSayKoCo) {
    // Replaces the file SetUp wrote. It must happen before readFile(), which is when the table is
    // read.
    writeFile(assets / "Language/en.json",
              "{\"NUM\": 3, \"OBJ\": {\"a\": \"b\"}, \"NUL\": null, \"LIST\": [\"x\"], "
              "\"OK\": \"fine\"}");
    storeLanguage("en");
    lm->readFile();
    EXPECT_EQ(lm->getStringForKey("NUM"), "KO CO");
    EXPECT_EQ(lm->getStringForKey("OBJ"), "KO CO");
    EXPECT_EQ(lm->getStringForKey("NUL"), "KO CO");
    EXPECT_EQ(lm->getStringForKey("LIST"), "KO CO");
    EXPECT_EQ(lm->getStringForKey("OK"), "fine");
}

// The comparison is byte for byte, so a text cut inside a multi-byte character or converted on the
// way would fail.
TEST_F(LanguageManagerTest, UnicodeTextsComeBackWhole) {
    writeFile(assets / "Language/th.json", "{\"CAT\": \"\xe0\xb9\x81\xe0\xb8\xa1\xe0\xb8\xa7\"}");
    storeLanguage("th");
    lm->readFile();
    EXPECT_EQ(lm->getStringForKey("CAT"), "\xe0\xb9\x81\xe0\xb8\xa1\xe0\xb8\xa7");
}

}  // namespace

namespace {

// Runs in a fresh process (the death-test child re-runs this program for this test only), so
// the singleton has loaded nothing yet.
TEST(LanguageManagerFreshProcess, LookupBeforeAnyTableSaysKoCo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lookups run in the child process, so their result comes back as its exit code: 0 if both
    // gave "KO CO", 1 otherwise. The empty pattern puts no condition on the error output.
    EXPECT_EXIT(
        {
            LanguageManager* lm = LanguageManager::getInstance();
            bool ok = lm->getStringForKey("CAT") == "KO CO" && lm->getStringForKey("") == "KO CO";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
