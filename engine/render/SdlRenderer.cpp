#include "engine/render/SdlRenderer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/View.h"
#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/scene/Texture.h"
#include "engine/scene/TextureCache.h"

namespace engine {

// What hangs on Texture::backendHandle: one upload per renderer that drew the texture, so
// several renderers (tests, window plus off-screen) can share textures.
struct SdlRenderer::Slot {
    struct Upload {
        SdlRenderer* owner;
        SDL_Texture* texture;
        unsigned version;
        bool opaque;   // every texel's alpha is 255 (decided at upload)
        bool uniform;  // every texel is the same colour (decided at upload)
        bool nearest;  // the scale mode set on the SDL texture
    };
    std::vector<Upload> uploads;
};

namespace {

SDL_BlendMode sdlBlend(BlendMode m) {
    return m == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

bool allOpaque(const std::vector<uint8_t>& rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return false;
    return true;
}

bool oneColour(const std::vector<uint8_t>& rgba) {
    for (size_t i = 4; i + 3 < rgba.size(); i += 4)
        if (std::memcmp(&rgba[i], &rgba[0], 4) != 0) return false;
    return true;
}

bool near(float a, float b) {
    return std::fabs(a - b) < 1e-3f;
}

}  // namespace

void SdlRenderer::releaseHook(Texture& texture) {
    auto* slot = static_cast<Slot*>(texture.backendHandle);
    if (!slot) return;
    for (auto& u : slot->uploads) {
        SDL_DestroyTexture(u.texture);
        u.owner->uploaded_.erase(&texture);
    }
    delete slot;
    texture.backendHandle = nullptr;
}

std::unique_ptr<SdlRenderer> SdlRenderer::createWindow(const std::string& title, int w, int h) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("render: cannot start video: %s", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    r->ownsVideo_ = true;
    r->target_ = Target::Window;
    r->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                  h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!r->window_) {
        log("render: cannot open a %dx%d window: %s", w, h, SDL_GetError());
        return nullptr;
    }
    r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_ACCELERATED);
    if (!r->renderer_) {
        log("render: no accelerated renderer (%s), using software", SDL_GetError());
        r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r->renderer_) {
        log("render: cannot create a renderer: %s", SDL_GetError());
        return nullptr;
    }
    r->width_ = w;
    r->height_ = h;
    const char* driver = SDL_GetCurrentVideoDriver();
    r->finishFrames_ = driver && std::strcmp(driver, "offscreen") == 0;
    r->aheadMs_ = 4.0;
    Texture::releaseBackendHandle = &SdlRenderer::releaseHook;
    return r;
}

std::unique_ptr<SdlRenderer> SdlRenderer::createOffscreen(int w, int h, bool allowAccelerated) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        log("render: bad off-screen frame size %dx%d", w, h);
        return nullptr;
    }
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    if (!(allowAccelerated && r->makeOffscreenAccelerated(w, h)) &&
        !r->makeOffscreenSoftware(w, h)) {
        return nullptr;
    }
    Texture::releaseBackendHandle = &SdlRenderer::releaseHook;
    return r;
}

bool SdlRenderer::makeOffscreenAccelerated(int w, int h) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // Headless frames must never open a window on a display that happens to be there.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    ownsVideo_ = true;
    window_ = SDL_CreateWindow("offscreen", 0, 0, w, h, SDL_WINDOW_HIDDEN);
    if (window_) {
        renderer_ =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    }
    if (renderer_) {
        frame_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    }
    if (!frame_ || SDL_SetRenderTarget(renderer_, frame_) != 0) {
        if (frame_) SDL_DestroyTexture(frame_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        frame_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ownsVideo_ = false;
        return false;
    }
    target_ = Target::OffscreenAccelerated;
    width_ = w;
    height_ = h;
    return true;
}

bool SdlRenderer::makeOffscreenSoftware(int w, int h) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        log("render: cannot create a %dx%d surface: %s", w, h, SDL_GetError());
        return false;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        log("render: cannot create a software renderer: %s", SDL_GetError());
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
        return false;
    }
    target_ = Target::OffscreenSoftware;
    width_ = w;
    height_ = h;
    return true;
}

SdlRenderer::~SdlRenderer() {
    // Our uploads die with the SDL renderer; take them off the textures first.
    for (Texture* t : std::vector<Texture*>(uploaded_.begin(), uploaded_.end())) forget(t);
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlRenderer::forget(Texture* texture) {
    auto* slot = static_cast<Slot*>(texture->backendHandle);
    uploaded_.erase(texture);
    if (!slot) return;
    auto it = std::find_if(slot->uploads.begin(), slot->uploads.end(),
                           [this](const Slot::Upload& u) { return u.owner == this; });
    if (it != slot->uploads.end()) {
        SDL_DestroyTexture(it->texture);
        slot->uploads.erase(it);
    }
    if (slot->uploads.empty()) {
        delete slot;
        texture->backendHandle = nullptr;
    }
}

std::string SdlRenderer::rendererName() const {
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) return info.name;
    return "none";
}

int SdlRenderer::pixelWidth() const {
    int w = width_, h = height_;
    if (target_ == Target::Window) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int SdlRenderer::pixelHeight() const {
    int w = width_, h = height_;
    if (target_ == Target::Window) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

bool SdlRenderer::resizeOffscreen(int w, int h) {
    if (target_ == Target::Window) return false;
    if (w == width_ && h == height_) return true;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        log("render: bad off-screen frame size %dx%d", w, h);
        return false;
    }
    if (target_ == Target::OffscreenAccelerated) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!t) {
            log("render: cannot resize the frame to %dx%d: %s", w, h, SDL_GetError());
            return false;
        }
        SDL_SetRenderTarget(renderer_, t);
        SDL_DestroyTexture(frame_);
        frame_ = t;
    } else {
        // A software renderer is tied to its surface: start over (uploads go with it).
        for (Texture* t : std::vector<Texture*>(uploaded_.begin(), uploaded_.end())) forget(t);
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
        renderer_ = nullptr;
        surface_ = nullptr;
        if (!makeOffscreenSoftware(w, h)) return false;
    }
    width_ = w;
    height_ = h;
    return true;
}

SDL_Texture* SdlRenderer::textureFor(Texture* texture) {
    if (texture->width() <= 0 || texture->height() <= 0) return nullptr;
    auto* slot = static_cast<Slot*>(texture->backendHandle);
    if (slot) {
        auto held = std::find_if(slot->uploads.begin(), slot->uploads.end(),
                                 [this](const Slot::Upload& u) { return u.owner == this; });
        if (held != slot->uploads.end() && held->version == texture->version())
            return held->texture;
    }
    // A copy let go while nothing drew it is decoded again.
    if (!texture->hasPixels() && !texture->reloadPixels()) return nullptr;
    if (!slot) {
        slot = new Slot();
        texture->backendHandle = slot;
    }
    auto it = std::find_if(slot->uploads.begin(), slot->uploads.end(),
                           [this](const Slot::Upload& u) { return u.owner == this; });

    if (it == slot->uploads.end()) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                              texture->width(), texture->height());
        if (!t) {
            log("render: cannot upload texture %s (%dx%d): %s", texture->name().c_str(),
                texture->width(), texture->height(), SDL_GetError());
            if (slot->uploads.empty()) {
                delete slot;
                texture->backendHandle = nullptr;
            }
            return nullptr;
        }
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        slot->uploads.push_back({this, t, 0, false, false, false});
        uploaded_.insert(texture);
        it = slot->uploads.end() - 1;
    }
    SDL_UpdateTexture(it->texture, nullptr, texture->pixels().data(), texture->width() * 4);
    it->version = texture->version();
    it->opaque = allOpaque(texture->pixels());
    it->uniform = oneColour(texture->pixels());
    ++uploads_;
    if (releaseAfterUpload_) texture->releasePixels();
    return it->texture;
}

bool SdlRenderer::upload(Texture* texture) {
    return texture && renderer_ && textureFor(texture) != nullptr;
}

bool SdlRenderer::isOpaque(Texture* texture) {
    if (!texture || !textureFor(texture)) return false;
    const auto* slot = static_cast<const Slot*>(texture->backendHandle);
    for (const Slot::Upload& u : slot->uploads)
        if (u.owner == this) return u.opaque;
    return false;
}

// The last quad of the list that covers the whole frame with opaque pixels.
struct SdlRenderer::Backdrop {
    size_t batch = 0;
    uint32_t at = 0;        // first of its six indices, within the list
    bool oneToOne = false;  // texels land on pixels 1:1
};

// A quad as DrawList::addQuad writes it, drawn as an axis-aligned pixel rectangle.
struct SdlRenderer::QuadRect {
    float x0, y0, x1, y1;
    bool solid;     // every corner's alpha is 255
    bool oneToOne;  // one texel per pixel, on pixel boundaries (nearest = linear)
};

bool SdlRenderer::quadRect(const DrawList& list, const Texture* texture, uint32_t q,
                           QuadRect& out) const {
    const auto& verts = list.vertices();
    const uint32_t* i = list.indices().data() + q;
    // bl, br, tl / tl, br, tr
    if (i[3] != i[2] || i[4] != i[1] || i[1] != i[0] + 1 || i[2] != i[0] + 2 || i[5] != i[0] + 3 ||
        size_t(i[5]) >= verts.size())
        return false;
    const uint32_t v0 = i[0];
    float x[4], y[4];
    out.solid = true;
    for (int k = 0; k < 4; ++k) {
        x[k] = xy_[2 * (v0 + k)];
        y[k] = xy_[2 * (v0 + k) + 1];
        if (verts[v0 + k].a != 255) out.solid = false;
    }
    // Axis-aligned: the corners share two x and two y values, and so do the texels.
    const DrawVertex* c = &verts[v0];
    if (!near(x[0], x[2]) || !near(x[1], x[3]) || !near(y[0], y[1]) || !near(y[2], y[3]))
        return false;
    out.x0 = std::min(x[0], x[1]);
    out.x1 = std::max(x[0], x[1]);
    out.y0 = std::min(y[0], y[2]);
    out.y1 = std::max(y[0], y[2]);
    out.oneToOne = false;
    if (!texture || !near(c[0].u, c[2].u) || !near(c[1].u, c[3].u) || !near(c[0].v, c[1].v) ||
        !near(c[2].v, c[3].v))
        return true;
    const float tw = float(texture->width()), th = float(texture->height());
    const float u0 = c[0].u * tw, u1 = c[3].u * tw, t0 = c[0].v * th, t1 = c[3].v * th;
    auto whole = [](float f) { return near(f, std::round(f)); };
    // Texel edges on pixel edges, with x following u and y following v (either direction).
    out.oneToOne = near(std::fabs(u1 - u0), out.x1 - out.x0) &&
                   near(std::fabs(t1 - t0), out.y1 - out.y0) && whole(out.x0) && whole(out.y0) &&
                   whole(u0) && whole(t0) && whole(u1) && whole(t1) &&
                   near(std::fabs(x[1] - x[0]), std::fabs(u1 - c[2].u * tw)) &&
                   near(std::fabs(y[2] - y[0]), std::fabs(c[2].v * th - t0));
    return true;
}

bool SdlRenderer::findBackdrop(const DrawList& list, Backdrop& out) {
    const float w = float(pixelWidth()), h = float(pixelHeight());
    const auto& indices = list.indices();
    bool found = false;
    const auto& batches = list.batches();
    for (size_t bi = 0; bi < batches.size(); ++bi) {
        const DrawBatch& b = batches[bi];
        if (!b.texture || b.blend != BlendMode::Normal || b.indexCount % 6 != 0) continue;
        if (size_t(b.firstIndex) + b.indexCount > indices.size()) continue;
        bool opaqueKnown = false, opaque = false;
        for (uint32_t q = b.firstIndex; q < b.firstIndex + b.indexCount; q += 6) {
            QuadRect r;
            if (!quadRect(list, b.texture, q, r) || !r.solid) continue;
            if (r.x0 > 0.01f || r.y0 > 0.01f || r.x1 < w - 0.01f || r.y1 < h - 0.01f) continue;
            if (!opaqueKnown) {
                opaque = isOpaque(b.texture);
                opaqueKnown = true;
            }
            if (!opaque) break;
            out.batch = bi;
            out.at = q;
            out.oneToOne = r.oneToOne;
            found = true;
        }
    }
    return found;
}

// Nearest filtering gives linear's pixels when every quad of the run maps texels 1:1 onto
// pixels, or when the texture is one colour throughout.
bool SdlRenderer::sampleNearest(const DrawList& list, Texture* texture, uint32_t first,
                                uint32_t count) {
    if (!texture || !textureFor(texture)) return false;
    const auto* slot = static_cast<const Slot*>(texture->backendHandle);
    for (const Slot::Upload& u : slot->uploads)
        if (u.owner == this && u.uniform) return true;
    if (count == 0 || count % 6 != 0) return false;
    for (uint32_t q = first; q < first + count; q += 6) {
        QuadRect r;
        if (!quadRect(list, texture, q, r) || !r.oneToOne) return false;
    }
    return true;
}

void SdlRenderer::render(const DrawList& list, const View& view) {
    stats_ = FrameStats();
    if (!renderer_) return;

    // The view's design-to-window mapping is affine; take it once from three points and
    // scale window points to output pixels.
    const Vec2 o = view.designToPixel(Vec2(0, 0));
    const Vec2 ex = view.designToPixel(Vec2(1, 0)) - o;
    const Vec2 ey = view.designToPixel(Vec2(0, 1)) - o;
    const Size frame = view.getFrameSize();
    const float kx = frame.width > 0 ? float(pixelWidth()) / frame.width : 1.f;
    const float ky = frame.height > 0 ? float(pixelHeight()) / frame.height : 1.f;

    const auto& verts = list.vertices();
    const auto& indices = list.indices();
    xy_.resize(verts.size() * 2);
    for (size_t i = 0; i < verts.size(); ++i) {
        const DrawVertex& v = verts[i];
        xy_[2 * i] = (o.x + ex.x * v.x + ey.x * v.y) * kx;
        xy_[2 * i + 1] = (o.y + ex.y * v.x + ey.y * v.y) * ky;
    }

    Backdrop backdrop;
    const bool found = !verts.empty() && findBackdrop(list, backdrop);
    if (found) stats_.backdropAt = int(backdrop.at);
    const bool covered = cuts_ && found;
    stats_.opaqueBackdrop = covered;
    if (!covered) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    } else {
        stats_.clearSkipped = true;
        const auto& batches = list.batches();
        for (size_t bi = 0; bi < backdrop.batch; ++bi)
            stats_.skippedQuads += batches[bi].indexCount / 6;
        stats_.skippedQuads += (backdrop.at - batches[backdrop.batch].firstIndex) / 6;
    }
    if (verts.empty() || indices.empty()) return uploadAhead();

    const int stride = int(sizeof(DrawVertex));
    const auto* colours = reinterpret_cast<const SDL_Color*>(&verts[0].r);
    Texture* previous = nullptr;
    bool first = true;
    // One geometry call: the texture's blend and scale modes set first (SDL's renderers read
    // both when the queue runs, so a change of a queued texture's modes flushes the queue).
    auto draw = [&](Texture* texture, SDL_BlendMode mode, bool nearest, const uint32_t* idx,
                    uint32_t count) {
        SDL_Texture* tex = nullptr;
        if (texture) {
            tex = textureFor(texture);
            if (!tex) return;
            auto* slot = static_cast<Slot*>(texture->backendHandle);
            auto up = std::find_if(slot->uploads.begin(), slot->uploads.end(),
                                   [this](const Slot::Upload& u) { return u.owner == this; });
            SDL_BlendMode current;
            if (SDL_GetTextureBlendMode(tex, &current) == 0 && current != mode) {
                SDL_RenderFlush(renderer_);
                SDL_SetTextureBlendMode(tex, mode);
            }
            if (up != slot->uploads.end() && up->nearest != nearest) {
                SDL_RenderFlush(renderer_);
                SDL_SetTextureScaleMode(tex, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
                up->nearest = nearest;
            }
        } else {
            SDL_SetRenderDrawBlendMode(renderer_, mode);
        }
        if (first || texture != previous) {
            if (!first) ++stats_.textureSwitches;
            previous = texture;
            first = false;
        }
        ++stats_.drawCalls;
        SDL_RenderGeometryRaw(renderer_, tex, xy_.data(), int(2 * sizeof(float)), colours, stride,
                              tex ? &verts[0].u : nullptr, stride, int(verts.size()), idx,
                              int(count), 4);
    };

    const auto& batches = list.batches();
    for (size_t bi = covered ? backdrop.batch : 0; bi < batches.size(); ++bi) {
        const DrawBatch& b = batches[bi];
        if (b.indexCount == 0 || size_t(b.firstIndex) + b.indexCount > indices.size()) continue;
        uint32_t firstIndex = b.firstIndex, count = b.indexCount;
        if (covered && bi == backdrop.batch) {
            // Opaque texels replace what is under them: blending would give the same pixels.
            draw(b.texture, SDL_BLENDMODE_NONE,
                 backdrop.oneToOne || sampleNearest(list, b.texture, backdrop.at, 6),
                 indices.data() + backdrop.at, 6);
            count -= backdrop.at + 6 - firstIndex;
            firstIndex = backdrop.at + 6;
            if (count == 0) continue;
        }
        const uint32_t* idx = indices.data() + firstIndex;
        if (target_ == Target::OffscreenSoftware && b.blend == BlendMode::Additive) {
            // SDL's software renderer turns axis-aligned quads into rectangle copies and fills,
            // which lose additive blending; a 1/512 px step on every other corner keeps them
            // triangles.
            uint32_t lo = UINT32_MAX, hi = 0;
            for (uint32_t i = 0; i < count; ++i) {
                lo = std::min(lo, idx[i]);
                hi = std::max(hi, idx[i]);
            }
            for (uint32_t v = lo; v <= hi && v < verts.size(); ++v)
                if (v & 1) xy_[2 * v + 1] += 1.0f / 512;
        }
        draw(b.texture, sdlBlend(b.blend),
             cuts_ && sampleNearest(list, b.texture, firstIndex, count), idx, count);
    }
    uploadAhead();
}

void SdlRenderer::uploadAhead() {
    if (aheadMs_ <= 0) return;
    const Uint64 start = SDL_GetPerformanceCounter();
    const double perMs = double(SDL_GetPerformanceFrequency()) / 1000.0;
    bool done = false;
    TextureCache::instance().forEachTexture([&](Texture* t) {
        if (done || uploaded_.count(t) || !t->hasPixels() || t->width() <= 0) return;
        if (textureFor(t)) ++stats_.uploadedAhead;
        done = double(SDL_GetPerformanceCounter() - start) / perMs >= aheadMs_;
    });
}

void SdlRenderer::present() {
    if (target_ != Target::Window || !renderer_) return;
    SDL_RenderPresent(renderer_);
    if (finishFrames_) {
        // Reading a pixel waits until GL has drawn the frame.
        uint32_t pixel = 0;
        SDL_Rect one{0, 0, 1, 1};
        SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
    }
}

bool SdlRenderer::readPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
    if (!renderer_) return false;
    w = pixelWidth();
    h = pixelHeight();
    rgba.assign(size_t(w) * h * 4, 0);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0) {
        log("render: cannot read the frame: %s", SDL_GetError());
        return false;
    }
    // Frames are opaque; alpha written by blending is not part of the picture.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return true;
}

namespace {

// An SDL stream that appends to a byte vector, so the PNG encoder writes into memory and the
// file is written (and checked) in one place.
SDL_RWops* vectorWriter(std::vector<uint8_t>& out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &out;
    rw->size = [](SDL_RWops* c) -> Sint64 {
        return Sint64(static_cast<std::vector<uint8_t>*>(c->hidden.unknown.data1)->size());
    };
    // Only asking where the end is (SDL_RWtell) is supported: the encoder writes straight on.
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
        const Sint64 end =
            Sint64(static_cast<std::vector<uint8_t>*>(c->hidden.unknown.data1)->size());
        if (offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END)) return end;
        return SDL_SetError("seek not supported");
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* c, const void* p, size_t size, size_t n) -> size_t {
        auto* v = static_cast<std::vector<uint8_t>*>(c->hidden.unknown.data1);
        const auto* b = static_cast<const uint8_t*>(p);
        v->insert(v->end(), b, b + size * n);
        return n;
    };
    rw->close = [](SDL_RWops* c) -> int {
        SDL_FreeRW(c);
        return 0;
    };
    return rw;
}

}  // namespace

bool SdlRenderer::saveFramePng(const std::string& path) {
    std::string error;
    return saveFramePng(path, true, error);
}

bool SdlRenderer::saveFramePng(const std::string& path, bool replace, std::string& error) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!readPixels(rgba, w, h)) {
        error = "no frame";
        log("render: cannot save %s: no frame", path.c_str());
        return false;
    }
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        error = SDL_GetError();
        log("render: cannot save %s: %s", path.c_str(), error.c_str());
        return false;
    }
    std::vector<uint8_t> png;
    SDL_RWops* rw = vectorWriter(png);
    const bool encoded = rw && IMG_SavePNG_RW(s, rw, 1) == 0;
    SDL_FreeSurface(s);
    if (!encoded || png.empty()) {
        error = std::string("cannot encode the frame: ") + IMG_GetError();
        log("render: cannot save %s: %s", path.c_str(), error.c_str());
        return false;
    }
    return Files::saveFile(path, png, replace, error);
}

}  // namespace engine
