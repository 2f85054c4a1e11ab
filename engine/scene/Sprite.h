#pragma once
// A textured quad. Its content size is the frame's original (untrimmed) size; the anchor
// defaults to the centre.
#include "engine/scene/DrawList.h"
#include "engine/scene/Node.h"
#include "engine/scene/SpriteFrame.h"

namespace engine {

class Sprite : public Node {
  public:
    // An empty sprite: no texture, content size 0 (draws nothing).
    [[nodiscard]] static RefPtr<Sprite> create();
    // From a picture file (asset name); null and a logged line if it cannot be loaded.
    [[nodiscard]] static RefPtr<Sprite> create(const std::string& file);
    [[nodiscard]] static RefPtr<Sprite> createWithSpriteFrameName(const std::string& name);
    [[nodiscard]] static RefPtr<Sprite> createWithSpriteFrame(const RefPtr<SpriteFrame>& frame);
    [[nodiscard]] static RefPtr<Sprite> createWithTexture(const RefPtr<Texture>& texture);
    [[nodiscard]] static RefPtr<Sprite> createWithTexture(const RefPtr<Texture>& texture,
                                                          const Rect& rect);
    Sprite();

    bool initWithFile(const std::string& file);
    bool initWithSpriteFrame(const RefPtr<SpriteFrame>& frame);
    bool initWithTexture(const RefPtr<Texture>& texture, const Rect& rect);

    void setSpriteFrame(const RefPtr<SpriteFrame>& frame);
    // Logs and keeps the old frame if the name is unknown.
    void setSpriteFrame(const std::string& name);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    void setTexture(const RefPtr<Texture>& texture);  // whole texture
    void setTexture(const std::string& file);
    Texture* getTexture() const { return texture_.get(); }
    void setTextureRect(const Rect& rect);  // pixels, top-left origin
    const Rect& getTextureRect() const { return rect_; }
    void setFlippedX(bool f) { flipX_ = f; }
    void setFlippedY(bool f) { flipY_ = f; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }
    void setBlendMode(BlendMode m) { blend_ = m; }
    BlendMode getBlendMode() const { return blend_; }
    // Name of the frame or file it shows (for the automation tree).
    const std::string& sourceName() const { return sourceName_; }

    void draw(DrawList& list, const AffineTransform& world) override;

  protected:
    RefPtr<Texture> texture_;
    RefPtr<SpriteFrame> frame_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    bool flipX_ = false, flipY_ = false;
    BlendMode blend_ = BlendMode::Normal;
    std::string sourceName_;
};

}  // namespace engine
