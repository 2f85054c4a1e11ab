#pragma once
// What a label needs from a font: one picture rectangle and its metrics per code point, the
// kerning between two code points and the distance between lines. Bitmap fonts (BMFont.h)
// and TTF faces (TtfFace.h) both provide it.
#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/scene/Texture.h"

namespace engine {

struct Glyph {
    RefPtr<Texture> texture;  // null for a glyph without a picture (a space)
    Rect rect;                // pixels in the texture, origin top-left
    float xoffset = 0;        // from the pen position to the picture's left edge
    float yoffset = 0;        // from the line's top to the picture's top edge (downwards)
    float xadvance = 0;       // pen movement after the glyph
};

class FontFace : public Ref {
  public:
    // Null when the font has no glyph for the code point.
    virtual const Glyph* glyph(char32_t c) = 0;
    virtual float kerning(char32_t first, char32_t second) const { return 0; }
    virtual float lineHeight() const = 0;
};

}  // namespace engine
