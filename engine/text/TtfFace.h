#pragma once
// A TTF face at one pixel size over SDL2_ttf. Each glyph is rendered once, white on
// transparent, into its own texture; labels tint the letters.
#include <string>
#include <unordered_map>

#include "engine/text/FontFace.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

class TtfFace : public FontFace {
  public:
    // Opens (once per file and size) through Files; null and a logged line when the file is
    // missing or not a font, or the size is not positive.
    [[nodiscard]] static RefPtr<TtfFace> load(const std::string& fontFile, float fontSize);
    static void purgeCache();
    // The face used for system-font labels (DejaVu Sans; its bold cut for names with "Bold").
    static std::string systemFontPath(const std::string& fontName);
    ~TtfFace() override;

    const Glyph* glyph(char32_t c) override;
    float kerning(char32_t first, char32_t second) const override;
    float lineHeight() const override { return lineHeight_; }
    int pixelSize() const { return size_; }

  private:
    TtfFace() = default;
    TTF_Font* font_ = nullptr;
    std::string name_;
    int size_ = 0;
    float lineHeight_ = 0;
    std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace engine
