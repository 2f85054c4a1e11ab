#pragma once
// Maps the screen (frame, pixels) to design points. Fixed-width policy: the design width
// always spans the screen width and the visible height follows the screen's aspect ratio.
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
    // The part of the design space that is visible, and its origin.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // Pixels per design point.
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    // Window pixel (origin top-left) to design point (origin bottom-left) and back.
    Vec2 pixelToDesign(Vec2 pixel) const;
    Vec2 designToPixel(Vec2 design) const;

  private:
    void recompute();
    std::string name_;
    Size frame_{1334, 750};
    Size design_{1334, 750};
    ResolutionPolicy policy_ = ResolutionPolicy::FixedWidth;
    float scaleX_ = 1, scaleY_ = 1;
};

}  // namespace engine
