#pragma once
// Textures by asset name, shared by every sprite that uses them.
#include <functional>
#include <map>
#include <string>

#include "engine/scene/Texture.h"

namespace engine {

class TextureCache {
  public:
    static TextureCache& instance();
    // Loads once by asset name (looked up through Files); null and a logged line if missing.
    RefPtr<Texture> addImage(const std::string& name);
    RefPtr<Texture> getTextureForKey(const std::string& name) const;
    void addTexture(const std::string& name, const RefPtr<Texture>& texture);
    void removeTextureForKey(const std::string& name);
    // Drops every texture nobody else holds.
    void removeUnusedTextures();
    void removeAllTextures();
    // Key of the protected texture archives, handed over in four 32-bit parts.
    void setArchiveKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
    bool hasArchiveKey() const { return keySet_; }
    const uint32_t* archiveKey() const { return key_; }
    size_t textureCount() const { return textures_.size(); }
    // Every cached texture, in name order (a renderer uploads ahead of the first draw).
    void forEachTexture(const std::function<void(Texture*)>& fn) const {
        for (const auto& [name, t] : textures_) fn(t.get());
    }
    // Bytes of pixel memory held by the cache.
    size_t textureBytes() const;

  private:
    std::map<std::string, RefPtr<Texture>> textures_;
    uint32_t key_[4] = {0, 0, 0, 0};
    bool keySet_ = false;
};

}  // namespace engine
