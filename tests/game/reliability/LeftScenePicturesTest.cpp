// Leaving a scene lets go of its pictures: the purges the scenes ask for when they leave (the
// button handlers, the ad-aware scenes' exit) run while the outgoing scene still holds what it
// draws, so the stage does them again once that scene is gone. Without it, every Normal puzzle
// left its animals' sheets in memory (and, on the window, on the GPU) until the next purge.
// The real game, its assets and its scene flow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GameSession.h"
#include "app/SceneNavigator.h"
#include "engine/scene/TextureCache.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"

using namespace engine;

namespace {

// Cached pictures nobody but the cache holds (those decoded ahead for a later scene apart).
std::vector<std::string> heldByTheCacheAlone() {
    TextureCache& cache = TextureCache::instance();
    std::vector<std::string> out;
    cache.forEachTexture([&](Texture* t) {
        const RefPtr<Texture> cached = cache.getTextureForKey(t->name());
        if (cached.get() == t && t->refCount() == 2)
            out.push_back(t->name());  // the cache, `cached`
    });
    return out;
}

TEST(LeftScenePictures, GoOnceTheSceneThatDrewThemIsGone) {
    struct Case {
        const char* name;
        SceneKind from;
        std::function<void(reliability::GameSession&)> leave;
    };
    const Case cases[] = {
        {"Normal to the selection", SceneKind::Normal,
         [](reliability::GameSession& s) {
             s.driver().findAllOf<MainScene>().at(0)->imageHomeButton(nullptr);
         }},
        {"Easy to the selection", SceneKind::Easy,
         [](reliability::GameSession& s) {
             s.driver().findAllOf<EasyMode>().at(0)->imageHomeButton(nullptr);
         }},
        {"Hard to the selection", SceneKind::Hard,
         [](reliability::GameSession& s) {
             s.driver().findAllOf<HardMode>().at(0)->imageHomeButton(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reliability::GameSession s;
        ASSERT_TRUE(s.launch());
        AudioManager::pickHardLevel(HardLevel::Hard);
        s.driver().runScene(SceneNavigator::current().create(c.from));
        s.advance(1.5);
        const unsigned purges = TextureCache::instance().purgeCount();
        c.leave(s);
        s.advance(2.5);  // the fade and the frames after it
        ASSERT_FALSE(Stage::instance().isInTransition());
        ASSERT_GT(TextureCache::instance().purgeCount(), purges);  // the scene asked for one
        EXPECT_EQ(heldByTheCacheAlone(), std::vector<std::string>{});
    }
}

}  // namespace
