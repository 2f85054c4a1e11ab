/*
 * Turns each key into a named one-off timer on the owner, so starting, cancelling and asking about
 * a step all meet at the same timer. Scene changes take the same path, but look for a change
 * already under way both when asked for and when the timer fires.
 */
#include "core/PendingSteps.h"

#include <utility>

#include "engine/app/Stage.h"
#include "engine/base/Log.h"
#include "engine/scene/Node.h"

void PendingSteps::after(const std::string& key, float seconds, std::function<void()> step,
                         IfPending ifPending) {
    // An empty step returns before the pending check, so it neither replaces nor cancels what
    // already waits under the key.
    if (!step) return;
    if (ifPending == IfPending::Keep && isPending(key)) return;
    owner_.scheduleOnce([step = std::move(step)](float) { step(); }, seconds, timerKey(key));
}

void PendingSteps::changeSceneAfter(float seconds, std::function<void()> change,
                                    IfPending ifPending) {
    if (!change) return;
    if (leaving(owner_)) return;
    // The timer belongs to the owner, so the owner is there whenever it fires.
    engine::Node* owner = &owner_;
    after(
        kSceneChange, seconds,
        [owner, change = std::move(change)] {
            if (!leaving(*owner)) change();
        },
        ifPending);
}

bool PendingSteps::leaving(const engine::Node& owner) {
    if (!engine::Stage::instance().isLeaving(owner.getScene())) return false;
    engine::log("pending scene change dropped: a change away from this scene has started");
    return true;
}

void PendingSteps::cancel(const std::string& key) {
    owner_.unschedule(timerKey(key));
}

bool PendingSteps::isPending(const std::string& key) const {
    return owner_.isScheduled(timerKey(key));
}
