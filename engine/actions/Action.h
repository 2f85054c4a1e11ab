#pragma once
// Timed actions. Built with the free functions in namespace act and run on a node with
// Node::runAction. A running action refers to its target weakly: the action manager drops
// a node's actions when the node is cleaned up or destroyed.
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
  public:
    virtual ~Action() = default;
    virtual void startWithTarget(Node* target) { target_ = target; }
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    virtual void stop() { target_ = nullptr; }
    // Fresh copy that has not started.
    virtual RefPtr<Action> clone() const = 0;
    Node* getTarget() const { return target_; }
    int getTag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

  protected:
    Node* target_ = nullptr;
    int tag_ = -1;
};

// An action with a duration; update(t) gets the eased progress 0..1.
class FiniteTimeAction : public Action {
  public:
    explicit FiniteTimeAction(float duration) : duration_(duration > 0 ? duration : 0) {}
    float getDuration() const { return duration_; }
    void startWithTarget(Node* target) override;
    void step(float dt) override { advance(dt); }
    bool isDone() const override { return done_; }
    virtual void update(float t) = 0;
    float getElapsed() const { return static_cast<float>(elapsed_); }
    // Advances by dt seconds and returns the time left over once the action has finished
    // (0 while it runs; slightly negative when it finished within the time tolerance), so
    // sequences and repeats hand the remainder on and never drift.
    virtual double advance(double dt);

    // Frame intervals are floats and never add up exactly; an action whose end is this close
    // counts as finished, so a 0.3 s delay ends on the 15th frame of 0.02 s.
    static constexpr double kTimeTolerance = 1e-4;

  protected:
    float duration_;
    double elapsed_ = 0;
    bool firstTick_ = true;
    bool done_ = false;
};

using ActionPtr = RefPtr<FiniteTimeAction>;

// Easing curves: progress 0..1 in, eased progress out.
namespace Ease {
using Fn = std::function<float(float)>;
Fn linear();
Fn in(float rate);
Fn out(float rate);
Fn inOut(float rate);
Fn sineIn();
Fn sineOut();
Fn sineInOut();
Fn backIn();
Fn backOut();
Fn bounceOut();
Fn elasticIn(float period = 0.3f);
Fn elasticOut(float period = 0.3f);
Fn elasticInOut(float period = 0.3f);
}  // namespace Ease

namespace act {
ActionPtr moveTo(float d, Vec2 p);
ActionPtr moveBy(float d, Vec2 delta);
ActionPtr scaleTo(float d, float s);
ActionPtr scaleTo(float d, float sx, float sy);
ActionPtr scaleBy(float d, float s);
ActionPtr scaleBy(float d, float sx, float sy);
ActionPtr rotateTo(float d, float degrees);
ActionPtr rotateBy(float d, float degrees);
ActionPtr fadeIn(float d);
ActionPtr fadeOut(float d);
ActionPtr fadeTo(float d, uint8_t opacity);
ActionPtr tintTo(float d, Color3B c);
ActionPtr jumpTo(float d, Vec2 p, float height, int jumps);
ActionPtr jumpBy(float d, Vec2 delta, float height, int jumps);
// Catmull-Rom style spline through points relative to the start; tension 0..1.
ActionPtr cardinalSplineBy(float d, std::vector<Vec2> points, float tension);
ActionPtr cardinalSplineTo(float d, std::vector<Vec2> points, float tension);
ActionPtr delay(float d);
ActionPtr call(std::function<void()> fn);
// The callback gets the target node.
ActionPtr callN(std::function<void(Node*)> fn);
ActionPtr sequence(std::initializer_list<ActionPtr> actions);
ActionPtr sequence(std::vector<ActionPtr> actions);
ActionPtr spawn(std::initializer_list<ActionPtr> actions);
ActionPtr spawn(std::vector<ActionPtr> actions);
ActionPtr repeat(const ActionPtr& a, int times);
RefPtr<Action> repeatForever(const ActionPtr& a);
ActionPtr show();
ActionPtr hide();
ActionPtr toggleVisibility();
ActionPtr place(Vec2 p);
ActionPtr removeSelf();
ActionPtr ease(const ActionPtr& a, Ease::Fn curve);
ActionPtr elasticIn(const ActionPtr& a, float period = 0.3f);
ActionPtr elasticOut(const ActionPtr& a, float period = 0.3f);
ActionPtr elasticInOut(const ActionPtr& a, float period = 0.3f);
}  // namespace act

}  // namespace engine
