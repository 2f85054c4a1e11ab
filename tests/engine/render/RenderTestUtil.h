/*
 * Turns a PNG file into tightly packed RGBA bytes that a test can probe by pixel. loadPng decodes
 * the file and fills an Image; at then reads one pixel and litBox finds the bounds of what was
 * drawn.
 */
#pragma once
// Reading rendered PNG frames back for pixel checks.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rendertest {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    struct Px {
        int r, g, b, a;
    };
    Px at(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Bounding box [x0, y0, x1, y1) of pixels that are not black (x1 = 0 when none).
    void litBox(int& x0, int& y0, int& x1, int& y1, int threshold = 40) const {
        // Starts inside out, so the first lit pixel sets all four bounds; with none lit the box
        // stays at (width, height, 0, 0).
        x0 = width, y0 = height, x1 = 0, y1 = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Px p = at(x, y);
                if (p.r + p.g + p.b > threshold) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                }
            }
    }
};

inline bool loadPng(const std::string& path, Image& out) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return false;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    out.width = c->w;
    out.height = c->h;
    out.rgba.resize(size_t(c->w) * c->h * 4);
    // SDL may pad each row, so pitch can exceed w * 4; copying row by row drops the padding, which
    // at does not allow for.
    for (int y = 0; y < c->h; ++y)
        std::memcpy(&out.rgba[size_t(y) * c->w * 4],
                    static_cast<uint8_t*>(c->pixels) + y * c->pitch, size_t(c->w) * 4);
    SDL_FreeSurface(c);
    return true;
}

}  // namespace rendertest
