#pragma once
// Text labels from bitmap fonts (BMFont .fnt) or TTF faces. Text is UTF-8 and is laid out by
// code point. Every visible character is its own Sprite, a child of the label, so it can be
// moved, scaled, tinted or given actions one by one; getLetter(i) returns the sprite of code
// point i, or null for a character without a picture (a space, a line break, a character the
// font lacks). The letters are laid out inside the label's content box: lines stacked from
// the top, each line aligned horizontally in the box; the box is as wide as the longest line
// (or the set dimensions) and as tall as the lines (or the set dimensions, with the text
// placed by the vertical alignment).
// Wrapping: with a maximum line width (or a dimensions width) lines break at spaces; text of
// scripts written without spaces (CJK, Thai, ...) breaks between characters; a word longer
// than the line breaks where it overflows.
// Colour: the label cascades colour and opacity to its letters, so setColor/setOpacity on the
// label tint the whole text; setTextColor sets every letter's own colour; a letter's own
// colour can be changed through getLetter.
#include <string>
#include <vector>

#include "engine/scene/Sprite.h"
#include "engine/text/FontFace.h"

namespace engine {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class BMFont;

class Label : public Node {
  public:
    // Null (and a logged line) when the font cannot be loaded.
    [[nodiscard]] static RefPtr<Label> createWithBMFont(
        const std::string& fontFile, const std::string& text,
        TextHAlignment alignment = TextHAlignment::Left, int maxLineWidth = 0,
        Vec2 imageOffset = {});
    [[nodiscard]] static RefPtr<Label> createWithTTF(
        const std::string& text, const std::string& fontFile, float fontSize, Size dimensions = {},
        TextHAlignment hAlignment = TextHAlignment::Left,
        TextVAlignment vAlignment = TextVAlignment::Top);
    // Any font name maps to DejaVu Sans (bold when the name says so).
    [[nodiscard]] static RefPtr<Label> createWithSystemFont(
        const std::string& text, const std::string& fontName, float fontSize, Size dimensions = {},
        TextHAlignment hAlignment = TextHAlignment::Left,
        TextVAlignment vAlignment = TextVAlignment::Top);
    [[nodiscard]] static RefPtr<Label> create();
    Label();
    std::string typeName() const override { return "Label"; }

    // Font set-up; false (and a logged line) leaves the label as it was. The image offset moves
    // every glyph's rectangle in the page picture.
    bool setBMFontFilePath(const std::string& fontFile, Vec2 imageOffset = {});
    bool setTTFConfig(const std::string& fontFile, float fontSize);
    bool setSystemFont(const std::string& fontName, float fontSize);
    const std::string& getFontFile() const { return fontFile_; }
    bool isBMFont() const { return bmfont_; }
    FontFace* getFontFace() const { return face_.get(); }

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    // Number of code points (spaces and line breaks included).
    int getStringLength() const { return int(codePoints_.size()); }
    const std::u32string& getCodePoints() const { return codePoints_; }

    void setAlignment(TextHAlignment h);
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h);
    void setVerticalAlignment(TextVAlignment v);
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    TextVAlignment getVerticalAlignment() const { return vAlign_; }

    // 0 = no limit.
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return maxLineWidth_; }
    // A fixed box; a zero side follows the text. A non-zero width also wraps.
    void setDimensions(float width, float height);
    Size getDimensions() const { return dimensions_; }
    void setWidth(float w) { setDimensions(w, dimensions_.height); }
    void setHeight(float h) { setDimensions(dimensions_.width, h); }
    // 0 = the font's line height.
    void setLineHeight(float height);
    float getLineHeight() const;
    void setAdditionalKerning(float space);
    float getAdditionalKerning() const { return extraKerning_; }

    // Every letter's own colour (alpha becomes the letters' opacity).
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return textColor_; }

    Sprite* getLetter(int index) const;
    int getLineCount() const { return int(lineWidths_.size()); }
    // Widths of the laid-out lines, top first (for tests and layout checks).
    const std::vector<float>& getLineWidths() const { return lineWidths_; }
    // Line of code point i (-1 out of range).
    int getLineOfLetter(int index) const;

  protected:
    void rebuildLetters();
    void layout();

    RefPtr<FontFace> face_;
    bool bmfont_ = false;
    std::string fontFile_;
    Vec2 imageOffset_;
    std::string text_;
    std::u32string codePoints_;
    TextHAlignment hAlign_ = TextHAlignment::Left;
    TextVAlignment vAlign_ = TextVAlignment::Top;
    float maxLineWidth_ = 0;
    Size dimensions_;
    float lineHeightOverride_ = 0;
    float extraKerning_ = 0;
    Color4B textColor_{255, 255, 255, 255};
    std::vector<RefPtr<Sprite>> letters_;  // one per code point, null without a picture
    std::vector<int> lineOf_;              // line of each code point
    std::vector<float> penX_;              // pen position of each code point in its line
    std::vector<float> lineWidths_;
};

}  // namespace engine
