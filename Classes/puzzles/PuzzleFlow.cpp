/*
 * Gives a puzzle layer what surrounds its board: scene changes, voice and animal sound, the
 * placement burst, the celebration, the timers that run after a win, and the end buttons. The
 * nodes it makes or is given are children of that layer, and the members for celebration and
 * buttons are cleared when those nodes are taken off. Starting a sound records its id, which the
 * stop and replay methods use later. After a win, stepAfterWin is stepped with each frame's dt and
 * repeats the voice and the animal sound until its caller's end callback takes over.
 */
#include "puzzles/PuzzleFlow.h"

#include "audio/AudioManager.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/scene/TextureCache.h"
#include "localization/LanguageManager.h"

using namespace engine;

namespace {

EventDispatcher& dispatcher() {
    return Stage::instance().getEventDispatcher();
}

}  // namespace

// A one-way latch: the first call gets true and later calls get false, so a caller that goes on
// only after true leaves once, even if two buttons are pressed in quick succession.
bool PuzzleFlow::leave() {
    if (leaving_) return false;
    leaving_ = true;
    return true;
}

void PuzzleFlow::changeSceneAfter(float seconds, std::function<void()> change) {
    // The pieces and replay stop the layer's actions while the child waits: not this change.
    steps_.changeSceneAfter(seconds, std::move(change), PendingSteps::IfPending::Keep);
}

// A null scene is logged and reported as false, and the current scene stays. A fade of zero or
// less switches without a transition, and then the white flag has no effect.
bool PuzzleFlow::replaceScene(RefPtr<Scene> next, float fade, bool white,
                              const std::string& missing) {
    if (!next) {
        // Passed as an argument to "%s" so that a percent sign in the message is not read as a
        // format.
        log("%s", missing.c_str());
        return false;
    }
    if (fade <= 0)
        Stage::instance().replaceScene(next);
    else
        Stage::instance().replaceScene(white ? transition::fadeWhite(fade, next)
                                             : transition::fade(fade, next));
    return true;
}

int PuzzleFlow::playEffect(const std::string& file) {
    return Audio::play(file, false, AudioManager::volume);
}

void PuzzleFlow::playVoice(const std::string& nameKey) {
    // Joined rather than formatted: the folder comes from data and must not act as a format.
    voiceId_ = playEffect(AudioManager::floderSound + "/" + nameKey + ".mp3");
}

std::string PuzzleFlow::animalSoundFile(const std::string& nameKey) {
    return "Music/CarSound/" + nameKey + ".mp3";
}

void PuzzleFlow::playAnimalSound(const std::string& nameKey) {
    animalSoundId_ = playEffect(animalSoundFile(nameKey));
}

void PuzzleFlow::stopVoiceAndSound(bool soundFirst) {
    if (soundFirst) {
        Audio::stop(animalSoundId_);
        Audio::stop(voiceId_);
    } else {
        Audio::stop(voiceId_);
        Audio::stop(animalSoundId_);
    }
}

// The id tells whether an animal sound was started before, not whether it is still audible. If one
// was, the voice is stopped along with it.
void PuzzleFlow::replayAnimalSound(const std::string& nameKey) {
    if (animalSoundId_ != Audio::kInvalidId) stopVoiceAndSound();
    playAnimalSound(nameKey);
}

void PuzzleFlow::replayVoice(const std::string& nameKey) {
    if (voiceId_ != Audio::kInvalidId) stopVoiceAndSound();
    playVoice(nameKey);
}

bool PuzzleFlow::latinFont() {
    return LanguageManager::fontColor == "font_latin_color";
}

ActionPtr PuzzleFlow::scaleUpAndBack(float scale) {
    return act::sequence({act::scaleTo(0.2f, scale + 0.1f), act::scaleTo(0.2f, scale)});
}

// Works on the caller's own reference: the old emitter leaves the layer first, and if the new one
// can't be created the reference ends up null.
void PuzzleFlow::replaceBurst(RefPtr<ParticleEmitter>& burst, int total, float life, float endSize,
                              int z, Vec2 at) {
    if (burst) layer_.removeChild(burst.get(), true);
    burst = ParticleEmitter::create("Praticle/particle_texture6.plist");
    if (!burst) return;
    burst->setTotalParticles(total);
    burst->setLife(life);
    burst->setDuration(0.4f);
    burst->setEndSize(endSize);
    burst->setSpeed(400);
    burst->setStartSpin(1.5f);
    burst->setStartColor(Color4F(1, 1, 0, 1));
    layer_.addChild(burst, z);
    burst->setPosition(at);
}

void PuzzleFlow::startCelebration(int variant, int z) {
    endCelebration();
    celebration_ = variant == 0 ? BallEndGame::create() : BallEndGame::create(variant);
    // The next puzzle's pictures decode while the celebration runs (the scene declares them).
    if (Scene* scene = layer_.getScene())
        TextureCache::instance().lastPartBegun(scene->pictureNeeds());
    // Checked after the pictures are announced, so they are prepared even when no celebration
    // could be made.
    if (!celebration_) return;
    celebration_->setPosition(0, 0);
    layer_.addChild(celebration_, z);
}

void PuzzleFlow::endCelebration() {
    if (!celebration_) return;
    layer_.removeChild(celebration_.get(), true);
    celebration_ = nullptr;
}

// Uses the sprite's x as a clock: it moves left and fires on passing below 0, then restarts half a
// wrapWidth beyond the layer's right edge. With x 3, speed 300 and dt 0.02, x becomes -3 and
// fires; a right edge of 1000 and a width of 100 put it at 1050, 3.5 s from the next firing. The
// overshoot is dropped, and one call fires at most once.
bool PuzzleFlow::stepTimer(Sprite& timer, float speed, float dt, float wrapWidth) {
    float x = timer.getPositionX() - speed * dt;
    const bool fired = x < 0;
    if (fired) x = layer_.getBoundingBox().maxX() + wrapWidth / 2;
    timer.setPosition(x, timer.getPositionY());
    return fired;
}

// All three timers must exist here, while the two callbacks may be empty. The end callback comes
// last, after the name and sound timers have moved.
void PuzzleFlow::stepAfterWin(AfterWinTimers& t, float dt, const std::string& nameKey,
                              const std::function<void()>& animateLabel,
                              const std::function<void()>& atEnd) {
    // The end timer wraps by the sound timer's width (both are the same picture).
    const float soundWidth = t.sound->getBoundingBox().size.width;
    if (stepTimer(*t.name, t.nameSpeed, dt, t.name->getBoundingBox().size.width)) {
        playVoice(nameKey);
        if (animateLabel) animateLabel();
    }
    if (stepTimer(*t.sound, t.soundSpeed, dt, soundWidth)) {
        playAnimalSound(nameKey);
        log("%s", animalSoundFile(nameKey).c_str());
    }
    if (stepTimer(*t.end, t.endSpeed, dt, soundWidth) && atEnd) atEnd();
}

// The order matters: next_ is read after controlEndGame returns, so a button set up during that
// call is the one made visible. Both callbacks must be set, since calling an empty std::function
// throws.
void PuzzleFlow::endAfterWin(const std::function<void()>& controlEndGame,
                             const std::function<void()>& lastSound) {
    controlEndGame();
    if (next_) next_->setVisible(true);
    endCelebration();
    lastSound();
}

void PuzzleFlow::animateNameLabel(AnimatedBitmapLabel& label, int labelAnimation, float labelScale,
                                  bool swell) {
    if (!latinFont())
        label.runAction(scaleUpAndBack(labelScale));
    else if (labelAnimation != 1)
        label.animateJump(1, 10);
    else if (swell)
        label.animateInSwell(1);
    else
        label.animateInTypewriter(1);
}

// From the middle, the first firing comes sooner than later ones: in a box from 0 to 1000 at speed
// 250 it takes 2 s, whereas a wrapped timer crosses the full width. Null timers are skipped.
void PuzzleFlow::resetTimers(const AfterWinTimers& t) {
    const Rect box = layer_.getBoundingBox();
    for (Sprite* timer : {t.sound.get(), t.name.get(), t.end.get()})
        if (timer) timer->setPosition(box.midX(), box.midY());
}

// The touch is converted into the node's own space, so the unscaled content size is the right
// rectangle even when the node is moved or scaled.
bool PuzzleFlow::hitsContent(const Node& node, const Touch& touch) {
    const Vec2 p = node.convertTouchToNodeSpace(touch);
    const Size s = node.getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(p);
}

void PuzzleFlow::showEndButtons(RefPtr<Sprite> next, RefPtr<Sprite> replay, Size visible,
                                const EndButtonsLayout& layout, bool stopSoundsFirst,
                                std::function<void(Sprite*)> pressed) {
    removeEndButtons();
    next_ = std::move(next);
    replay_ = std::move(replay);
    slideInEndButtons(layer_, visible.width, visible.height, layout, next_, replay_);

    RefPtr<TouchListener> listener = TouchListener::create();
    listener->setSwallowTouches(true);
    for (Sprite* button : {next_.get(), replay_.get()}) {
        RefPtr<TouchListener> copy = refCast<TouchListener>(listener->clone());
        if (!copy) continue;
        // Returning false leaves the touch to other listeners; true claims it. Sounds stop before
        // the callback, so one started by the callback is not cut off.
        copy->onTouchBegan = [this, button, stopSoundsFirst, pressed](Touch& t) {
            if (!hitsContent(*button, t)) return false;
            // Replay takes the buttons off the layer from inside this handler.
            RefPtr<Node> keepAlive(button);
            if (stopSoundsFirst) stopVoiceAndSound();
            if (pressed) pressed(button);
            return true;
        };
        dispatcher().addListenerWithSceneGraphPriority(copy, button);
    }
}

void PuzzleFlow::removeEndButtons() {
    // Walks over pointers to the members, so that the assignment below clears replay_ and next_
    // themselves rather than copies.
    for (RefPtr<Sprite>* button : {&replay_, &next_}) {
        if (*button) layer_.removeChild(button->get(), true);
        *button = nullptr;
    }
}

// Each non-null target gets its own clone, whose handler holds that target as a plain pointer. The
// returned template is itself neither registered nor given a handler.
RefPtr<TouchListener> PuzzleFlow::addTapTargets(const std::vector<Node*>& targets,
                                                std::function<void(Node*)> tap) {
    RefPtr<TouchListener> templ = TouchListener::create();
    templ->setSwallowTouches(true);
    for (Node* target : targets) {
        if (!target) continue;
        RefPtr<TouchListener> copy = refCast<TouchListener>(templ->clone());
        if (!copy) continue;
        copy->onTouchBegan = [target, tap](Touch& t) {
            if (!hitsContent(*target, t)) return false;
            if (tap) tap(target);
            return true;
        };
        dispatcher().addListenerWithSceneGraphPriority(copy, target);
    }
    return templ;
}
