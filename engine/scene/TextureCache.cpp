#include "engine/scene/TextureCache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/base/Log.h"
#include "engine/files/Files.h"

namespace engine {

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
    RefPtr<Texture> tex = decode(path, name);
    if (!tex && Files::instance().isDownloaded(path)) {
        const std::string aside = path + ".bad";
        if (std::rename(path.c_str(), aside.c_str()) == 0)
            log("TextureCache: downloaded %s does not decode; set aside as %s", name.c_str(),
                aside.c_str());
        else
            log("TextureCache: downloaded %s does not decode; cannot set it aside: %s",
                name.c_str(), std::strerror(errno));
        const std::string shipped = Files::instance().shippedPath(name);
        if (!shipped.empty()) tex = decode(shipped, name);
    }
    if (!tex) return nullptr;
    textures_[name] = tex;
    return tex;
}

RefPtr<Texture> TextureCache::decode(const std::string& path, const std::string& name) const {
    auto bytes = Files::instance().readBytes(path);
    if (!bytes) return nullptr;
    return Texture::createFromMemory(*bytes, name);
}

RefPtr<Texture> TextureCache::takePrefetched(const std::string& name) {
    std::unique_lock<std::mutex> lock(mu_);
    // Queued but not started: decoding it here is as quick as waiting for it.
    auto queued =
        std::find_if(queue_.begin(), queue_.end(), [&](const auto& q) { return q.first == name; });
    if (queued != queue_.end()) {
        queue_.erase(queued);
        pending_.erase(name);
        return nullptr;
    }
    cv_.wait(lock, [&] { return pending_.count(name) == 0; });
    auto done =
        std::find_if(ready_.begin(), ready_.end(), [&](const auto& r) { return r.first == name; });
    if (done == ready_.end()) return nullptr;
    RefPtr<Texture> t = done->second;
    ready_.erase(done);
    return t;
}

void TextureCache::prefetch(const std::vector<std::string>& names) {
#ifdef __EMSCRIPTEN__
    // A page has no threads: each picture decodes when it is first asked for.
    (void)names;
    return;
#endif
    std::vector<RefPtr<Texture>> dropped;  // released outside the lock, on this thread
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const std::string& name : names) {
            if (name.empty() || pending_.count(name)) continue;
            if (std::any_of(ready_.begin(), ready_.end(),
                            [&](const auto& r) { return r.first == name; }))
                continue;
            // Already decoded: held here too, so that a purge before it is asked for again
            // does not make it decode once more.
            if (auto cached = textures_.find(name); cached != textures_.end()) {
                ready_.emplace_back(name, cached->second);
                continue;
            }
            const std::string path = Files::instance().fullPath(name);
            if (path.empty()) continue;
            queue_.emplace_back(name, path);
            pending_.insert(name);
        }
        while (ready_.size() > kPrefetchKept) {
            dropped.push_back(ready_.front().second);
            ready_.pop_front();
        }
        if (!queue_.empty() && !workerStarted_) {
            workerStarted_ = true;
            // The cache lives as long as the process; so does its worker.
            std::thread([this] { work(); }).detach();
        }
    }
    cv_.notify_all();
}

void TextureCache::work() {
    for (;;) {
        std::pair<std::string, std::string> job;
        {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [&] { return !queue_.empty(); });
            job = queue_.front();
            queue_.pop_front();
        }
        RefPtr<Texture> tex = decode(job.second, job.first);
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (tex) ready_.emplace_back(job.first, tex);
            pending_.erase(job.first);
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

void TextureCache::forEachTexture(const std::function<void(Texture*)>& fn) const {
    for (const auto& [name, t] : textures_) fn(t.get());
    std::vector<Texture*> ahead;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const auto& r : ready_) ahead.push_back(r.second.get());
    }
    for (Texture* t : ahead) fn(t);
}

RefPtr<Texture> TextureCache::getTextureForKey(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::addTexture(const std::string& name, const RefPtr<Texture>& texture) {
    if (texture) textures_[name] = texture;
}

void TextureCache::removeTextureForKey(const std::string& name) {
    textures_.erase(name);
    takePrefetched(name);
}

void TextureCache::removeUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second->refCount() == 1)
            it = textures_.erase(it);
        else
            ++it;
    }
}

void TextureCache::removeAllTextures() {
    textures_.clear();
    std::deque<std::pair<std::string, RefPtr<Texture>>> ready;
    {
        std::unique_lock<std::mutex> lock(mu_);
        for (const auto& q : queue_) pending_.erase(q.first);
        queue_.clear();
        ready.swap(ready_);
    }
    cv_.notify_all();
}

void TextureCache::setArchiveKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3) {
    key_[0] = k0;
    key_[1] = k1;
    key_[2] = k2;
    key_[3] = k3;
    keySet_ = true;
}

size_t TextureCache::textureBytes() const {
    size_t n = 0;
    for (auto& [k, t] : textures_) n += t->pixels().size();
    return n;
}

}  // namespace engine
