/*
 * Opens TTF fonts through SDL_ttf and turns each character into a picture and metrics the first
 * time it is asked for. load() shares one face per file name and whole pixel size, and starts
 * SDL_ttf before opening a font. glyph() then keeps its results in the face, so rendering happens
 * once per character.
 */
#include "engine/text/TtfFace.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/text/Utf8.h"

namespace engine {

namespace {

// Holds a reference to each face, so a face outlives the labels using it until purgeCache().
std::map<std::pair<std::string, int>, RefPtr<TtfFace>>& cache() {
    static std::map<std::pair<std::string, int>, RefPtr<TtfFace>> c;
    return c;
}

// SDL_ttf counts its initialisations, so TTF_Init() is called only when none is active.
bool ensureTtf() {
    if (TTF_WasInit() > 0) return true;
    if (TTF_Init() != 0) {
        log("TTF: cannot start SDL_ttf: %s", TTF_GetError());
        return false;
    }
    return true;
}

}  // namespace

std::string TtfFace::systemFontPath(const std::string& fontName) {
    const bool bold =
        fontName.find("Bold") != std::string::npos || fontName.find("bold") != std::string::npos;
    return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

RefPtr<TtfFace> TtfFace::load(const std::string& fontFile, float fontSize) {
    // Rounded before the lookup, so 23.6 and 24 share a face, while 0.4 becomes 0 and is refused.
    const int px = int(std::lround(fontSize));
    if (px <= 0 || px > 1024) {
        log("TTF %s: font size %g out of range", fontFile.c_str(), double(fontSize));
        return nullptr;
    }
    auto key = std::make_pair(fontFile, px);
    auto it = cache().find(key);
    if (it != cache().end()) return it->second;
    const std::string path = Files::instance().fullPath(fontFile);
    if (path.empty()) {
        log("TTF %s: font file not found", fontFile.c_str());
        return nullptr;
    }
    if (!ensureTtf()) return nullptr;
    TTF_Font* f = TTF_OpenFont(path.c_str(), px);
    if (!f) {
        log("TTF %s: cannot open font: %s", fontFile.c_str(), TTF_GetError());
        return nullptr;
    }
    RefPtr<TtfFace> face(new TtfFace());
    face->font_ = f;
    face->name_ = fontFile;
    face->size_ = px;
    // The larger of the two values keeps lines from overlapping in fonts whose line skip is less
    // than their height.
    face->lineHeight_ = float(std::max(TTF_FontLineSkip(f), TTF_FontHeight(f)));
    // Reached only on success, so a font that failed to open is tried again on the next load.
    cache()[key] = face;
    return face;
}

void TtfFace::purgeCache() {
    cache().clear();
}

TtfFace::~TtfFace() {
    // The static cache can be destroyed at program exit after SDL_ttf has shut down, when closing
    // a font is no longer allowed.
    if (font_ && TTF_WasInit() > 0) TTF_CloseFont(font_);
}

// Each outcome is stored, including missing characters and failed renderings, so neither the work
// nor the log line repeats.
const Glyph* TtfFace::glyph(char32_t c) {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return &it->second;
    Glyph g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    const bool provided = TTF_GlyphIsProvided32(font_, Uint32(c)) != 0;
    if (!provided ||
        TTF_GlyphMetrics32(font_, Uint32(c), &minx, &maxx, &miny, &maxy, &advance) != 0) {
        // Keep the text readable: a missing glyph still takes some room, but has no picture.
        g.xadvance = float(size_) / 2;
        return &(glyphs_[c] = g);
    }
    g.xadvance = float(advance);
    // Whitespace needs only its advance, and U+0000 would read as an empty C string.
    if (utf8::isWhitespace(c) || c == 0) return &(glyphs_[c] = g);

    const std::string text = utf8::encode(std::u32string(1, c));
    SDL_Surface* s = TTF_RenderUTF8_Blended(font_, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) {
        log("TTF %s: cannot render U+%04X: %s", name_.c_str(), unsigned(c), TTF_GetError());
        return &(glyphs_[c] = g);
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return &(glyphs_[c] = g);
    std::vector<uint8_t> px(size_t(rgba->w) * size_t(rgba->h) * 4);
    const auto* src = static_cast<const uint8_t*>(rgba->pixels);
    // Copied row by row because a surface row may carry padding: at width 5 a row holds 20 bytes,
    // even if the pitch is 24.
    for (int y = 0; y < rgba->h; ++y)
        std::copy_n(src + size_t(y) * size_t(rgba->pitch), size_t(rgba->w) * 4,
                    px.data() + size_t(y) * size_t(rgba->w) * 4);
    const int w = rgba->w, h = rgba->h;
    SDL_FreeSurface(rgba);
    g.texture = Texture::createFromPixels(w, h, std::move(px), name_ + "#glyph");
    g.rect = Rect(0, 0, float(w), float(h));
    // The rendered strip starts at the glyph's leftmost ink when that lies left of the pen.
    g.xoffset = float(std::min(0, minx));
    // The rendered strip is as tall as the font and already contains the space above the ink.
    g.yoffset = 0;
    return &(glyphs_[c] = g);
}

// Characters are rendered one at a time, so pair spacing has to be asked for separately and added
// by the layout.
float TtfFace::kerning(char32_t first, char32_t second) const {
    if (!font_) return 0;
    return float(TTF_GetFontKerningSizeGlyphs32(font_, Uint32(first), Uint32(second)));
}

}  // namespace engine
