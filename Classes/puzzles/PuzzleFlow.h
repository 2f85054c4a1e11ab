#pragma once
// What the three puzzle scenes do alike once a picture is finished and when they leave: the
// spoken name and the animal's sound, the level-end celebration, the after-win timers, the
// next and replay buttons sliding in, the taps on the finished picture and its name, and the
// leaving guard with its pending scene change. Each scene owns one and calls it from its own
// methods; the figures that differ (speeds, layout, celebration variant) come from the scene.
#include <functional>
#include <string>
#include <vector>

#include "celebration/BallEndGame.h"
#include "core/PendingSteps.h"
#include "engine/actions/Action.h"
#include "engine/events/Events.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "puzzles/EndButtons.h"
#include "widgets/AnimatedBitmapLabel.h"

// The invisible sprites the per-frame update moves left; each step fires when its timer would
// cross x = 0 and the timer wraps past the layer's right edge.
struct AfterWinTimers {
    engine::RefPtr<engine::Sprite> name, sound, end;
    // Points per second.
    float nameSpeed = 0, soundSpeed = 0, endSpeed = 0;
};

class PuzzleFlow {
  public:
    // `layer` is the owning scene layer; it carries the flow's nodes, listeners and timers.
    explicit PuzzleFlow(engine::Node& layer) : layer_(layer), steps_(layer) {}
    PuzzleFlow(const PuzzleFlow&) = delete;
    PuzzleFlow& operator=(const PuzzleFlow&) = delete;

    // --- leaving -------------------------------------------------------------------------
    bool isLeaving() const { return leaving_; }
    // Marks the scene as leaving; false (nothing changes) when it already was, so a second
    // next or home press changes no scene.
    bool leave();
    // The keyed steps a touch must not cancel (win check, touch unlock, scene change).
    PendingSteps& steps() { return steps_; }
    const PendingSteps& steps() const { return steps_; }
    // The hand-over after an interstitial, `seconds` from now; later requests keep the first,
    // and a way out taken meanwhile (home, Back, the list button) ends it.
    void changeSceneAfter(float seconds, std::function<void()> change);
    // Replaces the running scene with `next` through a fade of `fade` seconds (none at 0,
    // through white when asked). Without a scene, logs `missing` and returns false.
    static bool replaceScene(engine::RefPtr<engine::Scene> next, float fade, bool white,
                             const std::string& missing);

    // --- voice and sound -----------------------------------------------------------------
    static int playEffect(const std::string& file);
    // The spoken name of `nameKey` (the upper-case animal name) in the current speaker folder.
    void playVoice(const std::string& nameKey);
    // "Music/CarSound/<nameKey>.mp3".
    void playAnimalSound(const std::string& nameKey);
    static std::string animalSoundFile(const std::string& nameKey);
    // Stops the voice, then the sound (the other way round with `soundFirst`).
    void stopVoiceAndSound(bool soundFirst = false);
    // A tap on the finished picture or its name: what still plays stops (once anything was
    // played) and the sound or the name plays again.
    void replayAnimalSound(const std::string& nameKey);
    void replayVoice(const std::string& nameKey);
    int voiceId() const { return voiceId_; }
    int animalSoundId() const { return animalSoundId_; }

    // --- labels --------------------------------------------------------------------------
    static bool latinFont();
    // The 0.2 s swell to `scale` + 0.1 and back that scripts without a jumping font get.
    static engine::ActionPtr scaleUpAndBack(float scale);

    // --- a correct drop ------------------------------------------------------------------
    // Replaces `burst` (taken off the layer) with the yellow sparkle of a placement: `total`
    // particles living `life` s, end size `endSize`, added at z-order `z` at `at`.
    void replaceBurst(engine::RefPtr<engine::ParticleEmitter>& burst, int total, float life,
                      float endSize, int z, engine::Vec2 at);

    // --- celebration ---------------------------------------------------------------------
    // Replaces any celebration with a new one (eggs for variant 0, bubbles for 1) at (0, 0),
    // z-order `z`.
    void startCelebration(int variant, int z);
    void endCelebration();
    BallEndGame* celebration() const { return celebration_.get(); }

    // --- after-win timers ----------------------------------------------------------------
    // Moves `timer` left by speed x dt; true when it crossed x = 0, and then it wraps to the
    // layer's right edge plus half of `wrapWidth`.
    bool stepTimer(engine::Sprite& timer, float speed, float dt, float wrapWidth);
    // One frame of the name, sound and end timers: the name timer speaks `nameKey` and runs
    // `animateLabel`, the sound timer plays the animal's sound, the end timer `atEnd`.
    void stepAfterWin(AfterWinTimers& timers, float dt, const std::string& nameKey,
                      const std::function<void()>& animateLabel,
                      const std::function<void()>& atEnd);
    // The end timer's step: the buttons come (`controlEndGame`), the next button is shown, the
    // celebration goes and the finished picture becomes tappable (`lastSound`).
    void endAfterWin(const std::function<void()>& controlEndGame,
                     const std::function<void()>& lastSound);
    // The name timer's label animation: for the Latin fonts the typewriter (or with
    // `swell` the swell) when `labelAnimation` is 1, else a jump; other scripts scale up and
    // back around `labelScale`.
    static void animateNameLabel(AnimatedBitmapLabel& label, int labelAnimation, float labelScale,
                                 bool swell);
    // Puts the timers back at the layer's centre.
    void resetTimers(const AfterWinTimers& timers);

    // --- end buttons and taps ------------------------------------------------------------
    // Slides `next` and `replay` in (removing earlier ones) and lets a touch on either call
    // `pressed` with it; with `stopSoundsFirst` a press first stops the voice and the sound.
    // Replay still works while a next press waits for its scene change, which it cannot
    // cancel (the change is a pending step, not an action).
    void showEndButtons(engine::RefPtr<engine::Sprite> next, engine::RefPtr<engine::Sprite> replay,
                        engine::Size visible, const EndButtonsLayout& layout, bool stopSoundsFirst,
                        std::function<void(engine::Sprite*)> pressed);
    void removeEndButtons();
    engine::Sprite* nextButton() const { return next_.get(); }
    engine::Sprite* replayButton() const { return replay_.get(); }
    // One swallowing listener copy per target; a touch inside a target's content calls `tap`.
    // Returns the template the copies were made from.
    engine::RefPtr<engine::TouchListener> addTapTargets(const std::vector<engine::Node*>& targets,
                                                        std::function<void(engine::Node*)> tap);
    static bool hitsContent(const engine::Node& node, const engine::Touch& touch);

  private:
    engine::Node& layer_;
    PendingSteps steps_;
    bool leaving_ = false;
    int voiceId_ = -1;
    int animalSoundId_ = -1;
    engine::RefPtr<BallEndGame> celebration_;
    engine::RefPtr<engine::Sprite> next_, replay_;
};
