#include "shell/AppFactory.h"

#include <utility>

#include "app/GameApplication.h"
#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "localization/LanguageManager.h"
#include "menus/HomeScene.h"
#include "menus/ListAnimalScene.h"
#include "menus/SelectionScene.h"
#include "publisher/ResourceManager.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"

namespace shell {

std::unique_ptr<engine::Application> makeApplication(const ProgramOptions& options) {
    // Every hand-over as the game plays it; --start only changes the scene the loading scene
    // hands over to once its preloads are done.
    SceneNavigator nav = SceneNavigator::game();
    // --start skips the level selection, which is what loads the string table in play.
    if (options.start == "normal")
        nav.set(SceneKind::AfterLoading, [] {
            if (LanguageManager* lm = LanguageManager::getInstance()) lm->readFile();
            return MainScene::createScene();
        });
    if (options.start == "easy")
        nav.set(SceneKind::AfterLoading, [] {
            if (LanguageManager* lm = LanguageManager::getInstance()) lm->readFile();
            return EasyMode::createScene();
        });
    // --start hard / hardest: the next animal of the Hard play order, as the level selection
    // would set the difficulty.
    if (options.start == "hard" || options.start == "hardest") {
        const bool hardest = options.start == "hardest";
        nav.set(SceneKind::AfterLoading, [hardest] {
            if (LanguageManager* lm = LanguageManager::getInstance()) lm->readFile();
            AudioManager::pickHardLevel(hardest ? HardLevel::Hardest : HardLevel::Hard);
            return HardMode::createScene();
        });
    }
    if (options.start == "selection")
        nav.set(SceneKind::AfterLoading, [] { return SelectionScene::createScene(); });
    // --start list: the animal list as the level selection's Hard button opens it.
    if (options.start == "list")
        nav.set(SceneKind::AfterLoading, [] {
            AudioManager::pickHardLevel(HardLevel::Hard);
            return ListAnimalScene::createScene();
        });
    SceneNavigator::install(std::move(nav));
    // --server: the publisher files and the asset update from one other base address.
    if (!options.server.empty()) {
        GameManager::setPublisherServer(options.server);
        ResourceManager::setServerBase(options.server);
    }
    return std::make_unique<GameApplication>();
}

}  // namespace shell
