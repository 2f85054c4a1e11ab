/*
 * Turns delayed steps into one-off timers on the owner node, found again by their prefixed key.
 */
#include "core/PendingSteps.h"

#include <utility>

#include "engine/scene/Node.h"

void PendingSteps::after(const std::string& key, float seconds, std::function<void()> step,
                         IfPending ifPending) {
    // Calling an empty function would throw; returning here also leaves a pending step untouched.
    if (!step) return;
    if (ifPending == IfPending::Keep && isPending(key)) return;
    owner_.scheduleOnce([step = std::move(step)](float) { step(); }, seconds, timerKey(key));
}

void PendingSteps::cancel(const std::string& key) {
    owner_.unschedule(timerKey(key));
}

bool PendingSteps::isPending(const std::string& key) const {
    return owner_.isScheduled(timerKey(key));
}
