#pragma once
// Textures by asset name, shared by every sprite that uses them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/Texture.h"

namespace engine {

class TextureCache {
  public:
    static TextureCache& instance();
    // Loads once by asset name (looked up through Files); null and a logged line if missing.
    // A downloaded picture that does not decode is set aside ("<file>.bad", so later starts
    // skip it) and the shipped picture of the same name is used instead.
    // A picture being decoded ahead is waited for instead of decoded again.
    RefPtr<Texture> addImage(const std::string& name);
    // Decodes these pictures on a worker thread, so that the scene that asks for them next
    // (the next puzzle, while a celebration runs) does not stall on libpng. They are held
    // apart from the cache until addImage asks for them, so a purge in between keeps them
    // (a picture already cached is held the same way); the oldest unclaimed go past
    // kPrefetchKept. Missing files are left to addImage to log.
    void prefetch(const std::vector<std::string>& names);
    static constexpr size_t kPrefetchKept = 12;
    // Decoded ahead and not asked for yet (tests, benchmarks).
    size_t prefetchedCount() const;
    RefPtr<Texture> getTextureForKey(const std::string& name) const;
    void addTexture(const std::string& name, const RefPtr<Texture>& texture);
    // Forgets the picture, a copy decoded ahead and not asked for yet too.
    void removeTextureForKey(const std::string& name);
    // Drops every texture nobody else holds.
    void removeUnusedTextures();
    void removeAllTextures();
    // Key of the protected texture archives, handed over in four 32-bit parts.
    void setArchiveKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
    bool hasArchiveKey() const { return keySet_; }
    const uint32_t* archiveKey() const { return key_; }
    size_t textureCount() const { return textures_.size(); }
    // Every cached texture, in name order, then those decoded ahead (a renderer uploads
    // ahead of the first draw).
    void forEachTexture(const std::function<void(Texture*)>& fn) const;
    // Bytes of pixel memory held by the cache.
    size_t textureBytes() const;

  private:
    RefPtr<Texture> decode(const std::string& path, const std::string& name) const;
    void work();
    RefPtr<Texture> takePrefetched(const std::string& name);

    std::map<std::string, RefPtr<Texture>> textures_;
    // Decoding ahead: names queued with their resolved paths, the one being decoded, and the
    // results in the order they came (a null result: decode again here, which logs why).
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::pair<std::string, std::string>> queue_;
    std::set<std::string> pending_;
    std::deque<std::pair<std::string, RefPtr<Texture>>> ready_;
    bool workerStarted_ = false;
    uint32_t key_[4] = {0, 0, 0, 0};
    bool keySet_ = false;
};

}  // namespace engine
