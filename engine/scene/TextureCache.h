#pragma once
// Textures by asset name, shared by every sprite that uses them.
#include <map>
#include <string>

#include "engine/scene/Texture.h"

namespace engine {

class TextureCache {
  public:
    static TextureCache& instance();
    // Loads once by asset name (looked up through Files); null and a logged line if missing.
    // A downloaded picture that does not decode is set aside ("<file>.bad", so later starts
    // skip it) and the shipped picture of the same name is used instead.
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
    // Bytes of pixel memory held by the cache.
    size_t textureBytes() const;

  private:
    RefPtr<Texture> decode(const std::string& path, const std::string& name) const;

    std::map<std::string, RefPtr<Texture>> textures_;
    uint32_t key_[4] = {0, 0, 0, 0};
    bool keySet_ = false;
};

}  // namespace engine
