// Pictures are decoded on the texture cache's workers by the scene before the one that shows
// them, so that entering a scene does not stall the main thread on the decoder (a hitch a
// child sees at every first entry). The real game, its assets and its scene flow.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "GameSession.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "menus/ListAnimalScene.h"
#include "menus/SelectionScene.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"

using namespace engine;

namespace {

// Until the workers have nothing queued or in hand (a bounded while).
bool aheadDone() {
    for (int i = 0; i < 5000 && TextureCache::instance().prefetchPending() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return TextureCache::instance().prefetchPending() == 0;
}

// Decoded ahead and waiting to be asked for, under what its sprites draw from (a sheet holding
// a copy of the file, or the file).
bool heldAhead(const std::string& file) {
    return TextureCache::instance().isPrefetched(FrameCache::instance().pictureTexture(file));
}

TEST(DecodeAhead, EachMenuIsDecodedByTheSceneBeforeIt) {
    reliability::GameSession s;
    ASSERT_TRUE(s.launch());
    TextureCache& cache = TextureCache::instance();
    struct Step {
        const char* name;
        SceneKind kind;
    };
    for (Step step : {Step{"selection from home", SceneKind::Selection},
                      Step{"animal list from the selection", SceneKind::AnimalList},
                      Step{"selection from the animal list", SceneKind::Selection},
                      Step{"home from the selection", SceneKind::Home},
                      Step{"selection from home again", SceneKind::Selection}}) {
        SCOPED_TRACE(step.name);
        s.advance(0.5);
        ASSERT_TRUE(aheadDone());
        const size_t before = cache.decodedHere().decodes;
        RefPtr<Scene> next = SceneNavigator::current().create(step.kind);
        ASSERT_TRUE(next);
        EXPECT_EQ(cache.decodedHere().decodes, before);
        s.driver().runScene(next);
    }
}

TEST(DecodeAhead, APressedAnimalStartsDecodingItsPuzzleBeforeTheLift) {
    reliability::GameSession s;
    ASSERT_TRUE(s.launch());
    AudioManager::pickHardLevel(HardLevel::Hardest);
    s.driver().runScene(SceneNavigator::current().create(SceneKind::AnimalList));
    s.advance(1.0);
    std::vector<ListAnimalScene*> lists = s.driver().findAllOf<ListAnimalScene>();
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_GT(lists[0]->animalButtons().size(), 3u);
    const std::vector<std::string> pictures = HardMode::subjectPictures(3);
    ASSERT_EQ(pictures.size(), 3u);  // background, Hard silhouette, Hardest silhouette
    for (const std::string& p : pictures) EXPECT_FALSE(TextureCache::instance().isPrefetched(p));
    const RadioButton* button = lists[0]->animalButtons()[3];
    const Rect box = button->getWorldBoundingBox();
    s.driver().touch(TouchPhase::Began, Vec2(box.midX(), box.midY()));
    ASSERT_TRUE(aheadDone());
    for (const std::string& p : pictures)
        EXPECT_TRUE(TextureCache::instance().isPrefetched(p)) << p;
    s.driver().touch(TouchPhase::Cancelled, Vec2(box.midX(), box.midY()));
}

// Choosing Easy or Normal fixes that mode's play order on the press, so the first puzzle's
// animals (Easy's decoys are drawn by lot as it is built) are decoded when the scene is built.
TEST(DecodeAhead, APressedLevelStartsDecodingItsFirstPuzzlesAnimals) {
    struct Case {
        const char* name;
        int level;
        SceneKind kind;
        PlayMode mode;
        int decodedHereAtMost;  // Easy's two decoys may be decoded as they are drawn
    };
    for (Case c : {Case{"Easy", 0, SceneKind::Easy, PlayMode::Easy, 2},
                   Case{"Normal", 1, SceneKind::Normal, PlayMode::Normal, 0}}) {
        SCOPED_TRACE(c.name);
        reliability::GameSession s;
        ASSERT_TRUE(s.launch());
        AudioManager::playOrder(c.mode) = PlayOrder{};
        s.driver().runScene(SceneNavigator::current().create(SceneKind::Selection));
        s.advance(2.0);
        std::vector<SelectionScene*> selections = s.driver().findAllOf<SelectionScene>();
        ASSERT_EQ(selections.size(), 1u);
        ASSERT_TRUE(aheadDone());
        const Rect box = selections[0]->levelButtons()[size_t(c.level)]->getWorldBoundingBox();
        s.driver().touch(TouchPhase::Began, Vec2(box.midX(), box.midY()));
        ASSERT_TRUE(aheadDone());
        EXPECT_FALSE(AudioManager::playOrder(c.mode).order.empty());
        // What is held before the scene is built, then what the puzzle drew.
        std::vector<std::string> drawn;
        std::vector<bool> heldBefore;
        auto check = [&](const std::vector<std::string>& pictures) {
            for (const std::string& p : pictures) {
                drawn.push_back(p);
                heldBefore.push_back(heldAhead(p));
            }
        };
        const std::vector<int> upcoming =
            AudioManager::upcomingPlayIndices(c.mode, c.mode == PlayMode::Easy ? 1 : 3, 64);
        ASSERT_FALSE(upcoming.empty());
        for (int subject : upcoming) {
            if (c.mode == PlayMode::Easy)
                check(EasyMode::subjectPictures(EasyMode::subjectNames()[size_t(subject)]));
            else
                check(MainScene::subjectPictures(AudioManager::_listAnimal[size_t(subject)]));
        }
        s.driver().touch(TouchPhase::Cancelled, Vec2(box.midX(), box.midY()));
        const size_t before = TextureCache::instance().decodedHere().decodes;
        RefPtr<Scene> puzzle = SceneNavigator::current().create(c.kind);
        ASSERT_TRUE(puzzle);
        EXPECT_LE(TextureCache::instance().decodedHere().decodes - before,
                  size_t(c.decodedHereAtMost));
        // The puzzle drew the animals that were decoded ahead.
        s.driver().runScene(puzzle);
        if (c.mode == PlayMode::Easy) {
            std::vector<EasyMode*> easy = s.driver().findAllOf<EasyMode>();
            ASSERT_EQ(easy.size(), 1u);
            EXPECT_EQ(easy[0]->getSubject(), upcoming[0]);
        } else {
            std::vector<MainScene*> normal = s.driver().findAllOf<MainScene>();
            ASSERT_EQ(normal.size(), 1u);
            std::vector<std::string> expected;
            for (int subject : upcoming)
                expected.push_back(AudioManager::_listAnimal[size_t(subject)]);
            EXPECT_EQ(normal[0]->getChosenNames(), expected);
        }
        for (size_t i = 0; i < drawn.size(); ++i) EXPECT_TRUE(heldBefore[i]) << drawn[i];
    }
}

}  // namespace

namespace {

// Plays the running puzzle to its celebration.
void solve(reliability::GameSession& s, SceneKind kind) {
    Driver& d = s.driver();
    if (kind == SceneKind::Easy) {
        EasyMode* easy = d.findAllOf<EasyMode>().at(0);
        d.drag(easy->getAnswer()->getPosition(), easy->getShadow()->getPosition(), 0.2);
    } else if (kind == SceneKind::Normal) {
        for (int k = 0; k < 3; ++k) {
            MainScene* normal = d.findAllOf<MainScene>().at(0);
            ASSERT_FALSE(normal->getPieces().empty());
            d.drag(normal->getPieces()[0]->getPosition(), normal->getShadows()[0]->getPosition(),
                   0.2);
            s.advance(0.8);
        }
    } else {
        HardMode* hard = d.findAllOf<HardMode>().at(0);
        s.advance(3.2);  // the pieces fly apart first
        for (int k = 0; k < 10 && !hard->getPieces().empty(); ++k) {
            const Vec2 from =
                hard->getPictureNode()->convertToWorldSpace(hard->getPieces()[0]->getPosition());
            d.drag(from, hard->homeWorldPosition(0), 0.2);
            s.advance(0.55);
        }
        ASSERT_TRUE(hard->getPieces().empty());
    }
    s.advance(1.5);
}

// A puzzle decodes the next puzzle of its mode while its celebration runs (the play order
// tells which animals that is), so the next button's puzzle does not stall on the decoder;
// not before, where they would sit beside the puzzle's own pictures for all of it.
TEST(DecodeAhead, EachPuzzleDecodesTheNextOneDuringItsCelebration) {
    struct Case {
        const char* name;
        SceneKind kind;
        HardLevel level;
        int decodedHereAtMost;  // Easy's two decoys are drawn by lot as it is built
    };
    for (Case c : {Case{"Easy", SceneKind::Easy, HardLevel::Hard, 2},
                   Case{"Normal", SceneKind::Normal, HardLevel::Hard, 0},
                   Case{"Hard", SceneKind::Hard, HardLevel::Hard, 0},
                   Case{"Hardest", SceneKind::Hard, HardLevel::Hardest, 0}}) {
        SCOPED_TRACE(c.name);
        reliability::GameSession s;
        ASSERT_TRUE(s.launch());
        AudioManager::pickHardLevel(c.level);
        s.driver().runScene(SceneNavigator::current().create(c.kind));
        s.advance(0.5);
        ASSERT_TRUE(aheadDone());
        std::vector<std::string> next;
        auto nextHeld = [&] {
            size_t n = 0;
            for (const std::string& p : next) n += heldAhead(p) ? 1 : 0;
            return n;
        };
        if (c.kind == SceneKind::Easy) {
            next = EasyMode::nextPuzzlePictures();
        } else if (c.kind == SceneKind::Normal) {
            next = MainScene::nextPuzzlePictures();
        } else {
            const std::vector<int> up = AudioManager::upcomingPlayIndices(
                PlayMode::Hard, 1, int(HardMode::assetNameList().size()));
            ASSERT_EQ(up.size(), 1u);
            next = HardMode::subjectPictures(up[0]);
        }
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(nextHeld(), 0u);
        solve(s, c.kind);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(aheadDone());
        for (const std::string& p : next) EXPECT_TRUE(heldAhead(p)) << p;
        // The next button's puzzle, as the scene builds it.
        const size_t before = TextureCache::instance().decodedHere().decodes;
        RefPtr<Scene> puzzle = c.kind == SceneKind::Easy     ? EasyMode::createScene()
                               : c.kind == SceneKind::Normal ? MainScene::createScene()
                                                             : HardMode::createScene();
        ASSERT_TRUE(puzzle);
        EXPECT_LE(TextureCache::instance().decodedHere().decodes - before,
                  size_t(c.decodedHereAtMost));
    }
}

}  // namespace
