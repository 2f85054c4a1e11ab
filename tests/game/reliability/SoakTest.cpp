// The soak: puzzles played one after another in one process, cycling the four difficulties and
// the fourteen languages, each solved by the drags a player (or the automation protocol's
// "drag") makes. Every puzzle must end won; over a long run (AP_SOAK_PUZZLES=1000, release
// build) the resident memory after the last puzzle stays within 5 MB of that after puzzle 100.
// Under the address sanitizer the process exit is the leak check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "GameSession.h"
#include "engine/app/Transition.h"
#include "engine/scene/TextureCache.h"
#include "localization/LanguageChoose.h"
#include "localization/LanguageManager.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"

using namespace engine;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

double residentMegabytes() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

template <typename T>
T* layerOf(Driver& d) {
    std::vector<T*> all = d.findAllOf<T>();
    return all.empty() ? nullptr : all.front();
}

class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        session = std::make_unique<reliability::GameSession>();
        ASSERT_TRUE(session->launch());
    }
    void TearDown() override { session.reset(); }

    // What the language chooser does for its row `row`.
    void chooseLanguage(size_t row) {
        const LanguageChoose::Row& r = LanguageChoose::rows()[row];
        if (LanguageChoose::isLatinTag(r.tag)) LanguageManager::useLatinFonts();
        session->driver().prefs().setString("LANGUAGE", r.code);
        LanguageManager::getInstance()->readFile();
    }
    void open(RefPtr<Scene> scene) {
        ASSERT_TRUE(scene);
        Stage::instance().replaceScene(transition::fade(0.3f, scene));
        session->advance(0.8);
    }
    void drag(Vec2 from, Vec2 to) {
        session->driver().drag(from, to, 0.2);
        session->advance(0.6);
    }

    bool playEasy() {
        open(EasyMode::createScene());
        EasyMode* e = layerOf<EasyMode>(session->driver());
        if (!e || !e->getAnswer() || !e->getShadow()) return false;
        session->advance(0.5);
        drag(e->getAnswer()->getPosition(), e->getShadow()->getPosition());
        return e->isCelebrating();
    }
    bool playNormal() {
        open(MainScene::createScene());
        MainScene* m = layerOf<MainScene>(session->driver());
        if (!m) return false;
        for (int k = 0; k < 3 && !m->getPieces().empty(); ++k)
            drag(m->getPieces()[0]->getPosition(), m->getShadows()[0]->getPosition());
        session->advance(0.5);
        return m->isWon();
    }
    bool playHard(bool hardest) {
        AudioManager::pickHardLevel(hardest ? HardLevel::Hardest : HardLevel::Hard);
        open(HardMode::createScene());
        HardMode* h = layerOf<HardMode>(session->driver());
        if (!h) return false;
        session->advance(3.2);
        // A piece may lie under another one: the player then takes another piece first.
        for (bool progress = true; progress && !h->getPieces().empty();) {
            progress = false;
            for (size_t i = 0; i < h->getPieces().size() && !progress; ++i) {
                const size_t before = h->getPieces().size();
                const Vec2 from =
                    h->getPictureNode()->convertToWorldSpace(h->getPieces()[i]->getPosition());
                drag(from, h->homeWorldPosition(i));
                progress = h->getPieces().size() < before;
            }
        }
        if (!h->isWon())
            std::printf("soak: hard subject %d not won, %zu pieces left, %d placed\n",
                        h->getSubject(), h->getPieces().size(), h->getPlacedCount());
        return h->isWon();
    }

    std::unique_ptr<reliability::GameSession> session;
};

TEST_F(Soak, PuzzlesAcrossDifficultiesAndLanguagesAllEndWonWithoutGrowing) {
    const int puzzles = envInt("AP_SOAK_PUZZLES", 28);
    const size_t languages = LanguageChoose::rows().size();
    ASSERT_EQ(languages, 14u);
    double rssAt100 = 0;
    int won = 0;
    for (int i = 0; i < puzzles; ++i) {
        // Four difficulties in turn, a new language after each round.
        chooseLanguage(size_t(i / 4) % languages);
        bool ok = false;
        switch (i % 4) {
            case 0:
                ok = playEasy();
                break;
            case 1:
                ok = playNormal();
                break;
            case 2:
                ok = playHard(false);
                break;
            default:
                ok = playHard(true);
                break;
        }
        EXPECT_TRUE(ok) << "puzzle " << i << " (difficulty " << i % 4 << ", language "
                        << LanguageChoose::rows()[size_t(i / 4) % languages].code << ")";
        won += ok;
        // Every fourth puzzle runs its celebration and buttons to the end; the others are
        // left in the middle of it, as an impatient child does.
        session->advance(i % 4 == 3 ? 16.0 : 2.0);
        // The recording audio backend keeps every call until asked (as the automation
        // protocol's "audio" request does): take them, so only the game's memory is measured.
        (void)session->driver().audioCalls();
        (void)session->driver().logLines();
        if (i + 1 == 100) rssAt100 = residentMegabytes();
        if ((i + 1) % 100 == 0)
            std::printf("soak: puzzle %d, resident %.1f MB, %zu textures of %.1f MB cached\n",
                        i + 1, residentMegabytes(), TextureCache::instance().textureCount(),
                        double(TextureCache::instance().textureBytes()) / (1024.0 * 1024.0));
    }
    const double rssEnd = residentMegabytes();
    // The driver keeps every log line of the run; its share of the growth is shown apart.
    double logBytes = 0;
    for (const std::string& l : session->driver().allLogLines())
        logBytes += double(l.capacity() + 1 + sizeof(std::string));
    std::printf(
        "soak: %d puzzles, %d won, resident %.1f MB at the end (%.1f MB at 100); the "
        "driver's %zu kept log lines take %.1f MB of it\n",
        puzzles, won, rssEnd, rssAt100, session->driver().allLogLines().size(),
        logBytes / (1024.0 * 1024.0));
    EXPECT_EQ(won, puzzles);
    // The memory figure holds for the release build: the address sanitizer keeps freed
    // memory in quarantine, which grows the resident set by design.
    if (puzzles >= 1000 && !kSanitized) {
        EXPECT_LE(rssEnd - rssAt100, 5.0);
    }
}

}  // namespace
