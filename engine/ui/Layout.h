#pragma once
// A container widget with an optional solid background and optional clipping. The background
// is drawn only with the Solid colour type (as the usual toolkits do; setting a colour alone
// shows nothing). With clipping on, the children's triangles are cut to the layout's box in
// world space (exact for layouts that are not rotated; a rotated layout clips to its
// axis-aligned bounds), and touches outside the box do not reach the children.
#include "engine/scene/DrawList.h"
#include "engine/ui/Widget.h"

namespace engine {

class Layout : public Widget {
  public:
    enum class BackGroundColorType { None, Solid };

    [[nodiscard]] static RefPtr<Layout> create();
    Layout();
    std::string typeName() const override { return "Layout"; }

    void setBackGroundColorType(BackGroundColorType t) { bgType_ = t; }
    BackGroundColorType getBackGroundColorType() const { return bgType_; }
    void setBackGroundColor(const Color3B& c) { bgColor_ = c; }
    const Color3B& getBackGroundColor() const { return bgColor_; }
    void setBackGroundColorOpacity(uint8_t o) { bgOpacity_ = o; }
    uint8_t getBackGroundColorOpacity() const { return bgOpacity_; }

    void setClippingEnabled(bool on) { clipping_ = on; }
    bool isClippingEnabled() const { return clipping_; }
    bool clipsChildren() const override { return clipping_; }

    // Lays the children out if something changed (list and page views place their items).
    void requestDoLayout() { layoutDirty_ = true; }
    virtual void doLayout() { layoutDirty_ = false; }
    void forceDoLayout() { doLayout(); }

    void draw(DrawList& list, const AffineTransform& world) override;
    void visit(DrawList& list, const AffineTransform& parentToWorld, bool parentDirty) override;

    // Appends the triangles of `src` to `dst`, cut to `clip` (world points).
    static void clipDrawList(const DrawList& src, const Rect& clip, DrawList& dst);

  protected:
    // Hook after the children were drawn (scroll bars), unclipped.
    virtual void drawOverlay(DrawList& list, const AffineTransform& world) {}

    BackGroundColorType bgType_ = BackGroundColorType::None;
    Color3B bgColor_{255, 255, 255};
    uint8_t bgOpacity_ = 255;
    bool clipping_ = false;
    bool layoutDirty_ = false;
    DrawList scratch_;
};

}  // namespace engine
