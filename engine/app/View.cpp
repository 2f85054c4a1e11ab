/*
 * Keeps the scale and offsets that turn frame pixels into design points and back. Each setter
 * stores its input and ends in recompute(), which derives the mapping again, so the conversions
 * need no refresh call. Sizes that are not positive never replace the frame or design size, which
 * keeps the divisions here away from zero.
 */
#include "engine/app/View.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The tolerance is relative to the ratio: 1334x750 matches 667x375 but not 1335x750. An empty size
// matches nothing.
bool sameShape(const Size& a, const Size& b) {
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
    const float ra = a.width / a.height, rb = b.width / b.height;
    return std::fabs(ra - rb) <= 1e-4f * rb;
}

}  // namespace

void View::setFrameSize(float w, float h) {
    if (w > 0 && h > 0) frame_ = Size(w, h);
    recompute();
}

void View::setDesignResolutionSize(float w, float h, ResolutionPolicy policy) {
    if (w > 0 && h > 0) design_ = Size(w, h);
    policy_ = policy;
    // The remembered size was measured under the old design and policy; recompute() fills it again
    // unless the frame is portrait.
    landscape_ = Size();
    recompute();
}

void View::setLandscapeOnly(bool on) {
    landscapeOnly_ = on;
    recompute();
}

void View::setShownSize(const Size& size) {
    // Collapsing a half-empty size to zero lets getShownSize() test the width alone.
    shown_ = size.width > 0 && size.height > 0 ? size : Size();
    recompute();
}

Size View::getShownSize() const {
    return shown_.width > 0 ? shown_ : getScreenSize();
}

void View::recompute() {
    // Recorded even while landscape-only is off, so the size is known if that is turned on later
    // in portrait.
    if (!isPortrait()) landscape_ = getScreenSize();
    const float sx = frame_.width / design_.width, sy = frame_.height / design_.height;
    offsetX_ = offsetY_ = 0;
    switch (policy_) {
        case ResolutionPolicy::FixedWidth:
        case ResolutionPolicy::FixedHeight: {
            const Size shown = getShownSize();
            const Size screen = getScreenSize();
            if (sameShape(shown, screen)) {
                // The common case keeps the plain mapping, exactly.
                scaleX_ = scaleY_ = frame_.width / shown.width;
                if (policy_ == ResolutionPolicy::FixedHeight)
                    scaleX_ = scaleY_ = frame_.height / shown.height;
                break;
            }
            // The smaller ratio makes both sides fit. A 1334x750 scene in a 750x1334 frame gets a
            // scale of about 0.562, is about 422 pixels high, and has bands of about 456 above and
            // below.
            const float s = std::min(frame_.width / shown.width, frame_.height / shown.height);
            scaleX_ = scaleY_ = s;
            offsetX_ = (frame_.width - shown.width * s) / 2;
            offsetY_ = (frame_.height - shown.height * s) / 2;
            break;
        }
        case ResolutionPolicy::ShowAll:
            scaleX_ = scaleY_ = std::min(sx, sy);
            // ShowAll letterboxes: the design area sits centred in the frame.
            offsetX_ = (frame_.width - design_.width * scaleX_) / 2;
            offsetY_ = (frame_.height - design_.height * scaleY_) / 2;
            break;
        case ResolutionPolicy::ExactFit:
            scaleX_ = sx;
            scaleY_ = sy;
            break;
    }
}

Size View::getScreenSize() const {
    switch (policy_) {
        case ResolutionPolicy::FixedWidth:
            // A 1334x750 design in a 2000x1000 frame gives 1334x667.
            return Size(design_.width, design_.width * frame_.height / frame_.width);
        case ResolutionPolicy::FixedHeight:
            return Size(design_.height * frame_.width / frame_.height, design_.height);
        default:
            return design_;
    }
}

Size View::getVisibleSize() const {
    if (landscapeOnly_ && isPortrait())
        return landscape_.width > 0 && landscape_.width >= landscape_.height ? landscape_ : design_;
    return getScreenSize();
}

Vec2 View::getVisibleOrigin() const {
    return Vec2(0, 0);
}

Vec2 View::pixelToDesign(Vec2 pixel) const {
    // Pixel y runs down from the top while offsetY_ counts from the bottom, so y is flipped before
    // the offset comes off. Pixels in a band give points outside the drawn area, which isShown()
    // rejects.
    return {(pixel.x - offsetX_) / scaleX_, (frame_.height - pixel.y - offsetY_) / scaleY_};
}

Vec2 View::designToPixel(Vec2 design) const {
    return {design.x * scaleX_ + offsetX_, frame_.height - (design.y * scaleY_ + offsetY_)};
}

bool View::isShown(Vec2 design) const {
    const bool fixed =
        policy_ == ResolutionPolicy::ShowAll || policy_ == ResolutionPolicy::ExactFit;
    // recompute() ignores the shown size under these two policies, so the test must too.
    const Size s = fixed ? design_ : getShownSize();
    return design.x >= 0 && design.y >= 0 && design.x <= s.width && design.y <= s.height;
}

AffineTransform fitInto(const Size& from, const Size& to) {
    if (from.width <= 0 || from.height <= 0 || to.width <= 0 || to.height <= 0 ||
        (sameShape(from, to) && nearlyEqual(from.width, to.width)))
        return AffineTransform::identity();
    // Fitting 1000x500 into 1000x1000 gives scale 1 and a shift of 250 up.
    const float s = std::min(to.width / from.width, to.height / from.height);
    AffineTransform t = AffineTransform::scaling(s, s);
    t.tx = (to.width - from.width * s) / 2;
    t.ty = (to.height - from.height * s) / 2;
    return t;
}

}  // namespace engine
