#include "engine/scene/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/scene/PictureLimits.h"
#include "engine/scene/TextureArchive.h"
#include "engine/scene/TextureCache.h"

namespace engine {

namespace {

bool isPng(const std::vector<uint8_t>& b) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0;
}

bool isJpg(const std::vector<uint8_t>& b) {
    return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
}

// glibc raises its mmap threshold to the size of each large block freed, so after the first
// picture goes, later pictures land in the heap, whose freed space is rarely returned: the
// process kept pictures' worth of memory it no longer used (docs/performance.md, memory). A
// fixed threshold keeps every picture in its own mapping, handed back to the system when the
// picture goes.
void mapLargeBuffers() {
#if defined(__GLIBC__)
    static const bool once = mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 0;
    (void)once;
#endif
}

uint32_t bigEndian(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Width and height from a PNG's IHDR or a JPG's first start-of-frame segment; false when the
// header does not say (the decoder then reports the problem).
bool pictureHeaderSize(const std::vector<uint8_t>& b, bool png, int64_t& w, int64_t& h) {
    if (png) {
        if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
        w = bigEndian(b.data() + 16, 4);
        h = bigEndian(b.data() + 20, 4);
        return true;
    }
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xff) return false;
        const uint8_t m = b[i + 1];
        if (m == 0xff) {  // fill byte
            ++i;
            continue;
        }
        if (m == 0xd8 || m == 0x01 || (m >= 0xd0 && m <= 0xd7)) {  // markers without a length
            i += 2;
            continue;
        }
        const size_t len = bigEndian(b.data() + i + 2, 2);
        const bool sof = m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
        if (sof) {
            if (i + 9 > b.size()) return false;
            h = bigEndian(b.data() + i + 5, 2);
            w = bigEndian(b.data() + i + 7, 2);
            return true;
        }
        if (m == 0xd9 || m == 0xda || len < 2) return false;  // end or scan before any frame
        i += 2 + len;
    }
    return false;
}
}  // namespace

RefPtr<Texture> Texture::createFromFile(const std::string& fullPath) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (Files::readFile(fullPath, Files::kMaxFileBytes, bytes, error) != Files::ReadStatus::Ok) {
        log("Texture: cannot open %s: %s", fullPath.c_str(), error.c_str());
        return nullptr;
    }
    return createFromMemory(bytes, fullPath);
}

RefPtr<Texture> Texture::createFromMemory(const std::vector<uint8_t>& bytes,
                                          const std::string& nameForLog) {
    mapLargeBuffers();
    if (bytes.empty()) {
        log("Texture: %s is empty", nameForLog.c_str());
        return nullptr;
    }
    if (isTextureArchive(bytes)) {
        // A copy: the key may be handed over while a worker decodes ahead.
        const bool keyed = TextureCache::instance().hasArchiveKey();
        const std::array<uint32_t, 4> key = TextureCache::instance().archiveKey();
        auto img = decodeTextureArchive(bytes, keyed ? key.data() : nullptr, nameForLog);
        if (!img) return nullptr;
        return createFromPixels(img->width, img->height, std::move(img->rgba), nameForLog);
    }
    // Only the two picture formats we ship: SDL_image would also guess SVG, TGA and others
    // from downloaded bytes, and its SVG reader leaks on malformed input.
    const bool png = isPng(bytes);
    const bool jpg = isJpg(bytes);
    if (!png && !jpg) {
        log("Texture: %s is neither PNG, JPG nor a texture archive", nameForLog.c_str());
        return nullptr;
    }
    // The decoder allocates the whole picture before we see it, so its size is checked from
    // the header first; a header that does not say is refused rather than trusted.
    int64_t hw = 0, hh = 0;
    if (!pictureHeaderSize(bytes, png, hw, hh)) {
        log("Texture: %s has no readable size in its header", nameForLog.c_str());
        return nullptr;
    }
    if (!pictureSizeAllowed(hw, hh)) {
        log("Texture: %s has an unsupported size %lldx%lld", nameForLog.c_str(),
            static_cast<long long>(hw), static_cast<long long>(hh));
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
    // Plain pixel formats are converted straight into the picture's own buffer: one large
    // allocation per picture instead of three (each costs its page faults on a first entry).
    if (!SDL_ISPIXELFORMAT_INDEXED(surf->format->format) && !SDL_HasColorKey(surf)) {
        RefPtr<Texture> tex;
        if (!pictureSizeAllowed(surf->w, surf->h)) {
            log("Texture: %s has an unsupported size %dx%d", nameForLog.c_str(), surf->w, surf->h);
        } else {
            std::vector<uint8_t> px(size_t(surf->w) * surf->h * 4);
            SDL_LockSurface(surf);
            const int rc =
                SDL_ConvertPixels(surf->w, surf->h, surf->format->format, surf->pixels, surf->pitch,
                                  SDL_PIXELFORMAT_RGBA32, px.data(), surf->w * 4);
            SDL_UnlockSurface(surf);
            if (rc == 0)
                tex = createFromPixels(surf->w, surf->h, std::move(px), nameForLog);
            else
                log("Texture: cannot convert %s: %s", nameForLog.c_str(), SDL_GetError());
        }
        SDL_FreeSurface(surf);
        return tex;
    }
    // ABGR8888 is R, G, B, A in memory on little-endian machines.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surf);
    if (!rgba) {
        log("Texture: cannot convert %s: %s", nameForLog.c_str(), SDL_GetError());
        return nullptr;
    }
    RefPtr<Texture> tex;
    if (!pictureSizeAllowed(rgba->w, rgba->h)) {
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

bool Texture::isPictureData(const std::vector<uint8_t>& bytes) {
    return isPng(bytes) || isJpg(bytes) || isTextureArchive(bytes);
}

RefPtr<Texture> Texture::createFromPixels(int width, int height, std::vector<uint8_t> rgba,
                                          const std::string& name) {
    mapLargeBuffers();
    if (!pictureSizeAllowed(width, height) || rgba.size() != size_t(width) * size_t(height) * 4) {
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

void Texture::releasePixels() {
    std::vector<uint8_t>().swap(pixels_);
}

bool Texture::reloadPixels() {
    if (hasPixels()) return true;
    if (source_.empty()) return false;
    RefPtr<Texture> again = createFromFile(source_);
    if (!again || again->width_ != width_ || again->height_ != height_) {
        log("Texture: %s no longer decodes from %s as %dx%d", name_.c_str(), source_.c_str(),
            width_, height_);
        return false;
    }
    pixels_ = std::move(again->pixels_);
    return true;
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
