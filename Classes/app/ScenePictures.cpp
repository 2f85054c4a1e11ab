/*
 * Lists the picture files a scene needs for its first frame and passes them to the texture cache
 * to decode early. firstFrame() builds the list for one scene kind from fixed names, font pages
 * and the more-games list; decodeAhead() joins several such lists into one prefetch. The names
 * repeat what the scenes themselves load, so a picture changed there has to be changed here too.
 */
#include "app/ScenePictures.h"

#include "engine/files/Files.h"
#include "engine/scene/TextureCache.h"
#include "engine/text/BMFont.h"
#include "localization/LanguageManager.h"
#include "publisher/MoreGamePanel.h"

using namespace engine;

namespace {

// A bitmap font may spread its glyphs over several page pictures, so one .fnt file can add more
// than one name.
void addFont(std::vector<std::string>& out, const std::string& fnt) {
    for (std::string& page : BMFont::pagePictures(fnt)) out.push_back(std::move(page));
}

// The more-games corner's arrows and buttons, and the picture of each listed game's animation.
void addMoreGames(std::vector<std::string>& out) {
    for (const char* p :
         {"Mivorra/ourgame.png", "Mivorra/ourgame_next.png", "Mivorra/ourgame_back.png",
          "Mivorra/moregamex.png", "Mivorra/moregameIcon.png"})
        out.emplace_back(p);
    // The plist is read on each call, so the pictures follow the list as it stands at that moment.
    const ValueMap list = Files::instance().readValueMapFromPlist(MoreGamePanel::kListFile);
    for (const auto& [key, entry] : list) {
        // Entries that are not maps or have no "URL" are skipped, so one odd entry does not stop
        // the rest.
        if (entry.type() != Value::Type::Map) continue;
        auto url = entry.asMap().find("URL");
        if (url == entry.asMap().end()) continue;
        const std::string base = url->second.asString();
        // The "URL" value serves as a file base name: "abc" becomes "Mivorra/Spine/abc.png" once
        // isUsableFileBase() accepts it.
        if (MoreGamePanel::isUsableFileBase(base)) out.push_back("Mivorra/Spine/" + base + ".png");
    }
}

}  // namespace

namespace ScenePictures {

std::vector<std::string> firstFrame(SceneKind kind) {
    std::vector<std::string> out;
    switch (kind) {
        // Both kinds share a list because SceneNavigator::game() opens the home scene for either.
        case SceneKind::AfterLoading:
        case SceneKind::Home:
            out = {"Home/Home/bg.jpg",       "Home/Home/play.png",
                   "Home/Home/font.png",     "Home/Home/OUR_GAMES.png",
                   "Home/white2.png",        "Praticle/particle_follow.png",
                   "Loading/loading_bg.png", "Loading/loading_ap.png"};
            // Must come after the assignment to out, which replaces the whole vector; the font
            // pages below are appended for the same reason.
            addMoreGames(out);
            break;
        case SceneKind::Selection:
            out = {"home.png", "Home/home_bt.png", "Loading/loading_bg.png",
                   "Loading/loading_ap.png"};
            // The font names are read at call time, so the pages match the names LanguageManager
            // holds then.
            for (const std::string* font :
                 {&LanguageManager::fontHomeEasy, &LanguageManager::fontHomeNormal,
                  &LanguageManager::fontHomeHard, &LanguageManager::fontHomeHardest})
                addFont(out, "fonts/NewFont/" + *font + ".fnt");
            break;
        case SceneKind::Easy:
            out = {"Home/menu.png", "EasyMode/choose_bg.png", "Home/guide.png"};
            addFont(out, "fonts/NewFontEasy/" + LanguageManager::fontEasy + ".fnt");
            break;
        case SceneKind::Normal:
            out = {"Home/white.png",
                   "NormalMode/Vehicle_choose.png",
                   "NormalMode/leave_left.png",
                   "NormalMode/leave_right.png",
                   "Home/menu.png",
                   "Home/guide.png"};
            addFont(out, "fonts/NewFontColor/" + LanguageManager::fontColor + ".fnt");
            break;
        case SceneKind::AnimalList:
            // The picture buttons' "Selection/b.png" is drawn from the animal sheet.
            out = {"Selection/bg.png",     "Selection/bg2.png",          "Home/menu.png",
                   "Selection/hat_de.png", "Selection/Comming_soon.png", "Selection/next.png"};
            addFont(out, "fonts/NewFontEasy/" + LanguageManager::languageFontEasy() + ".fnt");
            break;
        case SceneKind::Hard:
            out = {"Home/menu.png", "Selection/listAnimal.png", "Home/guide.png"};
            addFont(out, "fonts/NewFontColor/" + LanguageManager::fontColor + ".fnt");
            break;
        // Count is not a scene, so it gives an empty list.
        case SceneKind::Count:
            break;
    }
    return out;
}

// Names shared by several scenes are passed on repeatedly: Easy and Normal together queue
// "Home/menu.png" twice.
void decodeAhead(std::initializer_list<SceneKind> kinds) {
    std::vector<std::string> all;
    for (SceneKind kind : kinds)
        for (std::string& name : firstFrame(kind)) all.push_back(std::move(name));
    TextureCache::instance().prefetch(all);
}

}  // namespace ScenePictures
