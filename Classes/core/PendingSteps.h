#pragma once
// The one home of the steps a scene relies on later: a scene change waiting for its delay,
// the end of a touch lock, a win check. Touch handlers stop all of a layer's actions, so such
// a step must not be an action; here each is a keyed one-off timer on the scheduler, which
// ends early only through cancel() or the owner's cleanup (its scene leaving the stage).
// A scene change that has started (a home button, the Back key) also ends every pending scene
// change of the scene it leaves: the first change asked for is the one the child sees.
#include <functional>
#include <string>

namespace engine {
class Node;
}

class PendingSteps {
  public:
    // What a new step does to one already pending under its key.
    enum class IfPending {
        Replace,  // the new step, with its own delay, takes the old one's place
        Keep,     // the old step stays as it was and the new one is dropped
    };

    // The key of a scene's own pending hand-over to the next scene.
    static constexpr const char* kSceneChange = "sceneChange";

    // `owner` carries the timers (they pause and resume with it) and outlives this object.
    explicit PendingSteps(engine::Node& owner) : owner_(owner) {}
    PendingSteps(const PendingSteps&) = delete;
    PendingSteps& operator=(const PendingSteps&) = delete;

    // Runs `step` once, `seconds` of game time from now.
    void after(const std::string& key, float seconds, std::function<void()> step,
               IfPending ifPending = IfPending::Replace);
    // The owner's hand-over to the next scene under kSceneChange, `seconds` from now. It is
    // dropped (logged) when a change away from the owner's scene has started before it runs,
    // or before it is asked for.
    void changeSceneAfter(float seconds, std::function<void()> change,
                          IfPending ifPending = IfPending::Replace);
    void cancel(const std::string& key);
    // True from after() until the step has run or was cancelled.
    bool isPending(const std::string& key) const;

  private:
    // True (logged) when a change away from `owner`'s scene has started.
    static bool leaving(const engine::Node& owner);
    static std::string timerKey(const std::string& key) { return "pending:" + key; }
    engine::Node& owner_;
};
