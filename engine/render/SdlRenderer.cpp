#include "engine/render/SdlRenderer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "engine/app/View.h"
#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/render/AlphaCoverage.h"
#include "engine/scene/Texture.h"
#include "engine/scene/TextureCache.h"

namespace engine {

// What hangs on Texture::backendHandle: one upload per renderer that drew the texture, so
// several renderers (tests, window plus off-screen) can share textures.
struct SdlRenderer::Upload {
    SdlRenderer* owner;
    SDL_Texture* texture;
    unsigned version;
    // Rows of `version` in the texture; it is drawn only once all are in (see uploadRows).
    int rows;
    // Decided over every row as the bands go in; read once all rows are in.
    bool opaque;   // every texel's alpha is 255
    bool uniform;  // every texel is the same colour
    bool nearest;  // the scale mode set on the SDL texture
    // Where the texels are visible, for tight polygons (GL targets, translucent pictures).
    std::unique_ptr<AlphaCoverage> cover;
};

struct SdlRenderer::Slot {
    std::vector<Upload> uploads;
};

namespace {

SDL_BlendMode sdlBlend(BlendMode m) {
    return m == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

// Over the bytes [from, to) of the RGBA texels.
bool allOpaque(const uint8_t* rgba, size_t from, size_t to) {
    for (size_t i = from + 3; i < to; i += 4)
        if (rgba[i] != 255) return false;
    return true;
}

// Whether the texels in [from, to) all have the first texel's colour.
bool oneColour(const uint8_t* rgba, size_t from, size_t to) {
    for (size_t i = std::max<size_t>(from, 4); i + 3 < to; i += 4)
        if (std::memcmp(&rgba[i], &rgba[0], 4) != 0) return false;
    return true;
}

bool near(float a, float b) {
    return std::fabs(a - b) < 1e-3f;
}

// A texel coordinate worked out from pixels is kept within the texels of the quad it comes from:
// at scales that are not whole, rounding puts a frame-edge pixel a hair past the quad's last
// texel, and SDL refuses a whole geometry call when any of its vertices lies outside [0, 1].
void keepWithin(DrawVertex& v, const DrawVertex* corners) {
    float u0 = corners[0].u, u1 = u0, v0 = corners[0].v, v1 = v0;
    for (int k = 1; k < 4; ++k) {
        u0 = std::min(u0, corners[k].u);
        u1 = std::max(u1, corners[k].u);
        v0 = std::min(v0, corners[k].v);
        v1 = std::max(v1, corners[k].v);
    }
    v.u = std::clamp(v.u, std::max(u0, 0.f), std::min(u1, 1.f));
    v.v = std::clamp(v.v, std::max(v0, 0.f), std::min(v1, 1.f));
}

// Convex hull in place (Andrew's monotone chain), collinear points dropped.
void convexHull(std::vector<SdlRenderer::HullPoint>& pts) {
    using P = SdlRenderer::HullPoint;
    std::sort(pts.begin(), pts.end(),
              [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](const P& a, const P& b) { return a.x == b.x && a.y == b.y; }),
              pts.end());
    if (pts.size() < 3) return;
    auto cross = [](const P& o, const P& a, const P& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<P> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    pts.swap(h);
}

// Quads smaller than this many pixels are drawn whole: more triangles cost more than the few
// clear pixels they would skip.
constexpr int kMinPolygonPixels = 48 * 48;

}  // namespace

void SdlRenderer::releaseHook(Texture& texture) {
    auto* slot = static_cast<Slot*>(texture.backendHandle);
    if (!slot) return;
    for (auto& u : slot->uploads) {
        // Letting go of a large texture's storage costs about a millisecond per 4 MB (its
        // pages go back to the system): a scene change dropping several pictures at once
        // would stall the frame, so the renderer lets a few megabytes go per frame.
        u.owner->retired_.push_back({u.texture, size_t(std::max(0, texture.width())) *
                                                    size_t(std::max(0, texture.height())) * 4});
        u.owner->uploaded_.erase(&texture);
        u.owner->forgetFrames();
        if (u.owner->banding_ == &texture) u.owner->banding_ = nullptr;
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
    for (auto& [tex, bytes] : retired_) SDL_DestroyTexture(tex);
    if (bake_) SDL_DestroyTexture(bake_);
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlRenderer::forget(Texture* texture) {
    auto* slot = static_cast<Slot*>(texture->backendHandle);
    // A texture's address may come back for another picture: nothing baked may outlive it.
    forgetFrames();
    uploaded_.erase(texture);
    if (banding_ == texture) banding_ = nullptr;
    if (!slot) return;
    auto it = std::find_if(slot->uploads.begin(), slot->uploads.end(),
                           [this](const Upload& u) { return u.owner == this; });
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

SdlRenderer::Upload* SdlRenderer::held(const Texture* texture) const {
    auto* slot = texture ? static_cast<Slot*>(texture->backendHandle) : nullptr;
    if (!slot) return nullptr;
    auto it = std::find_if(slot->uploads.begin(), slot->uploads.end(),
                           [this](const Upload& u) { return u.owner == this; });
    return it == slot->uploads.end() ? nullptr : &*it;
}

SDL_Texture* SdlRenderer::textureFor(Texture* texture) {
    if (texture->width() <= 0 || texture->height() <= 0) return nullptr;
    const Upload* u = held(texture);
    if (u && u->version == texture->version() && u->rows == texture->height()) return u->texture;
    // Drawn now: whatever is left of it goes up at once.
    bool complete = false;
    if (!uploadRows(texture, texture->height(), complete) || !complete) return nullptr;
    return held(texture)->texture;
}

bool SdlRenderer::uploadRows(Texture* texture, int maxRows, bool& complete) {
    complete = false;
    // A copy let go while nothing drew it is decoded again.
    if (!texture->hasPixels() && !texture->reloadPixels()) {
        if (banding_ == texture) banding_ = nullptr;
        return false;
    }
    const Uint64 uploadStart = SDL_GetPerformanceCounter();
    const int w = texture->width(), h = texture->height();
    Upload* u = held(texture);
    if (!u) {
        auto* slot = static_cast<Slot*>(texture->backendHandle);
        if (!slot) {
            slot = new Slot();
            texture->backendHandle = slot;
        }
        const Uint64 createStart = SDL_GetPerformanceCounter();
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        const double mb = double(w) * h * 4 / double(1u << 20);
        if (t && mb >= 1)
            createMsPerMb_ = double(SDL_GetPerformanceCounter() - createStart) * 1000.0 /
                             double(SDL_GetPerformanceFrequency()) / mb;
        if (!t) {
            log("render: cannot upload texture %s (%dx%d): %s", texture->name().c_str(), w, h,
                SDL_GetError());
            if (slot->uploads.empty()) {
                delete slot;
                texture->backendHandle = nullptr;
            }
            return false;
        }
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        slot->uploads.push_back({this, t, texture->version(), 0, true, true, false, nullptr});
        uploaded_.insert(texture);
        u = &slot->uploads.back();
    }
    if (u->version != texture->version() || u->rows >= h) {
        // New pixels: start again from the top row.
        u->version = texture->version();
        u->rows = 0;
        u->opaque = true;
        u->uniform = true;
        u->cover.reset();
    }
    const uint8_t* px = texture->pixels().data();
    const int y0 = u->rows, y1 = std::min(h, y0 + std::max(1, maxRows));
    const SDL_Rect band{0, y0, w, y1 - y0};
    SDL_UpdateTexture(u->texture, &band, px + size_t(y0) * w * 4, w * 4);
    // The scans see each band as it goes in, so together they decide on the whole picture.
    const size_t from = size_t(y0) * w * 4, to = size_t(y1) * w * 4;
    if (u->uniform) u->uniform = oneColour(px, from, to);
    if (u->opaque && !allOpaque(px, from, to)) {
        u->opaque = false;
        if (target_ != Target::OffscreenSoftware && w * h >= kMinPolygonPixels) {
            u->cover = std::make_unique<AlphaCoverage>(w, h);
            u->cover->addRows(px, 0, y0);
        }
    }
    if (u->cover) u->cover->addRows(px, y0, y1);
    u->rows = y1;
    complete = y1 == h;
    uploadTicks_ += SDL_GetPerformanceCounter() - uploadStart;
    if (!complete) {
        banding_ = texture;
        return true;
    }
    ++uploads_;
    if (banding_ == texture) banding_ = nullptr;
    // The decoded copy stayed until the last band was in.
    if (releaseAfterUpload_) texture->releasePixels();
    return true;
}

bool SdlRenderer::isUploaded(Texture* texture) const {
    const Upload* u = held(texture);
    return u && u->rows == texture->height();
}

bool SdlRenderer::upload(Texture* texture) {
    return texture && renderer_ && textureFor(texture) != nullptr;
}

bool SdlRenderer::isOpaque(Texture* texture) {
    if (!texture || !textureFor(texture)) return false;
    return held(texture)->opaque;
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
    if (held(texture)->uniform) return true;
    if (count == 0 || count % 6 != 0) return false;
    for (uint32_t q = first; q < first + count; q += 6) {
        QuadRect r;
        if (!quadRect(list, texture, q, r) || !r.oneToOne) return false;
    }
    return true;
}

// Appends to idx_ the batch's triangles without the quads that have nothing visible and, with
// tight polygons on, each quad of a translucent picture replaced by the convex polygon of its
// visible texels (same texel mapping, same colour). False when nothing changed (the list's own
// indices are drawn).
bool SdlRenderer::tighten(const DrawList& list, Texture* texture, uint32_t first, uint32_t count) {
    Upload* up = held(texture);
    if (!up || count % 6 != 0 || !up->cover || up->rows < texture->height()) return false;
    AlphaCoverage& cover = *up->cover;
    const float tw = float(texture->width()), th = float(texture->height());
    const uint32_t* indices = list.indices().data();
    idx_.clear();
    bool changed = false;
    for (uint32_t q = first; q < first + count; q += 6) {
        const uint32_t* i = indices + q;
        auto keep = [&] { idx_.insert(idx_.end(), i, i + 6); };
        const uint32_t v0 = i[0];
        if (i[1] != v0 + 1 || i[2] != v0 + 2 || i[3] != i[2] || i[4] != i[1] || i[5] != v0 + 3 ||
            size_t(v0) + 3 >= list.vertices().size()) {
            keep();
            continue;
        }
        const DrawVertex* c = &list.vertices()[v0];
        float p[8];  // copied: the polygons' vertices go onto the end of xy_
        std::memcpy(p, &xy_[2 * size_t(v0)], sizeof p);
        // A parallelogram of one colour maps texels affinely: any part of it draws the same.
        const float e1x = p[2] - p[0], e1y = p[3] - p[1], e2x = p[4] - p[0], e2y = p[5] - p[1];
        const float pixels = std::fabs(e1x * e2y - e1y * e2x);
        bool plain = pixels >= float(kMinPolygonPixels) && std::fabs(p[6] - (p[2] + e2x)) < 1e-2f &&
                     std::fabs(p[7] - (p[3] + e2y)) < 1e-2f;
        for (int k = 1; k < 4 && plain; ++k) plain = std::memcmp(&c[k].r, &c[0].r, 4) == 0;
        float t[4][2];
        for (int k = 0; k < 4; ++k) {
            t[k][0] = c[k].u * tw;
            t[k][1] = c[k].v * th;
        }
        const float a1x = t[1][0] - t[0][0], a1y = t[1][1] - t[0][1];
        const float a2x = t[2][0] - t[0][0], a2y = t[2][1] - t[0][1];
        plain = plain && std::fabs(t[3][0] - (t[1][0] + a2x)) < 1e-2f &&
                std::fabs(t[3][1] - (t[1][1] + a2y)) < 1e-2f;
        // The texels form an upright rectangle of whole texels (a sheet frame, maybe turned).
        const bool alongX = std::fabs(a1y) < 1e-3f && std::fabs(a2x) < 1e-3f &&
                            std::fabs(a1x) > 0.5f && std::fabs(a2y) > 0.5f;
        const bool alongY = std::fabs(a1x) < 1e-3f && std::fabs(a2y) < 1e-3f &&
                            std::fabs(a1y) > 0.5f && std::fabs(a2x) > 0.5f;
        const float rx0 = std::min(t[0][0], t[3][0]), rx1 = std::max(t[0][0], t[3][0]);
        const float ry0 = std::min(t[0][1], t[3][1]), ry1 = std::max(t[0][1], t[3][1]);
        auto whole = [](float f) { return std::fabs(f - std::round(f)) < 1e-2f; };
        if (!plain || !(alongX || alongY) || !whole(rx0) || !whole(rx1) || !whole(ry0) ||
            !whole(ry1)) {
            keep();
            continue;
        }
        const AlphaCoverage::Polygon& poly =
            cover.polygon(int(std::lround(rx0)), int(std::lround(ry0)), int(std::lround(rx1)),
                          int(std::lround(ry1)));
        if (!poly.visible) {
            ++stats_.clearQuads;
            changed = true;
            continue;
        }
        if (!poly.tighter || !polygons_) {
            keep();
            continue;
        }
        // The polygon in pixels. Its sides on the quad's edges must rasterise exactly as those
        // edges do, or an edge pixel could flip in or out: GL snaps vertices to 1/256 pixel, so
        // such corners are put on that grid, on the snapped edge (rounded outwards, a larger
        // polygon is still right). Corners inside the quad only border clear texels.
        long gx[4], gy[4];
        for (int k = 0; k < 4; ++k) {
            gx[k] = std::lround(double(p[2 * k]) * 256);
            gy[k] = std::lround(double(p[2 * k + 1]) * 256);
        }
        hull_.clear();
        double polyArea = 0;
        for (size_t k = 0; k < poly.points.size(); ++k) {
            const AlphaCoverage::Point tp = poly.points[k];
            const AlphaCoverage::Point tn = poly.points[(k + 1) % poly.points.size()];
            polyArea += double(tp.x) * tn.y - double(tn.x) * tp.y;
            // Where the texel point lies along the quad's two edges.
            const double s = alongX ? (tp.x - t[0][0]) / a1x : (tp.y - t[0][1]) / a1y;
            const double r = alongX ? (tp.y - t[0][1]) / a2y : (tp.x - t[0][0]) / a2x;
            const bool s0 = std::fabs(s) < 1e-4, s1 = std::fabs(s - 1) < 1e-4;
            const bool r0 = std::fabs(r) < 1e-4, r1 = std::fabs(r - 1) < 1e-4;
            if ((s0 || s1) && (r0 || r1)) {
                const int k2 = (s1 ? 1 : 0) + (r1 ? 2 : 0);
                hull_.push_back({double(gx[k2]) / 256, double(gy[k2]) / 256});
            } else if (s0 || s1 || r0 || r1) {
                // From corner a to corner b (bl-br, tl-tr, bl-tl, br-tr), at `along`.
                const int a = r0 ? 0 : r1 ? 2 : s0 ? 0 : 1;
                const int b = r0 ? 1 : r1 ? 3 : s0 ? 2 : 3;
                const double along = (r0 || r1) ? s : r;
                const long dx = gx[b] - gx[a], dy = gy[b] - gy[a];
                const long g = std::gcd(std::labs(dx), std::labs(dy));
                const long j0 = g ? std::clamp(long(std::floor(along * double(g))), 0L, g) : 0;
                const long j1 = g ? std::clamp(long(std::ceil(along * double(g))), 0L, g) : 0;
                for (long j : {j0, j1})
                    hull_.push_back({double(gx[a] + (g ? j * (dx / g) : 0)) / 256,
                                     double(gy[a] + (g ? j * (dy / g) : 0)) / 256});
            } else {
                hull_.push_back({p[0] + s * e1x + r * e2x, p[1] + s * e1y + r * e2y});
            }
        }
        convexHull(hull_);
        if (hull_.size() < 3) {
            keep();
            continue;
        }
        // Texels from pixels through the quad's own mapping.
        const double det = double(e1x) * e2y - double(e1y) * e2x;
        const uint32_t base = uint32_t(verts_.size());
        for (const HullPoint& h : hull_) {
            const double dx = h.x - p[0], dy = h.y - p[1];
            const double s = std::clamp((dx * e2y - dy * e2x) / det, 0.0, 1.0);
            const double r = std::clamp((e1x * dy - e1y * dx) / det, 0.0, 1.0);
            DrawVertex nv = c[0];
            nv.u = float((t[0][0] + s * a1x + r * a2x) / tw);
            nv.v = float((t[0][1] + s * a1y + r * a2y) / th);
            keepWithin(nv, c);
            verts_.push_back(nv);
            xy_.push_back(float(h.x));
            xy_.push_back(float(h.y));
        }
        for (uint32_t k = 1; k + 1 < hull_.size(); ++k) {
            idx_.push_back(base);
            idx_.push_back(base + k);
            idx_.push_back(base + k + 1);
        }
        ++stats_.polygonQuads;
        stats_.clearPixelsSkipped +=
            pixels * (1.0 - std::fabs(polyArea) / 2 / double((rx1 - rx0) * (ry1 - ry0)));
        changed = true;
    }
    return changed;
}

// The pixels of the frame that a later quad covers with opaque texels (an upright quad of a
// picture whose box of opaque texels is known, full alpha, normal blending), as whole-pixel
// rectangles: whatever is drawn there first is replaced by exactly those texels.
void SdlRenderer::findOccluders(const DrawList& list, size_t fromBatch, uint32_t fromIndex,
                                size_t toBatch, std::vector<PixelBox>& out,
                                const std::vector<char>* pick) {
    out.clear();
    const int w = pixelWidth(), h = pixelHeight();
    const auto& batches = list.batches();
    for (size_t bi = fromBatch; bi < std::min(toBatch, batches.size()); ++bi) {
        const DrawBatch& b = batches[bi];
        if (!b.texture || b.blend != BlendMode::Normal || b.indexCount % 6 != 0) continue;
        if (!textureFor(b.texture)) continue;
        const Upload* up = held(b.texture);
        if (!up->opaque && !up->cover) continue;
        const float tw = float(b.texture->width()), th = float(b.texture->height());
        for (uint32_t q = std::max(b.firstIndex, fromIndex); q < b.firstIndex + b.indexCount;
             q += 6) {
            if (pick && (q >= pick->size() || !(*pick)[q])) continue;
            QuadRect r;
            if (!quadRect(list, b.texture, q, r) || !r.solid) continue;
            if ((r.x1 - r.x0) * (r.y1 - r.y0) < float(kMinPolygonPixels)) continue;
            const DrawVertex* c = &list.vertices()[list.indices()[q]];
            // Texel corners of bl, br, tl; upright, maybe turned a quarter in the sheet.
            const float t0x = c[0].u * tw, t0y = c[0].v * th;
            const float a1x = c[1].u * tw - t0x, a1y = c[1].v * th - t0y;
            const float a2x = c[2].u * tw - t0x, a2y = c[2].v * th - t0y;
            const bool alongX = std::fabs(a1y) < 1e-3f && std::fabs(a2x) < 1e-3f &&
                                std::fabs(a1x) > 0.5f && std::fabs(a2y) > 0.5f;
            const bool alongY = std::fabs(a1x) < 1e-3f && std::fabs(a2y) < 1e-3f &&
                                std::fabs(a1y) > 0.5f && std::fabs(a2x) > 0.5f;
            if (!alongX && !alongY) continue;
            const float tx0 = std::min(t0x, t0x + a1x + a2x), tx1 = std::max(t0x, t0x + a1x + a2x);
            const float ty0 = std::min(t0y, t0y + a1y + a2y), ty1 = std::max(t0y, t0y + a1y + a2y);
            AlphaCoverage::Box box;
            if (up->opaque) {
                box = {tx0 + 1, ty0 + 1, tx1 - 1, ty1 - 1};
            } else if (!up->cover->solidBox(
                           int(std::ceil(tx0 - 1e-3f)), int(std::ceil(ty0 - 1e-3f)),
                           int(std::floor(tx1 + 1e-3f)), int(std::floor(ty1 + 1e-3f)), box)) {
                continue;
            }
            box.x0 = std::max(box.x0, tx0 + 1);
            box.y0 = std::max(box.y0, ty0 + 1);
            box.x1 = std::min(box.x1, tx1 - 1);
            box.y1 = std::min(box.y1, ty1 - 1);
            if (box.x1 <= box.x0 || box.y1 <= box.y0) continue;
            // The box's corners in pixels: along the quad's edges from its bottom-left corner.
            const float* p = &xy_[2 * size_t(list.indices()[q])];
            float px[2], py[2];
            for (int k = 0; k < 2; ++k) {
                const float bx = k ? box.x1 : box.x0, by = k ? box.y1 : box.y0;
                const float s = alongX ? (bx - t0x) / a1x : (by - t0y) / a1y;
                const float rr = alongX ? (by - t0y) / a2y : (bx - t0x) / a2x;
                px[k] = p[0] + s * (p[2] - p[0]);
                py[k] = p[1] + rr * (p[5] - p[1]);
            }
            // Whole pixels whose centres are well inside.
            const float X0 = std::min(px[0], px[1]), X1 = std::max(px[0], px[1]);
            const float Y0 = std::min(py[0], py[1]), Y1 = std::max(py[0], py[1]);
            PixelBox o;
            o.x0 = std::max(0, int(std::floor(X0 + 1e-3f - 0.5f)) + 1);
            o.y0 = std::max(0, int(std::floor(Y0 + 1e-3f - 0.5f)) + 1);
            o.x1 = std::min(w, int(std::ceil(X1 - 1e-3f - 0.5f)));
            o.y1 = std::min(h, int(std::ceil(Y1 - 1e-3f - 0.5f)));
            if (o.x1 > o.x0 && o.y1 > o.y0) out.push_back(o);
        }
    }
    // The largest few: each one cuts the backdrop into more rectangles.
    std::sort(out.begin(), out.end(), [](const PixelBox& a, const PixelBox& b) {
        return long(a.x1 - a.x0) * (a.y1 - a.y0) > long(b.x1 - b.x0) * (b.y1 - b.y0);
    });
    if (out.size() > 16) out.resize(16);
}

// The backdrop quad drawn as rectangles of the frame outside the occluders (into idx_, its
// own vertices appended). False when that spares too little to be worth more triangles.
bool SdlRenderer::openBackdrop(const DrawList& list, uint32_t at,
                               const std::vector<PixelBox>& occluders) {
    const int w = pixelWidth(), h = pixelHeight();
    std::vector<int> ys = {0, h};
    for (const PixelBox& o : occluders) {
        ys.push_back(o.y0);
        ys.push_back(o.y1);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // Bands between the occluders' edges, each the frame's width less what covers all of it;
    // bands with the same gaps join.
    std::vector<PixelBox> open, growing;
    long hidden = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const int ya = ys[k], yb = ys[k + 1];
        std::vector<std::pair<int, int>> cover;
        for (const PixelBox& o : occluders)
            if (o.y0 <= ya && o.y1 >= yb) cover.push_back({o.x0, o.x1});
        std::sort(cover.begin(), cover.end());
        std::vector<PixelBox> gaps;
        int x = 0;
        for (const auto& [a, b] : cover) {
            if (a > x) gaps.push_back({x, ya, a, yb});
            hidden += long(std::max(0, b - std::max(a, x))) * (yb - ya);
            x = std::max(x, b);
        }
        if (x < w) gaps.push_back({x, ya, w, yb});
        std::vector<PixelBox> next;
        for (PixelBox g : gaps) {
            auto same = std::find_if(growing.begin(), growing.end(), [&](const PixelBox& o) {
                return o.x0 == g.x0 && o.x1 == g.x1 && o.y1 == ya;
            });
            if (same != growing.end()) {
                g.y0 = same->y0;
                growing.erase(same);
            }
            next.push_back(g);
        }
        open.insert(open.end(), growing.begin(), growing.end());
        growing = std::move(next);
    }
    open.insert(open.end(), growing.begin(), growing.end());
    if (hidden < long(w) * h / 20) return false;
    stats_.hiddenBackdropPixels = double(hidden);

    // Texels of a pixel through the backdrop quad's own mapping.
    const uint32_t v0 = list.indices()[at];
    const DrawVertex* c = &list.vertices()[v0];
    const float p[6] = {xy_[2 * v0],     xy_[2 * v0 + 1], xy_[2 * v0 + 2],
                        xy_[2 * v0 + 3], xy_[2 * v0 + 4], xy_[2 * v0 + 5]};
    const double e1x = p[2] - p[0], e1y = p[3] - p[1], e2x = p[4] - p[0], e2y = p[5] - p[1];
    const double det = e1x * e2y - e1y * e2x;
    if (std::fabs(det) < 1e-6) return false;
    idx_.clear();
    for (const PixelBox& o : open) {
        const uint32_t base = uint32_t(verts_.size());
        const float cx[4] = {float(o.x0), float(o.x1), float(o.x0), float(o.x1)};
        const float cy[4] = {float(o.y1), float(o.y1), float(o.y0), float(o.y0)};
        for (int k = 0; k < 4; ++k) {
            const double dx = cx[k] - p[0], dy = cy[k] - p[1];
            const double s = (dx * e2y - dy * e2x) / det, r = (e1x * dy - e1y * dx) / det;
            DrawVertex nv = c[0];
            nv.u = float(c[0].u + s * (c[1].u - c[0].u) + r * (c[2].u - c[0].u));
            nv.v = float(c[0].v + s * (c[1].v - c[0].v) + r * (c[2].v - c[0].v));
            keepWithin(nv, c);
            verts_.push_back(nv);
            xy_.push_back(cx[k]);
            xy_.push_back(cy[k]);
        }
        const uint32_t q[6] = {base, base + 1, base + 2, base + 2, base + 1, base + 3};
        idx_.insert(idx_.end(), q, q + 6);
    }
    return true;
}

void SdlRenderer::render(const DrawList& list, const View& view) {
    stats_ = FrameStats();
    uploadTicks_ = 0;
    if (!renderer_) return;
    destroyRetired();

    // The view's design-to-window mapping is affine; take it once from three points and
    // scale window points to output pixels.
    const Vec2 o = view.designToPixel(Vec2(0, 0));
    const Vec2 ex = view.designToPixel(Vec2(1, 0)) - o;
    const Vec2 ey = view.designToPixel(Vec2(0, 1)) - o;
    const Size frame = view.getFrameSize();
    const float kx = frame.width > 0 ? float(pixelWidth()) / frame.width : 1.f;
    const float ky = frame.height > 0 ? float(pixelHeight()) / frame.height : 1.f;

    // A scene laid out for another shape than the screen's is drawn in its own area only:
    // nothing it places beyond its edges reaches the bands beside it, which stay clear.
    SDL_Rect clip{};
    bool clipped = false;
    if (view.isLetterboxed()) {
        const Size shown = view.getShownSize();
        const Vec2 tl = view.designToPixel(Vec2(0, shown.height));
        const Vec2 br = view.designToPixel(Vec2(shown.width, 0));
        clip.x = int(std::lround(tl.x * kx));
        clip.y = int(std::lround(tl.y * ky));
        clip.w = int(std::lround(br.x * kx)) - clip.x;
        clip.h = int(std::lround(br.y * ky)) - clip.y;
        clipped = clip.w > 0 && clip.h > 0;
    }
    auto applyClip = [&] {
        if (clipped || clipSet_) SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
    };
    applyClip();
    clipSet_ = clipped;

    const auto& verts = list.vertices();
    const auto& indices = list.indices();
    xy_.resize(verts.size() * 2);
    for (size_t i = 0; i < verts.size(); ++i) {
        const DrawVertex& v = verts[i];
        xy_[2 * i] = (o.x + ex.x * v.x + ey.x * v.y) * kx;
        xy_[2 * i + 1] = (o.y + ex.y * v.x + ey.y * v.y) * ky;
    }

    // SDL checks every vertex handed to a geometry call, not only those its indices use: one
    // texel a rounding step past the texture's edge would lose every textured call of the frame.
    verts_.assign(verts.begin(), verts.end());
    for (DrawVertex& v : verts_) {
        v.u = std::clamp(v.u, 0.f, 1.f);
        v.v = std::clamp(v.v, 0.f, 1.f);
    }

    Backdrop backdrop;
    const bool found = !verts.empty() && findBackdrop(list, backdrop);
    if (found) stats_.backdropAt = int(backdrop.at);
    const bool covered = cuts_ && found && !clipped;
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
            Upload* up = held(texture);
            SDL_BlendMode current;
            if (SDL_GetTextureBlendMode(tex, &current) == 0 && current != mode) {
                SDL_RenderFlush(renderer_);
                SDL_SetTextureBlendMode(tex, mode);
            }
            if (up->nearest != nearest) {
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
        // Tight polygons add vertices: the arrays are read where they are now.
        if (SDL_RenderGeometryRaw(renderer_, tex, xy_.data(), int(2 * sizeof(float)),
                                  reinterpret_cast<const SDL_Color*>(&verts_[0].r), stride,
                                  tex ? &verts_[0].u : nullptr, stride, int(verts_.size()), idx,
                                  int(count), 4) != 0)
            refused(SDL_GetError());
    };

    const auto& batches = list.batches();
    // The batches from `from` on: with `pick`, only the indices it marks as `want` (a batch
    // partly picked is drawn as one call of its picked indices); the backdrop's pixels are left
    // out only under opaque texels drawn in the same pass (a bake must not hold holes for what
    // is drawn over it later).
    auto drawBatches = [&](size_t from, const std::vector<char>* pick, bool want) {
        auto chosen = [&](uint32_t i) { return !pick || (i < pick->size() && (*pick)[i]) == want; };
        for (size_t bi = from; bi < batches.size(); ++bi) {
            const DrawBatch& b = batches[bi];
            if (b.indexCount == 0 || size_t(b.firstIndex) + b.indexCount > indices.size()) continue;
            uint32_t firstIndex = b.firstIndex, count = b.indexCount;
            if (covered && bi == backdrop.batch) {
                if (chosen(backdrop.at)) {
                    // Opaque texels replace what is under them: blending would give the same
                    // pixels. Sampled nearest, it is also left out where a later quad puts
                    // opaque texels.
                    const bool nearest =
                        backdrop.oneToOne || sampleNearest(list, b.texture, backdrop.at, 6);
                    std::vector<PixelBox> occluders;
                    if (nearest && hideBackdrop_ && target_ != Target::OffscreenSoftware)
                        findOccluders(list, bi, backdrop.at + 6, batches.size(), occluders,
                                      pick && want ? pick : nullptr);
                    if (!occluders.empty() && openBackdrop(list, backdrop.at, occluders)) {
                        if (!idx_.empty())
                            draw(b.texture, SDL_BLENDMODE_NONE, true, idx_.data(),
                                 uint32_t(idx_.size()));
                    } else {
                        draw(b.texture, SDL_BLENDMODE_NONE, nearest, indices.data() + backdrop.at,
                             6);
                    }
                }
                count -= backdrop.at + 6 - firstIndex;
                firstIndex = backdrop.at + 6;
                if (count == 0) continue;
            }
            if (pick) {
                subset_.clear();
                for (uint32_t i = firstIndex; i < firstIndex + count; ++i)
                    if (chosen(i)) subset_.push_back(indices[i]);
                if (subset_.empty()) continue;
                if (subset_.size() < count) {
                    const bool nearest = cuts_ && sampleNearest(list, b.texture, firstIndex, count);
                    draw(b.texture, sdlBlend(b.blend), nearest, subset_.data(),
                         uint32_t(subset_.size()));
                    continue;
                }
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
            const bool nearest = cuts_ && sampleNearest(list, b.texture, firstIndex, count);
            if (cuts_ && tighten(list, b.texture, firstIndex, count)) {
                if (idx_.empty()) continue;
                idx = idx_.data();
                count = uint32_t(idx_.size());
            }
            draw(b.texture, sdlBlend(b.blend), nearest, idx, count);
        }
    };

    const size_t from = covered ? backdrop.batch : 0;
    bool baked = cuts_ && useBake(list, from, covered ? backdrop.at : 0, covered);
    SDL_Texture* screen = target_ == Target::OffscreenAccelerated ? frame_ : nullptr;
    if (baked && stats_.bakeMade && SDL_SetRenderTarget(renderer_, bake_) != 0) {
        // A renderer without target textures: the frame is drawn whole, as without the bake.
        dropBake();
        baked = false;
        stats_.bakeMade = false;
        stats_.bakedPieces = 0;
        SDL_SetRenderTarget(renderer_, screen);
        applyClip();
    }
    if (!baked) {
        drawBatches(from, nullptr, true);
        uploadAhead();
        return;
    }
    if (stats_.bakeMade) {
        if (!covered) {
            // The bake starts from the clear the frame starts from.
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
        }
        // A target texture is drawn with y flipped against the window, which flips the fill
        // rule for edges through pixel centres: there the bake's pieces go in upside down and
        // it is copied flipped back, so they are rasterised as on screen.
        const float hy = float(pixelHeight());
        const bool flip = target_ == Target::Window;
        if (flip)
            for (size_t i = 0; i < verts.size(); ++i) xy_[2 * i + 1] = hy - xy_[2 * i + 1];
        const int refusedBefore = stats_.refusedDraws;
        drawBatches(from, &bakeIndex_, true);
        if (flip)
            for (size_t i = 0; i < verts.size(); ++i) xy_[2 * i + 1] = hy - xy_[2 * i + 1];
        SDL_SetRenderTarget(renderer_, screen);
        applyClip();
        if (stats_.refusedDraws > refusedBefore) {
            // The bake does not hold what its signatures say: it is never copied, and this
            // frame is drawn whole (over the clear made before the bake, when there was one).
            forgetFrames();
            stats_.bakeMade = false;
            stats_.bakedPieces = 0;
            drawBatches(from, nullptr, true);
            uploadAhead();
            return;
        }
    }
    // The baked pieces' pixels as they were drawn: copied 1:1, nearest and unblended.
    SDL_SetTextureBlendMode(bake_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(bake_, SDL_ScaleModeNearest);
    SDL_RenderCopyEx(renderer_, bake_, nullptr, nullptr, 0, nullptr,
                     target_ == Target::Window ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    ++stats_.drawCalls;
    previous = nullptr;
    first = false;
    drawBatches(from, &bakeIndex_, false);
    uploadAhead();
}

// The pieces from the base on (the first from the backdrop's quad): each quad of a batch of
// quads, or a whole batch holding other triangles, with its signature and pixel bounds.
void SdlRenderer::signPieces(const DrawList& list, size_t fromBatch, uint32_t fromIndex,
                             std::vector<BakePiece>& out, std::vector<uint32_t>& words) const {
    out.clear();
    words.clear();
    const auto& batches = list.batches();
    const auto& verts = list.vertices();
    const auto& indices = list.indices();
    auto add = [&](const DrawBatch& b, uint32_t lo, uint32_t hi) {
        BakePiece k;
        k.texture = b.texture;
        k.version = b.texture ? b.texture->version() : 0;
        k.blend = b.blend;
        k.first = lo;
        k.count = hi - lo;
        k.begin = words.size();
        k.x0 = k.y0 = HUGE_VALF;
        k.x1 = k.y1 = -HUGE_VALF;
        for (uint32_t i = lo; i < hi; ++i) {
            const uint32_t v = indices[i];
            if (v >= verts.size()) continue;
            uint32_t w[5];
            std::memcpy(&w[0], &xy_[2 * size_t(v)], 8);
            std::memcpy(&w[2], &verts[v].u, 8);
            std::memcpy(&w[4], &verts[v].r, 4);
            words.insert(words.end(), w, w + 5);
            k.x0 = std::min(k.x0, xy_[2 * size_t(v)]);
            k.x1 = std::max(k.x1, xy_[2 * size_t(v)]);
            k.y0 = std::min(k.y0, xy_[2 * size_t(v) + 1]);
            k.y1 = std::max(k.y1, xy_[2 * size_t(v) + 1]);
        }
        k.end = words.size();
        // FNV-1a over the texture, version, blend and words.
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t x) {
            for (int byte = 0; byte < 8; ++byte) {
                h ^= (x >> (8 * byte)) & 0xff;
                h *= 1099511628211ull;
            }
        };
        mix(uint64_t(reinterpret_cast<uintptr_t>(k.texture)));
        mix(k.version);
        mix(uint64_t(k.blend));
        for (size_t wd = k.begin; wd < k.end; ++wd) mix(words[wd]);
        k.hash = h;
        out.push_back(k);
    };
    for (size_t bi = fromBatch; bi < batches.size(); ++bi) {
        const DrawBatch& b = batches[bi];
        const uint32_t lo = bi == fromBatch ? std::max(fromIndex, b.firstIndex) : b.firstIndex;
        const uint32_t hi =
            std::min<uint32_t>(b.firstIndex + b.indexCount, uint32_t(indices.size()));
        if (lo >= hi) continue;
        if (b.quadsOnly && (hi - lo) % 6 == 0) {
            for (uint32_t q = lo; q < hi; q += 6) add(b, q, q + 6);
        } else {
            add(b, lo, hi);
        }
    }
}

bool SdlRenderer::samePiece(const BakePiece& x, const std::vector<uint32_t>& xw, const BakePiece& y,
                            const std::vector<uint32_t>& yw) {
    return x.hash == y.hash && x.texture == y.texture && x.version == y.version &&
           x.blend == y.blend && x.end - x.begin == y.end - y.begin &&
           std::equal(xw.begin() + long(x.begin), xw.begin() + long(x.end),
                      yw.begin() + long(y.begin));
}

namespace {
// Whether a piece draws where one of these does (pixel boxes; touching counts as meeting).
template <typename Piece>
bool meetsAny(const std::vector<const Piece*>& others, const Piece& k) {
    for (const Piece* o : others)
        if (o->x0 <= k.x1 && k.x0 <= o->x1 && o->y0 <= k.y1 && k.y0 <= o->y1) return true;
    return false;
}
}  // namespace

bool SdlRenderer::pickKeepsOrder(const std::vector<BakePiece>& pieces,
                                 const std::vector<char>& pick) {
    std::vector<const BakePiece*> later;  // pieces left out so far, drawn after the picked
    for (size_t i = 0; i < pick.size() && i < pieces.size(); ++i) {
        if (!pick[i]) {
            later.push_back(&pieces[i]);
            continue;
        }
        if (meetsAny(later, pieces[i])) return false;
    }
    return true;
}

bool SdlRenderer::useBake(const DrawList& list, size_t fromBatch, uint32_t fromIndex,
                          bool onBackdrop) {
    bakePick_.clear();
    bakeIndex_.clear();
    if (!bake_on_ || target_ == Target::OffscreenSoftware) {
        forgetFrames();
        return false;
    }
    signPieces(list, fromBatch, fromIndex, sign_, signWords_);
    const int w = pixelWidth(), h = pixelHeight();
    bool use = false;
    if (!bakeSign_.empty() && bakeW_ == w && bakeH_ == h && bakeOnBackdrop_ == onBackdrop) {
        // The bake's pieces, in their order, among this frame's (the backdrop's first).
        bakePick_.assign(sign_.size(), 0);
        size_t i = 0;
        bool found = true;
        for (size_t j = 0; j < bakeSign_.size() && found; ++j) {
            if (onBackdrop && j == 0) {
                found = !sign_.empty() && samePiece(sign_[0], signWords_, bakeSign_[0], bakeWords_);
            } else {
                while (i < sign_.size() &&
                       !samePiece(sign_[i], signWords_, bakeSign_[j], bakeWords_))
                    ++i;
                found = i < sign_.size();
            }
            if (found) bakePick_[i++] = 1;
        }
        use = found && pickKeepsOrder(sign_, bakePick_);
        if (use) stats_.bakeReused = true;
    }
    if (!use) {
        dropBake();
        // Pieces seen the same in the last two frames are drawn once into the bake when they
        // keep the order of overlapping pixels and draw enough that the copy saves time: over
        // the backdrop (whose copy costs as much as drawing it) a quarter of the frame or more;
        // over the clear, a whole frame's worth (the copy costs about what drawing a frame of
        // unblended texels does).
        bakePick_.assign(sign_.size(), 0);
        std::vector<const BakePiece*> live;
        double area = 0;
        for (size_t i = 0; i < sign_.size(); ++i) {
            const BakePiece& k = sign_[i];
            const bool bakeable = std::binary_search(seen1_.begin(), seen1_.end(), k.hash) &&
                                  std::binary_search(seen2_.begin(), seen2_.end(), k.hash) &&
                                  !meetsAny(live, k);
            if (onBackdrop && i == 0 && !bakeable) break;  // nothing to bake over
            if (!bakeable) {
                live.push_back(&k);
                continue;
            }
            bakePick_[i] = 1;
            if (onBackdrop && i == 0 && k.count == 6) continue;  // the backdrop's own quad
            auto at = [&](size_t word) {
                float f[2];
                std::memcpy(f, &signWords_[word], 8);
                return HullPoint{f[0], f[1]};
            };
            const size_t begin = k.begin + (onBackdrop && i == 0 ? 6 * 5 : 0);
            for (size_t wd = begin; wd + 15 <= k.end; wd += 15) {
                const HullPoint a = at(wd), p = at(wd + 5), c = at(wd + 10);
                area += std::fabs((p.x - a.x) * (c.y - a.y) - (p.y - a.y) * (c.x - a.x)) / 2;
            }
        }
        const bool worth = area >= (onBackdrop ? 0.25 : 1.0) * double(w) * double(h);
        if (worth) {
            // The target is kept from one bake to the next: making one costs a few milliseconds.
            if (bake_ && (bakeW_ != w || bakeH_ != h)) {
                SDL_DestroyTexture(bake_);
                bake_ = nullptr;
            }
            if (!bake_)
                bake_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_TARGET, w, h);
            if (bake_) {
                bakeW_ = w;
                bakeH_ = h;
                bakeOnBackdrop_ = onBackdrop;
                for (size_t i = 0; i < sign_.size(); ++i) {
                    if (!bakePick_[i]) continue;
                    BakePiece k = sign_[i];
                    k.begin = bakeWords_.size();
                    bakeWords_.insert(bakeWords_.end(), signWords_.begin() + long(sign_[i].begin),
                                      signWords_.begin() + long(sign_[i].end));
                    k.end = bakeWords_.size();
                    bakeSign_.push_back(k);
                }
                use = true;
                stats_.bakeMade = true;
            }
        }
    }
    if (use) {
        bakeIndex_.assign(list.indices().size(), 0);
        for (size_t i = 0; i < sign_.size(); ++i) {
            if (!bakePick_[i]) continue;
            ++stats_.bakedPieces;
            std::fill(bakeIndex_.begin() + sign_[i].first,
                      bakeIndex_.begin() + sign_[i].first + sign_[i].count, 1);
        }
    }
    seen2_.swap(seen1_);
    seen1_.clear();
    for (const BakePiece& k : sign_) seen1_.push_back(k.hash);
    std::sort(seen1_.begin(), seen1_.end());
    return use;
}

void SdlRenderer::refused(const char* why) {
    ++stats_.refusedDraws;
    // Once per reason, not every frame.
    if (lastRefusal_ == why) return;
    lastRefusal_ = why;
    log("render: SDL refused a draw, which the frame misses: %s", why);
}

void SdlRenderer::dropBake() {
    bakeSign_.clear();
    bakeWords_.clear();
}

void SdlRenderer::destroyRetired() {
    size_t bytes = 0;
    size_t n = 0;
    while (n < retired_.size() && (n == 0 || bytes + retired_[n].second <= kRetiredBytesPerFrame)) {
        bytes += retired_[n].second;
        SDL_DestroyTexture(retired_[n++].first);
    }
    retired_.erase(retired_.begin(), retired_.begin() + long(n));
}

void SdlRenderer::forgetFrames() {
    dropBake();
    seen1_.clear();
    seen2_.clear();
}

void SdlRenderer::uploadAhead() {
    if (aheadMs_ <= 0) return;
    const double perMs = double(SDL_GetPerformanceFrequency()) / 1000.0;
    // The frame's own first-draw uploads (a scene just built) spend the share first.
    auto spent = [&] { return double(uploadTicks_) / perMs >= aheadMs_; };
    // A large picture goes up a band of rows at a time, so no frame pays for all of it; the
    // one started is finished first, so one decoded copy at a time waits for its bands.
    auto band = [&](Texture* t) {
        const int rows = int(std::max<size_t>(1, kUploadBandBytes / (size_t(t->width()) * 4)));
        const Upload* u = held(t);
        const int before = u && u->version == t->version() && u->rows < t->height() ? u->rows : 0;
        bool complete = false;
        if (!uploadRows(t, rows, complete)) return false;
        stats_.rowsAhead += held(t)->rows - before;
        if (complete) ++stats_.uploadedAhead;
        return !complete;
    };
    while (banding_ && !spent()) {
        Texture* t = banding_;
        if (!band(t) && banding_ == t) banding_ = nullptr;
    }
    TextureCache::instance().forEachTexture([&](Texture* t) {
        if (spent() || uploaded_.count(t) || !t->hasPixels() || t->width() <= 0 || t->height() <= 0)
            return;
        // Making a texture pays for all its storage at once (software GL allocates and clears
        // it, about 0.6 ms a megabyte): a large one waits for a frame whose share can take
        // that, or one that has uploaded nothing yet.
        const double bytes = double(t->width()) * t->height() * 4;
        if (bytes > double(kUploadBandBytes) && uploadTicks_ > 0 &&
            double(uploadTicks_) / perMs + bytes / double(1u << 20) * createMsPerMb_ > aheadMs_)
            return;
        while (band(t) && !spent()) {
        }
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
