#pragma once
// Maps the screen (frame, pixels) to design points. Fixed-width policy: the design width
// always spans the screen width and the visible height follows the screen's aspect ratio.
//
// A scene keeps the shape it was laid out for: when the screen changes shape under it, the
// area it was built for (the shown size) is fitted into the frame, centred, with bands on the
// two free sides, and the next scene is built for the new visible size.
#include <string>

#include "engine/base/Math.h"

namespace engine {

enum class ResolutionPolicy { FixedWidth, FixedHeight, ShowAll, ExactFit };

class View {
  public:
    explicit View(const std::string& name = "view") : name_(name) {}
    const std::string& name() const { return name_; }
    void setFrameSize(float w, float h);
    const Size& getFrameSize() const { return frame_; }
    void setDesignResolutionSize(float w, float h, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return design_; }
    ResolutionPolicy policy() const { return policy_; }
    // The part of the design space that a scene built now is laid out for, and its origin.
    // With landscape only, a frame taller than wide keeps the last landscape size (the design
    // resolution before any), so no scene is ever laid out for a portrait screen.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // The whole frame in design points at the policy's scale, whatever its shape.
    Size getScreenSize() const;
    void setLandscapeOnly(bool on);
    bool isLandscapeOnly() const { return landscapeOnly_; }
    bool isPortrait() const { return frame_.height > frame_.width; }
    // The design area being drawn (the running scene's size); empty: the screen size. Under
    // the fixed-width and fixed-height policies it is fitted into the frame and centred.
    void setShownSize(const Size& size);
    Size getShownSize() const;
    // Pixels per design point.
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    // Window pixel (origin top-left) to design point (origin bottom-left) and back.
    Vec2 pixelToDesign(Vec2 pixel) const;
    Vec2 designToPixel(Vec2 design) const;
    // Whether the drawn area leaves bands on two sides of the frame.
    bool isLetterboxed() const { return offsetX_ != 0 || offsetY_ != 0; }
    // Whether a design point lies in the drawn area (not in a band beside it).
    bool isShown(Vec2 design) const;

  private:
    void recompute();
    std::string name_;
    Size frame_{1334, 750};
    Size design_{1334, 750};
    Size shown_{0, 0};
    Size landscape_{0, 0};  // the visible size of the last frame that was not portrait
    ResolutionPolicy policy_ = ResolutionPolicy::FixedWidth;
    bool landscapeOnly_ = false;
    float scaleX_ = 1, scaleY_ = 1;
    float offsetX_ = 0, offsetY_ = 0;  // pixels from the frame's left and bottom edges
};

// The transform that fits a `from` area into a `to` area, centred, keeping its proportions.
AffineTransform fitInto(const Size& from, const Size& to);

}  // namespace engine
