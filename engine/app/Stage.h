#pragma once
// The running scene and the frame loop. One stage per process (Stage::instance()); it owns
// the scheduler, the action manager and the event dispatcher. A frame:
//   1. main-thread queue, frame hooks (HTTP polling, audio),
//   2. scheduler (node updates, timers), 3. actions, 4. physics of the running scene,
//   5. pending scene replacement / transition progress.
// Drawing is separate: buildDrawList() visits the running scene (and a transition's scenes).
#include <functional>
#include <memory>
#include <vector>

#include "engine/actions/ActionManager.h"
#include "engine/app/Scheduler.h"
#include "engine/app/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/NodeServices.h"
#include "engine/scene/Scene.h"

namespace engine {

// The nodes' services (NodeServices) are the stage's scheduler, action manager and event
// dispatcher; the stage installs itself for nodes not yet in a scene and gives itself to
// every scene it runs.
class Stage : public NodeServices {
  public:
    static Stage& instance();
    // Drops the scene, every listener, action and timer (tests start from a clean stage).
    void reset();

    View* getView() const { return view_.get(); }
    void setView(std::unique_ptr<View> v);
    Size getVisibleSize() const override;
    Vec2 getVisibleOrigin() const;
    Size getWinSize() const { return getVisibleSize(); }

    void runWithScene(const RefPtr<Scene>& scene);
    // Takes effect at the end of the current frame, or at once when neither a frame nor an
    // event handler is running (a handler's scene must outlive the handler).
    // A TransitionScene (see Transition.h) runs its effect first.
    void replaceScene(const RefPtr<Scene>& scene);
    Scene* getRunningScene() const { return running_.get(); }
    bool isInTransition() const;
    // True from the moment a change away from `scene` is asked for until the scene is gone
    // (also while a transition fades it out): whatever it still has pending must not start a
    // second change.
    bool isLeaving(const Scene* scene) const;

    // A scene drawn in place of the running one, laid out for the screen as it is now (a
    // notice that the screen has a shape the game cannot be played in). While it is set, the
    // running scene is not drawn, and the programs send it no input; the running scene itself
    // is untouched (the application decides whether to stop the frames meanwhile). Null clears.
    void setCoverScene(const RefPtr<Scene>& cover);
    Scene* getCoverScene() const { return cover_.get(); }

    void setAnimationInterval(double seconds) { interval_ = seconds; }
    double getAnimationInterval() const { return interval_; }
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }

    Scheduler& getScheduler() { return scheduler_; }
    ActionManager& getActionManager() { return actions_; }
    EventDispatcher& getEventDispatcher() { return dispatcher_; }

    // One frame of dt seconds. Does nothing while the animation is stopped (returns false).
    bool mainLoop(float dt);
    // Functions run at the start of every frame (HTTP polling, audio updates).
    int addFrameHook(std::function<void(float)> fn);
    void removeFrameHook(int id);

    // Frames and time stepped since start.
    uint64_t totalFrames() const { return frames_; }
    double elapsedTime() const { return elapsed_; }

    void buildDrawList(DrawList& list);

    // Asks the program to end (the platform decides how).
    void end();

    // --- NodeServices ----------------------------------------------------------------------
    void scheduleUpdate(Node* target, int priority) override;
    void unscheduleUpdate(Node* target) override;
    void schedule(std::function<void(float)> fn, Node* target, float interval, int repeat,
                  float delay, const std::string& key) override;
    void unschedule(const std::string& key, Node* target) override;
    void unscheduleAllForTarget(Node* target) override;
    bool isScheduled(const std::string& key, Node* target) const override;
    void addAction(const RefPtr<Action>& action, Node* target, bool paused) override;
    void removeAllActionsFromTarget(Node* target) override;
    void removeAction(Action* action) override;
    void removeActionByTag(int tag, Node* target) override;
    Action* getActionByTag(int tag, Node* target) const override;
    int getNumberOfRunningActionsInTarget(Node* target) const override;
    void pauseTarget(Node* target) override;
    void resumeTarget(Node* target) override;
    void pauseListenersForNode(Node* node) override;
    void resumeListenersForNode(Node* node) override;
    void removeListenersForNode(Node* node) override;

  private:
    Stage();
    ~Stage() override = default;
    void setNextScene();
    void finishTransition();
    // A purge of unused pictures asked for while a scene change is on its way finds the
    // outgoing scene still holding its pictures; it is done again once that scene is gone.
    void purgeAfterChange();
    // The view draws the area the scene on show was laid out for.
    void updateShownSize();
    unsigned purgeMark_ = 0;  // the texture cache's purge count when the change was asked

    std::unique_ptr<View> view_;
    RefPtr<Scene> running_;
    RefPtr<Scene> next_;
    RefPtr<Scene> cover_;
    Scheduler scheduler_;
    ActionManager actions_;
    EventDispatcher dispatcher_;
    std::vector<std::pair<int, std::function<void(float)>>> hooks_;
    int nextHookId_ = 1;
    double interval_ = 1.0 / 60;
    bool animating_ = true;
    bool displayStats_ = false;
    bool inFrame_ = false;
    uint64_t frames_ = 0;
    double elapsed_ = 0;
};

}  // namespace engine
