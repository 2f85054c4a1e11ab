// The texture key is a secret of the build: after a session that visits every scene, none of
// its parts appears in any log line or in any file the game wrote, in any spelling (hex either
// case, with or without "0x", decimal, or its raw bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "GameSession.h"
#include "ReliabilityFixture.h"
#include "menus/ListAnimalScene.h"
#include "menus/SelectionScene.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"

using namespace engine;

namespace {

// Gives six spellings for each key part: zero-padded hex in both cases, unsigned and signed
// decimal, and the four raw bytes in both byte orders. A part "0xff000001" becomes ff000001,
// FF000001, 4278190081 and -16777215, then the bytes. The search is for substrings, so the bare
// digits also catch a "0x" form.
std::vector<std::string> secretSpellings() {
    std::vector<std::string> out;
    for (int i = 0; i < 4 && ap::settings::textureKey[i]; ++i) {
        const uint32_t k = uint32_t(std::strtoul(ap::settings::textureKey[i], nullptr, 16));
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", k);
        out.push_back(hex);
        std::snprintf(hex, sizeof hex, "%08X", k);
        out.push_back(hex);
        out.push_back(std::to_string(k));
        out.push_back(std::to_string(int32_t(k)));
        // The explicit length of 4 keeps zero bytes, which would otherwise end the string early.
        out.push_back(std::string(reinterpret_cast<const char*>(&k), 4));
        uint32_t be = __builtin_bswap32(k);
        out.push_back(std::string(reinterpret_cast<const char*>(&be), 4));
    }
    return out;
}

// Returns the first spelling found, or "" for none, so a failed expectation shows which one
// matched.
std::string whereFound(const std::string& text, const std::vector<std::string>& secrets) {
    for (const std::string& s : secrets)
        if (text.find(s) != std::string::npos) return s;
    return "";
}

TEST(Secrets, TheTextureKeyNeverReachesLogsOrWrittenFiles) {
    const std::vector<std::string> secrets = secretSpellings();
    // 4 parts times 6 spellings. Without this check a missing part would leave the searches below
    // with less to look for and still passing.
    ASSERT_EQ(secrets.size(), 24u) << "four key parts in the build settings";
    reliability::GameSession session;
    Driver& d = session.driver();
    ASSERT_TRUE(session.launch());
    // The fixed seed repeats the same taps on every run, and the shared generator gives each scene
    // new points.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(0, 1334), y(0, 750);
    auto play = [&] {
        session.advance(1.0);
        for (int i = 0; i < 30; ++i) {
            d.tap(x(random), y(random));
            session.advance(0.05);
        }
        d.pressKey(KeyCode::Back);
        session.advance(1.0);
    };
    play();
    for (auto make : {&SelectionScene::createScene, &EasyMode::createScene, &MainScene::createScene,
                      &ListAnimalScene::createScene}) {
        if (RefPtr<Scene> s = make()) Stage::instance().replaceScene(s);
        play();
    }
    // The level is picked before the scene is created, which is why HardMode stays out of the loop
    // above.
    AudioManager::pickHardLevel(HardLevel::Hard);
    if (RefPtr<Scene> s = HardMode::createScene()) Stage::instance().replaceScene(s);
    play();
    GameManager::getInstance()->openWebsite();
    play();
    d.appEvent(Driver::AppEvent::Background);
    d.appEvent(Driver::AppEvent::Foreground);
    // Puts pending values on disk before the files are searched.
    ASSERT_TRUE(d.prefs().flush());

    // An empty log would let the loop below pass without checking anything.
    ASSERT_FALSE(d.allLogLines().empty());
    for (const std::string& line : d.allLogLines())
        EXPECT_EQ(whereFound(line, secrets), "") << "log line: " << line;
    const std::vector<std::string> files = reliability::filesBelow(d.dataDir());
    EXPECT_FALSE(files.empty()) << "the session wrote its store";
    for (const std::string& f : files)
        EXPECT_EQ(whereFound(reliability::readFile(d.dataDir() + f), secrets), "") << "file " << f;
}

}  // namespace
