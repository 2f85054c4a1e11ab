#include "audio/AudioManager.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <random>

#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Platform.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/Preferences.h"

using namespace engine;

AudioManager* AudioManager::getInstance() {
    // With nothrow a failed allocation returns null, and the next call tries again.
    if (!m_instance) m_instance = new (std::nothrow) AudioManager();
    return m_instance;
}

bool AudioManager::preloadSound(std::vector<std::string> names, std::string folder) {
    for (const std::string& name : names) {
        char path[512];
        // snprintf cuts a path longer than 511 characters short instead of writing past the
        // buffer.
        std::snprintf(path, sizeof path, "%s/%s.mp3", folder.c_str(), name.c_str());
        Audio::preload(path);
    }
    return true;
}

void AudioManager::guide(std::string key, Vec2 from, Vec2 to, Node* piece, Node* target,
                         Node* layer, float delay) {
    if (Preferences::instance().getBool(key)) return;
    if (!piece || !target || !layer) return;

    // One pair of z-orders is kept for the whole manager, so a second guide() before destoyGuide()
    // overwrites the values saved by the first.
    _pieceZOrder = piece->getLocalZOrder();
    _targetZOrder = target->getLocalZOrder();

    // The cover shows nothing; a 1x1 transparent picture gives it a size to scale by, so it
    // spans three screens around the target like the shade it stands in for.
    Size visible = Stage::instance().getVisibleSize();
    RefPtr<Sprite> cover =
        Sprite::createWithTexture(Texture::createFromPixels(1, 1, {0, 0, 0, 0}, "guide-cover"));
    if (!cover) cover = Sprite::create();
    Size coverSize = cover->getContentSize();
    // The fallback sprite may have no size, and dividing by it must be avoided. With a 1x1 cover
    // and a visible width of 1334 the x scale is 1334 / 1 * 3 = 4002.
    if (coverSize.width > 0 && coverSize.height > 0) {
        cover->setScaleX(visible.width / coverSize.width * 3);
        cover->setScaleY(visible.height / coverSize.height * 3);
    }
    cover->setPosition(to);
    cover->setOpacity(150);
    cover->setTag(kCoverTag);
    layer->addChild(cover);

    RefPtr<Sprite> hand = Sprite::create("Home/guide.png");
    if (!hand) hand = Sprite::create();
    hand->setScale(0.01f);
    hand->setPosition(from);
    hand->setAnchorPoint(Vec2(0.5f, 0.5f));
    hand->setTag(kHandTag);
    hand->setOpacity(0);
    layer->addChild(hand);

    // Stacking order is cover, piece, hand: 999 (or 0 in the hard levels), 1001, 1002.
    cover->setLocalZOrder(choosedHard() || choosedHardest() ? 0 : 999);
    piece->setLocalZOrder(1001);
    hand->setLocalZOrder(1002);

    // The hand fades out and shrinks before moving back to `from`, so the return is unseen and the
    // next cycle starts from the same state as the first.
    hand->runAction(act::repeatForever(act::sequence({
        act::delay(delay),
        act::fadeIn(0.1f),
        act::scaleTo(0.2f, 0.8f),
        act::delay(1.5f),
        act::moveTo(1.0f, to),
        act::delay(0.25f),
        act::fadeOut(0.1f),
        act::scaleTo(0.01f, 0.01f),
        act::moveTo(0.1f, from),
    })));
}

void AudioManager::destoyGuide(std::string key, Node* piece, Node* target, Node* layer) {
    Preferences& prefs = Preferences::instance();
    if (prefs.getBool(key)) return;

    if (piece) piece->setLocalZOrder(_pieceZOrder);
    if (target) target->setLocalZOrder(_targetZOrder);
    if (layer) {
        // Every hand and cover, in case a layer was guided more than once.
        while (layer->getChildByTag(kHandTag)) layer->removeChildByTag(kHandTag, true);
        while (layer->getChildByTag(kCoverTag)) layer->removeChildByTag(kCoverTag, true);
    }

    prefs.setBool(key, true);
    prefs.flush();
}

bool AudioManager::takeListPick(int& subject) {
    // No pick is pending: `subject` keeps the caller's value. Otherwise the flag is set back, so a
    // second call returns false.
    if (session_.drawOwnOrder) return false;
    session_.drawOwnOrder = true;
    subject = session_.listPick;
    return true;
}

// Easy has no sheet flag, so a call for that mode changes nothing.
void AudioManager::setSheetsLoaded(PlayMode mode, bool loaded) {
    if (mode == PlayMode::Normal)
        session_.normalSheetsLoaded = loaded;
    else if (mode == PlayMode::Hard)
        session_.hardSheetsLoaded = loaded;
}

PlayOrder& AudioManager::playOrder(PlayMode mode) {
    switch (mode) {
        case PlayMode::Easy:
            return session_.easy;
        case PlayMode::Normal:
            return session_.normal;
        case PlayMode::Hard:
            break;
    }
    return session_.hard;
}

namespace {

// A uniform draw in [0, n) from the generator's 32-bit words, by multiplying and rejecting the
// few products that would bias it (Lemire's method). Written out because the standard
// libraries' distributions differ: with the same seed, the browser build would deal other
// animals than the desktop program. This is the draw the desktop's library makes.
uint32_t uniformBelow(std::mt19937& generator, uint32_t n) {
    uint64_t product = uint64_t(generator()) * n;
    uint32_t low = uint32_t(product);
    if (low < n) {
        const uint32_t threshold = (0u - n) % n;  // 2^32 mod n
        while (low < threshold) {
            product = uint64_t(generator()) * n;
            low = uint32_t(product);
        }
    }
    return uint32_t(product >> 32);
}

}  // namespace

void AudioManager::shufflePlayOrder(std::vector<int>& order) {
    std::mt19937 generator(platform().randomDevice());
    if (order.size() < 2) return;
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        const size_t pick = i + uniformBelow(generator, uint32_t(order.size() - i));
        std::swap(order[i], order[pick]);
    }
}

// `n` counts positions looked at, not results. With order {4, 0, 2, 5}, position 2, n 3 and count
// 5, it looks at 2 and 5, stops at the end and returns {2}, since 5 is not below count.
std::vector<int> AudioManager::upcomingPlayIndices(const std::vector<int>& order, int position,
                                                   int n, int count) {
    std::vector<int> out;
    if (position < 0) return out;
    for (int k = 0; k < n && position + k < static_cast<int>(order.size()); ++k)
        if (order[position + k] >= 0 && order[position + k] < count)
            out.push_back(order[position + k]);
    return out;
}

void AudioManager::preparePlayOrder(std::vector<int>& order, int& position, int count) {
    if (!order.empty()) return;
    for (int i = 0; i < count; ++i) order.push_back(i);
    shufflePlayOrder(order);
    position = 0;
}

int AudioManager::nextPlayIndex(std::vector<int>& order, int& position, int count) {
    preparePlayOrder(order, position, count);
    if (order.empty()) return 0;
    // A position left out of range (set by hand) starts the order over instead of reading past it.
    if (position < 0 || position >= static_cast<int>(order.size())) position = 0;
    int subject = order[position];
    ++position;
    if (position == static_cast<int>(order.size())) {
        shufflePlayOrder(order);
        position = 0;
    }
    return subject;
}
