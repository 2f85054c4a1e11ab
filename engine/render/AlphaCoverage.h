#pragma once
// Where a picture has visible texels, kept after its pixels are gone, so a sprite's quad can
// be drawn as a tighter convex polygon: a software rasteriser pays for every pixel a quad
// covers, and round pictures (eggs, bubbles) leave a fifth of their square transparent.
//
// Built once from the RGBA texels (alpha > 0 in cells of 4 x 4 texels). For a rectangle of
// texels (a sheet frame) it gives an octagon, in texel coordinates inside the rectangle, that
// holds every point where bilinear sampling can pick up a visible texel (visible texels grown
// by one texel, neighbours outside the rectangle included); pixels outside it would draw
// alpha 0, which changes nothing. Polygons are cached per rectangle.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

class AlphaCoverage {
  public:
    struct Point {
        float x, y;
    };
    struct Polygon {
        std::vector<Point> points;  // convex, in order
        bool visible = true;        // false: every texel the rectangle can sample is clear
        bool tighter = false;       // worth drawing instead of the rectangle
    };

    AlphaCoverage() = default;
    AlphaCoverage(const uint8_t* rgba, int width, int height);
    // Built a band of rows at a time (a picture uploaded over several frames): every row
    // must be added once before the polygons are asked for.
    AlphaCoverage(int width, int height);
    void addRows(const uint8_t* rgba, int y0, int y1);  // rgba: the whole picture
    bool empty() const { return cells_.empty(); }

    // The rectangle [x0, x1) x [y0, y1) in texels (clamped to the picture).
    const Polygon& polygon(int x0, int y0, int x1, int y1);

    // The largest box of opaque texels in the rectangle (of whole cells), less one texel all
    // round so filtering inside it reads opaque texels only; false when there is none.
    struct Box {
        float x0, y0, x1, y1;
    };
    bool solidBox(int x0, int y0, int x1, int y1, Box& out);

  private:
    static constexpr int kCell = 4;
    int width_ = 0, height_ = 0, cw_ = 0, ch_ = 0;
    std::vector<uint8_t> cells_;  // 1: some texel of the cell has alpha > 0
    std::vector<uint8_t> solid_;  // 1: every texel of the cell has alpha 255
    std::unordered_map<uint64_t, Polygon> cache_;
    std::unordered_map<uint64_t, Box> boxes_;  // x1 <= x0: none
};

}  // namespace engine
