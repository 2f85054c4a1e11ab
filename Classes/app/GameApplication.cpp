#include "app/GameApplication.h"

#include <memory>

#include "audio/AudioManager.h"
#include "engine/app/Stage.h"
#include "engine/app/View.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "menus/HomeScene.h"
#include "menus/LoadScene.h"
#include "publisher/ResourceManager.h"
#include "services/ads/SdkApp.h"
#include "services/analytics/Analytics.h"
#include "widgets/TurnDeviceCard.h"

using namespace engine;

GameApplication::~GameApplication() = default;

void GameApplication::initGLContextAttrs() {
    SurfaceAttributes attributes;
    attributes.redBits = 8;
    attributes.greenBits = 8;
    attributes.blueBits = 8;
    attributes.alphaBits = 8;
    attributes.depthBits = 24;
    attributes.stencilBits = 8;
    attributes.multisamplingCount = 0;
    Application::setSurfaceAttributes(attributes);
}

bool GameApplication::applicationDidFinishLaunching() {
    Stage& stage = Stage::instance();
    if (!stage.getView()) stage.setView(std::make_unique<View>("Animal Puzzle"));

    stage.setDisplayStats(false);
    stage.setAnimationInterval(0.02);

    stage.getView()->setDesignResolutionSize(1334, 750, ResolutionPolicy::FixedWidth);
    // The game is played on its side: no scene is laid out for a portrait screen.
    stage.getView()->setLandscapeOnly(true);

    // The SDK's application object with default options, then its ads and analytics modules;
    // their failures are the modules' own business.
    if (services::SdkApp* sdk = services::SdkApp::create()) {
        services::ads::initialize(*sdk);
        services::analytics::initialize(*sdk);
    }

    // Updates exist for the cross-promotion content: a downloaded file may stand in for a
    // shipped one under "Mivorra/" and nowhere else.
    Files::instance().setDownloadScope("Mivorra/");
    ResourceManager::getInstance()->updateAssets("project.manifest");

    stage.runWithScene(LoadScene::createScene());
    // Started with the device upright: the loading scene waits under the card.
    if (stage.getView()->isPortrait()) showTurnCard();
    return true;
}

void GameApplication::pause() {
    Stage::instance().stopAnimation();
    Audio::pauseAll();
}

void GameApplication::resume() {
    Stage::instance().startAnimation();
    if (AudioManager::bMusic) Audio::resumeAll();
}

void GameApplication::applicationDidEnterBackground() {
    _background = true;
    if (!_turnCard) pause();
}

void GameApplication::applicationWillEnterForeground() {
    _background = false;
    if (!_turnCard) resume();
}

void GameApplication::applicationDidChangeScreen(int width, int height) {
    if (height > width) {
        showTurnCard();
        return;
    }
    hideTurnCard();
    rebuildHome();
}

void GameApplication::rebuildHome() {
    Stage& stage = Stage::instance();
    Scene* running = stage.getRunningScene();
    if (!running || stage.isInTransition() || running->getChildren().size() != 1) return;
    auto* home = dynamic_cast<HomeScene*>(running->getChildren()[0].get());
    if (!home || !home->canBeRebuilt()) return;
    const Size built = running->getContentSize(), now = stage.getVisibleSize();
    if (nearlyEqual(built.width, now.width, 0.5f) && nearlyEqual(built.height, now.height, 0.5f))
        return;
    if (RefPtr<Scene> again = HomeScene::createSceneAfterPopup()) {
        log("home: laid out again for %.0fx%.0f", now.width, now.height);
        stage.replaceScene(again);
    }
}

void GameApplication::showTurnCard() {
    Stage& stage = Stage::instance();
    // Made again for every portrait size, so that it always fills the screen.
    RefPtr<Scene> card = TurnDeviceCard::createScene(stage.getView()->getScreenSize());
    if (!card) {
        log("turn card: cannot be created");
        return;
    }
    stage.setCoverScene(card);
    if (_turnCard) return;
    _turnCard = true;
    log("turn card: shown, the game waits");
    if (!_background) pause();
}

void GameApplication::hideTurnCard() {
    if (!_turnCard) return;
    _turnCard = false;
    Stage::instance().setCoverScene(nullptr);
    log("turn card: gone, the game goes on");
    if (!_background) resume();
}
