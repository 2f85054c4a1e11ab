/*
 * Loads the list of games, orders it once, builds a page for up to five of them and then keeps
 * their stored weights as pages are shown and tapped. The order of calls in init matters, because
 * pages, tap targets and animations all take their index from the sorted items. A turn by arrow or
 * timer goes through nextPage or previousPage to the page view, whose Turning event leads by
 * pageViewEvent to showPage, where the weight is paid and the showing reported. A tap on a page
 * takes its own path through onChangedRadioButtonSelect and the parental gate. Weights live in
 * Preferences under the game's name, so a change moves the order only of a panel built later.
 */
#include "publisher/MoreGamePanel.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "audio/AudioManager.h"
#include "core/GameEvents.h"
#include "core/GameManager.h"
#include "core/PreferenceKeys.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/files/Files.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/ImageButton.h"
#include "engine/ui/Layout.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadioButton.h"

using namespace engine;

namespace {

// Accepts ASCII letters and digits plus the characters in `extra`; an empty text fails. The ranges
// are compared by hand, so the locale has no say and a byte of a multi-byte UTF-8 character is
// refused.
bool onlyChars(const std::string& text, size_t maxLength, const char* extra) {
    if (text.empty() || text.size() > maxLength) return false;
    for (unsigned char c : text) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // The search covers exactly the length of `extra` without its terminator, so a zero byte
        // inside the text is refused too.
        if (!alnum &&
            !std::char_traits<char>::find(extra, std::char_traits<char>::length(extra), char(c)))
            return false;
    }
    return true;
}

// Stopping the running actions first keeps two quick taps from running two scale sequences against
// each other. The pop lasts 0.6 s and ends at scale 1.0.
void popSprite(Sprite* sprite) {
    sprite->stopAllActions();
    sprite->runAction(act::sequence(
        {act::scaleTo(0.2f, 0.9f), act::scaleTo(0.2f, 1.1f), act::scaleTo(0.2f, 1.0f)}));
}

}  // namespace

bool MoreGamePanel::isUsableName(const std::string& name) {
    if (!onlyChars(name, 64, "_-.")) return false;
    // A downloaded entry's weight must never overwrite one of the game's own settings.
    return !prefkeys::isReserved(name);
}

bool MoreGamePanel::isUsableFileBase(const std::string& url) {
    // A base name inside "Mivorra/Spine/": no folders, no dots.
    return onlyChars(url, 64, "_-");
}

bool MoreGamePanel::isUsablePackage(const std::string& package) {
    // An application package ("com.example.game"), so the store address cannot be bent.
    return onlyChars(package, 150, "_.");
}

// Gives null both when the allocation fails and when init fails. The flag is not needed by init;
// onEnterTransitionDidFinish reads it later.
RefPtr<MoreGamePanel> MoreGamePanel::create(bool countFirstPage) {
    RefPtr<MoreGamePanel> panel(new (std::nothrow) MoreGamePanel());
    if (!panel) return nullptr;
    panel->countFirstPage = countFirstPage;
    return panel->init() ? panel : nullptr;
}

bool MoreGamePanel::init() {
    if (!Layer::init()) return false;
    gameManager = GameManager::getInstance();
    dowloadIcon();
    // Must run between loading and createMenu: page i shows items[i], and with more than five
    // entries the order also decides which games get a page at all.
    std::sort(items.begin(), items.end(), acompare);
    createMenu();
    return true;
}

void MoreGamePanel::dowloadIcon() {
    if (iconsLoaded) return;
    ValueMap root = readList();
    iconsLoaded = true;
    items.clear();
    Preferences& prefs = Preferences::instance();
    // The entries are looked up under the keys "0", "1", "2" and so on, and the size of the
    // dictionary bounds the search. The keys therefore have to run without gaps: with "0", "1" and
    // "3" the count is 3, the loop ends at "2" and "3" is never read.
    const int count = int(root.size());
    for (int i = 0; i < count; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%i", i);
        auto found = root.find(key);
        if (found == root.end()) continue;
        const ValueMap& entry = found->second.asMap();
        auto text = [&entry](const char* k) {
            auto it = entry.find(k);
            return it == entry.end() ? std::string() : it->second.asString();
        };
        ICON icon;
        icon.name = text("NAME");
        if (!isUsableName(icon.name)) {
            log("%s: entry %s has an unusable NAME, skipped", kListFile, key);
            continue;
        }
        int weigh = prefs.getInt(icon.name);
        // A weight of 0 counts as used up, so the game starts again from the list's WEIGH. With a
        // WEIGH of 20 and 2 paid per showing, ten showings reach 0 and the next load stores 20
        // again.
        if (weigh <= 0) {
            auto w = entry.find("WEIGH");
            weigh = w == entry.end() ? 0 : std::max(0, w->second.asInt());
            prefs.setInt(icon.name, weigh);
        }
        icon.weigh = weigh;
        log("load icon: %s with weigh:%d", icon.name.c_str(), icon.weigh);
        icon.url = text("URL");
        icon.linkAndroid = text("LINK_ANDROID");
        icon.linkIos = text("LINK_IOS");
        items.push_back(std::move(icon));
    }
}

ValueMap MoreGamePanel::readList() {
    Files& files = Files::instance();
    const std::string path = files.fullPath(kListFile);
    if (!files.isDownloaded(path)) return files.readValueMapFromPlist(kListFile);
    // A downloaded list that does not load is taken out of use (the update fetches it again)
    // and the shipped list is shown instead.
    auto bytes = files.readBytes(path, Files::kMaxTextBytes);
    // A file that could not be read becomes an empty Value, so a failed read and a root of the
    // wrong type both end in the set-aside below.
    const Value list = bytes ? Files::valueFromPlistData(*bytes, kListFile) : Value();
    if (list.type() == Value::Type::Map) return list.asMap();
    files.setAsideDownload(path, "is not a property list of games");
    return files.readValueMapFromPlist(kListFile);
}

// The page view is centred on the panel's origin. Scaled by 0.68 its 600 x 300 points cover 408 x
// 204, so the arrows at x = 220 and -220 sit just outside its edges at 204 and -204, and the close
// sprite at (200, 90) lies in the upper right corner.
void MoreGamePanel::createMenu() {
    RefPtr<PageView> view = PageView::create();
    view->setContentSize(Size(600, 300));
    view->setPosition(0, 0);
    view->setAnchorPoint(Vec2(0.5f, 0.5f));
    view->setScale(0.68f);
    view->setTouchEnabled(false);
    view->setIndicatorEnabled(false);
    view->setCascadeOpacityEnabled(true);
    addChild(view, 1, "pageView");
    view->addEventListener([this](Ref* sender, PageView::EventType type) {
        pageViewEvent(sender, static_cast<int>(type));
    });
    pageView = view.get();

    // Seven entries give five pages and an empty list gives none. `items` keeps the entries
    // without a page, so its size can be larger than pageCount.
    pageCount = std::min<int32_t>(5, int32_t(items.size()));
    for (int i = 0; i < pageCount; ++i) {
        const ICON& item = items[i];
        RefPtr<Layout> page = Layout::create();
        page->setContentSize(Size(600, 300));
        // The page keeps the red of the original layout as its colour only: the background is
        // off, and the colour is not passed on, so the animation shows in its own colours.
        page->setCascadeColorEnabled(false);
        page->setColor(Color3B(255, 0, 0));
        page->setOpacity(255);
        view->addPage(page);

        RefPtr<RadioButton> button = RadioButton::create("Mivorra/ourgame.png");
        if (button) {
            // The button is an invisible tap target lying above the animation, which is what the
            // child sees.
            button->setOpacity(0);
            button->setPosition(300, 150);
            // The tag leads back to the entry in `items` and the name is its preference key;
            // onChangedRadioButtonSelect relies on both.
            button->setTag(i);
            button->setName(item.name);
            button->setColor(Color3B(0, 255, 0));
            button->setScale(1.2f);
            button->setPropagateTouchEvents(false);
            page->addChild(button, 1);
            // The listener holds a plain pointer because a RefPtr to the button inside its own
            // listener would be a cycle that keeps the button alive.
            RadioButton* raw = button.get();
            button->addTouchEventListener([this, raw](Ref*, Widget::TouchEventType type) {
                if (type == Widget::TouchEventType::Began) onChangedRadioButtonSelect(raw);
            });
        }
        // Pushed even when the button could not be created, so that positions in the vector stay
        // page indexes.
        radioButtons.push_back(button.get());

        RefPtr<Skeleton> skeleton;
        // The text becomes part of a file path, so it is checked first. An unusable one costs the
        // page its animation only; the tap target stays.
        if (isUsableFileBase(item.url)) {
            skeleton = Skeleton::create("Mivorra/Spine/" + item.url + ".json",
                                        "Mivorra/Spine/" + item.url + ".atlas", 1.0f);
        } else {
            log("%s: %s has an unusable URL, no animation", kListFile, item.name.c_str());
        }
        if (skeleton) {
            skeleton->setPosition(300, 150);
            skeleton->setAnimation(0, "idle", true);
            page->addChild(skeleton, 0, "saGame");
        }
        skeletons.push_back(skeleton.get());
    }

    // The first page is in place from the start, but it is only shown to the child once the
    // panel's scene is on the screen (onEnterTransitionDidFinish): a home scene that is built
    // and never shown, or one built before the analytics have started, counts nothing.
    pageView->setCurrentPageIndex(currentPage);
    runAnim(currentPage);
    restartAutoScroll();

    auto arrow = [this](const char* file, const char* name, Vec2 pos) -> Sprite* {
        RefPtr<Sprite> s = Sprite::create(file);
        // A missing picture is replaced by an empty sprite, because the loops over the three
        // sprites here, in closePanel and in openPanel use them without a null check.
        if (!s) s = Sprite::create();
        s->setPosition(pos);
        addChild(s, 100, name);
        return s.get();
    };
    spNext = arrow("Mivorra/ourgame_next.png", "spNext", Vec2(220, 0));
    spBack = arrow("Mivorra/ourgame_back.png", "spBack", Vec2(-220, 0));
    spClose = arrow("Mivorra/moregamex.png", "spClose", Vec2(200, 90));
    for (Sprite* s : {spNext, spBack, spClose}) {
        RefPtr<TouchListener> listener = TouchListener::create();
        listener->setSwallowTouches(true);
        // Touches are swallowed only when this returns true, so one that misses the sprite goes on
        // to whatever lies below.
        listener->onTouchBegan = [this, s](Touch& touch) { return onArrowTouchBegan(s, touch); };
        Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(listener, s);
    }

    RefPtr<ImageButton> reopen = ImageButton::create("Mivorra/moregameIcon.png");
    if (!reopen) reopen = ImageButton::create();
    // Starts invisible and disabled to match isOpen, which is true from the start; closePanel
    // brings the button up.
    reopen->setOpacity(0);
    reopen->setScale(1.3f);
    reopen->setEnabled(false);
    reopen->setTouchEnabled(true);
    addChild(reopen, 20, "btnMoreGame");
    reopen->addTouchEventListener([this](Ref*, Widget::TouchEventType type) {
        if (type == Widget::TouchEventType::Ended && !isOpen) openPanel();
    });
    moreGameButton = reopen.get();
}

void MoreGamePanel::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    // Each time the panel's scene comes on the screen the page it shows counts once, except
    // the first time for a home scene rebuilt behind a closing popup.
    if (pageCount > 0) showPage(currentPage, countFirstPage);
    countFirstPage = true;
}

// Null for an index outside the pages and also for a page whose animation did not load, so callers
// have to check.
Skeleton* MoreGamePanel::getSkeleton(int index) const {
    return index >= 0 && index < int(skeletons.size()) ? skeletons[index] : nullptr;
}

// With five pages, 4 is followed by 0. Without pages the limit is -1, so the index stays 0.
void MoreGamePanel::nextPage() {
    currentPage = currentPage >= pageCount - 1 ? 0 : currentPage + 1;
    pageView->scrollToPage(currentPage);
}

void MoreGamePanel::previousPage() {
    // Without pages there is no last page to wrap to.
    currentPage = currentPage <= 0 ? std::max(0, pageCount - 1) : currentPage - 1;
    pageView->scrollToPage(currentPage);
}

// Without the stop, each arrow press would add one more repeating timer and the pages would turn
// ever faster.
void MoreGamePanel::restartAutoScroll() {
    pageView->stopAllActions();
    pageView->runAction(act::repeatForever(
        act::sequence({act::delay(float(autoScrollSeconds)), act::call([this] { nextPage(); })})));
}

bool MoreGamePanel::onArrowTouchBegan(Sprite* sprite, Touch& touch) {
    // Closing only fades the sprites out and their listeners stay active, so a closed panel has to
    // turn touches away here.
    if (!isOpen) return false;
    // In the sprite's own space its bounds start at (0, 0), whatever its position and current
    // scale.
    const Vec2 p = sprite->convertTouchToNodeSpace(touch);
    const Size s = sprite->getContentSize();
    if (!Rect(0, 0, s.width, s.height).containsPoint(p)) return false;

    Audio::play("Music/click.mp3", false, AudioManager::volume);
    popSprite(sprite);
    if (sprite == spNext) {
        log("NEXT");
        nextPage();
    } else if (sprite == spBack) {
        log("BACK");
        previousPage();
    } else {
        log("CLOSE");
        closePanel();
    }
    // Gives the page just chosen its full interval; after a press in the ninth second the old
    // timer would turn it away a second later.
    restartAutoScroll();
    return true;
}

// The pages vanish at once while the arrows shrink and fade together over 0.2 s, since actions
// started separately run side by side.
void MoreGamePanel::closePanel() {
    moreGameButton->setEnabled(true);
    isOpen = false;
    for (Sprite* s : {spNext, spBack, spClose}) s->runAction(act::scaleTo(0.2f, 0.5f));
    pageView->setVisible(false);
    for (Sprite* s : {spNext, spBack, spClose}) s->runAction(act::fadeOut(0.2f));
    moreGameButton->stopAllActions();
    moreGameButton->runAction(act::fadeIn(0.2f));
    // Waits out the fade-in, then bounces twice with a second between. Each bounce ends at 1.3,
    // the scale set in createMenu, and the whole sequence takes 1.8 s.
    moreGameButton->runAction(act::sequence({
        act::delay(0.2f),
        act::scaleTo(0.1f, 1.4f),
        act::scaleTo(0.1f, 1.2f),
        act::scaleTo(0.1f, 1.3f),
        act::delay(1.0f),
        act::scaleTo(0.1f, 1.4f),
        act::scaleTo(0.1f, 1.2f),
        act::scaleTo(0.1f, 1.3f),
    }));
}

void MoreGamePanel::openPanel() {
    isOpen = true;
    // The invisible reopen button lies over the pages: it must not take their taps.
    moreGameButton->setEnabled(false);
    for (Sprite* s : {spNext, spBack, spClose}) s->runAction(act::scaleTo(0.2f, 1.0f));
    pageView->setVisible(true);
    for (Sprite* s : {spNext, spBack, spClose}) s->runAction(act::fadeIn(0.2f));
    // Also cuts off the bounce from closePanel if it is still running.
    moreGameButton->stopAllActions();
    moreGameButton->runAction(act::fadeOut(0.2f));
}

// A tap that takes 20 from a weight of 13 stores 0, not -7, and dowloadIcon then refills it.
void MoreGamePanel::storeWeight(const std::string& name, int weight) {
    Preferences::instance().setInt(name, std::max(0, weight));
}

void MoreGamePanel::pageViewEvent(Ref* sender, int type) {
    if (type != static_cast<int>(PageView::EventType::Turning)) return;
    showPage(int32_t(pageView->getCurrentPageIndex()), true);
}

void MoreGamePanel::showPage(int32_t index, bool counts) {
    log("page = %ld", long(index));
    currentPage = index;
    if (currentPage < 0 || currentPage >= int(items.size())) return;
    const std::string name = items[currentPage].name;
    // The weight is read from Preferences because ICON::weigh keeps the value from loading: two
    // showings from 50 store 48 and then 46, while weigh stays at 50.
    if (counts) storeWeight(name, Preferences::instance().getInt(name) - weightStep);
    runAnim(currentPage);
    if (counts) HandleShowGame(name);
}

// Goes through all the animations so that the page just left falls back to "idle", played once,
// while the shown page loops "action". Pages without an animation are skipped.
void MoreGamePanel::runAnim(int index) {
    if (skeletons.empty() || index < 0 || index >= int(skeletons.size())) return;
    for (int i = 0; i < int(skeletons.size()); ++i) {
        if (!skeletons[i]) continue;
        if (i == index)
            skeletons[i]->setAnimation(0, "action", true);
        else
            skeletons[i]->setAnimation(0, "idle", false);
    }
}

void MoreGamePanel::onChangedRadioButtonSelect(RadioButton* radioButton) {
    if (!isOpen || !radioButton) return;
    const int tag = radioButton->getTag();
    if (tag < 0 || tag >= int(items.size())) return;
    const std::string name = radioButton->getName();
    const ICON& item = items[tag];
    // Checked before the gate, so that no grown-up solves it for a page that cannot open.
    if (!isUsablePackage(item.linkAndroid)) {
        log("%s: %s has an unusable LINK_ANDROID, no store page", kListFile, name.c_str());
        return;
    }
    // The click counts (analytics, the event, the weight) only once a grown-up has passed the
    // gate and the store opens: a child's tap that ends at a closed gate changes nothing.
    gameManager->setActionAfterParentGate(OpenStorePage, item.linkAndroid, item.linkIos);
    // The callback may run much later, so it holds a reference that keeps the panel alive even if
    // its scene has gone by then.
    RefPtr<MoreGamePanel> self(this);
    gameManager->runActionAfterParentGate([self, name] {
        self->HandleClickGame(name);
        // Read inside the callback, so showings counted while the gate was up are included. It is
        // stored after the event has gone out, so a listener's own change to this weight would be
        // overwritten.
        const int weight = Preferences::instance().getInt(name);
        Stage::instance().getEventDispatcher().dispatchCustomEvent(kMoreGameClickEvent);
        self->storeWeight(name, weight - 10 * self->weightStep);
    });
}

// The name has passed isUsableName, so the event is at most 72 characters long: 8 for the prefix
// and 64 for the name.
void MoreGamePanel::HandleClickGame(std::string name) {
    log("HandleClickGame CALLED - CLICKED GAME : %s", name.c_str());
    const std::string event = "MGClick_" + name;
    gameManager->setLogEvent(event, event, event);
}

// Reached from showPage only for a showing that counts, so each of these events goes with one step
// taken from the weight.
void MoreGamePanel::HandleShowGame(std::string name) {
    log("HandleClickGame CALLED - GAME IS SHOWING : %s", name.c_str());
    const std::string event = "MGShow_" + name;
    gameManager->setLogEvent(event, event, event);
}
