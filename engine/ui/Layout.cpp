/*
 * Draws a container's background and children, and cuts the children's triangles to the
 * container's box when clipping is on. visit first runs a pending layout, then lets Node::visit
 * fill either the target list or scratch_; the scratch list passes through clipDrawList into the
 * target, and drawOverlay follows uncut. clipDrawList drops triangles outside the box, copies
 * those inside and sends the rest through one clipPass per side. Texture and blend mode carry over
 * batch by batch.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>

namespace engine {

Layout::Layout() {
    anchor_ = Vec2(0, 0);
}

RefPtr<Layout> Layout::create() {
    return RefPtr<Layout>(new Layout());
}

void Layout::draw(DrawList& list, const AffineTransform& world) {
    if (bgType_ != BackGroundColorType::Solid) return;
    const Color3B tint = getDisplayedColor();
    // The two opacities multiply as fractions of 255: 128 under a displayed 128 gives 16384 / 255
    // = 64.
    const uint8_t a = uint8_t(unsigned(bgOpacity_) * getDisplayedOpacity() / 255);
    if (a == 0 || contentSize_.width <= 0 || contentSize_.height <= 0) return;
    const uint8_t r = uint8_t(unsigned(bgColor_.r) * tint.r / 255);
    const uint8_t g = uint8_t(unsigned(bgColor_.g) * tint.g / 255);
    const uint8_t b = uint8_t(unsigned(bgColor_.b) * tint.b / 255);
    const float w = contentSize_.width, h = contentSize_.height;
    // The corners go row by row, not around the rectangle. Each is transformed by itself, so a
    // rotated layout gets a rotated background.
    const Vec2 p[4] = {world.apply({0, 0}), world.apply({w, 0}), world.apply({0, h}),
                       world.apply({w, h})};
    DrawVertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {p[i].x, p[i].y, 0, 0, r, g, b, a};
    list.addQuad(nullptr, BlendMode::Normal, v);
}

void Layout::visit(DrawList& list, const AffineTransform& parentToWorld, bool parentDirty) {
    if (!visible_) return;
    // Has to come before the children are visited, or they would be drawn at their old places. An
    // invisible layout returned above, so its request stays pending until it is shown. An override
    // of doLayout must clear layoutDirty_, otherwise it runs on each visit.
    if (layoutDirty_) doLayout();
    const AffineTransform world = parentToWorld.concat(getNodeToParentTransform());
    if (!clipping_) {
        Node::visit(list, parentToWorld, parentDirty);
        drawOverlay(list, world);
        return;
    }
    // Children are drawn into a scratch list first and cut to the box on the way out. A
    // nested clipping layout uses its own scratch list, so the cuts compose.
    scratch_.clear();
    Node::visit(scratch_, parentToWorld, parentDirty);
    const Rect box = world.applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
    clipDrawList(scratch_, box, list);
    drawOverlay(list, world);
}

namespace {

DrawVertex lerp(const DrawVertex& a, const DrawVertex& b, float t) {
    auto mix = [t](uint8_t x, uint8_t y) {
        // The signed float difference lets a channel fall as well as rise: from 200 to 100 at t =
        // 0.25 gives 175.
        return uint8_t(std::lround(float(x) + (float(y) - float(x)) * t));
    };
    return DrawVertex{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.u + (b.u - a.u) * t,
                      a.v + (b.v - a.v) * t, mix(a.r, b.r),         mix(a.g, b.g),
                      mix(a.b, b.b),         mix(a.a, b.a)};
}

// One Sutherland-Hodgman pass: keeps the part of the polygon where inside(v) holds.
template <typename Inside, typename Cross>
void clipPass(std::vector<DrawVertex>& poly, std::vector<DrawVertex>& out, Inside inside,
              Cross cross) {
    out.clear();
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const DrawVertex& a = poly[i];
        // The modulo joins the last corner to the first, so the closing edge is tested too.
        const DrawVertex& b = poly[(i + 1) % n];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        // cross runs only when one end is inside and the other is not. The ends then differ on the
        // tested axis, which keeps its divisor from being zero. A triangle with one corner outside
        // leaves the pass with four corners.
        if (ia != ib) out.push_back(lerp(a, b, cross(a, b)));
    }
    // The result ends up in poly again, ready for the next side, and both buffers keep their
    // storage.
    poly.swap(out);
}

}  // namespace

// src and dst have to be different lists, since src is still being read while triangles are added
// to dst.
void Layout::clipDrawList(const DrawList& src, const Rect& clip, DrawList& dst) {
    const auto& verts = src.vertices();
    const auto& idx = src.indices();
    const float x0 = clip.minX(), x1 = clip.maxX(), y0 = clip.minY(), y1 = clip.maxY();
    std::vector<DrawVertex> outV, poly, tmp;
    std::vector<uint32_t> outI;
    for (const DrawBatch& batch : src.batches()) {
        outV.clear();
        outI.clear();
        // Written as k + 2 < indexCount because indexCount - 2 would wrap around for an empty
        // batch.
        for (uint32_t k = 0; k + 2 < batch.indexCount; k += 3) {
            const DrawVertex& a = verts[idx[batch.firstIndex + k]];
            const DrawVertex& b = verts[idx[batch.firstIndex + k + 1]];
            const DrawVertex& c = verts[idx[batch.firstIndex + k + 2]];
            const float minx = std::min({a.x, b.x, c.x}), maxx = std::max({a.x, b.x, c.x});
            const float miny = std::min({a.y, b.y, c.y}), maxy = std::max({a.y, b.y, c.y});
            // A triangle that merely touches an edge counts as outside, as it covers no area in
            // the box.
            if (maxx <= x0 || minx >= x1 || maxy <= y0 || miny >= y1) continue;  // outside
            if (minx >= x0 && maxx <= x1 && miny >= y0 && maxy <= y1) {          // inside
                const uint32_t base = uint32_t(outV.size());
                // Corners are copied per triangle, so two triangles sharing an edge come out with
                // six vertices.
                outV.push_back(a), outV.push_back(b), outV.push_back(c);
                outI.push_back(base), outI.push_back(base + 1), outI.push_back(base + 2);
                continue;
            }
            poly.assign({a, b, c});
            // The second lambda gives the crossing as a fraction of the way from p to q. With x0 =
            // 0, an edge from x = -5 to x = 15 crosses at 5 / 20 = 0.25, and lerp applies that to
            // position, texture coordinates and colour alike.
            clipPass(
                poly, tmp, [&](const DrawVertex& v) { return v.x >= x0; },
                [&](const DrawVertex& p, const DrawVertex& q) { return (x0 - p.x) / (q.x - p.x); });
            clipPass(
                poly, tmp, [&](const DrawVertex& v) { return v.x <= x1; },
                [&](const DrawVertex& p, const DrawVertex& q) { return (x1 - p.x) / (q.x - p.x); });
            clipPass(
                poly, tmp, [&](const DrawVertex& v) { return v.y >= y0; },
                [&](const DrawVertex& p, const DrawVertex& q) { return (y0 - p.y) / (q.y - p.y); });
            clipPass(
                poly, tmp, [&](const DrawVertex& v) { return v.y <= y1; },
                [&](const DrawVertex& p, const DrawVertex& q) { return (y1 - p.y) / (q.y - p.y); });
            // A slanted triangle can pass a corner of the box so that only their bounds overlap;
            // nothing is left of it here.
            if (poly.size() < 3) continue;
            const uint32_t base = uint32_t(outV.size());
            outV.insert(outV.end(), poly.begin(), poly.end());
            // A triangle cut by straight lines stays convex, so a fan from the first corner fills
            // it: five corners give (0,1,2), (0,2,3) and (0,3,4).
            for (uint32_t t = 1; t + 1 < poly.size(); ++t) {
                outI.push_back(base);
                outI.push_back(base + t);
                outI.push_back(base + t + 1);
            }
        }
        // Indices count from the start of outV, which is emptied for each batch.
        if (!outI.empty())
            dst.addTriangles(batch.texture, batch.blend, outV.data(), outV.size(), outI.data(),
                             outI.size());
    }
}

}  // namespace engine
