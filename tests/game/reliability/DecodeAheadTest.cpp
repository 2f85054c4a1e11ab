// Pictures are decoded on the texture cache's workers by the scene before the one that shows
// them, so that entering a scene does not stall the main thread on the decoder (a hitch a
// child sees at every first entry). The real game, its assets and its scene flow.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "GameSession.h"
#include "engine/scene/TextureCache.h"
#include "menus/ListAnimalScene.h"
#include "puzzles/HardMode.h"

using namespace engine;

namespace {

// Until the workers have nothing queued or in hand (a bounded while).
bool aheadDone() {
    for (int i = 0; i < 5000 && TextureCache::instance().prefetchPending() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return TextureCache::instance().prefetchPending() == 0;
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

}  // namespace
