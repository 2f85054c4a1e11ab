#pragma once
// A rectangle of a texture used as a sprite's picture, and the process-wide cache of named
// frames loaded from texture-atlas frame lists (.plist, formats 0-3, unrotated and rotated).
#include <functional>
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
    // A loose picture file that a sheet also holds, texel for texel with its edges extruded:
    // a frame of a loaded sheet (its metadata "pictures" names such frames), or a copy that a
    // sheet's frame list places under "copies" without a frame name, found through the
    // assets' index kCopyIndex (file -> frame list); a copy's sheet texture comes from the
    // texture cache and lives as long as its sprites. Sprites made from the file draw from
    // the sheet, so pictures drawn together need no texture switch. Null when no sheet holds
    // it, when an update downloaded the file (a copy would be the shipped picture) or when
    // the sheet cannot be read: the file is then loaded as it is.
    RefPtr<SpriteFrame> pictureInSheet(const std::string& file);
    // The texture file that sprites of this picture file draw from: its copy's sheet, or the
    // file itself (for decoding ahead what a scene will draw).
    std::string pictureTexture(const std::string& file);
    static constexpr const char* kCopyIndex = "copies.plist";
    // Every picture file known to be held by a texture in memory now, with its place there
    // (benchmarks draw a frame both ways).
    void forEachPictureInSheet(
        const std::function<void(const std::string&, const Texture*, const Rect&)>& fn) const;
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeUnusedSpriteFrames();
    void removeAll();
    size_t frameCount() const { return frames_.size(); }

  private:
    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    std::map<std::string, std::set<std::string>> framesOfFile_;
    struct Copy {
        std::string texture;
        Rect rect;
    };
    const Copy* copyOf(const std::string& file);

    std::map<std::string, std::string> pictures_;  // loose file -> frame name
    // Copies: the index (read once), and the places of the frame lists read so far.
    bool copyIndexRead_ = false;
    std::map<std::string, std::string> copyIndex_;  // loose file -> frame list
    std::set<std::string> copyListsRead_;
    std::map<std::string, Copy> copies_;
};

}  // namespace engine
