/*
 * Converts between window pixels and design points. Each setter ends in recompute(), which derives
 * the scales that both conversions use, while the visible size is worked out from the stored sizes
 * on each call.
 */
#include "engine/app/View.h"

#include <algorithm>

namespace engine {

void View::setFrameSize(float w, float h) {
    // A size that is not positive is ignored and the last good one stays, which keeps zero out of
    // the divisions below.
    if (w > 0 && h > 0) frame_ = Size(w, h);
    recompute();
}

void View::setDesignResolutionSize(float w, float h, ResolutionPolicy policy) {
    if (w > 0 && h > 0) design_ = Size(w, h);
    policy_ = policy;
    recompute();
}

void View::recompute() {
    // With a 1000x500 design in a 2000x1500 frame, sx is 2 and sy 3: FixedWidth and ShowAll scale
    // by 2, FixedHeight by 3, and ExactFit stretches each axis by its own.
    const float sx = frame_.width / design_.width, sy = frame_.height / design_.height;
    switch (policy_) {
        case ResolutionPolicy::FixedWidth:
            scaleX_ = scaleY_ = sx;
            break;
        case ResolutionPolicy::FixedHeight:
            scaleX_ = scaleY_ = sy;
            break;
        case ResolutionPolicy::ShowAll:
            scaleX_ = scaleY_ = std::min(sx, sy);
            break;
        case ResolutionPolicy::ExactFit:
            scaleX_ = sx;
            scaleY_ = sy;
            break;
    }
}

Size View::getVisibleSize() const {
    switch (policy_) {
        case ResolutionPolicy::FixedWidth:
            // The same example gives 1000x750: the width is kept and the height grows with the
            // frame.
            return Size(design_.width, design_.width * frame_.height / frame_.width);
        case ResolutionPolicy::FixedHeight:
            return Size(design_.height * frame_.width / frame_.height, design_.height);
        default:
            return design_;
    }
}

Vec2 View::getVisibleOrigin() const {
    return Vec2(0, 0);
}

Vec2 View::pixelToDesign(Vec2 pixel) const {
    // ShowAll letterboxes: the design area sits centred in the frame.
    const float ox = (frame_.width - design_.width * scaleX_) / 2;
    // In that example ShowAll leaves bars of 250 pixels below and above, so pixel (0, 1250) is
    // design point (0, 0).
    const float oy = (frame_.height - design_.height * scaleY_) / 2;
    if (policy_ == ResolutionPolicy::ShowAll)
        return {(pixel.x - ox) / scaleX_, (frame_.height - pixel.y - oy) / scaleY_};
    return {pixel.x / scaleX_, (frame_.height - pixel.y) / scaleY_};
}

// Inverse of pixelToDesign(): the offset is added after scaling, and y is flipped last.
Vec2 View::designToPixel(Vec2 design) const {
    const float ox = (frame_.width - design_.width * scaleX_) / 2;
    const float oy = (frame_.height - design_.height * scaleY_) / 2;
    if (policy_ == ResolutionPolicy::ShowAll)
        return {design.x * scaleX_ + ox, frame_.height - (design.y * scaleY_ + oy)};
    return {design.x * scaleX_, frame_.height - design.y * scaleY_};
}

}  // namespace engine
