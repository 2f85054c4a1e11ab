/*
 * Fills a layer with 12 to 18 floating items, each a shell paired with an animal, and plays the
 * break or pop when a shell is tapped. The constructor picks eggs or bubbles, and both start
 * methods run commonStart first, because it fixes the item count and the animal names their loops
 * use. Those loops build one item at a time through _egg, _ball and _itemBody, which helpers such
 * as dropInCurrentItem read, so these hold just the latest item. Finished items live on in _eggs
 * and _ballsDeal at matching indices, and a shared tag lets the touch handlers find the animal for
 * a shell.
 */
#include "celebration/BallEndGame.h"

#include <cstdio>

#include "audio/AudioManager.h"
#include "core/GameRandom.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/nodefile/NodeFile.h"
#include "engine/scene/TextureCache.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

namespace {

// The order matters: addEntrancePath looks the markers up in this sequence and strings them into
// the path in the same order.
const int kLeftPathTags[3] = {1, 2, 3};
const int kRightPathTags[3] = {11, 12, 13};
// Every item travels its path from 0.1 s to 1.6 s; the first egg also jumps in over 2 s.
constexpr float kPathDelay = 0.1f;
constexpr float kPathSeconds = 1.5f;
constexpr float kFirstEggJumpSeconds = 2.0f;
// While an item enters, its category lies outside the items' collision mask (1): it passes
// through the other items but still meets the walls. Afterwards it takes every category again.
constexpr int kEnteringCategory = 2;
// All bits are set, so it overlaps the items' mask: -1 & 1 is 1, while the entering category gives
// 2 & 1 = 0 and lets items pass through one another.
constexpr int kEnteredCategory = -1;
// Items start at height 150, spread sideways by up to 0.18 of the width either side of the
// middle (about 240 points), so they do not all start on one point.
constexpr float kStartY = 150;
constexpr float kStartSpread = 0.18f;

}  // namespace

// Layer::init comes first because startNormal already adds children to the layer and registers
// touch listeners for them.
BallEndGame::BallEndGame() {
    Layer::init();
    startNormal();
    scheduleUpdate();
}

// The int only selects this overload; its value is not read, so any argument builds the bubble
// variant.
BallEndGame::BallEndGame(int) {
    Layer::init();
    startEasy();
    scheduleUpdate();
}

BallEndGame::~BallEndGame() = default;

RefPtr<BallEndGame> BallEndGame::create() {
    return RefPtr<BallEndGame>(new (std::nothrow) BallEndGame());
}

RefPtr<BallEndGame> BallEndGame::createEasy() {
    return create(1);
}

RefPtr<BallEndGame> BallEndGame::create(int easy) {
    return RefPtr<BallEndGame>(new (std::nothrow) BallEndGame(easy));
}

void BallEndGame::commonStart() {
    _groundHeight = 0;
    Size visible = Stage::instance().getVisibleSize();
    Vec2 origin = Stage::instance().getVisibleOrigin();
    float w = visible.width, h = visible.height;

    // A squarer screen gets more items: 1024 x 768 gives a ratio of 0.75 and so 16 to 18, while
    // 1920 x 1080 gives 0.56 and so 12 to 14. startPoint reads this count too, so it must be final
    // before the first item is placed.
    randomNumBall = (h / w > 0.7f ? 16 : 12) + (randomDraw() % 3);
    _popParticle = nullptr;

    // The walls stand far outside the view: the box is centred on it, so the sides lie two screen
    // widths beyond its edges and the top and bottom three heights beyond. Items can therefore
    // drift out of sight before they meet a wall.
    _edgeBody = PhysicsBody::createEdgeBox(Size(5 * w, 7 * h), PhysicsMaterial(200, 200, 200), 1);
    _edgeNode = Node::create();
    _edgeNode->setPosition(origin.x + w / 2, origin.y + h / 2);
    _edgeNode->setPhysicsBody(_edgeBody);
    addChild(_edgeNode);

    PhysicsMaterial groundMaterial =
        _isEasy ? PhysicsMaterial(200, 0, 0) : PhysicsMaterial(200, 200, 200);
    _groundBody =
        PhysicsBody::createBox(Size(5 * w, static_cast<float>(_groundHeight)), groundMaterial);
    _groundNode = Node::create();
    _groundNode->setPosition(origin.x + w / 2, 85);
    _groundNode->setPhysicsBody(_groundBody);
    addChild(_groundNode);

    // The two loops add 13 names each, and the start methods pick with r1 % 26; changing either
    // loop means changing that divisor, or the index runs past the end or leaves names unused.
    _ballFrameNames.clear();
    char name[32];
    for (int i = 1; i <= 13; ++i) {
        std::snprintf(name, sizeof name, "Animal_Air%d.png", i);
        _ballFrameNames.push_back(name);
    }
    for (int i = 1; i <= 13; ++i) {
        std::snprintf(name, sizeof name, "Animal%d.png", i);
        _ballFrameNames.push_back(name);
    }

    log("_ballsDeal.size() 000 :%ld", static_cast<long>(_ballsDeal.size()));
    log("randomNumBall _%ld", static_cast<long>(randomNumBall));
}

// Sway for item i: even items lean left first, odd ones right.
static RefPtr<Action> swayFor(int i) {
    // The second turn undoes the first, so after each 2.2 s cycle the angle is back where it began
    // and repeating adds no lasting rotation.
    float first = i % 2 == 0 ? -7.0f : 7.0f;
    return act::repeatForever(
        act::sequence({act::rotateBy(1.0f, first), act::delay(0.2f), act::rotateBy(1.0f, -first)}));
}

// The node is hidden at once and fully visible after 0.3 s. The entrance path starts at 0.1 s, so
// an item is already moving when it begins to appear.
static void fadeInLater(Node* n) {
    n->setOpacity(0);
    n->runAction(act::sequence({act::delay(0.2f), act::fadeIn(0.1f)}));
}

void BallEndGame::startNormal() {
    _isEasy = false;
    commonStart();
    Size visible = Stage::instance().getVisibleSize();
    float w = visible.width;

    for (int i = 0; i < randomNumBall; ++i) {
        int r1 = randomDraw();
        int r2 = randomDraw();

        char index[16];
        // The loop index names both the sprite frame and the skeleton skin, so the sheet and the
        // skeleton need egg0 up to egg17 for the largest count of 18.
        std::snprintf(index, sizeof index, "%d", i);
        char frameName[48];
        std::snprintf(frameName, sizeof frameName, "egg%s.png", index);
        char skinName[48];
        std::snprintf(skinName, sizeof skinName, "egg%s", index);
        _eggSkin = skinName;
        _eggSkins.push_back(_eggSkin);

        _egg = orEmpty(Sprite::createWithSpriteFrameName(frameName));
        _egg->runAction(swayFor(i));
        _egg->setPosition(startPoint(i, w));
        if (i % 2 == 0)
            leftBall(_egg.get());
        else
            rightBall(_egg.get());

        _ball = orEmpty(Sprite::createWithSpriteFrameName(_ballFrameNames[r1 % 26]));
        // The animal waits below the layer's origin until its egg is broken; onEggTouchBegan then
        // moves it to the egg's place. update leaves animals alone in this mode.
        _ball->setPosition(0, -200);

        _eggSkeleton = Skeleton::create("res/Spine/egg_cut.json", "res/Spine/egg_cut.atlas", 1);
        if (_eggSkeleton) _eggSkeleton->setTag(i);
        // Stored even when loading failed, so that index i means the same item here as in
        // _ballsDeal and _eggSkins; the touch handler checks for null before using it.
        _eggSkeletons.push_back(_eggSkeleton);

        static const float kAnimalScale[3] = {0.6f, 0.7f, 0.8f};
        _ball->setScale(kAnimalScale[r2 % 3]);

        if (static_cast<int>(_ballsDeal.size()) < randomNumBall)
            _ballsDeal.push_back(_ball);
        else
            log("push back error");

        // The first egg replaces its start point with one left of the screen and crosses in four
        // hops of 300. Its jump outlasts the 1.6 s path, which is why dropInCurrentItem is given
        // the longer time for it below.
        if (i == 0) {
            _egg->setPosition(-w / 3, 100);
            _egg->runAction(act::jumpTo(kFirstEggJumpSeconds, Vec2(w / 1.5f, 100), 300, 4));
        }

        _egg->setScale(1.02f);
        _eggs.push_back(_egg);
        addChild(_ball);
        addChild(_egg);
        if (_eggSkeleton) addChild(_eggSkeleton);
        // The egg and its animal carry the same tag, which is how a tap finds the animal to
        // release. Tag 0 also marks the egg that explodes instead of breaking.
        _ball->setTag(i);
        _egg->setTag(i);

        dropInCurrentItem(100, i == 0 ? kFirstEggJumpSeconds : kPathDelay + kPathSeconds);

        _touchListener = TouchListener::create();
        _touchListener->setSwallowTouches(true);
    }

    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    // Every egg gets its own clone, because each handler is bound to one sprite. The captured raw
    // pointer stays valid after the egg leaves the layer, since _eggs still holds a reference.
    for (const RefPtr<Sprite>& egg : _eggs) {
        if (!_touchListener) break;
        RefPtr<TouchListener> copy = refCast<TouchListener>(_touchListener->clone());
        if (!copy) continue;
        Sprite* target = egg.get();
        copy->onTouchBegan = [this, target](Touch& t) { return onEggTouchBegan(target, t); };
        dispatcher.addListenerWithSceneGraphPriority(copy, target);
    }
    log("BALL SIZE: ___%d", static_cast<int>(_eggSkins.size()));
}

void BallEndGame::startEasy() {
    _isEasy = true;
    commonStart();
    Size visible = Stage::instance().getVisibleSize();
    float w = visible.width;

    _touchListener = TouchListener::create();
    _touchListener->setSwallowTouches(true);
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();

    for (int i = 0; i < randomNumBall; ++i) {
        int r1 = randomDraw();
        int r2 = randomDraw();

        _egg = orEmpty(Sprite::create("Loading/bongbong.png"));
        _ball = orEmpty(Sprite::createWithSpriteFrameName(_ballFrameNames[r1 % 26]));

        static const float kAnimalScale[3] = {0.8f, 1.0f, 0.9f};
        _ball->setScale(kAnimalScale[r2 % 3]);

        if (static_cast<int>(_ballsDeal.size()) < randomNumBall)
            _ballsDeal.push_back(_ball);
        else
            log("push back error");

        _egg->runAction(swayFor(i));
        _egg->setPosition(startPoint(i, w));
        if (i % 2 == 0)
            leftBall(_egg.get());
        else
            rightBall(_egg.get());

        _egg->setScale(1.02f);
        _eggs.push_back(_egg);
        addChild(_egg);
        addChild(_ball);
        _egg->setTag(i);
        _ball->setTag(i);

        // The bubble's body is larger than an egg's, 135 against 100, and no item jumps in here,
        // so all of them become solid to one another after 1.6 s.
        dropInCurrentItem(135, kPathDelay + kPathSeconds);

        RefPtr<TouchListener> copy = refCast<TouchListener>(_touchListener->clone());
        if (!copy) continue;
        Sprite* target = _egg.get();
        copy->onTouchBegan = [this, target](Touch& t) { return onBubbleTouchBegan(target, t); };
        dispatcher.addListenerWithSceneGraphPriority(copy, target);
    }
}

Vec2 BallEndGame::startPoint(int i, float w) const {
    // The items of one side start in turn along a line of 2 x kStartSpread x w centred on the
    // middle, so their paths, which keep their shape from wherever they start, fan out over
    // that side instead of ending in one column; the right-hand side mirrors the left.
    const int side = i % 2;
    // Counts the items on this side: with 13 items the even side has 7 and the odd side 6.
    const int onSide = (randomNumBall + 1 - side) / 2;
    // Runs from 0 for the side's first item to 1 for its last; a lone item gets 0.5, the middle,
    // which also avoids dividing by zero. With 13 items, item 4 has f = 2/6, an offset of -0.06 w
    // and so x = 0.44 w.
    const float f = onSide > 1 ? float(i / 2) / float(onSide - 1) : 0.5f;
    const float offset = kStartSpread * w * (2 * f - 1);
    return Vec2(w / 2 + (side == 0 ? offset : -offset), kStartY);
}

// Works on _egg and _ball, so it must run after both are set for the current item and before the
// next pass replaces them.
void BallEndGame::dropInCurrentItem(float radius, float entranceSeconds) {
    _itemBody = PhysicsBody::createCircle(radius, PhysicsMaterial(200, 0, 0));
    _itemBody->setRotationEnable(false);
    _itemBody->setCollisionBitmask(1);
    // The items start close together and cross one another's paths: shoved apart there, they
    // would be thrown hundreds of points off the screen. They pass through one another while
    // they enter, and items still overlapping when they have entered stay so until they drift
    // apart; from then on they bump into each other.
    _itemBody->setCategoryBitmask(kEnteringCategory);
    _itemBody->setPassThroughOverlaps(true);
    _egg->setPhysicsBody(_itemBody);
    // The delayed call needs its own reference: _itemBody will point to a later item's body by
    // then, and the copy also keeps this body alive if the shell is removed before the delay ends.
    RefPtr<PhysicsBody> body = _itemBody;
    _egg->runAction(act::sequence({act::delay(entranceSeconds), act::call([body] {
                                       body->setCategoryBitmask(kEnteredCategory);
                                   })}));

    fadeInLater(_egg.get());
    fadeInLater(_ball.get());
}

void BallEndGame::leftBall(Sprite* item) {
    addEntrancePath(item, kLeftPathTags);
}

void BallEndGame::rightBall(Sprite* item) {
    addEntrancePath(item, kRightPathTags);
}

// Turns the markers of one side into a spline that moves the item relative to its start. The
// marker positions thus act as offsets, not as places on the screen. A null item, an unloadable
// file or a file with none of the markers leaves the item without a path.
void BallEndGame::addEntrancePath(Sprite* item, const int tags[3]) {
    if (!item) return;
    RefPtr<Node> road = NodeFile::load("res/ballEndRoad.csb");
    if (!road) {
        // The loader named the file; without markers the item simply stays where it starts.
        log("BallEndGame: no entrance path, the item stays in place");
        return;
    }
    addChild(road);
    std::vector<Vec2> points;
    for (int k = 0; k < 3; ++k) {
        // Drawn before the marker is checked, so a missing marker does not shift the random draws
        // that follow.
        int r = randomDraw();
        Node* marker = road->getChildByTag(tags[k]);
        if (!marker) {
            log("BallEndGame: res/ballEndRoad.csb has no marker with tag %d", tags[k]);
            continue;
        }
        // Each point is raised by 0 to 499, so items sharing the same markers still take different
        // routes; a draw of 1234 lifts the point by 234.
        points.emplace_back(marker->getPositionX(), marker->getPositionY() + (r % 500));
    }
    if (points.empty()) return;
    item->runAction(
        act::sequence({act::delay(kPathDelay), act::cardinalSplineBy(kPathSeconds, points, 0)}));
}

// Bubbles carry their animal visibly, so its position is copied from the shell at the same index
// every frame. This goes on after a pop: the animal sinks with the shrunken bubble while it fades,
// and the references in both vectors keep removed sprites valid to read.
void BallEndGame::update(float) {
    if (!_isEasy) return;
    for (size_t i = 0; i < _ballsDeal.size() && i < _eggs.size(); ++i)
        _ballsDeal[i]->setPosition(_eggs[i]->getPosition());
}

// Testing in the item's own space takes its sway and scale into account, so a shell shrunk to
// 0.001 leaves practically nothing to tap while it waits to be removed.
bool BallEndGame::hitsContent(Sprite* item, const Touch& touch) {
    Vec2 p = item->convertTouchToNodeSpace(touch);
    Size s = item->getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(p);
}

bool BallEndGame::onEggTouchBegan(Sprite* egg, Touch& touch) {
    if (!hitsContent(egg, touch)) return false;

    // The exploding egg releases no animal; its partner stays parked below the layer. Returning
    // false leaves the touch unclaimed, so an item underneath can still receive it.
    if (egg->getTag() == 0) {
        _boomSkeleton = Skeleton::create("res/Spine/boom.json", "res/Spine/boom.atlas", 1.5f);
        if (_boomSkeleton) {
            _boomSkeleton->setAnimation(0, "boom", false);
            _boomSkeleton->setSkin("default");
            addChild(_boomSkeleton);
            _boomSkeleton->setPosition(egg->getPosition());
        }
        Audio::play("Music/bom.mp3", false, AudioManager::volume);
        egg->removeFromParent(true);
        return false;
    }

    egg->setLocalZOrder(0);
    // Out of the physics world, the broken egg no longer pushes its neighbours, and its actions
    // alone move it.
    if (PhysicsBody* body = egg->getPhysicsBody()) body->removeFromWorld();
    egg->runAction(act::sequence(
        {act::scaleTo(0.001f, 0.001f), act::moveBy(10, Vec2(0, -1500)), act::fadeOut(1)}));
    // Removal after 2.5 s cuts the ten-second fall short, so the fade queued behind that fall is
    // not reached.
    egg->runAction(
        act::sequence({act::delay(2.5f), act::callN([](Node* n) { n->removeFromParent(true); })}));

    for (size_t i = 0; i < _ballsDeal.size(); ++i) {
        if (_ballsDeal[i]->getTag() != egg->getTag()) continue;
        if (i < _eggSkeletons.size() && _eggSkeletons[i]) {
            Skeleton* crack = _eggSkeletons[i].get();
            crack->setAnimation(0, "broken", false);
            crack->setSkin(_eggSkins[i]);
            // The crack animation is placed at the egg's lower edge, not its centre: an egg 200
            // high at y = 300 puts it at y = 200.
            crack->setPosition(egg->getPositionX(),
                               egg->getPositionY() - egg->getContentSize().height * 0.5f);
        }
        _ballsDeal[i]->setPosition(egg->getPosition());

        _jumpSide = randomDraw() % 2;
        // The targets are absolute layer positions, to the right or left and below the origin.
        // After a 1 s wait the jump takes 2 s, the scaling ends halfway through it, and the fade
        // follows, so the animal is gone 4 s after the tap.
        ActionPtr jump = _jumpSide == 1 ? act::jumpTo(2, Vec2(1600, -200), 400, 1)
                                        : act::jumpTo(2, Vec2(-300, -200), 300, 1);
        _ballsDeal[i]->runAction(act::sequence(
            {act::delay(1), act::spawn({jump, act::scaleTo(1, 1.3f)}), act::fadeOut(1)}));
    }

    Audio::play("Music/eggBrocken.mp3", false, AudioManager::volume);
    return true;
}

bool BallEndGame::onBubbleTouchBegan(Sprite* bubble, Touch& touch) {
    if (!hitsContent(bubble, touch)) return false;

    bubble->setLocalZOrder(0);
    if (PhysicsBody* body = bubble->getPhysicsBody()) body->removeFromWorld();
    bubble->runAction(act::sequence({act::scaleBy(0.1f, 1.3f), act::scaleTo(0.001f, 0.001f),
                                     act::moveBy(10, Vec2(0, -1500)), act::fadeOut(1)}));
    bubble->runAction(
        act::sequence({act::delay(2.5f), act::callN([](Node* n) { n->removeFromParent(true); })}));

    for (const RefPtr<Sprite>& animal : _ballsDeal) {
        if (animal->getTag() != bubble->getTag()) continue;
        // The wait and the fade add up to 2.5 s, the moment the bubble itself is removed, so the
        // animal has something to follow until it disappears.
        animal->runAction(act::sequence({act::delay(1.5f), act::fadeOut(1), act::removeSelf()}));
    }

    // One burst exists at a time: a quick second pop removes the previous emitter before its
    // pointer is replaced.
    if (_popParticle) {
        _popParticle->removeFromParent(true);
        _popParticle = nullptr;
    }
    _popParticle = ParticleEmitter::create("Par2/particle.plist");
    if (_popParticle) {
        RefPtr<Texture> texture = TextureCache::instance().addImage("Par2/texture.png");
        // Without the separate picture the emitter keeps whatever texture its own file gave it.
        if (texture) _popParticle->setTexture(texture);
        _popParticle->setAngle(3);
        _popParticle->setLife(1);
        _popParticle->setDuration(1);
        addChild(_popParticle, 1000);
        _popParticle->setPosition(bubble->getPosition());
    }

    Audio::play("Music/baloonPop.mp3", false, AudioManager::volume);
    return true;
}
