/*
 * Drives timed changes to scene nodes: movement, scale, rotation, fades, tints, jumps, splines,
 * callbacks, and the combinations built from them. A finite action is started on a node and then
 * advanced by seconds; the base class turns elapsed time into a progress value, and update()
 * writes the matching state to the node. Sequences, spawns and repeats override advance() instead,
 * so that time one child leaves unused can flow on to whatever follows. Easing bypasses the
 * child's clock and feeds it bent progress directly. The concrete classes are local to this unit,
 * so callers build them through the act functions. Running state lives in the action objects
 * themselves, and starting one again resets it.
 */
#include "engine/actions/Action.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979323846f;

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Rounds to the nearest byte and clamps, because easing curves can push progress outside 0 to 1.
// At 0.5 backOut gives about 1.088, so a fade from 0 to 255 computes about 277; that is stored as
// 255 instead of wrapping to 21.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
}  // namespace

// Clears the clock and the done flag, which is what lets Repeat and RepeatForever run one child
// object again and again. Overrides call this first and then read the node's starting state.
void FiniteTimeAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    firstTick_ = true;
    done_ = false;
}

// Consumes dt and returns the part not needed. With a duration of 0.5 and 0.45 already elapsed, a
// step of 0.1 finishes the action and returns 0.05. An action that is already done uses nothing
// and hands back the whole dt.
double FiniteTimeAction::advance(double dt) {
    if (done_) return dt;
    firstTick_ = false;
    elapsed_ += dt;
    double left = 0;
    // A step that ends within the tolerance of the duration counts as finished, so rounding does
    // not cost an extra frame. The leftover can then be slightly negative, which charges the tiny
    // shortfall to the next action.
    if (elapsed_ >= duration_ - kTimeTolerance) {
        left = elapsed_ - duration_;
        elapsed_ = duration_;
        done_ = true;
    }
    // A zero duration goes straight to full progress, avoiding a division by zero. The lower clamp
    // covers an action whose first step was a slightly negative leftover.
    const double t = duration_ > 0 ? std::clamp(elapsed_ / duration_, 0.0, 1.0) : 1.0;
    // The final update gets exactly 1, so the end value doesn't depend on frame timing. Only a
    // local is read afterwards, since update() may run a callback that stops this action.
    update(done_ ? 1.0f : static_cast<float>(t));
    return left;
}

// --- easing --------------------------------------------------------------------------------

namespace Ease {
Fn linear() {
    return [](float t) { return t; };
}
// Power curve: with rate 2, progress 0.5 becomes 0.25, so rates above 1 start slowly.
Fn in(float rate) {
    return [rate](float t) { return std::pow(t, rate); };
}
// Inverse function of in() for the same rate, not its mirror image: with rate 2, 0.25 becomes 0.5.
Fn out(float rate) {
    return [rate](float t) { return std::pow(t, 1.0f / rate); };
}
// Doubles t so each half runs its own power curve, the second mirrored. With rate 2, 0.25 gives
// 0.125 and 0.75 gives 0.875; the halves meet at 0.5.
Fn inOut(float rate) {
    return [rate](float t) {
        t *= 2;
        if (t < 1) return 0.5f * std::pow(t, rate);
        return 1.0f - 0.5f * std::pow(2.0f - t, rate);
    };
}
// The first quarter of a cosine wave, slow at the start: 0.5 gives about 0.29, where sineOut gives
// about 0.71.
Fn sineIn() {
    return [](float t) { return 1.0f - std::cos(t * kPi / 2); };
}
Fn sineOut() {
    return [](float t) { return std::sin(t * kPi / 2); };
}
Fn sineInOut() {
    return [](float t) { return -0.5f * (std::cos(kPi * t) - 1.0f); };
}
// Goes below zero before rising, to about -0.088 at t = 0.5, so the eased action must accept
// negative progress.
Fn backIn() {
    return [](float t) {
        const float s = 1.70158f;
        return t * t * ((s + 1) * t - s);
    };
}
// Mirror image of backIn: shifting t to the range -1 to 0 makes the curve pass 1 (about 1.088 at t
// = 0.5) and come back to end on it.
Fn backOut() {
    return [](float t) {
        const float s = 1.70158f;
        t -= 1;
        return t * t * ((s + 1) * t + s) + 1;
    };
}
// Four parabolas of equal steepness that all reach 1 where they join. As 7.5625 is 2.75 squared,
// the first arc hits 1 at t = 1/2.75; the later ones dip to 0.75, 0.9375 and 0.984375 at their
// middles. Changing one constant alone opens a jump at a joint.
Fn bounceOut() {
    return [](float t) {
        if (t < 1 / 2.75f) return 7.5625f * t * t;
        if (t < 2 / 2.75f) {
            t -= 1.5f / 2.75f;
            return 7.5625f * t * t + 0.75f;
        }
        if (t < 2.5f / 2.75f) {
            t -= 2.25f / 2.75f;
            return 7.5625f * t * t + 0.9375f;
        }
        t -= 2.625f / 2.75f;
        return 7.5625f * t * t + 0.984375f;
    };
}
// A sine wave whose swing grows by powers of two towards the end. A period of zero or less is
// replaced, since the formula divides by it.
Fn elasticIn(float period) {
    if (period <= 0) period = 0.3f;
    return [period](float t) {
        // The ends are pinned because the wave is not exactly 0 at the start: its amplitude there
        // is still 2^-10.
        if (t <= 0 || t >= 1) return t <= 0 ? 0.0f : 1.0f;
        const float s = period / 4;
        t -= 1;
        return -std::pow(2.0f, 10 * t) * std::sin((t - s) * 2 * kPi / period);
    };
}
// The same wave as elasticIn but decaying around 1. The quarter-period shift s makes the sine -1
// at t = 0, so the curve begins at 0; at the far end the pin removes the last small ripple.
Fn elasticOut(float period) {
    if (period <= 0) period = 0.3f;
    return [period](float t) {
        if (t <= 0 || t >= 1) return t <= 0 ? 0.0f : 1.0f;
        const float s = period / 4;
        return std::pow(2.0f, -10 * t) * std::sin((t - s) * 2 * kPi / period) + 1;
    };
}
// Remaps t to -1 to 1, growing the wave in the first half and damping it in the second. Both
// branches give 0.5 at the middle, so the halves join without a step.
Fn elasticInOut(float period) {
    if (period <= 0) period = 0.3f * 1.5f;
    return [period](float t) {
        if (t <= 0 || t >= 1) return t <= 0 ? 0.0f : 1.0f;
        t = t * 2 - 1;
        const float s = period / 4;
        if (t < 0) return -0.5f * std::pow(2.0f, 10 * t) * std::sin((t - s) * 2 * kPi / period);
        return std::pow(2.0f, -10 * t) * std::sin((t - s) * 2 * kPi / period) * 0.5f + 1;
    };
}
}  // namespace Ease

// --- interval actions ----------------------------------------------------------------------

namespace {

// Relative moves compose: each step adds only its own share, so two moveBys running at once
// (or a move plus code that sets the position) add up.
class MoveBy : public FiniteTimeAction {
  public:
    MoveBy(float d, Vec2 delta) : FiniteTimeAction(d), delta_(delta) {}
    void startWithTarget(Node* t) override {
        FiniteTimeAction::startWithTarget(t);
        // prev_ begins at the current position so that the first update sees no outside movement.
        start_ = prev_ = t->getPosition();
    }
    // Whatever moved the node since the last update is the difference from prev_, and it is added
    // to start_. For a move of 100 at t = 0.5 the node is at 50; if other code puts it at 60,
    // start_ becomes 10 and t = 0.6 gives 70. prev_ must hold exactly what is written to the node,
    // or the difference would be counted again.
    void update(float t) override {
        if (!target_) return;
        start_ += target_->getPosition() - prev_;
        prev_ = start_ + delta_ * t;
        target_->setPosition(prev_);
    }
    // Clones carry the parameters but not the progress, so a copy has to be started before it is
    // stepped. The other clone() methods here follow the same rule.
    RefPtr<Action> clone() const override { return RefPtr<Action>(new MoveBy(duration_, delta_)); }

  protected:
    Vec2 delta_, start_, prev_;
};

// Turns a destination into a relative move at start time, so it leaves from wherever the node is
// then, not from where it was when the action was built.
class MoveTo : public MoveBy {
  public:
    MoveTo(float d, Vec2 end) : MoveBy(d, {}), end_(end) {}
    void startWithTarget(Node* t) override {
        MoveBy::startWithTarget(t);
        // start_ changes only when update() notices outside movement, so comparing it with this
        // copy tells whether the node was disturbed during the run.
        origin_ = start_;
        delta_ = end_ - start_;
    }
    void update(float t) override {
        MoveBy::update(t);
        // Land exactly on the destination unless something else moved the node meanwhile.
        if (target_ && t >= 1 && start_ == origin_) {
            target_->setPosition(end_);
            // Keeps prev_ equal to the node's position, so a further update would not mistake the
            // snap for outside movement.
            prev_ = end_;
        }
    }
    RefPtr<Action> clone() const override { return RefPtr<Action>(new MoveTo(duration_, end_)); }

  private:
    Vec2 end_, origin_;
};

// Writes absolute values between the scales read at start, so changes other code makes to the
// scale during the run are overwritten, unlike with MoveBy.
class ScaleTo : public FiniteTimeAction {
  public:
    ScaleTo(float d, float sx, float sy, bool relative)
        : FiniteTimeAction(d), sx_(sx), sy_(sy), relative_(relative) {}
    void startWithTarget(Node* t) override {
        FiniteTimeAction::startWithTarget(t);
        fromX_ = t->getScaleX();
        fromY_ = t->getScaleY();
        // A relative scale multiplies what the node has at start, so repeating a factor of 1.5
        // from 1 gives 1.5 and then 2.25.
        toX_ = relative_ ? fromX_ * sx_ : sx_;
        toY_ = relative_ ? fromY_ * sy_ : sy_;
    }
    void update(float t) override {
        if (!target_) return;
        if (t >= 1)
            target_->setScale(toX_, toY_);
        else
            target_->setScale(lerp(fromX_, toX_, t), lerp(fromY_, toY_, t));
    }
    RefPtr<Action> clone() const override {
        return RefPtr<Action>(new ScaleTo(duration_, sx_, sy_, relative_));
    }

  private:
    float sx_, sy_;
    bool relative_;
    float fromX_ = 1, fromY_ = 1, toX_ = 1, toY_ = 1;
};

class RotateTo : public FiniteTimeAction {
  public:
    RotateTo(float d, float deg, bool relative)
        : FiniteTimeAction(d), deg_(deg), relative_(relative) {}
    void startWithTarget(Node* t) override {
        FiniteTimeAction::startWithTarget(t);
        from_ = t->getRotation();
        if (relative_) {
            // Relative turns are not folded: 720 degrees makes two full turns.
            diff_ = deg_;
        } else {
            // The short way round, from the start angle folded into one turn.
            from_ = std::fmod(from_, 360.0f);
            // From 350 to 10 the difference is -340, which becomes 20, so the node ends at 370:
            // the same direction as 10, but not the same number. A difference of exactly 180 or
            // -180 keeps its sign.
            diff_ = deg_ - from_;
            diff_ = std::fmod(diff_, 360.0f);
            if (diff_ > 180) diff_ -= 360;
            if (diff_ < -180) diff_ += 360;
        }
    }
    void update(float t) override {
        if (target_) target_->setRotation(from_ + diff_ * t);
    }
    RefPtr<Action> clone() const override {
        return RefPtr<Action>(new RotateTo(duration_, deg_, relative_));
    }

  private:
    float deg_;
    bool relative_;
    float from_ = 0, diff_ = 0;
};

class FadeTo : public FiniteTimeAction {
  public:
    FadeTo(float d, uint8_t to) : FiniteTimeAction(d), to_(to) {}
    void startWithTarget(Node* t) override {
        FiniteTimeAction::startWithTarget(t);
        // Starts from the current opacity, so a fade to 255 on a node already at 200 covers only
        // the remaining 55.
        from_ = t->getOpacity();
    }
    void update(float t) override {
        if (target_) target_->setOpacity(toByte(lerp(float(from_), float(to_), t)));
    }
    RefPtr<Action> clone() const override { return RefPtr<Action>(new FadeTo(duration_, to_)); }

  private:
    uint8_t to_, from_ = 255;
};

class TintTo : public FiniteTimeAction {
  public:
    TintTo(float d, Color3B to) : FiniteTimeAction(d), to_(to) {}
    void startWithTarget(Node* t) override {
        FiniteTimeAction::startWithTarget(t);
        from_ = t->getColor();
    }
    // Channels are blended and clamped separately, each from the colour read at start.
    void update(float t) override {
        if (!target_) return;
        target_->setColor(Color3B(toByte(lerp(from_.r, to_.r, t)), toByte(lerp(from_.g, to_.g, t)),
                                  toByte(lerp(from_.b, to_.b, t))));
    }
    RefPtr<Action> clone() const override { return RefPtr<Action>(new TintTo(duration_, to_)); }

  private:
    Color3B to_, from_;
};

// One parabola per jump; composes with other relative moves like MoveBy.
class JumpBy : public FiniteTimeAction {
  public:
    JumpBy(float d, Vec2 delta, float height, int jumps, bool absolute)
        : FiniteTimeAction(d), delta_(delta), height_(height), jumps_(jumps), absolute_(absolute) {}
    void startWithTarget(Node* t) override {
        FiniteTimeAction::startWithTarget(t);
        start_ = prev_ = t->getPosition();
        // For an absolute jump delta_ holds the destination, so the travel can only be worked out
        // once the start is known. delta_ itself stays untouched for clones and later runs.
        move_ = absolute_ ? delta_ - start_ : delta_;
    }
    void update(float t) override {
        if (!target_) return;
        // frac is the position within the current jump. With 2 jumps, t = 0.25 gives 0.5, where 4
        // * frac * (1 - frac) is 1 and the node is at full height. At t = 1 frac is 0, so the
        // height term vanishes and the jump ends on the ground line. Zero jumps give a straight
        // move.
        const float frac = std::fmod(t * float(jumps_), 1.0f);
        const float y = height_ * 4 * frac * (1 - frac) + move_.y * t;
        start_ += target_->getPosition() - prev_;
        prev_ = start_ + Vec2(move_.x * t, y);
        target_->setPosition(prev_);
    }
    RefPtr<Action> clone() const override {
        return RefPtr<Action>(new JumpBy(duration_, delta_, height_, jumps_, absolute_));
    }

  private:
    Vec2 delta_, move_, start_, prev_;
    float height_;
    int jumps_;
    bool absolute_;
};

// Blends four neighbouring points into a curve from p1 to p2, with p0 and p3 only shaping the
// bend. At t = 0 only p1 has weight, at t = 1 only p2, so successive segments meet. The weights
// always sum to 1. Tension 1 makes s zero, which removes p0 and p3 and leaves a straight line.
Vec2 cardinalSplineAt(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float tension, float t) {
    const float t2 = t * t, t3 = t2 * t;
    const float s = (1 - tension) / 2;
    const float b1 = s * ((-t3 + (2 * t2)) - t);
    const float b2 = s * (-t3 + t2) + (2 * t3 - 3 * t2 + 1);
    const float b3 = s * (t3 - 2 * t2 + t) + (-2 * t3 + 3 * t2);
    const float b4 = s * (t3 - t2);
    return {p0.x * b1 + p1.x * b2 + p2.x * b3 + p3.x * b4,
            p0.y * b1 + p1.y * b2 + p2.y * b3 + p3.y * b4};
}

// Follows the points in equal shares of the duration, however far apart they are. In relative mode
// they are offsets from the start position; otherwise they are positions, and the first update
// puts the node near the first point wherever it stood.
class CardinalSpline : public FiniteTimeAction {
  public:
    CardinalSpline(float d, std::vector<Vec2> pts, float tension, bool relative)
        : FiniteTimeAction(d), points_(std::move(pts)), tension_(tension), relative_(relative) {}
    void startWithTarget(Node* t) override {
        FiniteTimeAction::startWithTarget(t);
        start_ = prev_ = t->getPosition();
        drift_ = Vec2();
    }
    void update(float t) override {
        if (!target_ || points_.empty()) return;
        const int n = static_cast<int>(points_.size());
        Vec2 p;
        if (n == 1) {
            p = points_[0];
        } else {
            const float segment = 1.0f / float(n - 1);
            int i;
            float lt;
            // At the end every index from i up clamps to the last point, so the curve evaluates to
            // that point without a division.
            if (t >= 1) {
                i = n - 1;
                lt = 1;
            } else {
                // With 5 points a segment is 0.25, so t = 0.6 gives i = 2 and lt = 0.4. The clamp
                // also keeps negative eased progress on the first segment.
                i = std::clamp(static_cast<int>(t / segment), 0, n - 1);
                lt = (t - segment * float(i)) / segment;
            }
            // The first and last points stand in for the neighbours missing beyond either end.
            auto at = [&](int k) { return points_[std::clamp(k, 0, n - 1)]; };
            p = cardinalSplineAt(at(i - 1), at(i), at(i + 1), at(i + 2), tension_, lt);
        }
        // Outside movement is collected separately from start_, because the absolute mode ignores
        // start_ and would otherwise lose it.
        drift_ += target_->getPosition() - prev_;
        prev_ = p + drift_ + (relative_ ? start_ : Vec2());
        target_->setPosition(prev_);
    }
    RefPtr<Action> clone() const override {
        return RefPtr<Action>(new CardinalSpline(duration_, points_, tension_, relative_));
    }

  private:
    std::vector<Vec2> points_;
    float tension_;
    bool relative_;
    Vec2 start_, prev_, drift_;
};

class Delay : public FiniteTimeAction {
  public:
    explicit Delay(float d) : FiniteTimeAction(d) {}
    // Nothing to write: the base class's clock alone makes the time pass.
    void update(float) override {}
    RefPtr<Action> clone() const override { return RefPtr<Action>(new Delay(duration_)); }
};

// Fires once, in the step in which its time comes.
class Instant : public FiniteTimeAction {
  public:
    enum class Op { Call, CallN, Show, Hide, Toggle, Place, RemoveSelf };
    // With zero duration the first advance() finishes it, even for dt = 0, and returns the whole
    // step. Several callbacks in a row inside a sequence therefore fire in the same frame.
    explicit Instant(Op op) : FiniteTimeAction(0), op_(op) {}
    void update(float) override {
        Node* t = target_;
        switch (op_) {
            case Op::Call:
                if (fn_) {
                    auto fn = fn_;  // the callback may destroy this action
                    fn();
                }
                break;
            case Op::CallN:
                if (fnN_) {
                    // Copied for the same reason as in Call.
                    auto fn = fnN_;
                    fn(t);
                }
                break;
            case Op::Show:
                if (t) t->setVisible(true);
                break;
            case Op::Hide:
                if (t) t->setVisible(false);
                break;
            case Op::Toggle:
                if (t) t->setVisible(!t->isVisible());
                break;
            case Op::Place:
                if (t) t->setPosition(pos_);
                break;
            case Op::RemoveSelf:
                if (t) t->removeFromParent(true);
                break;
        }
    }
    // The payload is set after construction, so it has to be copied field by field; a field added
    // later must be added here too.
    RefPtr<Action> clone() const override {
        auto* c = new Instant(op_);
        c->fn_ = fn_;
        c->fnN_ = fnN_;
        c->pos_ = pos_;
        return RefPtr<Action>(c);
    }
    // Filled in by the act functions. Only the field matching op_ is used, and an empty function
    // does nothing.
    std::function<void()> fn_;
    std::function<void(Node*)> fnN_;
    Vec2 pos_;

  private:
    Op op_;
};

// The cast relies on every finite action's clone() building another finite action. The local
// reference keeps the copy alive until the returned pointer holds its own.
ActionPtr cloneFinite(const ActionPtr& a) {
    RefPtr<Action> c = a->clone();
    return ActionPtr(static_cast<FiniteTimeAction*>(c.get()));
}

// Composite actions step their children and hand leftover time on. Eased from outside they
// advance to the eased time (never backwards: a callback cannot be un-called). Whoever steps
// an action holds it, and an action holds its children, so a callback that stops everything
// cannot free what is being stepped.
class Composite : public FiniteTimeAction {
  public:
    using FiniteTimeAction::FiniteTimeAction;
    // Reached through EaseAction, since the subclasses' advance() never calls it. With a duration
    // of 2 and 0.8 elapsed, eased progress 0.5 asks for 1.0 and advances the children by 0.2;
    // progress 0.3 asks for 0.6 and is ignored.
    void update(float t) override {
        const double want = double(t) * duration_;
        if (want > elapsed_ && !done_) advance(want - elapsed_);
    }
};

class Sequence : public Composite {
  public:
    // The base is initialised before actions_, so the total is taken while the parameter still
    // holds the list.
    explicit Sequence(std::vector<ActionPtr> a) : Composite(total(a)), actions_(std::move(a)) {}
    static float total(const std::vector<ActionPtr>& a) {
        double d = 0;
        for (auto& x : a) d += x->getDuration();
        return float(d);
    }
    void startWithTarget(Node* t) override {
        Composite::startWithTarget(t);
        current_ = 0;
        currentStarted_ = false;
    }
    // Runs as many children as the step covers. With children of 0.3 and 0.5, a first step of 0.4
    // finishes the first and gives the second its 0.1 in the same frame. An empty sequence
    // finishes at once and returns all of dt.
    double advance(double dt) override {
        if (done_) return dt;
        firstTick_ = false;
        elapsed_ += dt;
        double rem = dt;
        while (current_ < actions_.size()) {
            FiniteTimeAction* a = actions_[current_].get();
            if (!currentStarted_) {
                // Children are started only when their turn comes, so a moveTo after another move
                // reads the position that move left behind.
                a->startWithTarget(target_);
                currentStarted_ = true;
            }
            rem = a->advance(rem);
            // Must come before any other look at the child or the index: stop() has already
            // stopped the running child, and going on would start the next one without a target.
            if (!target_) return 0;  // stopped from inside a callback
            if (!a->isDone()) return 0;
            a->stop();
            ++current_;
            currentStarted_ = false;
        }
        done_ = true;
        elapsed_ = duration_;
        return rem;
    }
    // Only the running child needs stopping: earlier ones were stopped as they finished and later
    // ones have not begun.
    void stop() override {
        if (current_ < actions_.size() && currentStarted_) actions_[current_]->stop();
        Composite::stop();
    }
    RefPtr<Action> clone() const override {
        std::vector<ActionPtr> c;
        for (auto& a : actions_) c.push_back(cloneFinite(a));
        return RefPtr<Action>(new Sequence(std::move(c)));
    }

  private:
    std::vector<ActionPtr> actions_;
    size_t current_ = 0;
    bool currentStarted_ = false;
};

class Spawn : public Composite {
  public:
    explicit Spawn(std::vector<ActionPtr> a) : Composite(longest(a)), actions_(std::move(a)) {}
    static float longest(const std::vector<ActionPtr>& a) {
        float d = 0;
        for (auto& x : a) d = std::max(d, x->getDuration());
        return d;
    }
    // All children start together, so each reads the node's state before any of them has changed
    // it in this run.
    void startWithTarget(Node* t) override {
        Composite::startWithTarget(t);
        for (auto& a : actions_) a->startWithTarget(t);
    }
    double advance(double dt) override {
        if (done_) return dt;
        firstTick_ = false;
        elapsed_ += dt;
        bool all = true;
        for (size_t i = 0; i < actions_.size(); ++i) {
            FiniteTimeAction* a = actions_[i].get();
            if (a->isDone()) continue;
            // Every unfinished child gets the full step and its own leftover is dropped; the time
            // handed on is measured against the longest child. With children of 0.2 and 0.5,
            // reaching 0.6 in total returns 0.1.
            a->advance(dt);
            if (!target_) return 0;
            if (a->isDone())
                a->stop();
            else
                all = false;
        }
        if (!all) return 0;
        done_ = true;
        const double left = elapsed_ - duration_;
        elapsed_ = duration_;
        return left;
    }
    void stop() override {
        // Finished children were already stopped in advance(), so they are skipped here.
        for (auto& a : actions_)
            if (!a->isDone()) a->stop();
        Composite::stop();
    }
    RefPtr<Action> clone() const override {
        std::vector<ActionPtr> c;
        for (auto& a : actions_) c.push_back(cloneFinite(a));
        return RefPtr<Action>(new Spawn(std::move(c)));
    }

  private:
    std::vector<ActionPtr> actions_;
};

class Repeat : public Composite {
  public:
    // The duration is read in the base initialiser, before the pointer is moved into inner_.
    // Negative counts are treated as zero, and such a repeat finishes at once.
    Repeat(ActionPtr a, int times)
        : Composite(a->getDuration() * float(std::max(times, 0))),
          inner_(std::move(a)),
          times_(std::max(times, 0)) {}
    void startWithTarget(Node* t) override {
        Composite::startWithTarget(t);
        count_ = 0;
        innerStarted_ = false;
    }
    double advance(double dt) override {
        if (done_) return dt;
        firstTick_ = false;
        elapsed_ += dt;
        double rem = dt;
        // Leftover time carries into the next round: a body of 0.2 repeated 3 times and stepped by
        // 0.5 completes two rounds and puts 0.1 into the third. A body without duration runs all
        // its rounds in one step.
        while (count_ < times_) {
            if (!innerStarted_) {
                inner_->startWithTarget(target_);
                innerStarted_ = true;
            }
            rem = inner_->advance(rem);
            if (!target_) return 0;
            if (!inner_->isDone()) return 0;
            inner_->stop();
            innerStarted_ = false;
            ++count_;
        }
        done_ = true;
        elapsed_ = duration_;
        return rem;
    }
    void stop() override {
        if (innerStarted_) inner_->stop();
        Composite::stop();
    }
    RefPtr<Action> clone() const override {
        return RefPtr<Action>(new Repeat(cloneFinite(inner_), times_));
    }

  private:
    ActionPtr inner_;
    int times_;
    int count_ = 0;
    bool innerStarted_ = false;
};

// Derives from Action rather than FiniteTimeAction because it has no duration, which also means it
// cannot be a child in a sequence or spawn.
class RepeatForever : public Action {
  public:
    explicit RepeatForever(ActionPtr a) : inner_(std::move(a)) {}
    void startWithTarget(Node* t) override {
        Action::startWithTarget(t);
        inner_->startWithTarget(t);
    }
    void step(float dt) override {
        // The loop limit bounds the work when a long frame meets a very short body; time left
        // after 10000 rounds is dropped.
        double rem = dt;
        // A cycle's leftover time starts the next one, so the rhythm never drifts.
        for (int cycles = 0; cycles < 10000; ++cycles) {
            rem = inner_->advance(rem);
            if (!target_) return;
            if (!inner_->isDone()) return;
            inner_->stop();
            // Restarting right away keeps the body started between steps, which is why stop() can
            // stop it without a check.
            inner_->startWithTarget(target_);
            // An instantaneous body runs once per frame, not forever.
            if (inner_->getDuration() <= 0) return;
        }
    }
    bool isDone() const override { return false; }
    void stop() override {
        inner_->stop();
        Action::stop();
    }
    RefPtr<Action> clone() const override {
        return RefPtr<Action>(new RepeatForever(cloneFinite(inner_)));
    }

  private:
    ActionPtr inner_;
};

class EaseAction : public FiniteTimeAction {
  public:
    // Takes the child's duration before the pointer is moved, so the eased run lasts as long as
    // the plain one.
    EaseAction(ActionPtr a, Ease::Fn curve)
        : FiniteTimeAction(a->getDuration()), inner_(std::move(a)), curve_(std::move(curve)) {}
    void startWithTarget(Node* t) override {
        FiniteTimeAction::startWithTarget(t);
        inner_->startWithTarget(t);
    }
    // The child's own advance() is not called from here: this action keeps the time and passes
    // bent progress on, and composites convert it back into seconds. An empty curve means linear.
    // Nested easing applies the outer curve first.
    void update(float t) override { inner_->update(curve_ ? curve_(t) : t); }
    void stop() override {
        inner_->stop();
        FiniteTimeAction::stop();
    }
    RefPtr<Action> clone() const override {
        return RefPtr<Action>(new EaseAction(cloneFinite(inner_), curve_));
    }

  private:
    ActionPtr inner_;
    Ease::Fn curve_;
};

// The wrapping actions use their child without a null check, so a missing one becomes a delay of
// zero.
ActionPtr orDelay(const ActionPtr& a) {
    return a ? a : ActionPtr(new Delay(0));
}

// Null entries are dropped, so a caller may leave optional steps empty in a list.
std::vector<ActionPtr> nonNull(std::vector<ActionPtr> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const ActionPtr& a) { return !a; }), v.end());
    return v;
}

}  // namespace

namespace act {
ActionPtr moveTo(float d, Vec2 p) {
    return ActionPtr(new MoveTo(d, p));
}
ActionPtr moveBy(float d, Vec2 delta) {
    return ActionPtr(new MoveBy(d, delta));
}
ActionPtr scaleTo(float d, float s) {
    return ActionPtr(new ScaleTo(d, s, s, false));
}
ActionPtr scaleTo(float d, float sx, float sy) {
    return ActionPtr(new ScaleTo(d, sx, sy, false));
}
ActionPtr scaleBy(float d, float s) {
    return ActionPtr(new ScaleTo(d, s, s, true));
}
ActionPtr scaleBy(float d, float sx, float sy) {
    return ActionPtr(new ScaleTo(d, sx, sy, true));
}
ActionPtr rotateTo(float d, float degrees) {
    return ActionPtr(new RotateTo(d, degrees, false));
}
ActionPtr rotateBy(float d, float degrees) {
    return ActionPtr(new RotateTo(d, degrees, true));
}
// Fades from whatever opacity the node has; it does not reset it to 0 first.
ActionPtr fadeIn(float d) {
    return ActionPtr(new FadeTo(d, 255));
}
ActionPtr fadeOut(float d) {
    return ActionPtr(new FadeTo(d, 0));
}
ActionPtr fadeTo(float d, uint8_t opacity) {
    return ActionPtr(new FadeTo(d, opacity));
}
ActionPtr tintTo(float d, Color3B c) {
    return ActionPtr(new TintTo(d, c));
}
// p is the landing position, whereas jumpBy takes an offset from the start.
ActionPtr jumpTo(float d, Vec2 p, float height, int jumps) {
    return ActionPtr(new JumpBy(d, p, height, jumps, true));
}
ActionPtr jumpBy(float d, Vec2 delta, float height, int jumps) {
    return ActionPtr(new JumpBy(d, delta, height, jumps, false));
}
ActionPtr cardinalSplineBy(float d, std::vector<Vec2> points, float tension) {
    return ActionPtr(new CardinalSpline(d, std::move(points), tension, true));
}
ActionPtr cardinalSplineTo(float d, std::vector<Vec2> points, float tension) {
    return ActionPtr(new CardinalSpline(d, std::move(points), tension, false));
}
ActionPtr delay(float d) {
    return ActionPtr(new Delay(d));
}
ActionPtr call(std::function<void()> fn) {
    auto* a = new Instant(Instant::Op::Call);
    a->fn_ = std::move(fn);
    return ActionPtr(a);
}
ActionPtr callN(std::function<void(Node*)> fn) {
    auto* a = new Instant(Instant::Op::CallN);
    a->fnN_ = std::move(fn);
    return ActionPtr(a);
}
ActionPtr sequence(std::initializer_list<ActionPtr> actions) {
    return sequence(std::vector<ActionPtr>(actions));
}
ActionPtr sequence(std::vector<ActionPtr> actions) {
    // The list holds the given objects, not copies. Since an action stores its own progress, one
    // object must not run in two places at once; use clone() for the second.
    return ActionPtr(new Sequence(nonNull(std::move(actions))));
}
ActionPtr spawn(std::initializer_list<ActionPtr> actions) {
    return spawn(std::vector<ActionPtr>(actions));
}
ActionPtr spawn(std::vector<ActionPtr> actions) {
    return ActionPtr(new Spawn(nonNull(std::move(actions))));
}
// The given action itself is restarted for each round, so it should not also be running elsewhere.
ActionPtr repeat(const ActionPtr& a, int times) {
    return ActionPtr(new Repeat(orDelay(a), times));
}
RefPtr<Action> repeatForever(const ActionPtr& a) {
    return RefPtr<Action>(new RepeatForever(orDelay(a)));
}
ActionPtr show() {
    return ActionPtr(new Instant(Instant::Op::Show));
}
ActionPtr hide() {
    return ActionPtr(new Instant(Instant::Op::Hide));
}
ActionPtr toggleVisibility() {
    return ActionPtr(new Instant(Instant::Op::Toggle));
}
ActionPtr place(Vec2 p) {
    auto* a = new Instant(Instant::Op::Place);
    a->pos_ = p;
    return ActionPtr(a);
}
ActionPtr removeSelf() {
    return ActionPtr(new Instant(Instant::Op::RemoveSelf));
}
// Works on simple and composite actions alike, but the curve shapes the progress of the whole, not
// of each child.
ActionPtr ease(const ActionPtr& a, Ease::Fn curve) {
    return ActionPtr(new EaseAction(orDelay(a), std::move(curve)));
}
ActionPtr elasticIn(const ActionPtr& a, float period) {
    return ease(a, Ease::elasticIn(period));
}
ActionPtr elasticOut(const ActionPtr& a, float period) {
    return ease(a, Ease::elasticOut(period));
}
ActionPtr elasticInOut(const ActionPtr& a, float period) {
    return ease(a, Ease::elasticInOut(period));
}
}  // namespace act

}  // namespace engine
