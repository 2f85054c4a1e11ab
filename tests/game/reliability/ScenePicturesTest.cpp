// Every scene declares the pictures of its first frame beside its code (pictureNeeds), and the
// texture cache decodes them ahead from that declaration alone: a picture the scene draws and
// does not declare is decoded on the main thread as the child enters it (a hitch), and a
// declared picture it does not draw is decoded for nothing. Each scene is built as the game
// builds it, with the generated assets, and its first frame's draw list is held against the
// declaration the stage handed to the cache. The real game, its assets and its scene flow.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "GameSession.h"
#include "engine/files/Files.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/Texture.h"
#include "engine/scene/TextureCache.h"
#include "engine/text/BMFont.h"
#include "menus/HomeScene.h"
#include "menus/LoadScene.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"

using namespace engine;

namespace {

std::set<std::string> drawnTextures(Driver& driver) {
    DrawList list;
    driver.buildDrawList(list);
    std::set<std::string> out;
    // Textures made in memory (the guide's transparent cover) are no pictures to decode.
    for (const DrawBatch& b : list.batches())
        if (b.texture && b.indexCount > 0 && b.texture->canReload()) out.insert(b.texture->name());
    return out;
}

// The texture each frame of a loaded frame list draws from.
std::set<std::string> sheetTextures(const std::string& plist) {
    std::set<std::string> out;
    const ValueMap root = Files::instance().readValueMapFromPlist(plist);
    auto frames = root.find("frames");
    if (frames == root.end() || frames->second.type() != Value::Type::Map) return out;
    for (const auto& [frame, entry] : frames->second.asMap())
        if (SpriteFrame* f = FrameCache::instance().getSpriteFrameByName(frame))
            if (f->getTexture()) out.insert(f->getTexture()->name());
    return out;
}

std::string join(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "(none)" : out;
}

// The pages of the bitmap fonts loaded so far: a declaration names a font's pages only while
// the font is not loaded (once loaded, the font holds them and nothing is left to decode).
std::set<std::string> fontPagesHeld() {
    std::set<std::string> out;
    TextureCache::instance().forEachTexture([&](Texture* t) {
        if (t->name().rfind("fonts/", 0) == 0) out.insert(t->name());
    });
    return out;
}

// Holds a frame's textures against a declaration: every texture drawn is declared (a picture
// the build loads, one it may draw by lot, a sheet it draws frames from, and with `later` one
// it makes after its first frame); with `everyDeclared` every first-frame picture is drawn.
void expectDrawnAsDeclared(const std::set<std::string>& drawn, const PictureNeeds& needs,
                           const std::set<std::string>& fontPagesHeld, bool later,
                           bool everyDeclared) {
    auto textures = [](const std::vector<std::string>& names) {
        std::set<std::string> out;
        for (const std::string& name : names)
            out.insert(FrameCache::instance().pictureTexture(name));
        return out;
    };
    const std::set<std::string> firstFrame = textures(needs.firstFrame);
    std::set<std::string> declared = firstFrame;
    declared.insert(fontPagesHeld.begin(), fontPagesHeld.end());
    for (const std::vector<std::string>* list : {&needs.builtHidden, &needs.byLot})
        for (const std::string& t : textures(*list)) declared.insert(t);
    if (later)
        for (const std::string& t : textures(needs.drawnLater)) declared.insert(t);
    for (const std::string& plist : needs.sheets)
        for (const std::string& t : sheetTextures(plist)) declared.insert(t);
    std::set<std::string> undeclared, notDrawn;
    for (const std::string& t : drawn)
        if (!declared.count(t)) undeclared.insert(t);
    if (everyDeclared)
        for (const std::string& t : firstFrame)
            if (!drawn.count(t)) notDrawn.insert(t);
    EXPECT_TRUE(undeclared.empty()) << "drawn but not declared: " << join(undeclared);
    EXPECT_TRUE(notDrawn.empty()) << "declared for the first frame but not drawn: "
                                  << join(notDrawn);
}

HomeScene* home(Driver& d) {
    std::vector<HomeScene*> h = d.findAllOf<HomeScene>();
    return h.empty() ? nullptr : h[0];
}

struct Case {
    const char* name;
    std::function<void()> before;         // state the scene is built from
    std::function<RefPtr<Scene>()> make;  // as the game makes it
    // After the first frame: play on to a later part of the scene (null: none). Its frame is
    // held against the first frame's and the later pictures.
    std::function<void(reliability::GameSession&)> later;
};

TEST(ScenePictures, EachSceneDrawsWhatItDeclaresInItsFirstFrame) {
    auto kind = [](SceneKind k) { return [k] { return SceneNavigator::current().create(k); }; };
    auto level = [](HardLevel l) { return [l] { AudioManager::pickHardLevel(l); }; };
    auto pick = [](HardLevel l, int subject) {
        return [l, subject] {
            AudioManager::pickHardLevel(l);
            AudioManager::pickFromList(subject);
        };
    };
    const Case cases[] = {
        {"home", nullptr, kind(SceneKind::Home),
         [](reliability::GameSession& s) {
             // The settings panel is the home scene's own nodes, opened by its button.
             ASSERT_NE(home(s.driver()), nullptr);
             home(s.driver())->settingOn();
             s.advance(1.0);
         }},
        {"home after a popup", nullptr, [] { return HomeScene::createSceneAfterPopup(); }, nullptr},
        {"level selection", nullptr, kind(SceneKind::Selection), nullptr},
        {"animal list, Hard", level(HardLevel::Hard), kind(SceneKind::AnimalList), nullptr},
        {"animal list, Hardest", level(HardLevel::Hardest), kind(SceneKind::AnimalList), nullptr},
        {"Easy", nullptr, kind(SceneKind::Easy),
         [](reliability::GameSession& s) {
             // The celebration's bubbles over the finished picture.
             EasyMode* easy = s.driver().findAllOf<EasyMode>().at(0);
             s.driver().drag(easy->getAnswer()->getPosition(), easy->getShadow()->getPosition(),
                             0.2);
             s.advance(2.0);
         }},
        {"Normal", nullptr, kind(SceneKind::Normal),
         [](reliability::GameSession& s) {
             // The celebration's eggs over the finished puzzle.
             for (int k = 0; k < 3; ++k) {
                 MainScene* normal = s.driver().findAllOf<MainScene>().at(0);
                 ASSERT_FALSE(normal->getPieces().empty());
                 s.driver().drag(normal->getPieces()[0]->getPosition(),
                                 normal->getShadows()[0]->getPosition(), 0.2);
                 s.advance(0.8);
             }
             s.advance(2.0);
         }},
        {"Hard, an animal picked on the list", pick(HardLevel::Hard, 3), kind(SceneKind::Hard),
         nullptr},
        {"Hardest, an animal picked on the list", pick(HardLevel::Hardest, 19),
         kind(SceneKind::Hard), nullptr},
        {"Hard, the play order's next animal", level(HardLevel::Hard), kind(SceneKind::Hard),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fonts outlive a session in this process; the program starts without any.
        BMFont::purgeCache();
        reliability::GameSession s;
        ASSERT_TRUE(s.launch());
        if (c.before) c.before();
        const std::set<std::string> fonts = fontPagesHeld();
        RefPtr<Scene> scene = c.make();
        ASSERT_TRUE(scene);
        s.driver().runScene(scene);
        s.advance(0.02);  // the frame the scene first shows
        ASSERT_EQ(Stage::instance().getRunningScene(), scene.get());
        const PictureNeeds& needs = scene->pictureNeeds();
        ASSERT_FALSE(needs.firstFrame.empty());
        expectDrawnAsDeclared(drawnTextures(s.driver()), needs, fonts, false, true);
        if (c.later) {
            SCOPED_TRACE("later");
            c.later(s);
            ASSERT_EQ(Stage::instance().getRunningScene(), scene.get());
            expectDrawnAsDeclared(drawnTextures(s.driver()), needs, fonts, true, false);
        }
    }
}

// The loading scene is the first the program shows: it is held against its declaration as the
// application starts it.
TEST(ScenePictures, TheLoadingSceneDrawsWhatItDeclares) {
    BMFont::purgeCache();
    reliability::GameSession s;
    ASSERT_TRUE(s.driver().launch(std::make_unique<GameApplication>()));
    s.advance(0.02);
    std::vector<LoadScene*> loading = s.driver().findAllOf<LoadScene>();
    ASSERT_EQ(loading.size(), 1u);
    Scene* scene = Stage::instance().getRunningScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_FALSE(scene->pictureNeeds().firstFrame.empty());
    expectDrawnAsDeclared(drawnTextures(s.driver()), scene->pictureNeeds(), {}, false, true);
}

}  // namespace

namespace {

// What a scene declares for release goes as it leaves, unless the scene it leaves for holds it
// too: the Hard sheets stay between Hard puzzles and on the way through the animal list, and
// go when the level selection is entered.
TEST(ScenePictures, TheHardSheetsGoOnlyWhenTheHardModesAreLeft) {
    BMFont::purgeCache();
    reliability::GameSession s;
    ASSERT_TRUE(s.launch());
    AudioManager::setSheetsLoaded(PlayMode::Hard, false);  // as a new process starts
    AudioManager::pickHardLevel(HardLevel::Hard);
    struct Step {
        const char* to;
        SceneKind kind;
        bool sheetsLoaded;  // after the change
    };
    for (Step step :
         {Step{"Hard", SceneKind::Hard, true}, Step{"the next Hard puzzle", SceneKind::Hard, true},
          Step{"the animal list", SceneKind::AnimalList, true},
          Step{"Hard from the list", SceneKind::Hard, true},
          Step{"the level selection", SceneKind::Selection, false},
          Step{"the animal list again", SceneKind::AnimalList, false},
          Step{"Hard again", SceneKind::Hard, true}}) {
        SCOPED_TRACE(step.to);
        s.driver().runScene(SceneNavigator::current().create(step.kind));
        s.advance(0.5);
        for (const char* sheet : {"HardMode/animalcut2.plist", "HardMode/animalcut3.plist"})
            EXPECT_EQ(FrameCache::instance().isSpriteFramesWithFileLoaded(sheet), step.sheetsLoaded)
                << sheet;
        EXPECT_EQ(
            TextureCache::instance().getTextureForKey("HardMode/animalcut2.pvr.ccz") != nullptr,
            step.sheetsLoaded);
        EXPECT_EQ(HardMode::sheetsNeeded(), !step.sheetsLoaded);
    }
}

}  // namespace
