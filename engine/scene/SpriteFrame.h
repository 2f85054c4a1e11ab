#pragma once
// A rectangle of a texture used as a sprite's picture, and the process-wide cache of named
// frames loaded from texture-atlas frame lists (.plist, formats 0-3, unrotated and rotated).
#include <map>
#include <set>
#include <string>

#include "engine/scene/Texture.h"

namespace engine {

class SpriteFrame : public Ref {
  public:
    // rect: pixels in the texture, origin top-left; its size is the picture's upright size.
    // rotated: stored turned 90 degrees clockwise in the sheet, so the picture occupies
    // rect.height x rect.width pixels there. offset/originalSize: trimming, in points.
    [[nodiscard]] static RefPtr<SpriteFrame> create(const RefPtr<Texture>& texture,
                                                    const Rect& rect, bool rotated = false,
                                                    Vec2 offset = {}, Size originalSize = {});
    const RefPtr<Texture>& getTexture() const { return texture_; }
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    Vec2 getOffset() const { return offset_; }
    Size getOriginalSize() const { return originalSize_; }

  private:
    RefPtr<Texture> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

class FrameCache {
  public:
    static FrameCache& instance();
    // Reads a frame list; its texture is the metadata's textureFileName next to the plist,
    // or `textureName` when given. A plain picture given as the frame list (for example a
    // ".png") becomes one frame of the whole picture, named as the file was asked for.
    // Returns false (logged) on failure.
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureName = "");
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    void addSpriteFrame(const RefPtr<SpriteFrame>& frame, const std::string& name);
    // Null when absent (logged by the callers that need it).
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // A loose picture file that a loaded sheet also holds, texel for texel with its edges
    // extruded (the frame list's metadata "pictures" names such frames): sprites made from
    // the file draw from the sheet, so pictures drawn together need no texture switch. Null
    // when no loaded sheet holds it.
    SpriteFrame* pictureInSheet(const std::string& file) const;
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeUnusedSpriteFrames();
    void removeAll();
    size_t frameCount() const { return frames_.size(); }

  private:
    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    std::map<std::string, std::set<std::string>> framesOfFile_;
    std::map<std::string, std::string> pictures_;  // loose file -> frame name
};

}  // namespace engine
