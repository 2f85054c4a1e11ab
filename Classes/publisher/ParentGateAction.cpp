/*
 * Turns the stored choice into one direct goTo* step of StoreLinks, because its open* operations
 * would ask for the gate a second time.
 */
#include "publisher/ParentGateAction.h"

#include "BuildSettings.h"
#include "publisher/ParentGate.h"
#include "publisher/StoreLinks.h"

void ParentGateAction::set(ActionAfterOkParentGate action, std::string first, std::string second) {
    _action = action;
    _firstText = std::move(first);
    _secondText = std::move(second);
}

// The callback keeps a pointer to this object, so the object must outlive the gate on screen.
void ParentGateAction::run(std::function<void()> afterAction) {
    // The action is read when the gate is passed, as the last set() left it.
    ParentGate::show([this, afterAction = std::move(afterAction)] {
        switch (_action) {
            case OpenStorePage:
                _links.goToStorePage(_firstText);
                break;
            case OpenMoreGames:
                _links.goToMoreGames();
                break;
            case ShareGame:
                _links.goToShare(ap::settings::shareLink);
                break;
        }
        if (afterAction) afterAction();
    });
}
