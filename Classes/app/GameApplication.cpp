#include "app/GameApplication.h"

#include <memory>

#include "audio/AudioManager.h"
#include "engine/app/Stage.h"
#include "engine/app/View.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/files/Files.h"
#include "menus/LoadScene.h"
#include "publisher/ResourceManager.h"
#include "services/ads/SdkApp.h"
#include "services/analytics/Analytics.h"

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
    return true;
}

void GameApplication::applicationDidEnterBackground() {
    Stage::instance().stopAnimation();
    Audio::pauseAll();
}

void GameApplication::applicationWillEnterForeground() {
    Stage::instance().startAnimation();
    if (AudioManager::bMusic) Audio::resumeAll();
}
