#pragma once
// A progress timer over a sprite's picture. Radial: the part of the picture swept clockwise
// from twelve o'clock around the midpoint, drawn as a triangle fan; reverse direction sweeps
// anticlockwise. Bar: the picture revealed from the midpoint along the bar change rate (1, 0)
// = left to right from midpoint x 0. Percentage 0-100.
#include <vector>

#include "engine/actions/Action.h"
#include "engine/scene/Sprite.h"

namespace engine {

class RadialProgress : public Node {
  public:
    enum class Type { Radial, Bar };

    // Null without a sprite.
    [[nodiscard]] static RefPtr<RadialProgress> create(const RefPtr<Sprite>& sprite);
    RadialProgress();
    std::string typeName() const override { return "RadialProgress"; }

    void setSprite(const RefPtr<Sprite>& sprite);
    Sprite* getSprite() const { return sprite_.get(); }
    void setType(Type t) { type_ = t; }
    Type getType() const { return type_; }
    // Clamped to 0-100.
    void setPercentage(float percent);
    float getPercentage() const { return percent_; }
    // Fractions of the picture: the centre of the sweep (radial) or where the bar starts.
    void setMidpoint(const Vec2& m);
    Vec2 getMidpoint() const { return midpoint_; }
    void setReverseDirection(bool r) { reverse_ = r; }
    bool isReverseDirection() const { return reverse_; }
    void setBarChangeRate(const Vec2& r) { barRate_ = r; }
    Vec2 getBarChangeRate() const { return barRate_; }

    // The drawn shape in content space: for Radial the fan (midpoint first, then the rim
    // points in sweep order); for Bar the four corners of the revealed rectangle. Empty at 0 %.
    std::vector<Vec2> shape() const;

    void draw(DrawList& list, const AffineTransform& world) override;

  private:
    RefPtr<Sprite> sprite_;
    Type type_ = Type::Radial;
    float percent_ = 0;
    Vec2 midpoint_{0.5f, 0.5f};
    bool reverse_ = false;
    Vec2 barRate_{1, 0};
};

namespace uiact {
// Runs the target's percentage (a RadialProgress) from its current value to `percent`.
ActionPtr progressTo(float duration, float percent);
ActionPtr progressFromTo(float duration, float fromPercent, float toPercent);
}  // namespace uiact

}  // namespace engine
