/*
 * Turns UTF-8 text into one sprite per visible character and places the sprites in lines inside
 * the label's box. A change of text or font goes through rebuildLetters(), which makes new sprites
 * and ends in layout(); a change of alignment, width or spacing only calls layout(), which moves
 * the existing ones. letters_, lineOf_ and penX_ run parallel to codePoints_, so one index
 * addresses the same character in all four.
 */
#include "engine/text/Label.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/text/BMFont.h"
#include "engine/text/TtfFace.h"
#include "engine/text/Utf8.h"

namespace engine {

namespace {

// Needs j of at least 1, since it looks at the character before. Whitespace is refused first, so a
// break falls after the last space of a run: in "ab cd" index 2 is refused and index 3 accepted.
bool canBreakBefore(const std::u32string& cps, size_t j) {
    const char32_t prev = cps[j - 1], cur = cps[j];
    if (utf8::isWhitespace(cur)) return false;
    if (utf8::isWhitespace(prev)) return true;
    if (utf8::isCombiningMark(cur)) return false;
    return utf8::breaksBetweenCharacters(prev) || utf8::breaksBetweenCharacters(cur);
}

bool hasPicture(const Glyph* g) {
    return g && g->texture && g->rect.size.width > 0 && g->rect.size.height > 0;
}

}  // namespace

Label::Label() {
    anchor_ = Vec2(0.5f, 0.5f);
    cascadeColor_ = true;
    cascadeOpacity_ = true;
}

RefPtr<Label> Label::create() {
    return RefPtr<Label>(new Label());
}

RefPtr<Label> Label::createWithBMFont(const std::string& fontFile, const std::string& text,
                                      TextHAlignment alignment, int maxLineWidth,
                                      Vec2 imageOffset) {
    // The font is set while the text is still empty, so setString() makes the letters just once.
    // Width and alignment are written straight to the fields because the layout() at the end of
    // setString() picks them up.
    RefPtr<Label> l(new Label());
    if (!l->setBMFontFilePath(fontFile, imageOffset)) return nullptr;
    l->maxLineWidth_ = float(std::max(0, maxLineWidth));
    l->hAlign_ = alignment;
    l->setString(text);
    return l;
}

RefPtr<Label> Label::createWithTTF(const std::string& text, const std::string& fontFile,
                                   float fontSize, Size dimensions, TextHAlignment h,
                                   TextVAlignment v) {
    RefPtr<Label> l(new Label());
    if (!l->setTTFConfig(fontFile, fontSize)) return nullptr;
    l->hAlign_ = h;
    l->vAlign_ = v;
    l->dimensions_ = Size(std::max(0.f, dimensions.width), std::max(0.f, dimensions.height));
    l->setString(text);
    return l;
}

RefPtr<Label> Label::createWithSystemFont(const std::string& text, const std::string& fontName,
                                          float fontSize, Size dimensions, TextHAlignment h,
                                          TextVAlignment v) {
    return createWithTTF(text, TtfFace::systemFontPath(fontName), fontSize, dimensions, h, v);
}

bool Label::setBMFontFilePath(const std::string& fontFile, Vec2 imageOffset) {
    // Loaded into a local first, so a failed load returns before any field of the label has
    // changed.
    RefPtr<BMFont> font = BMFont::load(fontFile);
    if (!font) return false;
    face_ = font;
    bmfont_ = true;
    fontFile_ = fontFile;
    imageOffset_ = imageOffset;
    rebuildLetters();
    return true;
}

bool Label::setTTFConfig(const std::string& fontFile, float fontSize) {
    RefPtr<TtfFace> face = TtfFace::load(fontFile, fontSize);
    if (!face) return false;
    face_ = face;
    bmfont_ = false;
    fontFile_ = fontFile;
    // An offset chosen for a bitmap font's page picture would shift the rectangles of the new
    // face's glyphs.
    imageOffset_ = Vec2();
    rebuildLetters();
    return true;
}

bool Label::setSystemFont(const std::string& fontName, float fontSize) {
    return setTTFConfig(TtfFace::systemFontPath(fontName), fontSize);
}

void Label::setString(const std::string& text) {
    text_ = text;
    codePoints_ = utf8::decode(text);
    rebuildLetters();
}

void Label::setAlignment(TextHAlignment h) {
    setHorizontalAlignment(h);
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    hAlign_ = h;
    vAlign_ = v;
    layout();
}

void Label::setHorizontalAlignment(TextHAlignment h) {
    hAlign_ = h;
    layout();
}

void Label::setVerticalAlignment(TextVAlignment v) {
    vAlign_ = v;
    layout();
}

void Label::setMaxLineWidth(float width) {
    maxLineWidth_ = std::max(0.f, width);
    layout();
}

void Label::setDimensions(float width, float height) {
    dimensions_ = Size(std::max(0.f, width), std::max(0.f, height));
    layout();
}

void Label::setLineHeight(float height) {
    lineHeightOverride_ = std::max(0.f, height);
    layout();
}

float Label::getLineHeight() const {
    if (lineHeightOverride_ > 0) return lineHeightOverride_;
    return face_ ? face_->lineHeight() : 0.f;
}

void Label::setAdditionalKerning(float space) {
    extraKerning_ = space;
    layout();
}

// Needs no layout, as positions don't depend on colour. The stored value also colours sprites made
// later by rebuildLetters(), and the loop overwrites colours given to single letters through
// getLetter().
void Label::setTextColor(const Color4B& color) {
    textColor_ = color;
    for (auto& s : letters_) {
        if (!s) continue;
        s->setColor(Color3B(color.r, color.g, color.b));
        s->setOpacity(color.a);
    }
}

Sprite* Label::getLetter(int index) const {
    if (index < 0 || index >= int(letters_.size())) return nullptr;
    return letters_[size_t(index)].get();
}

int Label::getLineOfLetter(int index) const {
    if (index < 0 || index >= int(lineOf_.size())) return -1;
    return lineOf_[size_t(index)];
}

void Label::rebuildLetters() {
    // A caller can reach the letters through getLetter() and may have moved one to another parent;
    // such a sprite is left where it is.
    for (auto& s : letters_)
        if (s && s->getParent() == this) removeChild(s.get(), true);
    // Keeps a slot for every code point, even without a face, because layout() indexes this vector
    // by code point.
    letters_.assign(codePoints_.size(), nullptr);
    if (face_) {
        for (size_t i = 0; i < codePoints_.size(); ++i) {
            const char32_t c = codePoints_[i];
            if (utf8::isWhitespace(c)) continue;
            const Glyph* g = face_->glyph(c);
            if (!hasPicture(g)) continue;
            // Works on a copy: the glyph belongs to the face, which other labels may share, so the
            // offset must not reach it.
            Rect r = g->rect;
            r.origin += imageOffset_;
            RefPtr<Sprite> s = Sprite::createWithTexture(g->texture, r);
            if (!s) continue;
            s->setColor(Color3B(textColor_.r, textColor_.g, textColor_.b));
            s->setOpacity(textColor_.a);
            addChild(s);
            letters_[i] = s;
        }
    }
    layout();
}

// Runs in three steps: break the text into lines while recording pens, measure each line, then
// place the sprites. letters_ must already match codePoints_ in size.
void Label::layout() {
    const size_t n = codePoints_.size();
    lineOf_.assign(n, 0);
    penX_.assign(n, 0.f);
    lineWidths_.clear();
    if (!face_) {
        setContentSize(dimensions_);
        return;
    }
    const float lh = getLineHeight();
    const float wrap = dimensions_.width > 0 ? dimensions_.width : maxLineWidth_;
    // Pen movement for one character. With a line height of 40, a missing space moves the pen by
    // 10 and a missing U+3000 by 20; other missing characters take no room and get no extra
    // kerning.
    auto advanceOf = [&](char32_t c, const Glyph* g) {
        if (g) return g->xadvance + extraKerning_;
        // Some bitmap fonts leave out the space; it still has to separate words.
        if (c == ' ' || c == 0x00A0 || c == '\t') return lh * 0.25f + extraKerning_;
        if (c == 0x3000) return lh * 0.5f + extraKerning_;
        return 0.f;
    };

    struct LineRange {
        size_t start, end;
    };
    std::vector<LineRange> lines;
    int line = 0;
    size_t start = 0;
    float pen = 0;
    size_t i = 0;
    while (i < n) {
        const char32_t c = codePoints_[i];
        // A line break belongs to the line it ends. "a\n" therefore gives two lines, the second an
        // empty range of width 0.
        if (c == '\n') {
            lineOf_[i] = line;
            penX_[i] = pen;
            lines.push_back({start, i + 1});
            ++line;
            start = i + 1;
            pen = 0;
            ++i;
            continue;
        }
        const Glyph* g = face_->glyph(c);
        // The first character of a line gets no kerning, as its neighbour stands on the line
        // above.
        const float kern = i > start ? face_->kerning(codePoints_[i - 1], c) : 0.f;
        // Spaces and marks never start a line: they hang past the edge instead.
        if (wrap > 0 && i > start && !utf8::isWhitespace(c) && !utf8::isCombiningMark(c) &&
            hasPicture(g) && pen + kern + g->xoffset + g->rect.size.width > wrap) {
            // Searches backwards for the nearest allowed break; 0 can mean "none" because j stays
            // above start. With wrap 45 and letters and spaces 10 wide, the d of "ab cd" would end
            // at 50, so the line is cut at index 3, before c.
            size_t b = 0;
            for (size_t j = i; j > start; --j)
                if (canBreakBefore(codePoints_, j)) {
                    b = j;
                    break;
                }
            if (b == 0) {
                // A word longer than the line: cut it where it overflows, keeping marks with
                // the character they belong to.
                b = i;
                while (b > start + 1 && utf8::isCombiningMark(codePoints_[b])) --b;
            }
            lines.push_back({start, b});
            ++line;
            start = b;
            pen = 0;
            // Goes back to the break, so characters already placed after it get a new line and
            // pen. Since b is always greater than start, each line takes at least one character
            // and the loop ends, even when a single glyph is wider than the limit.
            i = b;
            continue;
        }
        lineOf_[i] = line;
        penX_[i] = pen + kern;
        pen += kern + advanceOf(c, g);
        ++i;
    }
    // Closes the last line. Empty text adds none, so it has a line count of 0.
    if (n > 0) lines.push_back({start, n});

    float maxWidth = 0;
    for (const LineRange& r : lines) {
        // The width reaches to the furthest advance or picture edge, whichever is larger.
        // Whitespace is skipped so that spaces hanging at the end don't push centred or
        // right-aligned text to the left.
        float w = 0;
        for (size_t k = r.start; k < r.end; ++k) {
            const char32_t c = codePoints_[k];
            if (utf8::isWhitespace(c)) continue;
            const Glyph* g = face_->glyph(c);
            if (!g) continue;
            w = std::max(w, penX_[k] + g->xadvance);
            if (hasPicture(g)) w = std::max(w, penX_[k] + g->xoffset + g->rect.size.width);
        }
        lineWidths_.push_back(w);
        maxWidth = std::max(maxWidth, w);
    }

    const float textH = lh * float(lines.size());
    const float boxW = dimensions_.width > 0 ? dimensions_.width : maxWidth;
    const float boxH = dimensions_.height > 0 ? dimensions_.height : textH;
    // Stays 0 when the box follows the text. In a box 100 high, text 60 high moves down by 20 when
    // centred and 40 at the bottom; text taller than the box gives a negative offset and sticks
    // out above it.
    float vOffset = 0;
    if (dimensions_.height > 0) {
        if (vAlign_ == TextVAlignment::Center)
            vOffset = (boxH - textH) / 2;
        else if (vAlign_ == TextVAlignment::Bottom)
            vOffset = boxH - textH;
    }
    setContentSize(Size(boxW, boxH));

    for (size_t k = 0; k < n; ++k) {
        Sprite* s = letters_[k].get();
        if (!s) continue;
        const Glyph* g = face_->glyph(codePoints_[k]);
        if (!g) continue;
        const int ln = lineOf_[k];
        const float lw = lineWidths_[size_t(ln)];
        float align = 0;
        if (hAlign_ == TextHAlignment::Center)
            align = (boxW - lw) / 2;
        else if (hAlign_ == TextHAlignment::Right)
            align = boxW - lw;
        const float top = boxH - vOffset - float(ln) * lh;
        const float w = g->rect.size.width, h = g->rect.size.height;
        // The position is the centre of the picture, hence the halves. With align 0, pen 12,
        // xoffset 1 and width 20, x is 23; with top 50, yoffset 6 and height 24, y is 32.
        s->setPosition(align + penX_[k] + g->xoffset + w / 2, top - g->yoffset - h / 2);
    }
}

}  // namespace engine
