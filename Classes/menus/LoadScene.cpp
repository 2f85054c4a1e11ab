/*
 * Shows a progress ring while sheets, textures and sounds are loaded in small batches, then fades
 * to the scene that follows loading. init builds the three pictures and schedules loadNext, which
 * picks its batch by _loadStep and moves the ring on. sheetPreloads is the table of sheets for the
 * first two steps. The last step stops the schedule and runs the exit animation, whose final
 * action replaces the scene.
 */
#include "menus/LoadScene.h"

#include <algorithm>
#include <cstdlib>

#include "BuildSettings.h"
#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/ui/RadialProgress.h"
#include "menus/HomeScene.h"

using namespace engine;

// The same three pictures init creates; pictureNeeds splits them into drawn at once and hidden, so
// a change to one list needs the other changed too.
std::vector<std::string> LoadScene::builtPictures() {
    return {"Home/white.png", "Home/loading.png", "Home/loadingImg.png"};
}

PictureNeeds LoadScene::pictureNeeds() {
    PictureNeeds needs;
    needs.firstFrame = {"Home/white.png", "Home/loading.png"};
    // The ring's picture, drawn as the ring fills (0 % in the first frame).
    needs.builtHidden = {"Home/loadingImg.png"};
    // The home scene's own pictures decode on a worker while the ring animates, so its first
    // frame does not stall on them.
    needs.ahead = HomeScene::builtPictures();
    return needs;
}

// LoadScene is itself a scene but is added as a child of a plain one that carries the picture
// needs. If the layer fails, the plain scene is still returned, empty.
RefPtr<Scene> LoadScene::createScene() {
    RefPtr<Scene> scene = Scene::create();
    if (scene) scene->setPictureNeeds(pictureNeeds());
    RefPtr<LoadScene> layer = LoadScene::create();
    if (scene && layer) scene->addChild(layer);
    return scene;
}

// The steps build on each other. At 160 dpi the ratio 0.5 is raised to 0.6; a width of 800 makes
// it 0.72, and a width of 1600 lifts that to 1.2. At 480 dpi the factor is 1.5 at any width.
float LoadScene::densityFactor(int dpi, float visibleWidth) {
    float f = std::max(static_cast<float>(dpi) / 320.0f, 0.6f);
    if (visibleWidth > 640 && f < 1) f = f * 1.2f;
    if (visibleWidth > 1500) f = std::max(f, 1.2f);
    return f;
}

bool LoadScene::init() {
    if (!Scene::init()) return false;
    Size visible = Stage::instance().getVisibleSize();
    float w = visible.width, h = visible.height;

    float f = densityFactor(platform().dpi(), w);

    RefPtr<Sprite> background = Sprite::create("Home/white.png");
    // A missing picture is replaced by an empty sprite, so loading goes on without it; in this
    // method only a failed base init or a missing ring returns false.
    if (!background) background = Sprite::create();
    background->setPosition(w / 2, h / 2);
    Size bgSize = background->getContentSize();
    if (bgSize.width > 0 && bgSize.height > 0)
        background->setScale(w / bgSize.width, h / bgSize.height);
    addChild(background);
    _background = background.get();

    RefPtr<Sprite> loadingImage = Sprite::create("Home/loading.png");
    if (!loadingImage) loadingImage = Sprite::create();
    loadingImage->setPosition(w * 0.5f, h * 0.5f);
    addChild(loadingImage);
    _loadingImage = loadingImage.get();

    RefPtr<Sprite> ringSprite = Sprite::create("Home/loadingImg.png");
    if (!ringSprite) ringSprite = Sprite::create();
    RefPtr<RadialProgress> ring = RadialProgress::create(ringSprite);
    if (!ring) return false;
    ring->setType(RadialProgress::Type::Radial);
    ring->setPosition(w * 0.5f, h * 0.5f);
    ring->setRotation(180);
    ring->setPercentage(0);
    float ringWidth = ring->getContentSize().width;
    // Makes the ring 40 % of the screen width: on a width of 1000, a ring picture 500 wide gets
    // 400 / 500 = 0.8.
    if (ringWidth > 0) ring->setScale(0.4f * w / ringWidth);
    addChild(ring);
    _progressRing = ring.get();

    // Has to follow the ring's scaling. The smaller factor wins, so with a density factor of 1.2
    // and a ring at 0.8 the picture also gets 0.8.
    _loadingImage->setScale(std::min(f, _progressRing->getScale()));

    _loadStep = 0;
    // Handed as they stand to the sound preload in step 1, so the spelling has to match what that
    // call looks up.
    _animalNames = {"ANT",     "ANTELOPE",  "BEAR",     "BEE",   "BIRD",     "BUTTERFLY",
                    "CAMEL",   "CAT",       "COW",      "CRAB",  "DINOSAUR", "DOG",
                    "DOPHIL",  "EAGLE",     "ELEPHANT", "FISH",  "FOX",      "FROG",
                    "GIRAFFE", "HORSE",     "KANGAROO", "LION",  "MONKEY",   "OWL",
                    "PANDA",   "PARROT",    "PENGUINS", "PIG",   "RABBIT",   "RHINO",
                    "ROOSTER", "SEATURTLE", "SHEEP",    "TIGER", "ZEBRA"};

    // The name is the handle loadNext uses to unschedule itself; both strings must stay the same.
    schedule([this](float dt) { loadNext(dt); }, kTickInterval, "loadNext");
    return true;
}

// Built once, on the first call, and shared by reference. loadNext handles ticks 0 and 1 only, so
// an entry with a higher tick would not be loaded by it.
const std::vector<LoadScene::SheetPreload>& LoadScene::sheetPreloads() {
    static const std::vector<SheetPreload> sheets = {
        {0, "HardMode/animalcut1.plist", "HardMode/animalcut1.pvr.ccz"},
        {0, "NormalMode/Animal/Animal.plist", "NormalMode/Animal/Animal.pvr.ccz"},
        {0, "NormalMode/Animal/Animal3.plist", "NormalMode/Animal/Animal3.png"},
        {0, "res/Spine/BALL_HLW.plist", "res/Spine/BALL_HLW.png"},
        // A picture, not a frame list: the frame cache logs it and nothing uses it later.
        {0, "HardMode/cham.png", nullptr},
        // ballDeal holds the frames of the level-end celebration.
        {1, "Home/ballDeal.plist", "Home/ballDeal.pvr.ccz"},
        {1, "Home/spriteGroup.plist", "Home/spriteGroup.pvr.ccz"},
    };
    return sheets;
}

// Steps 0 and 1 do the loading, 2 and 3 only move the ring, and step 4 starts the exit.
void LoadScene::loadNext(float) {
    FrameCache& frames = FrameCache::instance();
    TextureCache& textures = TextureCache::instance();
    switch (_loadStep) {
        case 0: {
            // Reads up to four hexadecimal words and stops at the first null entry, leaving the
            // rest 0. The key has to be set before the sheets below are loaded.
            uint32_t key[4] = {0, 0, 0, 0};
            for (int i = 0; i < 4 && ap::settings::textureKey[i]; ++i)
                key[i] =
                    static_cast<uint32_t>(std::strtoul(ap::settings::textureKey[i], nullptr, 16));
            textures.setArchiveKey(key[0], key[1], key[2], key[3]);

            for (const SheetPreload& sheet : sheetPreloads())
                if (sheet.tick == 0 && sheet.texture)
                    frames.addSpriteFramesWithFile(sheet.plist, sheet.texture);

            textures.addImage("Praticle/particle_texture.png");
            textures.addImage("Par2/texture.png");

            // A second pass for entries without a texture, so they come after the textured sheets
            // and the two particle textures whatever their place in the table.
            for (const SheetPreload& sheet : sheetPreloads())
                if (sheet.tick == 0 && !sheet.texture) frames.addSpriteFramesWithFile(sheet.plist);
            break;
        }
        case 1:
            for (const SheetPreload& sheet : sheetPreloads())
                if (sheet.tick == 1) frames.addSpriteFramesWithFile(sheet.plist, sheet.texture);
            AudioManager::getInstance()->preloadSound(_animalNames, "Music/CarSound");
            Audio::preload("Music/magic6.mp3");
            Audio::preload("Music/magic1.mp3");
            _progressRing->setPercentage(60);
            break;
        case 2:
            _progressRing->setPercentage(80);
            break;
        case 3:
            _progressRing->setPercentage(90);
            break;
        default: {
            _progressRing->setPercentage(100);
            // Without this the next tick would come here again and start a second exit.
            unschedule("loadNext");
            _loadingImage->runAction(act::fadeOut(1.0f));
            // Growing and fading run together for 1 s, then comes a 1 s pause, so the scene change
            // starts about 2 s after this tick. The callback captures nothing and so does not
            // depend on this object.
            _progressRing->runAction(act::sequence({
                act::spawn({act::scaleTo(1.0f, 5.0f), act::fadeOut(1.0f)}),
                act::delay(1.0f),
                act::call([] {
                    RefPtr<Scene> next = SceneNavigator::current().create(SceneKind::AfterLoading);
                    if (!next) {
                        log("LoadScene: no scene to go to after loading");
                        return;
                    }
                    Stage::instance().replaceScene(transition::fade(0.4f, next));
                }),
            }));
            break;
        }
    }
    // Counts after the work, so loadStep() gives the number of ticks handled, 5 once the exit has
    // started.
    ++_loadStep;
}
