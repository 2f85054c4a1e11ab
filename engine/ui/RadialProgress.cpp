/*
 * Draws the part of a sprite's picture that a percentage reveals, and supplies actions that
 * animate that percentage. shape() turns percentage, type and midpoint into points in content
 * space; draw() gives each point a world position and a texture coordinate and sends the
 * triangles. The sprite is only a source of texture, region, tint, opacity and blend mode, and is
 * not added as a child. The actions just call setPercentage, and the next draw works out the shape
 * again.
 */
#include "engine/ui/RadialProgress.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kTwoPi = 6.28318530718f;
}

RadialProgress::RadialProgress() {
    anchor_ = Vec2(0.5f, 0.5f);
}

RefPtr<RadialProgress> RadialProgress::create(const RefPtr<Sprite>& sprite) {
    if (!sprite) return nullptr;
    RefPtr<RadialProgress> p(new RadialProgress());
    p->setSprite(sprite);
    return p;
}

void RadialProgress::setSprite(const RefPtr<Sprite>& sprite) {
    sprite_ = sprite;
    // The size is taken once, here, so a sprite resized later must be set again.
    setContentSize(sprite_ ? sprite_->getContentSize() : Size());
}

void RadialProgress::setPercentage(float percent) {
    // NaN would pass through clamp, so it becomes 0 first; infinities also become 0, not 100.
    percent_ = std::clamp(std::isfinite(percent) ? percent : 0.f, 0.f, 100.f);
}

void RadialProgress::setMidpoint(const Vec2& m) {
    midpoint_ = Vec2(std::clamp(m.x, 0.f, 1.f), std::clamp(m.y, 0.f, 1.f));
}

std::vector<Vec2> RadialProgress::shape() const {
    std::vector<Vec2> out;
    const float w = contentSize_.width, h = contentSize_.height;
    if (percent_ <= 0 || w <= 0 || h <= 0) return out;
    const float p = percent_ / 100.f;
    if (type_ == Type::Bar) {
        // Revealed fraction per axis: rate 0 keeps the axis full and rate 1 follows p. Rate (1, 0)
        // at 25 % gives 0.25 and 1.
        const float ax = 1 - barRate_.x + barRate_.x * p, ay = 1 - barRate_.y + barRate_.y * p;
        // The midpoint divides the hidden part between the two sides. With w 200 and ax 0.25,
        // midpoint 0.5 reveals 75 to 125 and midpoint 0 reveals 0 to 50.
        const float x0 = midpoint_.x * (1 - ax) * w, y0 = midpoint_.y * (1 - ay) * h;
        const float x1 = x0 + ax * w, y1 = y0 + ay * h;
        // draw() indexes these corners by position, so their order must stay.
        out = {Vec2(x0, y0), Vec2(x1, y0), Vec2(x0, y1), Vec2(x1, y1)};
        return out;
    }
    const Vec2 m(midpoint_.x * w, midpoint_.y * h);
    const float s = reverse_ ? -1.f : 1.f;
    // Clockwise angle from twelve o'clock (anticlockwise when reversed).
    auto angleOf = [&](Vec2 c) {
        // Passing x before y puts zero straight up. Negative results gain a full turn, so the
        // top-left corner of a centred square becomes 5.498 instead of -0.785.
        float a = std::atan2(s * (c.x - m.x), c.y - m.y);
        if (a < 0) a += kTwoPi;
        return a;
    };
    // Follows the ray at angle a to the nearest edge it faces. The small limits skip edges almost
    // parallel to the ray, which would mean dividing by nearly zero.
    auto rim = [&](float a) {
        const Vec2 d(s * std::sin(a), std::cos(a));
        float t = 1e30f;
        if (d.x > 1e-6f) t = std::min(t, (w - m.x) / d.x);
        if (d.x < -1e-6f) t = std::min(t, -m.x / d.x);
        if (d.y > 1e-6f) t = std::min(t, (h - m.y) / d.y);
        if (d.y < -1e-6f) t = std::min(t, -m.y / d.y);
        if (t > 1e29f) t = 0;
        return Vec2(m.x + d.x * t, m.y + d.y * t);
    };
    const float sweep = p * kTwoPi;
    std::vector<std::pair<float, Vec2>> corners;
    for (Vec2 c : {Vec2(w, h), Vec2(w, 0), Vec2(0, 0), Vec2(0, h)}) {
        // A corner on the midpoint has no direction.
        if (c == m) continue;
        const float a = angleOf(c);
        // Only corners strictly inside the sweep bend the outline. For a centred square at 25 %
        // the sweep is 1.571, so the top-right corner at 0.785 is kept and the bottom-right at
        // 2.356 is not.
        if (a > 0 && a < sweep) corners.emplace_back(a, c);
    }
    // The fan needs sweep order, and the loop above runs against it when reversed.
    std::sort(corners.begin(), corners.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    out.push_back(m);
    out.push_back(rim(0));
    for (auto& c : corners) out.push_back(c.second);
    // A full sweep reuses the starting point, so rounding leaves no gap at the seam.
    out.push_back(p >= 1 ? rim(0) : rim(sweep));
    return out;
}

void RadialProgress::draw(DrawList& list, const AffineTransform& world) {
    if (!sprite_) return;
    Texture* tex = sprite_->getTexture();
    if (!tex || tex->width() <= 0 || tex->height() <= 0) return;
    const std::vector<Vec2> pts = shape();
    if (pts.size() < 3) return;
    const Rect r = sprite_->getTextureRect();
    const bool rotated = sprite_->getSpriteFrame() && sprite_->getSpriteFrame()->isRotated();
    const float w = contentSize_.width, h = contentSize_.height;
    const float tw = float(tex->width()), th = float(tex->height());
    const Color3B own = getDisplayedColor(), sc = sprite_->getColor();
    // Both opacities multiply: 128 and 128 give 64.
    const uint8_t a = uint8_t(unsigned(getDisplayedOpacity()) * sprite_->getOpacity() / 255);
    if (a == 0) return;
    const uint8_t cr = uint8_t(unsigned(own.r) * sc.r / 255);
    const uint8_t cg = uint8_t(unsigned(own.g) * sc.g / 255);
    const uint8_t cb = uint8_t(unsigned(own.b) * sc.b / 255);
    std::vector<DrawVertex> v;
    v.reserve(pts.size());
    for (Vec2 q : pts) {
        const Vec2 wp = world.apply(q);
        // Neither divisor is zero, as shape() returns no points for an empty size.
        const float fx = q.x / w, fy = q.y / h;
        float u, vv;
        if (!rotated) {
            u = (r.origin.x + fx * r.size.width) / tw;
            // Content y runs up while texture rows run down, hence 1 - fy.
            vv = (r.origin.y + (1 - fy) * r.size.height) / th;
        } else {
            // Stored turned clockwise: the picture's bottom-left is the sheet region's top-left.
            u = (r.origin.x + fy * r.size.height) / tw;
            // The region keeps the upright width and height, so on the turned picture height runs
            // along u and width along v.
            vv = (r.origin.y + fx * r.size.width) / th;
        }
        v.push_back(DrawVertex{wp.x, wp.y, u, vv, cr, cg, cb, a});
    }
    std::vector<uint32_t> idx;
    if (type_ == Type::Bar) {
        idx = {0, 1, 2, 2, 1, 3};
    } else {
        // Each triangle starts at the midpoint, vertex 0; five points give (0,1,2), (0,2,3) and
        // (0,3,4).
        for (uint32_t i = 1; i + 1 < v.size(); ++i) idx.insert(idx.end(), {0, i, i + 1});
    }
    list.addTriangles(tex, sprite_->getBlendMode(), v.data(), v.size(), idx.data(), idx.size());
}

namespace {

class ProgressTo : public FiniteTimeAction {
  public:
    ProgressTo(float d, bool fromSet, float from, float to)
        : FiniteTimeAction(d), fromSet_(fromSet), from_(from), to_(to) {}
    void startWithTarget(Node* target) override {
        FiniteTimeAction::startWithTarget(target);
        start_ = from_;
        // Read when the action starts, not when it is built, so it continues from whatever value
        // the target has by then.
        if (!fromSet_)
            if (auto* p = dynamic_cast<RadialProgress*>(target)) start_ = p->getPercentage();
    }
    void update(float t) override {
        // Other node types are left alone. A t above 1 cannot overshoot the range: 80 to 100 at
        // 1.1 gives 102, which setPercentage clamps to 100.
        if (auto* p = dynamic_cast<RadialProgress*>(target_))
            p->setPercentage(start_ + (to_ - start_) * t);
    }
    RefPtr<Action> clone() const override {
        // start_ is not copied, since startWithTarget sets it for each run.
        return RefPtr<Action>(new ProgressTo(duration_, fromSet_, from_, to_));
    }

  private:
    bool fromSet_;
    float from_, to_, start_ = 0;
};

}  // namespace

namespace uiact {
ActionPtr progressTo(float duration, float percent) {
    // The 0 is never used as a start, because fromSet is false.
    return ActionPtr(new ProgressTo(duration, false, 0, percent));
}
ActionPtr progressFromTo(float duration, float fromPercent, float toPercent) {
    return ActionPtr(new ProgressTo(duration, true, fromPercent, toPercent));
}
}  // namespace uiact

}  // namespace engine
