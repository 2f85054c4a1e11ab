#include "desktop/AppFactory.h"

#include "app/GameApplication.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "localization/LanguageManager.h"
#include "menus/HomeScene.h"
#include "menus/ListAnimalScene.h"
#include "menus/LoadScene.h"
#include "menus/SelectionScene.h"
#include "publisher/ResourceManager.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"

namespace desktop {

std::unique_ptr<engine::Application> makeApplication(const DesktopOptions& options) {
    // The hand-overs that lead home; the loading scene opens the home scene unless --start
    // names another below.
    HomeScene::connectSceneFlow();
    // --start: the scene the loading scene hands over to once its preloads are done.
    if (options.start == "normal")
        LoadScene::nextSceneFactory = [] {
            if (LanguageManager* lm = LanguageManager::getInstance()) lm->readFile();
            return MainScene::createScene();
        };
    // --start skips the level selection, which is what loads the string table in play.
    if (options.start == "easy")
        LoadScene::nextSceneFactory = [] {
            if (LanguageManager* lm = LanguageManager::getInstance()) lm->readFile();
            return EasyMode::createScene();
        };
    // --start hard / hardest: the next animal of the Hard play order, as the level selection
    // would set the difficulty.
    if (options.start == "hard" || options.start == "hardest") {
        const bool hardest = options.start == "hardest";
        LoadScene::nextSceneFactory = [hardest] {
            if (LanguageManager* lm = LanguageManager::getInstance()) lm->readFile();
            AudioManager::choosedHard = !hardest;
            AudioManager::choosedHardest = hardest;
            return HardMode::createScene();
        };
    }
    // The puzzles' ways back to the level selection and the animal list.
    SelectionScene::registerSceneFactories();
    if (options.start == "selection")
        LoadScene::nextSceneFactory = [] { return SelectionScene::createScene(); };
    // --start list: the animal list as the level selection's Hard button opens it.
    if (options.start == "list")
        LoadScene::nextSceneFactory = [] {
            AudioManager::choosedHard = true;
            AudioManager::choosedHardest = false;
            return ListAnimalScene::createScene();
        };
    // --server: the publisher files and the asset update from one other base address.
    if (!options.server.empty()) {
        GameManager::setPublisherServer(options.server);
        ResourceManager::setServerBase(options.server);
    }
    return std::make_unique<GameApplication>();
}

}  // namespace desktop
