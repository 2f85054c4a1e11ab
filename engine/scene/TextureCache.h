#pragma once
// Textures by asset name, shared by every sprite that uses them.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/PictureNeeds.h"
#include "engine/scene/Texture.h"

namespace engine {

class TextureCache {
  public:
    static TextureCache& instance();
    // Loads once by asset name (looked up through Files); null and a logged line if missing.
    // A downloaded picture that does not decode is set aside (Files::setAsideDownload: later
    // starts skip it and the next update check fetches it again) and the shipped picture of
    // the same name is used instead.
    // A picture being decoded ahead is waited for instead of decoded again.
    RefPtr<Texture> addImage(const std::string& name);
    // Decodes these pictures on worker threads, so that the scene that asks for them next
    // (the next puzzle, while a celebration runs; the scene a menu leads to) does not stall on
    // the decoder. They are held apart from the cache until addImage asks for them, so a purge
    // in between keeps them (a picture already cached is held the same way). One not asked
    // for goes when the second scene after the request is entered (sceneEntered), or when
    // more than kPrefetchKept or kPrefetchKeptBytes of pixels wait, the oldest first. Missing
    // files are left to addImage. A file copied into a sheet stands for that sheet (what its
    // sprites draw from). `soon`: the scene being built asks for them next, so they
    // go before what was queued for scenes further on.
    void prefetch(const std::vector<std::string>& names, bool soon = false);
    static constexpr size_t kPrefetchKept = 64;
    static constexpr size_t kPrefetchKeptBytes = size_t(48) << 20;
    // A new scene is on the stage: copies requested before the previous entry, which served
    // the scene that has just been built, go.
    void sceneEntered();
    // The two moments a scene's declaration is read (see PictureNeeds). sceneMade: a scene is
    // being built; the pictures its build asks for late go first in the queue. sceneChanged (the
    // stage, as `entering` replaces `leaving`, which may be null): what `leaving` declared for
    // release and `entering` does not mention goes (frames, cached and decoded-ahead copies), what
    // `entering` draws later and what the scenes after it draw are queued, then sceneEntered.
    void sceneMade(const PictureNeeds& needs);
    void sceneChanged(const PictureNeeds* leaving, const PictureNeeds& entering);
    // The running scene's last part has begun (its flow says so): what it leads to from there
    // is queued.
    void lastPartBegun(const PictureNeeds& needs);
    // Whether a scene change let go of this frame list (it stays so until the process ends;
    // the frame cache says whether it was loaded again since).
    bool releasedOnSceneChange(const std::string& frameList) const {
        return releasedFrameLists_.count(frameList) > 0;
    }
    // Decoded ahead and not asked for yet (tests, benchmarks).
    size_t prefetchedCount() const;
    bool isPrefetched(const std::string& name) const;
    // Queued or being decoded ahead.
    size_t prefetchPending() const;
    RefPtr<Texture> getTextureForKey(const std::string& name) const;
    void addTexture(const std::string& name, const RefPtr<Texture>& texture);
    // Forgets the picture, a copy decoded ahead and not asked for yet too.
    void removeTextureForKey(const std::string& name);
    // Drops every texture nobody else holds.
    void removeUnusedTextures();
    // How many times removeUnusedTextures ran (the stage repeats a purge asked for during a
    // scene change once the scene it replaces is gone, whose pictures it was meant for).
    unsigned purgeCount() const { return purges_; }
    void removeAllTextures();
    // Key of the protected texture archives, handed over in four 32-bit parts.
    void setArchiveKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
    // Read by the decoding workers too: a copy, under mu_.
    bool hasArchiveKey() const;
    std::array<uint32_t, 4> archiveKey() const;
    size_t textureCount() const { return textures_.size(); }
    // Every cached texture, in name order, then those decoded ahead (a renderer uploads
    // ahead of the first draw).
    void forEachTexture(const std::function<void(Texture*)>& fn) const;
    // Lets go of the decoded copy of every picture that can be decoded again from its file,
    // sheets apart (a program without a window draws only for a screenshot, and the renderer
    // decodes again what it shows). Decoded ahead copies too.
    void releaseDecodedCopies();
    // Bytes of pixel memory held by the cache.
    size_t textureBytes() const;
    // Pictures decoded by addImage on the calling thread (not ahead) and the time it took:
    // what a scene's first frame pays for pictures nobody decoded ahead.
    struct DecodeStats {
        size_t decodes = 0;
        double ms = 0;
    };
    const DecodeStats& decodedHere() const { return decodedHere_; }

  private:
    RefPtr<Texture> decode(const std::string& path, const std::string& name) const;
    void work();
    RefPtr<Texture> takePrefetched(const std::string& name);

    std::map<std::string, RefPtr<Texture>> textures_;
    // Decoding ahead: names queued with their resolved paths, those being decoded, and the
    // results in the order they came (a null result: decode again here, which logs why). Each
    // carries the scene entry it was requested in.
    struct Job {
        std::string name, path;
        unsigned entry = 0;
    };
    struct Ahead {
        std::string name;
        RefPtr<Texture> texture;
        unsigned entry = 0;
    };
    void dropAheadLocked(size_t keep, unsigned before, std::vector<RefPtr<Texture>>& dropped);
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    std::map<std::string, unsigned> pending_;  // queued or being decoded, with its entry
    std::deque<Ahead> ready_;
    unsigned entries_ = 0;
    std::ptrdiff_t idle_ = 0;  // workers waiting for a job
    bool workerStarted_ = false;
    DecodeStats decodedHere_;
    unsigned purges_ = 0;
    std::set<std::string> releasedFrameLists_;
    std::array<uint32_t, 4> key_{};
    bool keySet_ = false;
};

}  // namespace engine
