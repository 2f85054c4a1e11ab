/*
 * Switches between scenes, steps the running one frame by frame, and passes node requests on to
 * the scheduler, action manager and dispatcher. A scene change is first parked in next_ and then
 * applied by setNextScene, at once or near the end of mainLoop, so a scene is not torn down by
 * replaceScene while its own code may be executing. With a transition, running_ holds the
 * TransitionScene itself until finishTransition puts the scene it returns in its place. A cover
 * scene sits beside this: it takes over drawing and the shown size but leaves running_ alone.
 */
#include "engine/app/Stage.h"

#include "engine/app/Transition.h"
#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/base/Platform.h"
#include "engine/scene/TextureCache.h"

namespace engine {

Stage& Stage::instance() {
    // Never destroyed: nodes released during static destruction still find their managers.
    static Stage* stage = new Stage();
    return *stage;
}

namespace {
// Nodes made before anything asked for the stage still find its services.
[[maybe_unused]] const bool kStageInstalled = (Stage::instance(), true);
}  // namespace

Stage::Stage() : view_(std::make_unique<View>()) {
    view_->setFrameSize(1334, 750);
    view_->setDesignResolutionSize(1334, 750, ResolutionPolicy::FixedWidth);
    NodeServices::install(this);
    // The dispatcher gets a function rather than a scene, so it sees whichever scene is running at
    // the time it asks, including a transition.
    dispatcher_.setSceneSource([this] { return running_.get(); });
}

void Stage::reset() {
    next_ = nullptr;
    if (cover_ && cover_->isRunning()) cover_->onExit();
    cover_ = nullptr;
    // running_ is emptied before onExit, so code run by the exit finds no running scene. Frame
    // hooks, the view and the animation interval survive a reset.
    RefPtr<Scene> old = std::move(running_);
    running_ = nullptr;
    if (old && old->isRunning()) old->onExit();
    old = nullptr;
    dispatcher_.removeAllListeners();
    dispatcher_.setEnabled(true);
    actions_.removeAllActions();
    scheduler_.unscheduleAll();
    frames_ = 0;
    elapsed_ = 0;
    animating_ = true;
    inFrame_ = false;
    updateShownSize();
}

// Null keeps the present view. The shown size is sent again because a new view has not been told
// it yet.
void Stage::setView(std::unique_ptr<View> v) {
    if (v) view_ = std::move(v);
    updateShownSize();
}

void Stage::updateShownSize() {
    Scene* shown = cover_ ? cover_.get() : running_.get();
    view_->setShownSize(shown ? shown->getContentSize() : Size());
}

void Stage::setCoverScene(const RefPtr<Scene>& cover) {
    if (cover == cover_) return;
    RefPtr<Scene> old = std::move(cover_);
    cover_ = cover;
    // A cover that is not running gets neither call, so onExit stays paired with an earlier
    // onEnter.
    if (old && old->isRunning()) {
        old->onExit();
        old->cleanupSubtree();
    }
    if (cover_) {
        // A finger down when the notice came is let go: the scene sees it cancelled.
        const bool enabled = dispatcher_.isEnabled();
        dispatcher_.setEnabled(false);
        dispatcher_.setEnabled(enabled);
        cover_->setServices(this);
        if (!cover_->isRunning()) cover_->onEnter();
    }
    updateShownSize();
}

Size Stage::getVisibleSize() const {
    return view_->getVisibleSize();
}

Vec2 Stage::getVisibleOrigin() const {
    return view_->getVisibleOrigin();
}

void Stage::runWithScene(const RefPtr<Scene>& scene) {
    if (!scene) {
        log("Stage: runWithScene with a null scene ignored");
        return;
    }
    if (running_) {
        replaceScene(scene);
        return;
    }
    // With no running scene there is nothing to tear down, so the change is applied at once, even
    // inside a frame.
    next_ = scene;
    setNextScene();
}

void Stage::replaceScene(const RefPtr<Scene>& scene) {
    if (!scene) {
        log("Stage: replaceScene with a null scene ignored");
        return;
    }
    // Only the first request of a change sets the mark. If the count is 4 then, rises to 5, and a
    // second request comes, the mark stays 4 and the purge is still repeated later.
    if (!next_ && !isInTransition()) purgeMark_ = TextureCache::instance().purgeCount();
    // A later request overwrites one still pending, so the last scene asked for wins.
    next_ = scene;
    // Inside a frame or an event handler the old scene may be on the call stack: wait.
    if (!inFrame_ && !dispatcher_.isDispatching()) setNextScene();
}

bool Stage::isInTransition() const {
    return dynamic_cast<TransitionScene*>(running_.get()) != nullptr;
}

// With a transition from A to B running, A is leaving at once. B is leaving only if next_ holds
// something other than B or a transition into B.
bool Stage::isLeaving(const Scene* scene) const {
    if (!scene) return false;
    const auto* tr = dynamic_cast<const TransitionScene*>(running_.get());
    if (tr && tr->outScene() == scene) return true;
    // A change asked for during a transition cuts it short: its incoming scene goes too.
    const Scene* current = tr ? tr->inScene() : running_.get();
    if (!next_ || current != scene) return false;
    // Asked to replace itself, the scene stays (setNextScene ignores that).
    const auto* incoming = dynamic_cast<const TransitionScene*>(next_.get());
    return next_.get() != scene && !(incoming && incoming->inScene() == scene);
}

void Stage::finishTransition() {
    // This reference keeps the transition alive while running_ is overwritten below.
    RefPtr<TransitionScene> tr(dynamic_cast<TransitionScene*>(running_.get()));
    if (!tr) return;
    running_ = tr->finish();
    dispatcher_.setEnabled(true);
    updateShownSize();
    purgeAfterChange();
}

void Stage::purgeAfterChange() {
    TextureCache& cache = TextureCache::instance();
    if (cache.purgeCount() != purgeMark_) cache.removeUnusedTextures();
    // Read again after the purge, so that a count raised by the purge itself is not taken for a
    // new request.
    purgeMark_ = cache.purgeCount();
}

void Stage::setNextScene() {
    // next_ is emptied before any scene callback runs: a replaceScene made in onEnter during a
    // frame stays pending until the next frame instead of being lost.
    RefPtr<Scene> next = std::move(next_);
    next_ = nullptr;
    if (!next) return;
    if (isInTransition()) finishTransition();  // a new change cuts a running effect short
    RefPtr<Scene> old = running_;
    auto* incoming = dynamic_cast<TransitionScene*>(next.get());
    if (next == old || (incoming && old && incoming->inScene() == old.get())) {
        // Exiting and cleaning up the scene that is meant to stay would strip it bare.
        log("Stage: the running scene cannot replace itself; ignored");
        return;
    }
    next->setServices(this);
    // What the two scenes declared of their pictures (Scene::pictureNeeds): the old one's
    // releases, the new one's pictures ahead; those decoded for the scene just built and not
    // taken by it go.
    {
        const Scene* leaving = old.get();  // a transition cut short has finished above
        // For a transition, the needs that count are those of the scene it brings in, not those of
        // the transition object.
        const Scene* entering = incoming ? incoming->inScene() : next.get();
        static const PictureNeeds kNone;
        TextureCache::instance().sceneChanged(leaving ? &leaving->pictureNeeds() : nullptr,
                                              entering ? entering->pictureNeeds() : kNone);
    }
    if (auto* tr = incoming) {
        // Input stays off for the length of the effect; finishTransition turns it on again. The
        // old scene is handed to the transition without being exited here.
        dispatcher_.setEnabled(false);
        if (old) old->onExitTransitionDidStart();
        running_ = next;
        updateShownSize();
        tr->start(old);
        return;
    }
    if (old && old->isRunning()) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanupSubtree();
    }
    // Set before onEnter, so code run on entry already finds the new scene as the running one.
    running_ = next;
    updateShownSize();
    if (old) {
        // The last reference held here must go before the purge, or the old scene's pictures would
        // still count as used.
        old = nullptr;
        purgeAfterChange();
    }
    if (!next->isRunning()) next->onEnter();
    next->onEnterTransitionDidFinish();
}

bool Stage::mainLoop(float dt) {
    // While stopped, the main-thread queue is not drained and the frame count and elapsed time
    // stand still.
    if (!animating_) return false;
    // Until this is cleared, replaceScene only records the request; the call near the end of the
    // frame applies it.
    inFrame_ = true;
    drainMainThreadQueue();
    if (!hooks_.empty()) {
        // The copy is walked, but each id is looked up in the real list first. If hook 1 removes
        // hook 2 and adds hook 3, hook 2 is skipped and hook 3 first runs in the next frame.
        auto hooks = hooks_;  // a hook may add or remove hooks
        for (auto& [id, fn] : hooks) {
            bool live = false;
            for (auto& h : hooks_) live = live || h.first == id;
            if (live) fn(dt);
        }
    }
    scheduler_.update(dt);
    actions_.update(dt);
    if (running_) {
        // The extra reference keeps the scene alive through the step even if running_ changes
        // during it.
        RefPtr<Scene> scene = running_;
        scene->stepPhysics(dt);
    }
    if (auto* tr = dynamic_cast<TransitionScene*>(running_.get())) {
        tr->advance(dt);
        // Finishing comes before the pending change, so a scene asked for in this same frame
        // replaces the one the transition has just brought in.
        if (tr->finished()) finishTransition();
    }
    if (next_) setNextScene();
    inFrame_ = false;
    ++frames_;
    elapsed_ += dt;
    return true;
}

int Stage::addFrameHook(std::function<void(float)> fn) {
    // Ids count up and are not handed out again, so removing an old id cannot hit a newer hook.
    const int id = nextHookId_++;
    hooks_.emplace_back(id, std::move(fn));
    return id;
}

void Stage::removeFrameHook(int id) {
    for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
        if (it->first == id) {
            hooks_.erase(it);
            return;
        }
    }
}

void Stage::buildDrawList(DrawList& list) {
    // Cleared first, so with neither a cover nor a running scene the list ends up empty.
    list.clear();
    if (cover_)
        cover_->visit(list, AffineTransform::identity(), false);
    else if (running_)
        running_->visit(list, AffineTransform::identity(), false);
}

// --- NodeServices: the stage's managers ------------------------------------------------------

void Stage::scheduleUpdate(Node* target, int priority) {
    scheduler_.scheduleUpdate(target, priority);
}
void Stage::unscheduleUpdate(Node* target) {
    scheduler_.unscheduleUpdate(target);
}
void Stage::schedule(std::function<void(float)> fn, Node* target, float interval, int repeat,
                     float delay, const std::string& key) {
    scheduler_.schedule(std::move(fn), target, interval, repeat, delay, key);
}
void Stage::unschedule(const std::string& key, Node* target) {
    scheduler_.unschedule(key, target);
}
void Stage::unscheduleAllForTarget(Node* target) {
    scheduler_.unscheduleAllForTarget(target);
}
bool Stage::isScheduled(const std::string& key, Node* target) const {
    return scheduler_.isScheduled(key, target);
}
void Stage::addAction(const RefPtr<Action>& action, Node* target, bool paused) {
    actions_.addAction(action, target, paused);
}
void Stage::removeAllActionsFromTarget(Node* target) {
    actions_.removeAllActionsFromTarget(target);
}
void Stage::removeAction(Action* action) {
    actions_.removeAction(action);
}
void Stage::removeActionByTag(int tag, Node* target) {
    actions_.removeActionByTag(tag, target);
}
Action* Stage::getActionByTag(int tag, Node* target) const {
    return actions_.getActionByTag(tag, target);
}
int Stage::getNumberOfRunningActionsInTarget(Node* target) const {
    return actions_.getNumberOfRunningActionsInTarget(target);
}
// Stops both actions and scheduled work; listeners are not touched and have their own pause call.
void Stage::pauseTarget(Node* target) {
    actions_.pauseTarget(target);
    scheduler_.pauseTarget(target);
}
void Stage::resumeTarget(Node* target) {
    actions_.resumeTarget(target);
    scheduler_.resumeTarget(target);
}
void Stage::pauseListenersForNode(Node* node) {
    dispatcher_.pauseListenersForNode(node);
}
void Stage::resumeListenersForNode(Node* node) {
    dispatcher_.resumeListenersForNode(node);
}
void Stage::removeListenersForNode(Node* node) {
    dispatcher_.removeListenersForNode(node);
}

void Stage::end() {
    platform().endApplication();
}

}  // namespace engine
