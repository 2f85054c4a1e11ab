/*
 * Reduces an image's alpha channel to a coarse grid and answers two questions about a rectangle of
 * it: which box inside is fully opaque, and which convex outline holds the visible part. addRows
 * fills two flags per cell, one for some visible pixel and one for nothing but opaque pixels.
 * solidBox and polygon read those grids and cache their answers by rectangle. Adding rows does not
 * clear the caches, so all rows have to be in before the first query.
 */
#include "engine/render/AlphaCoverage.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

using Point = AlphaCoverage::Point;

// Keeps the part of a convex polygon where a*x + b*y <= c.
std::vector<Point> clip(const std::vector<Point>& in, float a, float b, float c) {
    // Walks the edges and adds a crossing point only where the two ends lie strictly on opposite
    // sides. A corner exactly on the line is kept once, not doubled. With dp = -1 and dq = 3, t is
    // 0.25, a quarter of the way from p to q.
    std::vector<Point> out;
    for (size_t i = 0; i < in.size(); ++i) {
        const Point p = in[i], q = in[(i + 1) % in.size()];
        const float dp = a * p.x + b * p.y - c, dq = a * q.x + b * q.y - c;
        if (dp <= 0) out.push_back(p);
        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
            const float t = dp / (dp - dq);
            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return out;
}

// Shoelace sum; the absolute value makes the winding direction irrelevant, and fewer than three
// points give 0.
float area(const std::vector<Point>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

}  // namespace

AlphaCoverage::AlphaCoverage(const uint8_t* rgba, int width, int height)
    : AlphaCoverage(width, height) {
    if (rgba) addRows(rgba, 0, height);
}

AlphaCoverage::AlphaCoverage(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) return;
    // Rounds up so that a partial cell at the right or bottom edge is still covered; with cells of
    // 8, a width of 20 needs 3.
    cw_ = (width + kCell - 1) / kCell;
    ch_ = (height + kCell - 1) / kCell;
    cells_.assign(size_t(cw_) * ch_, 0);
    // A cell counts as solid until a pixel disproves it, so solidBox relies on every row having
    // been added.
    solid_.assign(size_t(cw_) * ch_, 1);
}

void AlphaCoverage::addRows(const uint8_t* rgba, int y0, int y1) {
    if (!rgba || cells_.empty()) return;
    for (int y = std::max(0, y0); y < std::min(y1, height_); ++y) {
        // The offset uses the absolute y, so rgba must point at the start of the whole image even
        // when y0 is above 0. The 3 selects the alpha byte, and rows are packed without padding.
        const uint8_t* row = rgba + size_t(y) * width_ * 4 + 3;
        uint8_t* cells = &cells_[size_t(y / kCell) * cw_];
        uint8_t* solid = &solid_[size_t(y / kCell) * cw_];
        for (int x = 0; x < width_; ++x) {
            const uint8_t a = row[size_t(x) * 4];
            if (a) cells[x / kCell] = 1;
            if (a != 255) solid[x / kCell] = 0;
        }
    }
}

bool AlphaCoverage::solidBox(int x0, int y0, int x1, int y1, Box& out) {
    // Packs four 16-bit coordinates into one key; the uint16_t casts keep a negative value from
    // spilling into its neighbours' bits.
    const uint64_t key = uint64_t(uint16_t(x0)) | uint64_t(uint16_t(y0)) << 16 |
                         uint64_t(uint16_t(x1)) << 32 | uint64_t(uint16_t(y1)) << 48;
    auto found = boxes_.find(key);
    if (found == boxes_.end()) {
        Box best{0, 0, 0, 0};
        // Whole cells inside the rectangle; the largest all-solid box of them (the largest
        // rectangle under a histogram, row by row).
        const int cx0 = std::max(0, (x0 + kCell - 1) / kCell), cx1 = std::min(cw_, x1 / kCell);
        // Rounds inwards, so only cells wholly inside count: with cells of 8, y from 3 to 30 uses
        // rows 1 and 2, which is 8 to 24.
        const int cy0 = std::max(0, (y0 + kCell - 1) / kCell), cy1 = std::min(ch_, y1 / kCell);
        if (!solid_.empty() && cx1 > cx0 && cy1 > cy0) {
            const int n = cx1 - cx0;
            std::vector<int> height(size_t(n), 0), stack;
            long bestArea = 0;
            for (int cy = cy0; cy < cy1; ++cy) {
                for (int i = 0; i < n; ++i)
                    height[i] = solid_[size_t(cy) * cw_ + cx0 + i] ? height[i] + 1 : 0;
                stack.clear();
                // The extra round at i == n has height 0, which flushes every column still on the
                // stack.
                for (int i = 0; i <= n; ++i) {
                    const int h = i < n ? height[i] : 0;
                    while (!stack.empty() && height[stack.back()] >= h) {
                        const int top = height[stack.back()];
                        stack.pop_back();
                        // The popped height reaches back to just after the column now on top. For
                        // heights 2, 3, 1, the third column pops 3 (area 3), then 2 with left 0
                        // (area 4), the largest box.
                        const int left = stack.empty() ? 0 : stack.back() + 1;
                        const long area = long(top) * (i - left);
                        if (area > bestArea) {
                            bestArea = area;
                            best = {float((cx0 + left) * kCell), float((cy - top + 1) * kCell),
                                    float((cx0 + i) * kCell), float((cy + 1) * kCell)};
                        }
                    }
                    stack.push_back(i);
                }
            }
            best.x1 = std::min(best.x1, float(width_));
            best.y1 = std::min(best.y1, float(height_));
            // The one-texel margin keeps bilinear samples at the border within solid pixels. If
            // nothing was found, the box becomes inverted and the final test returns false.
            best = {best.x0 + 1, best.y0 + 1, best.x1 - 1, best.y1 - 1};
        }
        found = boxes_.emplace(key, best).first;
    }
    out = found->second;
    return out.x1 > out.x0 && out.y1 > out.y0;
}

const AlphaCoverage::Polygon& AlphaCoverage::polygon(int x0, int y0, int x1, int y1) {
    // Clamping before the key is built lets rectangles that differ only outside the image share an
    // entry, and turns a reversed rectangle into an empty one.
    x0 = std::clamp(x0, 0, width_);
    x1 = std::clamp(x1, x0, width_);
    y0 = std::clamp(y0, 0, height_);
    y1 = std::clamp(y1, y0, height_);
    const uint64_t key =
        uint64_t(x0) | uint64_t(y0) << 16 | uint64_t(x1) << 32 | uint64_t(y1) << 48;
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    Polygon& out = cache_[key];
    if (cells_.empty() || x1 <= x0 || y1 <= y0) return out;

    // Support of the visible cells near the rectangle in eight directions (x, y, x+y, x-y),
    // each cell grown by one texel for the bilinear footprint and cut to the rectangle.
    const float fx0 = float(x0), fy0 = float(y0), fx1 = float(x1), fy1 = float(y1);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    float minS = 1e9f, maxS = -1e9f, minD = 1e9f, maxD = -1e9f;
    bool any = false;
    // Looks one texel beyond the rectangle, because a neighbouring cell grown by a texel can reach
    // in: with cells of 8 and x0 = 16, the cell ending at 16 covers 16 to 17.
    const int cx0 = std::max(0, (x0 - 1) / kCell), cx1 = std::min(cw_ - 1, (x1 + 1) / kCell);
    const int cy0 = std::max(0, (y0 - 1) / kCell), cy1 = std::min(ch_ - 1, (y1 + 1) / kCell);
    for (int cy = cy0; cy <= cy1; ++cy) {
        for (int cx = cx0; cx <= cx1; ++cx) {
            if (!cells_[size_t(cy) * cw_ + cx]) continue;
            const float ax = std::max(fx0, float(cx * kCell - 1));
            const float bx = std::min(fx1, float((cx + 1) * kCell + 1));
            const float ay = std::max(fy0, float(cy * kCell - 1));
            const float by = std::min(fy1, float((cy + 1) * kCell + 1));
            if (ax >= bx || ay >= by) continue;
            any = true;
            minX = std::min(minX, ax);
            maxX = std::max(maxX, bx);
            minY = std::min(minY, ay);
            maxY = std::max(maxY, by);
            // Each diagonal extreme sits at one corner of the cell: x+y is least at (ax, ay) and
            // greatest at (bx, by), x-y least at (ax, by) and greatest at (bx, ay).
            minS = std::min(minS, ax + ay);
            maxS = std::max(maxS, bx + by);
            minD = std::min(minD, ax - by);
            maxD = std::max(maxD, bx - ay);
        }
    }
    if (!any) {
        out.visible = false;
        return out;
    }
    std::vector<Point> p = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    // The four cuts trim the corners of the bounding box, leaving at most eight sides; this one
    // keeps x+y >= minS, written with negated signs to fit clip.
    p = clip(p, -1, -1, -minS);
    p = clip(p, 1, 1, maxS);
    p = clip(p, -1, 1, -minD);
    p = clip(p, 1, -1, maxD);
    // Near-duplicate corners (a diagonal that only grazes the box) only add triangles.
    std::vector<Point> kept;
    for (const Point& q : p)
        if (kept.empty() || std::fabs(q.x - kept.back().x) + std::fabs(q.y - kept.back().y) > 0.01f)
            kept.push_back(q);
    // The loop above compares neighbours only, so the last point is checked against the first
    // here, where the outline closes.
    while (kept.size() > 1 &&
           std::fabs(kept.front().x - kept.back().x) + std::fabs(kept.front().y - kept.back().y) <=
               0.01f)
        kept.pop_back();
    out.points = std::move(kept);
    // A polygon buys nothing unless it drops a tenth of the rectangle.
    out.tighter = out.points.size() >= 3 && area(out.points) < 0.9f * (fx1 - fx0) * (fy1 - fy0);
    return out;
}

}  // namespace engine
