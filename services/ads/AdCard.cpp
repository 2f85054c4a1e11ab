/*
 * Paints a covering advert from flat-coloured quads and triangle fans, and turns touches into a
 * request to close it. Drawing and touch testing both take their geometry from layout(), so the
 * button is hit where it is drawn as long as both are given the same visible size. Nothing is kept
 * here between calls: each entry point asks isAdShowing() first. A touch only asks for the close
 * through closeShowingAd(), and the card goes on being drawn until the ad has cleared its showing
 * state.
 */
#include "services/ads/AdCard.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "services/ads/AdsStandIn.h"

namespace services::ads {

namespace {

using engine::DrawList;
using engine::DrawVertex;

struct Rgba {
    uint8_t r, g, b, a;
};

// (x, y) is the corner with the smallest coordinates, and y grows upwards. The corners go bottom
// left, bottom right, top left, top right; bar() keeps the same order.
void rect(DrawList& list, float x, float y, float w, float h, Rgba c) {
    const DrawVertex v[4] = {{x, y, 0, 1, c.r, c.g, c.b, c.a},
                             {x + w, y, 1, 1, c.r, c.g, c.b, c.a},
                             {x, y + h, 0, 0, c.r, c.g, c.b, c.a},
                             {x + w, y + h, 1, 0, c.r, c.g, c.b, c.a}};
    list.addQuad(nullptr, engine::BlendMode::Normal, v);
}

// A triangle fan around (cx, cy) from angle 0 to `sweep` radians in `segments` steps.
void fan(DrawList& list, float cx, float cy, float radius, float sweep, int segments, Rgba c) {
    std::vector<DrawVertex> v;
    std::vector<uint32_t> idx;
    v.push_back({cx, cy, 0.5f, 0.5f, c.r, c.g, c.b, c.a});
    // The loop includes `segments` itself, since n slices need n + 1 rim points. For a full turn
    // the last point falls back on the first and closes the disc.
    for (int i = 0; i <= segments; ++i) {
        const float a = float(i) * sweep / segments;
        v.push_back(
            {cx + radius * std::cos(a), cy + radius * std::sin(a), 0, 0, c.r, c.g, c.b, c.a});
    }
    // Triangle i joins the centre, vertex 0, to rim vertices i and i + 1. With 40 segments the
    // last one uses 40 and 41, the end of the 42 vertices.
    for (int i = 1; i <= segments; ++i) {
        idx.push_back(0);
        idx.push_back(uint32_t(i));
        idx.push_back(uint32_t(i + 1));
    }
    list.addTriangles(nullptr, engine::BlendMode::Normal, v.data(), v.size(), idx.data(),
                      idx.size());
}

void disc(DrawList& list, float cx, float cy, float radius, Rgba c) {
    fan(list, cx, cy, radius, 6.2831853f, 40, c);
}

// The upper half of a disc, standing on y = cy.
void dome(DrawList& list, float cx, float cy, float radius, Rgba c) {
    fan(list, cx, cy, radius, 3.1415927f, 24, c);
}

// A bar of `length` x `thickness` centred on (cx, cy), turned by `angle` radians.
void bar(DrawList& list, float cx, float cy, float length, float thickness, float angle, Rgba c) {
    // (ux, uy) is half the length along the bar and (vx, vy) half the thickness at right angles to
    // it. At angle 0 they are (length / 2, 0) and (0, thickness / 2), which gives an upright
    // rectangle.
    const float ux = std::cos(angle) * length / 2, uy = std::sin(angle) * length / 2;
    const float vx = -std::sin(angle) * thickness / 2, vy = std::cos(angle) * thickness / 2;
    const DrawVertex v[4] = {{cx - ux - vx, cy - uy - vy, 0, 1, c.r, c.g, c.b, c.a},
                             {cx + ux - vx, cy + uy - vy, 1, 1, c.r, c.g, c.b, c.a},
                             {cx - ux + vx, cy - uy + vy, 0, 0, c.r, c.g, c.b, c.a},
                             {cx + ux + vx, cy + uy + vy, 1, 0, c.r, c.g, c.b, c.a}};
    list.addQuad(nullptr, engine::BlendMode::Normal, v);
}

struct Layout {
    float cardX, cardY, cardW, cardH;
    float closeX, closeY, closeR;
};

// For 1000 x 600 points the card is 840 x 504 at (80, 48), the button radius is 33 and its centre
// is (873.8, 505.8).
Layout layout(engine::Size visible) {
    Layout l;
    l.cardW = visible.width * 0.84f;
    l.cardH = visible.height * 0.84f;
    l.cardX = (visible.width - l.cardW) / 2;
    l.cardY = (visible.height - l.cardH) / 2;
    // The floor of 24 points takes over when the shorter side is under about 436 points.
    l.closeR = std::max(24.0f, std::min(visible.width, visible.height) * 0.055f);
    // A centre 1.4 radii in from the card's edges keeps the hit box, which reaches 1.3 radii,
    // inside the card.
    l.closeX = l.cardX + l.cardW - l.closeR * 1.4f;
    l.closeY = l.cardY + l.cardH - l.closeR * 1.4f;
    return l;
}

}  // namespace

engine::Rect closeButtonRect(engine::Size visible) {
    const Layout l = layout(visible);
    // A little larger than the drawn button: small fingers miss.
    const float half = l.closeR * 1.3f;
    return engine::Rect(l.closeX - half, l.closeY - half, half * 2, half * 2);
}

void drawShowingAd(engine::DrawList& list, engine::Size visible) {
    if (!isAdShowing()) return;
    const Layout l = layout(visible);
    rect(list, 0, 0, visible.width, visible.height, {0, 0, 0, 210});
    rect(list, l.cardX, l.cardY, l.cardW, l.cardH, {252, 246, 226, 255});
    // The advert's picture: sky, sun, hills, and a headline band.
    const float band = l.cardH * 0.2f;
    rect(list, l.cardX, l.cardY + l.cardH - band, l.cardW, band, {245, 130, 40, 255});
    const float picX = l.cardX + l.cardW * 0.06f, picY = l.cardY + l.cardH * 0.1f;
    const float picW = l.cardW * 0.88f, picH = l.cardH * 0.6f;
    rect(list, picX, picY, picW, picH, {150, 210, 250, 255});
    disc(list, picX + picW * 0.78f, picY + picH * 0.72f, picH * 0.15f, {255, 215, 60, 255});
    const float ground = picH * 0.22f;
    // The hill stands on the top edge of the ground strip, in the same green, so the two join
    // without a seam.
    dome(list, picX + picW * 0.28f, picY + ground, picH * 0.4f, {90, 180, 80, 255});
    rect(list, picX, picY, picW, ground, {90, 180, 80, 255});
    // Lines standing for the headline text.
    rect(list, l.cardX + l.cardW * 0.08f, l.cardY + l.cardH - band * 0.45f, l.cardW * 0.45f,
         band * 0.18f, {255, 255, 255, 255});
    rect(list, l.cardX + l.cardW * 0.08f, l.cardY + l.cardH - band * 0.8f, l.cardW * 0.3f,
         band * 0.14f, {255, 235, 210, 255});
    // Close button.
    disc(list, l.closeX, l.closeY, l.closeR, {50, 50, 50, 240});
    const float len = l.closeR * 1.1f, thick = l.closeR * 0.22f;
    bar(list, l.closeX, l.closeY, len, thick, 0.7853982f, {255, 255, 255, 255});
    bar(list, l.closeX, l.closeY, len, thick, -0.7853982f, {255, 255, 255, 255});
}

// The phase matters only for closing: a touch that began elsewhere still closes the ad if it ends
// in the button's box.
bool handleAdTouch(engine::TouchPhase phase, engine::Vec2 location, engine::Size visible) {
    if (!isAdShowing()) return false;
    if (phase == engine::TouchPhase::Ended && closeButtonRect(visible).containsPoint(location))
        closeShowingAd();
    // Taken even when closeShowingAd() refuses because a close is already under way, so repeated
    // taps don't fall through to the game.
    return true;
}

}  // namespace services::ads
