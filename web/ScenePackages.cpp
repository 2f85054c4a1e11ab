#include "web/ScenePackages.h"

#include <emscripten.h>

#include <string>
#include <vector>

#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/PreferenceKeys.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/files/Files.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/storage/Preferences.h"
#include "localization/LanguageManager.h"
#include "menus/HomeScene.h"
#include "menus/ListAnimalScene.h"
#include "menus/LoadScene.h"
#include "menus/SelectionScene.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"

using namespace engine;

namespace {

// `list`: package names and asset paths, one a line (a path stands for the package holding
// it; one in no package asks for nothing). ask 0: only look; 1: fetch them in the background;
// 2: fetch them now, before anything else. Answers 1 when all are in, 2 when all are in or
// failed and one failed, 0 while one is still coming.
// (JavaScript: clang-format would split its === into == =.)
// clang-format off
EM_JS(int, packagesState, (const char* list, int ask), {
    if (!Module.apPackagesFor) return 1;
    var names = Module.apPackagesFor(UTF8ToString(list).split('\n'));
    if (ask) Module.apNeedPackages(names, ask === 2);
    var failed = false;
    for (var i = 0; i < names.length; i++) {
        var s = Module.apPackageState(names[i]);
        if (s === 0) return 0;
        if (s === 2) failed = true;
    }
    return failed ? 2 : 1;
});
EM_JS(int, packagesArrived, (), { return Module.apPackagesArrived ? Module.apPackagesArrived() : 0; });
EM_JS(void, startBackground, (), {
    if (Module.apStartBackground) Module.apStartBackground();
});
// clang-format on

std::string lines(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += '\n';
        out += item;
    }
    return out;
}

// What a scene draws from: the pictures and fonts of its first frame, and per mode its
// package (tools/web/packages.txt), its next puzzle's pictures and, for Normal, which speaks
// a name at the first touch, the spoken names.
// The fixed pictures a scene's build loads, as the scene declares them beside its code.
std::vector<std::string> builtPictures(SceneKind kind) {
    switch (kind) {
        case SceneKind::AfterLoading:
        case SceneKind::Home:
            return HomeScene::builtPictures();
        case SceneKind::Selection:
            return SelectionScene::builtPictures();
        case SceneKind::Easy:
            return EasyMode::builtPictures();
        case SceneKind::Normal:
            return MainScene::builtPictures();
        case SceneKind::AnimalList:
            return ListAnimalScene::builtPictures();
        case SceneKind::Hard:
            return HardMode::builtPictures();
        case SceneKind::Count:
            break;
    }
    return {};
}

std::vector<std::string> sceneNeeds(SceneKind kind) {
    std::vector<std::string> out = builtPictures(kind);
    auto add = [&out](std::vector<std::string> more) {
        for (std::string& m : more) out.push_back(std::move(m));
    };
    switch (kind) {
        case SceneKind::AfterLoading:
        case SceneKind::Home:
            out.push_back("home");  // its music, the sheets of its panel
            break;
        case SceneKind::Selection:
            out.push_back("selection");  // the four tracks a level choice switches to
            break;
        case SceneKind::Easy:
            out.push_back("easy");
            add(EasyMode::nextPuzzlePictures());
            break;
        case SceneKind::Normal:
            out.push_back("normal");
            add(MainScene::nextPuzzlePictures());
            out.push_back(AudioManager::floderSound + "/ANT.mp3");
            break;
        case SceneKind::AnimalList:
            out.push_back("hard");
            break;
        case SceneKind::Hard:
            out.push_back("hard");
            if (AudioManager::choosedHardest()) out.push_back("hardest");
            break;
        default:
            break;
    }
    return out;
}

const char* sceneName(SceneKind kind) {
    switch (kind) {
        case SceneKind::AfterLoading:
            return "the scene after loading";
        case SceneKind::Home:
            return "the home scene";
        case SceneKind::Selection:
            return "the level selection";
        case SceneKind::Easy:
            return "the Easy puzzle";
        case SceneKind::Normal:
            return "the Normal puzzle";
        case SceneKind::AnimalList:
            return "the animal list";
        case SceneKind::Hard:
            return "the Hard puzzle";
        case SceneKind::Count:
            break;
    }
    return "a scene";
}

// The loading scene's sheets that could not be added before their files came.
void addArrivedSheets() {
    FrameCache& frames = FrameCache::instance();
    Files& files = Files::instance();
    for (const LoadScene::SheetPreload& sheet : LoadScene::sheetPreloads()) {
        if (frames.isSpriteFramesWithFileLoaded(sheet.plist) || !files.exists(sheet.plist) ||
            (sheet.texture && !files.exists(sheet.texture)))
            continue;
        if (sheet.texture)
            frames.addSpriteFramesWithFile(sheet.plist, sheet.texture);
        else
            frames.addSpriteFramesWithFile(sheet.plist);
    }
}

// Stands in for a scene while its packages download: the game's loading picture over its
// loading backdrop. Once they are in, the scene itself; when one could not be downloaded, the
// menu the child came from (a later choice asks for it again).
class PackageWait : public Scene {
  public:
    AP_CREATE_FUNC(PackageWait);
    std::string typeName() const override { return "PackageWait"; }

    bool init() override {
        if (!Scene::init()) return false;
        const Size v = Stage::instance().getVisibleSize();
        if (RefPtr<Sprite> bg = Sprite::create("Loading/loading_bg.png")) {
            const Size s = bg->getContentSize();
            bg->setPosition(v.width / 2, v.height / 2);
            if (s.width > 0 && s.height > 0) bg->setScale(v.width / s.width, v.height / s.height);
            addChild(bg);
        }
        if (RefPtr<Sprite> picture = Sprite::create("Loading/loading_ap.png")) {
            picture->setPosition(v.width / 2, v.height / 2);
            picture->setScale(0.5f);
            addChild(picture);
        }
        schedule([this](float) { check(); }, 0, "packages");
        return true;
    }

    SceneKind kind = SceneKind::Count;
    std::string needs;
    SceneNavigator::Factory open, menu;

  private:
    void check() {
        // Not while the fade into this scene still runs.
        if (Stage::instance().getRunningScene() != this) return;
        const int state = packagesState(needs.c_str(), 0);
        if (state == 0) return;
        unschedule("packages");
        addArrivedSheets();
        RefPtr<Scene> next;
        if (state == 1) {
            log("web: the packages of %s are in", sceneName(kind));
            next = open ? open() : nullptr;
        } else {
            log("web: %s cannot open without the packages that could not be downloaded; back "
                "to the menus",
                sceneName(kind));
            next = menu ? menu() : nullptr;
        }
        if (!next) {
            log("web: no scene to go to after waiting for packages");
            return;
        }
        Stage::instance().replaceScene(transition::fade(0.2f, next));
    }
};

std::string languageSeen;
int arrivedSeen = -1;
int frameCount = 0;
bool backgroundStarted = false;

// True once the scene after the loading scene runs on its own (no fade, no loading scene).
bool pastLoading() {
    Scene* running = Stage::instance().getRunningScene();
    if (!running || running->typeName() == "TransitionScene") return false;
    for (const RefPtr<Node>& child : running->getChildren())
        if (child && child->typeName() == "LoadScene") return false;
    return true;
}

}  // namespace

namespace web {

void installPackageWaits() {
    SceneNavigator nav = SceneNavigator::current();
    const SceneNavigator original = nav;
    for (int k = 0; k < static_cast<int>(SceneKind::Count); ++k) {
        const SceneKind kind = static_cast<SceneKind>(k);
        SceneNavigator::Factory open = original.route(kind);
        if (!open) continue;
        // Where a child goes back to when a scene's packages could not be downloaded.
        SceneNavigator::Factory menu =
            original.route(kind == SceneKind::Selection ? SceneKind::Home : SceneKind::Selection);
        nav.set(kind, [kind, open, menu]() -> RefPtr<Scene> {
            const std::string needs = lines(sceneNeeds(kind));
            const int state = packagesState(needs.c_str(), 2);
            if (state == 1) {
                addArrivedSheets();
                return open();
            }
            log("web: %s waits for its packages", sceneName(kind));
            RefPtr<PackageWait> wait = PackageWait::create();
            if (!wait) return open();
            wait->kind = kind;
            wait->needs = needs;
            wait->open = open;
            wait->menu = menu;
            return wait;
        });
    }
    SceneNavigator::install(std::move(nav));
}

void packagesFrame() {
    // The rest comes in the background once the home scene shows.
    if (!backgroundStarted && pastLoading()) {
        backgroundStarted = true;
        startBackground();
    }
    const int arrived = packagesArrived();
    if (arrived != arrivedSeen) {
        arrivedSeen = arrived;
        addArrivedSheets();
    }
    // The language being played (the stored choice, else the system's): its fonts and spoken
    // names come next in the background.
    if (frameCount++ % 30 != 0) return;
    const std::string language =
        Preferences::instance().getString(prefkeys::kChosenLanguage, platform().systemLanguage());
    if (language == languageSeen) return;
    languageSeen = language;
    LanguageManager* lm = LanguageManager::getInstance();
    if (!lm) return;
    lm->readFile();
    std::vector<std::string> files;
    for (const std::string* font :
         {&LanguageManager::fontHomeEasy, &LanguageManager::fontHomeNormal,
          &LanguageManager::fontHomeHard, &LanguageManager::fontHomeHardest})
        files.push_back("fonts/NewFont/" + *font + ".fnt");
    files.push_back("fonts/NewFontColor/" + LanguageManager::fontColor + ".fnt");
    files.push_back("fonts/NewFontEasy/" + LanguageManager::fontEasy + ".fnt");
    files.push_back(AudioManager::floderSound + "/ANT.mp3");
    packagesState(lines(files).c_str(), 1);
}

}  // namespace web
