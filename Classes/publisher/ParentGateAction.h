#pragma once
// One way out chosen ahead of the parental gate (the more-games panel picks a store page) and
// run once the gate is passed. The choice stays after a run, so a second run asks again and
// repeats it.
#include <functional>
#include <string>

class StoreLinks;

// What runActionAfterParentGate does once the parental gate has been passed.
enum ActionAfterOkParentGate {
    OpenStorePage = 0,  // openAppOnStore with the first and second texts
    OpenMoreGames = 1,  // openMoreGame
    ShareGame = 2,      // share the game's share link
};

class ParentGateAction {
  public:
    // `links` opens the chosen way out; it outlives this object.
    explicit ParentGateAction(StoreLinks& links) : _links(links) {}

    // Replaces the earlier choice.
    void set(ActionAfterOkParentGate action, std::string first, std::string second);
    // Shows the gate; once passed, runs the choice as it stands then, and `afterAction` after it.
    void run(std::function<void()> afterAction);

  private:
    StoreLinks& _links;
    std::string _firstText;
    std::string _secondText;
    ActionAfterOkParentGate _action = OpenStorePage;
};
