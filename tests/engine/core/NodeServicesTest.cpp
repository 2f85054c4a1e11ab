/*
 * Checks that a node sends its action, timer, pause and listener requests to the services set on
 * the scene it entered, and that a layer outside such a scene takes its size from the stage. The
 * recorder turns requests into words in one list, so the first test clears the list, drives the
 * node and compares what arrived and in which order. The stage is a singleton, so that test resets
 * it before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreFixture.h"
#include "engine/actions/Action.h"

using namespace engine;

namespace {

// Services that only write down what a node asked of them.
class RecordingServices : public NodeServices {
  public:
    std::vector<std::string> calls;
    void note(const char* what) { calls.push_back(what); }

    void scheduleUpdate(Node*, int) override { note("scheduleUpdate"); }
    void unscheduleUpdate(Node*) override { note("unscheduleUpdate"); }
    void schedule(std::function<void(float)>, Node*, float, int, float,
                  const std::string&) override {
        note("schedule");
    }
    void unschedule(const std::string&, Node*) override { note("unschedule"); }
    void unscheduleAllForTarget(Node*) override { note("unscheduleAll"); }
    // The const queries answer as if nothing were scheduled or running, and leave no entry in
    // calls.
    bool isScheduled(const std::string&, Node*) const override { return false; }
    // The flag picks the word, so a plain "addAction" in the list also shows that paused was
    // false.
    void addAction(const RefPtr<Action>&, Node*, bool paused) override {
        note(paused ? "addAction paused" : "addAction");
    }
    void removeAllActionsFromTarget(Node*) override { note("removeAllActions"); }
    void removeAction(Action*) override { note("removeAction"); }
    void removeActionByTag(int, Node*) override { note("removeActionByTag"); }
    Action* getActionByTag(int, Node*) const override { return nullptr; }
    int getNumberOfRunningActionsInTarget(Node*) const override { return 0; }
    void pauseTarget(Node*) override { note("pause"); }
    void resumeTarget(Node*) override { note("resume"); }
    void pauseListenersForNode(Node*) override { note("pauseListeners"); }
    void resumeListenersForNode(Node*) override { note("resumeListeners"); }
    void removeListenersForNode(Node*) override { note("removeListeners"); }
    Size getVisibleSize() const override { return Size(100, 50); }
};

}  // namespace

TEST(NodeServices, ANodeUsesTheServicesOfTheSceneItEntered) {
    Stage::instance().reset();
    // Declared outside the block so that it outlives the scene and node, which still call it while
    // they are torn down.
    RecordingServices services;
    {
        RefPtr<Scene> scene = Scene::create();
        scene->setServices(&services);
        // The stage does not run this scene, so it is entered by hand before the child is added.
        scene->onEnter();
        RefPtr<Node> node = Node::create();
        scene->addChild(node);
        services.calls.clear();

        node->runAction(act::delay(1));
        node->scheduleOnce([](float) {}, 1, "later");
        node->pause();
        // Three calls on the node give five requests, because one call may need more than one
        // service.
        EXPECT_EQ(services.calls, (std::vector<std::string>{"addAction", "schedule", "resume",
                                                            "pause", "pauseListeners"}));
        // Nothing reached the stage's own managers.
        EXPECT_EQ(
            Stage::instance().getActionManager().getNumberOfRunningActionsInTarget(node.get()), 0);
        services.calls.clear();
        scene->removeChild(node.get());
        // The scene gave up its reference in removeChild, so this drops the last one; after
        // removal and destruction, removeListeners has to be the final request.
        node = nullptr;
        EXPECT_EQ(services.calls.back(), "removeListeners");
        scene->onExit();
        scene->setServices(nullptr);
    }
    Stage::instance().reset();
}

TEST(NodeServices, ScenesAndLayersFillTheVisibleSizeOfTheInstalledStage) {
    EXPECT_EQ(NodeServices::installed(), &Stage::instance());
    RefPtr<Layer> layer = Layer::create();
    EXPECT_EQ(layer->getContentSize().width, Stage::instance().getVisibleSize().width);
    EXPECT_EQ(layer->getContentSize().height, Stage::instance().getVisibleSize().height);
}
