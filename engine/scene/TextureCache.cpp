#include "engine/scene/TextureCache.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/scene/SpriteFrame.h"

namespace engine {

// Never deleted, so the detached workers cannot outlive the object they run on.
TextureCache& TextureCache::instance() {
    static TextureCache* cache = new TextureCache();
    return *cache;
}

RefPtr<Texture> TextureCache::addImage(const std::string& name) {
    auto it = textures_.find(name);
    if (it != textures_.end()) {
        if (prefetchedCount() > 0) takePrefetched(name);  // a hold from prefetch is spent
        return it->second;
    }
    if (RefPtr<Texture> ahead = takePrefetched(name)) {
        textures_[name] = ahead;
        return ahead;
    }
    if (name.empty()) {
        log("TextureCache: empty picture name");
        return nullptr;
    }
    const std::string path = Files::instance().fullPath(name);
    if (path.empty()) {
        log("TextureCache: cannot find %s%s", name.c_str(),
            Files::instance().exists(name) ? " (not a regular file)" : "");
        return nullptr;
    }
    const auto t0 = std::chrono::steady_clock::now();
    RefPtr<Texture> tex = decode(path, name);
    ++decodedHere_.decodes;
    decodedHere_.ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!tex && Files::instance().isDownloaded(path)) {
        log("TextureCache: downloaded %s does not decode", name.c_str());
        Files::instance().setAsideDownload(path, "does not decode");
        const std::string shipped = Files::instance().shippedPath(name);
        if (!shipped.empty()) tex = decode(shipped, name);
    }
    if (!tex) return nullptr;
    textures_[name] = tex;
    return tex;
}

// Runs on the main thread and on the workers, called without mu_ held so that a slow decode blocks
// nobody. The source path set here is what later lets releaseDecodedCopies drop the pixels.
RefPtr<Texture> TextureCache::decode(const std::string& path, const std::string& name) const {
    auto bytes = Files::instance().readBytes(path);
    if (!bytes) return nullptr;
    RefPtr<Texture> tex = Texture::createFromMemory(*bytes, name);
    if (tex) tex->setSource(path);
    return tex;
}

// Null tells addImage to decode the picture itself: it was never requested, its decode failed, or
// it was still queued and has just been withdrawn. May block while a worker finishes it.
RefPtr<Texture> TextureCache::takePrefetched(const std::string& name) {
    std::unique_lock<std::mutex> lock(mu_);
    // Queued but not started: decoding it here is as quick as waiting for it, unless an idle
    // worker is about to take it (then this thread waits instead of decoding).
    auto queued =
        std::find_if(queue_.begin(), queue_.end(), [&](const Job& q) { return q.name == name; });
    // Idle workers take jobs from the front. With two idle, positions 0 and 1 are about to start
    // and are waited for, while position 2 is taken back.
    if (queued != queue_.end() && queued - queue_.begin() >= idle_) {
        queue_.erase(queued);
        pending_.erase(name);
        return nullptr;
    }
    // work stores the result and clears the pending_ entry under one lock, so once this wait ends
    // a successful result is already in ready_. A name not pending passes straight through.
    cv_.wait(lock, [&] { return pending_.count(name) == 0; });
    auto done =
        std::find_if(ready_.begin(), ready_.end(), [&](const Ahead& r) { return r.name == name; });
    if (done == ready_.end()) return nullptr;
    RefPtr<Texture> t = done->texture;
    ready_.erase(done);
    return t;
}

// The caller holds mu_ and lets dropped go after unlocking, so that texture destructors, which may
// call into the render backend, run outside the lock. Entries older than before go first, then the
// oldest results until both limits hold. A before of 0 drops nothing by age. Jobs already being
// decoded are left for work to judge.
void TextureCache::dropAheadLocked(size_t keep, unsigned before,
                                   std::vector<RefPtr<Texture>>& dropped) {
    for (auto it = ready_.begin(); it != ready_.end();) {
        if (it->entry < before) {
            dropped.push_back(std::move(it->texture));
            it = ready_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->entry < before) {
            pending_.erase(it->name);
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    // Pixels count where they live now: decoded here, or uploaded by a renderer.
    size_t bytes = 0;
    for (const Ahead& r : ready_) bytes += size_t(r.texture->width()) * r.texture->height() * 4;
    // A 1024x1024 picture counts 4 MiB, so twelve just fit in the 48 MiB and a thirteenth pushes
    // out the front one. The pointers are never null, since failed decodes are not stored.
    while (!ready_.empty() && (ready_.size() > keep || bytes > kPrefetchKeptBytes)) {
        const Texture& t = *ready_.front().texture;
        bytes -= size_t(t.width()) * t.height() * 4;
        dropped.push_back(std::move(ready_.front().texture));
        ready_.pop_front();
    }
}

void TextureCache::prefetch(const std::vector<std::string>& names, bool soon) {
#ifdef __EMSCRIPTEN__
    // A page has no threads: each picture decodes when it is first asked for.
    (void)names;
    (void)soon;
    return;
#endif
    // What sprites of each file will draw from: a sheet holding a copy of it, or the file.
    std::vector<std::string> textures;
    textures.reserve(names.size());
    for (const std::string& name : names)
        textures.push_back(FrameCache::instance().pictureTexture(name));
    std::vector<RefPtr<Texture>> dropped;  // released outside the lock, on this thread
    bool startWorkers = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::deque<Job> first;  // the soon ones, in their order
        for (const std::string& name : textures) {
            if (name.empty()) continue;
            // Asked for again: it now serves the scene after this one.
            if (auto p = pending_.find(name); p != pending_.end()) {
                // Both copies of the entry number are refreshed: work reads the one in pending_
                // when a decode ends, dropAheadLocked the one in the queued job. A name given
                // twice in one call also ends up here, so it is queued once.
                p->second = entries_;
                auto q = std::find_if(queue_.begin(), queue_.end(),
                                      [&](const Job& j) { return j.name == name; });
                if (q != queue_.end()) {
                    q->entry = entries_;
                    if (soon) {
                        first.push_back(*q);
                        queue_.erase(q);
                    }
                }
                continue;
            }
            auto held = std::find_if(ready_.begin(), ready_.end(),
                                     [&](const Ahead& r) { return r.name == name; });
            if (held != ready_.end()) {
                held->entry = entries_;
                continue;
            }
            // Already decoded: held here too, so that a purge before it is asked for again
            // does not make it decode once more.
            if (auto cached = textures_.find(name); cached != textures_.end()) {
                ready_.push_back({name, cached->second, entries_});
                continue;
            }
            const std::string path = Files::instance().fullPath(name);
            if (path.empty()) continue;
            (soon ? first : queue_).push_back({name, path, entries_});
            pending_[name] = entries_;
        }
        // With x, y queued and a, b wanted soon, the queue becomes a, b, x, y.
        queue_.insert(queue_.begin(), first.begin(), first.end());
        dropAheadLocked(kPrefetchKept, 0, dropped);
        if (!queue_.empty() && !workerStarted_) {
            workerStarted_ = true;
            startWorkers = true;
        }
    }
    // The cache lives as long as the process; so do its workers: up to three, so that a
    // scene's pictures decode side by side on the spare cores.
    if (startWorkers) {
        // hardware_concurrency may return 0 when unknown, which gives one worker. Two cores give
        // one as well, four or more give three.
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned workers = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
        for (unsigned i = 0; i < workers; ++i) std::thread([this] { work(); }).detach();
    }
    // Workers waiting for jobs and takePrefetched waiting for a name share cv_, so waking just one
    // thread could wake the wrong one.
    cv_.notify_all();
}

void TextureCache::sceneEntered() {
    std::vector<RefPtr<Texture>> dropped;
    {
        std::lock_guard<std::mutex> lock(mu_);
        ++entries_;
        // A picture requested at entry 5 survives the step to 6 (drops below 5) and goes at 7
        // (drops below 6).
        dropAheadLocked(kPrefetchKept, entries_ - 1, dropped);
    }
    cv_.notify_all();
}

void TextureCache::sceneMade(const PictureNeeds& needs) {
    // Only what the build asks for late: a picture it asks for at once is decoded as soon on
    // this thread as by a worker, without waiting for one to be scheduled.
    if (!needs.decodedWhileBuilding.empty()) prefetch(needs.decodedWhileBuilding, true);
}

void TextureCache::sceneChanged(const PictureNeeds* leaving, const PictureNeeds& entering) {
    if (leaving) {
        for (const std::string& name : leaving->releaseOnExit) {
            if (entering.mentions(name)) continue;
            FrameCache& frames = FrameCache::instance();
            const bool frameList =
                name.size() > 6 && name.compare(name.size() - 6, 6, ".plist") == 0;
            if (frameList) {
                if (frames.isSpriteFramesWithFileLoaded(name)) {
                    frames.removeSpriteFramesFromFile(name);
                    releasedFrameLists_.insert(name);
                    log("TextureCache: released the frames of %s", name.c_str());
                }
            } else {
                // A scene still fading out keeps its own references until it goes.
                removeTextureForKey(name);
            }
        }
    }
    // Requested before the entry, as if the scene had asked while it was built: they serve
    // the scene after this one and go when the one after that is entered.
    if (!entering.drawnLater.empty()) prefetch(entering.drawnLater);
    if (!entering.ahead.empty()) prefetch(entering.ahead);
    sceneEntered();
}

void TextureCache::lastPartBegun(const PictureNeeds& needs) {
    if (needs.aheadInLastPart) prefetch(needs.aheadInLastPart());
}

void TextureCache::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mu_);
            // Changed under mu_, so takePrefetched sees how many workers are free. One that has
            // been woken but has not yet got the lock still counts as idle, rightly, as it is
            // about to take a job.
            ++idle_;
            cv_.wait(lock, [&] { return !queue_.empty(); });
            --idle_;
            job = queue_.front();
            // The job leaves the queue but its name stays in pending_, which marks it as being
            // decoded.
            queue_.pop_front();
        }
        RefPtr<Texture> tex = decode(job.path, job.name);
        {
            std::lock_guard<std::mutex> lock(mu_);
            auto p = pending_.find(job.name);
            // Still wanted: not taken over by addImage, not gone with its scene.
            const bool wanted = p != pending_.end() && p->second + 1 >= entries_;
            // The limits are not applied here but at the next prefetch or sceneEntered, because
            // trimming would release textures on a worker.
            if (tex && wanted) ready_.push_back({job.name, tex, p->second});
            if (p != pending_.end()) pending_.erase(p);
            // Reference counts are not atomic: the worker lets go under the lock, and only
            // the main thread holds the texture from here on.
            tex = nullptr;
        }
        cv_.notify_all();
    }
}

size_t TextureCache::prefetchedCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return ready_.size();
}

bool TextureCache::isPrefetched(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mu_);
    return std::any_of(ready_.begin(), ready_.end(),
                       [&](const Ahead& r) { return r.name == name; });
}

size_t TextureCache::prefetchPending() const {
    std::lock_guard<std::mutex> lock(mu_);
    return pending_.size();
}

// Pointers are gathered under the lock and fn runs outside it, so fn may call methods that take
// mu_. It must not remove textures meanwhile. One both cached and held ahead is passed twice.
void TextureCache::forEachTexture(const std::function<void(Texture*)>& fn) const {
    for (const auto& [name, t] : textures_) fn(t.get());
    std::vector<Texture*> ahead;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const auto& r : ready_) ahead.push_back(r.texture.get());
    }
    for (Texture* t : ahead) fn(t);
}

RefPtr<Texture> TextureCache::getTextureForKey(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

// Replaces what the name held. Null is ignored because the loops over textures_ use its pointers
// unchecked.
void TextureCache::addTexture(const std::string& name, const RefPtr<Texture>& texture) {
    if (texture) textures_[name] = texture;
}

void TextureCache::removeTextureForKey(const std::string& name) {
    textures_.erase(name);
    // The returned texture is dropped at once. This can wait for a decode in progress.
    takePrefetched(name);
}

void TextureCache::removeUnusedTextures() {
    ++purges_;
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 is the map's own reference. A picture also held in ready_ has at least 2
        // and stays.
        if (it->second->refCount() == 1)
            it = textures_.erase(it);
        else
            ++it;
    }
}

void TextureCache::removeAllTextures() {
    textures_.clear();
    // Declared outside the locked block, so the swapped-out textures are released after mu_ is
    // free. Names being decoded stay in pending_ until their worker reports back.
    std::deque<Ahead> ready;
    {
        std::unique_lock<std::mutex> lock(mu_);
        for (const Job& q : queue_) pending_.erase(q.name);
        queue_.clear();
        ready.swap(ready_);
    }
    cv_.notify_all();
}

void TextureCache::setArchiveKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3) {
    std::lock_guard<std::mutex> lock(mu_);
    key_ = {k0, k1, k2, k3};
    keySet_ = true;
}

bool TextureCache::hasArchiveKey() const {
    std::lock_guard<std::mutex> lock(mu_);
    return keySet_;
}

std::array<uint32_t, 4> TextureCache::archiveKey() const {
    std::lock_guard<std::mutex> lock(mu_);
    return key_;
}

void TextureCache::releaseDecodedCopies() {
    auto release = [](Texture* t) {
        if (!t->keepDecoded() && t->canReload() && t->hasPixels()) t->releasePixels();
    };
    for (auto& [name, t] : textures_) release(t.get());
    std::lock_guard<std::mutex> lock(mu_);
    for (Ahead& r : ready_) release(r.texture.get());
}

// Counts decoded copies in textures_: a released picture adds nothing, and those waiting in ready_
// are left out.
size_t TextureCache::textureBytes() const {
    size_t n = 0;
    for (auto& [k, t] : textures_) n += t->pixels().size();
    return n;
}

}  // namespace engine
