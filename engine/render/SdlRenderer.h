#pragma once
// Rasterises a DrawList with SDL_RenderGeometry, into a window or into an off-screen frame.
//
// Off-screen frames use SDL's offscreen video driver with its accelerated renderer drawing into
// a target texture (no display needed); where that is unavailable, the software renderer on
// an SDL_Surface. Design points are mapped to pixels through the View (its scale, y flipped).
// Textures are uploaded on first use into an SDL_Texture hung on Texture::backendHandle,
// uploaded again when Texture::version() changes and freed with the texture or the renderer.
// Cached pictures not drawn yet go up ahead, large ones in bands of rows over several frames.
// Main thread only.
//
// Fill rate is what a frame costs on software GL and low-end GPUs, so pixels nobody sees are
// not drawn: when an opaque quad (opaque texture, opaque colour, normal blending) covers the
// whole frame, everything drawn before it is skipped, the clear too, and that quad is drawn
// without blending (and, when it is sampled nearest, left out where a later upright quad puts
// opaque texels). Batches whose quads map texels 1:1 onto pixels, and one-colour textures,
// are sampled nearest (the same pixels as linear, far cheaper on software GL). Whether a
// texture is opaque or one colour is decided once, at upload. On GL targets, quads of
// translucent pictures that show nothing are left out (AlphaCoverage, decided at upload).
//
// Tight polygons (off by default): each such quad drawn as the convex polygon of its visible
// texels. They leave out some of a celebration's pixels, but llvmpipe shades 4 x 4 blocks
// and the polygon's extra inner edges shade blocks twice, so the frame got no cheaper there,
// while interpolating from other vertices moves a filter weight by a step on a few pixels;
// they stay for fill-bound GPUs (the figures are in docs/performance.md).
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/scene/DrawList.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

class Texture;
class View;

class SdlRenderer {
  public:
    enum class Target { Window, OffscreenAccelerated, OffscreenSoftware };

    // A resizable window of w x h points with an accelerated renderer (software if none).
    // Null and a logged line when no window can be opened.
    [[nodiscard]] static std::unique_ptr<SdlRenderer> createWindow(const std::string& title, int w,
                                                                   int h);
    // An off-screen frame of w x h pixels. `allowAccelerated` false forces the software path.
    [[nodiscard]] static std::unique_ptr<SdlRenderer> createOffscreen(int w, int h,
                                                                      bool allowAccelerated = true);
    ~SdlRenderer();
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    Target target() const { return target_; }
    // "opengl", "software", ... as SDL names it.
    std::string rendererName() const;
    SDL_Window* window() const { return window_; }
    // The SDL renderer drawing the frames (benchmarks flush it to time the rasterising).
    SDL_Renderer* sdlRenderer() const { return renderer_; }
    // Size of the frame in pixels (the window's drawable size, or the off-screen size).
    int pixelWidth() const;
    int pixelHeight() const;
    // Off-screen frames only: a new frame size (the contents are lost).
    bool resizeOffscreen(int w, int h);

    // What the last render() did.
    struct FrameStats {
        int drawCalls = 0;        // geometry calls handed to SDL
        int textureSwitches = 0;  // calls whose texture differs from the previous call's
        int skippedQuads = 0;     // quads hidden under an opaque full-frame quad
        bool clearSkipped = false;
        bool opaqueBackdrop = false;      // an opaque quad covered the frame
        int backdropAt = -1;              // its first index in the list (found even with cuts off)
        int uploadedAhead = 0;            // cached textures whose upload ahead was completed
        int rowsAhead = 0;                // texel rows uploaded ahead after the frame
        int polygonQuads = 0;             // quads drawn as the polygon of their visible texels
        int clearQuads = 0;               // quads left out: nothing of them is visible
        double clearPixelsSkipped = 0;    // pixels those polygons leave out
        double hiddenBackdropPixels = 0;  // backdrop pixels left out under opaque texels
        int bakedPieces = 0;              // quads (or triangle batches) copied from the bake
        bool bakeMade = false;            // the bake was drawn this frame
        bool bakeReused = false;          // an earlier frame's bake was copied
        int refusedDraws = 0;             // geometry calls SDL refused (logged once per reason)
    };
    const FrameStats& lastFrame() const { return stats_; }
    // The overdraw cuts above (on by default); off draws every batch after a clear, which
    // gives the same picture (benchmarks compare the two).
    void setOverdrawCuts(bool on) { cuts_ = on; }
    // Leaving out a backdrop's pixels under later opaque texels (part of the cuts, on by
    // default; benchmarks compare).
    void setHideBackdrop(bool on) { hideBackdrop_ = on; }
    // The bake (on by default, GL targets, only with the cuts on): pieces (each quad, or a
    // batch of other triangles) that are the same over three frames (positions, texels,
    // colours, textures' versions) are drawn once into a frame-sized texture over the opaque
    // full-frame backdrop, or over the clear when there is none, and later frames copy it 1:1
    // instead, as long as they hold those pieces at the same size. A piece after one that
    // changes is baked only when nothing that changes was drawn before it where it draws, so
    // the order of overlapping pixels is kept.
    void setBake(bool on) { bake_on_ = on; }
    // Tight polygons (above; off by default, benchmarks compare; only with the cuts on).
    void setTightPolygons(bool on) { polygons_ = on; }
    // Off-screen video drivers never make GL finish a presented frame, so queued frames pile
    // up; present() then reads one pixel back (on for such drivers, benchmarks may force it).
    void setFinishFrames(bool on) { finishFrames_ = on; }
    // Uploads a texture now (a loading scene or a celebration spreads uploads over frames).
    // False when it has no pixels or the upload fails.
    bool upload(Texture* texture);
    // Whether every row of the texture is in (a picture going up in bands is not yet).
    bool isUploaded(Texture* texture) const;
    // After each frame, up to this many milliseconds go to uploading cached textures that
    // were decoded but not drawn yet (the loading scene's preloads while its ring animates),
    // so a scene's first frame does not pay for them. 0 turns it off (the default off-screen).
    // A picture larger than a band goes up a band of rows at a time, checking the share after
    // each, over as many frames as it takes; it is drawn only once all its rows are in, and
    // a draw before that puts the rest in at once. A band is this many bytes of texels:
    void setUploadAhead(double msPerFrame) { aheadMs_ = msPerFrame; }
    static constexpr size_t kUploadBandBytes = 1u << 20;

    // Clears to black and draws the list. The view maps design points to window points; the
    // window's drawable may have more pixels than points (high density), which is scaled in.
    void render(const DrawList& list, const View& view);
    // Shows the frame in the window (no-op off-screen). Read pixels before presenting.
    void present();
    // The frame drawn last, RGBA8 rows top to bottom.
    bool readPixels(std::vector<uint8_t>& rgba, int& w, int& h);
    // Writes the frame drawn last as PNG (through Files::saveFile: complete or not at all);
    // false with the reason in `error` (also logged) on failure. `replace` false refuses an
    // existing file.
    bool saveFramePng(const std::string& path, bool replace, std::string& error);
    bool saveFramePng(const std::string& path);  // replaces; the reason is only logged

    // A window is the only renderer of the program: once a picture is uploaded its memory copy
    // can go, which roughly halves the texture memory.
    void setReleasePixelsAfterUpload(bool on) { releaseAfterUpload_ = on; }

    struct HullPoint {
        double x, y;
    };
    struct PixelBox {
        int x0, y0, x1, y1;  // whole pixels [x0, x1) x [y0, y1)
    };

    // Number of textures with an upload held by this renderer (tests).
    size_t uploadedTextureCount() const { return uploaded_.size(); }
    // How many uploads happened so far (first uploads and re-uploads).
    size_t uploadCount() const { return uploads_; }
    // Textures of released pictures not let go of yet (tests).
    size_t retiredCount() const { return retired_.size(); }

  private:
    bool releaseAfterUpload_ = false;
    bool cuts_ = true;
    bool polygons_ = false;
    bool hideBackdrop_ = true;
    bool clipSet_ = false;  // the renderer's clip rectangle is set (a letterboxed scene)
    bool finishFrames_ = false;
    double aheadMs_ = 0;
    uint64_t uploadTicks_ = 0;  // spent uploading in this frame's render
    FrameStats stats_;
    void uploadAhead();
    Texture* banding_ = nullptr;  // the picture going up in bands ahead of its first draw
    double createMsPerMb_ = 0.6;  // what making a texture cost, measured at the last large one
    struct Upload;
    struct Slot;
    Upload* held(const Texture* texture) const;  // this renderer's upload of it, if any
    // Puts up to maxRows more rows of the texture into its SDL texture (from the top again
    // when its pixels changed); complete once all are in. False when it cannot be uploaded.
    bool uploadRows(Texture* texture, int maxRows, bool& complete);
    struct Backdrop;
    struct QuadRect;
    bool findBackdrop(const DrawList& list, Backdrop& out);
    bool quadRect(const DrawList& list, const Texture* texture, uint32_t firstIndex,
                  QuadRect& out) const;
    bool sampleNearest(const DrawList& list, Texture* texture, uint32_t first, uint32_t count);
    bool isOpaque(Texture* texture);
    bool tighten(const DrawList& list, Texture* texture, uint32_t first, uint32_t count);
    // Opaque boxes drawn by the batches [fromBatch, toBatch) (only quads whose first index
    // `pick` marks, when given).
    void findOccluders(const DrawList& list, size_t fromBatch, uint32_t fromIndex, size_t toBatch,
                       std::vector<PixelBox>& out, const std::vector<char>* pick = nullptr);
    // What the bake holds or leaves out, one piece at a time: a quad, or a batch holding
    // other triangles, with its signature (texture, upload version, blend, then every index's
    // pixel position, texel and colour) and its pixel bounds.
    struct BakePiece {
        Texture* texture;
        unsigned version;
        BlendMode blend;
        uint32_t first, count;  // its indices in the list
        size_t begin, end;      // its words
        uint64_t hash;          // of all of the signature
        float x0, y0, x1, y1;   // pixel bounds
    };
    void signPieces(const DrawList& list, size_t fromBatch, uint32_t fromIndex,
                    std::vector<BakePiece>& out, std::vector<uint32_t>& words) const;
    static bool samePiece(const BakePiece& x, const std::vector<uint32_t>& xw, const BakePiece& y,
                          const std::vector<uint32_t>& yw);
    // Whether drawing the picked pieces first and the others after them gives the same
    // pixels: no piece left out draws where a later picked one does.
    static bool pickKeepsOrder(const std::vector<BakePiece>& pieces, const std::vector<char>& pick);
    // Which pieces from the base on (the backdrop's quad, or the clear when `onBackdrop` is
    // false) come from the bake, made now if due: marked per index in bakeIndex_; true when any.
    bool useBake(const DrawList& list, size_t fromBatch, uint32_t fromIndex, bool onBackdrop);
    void dropBake();
    void refused(const char* why);  // a geometry call SDL did not take
    std::string lastRefusal_;
    void forgetFrames();  // the bake and the pieces seen in earlier frames
    // Textures of released pictures, let go of at the start of later frames, at least one and
    // up to this many bytes a frame.
    std::vector<std::pair<SDL_Texture*, size_t>> retired_;
    static constexpr size_t kRetiredBytesPerFrame = size_t(8) << 20;
    void destroyRetired();
    bool bake_on_ = true;
    SDL_Texture* bake_ = nullptr;
    int bakeW_ = 0, bakeH_ = 0;
    bool bakeOnBackdrop_ = false;
    std::vector<BakePiece> bakeSign_, sign_;
    std::vector<uint32_t> bakeWords_, signWords_;
    std::vector<char> bakePick_;           // per piece of this frame
    std::vector<char> bakeIndex_;          // per index of the list: its piece comes from the bake
    std::vector<uint32_t> subset_;         // indices of the part of a batch drawn in one pass
    std::vector<uint64_t> seen1_, seen2_;  // piece hashes of the last frame and the one before
    bool openBackdrop(const DrawList& list, uint32_t at, const std::vector<PixelBox>& occluders);
    SdlRenderer() = default;
    bool makeOffscreenAccelerated(int w, int h);
    bool makeOffscreenSoftware(int w, int h);
    SDL_Texture* textureFor(Texture* texture);
    void forget(Texture* texture);
    static void releaseHook(Texture& texture);

    Target target_ = Target::OffscreenSoftware;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;    // off-screen accelerated: the render target
    SDL_Surface* surface_ = nullptr;  // off-screen software: the drawing surface
    int width_ = 0, height_ = 0;
    bool ownsVideo_ = false;
    std::unordered_set<Texture*> uploaded_;
    size_t uploads_ = 0;
    std::vector<float> xy_;
    std::vector<DrawVertex> verts_;  // the list's vertices and the polygons' own
    std::vector<uint32_t> idx_;
    std::vector<HullPoint> hull_;
};

}  // namespace engine
