#include "engine/scene/TextureCache.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/files/Files.h"

namespace engine {

TextureCache& TextureCache::instance() {
    static TextureCache* cache = new TextureCache();
    return *cache;
}

RefPtr<Texture> TextureCache::addImage(const std::string& name) {
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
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

RefPtr<Texture> TextureCache::getTextureForKey(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::addTexture(const std::string& name, const RefPtr<Texture>& texture) {
    if (texture) textures_[name] = texture;
}

void TextureCache::removeTextureForKey(const std::string& name) {
    textures_.erase(name);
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
