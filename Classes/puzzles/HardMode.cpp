/*
 * Runs a cut-picture puzzle in which pieces are dragged from scatter places to their homes on a
 * silhouette. init picks the subject, loads its node file, sorts the children by tag into parallel
 * lists of pieces, scatter markers, home markers and shades, and sends the pieces out. A release
 * that hits a home erases that index from the four lists, and a delayed check sees them run empty
 * and sets _won. From then on update steps the timers that lead to the name, the end buttons and
 * the tappable picture, until replay restores the lists from copies taken in init. The same code
 * plays Hard and Hardest, which differ in silhouette, guide key and ad name.
 */
#include "puzzles/HardMode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "core/GameRandom.h"
#include "core/InterstitialPacing.h"
#include "core/PreferenceKeys.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/events/EventDispatcher.h"
#include "engine/nodefile/NodeFile.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/text/BMFont.h"
#include "engine/ui/ImageButton.h"
#include "engine/ui/Menu.h"
#include "localization/LanguageManager.h"
#include "menus/SelectionScene.h"
#include "puzzles/AnimalName.h"
#include "widgets/AnimatedBitmapLabel.h"

using namespace engine;

namespace {

EventDispatcher& dispatcher() {
    return Stage::instance().getEventDispatcher();
}

int playEffect(const std::string& file) {
    return PuzzleFlow::playEffect(file);
}

// A sprite from the frame cache, or an empty one (logged) so the layout keeps its shape.
RefPtr<Sprite> frameSprite(const std::string& frame) {
    RefPtr<Sprite> s = Sprite::createWithSpriteFrameName(frame);
    if (s) return s;
    log("HardMode: no sprite frame %s", frame.c_str());
    return Sprite::create();
}

// Moves the anchor to `anchor` while the node stays where it is drawn.
void setAnchorInPlace(Node* node, Vec2 anchor) {
    // Pieces get a centred anchor in init, so for them this returns at once and the position stays
    // untouched.
    if (node->getAnchorPoint() == anchor) return;
    const Size s = node->getContentSize();
    // Computed while the old anchor still counts in the transform, so it must come before
    // setAnchorPoint. A plain 100 x 40 node with anchor (0, 0) at (10, 10) moved to anchor (0.5,
    // 0.5) gives the local point (50, 20), hence the new position (60, 30).
    Vec2 at = node->getNodeToParentTransform().apply(Vec2(anchor.x * s.width, anchor.y * s.height));
    node->setAnchorPoint(anchor);
    node->setPosition(at);
}

}  // namespace

// Copied from _listAnimal on the first call and fixed from then on; later changes to that list are
// not seen here. Its order defines the subject numbers that the other two name lists share.
const std::vector<std::string>& HardMode::displayNameList() {
    static const std::vector<std::string> names = AudioManager::_listAnimal;
    return names;
}

// Same indices as the display names, with four entries replaced by the spelling used in the
// background and node file names. The list must hold at least 27 names, since entry 26 is written
// without a check.
const std::vector<std::string>& HardMode::assetNameList() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = displayNameList();
        n[7] = "Krab_c";
        n[14] = "Frog";
        n[23] = "Peguin_c";
        n[26] = "Rooter_c";
        return n;
    }();
    return names;
}

// Same indices again, for the silhouette files; only entry 22 differs from the display name. It
// needs at least 23 names.
const std::vector<std::string>& HardMode::shadowNameList() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = displayNameList();
        n[22] = "vet";
        return n;
    }();
    return names;
}

// Both limits are exclusive, and the count fits n pieces, n scatter markers and one more child.
// For 9 children the pieces have tags 1 to 4 and their markers 11 to 14, so the limits are 5 and
// 15. Another count leaves both at 0, the loops in init find nothing, and the puzzle has no
// pieces. A new picture with more pieces needs its own case here.
void HardMode::tagLimitsForChildCount(int childCount, int& pieceTagLimit, int& scatterTagLimit) {
    pieceTagLimit = 0;
    scatterTagLimit = 0;
    switch (childCount) {
        case 9:
            pieceTagLimit = 5, scatterTagLimit = 15;
            break;
        case 11:
            pieceTagLimit = 6, scatterTagLimit = 16;
            break;
        case 13:
            pieceTagLimit = 7, scatterTagLimit = 17;
            break;
        case 15:
            pieceTagLimit = 8, scatterTagLimit = 18;
            break;
        default:
            break;
    }
}

namespace {
// Each row pairs a frame list with its picture. The frame list is the key by which sheetsNeeded
// asks whether the sheet is still loaded.
const char* const kSheets[][2] = {{"HardMode/animalcut2.plist", "HardMode/animalcut2.pvr.ccz"},
                                  {"HardMode/animalcut3.plist", "HardMode/animalcut3.png"}};
const std::vector<std::string> kHardShown = {"Home/menu.png", "Selection/listAnimal.png",
                                             "Home/guide.png"};

// The name's font, shown when the picture is finished.
std::vector<std::string> hardHidden() {
    return BMFont::pagePictures("fonts/NewFontColor/" + LanguageManager::fontColor + ".fnt");
}

}  // namespace

std::vector<std::string> HardMode::builtPictures() {
    std::vector<std::string> out = kHardShown;
    for (std::string& name : hardHidden()) out.push_back(std::move(name));
    return out;
}

// Runs before the layer exists, so it has to foretell the subject that pickSubject will settle on.
// If no subject is known, -1 makes subjectPictures return an empty list and only the fixed
// pictures and the font are asked for.
PictureNeeds HardMode::pictureNeeds() {
    PictureNeeds needs;
    needs.firstFrame = kHardShown;
    needs.builtHidden = hardHidden();
    // The animal picked on the list, or the one the play order hands out next (the list has
    // queued it when the finger came down, the last celebration for a next puzzle): its
    // background and silhouette decode on the workers while the pieces are built.
    int subject = -1;
    if (!AudioManager::checkChooseCar) {
        subject = AudioManager::choosedCarHard;
    } else {
        const std::vector<int> next =
            AudioManager::upcomingPlayIndices(PlayMode::Hard, 1, int(displayNameList().size()));
        if (!next.empty()) subject = next[0];
    }
    needs.decodedWhileBuilding = subjectPictures(subject);
    // Three entries occur only in Hardest: background, Hard silhouette, Hardest silhouette. Entry
    // 1 moves to the hidden pictures, leaving the background and the Hardest silhouette for the
    // first frame. This relies on the order in which subjectPictures builds its list.
    std::vector<std::string> subjectShown = needs.decodedWhileBuilding;
    if (subjectShown.size() == 3) {
        // Hardest's silhouette covers the Hard one that the picture's node file loads.
        needs.builtHidden.push_back(subjectShown[1]);
        subjectShown.erase(subjectShown.begin() + 1);
    }
    for (std::string& name : subjectShown) needs.firstFrame.push_back(std::move(name));
    needs.sheets = {"HardMode/animalcut1.plist", "HardMode/animalcut2.plist",
                    "HardMode/animalcut3.plist", "Home/spriteGroup.plist", "Home/ballDeal.plist"};
    // The celebration's cracking egg decodes during the puzzle (the purge before each puzzle
    // drops it).
    needs.drawnLater = {"res/Spine/egg_cut.png"};
    // The home item leads to the level selection (the list button's way is left to decode
    // when taken: its backdrop would sit beside the Hard sheets, the session's peak).
    needs.ahead = SelectionScene::builtPictures();
    // The next button leads to the next animal of the play order: decoded while the eggs fly.
    needs.aheadInLastPart = [] {
        // The play order is read when this is called, not when the needs are made: at that earlier
        // moment init has not yet taken its own subject from the order, so the answer would be
        // this puzzle's animal.
        std::vector<std::string> out;
        for (int next :
             AudioManager::upcomingPlayIndices(PlayMode::Hard, 1, int(assetNameList().size())))
            out = subjectPictures(next);
        return out;
    };
    // The Hard puzzles' own two sheets, the largest pictures a session holds, go when the Hard
    // modes are left (for the level selection); the next Hard puzzle loads them again.
    needs.releaseOnExit = ownSheets();
    return needs;
}

// Flattens the table to frame list, picture, frame list, picture, so that both halves of a sheet
// are released together.
std::vector<std::string> HardMode::ownSheets() {
    std::vector<std::string> out;
    for (const auto& sheet : kSheets) out.insert(out.end(), {sheet[0], sheet[1]});
    return out;
}

RefPtr<Scene> HardMode::createScene() {
    RefPtr<Scene> scene = Scene::createWithPhysics();
    if (!scene) return nullptr;
    // Must come before HardMode::create(), because init advances the play order and takes the list
    // pick; asked afterwards, pictureNeeds would name the wrong animal.
    scene->setPictureNeeds(pictureNeeds());
    // Positive y points up, so physics bodies in this scene rise instead of falling.
    if (PhysicsWorld* world = scene->getPhysicsWorld()) world->setGravity(Vec2(0, 15));
    if (RefPtr<HardMode> layer = HardMode::create()) scene->addChild(layer);
    return scene;
}

HardMode::~HardMode() = default;

// Home markers are children of the layer, but their positions were copied from the pieces and are
// therefore in the picture node's coordinates. That is why the conversion goes through
// _pictureNode and not through the marker's parent. An index out of range gives the zero vector.
Vec2 HardMode::homeWorldPosition(size_t i) const {
    if (i >= _homeMarkers.size() || !_pictureNode) return Vec2();
    return _pictureNode->convertToWorldSpace(_homeMarkers[i]->getPosition());
}

Vec2 HardMode::scatterWorldPosition(size_t i) const {
    if (i >= _scatterMarkers.size() || !_pictureNode) return Vec2();
    return _pictureNode->convertToWorldSpace(_scatterMarkers[i]->getPosition());
}

// Needs _displayNames filled, since its size is both the range of the play order and the bound for
// the check. A subject out of range falls back to the first entry of the play order, clamped into
// the list: with 30 animals, a subject of 35 and a first entry of 12, animal 12 is played.
int HardMode::pickSubject() {
    const int count = static_cast<int>(_displayNames.size());
    // The play order moves on even when the animal picked on the list takes this turn.
    int subject = AudioManager::nextPlayIndex(PlayMode::Hard, count);
    AudioManager::takeListPick(subject);
    if (subject < 0 || subject >= count) {
        const std::vector<int>& order = AudioManager::_ranTrafic1;
        const int first = order.empty() ? 0 : order[0];
        log("HardMode: subject %d is not one of the %d animals, playing %d", subject, count, first);
        subject = std::clamp(first, 0, count - 1);
    }
    return subject;
}

// The order of the result is fixed: background, Hard silhouette, then the Hardest one if that mode
// is chosen. pictureNeeds picks entries by position. An index outside the lists, such as the -1
// for an unknown subject, gives an empty list.
std::vector<std::string> HardMode::subjectPictures(int subject) {
    const auto& assets = assetNameList();
    const auto& shadows = shadowNameList();
    if (subject < 0 || subject >= int(assets.size()) || subject >= int(shadows.size())) return {};
    // The picture's node file shows the Hard silhouette; Hardest puts its own in its place.
    std::vector<std::string> out = {"HardMode/BigBg/" + assets[size_t(subject)] + "_bg.png",
                                    "Loading/HardShadow/" + shadows[size_t(subject)] + "_sd.png"};
    if (AudioManager::choosedHardest())
        out.push_back("Loading/HardestShadow/" + shadows[size_t(subject)] + "_sd.png");
    return out;
}

// The flag alone does not decide, because a sheet can be dropped on a scene change while the flag
// still says loaded. A release counts only as long as the sheet's frames are absent from the
// cache.
bool HardMode::sheetsNeeded() {
    if (!AudioManager::loadResHard) return true;
    // Released when the Hard modes were left, and not loaded again since.
    for (const auto& sheet : kSheets)
        if (TextureCache::instance().releasedOnSceneChange(sheet[0]) &&
            !FrameCache::instance().isSpriteFramesWithFileLoaded(sheet[0]))
            return true;
    return false;
}

// Fails only when the base layer fails; a missing background, node file or font is logged and the
// rest is still built. The order matters: the name lists come before pickSubject, the lists and
// covers before actionBegin, and the pieces and silhouette before the guide, which points from the
// first piece's scatter place to its home.
bool HardMode::init() {
    if (!AdsScene::init()) return false;

    if (sheetsNeeded()) {
        for (const auto& sheet : kSheets)
            FrameCache::instance().addSpriteFramesWithFile(sheet[0], sheet[1]);
        AudioManager::setSheetsLoaded(PlayMode::Hard, true);
    }

    _visibleSize = Stage::instance().getVisibleSize();
    const float W = _visibleSize.width, H = _visibleSize.height;
    // Only the duration of this action is read; each sequence builds its own delay from it.
    _stepDelay = act::delay(0.05f);

    // A template that is never registered itself: every piece gets its own clone with handlers
    // bound to that piece.
    _pieceListener = TouchListener::create();
    _pieceListener->setSwallowTouches(true);

    // Home button, top right.
    _homeItem = MenuImageItem::create("Home/menu.png", "Home/menu.png",
                                      [this](Ref* sender) { imageHomeButton(sender); });
    const Size homeSize = _homeItem->getContentSize();
    _homeItem->setPosition(W - homeSize.width / 2.2f - 8, H - homeSize.height / 2.2f - 8);
    _homeItem->setScale(1.1f);
    _homeMenu = Menu::create({_homeItem});
    _homeMenu->setPosition(0, 0);
    addChild(_homeMenu, 165);

    // Animal-list button, top left.
    _listButton = ImageButton::create("Selection/listAnimal.png", "Selection/listAnimal.png",
                                      "Selection/listAnimal.png");
    _listButton->setPressedActionEnabled(true);
    const Size listSize = _listButton->getContentSize();
    _listButton->setPosition(listSize.width / 2, H - listSize.height / 2.2f - 8);
    addChild(_listButton, 20, "btnList");
    _listButton->addTouchEventListener([this](Ref*, Widget::TouchEventType type) {
        // Only a completed press counts, and none once a scene change is under way, so a second
        // tap cannot start another change.
        if (type != Widget::TouchEventType::Ended || _flow.isLeaving()) return;
        playEffect("Music/click.mp3");
        changeScene(SceneNavigator::current().route(SceneKind::AnimalList), "animal list", true,
                    0.2f);
    });

    // The three lists share one index, and pickSubject reads the size of _displayNames, so they
    // are filled before it runs.
    _shadowNames = shadowNameList();
    _assetNames = assetNameList();
    _displayNames = displayNameList();

    _subject = pickSubject();
    const std::string& asset = _assetNames[_subject];
    log("HardMode subject: %d of %d, %s", _subject, static_cast<int>(_displayNames.size()),
        asset.c_str());

    // Drawn once per layer, so a replay shows the name with the same one of the two animations.
    _labelAnimation = randomDraw() % 2;

    // Background, full screen; a tap on it sends the pieces back.
    const std::string backgroundFile = "HardMode/BigBg/" + asset + "_bg.png";
    _background = Sprite::create(backgroundFile);
    if (_background) {
        _background->setAnchorPoint(Vec2(0.5f, 0.5f));
        _background->setPosition(W / 2, H / 2);
        const Size bs = _background->getContentSize();
        // Width and height are scaled separately to fill the screen, so the proportions may
        // change: a 1000 x 500 picture on a 1200 x 900 screen gets 1.2 and 1.8. The check keeps an
        // empty picture from dividing by zero.
        if (bs.width > 0 && bs.height > 0) _background->setScale(W / bs.width, H / bs.height);
        _background->setTag(kBackgroundTag);
        addChild(_background, 0);
        _backgroundListener = TouchListener::create();
        _backgroundListener->setSwallowTouches(true);
        Sprite* bg = _background.get();
        _backgroundListener->onTouchBegan = [this, bg](Touch& touch) {
            _dragged = bg;
            if (!hitsContent(bg, touch)) return false;
            setPosByAction();
            return true;
        };
        dispatcher().addListenerWithSceneGraphPriority(_backgroundListener, bg);
    } else {
        log("HardMode: cannot load the background %s", backgroundFile.c_str());
    }

    // The cut picture.
    const std::string nodeFile = "res/Vehicle/" + asset + ".csb";
    _pictureNode = NodeFile::load(nodeFile);
    if (!_pictureNode) {
        log("HardMode: cannot load the cut picture %s, playing without pieces", nodeFile.c_str());
        _pictureNode = Node::create();
    }
    _pictureNode->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Subject 20 sits lower on tall screens: at a height of 800 its centre is at y 340, where the
    // other pictures are at 420.
    if (H > 760 && _subject == 20)
        _pictureNode->setPosition(W / 2, H / 2 - 60);
    else
        _pictureNode->setPosition(W / 2, H / 2 + 20);
    // Taken out before the children are counted below; one child more would match a different case
    // in tagLimitsForChildCount, or none.
    _pictureNode->removeChildByTag(20, true);
    // The loops below look pieces up by tags counted from 1, so this child has to carry tag 3 to
    // be found as the third piece, with marker 13.
    if (Node* third = _pictureNode->getChildByTag(5363)) third->setTag(3);

    // Name label, hidden until the win.
    _soundName = upperAnimalName(_displayNames[_subject]);
    const std::string font = "fonts/NewFontColor/" + LanguageManager::fontColor + ".fnt";
    _nameLabel = AnimatedBitmapLabel::createWithBMFont(
        font, LanguageManager::getInstance()->getStringForKey(_soundName), TextHAlignment::Center,
        1102, Vec2(0, 0));
    if (_nameLabel) {
        const float labelWidth = _nameLabel->getContentSize().width;
        // A name wider than 1002 is placed by its own half width, so that with a centred anchor it
        // begins at the left edge and its first letters stay visible; a width of 1200 gives x 600.
        // Shorter names are centred on the screen.
        _nameLabel->setPosition(labelWidth > 1002 ? labelWidth / 2 : W / 2,
                                _homeItem->getPositionY());
        _nameLabel->setHorizontalAlignment(TextHAlignment::Center);
        _nameLabel->setTag(kLabelTag);
        _labelScale = 1.0f;
        _nameLabel->setScale(1.0f);
        _nameLabel->setVisible(false);
        _nameLabel->animateColor();
        addChild(_nameLabel, 169);
    } else {
        log("HardMode: cannot load the font %s", font.c_str());
    }

    // Counted after the removal above and before anything is added to the picture node, because
    // the tag limits depend on the exact number.
    _childCount = _pictureNode->getChildrenCount();
    tagLimitsForChildCount(_childCount, _pieceTagLimit, _scatterTagLimit);
    log("node->getChildrenCount : %d", _childCount);

    // The child with tag 0 is the silhouette. It may be absent, which is why its later uses test
    // for null.
    _silhouette = RefPtr<Sprite>(_pictureNode->getChildByTag<Sprite>(0));
    if (_silhouette) _silhouette->setVisible(true);
    addChild(_pictureNode, kPictureZ);

    // Pieces, each with its home marker and drop shade. A piece is in play only with its
    // scatter marker, so the parallel lists always line up.
    for (int t = 1; t < _pieceTagLimit; ++t) {
        Sprite* piece = _pictureNode->getChildByTag<Sprite>(t);
        Node* marker = _pictureNode->getChildByTag(t + 10);
        if (!piece || !marker) {
            log("HardMode: %s has no piece %d or no place for it", nodeFile.c_str(), t);
            continue;
        }
        piece->setAnchorPoint(Vec2(0.5f, 0.5f));
        // 20 is the resting height of a piece in play; a dragged one rises to 100 and a placed one
        // drops to 0, beneath those still loose.
        piece->setLocalZOrder(20);
        _pieces.emplace_back(piece);
        RefPtr<TouchListener> copy =
            refCast<TouchListener>(RefPtr<EventListener>(_pieceListener->clone()));
        if (copy) {
            // The raw pointer stays good because a piece remains a child of the picture node even
            // after it is placed; only its list entry goes.
            copy->onTouchBegan = [this, piece](Touch& touch) {
                return onPieceTouchBegan(piece, touch);
            };
            copy->onTouchMoved = [this, piece](Touch& touch) { onPieceTouchMoved(piece, touch); };
            copy->onTouchEnded = [this, piece](Touch& touch) { onPieceTouchEnded(piece, touch); };
            // A touch taken away (a scene transition) leaves nothing half-dragged.
            copy->onTouchCancelled = [this](Touch&) { setPosByAction(); };
            dispatcher().addListenerWithSceneGraphPriority(copy, piece);
        }

        // Never shown; only its position and bounding box are used. It hangs on the layer but
        // keeps the piece's coordinates in the picture node, so its box can be compared directly
        // with the pieces' boxes when a drop is tested.
        RefPtr<Sprite> home = frameSprite("know.png");
        home->setPosition(piece->getPosition());
        home->setVisible(false);
        addChild(home);
        _homeMarkers.push_back(home);

        RefPtr<Sprite> shade;
        if (piece->getSpriteFrame())
            shade = Sprite::createWithSpriteFrame(RefPtr<SpriteFrame>(piece->getSpriteFrame()));
        else if (piece->getTexture())
            shade = Sprite::createWithTexture(RefPtr<Texture>(piece->getTexture()),
                                              piece->getTextureRect());
        // An empty sprite stands in when the piece has neither frame nor texture, so that _shades
        // keeps one entry per piece.
        if (!shade) shade = Sprite::create();
        const Size ps = piece->getContentSize();
        shade->setRotation(piece->getRotation());
        shade->setVisible(false);
        // Coordinates are the piece's own, so this is its centre, 10 lower. As a child at z -1 the
        // shade is drawn behind the piece and follows every drag.
        shade->setPosition(ps.width / 2, ps.height / 2 - 10);
        shade->setContentSize(ps);
        shade->setColor(Color3B::black());
        // Starts transparent; actionBegin fades it in.
        shade->setOpacity(0);
        shade->setAnchorPoint(Vec2(0.5f, 0.5f));
        _shades.push_back(shade);
        piece->addChild(shade, -1);
    }
    for (int t = 11; t < _scatterTagLimit; ++t) {
        Node* marker = _pictureNode->getChildByTag(t);
        Sprite* piece = _pictureNode->getChildByTag<Sprite>(t - 10);
        // The same condition as in the loop above, seen from the marker's side: a marker without
        // its piece is skipped too, so entry i in this list belongs to piece i.
        if (!marker || !piece) continue;
        _scatterMarkers.emplace_back(marker);
        marker->setVisible(false);
    }

    // After-win timers, moved by the per-frame update.
    const Rect box = getBoundingBox();
    for (RefPtr<Sprite>* timer : {&_timers.sound, &_timers.name, &_timers.end}) {
        *timer = frameSprite("know.png");
        (*timer)->setPosition(box.midX(), box.midY());
        (*timer)->setVisible(false);
        addChild(*timer);
    }

    // Touch covers: invisible, but they still take the touches they sit on.
    for (RefPtr<Sprite>* cover : {&_cover1, &_cover2}) {
        *cover = frameSprite("shadow_bg.png");
        addChild(*cover, kCoverZ);
        const Size cs = (*cover)->getContentSize();
        if (cs.width > 0 && cs.height > 0)
            (*cover)->setScale(W / cs.width, H / cs.height);
        else
            (*cover)->setContentSize(Size(W, H));  // no picture: still cover the screen
        (*cover)->setOpacity(0);
        (*cover)->setVisible(false);
    }

    // Uses the covers, shades, pieces and scatter markers, so it can run only once they are all
    // there.
    actionBegin();

    // Placing a piece erases it from the working lists, so these copies are what imagePlayAgain
    // puts back. They also hold references to the nodes throughout.
    _startPieces = _pieces;
    _startScatterMarkers = _scatterMarkers;
    _startHomeMarkers = _homeMarkers;
    _startShades = _shades;

    _voiceFormat = AudioManager::floderSound + "/%s.mp3";
    log("HardMode pieces: %d places: %d homes: %d shades: %d children: %d limits: %d %d H: %.1f",
        static_cast<int>(_pieces.size()), static_cast<int>(_scatterMarkers.size()),
        static_cast<int>(_homeMarkers.size()), static_cast<int>(_shades.size()), _childCount,
        _pieceTagLimit, _scatterTagLimit, H);

    const bool hardest = AudioManager::choosedHardest();
    // Hardest is tested first and wins if both are set. In neither mode the silhouette from the
    // node file stays and no guide is shown.
    if (hardest || AudioManager::choosedHard()) {
        const std::string folder = hardest ? "Loading/HardestShadow/" : "Loading/HardShadow/";
        if (_silhouette) _silhouette->setTexture(folder + _shadowNames[_subject] + "_sd.png");
        if (!_pieces.empty() && _silhouette) {
            AudioManager::getInstance()->guide(
                hardest ? prefkeys::kGuideHardest : prefkeys::kGuideHard, scatterWorldPosition(0),
                homeWorldPosition(0), _pieces[0].get(), _silhouette.get(), this, 2.5f);
        }
        log(hardest ? "_______***_____________YOU ARE PLAYING WITH HARDEST MODE !"
                    : "_______***_____________YOU ARE PLAYING WITH HARD MODE !");
    }

    initAdsScene();
    return true;
}

// The moveBy of zero is just a 2 s wait. With the 0.05 s delay a piece sets off at 2.05 s and
// reaches its scatter place at 2.35 s, while its shade begins to fade in at 2 s. Touches are
// blocked from the start, even when there is nothing to scatter.
void HardMode::actionBegin() {
    stopTouch5sBegin();
    if (_scatterMarkers.empty()) return;
    for (size_t i = 0; i < _pieces.size() && i < _scatterMarkers.size(); ++i) {
        _shades[i]->setVisible(true);
        _shades[i]->runAction(act::sequence({act::delay(2.0f), act::fadeTo(2.0f, 150)}));
        _pieces[i]->runAction(act::sequence({
            act::elasticIn(act::moveBy(2.0f, Vec2(0, 0)), 0.3f),
            act::delay(_stepDelay->getDuration()),
            act::moveTo(0.3f, _scatterMarkers[i]->getPosition()),
            act::delay(_stepDelay->getDuration()),
        }));
    }
}

// Sends every loose piece back to its scatter marker from wherever it is now. It works only while
// disableSetPosByAction is true, contrary to what the name suggests, and not between the win and
// the end of the after-win timers. Entry i of _pieces must belong to entry i of _scatterMarkers.
void HardMode::setPosByAction() {
    if (!AudioManager::disableSetPosByAction || _won) return;
    stopTouch05s();
    for (size_t i = 0; i < _pieces.size() && i < _scatterMarkers.size(); ++i) {
        Sprite* piece = _pieces[i].get();
        // Without this, a glide or wiggle still running from an earlier call would add to the new
        // one and the piece would miss its marker.
        piece->stopAllActions();
        piece->runAction(act::elasticOut(
            act::moveBy(0.5f, _scatterMarkers[i]->getPosition() - piece->getPosition()), 0.5f));
        piece->runAction(act::sequence(
            {act::rotateBy(0.1f, 30), act::rotateBy(0.1f, -60), act::rotateBy(0.1f, 30)}));
        // Clears a tilt left by a wiggle that was cut short. The new wiggle turns 30, -60 and 30
        // degrees, which adds up to zero.
        piece->setRotation(0);
    }
}

// Tests in the node's own coordinates, so its scale and rotation are accounted for. The whole
// content rectangle counts, transparent corners included. The three members are overwritten on
// each call.
bool HardMode::hitsContent(Node* node, const Touch& touch) {
    _touchPoint = node->convertToNodeSpace(touch.getLocation());
    _touchSize = node->getContentSize();
    _touchRect = Rect(0, 0, _touchSize.width, _touchSize.height);
    return _touchRect.containsPoint(_touchPoint);
}

// Only the returned clone is registered, not the template, so the clone is what must be kept if
// the listener is to be removed later.
RefPtr<TouchListener> HardMode::addBoundListener(const RefPtr<TouchListener>& templ, Node* node,
                                                 std::function<bool(Node*, Touch&)> began) {
    RefPtr<TouchListener> copy = refCast<TouchListener>(RefPtr<EventListener>(templ->clone()));
    copy->onTouchBegan = [node, began](Touch& touch) { return began(node, touch); };
    dispatcher().addListenerWithSceneGraphPriority(copy, node);
    return copy;
}

// The cover waits 2.05 s over the screen, then moves up by 1.5 screen heights in 1.5 s. The bottom
// of the screen is freed first and the top about a second later, at roughly 3.05 s. The listener
// is not kept: it stays with the cover and takes nothing once the cover is off screen.
void HardMode::stopTouch5sBegin() {
    const float W = _visibleSize.width, H = _visibleSize.height;
    _cover1->setPosition(W / 2, H / 2);
    _cover1->runAction(act::sequence({
        act::elasticIn(act::moveBy(2.0f, Vec2(0, 0)), 0.3f),
        act::delay(_stepDelay->getDuration()),
        act::moveBy(1.5f, Vec2(0, 1.5f * H)),
        act::delay(_stepDelay->getDuration()),
    }));
    RefPtr<TouchListener> listener = TouchListener::create();
    listener->setSwallowTouches(true);
    addBoundListener(listener, _cover1.get(), [this](Node* cover, Touch& touch) {
        if (!hitsContent(cover, touch)) return false;
        log("Click helper");
        return true;
    });
}

// The covers part at two screen heights per second, one up and one down. The middle of the screen
// is therefore free after 0.25 s and the edges after 0.5 s, which is as long as the glide in
// setPosByAction takes.
void HardMode::stopTouch05s() {
    const float W = _visibleSize.width, H = _visibleSize.height;
    // A lock started while another still runs starts over: the covers' moves would add up.
    for (Sprite* cover : {_cover1.get(), _cover2.get()}) {
        cover->stopAllActions();
        cover->setPosition(W / 2, H / 2);
    }
    _cover1->runAction(act::moveBy(0.75f, Vec2(0, 1.5f * H)));
    _cover2->runAction(act::moveBy(0.75f, Vec2(0, -1.5f * H)));

    // One lock listener pair at a time, so repeated releases do not pile listeners up.
    if (_lockListener) dispatcher().removeListener(_lockListener.get());
    if (_lockListenerCopy) dispatcher().removeListener(_lockListenerCopy.get());
    RefPtr<TouchListener> templ = TouchListener::create();
    templ->setSwallowTouches(true);
    auto began = [this](Node* cover, Touch& touch) {
        if (!hitsContent(cover, touch)) return false;
        log("Click helper2, helper1");
        return true;
    };
    _lockListener = addBoundListener(templ, _cover1.get(), began);
    _lockListenerCopy = addBoundListener(templ, _cover2.get(), began);
}

// stopAllActions acts on this layer, not on the piece, so whatever must survive a touch cannot be
// an action of the layer. Returning false on a miss leaves the touch to the nodes below.
bool HardMode::onPieceTouchBegan(Sprite* piece, Touch& touch) {
    stopAllActions();
    _dragged = piece;
    if (!hitsContent(piece, touch)) return false;
    piece->setLocalZOrder(100);
    log("Tag: %d ", piece->getTag());
    return true;
}

void HardMode::onPieceTouchMoved(Sprite* piece, Touch& touch) {
    stopAllActions();
    _dragged = piece;
    piece->setLocalZOrder(100);
    if (piece->getName() == "btnClose") return;
    Node* parent = piece->getParent();
    // Both points are converted to the parent's coordinates, so the piece stays under the finger
    // when the parent is scaled: at scale 0.5, a finger move of 10 becomes 20 in the parent. The
    // raw delta serves only without a parent.
    Vec2 delta = touch.getDelta();
    if (parent)
        delta = parent->convertToNodeSpace(touch.getLocation()) -
                parent->convertToNodeSpace(touch.getPreviousLocation());
    piece->setPosition(piece->getPosition() + delta);
}

// The glide back is started before the drop is tested, and a hit cancels it in placePiece. The
// test relies on the pieces still being where they were let go, since actions advance with the
// frames. Every loose piece whose box holds the finger is tested, not only the dragged one.
void HardMode::onPieceTouchEnded(Sprite* piece, Touch& touch) {
    _dragged = piece;
    log("TouchesEnded.. ");
    stopAllActions();
    setPosByAction();

    const Vec2 location = _pictureNode->convertToNodeSpace(touch.getLocation());
    for (size_t i = 0; i < _pieces.size() && i < _homeMarkers.size(); ++i) {
        const Rect box = _pieces[i]->getBoundingBox();
        const Rect target = _homeMarkers[i]->getBoundingBox();
        if (!box.containsPoint(location)) continue;
        setAnchorInPlace(_pieces[i].get(), Vec2(0.5f, 0.5f));
        // Overlapping the home marker's box is enough. A piece box from 200 to 400 on both axes
        // hits a marker box from 380 to 420, although the centres are 100 apart on each axis.
        const bool touchesTarget = box.intersectsRect(target);
        // Confirms that the parallel lists still line up: piece 3 belongs to marker 13.
        if (touchesTarget && i < _scatterMarkers.size() &&
            _scatterMarkers[i]->getTag() == _pieces[i]->getTag() + 10) {
            // Erases entry i from the lists this loop walks, so i must not be used after it.
            placePiece(i);
            setPosByAction();
            // The drop is decided; a scattered piece under the finger is no second drop.
            break;
        }
        if (!touchesTarget) {
            playEffect("Music/fail.mp3");
            log("Not collision !!!");
        }
        setPosByAction();
    }
}

// i must be valid in _pieces, _shades and _homeMarkers. The guide calls read _pieces[0], so they
// come before the erase, which leaves the list empty after the last piece.
void HardMode::placePiece(size_t i) {
    ++_placedCount;
    if (AudioManager::choosedHard())
        AudioManager::getInstance()->destoyGuide(prefkeys::kGuideHard, _pieces[0].get(),
                                                 _silhouette.get(), this);
    if (AudioManager::choosedHardest())
        AudioManager::getInstance()->destoyGuide(prefkeys::kGuideHardest, _pieces[0].get(),
                                                 _silhouette.get(), this);
    playEffect("Music/magic6.mp3");
    if (_dragged) _dragged->setLocalZOrder(0);

    Sprite* piece = _pieces[i].get();
    _shades[i]->setVisible(false);
    piece->setRotation(0);
    piece->setPosition(_homeMarkers[i]->getPosition());
    // Cancels the glide and wiggle that the release has just started; otherwise they would carry
    // the piece away from its home again.
    piece->stopAllActions();
    // Paused rather than removed, so that imagePlayAgain can simply resume the same handlers.
    dispatcher().pauseListenersForNode(piece);

    _flow.replaceBurst(_burst, 150, 0.3f, 20, 500,
                       _pictureNode->convertToWorldSpace(piece->getPosition()));
    log("COLLISION");

    // The same index goes from all four lists, which keeps the remaining entries matched.
    _pieces.erase(_pieces.begin() + static_cast<long>(i));
    if (i < _scatterMarkers.size())
        _scatterMarkers.erase(_scatterMarkers.begin() + static_cast<long>(i));
    _homeMarkers.erase(_homeMarkers.begin() + static_cast<long>(i));
    _shades.erase(_shades.begin() + static_cast<long>(i));
    log("______check:  %d", _placedCount);
    log("______size:  %d", static_cast<int>(_pieces.size()));

    // Queued in _flow and not as an action of the layer, because the touch handlers call
    // stopAllActions on the layer and would drop the check.
    _flow.steps().after(kWinCheckStep, 0.3f, [this] { isWin(); });
}

// Runs after every placement and goes on only when no piece is left: with 4 pieces, the checks
// that find 3, 2 or 1 left return. Setting _placedCount to zero makes a further check return as
// well, and a picture without pieces never counts as won.
void HardMode::isWin() {
    if (!_pieces.empty() || _placedCount == 0) return;
    _placedCount = 0;
    _won = true;
    playEffect("Music/magic1.mp3");
    log("CHIEN THANG");
    if (_silhouette) _silhouette->runAction(act::fadeOut(0.5f));
    ballEndGame();
}

void HardMode::ballEndGame() {
    _flow.startCelebration(0, kCelebrationZ);
}

// Beyond the base update this does nothing until _won is set. The second callback clears _won
// again, which ends the stepping after the end buttons and tap targets have been arranged.
void HardMode::update(float dt) {
    AdsScene::update(dt);
    if (!_won) return;
    if (_nameLabel) _nameLabel->setVisible(true);
    _flow.stepAfterWin(
        _timers, dt, _soundName,
        [this] {
            if (_nameLabel)
                PuzzleFlow::animateNameLabel(*_nameLabel, _labelAnimation, _labelScale, true);
        },
        [this] {
            _flow.endAfterWin([this] { controlEndGame(); }, [this] { lastSound(); });
            _won = false;
        });
}

// The next button rests at 8/9 of the width and the replay button at 1/9: on a width of 900 that
// is x 800 and x 100. One handler serves both and tells them apart by tag.
void HardMode::controlEndGame() {
    _flow.showEndButtons(frameSprite("next_bt.png"), frameSprite("replay_bt.png"), _visibleSize,
                         {8, 1, 9, 0.7f, 0.6f, kNextTag, kReplayTag}, false,
                         [this](Sprite* button) {
                             if (button->getTag() == kReplayTag)
                                 imagePlayAgain(button);
                             else if (button->getTag() == kNextTag)
                                 imageNextButton(button);
                         });
}

// The silhouette was faded out by isWin but still serves as the tap area for the finished picture.
// A tap on it repeats the animal's sound and nudges the picture by (5, 3) and back; a tap on the
// name pulses it and repeats the voice.
void HardMode::lastSound() {
    _tapListener = _flow.addTapTargets({_nameLabel.get(), _silhouette.get()}, [this](Node* node) {
        if (_silhouette && node->getTag() == _silhouette->getTag()) {
            _flow.replayAnimalSound(_soundName);
            _pictureNode->runAction(
                act::sequence({act::moveBy(0.1f, Vec2(5, 3)), act::moveBy(0.1f, Vec2(-5, -3))}));
        } else if (_nameLabel && node->getTag() == _nameLabel->getTag()) {
            _nameLabel->runAction(
                act::sequence({act::scaleTo(0.2f, 1.1f), act::scaleTo(0.2f, 1.0f)}));
            _flow.replayVoice(_soundName);
        }
    });
}

// Ends the celebration and the timers before restoring the lists, so that nothing of the finished
// round runs into the new one. _placedCount needs no reset, as isWin has already zeroed it.
void HardMode::imagePlayAgain(Ref*) {
    playEffect("Music/click.mp3");
    _flow.endCelebration();
    _flow.removeEndButtons();

    _flow.resetTimers(_timers);
    stopAllActions();
    _won = false;

    _pieces = _startPieces;
    _scatterMarkers = _startScatterMarkers;
    _homeMarkers = _startHomeMarkers;
    _shades = _startShades;
    for (size_t i = 0; i < _pieces.size(); ++i) {
        dispatcher().resumeListenersForNode(_pieces[i].get());
        _shades[i]->setVisible(true);
    }

    if (_nameLabel) _nameLabel->setVisible(false);
    if (_silhouette) _silhouette->runAction(act::fadeIn(2.0f));
    // lastSound registers its tap targets anew after each win; without the removal every replay
    // would add another set, and they would answer during play.
    if (_nameLabel) dispatcher().removeListenersForNode(_nameLabel.get());
    if (_silhouette) dispatcher().removeListenersForNode(_silhouette.get());
}

// leave() lets only the first press through. Then either the next puzzle replaces this one
// directly or an interstitial is requested, in which case the change of scene is left to
// onAdmobInterstitialEvent.
void HardMode::imageNextButton(Ref*) {
    if (!_flow.leave()) return;
    playEffect("Music/click.mp3");

    GameManager* manager = gameManager ? gameManager : GameManager::getInstance();
    if (!manager) return;
    // The press is counted before the ad is asked for: the interstitial event it may send at
    // once only schedules the change, so nothing reads the counter in between.
    if (!InterstitialPacing::kHardNext.countPress(*manager)) {
        Stage::instance().replaceScene(transition::fade(1.0f, HardMode::createScene()));
        TextureCache::instance().removeUnusedTextures();
    } else {
        manager->showInterstial(AudioManager::choosedHardest() ? "ads_next_btn_HardestScene"
                                                               : "ads_next_btn_HardScene");
    }
}

// Only the first event counts, since a second would schedule another change of scene. The flag is
// set before the base handler runs, so an event arriving during that call is ignored too.
void HardMode::onAdmobInterstitialEvent(CustomEvent* event) {
    if (_interstitialHandled) return;
    _interstitialHandled = true;
    AdsScene::onAdmobInterstitialEvent(event);
    // Scheduled through _flow, so touching a piece within the 0.4 s, which stops the layer's
    // actions, does not cancel the change.
    _flow.changeSceneAfter(0.4f, [] { Stage::instance().replaceScene(HardMode::createScene()); });
}

// An empty factory is treated like one that returns no scene: null is passed on together with the
// message to log, and the puzzle stays. The result tells the caller whether to go on with what
// belongs to leaving.
bool HardMode::changeScene(const std::function<RefPtr<Scene>()>& factory, const char* what,
                           bool white, float duration) {
    return PuzzleFlow::replaceScene(
        factory ? factory() : nullptr, duration, white,
        std::string("HardMode: no ") + what + " scene to go to, staying");
}

void HardMode::imageHomeButton(Ref*) {
    if (_flow.isLeaving()) return;
    _flow.stopVoiceAndSound();
    playEffect("Music/click.mp3");
    // The music mark and the texture purge follow only a change that took place; if there is no
    // scene to go to, the puzzle stays with its music setting and textures as they were.
    if (!changeScene(SceneNavigator::current().route(SceneKind::Selection), "level selection",
                     false, 1.0f))
        return;
    AudioManager::setMusicTrack(AudioManager::kMusicStartedMark);
    TextureCache::instance().removeUnusedTextures();
}
