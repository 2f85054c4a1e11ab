#include "engine/scene/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/base/Log.h"
#include "engine/scene/TextureArchive.h"
#include "engine/scene/TextureCache.h"

namespace engine {

namespace {
// Larger pictures are refused: a corrupt header must not ask for gigabytes.
constexpr int kMaxSide = 16384;
}  // namespace

RefPtr<Texture> Texture::createFromFile(const std::string& fullPath) {
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) {
        log("Texture: cannot open %s", fullPath.c_str());
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    return createFromMemory(bytes, fullPath);
}

RefPtr<Texture> Texture::createFromMemory(const std::vector<uint8_t>& bytes,
                                          const std::string& nameForLog) {
    if (bytes.empty()) {
        log("Texture: %s is empty", nameForLog.c_str());
        return nullptr;
    }
    if (isTextureArchive(bytes)) {
        auto img = decodeTextureArchive(bytes,
                                        TextureCache::instance().hasArchiveKey()
                                            ? TextureCache::instance().archiveKey()
                                            : nullptr,
                                        nameForLog);
        if (!img) return nullptr;
        return createFromPixels(img->width, img->height, std::move(img->rgba), nameForLog);
    }
    // Only the two picture formats we ship: SDL_image would also guess SVG, TGA and others
    // from downloaded bytes, and its SVG reader leaks on malformed input.
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const bool png = bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0;
    const bool jpg = bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
    if (!png && !jpg) {
        log("Texture: %s is neither PNG, JPG nor a texture archive", nameForLog.c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        log("Texture: cannot read %s: %s", nameForLog.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_Surface* surf = png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
    SDL_RWclose(rw);
    if (!surf) {
        log("Texture: cannot decode %s: %s", nameForLog.c_str(), IMG_GetError());
        return nullptr;
    }
    // ABGR8888 is R, G, B, A in memory on little-endian machines.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surf);
    if (!rgba) {
        log("Texture: cannot convert %s: %s", nameForLog.c_str(), SDL_GetError());
        return nullptr;
    }
    RefPtr<Texture> tex;
    if (rgba->w <= 0 || rgba->h <= 0 || rgba->w > kMaxSide || rgba->h > kMaxSide) {
        log("Texture: %s has an unsupported size %dx%d", nameForLog.c_str(), rgba->w, rgba->h);
    } else {
        std::vector<uint8_t> px(size_t(rgba->w) * rgba->h * 4);
        SDL_LockSurface(rgba);
        for (int y = 0; y < rgba->h; ++y)
            std::memcpy(px.data() + size_t(y) * rgba->w * 4,
                        static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch,
                        size_t(rgba->w) * 4);
        SDL_UnlockSurface(rgba);
        tex = createFromPixels(rgba->w, rgba->h, std::move(px), nameForLog);
    }
    SDL_FreeSurface(rgba);
    return tex;
}

RefPtr<Texture> Texture::createFromPixels(int width, int height, std::vector<uint8_t> rgba,
                                          const std::string& name) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        rgba.size() != size_t(width) * size_t(height) * 4) {
        log("Texture: bad pixel data for %s (%dx%d, %zu bytes)", name.c_str(), width, height,
            rgba.size());
        return nullptr;
    }
    RefPtr<Texture> t(new (std::nothrow) Texture());
    if (!t) return nullptr;
    t->width_ = width;
    t->height_ = height;
    t->pixels_ = std::move(rgba);
    t->name_ = name;
    return t;
}

Texture::~Texture() {
    if (backendHandle && releaseBackendHandle) releaseBackendHandle(*this);
}

void Texture::replacePixels(std::vector<uint8_t> rgba) {
    if (rgba.size() != size_t(width_) * size_t(height_) * 4) {
        log("Texture: replacePixels for %s with %zu bytes, expected %zu", name_.c_str(),
            rgba.size(), size_t(width_) * size_t(height_) * 4);
        return;
    }
    pixels_ = std::move(rgba);
    ++version_;
}

}  // namespace engine
