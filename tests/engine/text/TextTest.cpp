/*
 * Follows text from bytes to placed letters: UTF-8 decoding, bitmap font parsing and loading, then
 * label layout, wrapping and colour, and last TrueType labels. The UTF-8 and bad-input tests work
 * on strings in memory; the others use the UiTest fixture with its font file and folder. Expected
 * label positions are worked out by hand from that font's metrics, such as line height 20, advance
 * 12 for A and kerning -2 for A before B, so changing the font breaks numbers in many tests.
 * Letters are addressed by code point index, and spaces, line breaks and missing glyphs take up an
 * index too.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/actions/Action.h"
#include "engine/text/BMFont.h"
#include "engine/text/Label.h"
#include "engine/text/TtfFace.h"
#include "engine/text/Utf8.h"

using namespace engine;
using uitest::LogLines;
using uitest::UiTest;

namespace {

struct Utf8Case {
    const char* text;
    size_t codePoints;
};

// Length is in code points, not bytes or visible characters: the Thai word counts 6 because its
// two marks count separately, and the four-byte emoji counts 1, giving 5 with the space and "dog".
TEST(Utf8, CountsCodePointsAcrossScripts) {
    const Utf8Case cases[] = {
        {"Hello", 5},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 6},  // Привет
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", 4},  // 你好世界
        {"\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5", 6},  // สวัสดี
        {"\xF0\x9F\x90\xB6 dog", 5},  // emoji outside the BMP
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::length(c.text), c.codePoints) << c.text;
        // The round trip gives back the same bytes only for well-formed input; malformed bytes
        // decode to U+FFFD and are lost.
        EXPECT_EQ(utf8::encode(utf8::decode(c.text)), std::string(c.text));
    }
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
    // The first literal is split after \xFF because a hex escape takes in every hex digit that
    // follows, and "b" is one.
    const struct {
        std::string bytes;
        std::u32string expected;
    } cases[] = {
        {"a\xFF"
         "b",
         U"a\uFFFDb"},
        {"\xE4\xBD", U"\uFFFD\uFFFD"},            // truncated three-byte sequence
        {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong "/"
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\x80z", U"\uFFFDz"},                    // stray continuation byte
    };
    // A bad sequence costs one U+FFFD per byte, not one per sequence: the three bytes of the
    // surrogate give three. After a bad byte decoding goes on with the next, so the "z" behind a
    // stray byte survives.
    for (const auto& c : cases) EXPECT_EQ(utf8::decode(c.bytes), c.expected);
}

TEST_F(UiTest, BMFontParsesMetricsGlyphsAndKerning) {
    RefPtr<BMFont> f = BMFont::load(fontFile);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->face(), "Test Sans");
    EXPECT_EQ(f->fontSize(), 20);
    EXPECT_FLOAT_EQ(f->lineHeight(), 20);
    EXPECT_FLOAT_EQ(f->base(), 16);
    EXPECT_EQ(f->scaleW(), 64);
    EXPECT_EQ(f->pageCount(), 1);
    EXPECT_EQ(f->pageFile(0), "test_0.png");
    EXPECT_EQ(f->glyphCount(), 9u);
    const BMFont::CharRecord* a = f->charRecord('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 10);
    EXPECT_EQ(a->xadvance, 12);
    EXPECT_EQ(a->chnl, 15);
    EXPECT_FLOAT_EQ(f->kerning('A', 'B'), -2);
    // Kerning belongs to an ordered pair; a pair without an entry gives 0.
    EXPECT_FLOAT_EQ(f->kerning('B', 'A'), 0);
    EXPECT_EQ(f->glyph('Z'), nullptr);
    ASSERT_NE(f->glyph(0x4F60), nullptr);
    EXPECT_TRUE(f->glyph(0x4F60)->texture);
    // Loaded once per name.
    EXPECT_EQ(BMFont::load(fontFile).get(), f.get());
    // The count is global to the cache, so this holds only while no other font is still cached.
    EXPECT_EQ(BMFont::cachedCount(), 1u);
}

// Each text breaks one thing: no usable header, a line height or page count out of range, a field
// that is missing or not a number, a page index beyond the page count, a page path that climbs out
// of its folder, or an unclosed quote.
TEST(BMFontBadInput, RefusedWithALogLine) {
    const char* cases[] = {
        "",
        "hello world",
        "BMF\x03\x01\x02",
        "common lineHeight=0 pages=1\n",
        "common lineHeight=20 pages=1000\n",
        "common lineHeight=20 pages=1\nchar id=65 x=a y=0 width=1 height=1 xadvance=1\n",
        "common lineHeight=20 pages=1\nchar id=65 x=0 y=0 width=1 height=1 xadvance=1 page=3\n",
        "common lineHeight=20 pages=1\nchar id=2000000 x=0 y=0 width=1 height=1 xadvance=1\n",
        "common lineHeight=20 pages=1\nchar id=65 x=0 y=0 width=-5 height=1 xadvance=1\n",
        "common lineHeight=20 pages=1\nchar id=65 y=0 width=1 height=1 xadvance=1\n",
        "common lineHeight=20 pages=1\npage id=0 file=\"../../etc/passwd\"\n",
        "common lineHeight=20 pages=1\npage id=4 file=\"a.png\"\n",
        "info face=\"unterminated\ncommon lineHeight=20 pages=1\n",
        "common lineHeight=20 pages=1\nkerning first=65 second=66 amount=zz\n",
    };
    for (const char* text : cases) {
        // Made anew for each case, so that a line logged for an earlier text can't satisfy this
        // one; all share the name bad.fnt.
        LogLines logs;
        EXPECT_FALSE(BMFont::parse(text, "bad.fnt", false)) << text;
        EXPECT_TRUE(logs.contains("bad.fnt")) << text;
    }
    // This header alone is accepted, so the cases that start with it are refused for the line that
    // follows.
    EXPECT_TRUE(BMFont::parse("common lineHeight=20 pages=1\n", "ok.fnt", false));
}

TEST_F(UiTest, BMFontMissingFileOrPageIsLoggedAndNull) {
    LogLines logs;
    EXPECT_FALSE(BMFont::load(dir.file("fonts/none.fnt")));
    EXPECT_TRUE(logs.contains("none.fnt"));
    // The description is well formed, but this test writes no nopage_0.png, so the failure comes
    // from loading the page.
    const std::string noPage = dir.write(
        "fonts/nopage.fnt", "common lineHeight=20 pages=1\npage id=0 file=\"nopage_0.png\"\n");
    EXPECT_FALSE(BMFont::load(noPage));
    EXPECT_TRUE(logs.contains("cannot load page"));
    EXPECT_FALSE(Label::createWithBMFont(noPage, "AB"));
}

TEST_F(UiTest, BMFontLeavesOutGlyphsOutsideTheirPage) {
    LogLines logs;
    // Glyph 65 spans x 60 to 70, past the 64 pixels the test font gives as its page width. Just
    // that glyph is dropped; the font still loads and 66 stays usable.
    const std::string f = dir.write("fonts/over.fnt",
                                    "common lineHeight=20 pages=1\npage id=0 file=\"test_0.png\"\n"
                                    "char id=65 x=60 y=0 width=10 height=10 xadvance=10\n"
                                    "char id=66 x=0 y=0 width=10 height=10 xadvance=10\n");
    RefPtr<BMFont> font = BMFont::load(f);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyph('A'), nullptr);
    EXPECT_NE(font->glyph('B'), nullptr);
    EXPECT_TRUE(logs.contains("outside"));
}

TEST_F(UiTest, LabelHasOneSpritePerLetterAndNullForSpaces) {
    RefPtr<Label> l = Label::createWithBMFont(fontFile, "A B\nA");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getStringLength(), 5);
    EXPECT_NE(l->getLetter(0), nullptr);
    EXPECT_EQ(l->getLetter(1), nullptr);  // space
    EXPECT_NE(l->getLetter(2), nullptr);
    EXPECT_EQ(l->getLetter(3), nullptr);  // line break
    EXPECT_NE(l->getLetter(4), nullptr);
    EXPECT_EQ(l->getLetter(5), nullptr);
    EXPECT_EQ(l->getLetter(-1), nullptr);
    EXPECT_EQ(l->getLetter(0)->getParent(), l.get());
    EXPECT_EQ(l->getLineCount(), 2);
    // The letter's picture is its glyph's rectangle.
    EXPECT_EQ(l->getLetter(2)->getTextureRect(), Rect(10, 0, 8, 12));

    // A letter follows an action of its own once the label is on the stage.
    scene->addChild(l);
    // A borrowed pointer: the letter is a child of the label.
    Sprite* b = l->getLetter(2);
    const Vec2 start = b->getPosition();
    b->runAction(act::moveBy(0.1f, Vec2(0, 30)));
    // Ten frames have to cover the 0.1 s action, or the letter would stop short of the full 30.
    frames(10);
    EXPECT_NEAR(b->getPositionY(), start.y + 30, 1e-3);
    EXPECT_FLOAT_EQ(l->getLetter(0)->getPositionY(), start.y);
}

TEST_F(UiTest, LabelPlacesLettersWithOffsetsAdvanceAndKerning) {
    RefPtr<Label> l = Label::createWithBMFont(fontFile, "AB");
    ASSERT_TRUE(l);
    // A: pen 0 + xoffset 1 + half of 10; B: pen 12 - 2 (kerning) + half of 8.
    EXPECT_FLOAT_EQ(l->getLetter(0)->getPositionX(), 6);
    EXPECT_FLOAT_EQ(l->getLetter(1)->getPositionX(), 14);
    // Top of the line (20) - yoffset 2 - half of 12.
    EXPECT_FLOAT_EQ(l->getLetter(0)->getPositionY(), 12);
    // The width adds up advances, not picture edges: B is 8 wide and centred at 14, so its picture
    // ends at 18 while the line is 20 wide.
    EXPECT_EQ(l->getContentSize(), Size(20, 20));
    EXPECT_EQ(l->getAnchorPoint(), Vec2(0.5f, 0.5f));
}

TEST_F(UiTest, LabelAlignsEachLineInsideTheBox) {
    const struct {
        TextHAlignment align;
        float secondLineA;
    } cases[] = {
        {TextHAlignment::Left, 6},     // 0 + 1 + 5
        {TextHAlignment::Center, 10},  // (20 - 12) / 2 + 6
        {TextHAlignment::Right, 14},   // 20 - 12 + 6
    };
    for (const auto& c : cases) {
        RefPtr<Label> l = Label::createWithBMFont(fontFile, "AB\nA", c.align);
        ASSERT_TRUE(l);
        // The box is as wide as the longer line, 20, and two lines of 20 high. The second line
        // holds only A, 12 wide, which leaves 8 to share out.
        EXPECT_EQ(l->getContentSize(), Size(20, 40));
        EXPECT_FLOAT_EQ(l->getLetter(3)->getPositionX(), c.secondLineA);
        EXPECT_FLOAT_EQ(l->getLetter(3)->getPositionY(), 12);
        EXPECT_FLOAT_EQ(l->getLetter(0)->getPositionY(), 32);
    }
    // Changing the alignment moves the letters without rebuilding them.
    RefPtr<Label> l = Label::createWithBMFont(fontFile, "AB\nA");
    // Index 3 because the line break holds index 2. The pointer is kept to show that realigning
    // moves this same sprite.
    Sprite* a = l->getLetter(3);
    l->setAlignment(TextHAlignment::Right);
    EXPECT_EQ(l->getLetter(3), a);
    EXPECT_FLOAT_EQ(a->getPositionX(), 14);
}

TEST_F(UiTest, LabelVerticalAlignmentInsideDimensions) {
    // A letter's centre sits 12 above the bottom of its 20-high line. In a box 100 high the line's
    // bottom is at 80, 40 or 0, which gives 92, 52 and 12.
    const struct {
        TextVAlignment align;
        float y;
    } cases[] = {
        {TextVAlignment::Top, 92}, {TextVAlignment::Center, 52}, {TextVAlignment::Bottom, 12}};
    for (const auto& c : cases) {
        RefPtr<Label> l = Label::createWithBMFont(fontFile, "A");
        l->setDimensions(50, 100);
        l->setAlignment(TextHAlignment::Left, c.align);
        EXPECT_EQ(l->getContentSize(), Size(50, 100));
        EXPECT_FLOAT_EQ(l->getLetter(0)->getPositionY(), c.y);
    }
}

TEST_F(UiTest, LabelWrapsAtSpacesBetweenCjkLettersAndInsideLongWords) {
    // AB is 20 wide and a space 6, so two words take 46 and three take 72. The space at a break is
    // left out of the width, hence 46 and not 52. Without spaces, ABA would be 20 + 12 = 32, over
    // the limit of 30, so the word breaks after each AB. A limit of 0 means no wrapping.
    const struct {
        const char* text;
        int maxWidth;
        std::vector<float> lineWidths;
    } cases[] = {
        {"AB AB AB", 0, {72}},
        {"AB AB AB", 50, {46, 20}},
        {"AB AB AB", 30, {20, 20, 20}},
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xBD\xA0\xE5\xA5\xBD", 40, {32, 32}},  // 你好你好
        {"ABABABAB", 30, {20, 20, 20, 20}},
    };
    for (const auto& c : cases) {
        RefPtr<Label> l =
            Label::createWithBMFont(fontFile, c.text, TextHAlignment::Left, c.maxWidth);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->getLineWidths(), c.lineWidths) << c.text << " at " << c.maxWidth;
        // The label shrinks to its widest line instead of taking the limit: 46, not 50.
        float widest = 0;
        for (float w : c.lineWidths) widest = std::max(widest, w);
        EXPECT_FLOAT_EQ(l->getContentSize().width, widest);
        EXPECT_FLOAT_EQ(l->getContentSize().height, 20.f * float(c.lineWidths.size()));
    }
    // The third word starts the second line at x = 0.
    RefPtr<Label> l = Label::createWithBMFont(fontFile, "AB AB AB", TextHAlignment::Left, 50);
    // Index 5 is the space at the break, which stays with the line before it.
    EXPECT_EQ(l->getLineOfLetter(5), 0);
    EXPECT_EQ(l->getLineOfLetter(6), 1);
    EXPECT_FLOAT_EQ(l->getLetter(6)->getPositionX(), 6);
}

TEST_F(UiTest, ThaiMarksStayWithTheirLetterWhenWrapping) {
    // ส ว ั ส ว: the mark ั (index 2) sits on ว (index 1).
    const std::string thai = "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\xA7";
    // Several limits, so that the break falls in different places around the mark.
    for (int width : {20, 15, 10}) {
        RefPtr<Label> l = Label::createWithBMFont(fontFile, thai, TextHAlignment::Left, width);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->getStringLength(), 5);
        // Without a wrap the comparison below would hold trivially.
        EXPECT_GT(l->getLineCount(), 1) << width;
        EXPECT_EQ(l->getLineOfLetter(2), l->getLineOfLetter(1)) << width;
    }
}

// The offset shifts where the picture is read from the page, (10, 0) to (12, 3) for B, and leaves
// its size alone.
TEST_F(UiTest, LabelImageOffsetMovesGlyphRectangles) {
    RefPtr<Label> l = Label::createWithBMFont(fontFile, "B", TextHAlignment::Left, 0, Vec2(2, 3));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getLetter(0)->getTextureRect(), Rect(12, 3, 8, 12));
}

TEST_F(UiTest, LabelColoursLettersAndTintsThroughCascade) {
    RefPtr<Label> l = Label::createWithBMFont(fontFile, "AB");
    l->setTextColor(Color4B(0, 255, 0, 128));
    EXPECT_EQ(l->getLetter(1)->getColor(), Color3B(0, 255, 0));
    EXPECT_EQ(l->getLetter(1)->getOpacity(), 128);
    RefPtr<Label> t = Label::createWithBMFont(fontFile, "AB");
    t->setColor(Color3B(255, 0, 0));
    // The displayed colour is the letter's own multiplied by the label's: white by red gives red,
    // while blue by red, below, has no channel in common and gives black.
    EXPECT_EQ(t->getLetter(0)->getDisplayedColor(), Color3B(255, 0, 0));
    t->getLetter(1)->setColor(Color3B(0, 0, 255));
    EXPECT_EQ(t->getLetter(1)->getDisplayedColor(), Color3B(0, 0, 0));
    // New text gets new letters in the text colour.
    l->setString("BAB");
    EXPECT_EQ(l->getStringLength(), 3);
    EXPECT_EQ(l->getLetter(2)->getColor(), Color3B(0, 255, 0));
    EXPECT_EQ(l->getString(), "BAB");
}

// A character the font lacks keeps its index, so B is still letter 2.
TEST_F(UiTest, LabelLettersOfMissingGlyphsAreNull) {
    RefPtr<Label> l = Label::createWithBMFont(fontFile, "AZB");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getStringLength(), 3);
    EXPECT_EQ(l->getLetter(1), nullptr);
    EXPECT_NE(l->getLetter(2), nullptr);
    EXPECT_FALSE(Label::createWithBMFont(dir.file("fonts/missing.fnt"), "A"));
}

TEST_F(UiTest, TtfLabelRendersLettersWithDejaVu) {
    const std::string font = TtfFace::systemFontPath("");
    // "Привет мир"
    RefPtr<Label> l = Label::createWithTTF(
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80", font, 24);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getStringLength(), 10);
    EXPECT_EQ(l->getLetter(6), nullptr);
    // The first and last letter of each word; index 6 is the space between them.
    for (int i : {0, 5, 7, 9}) {
        ASSERT_NE(l->getLetter(i), nullptr) << i;
        EXPECT_GT(l->getLetter(i)->getContentSize().width, 0);
    }
    // Only order and rough size are checked, since exact metrics depend on the font installed.
    EXPECT_GT(l->getLetter(1)->getPositionX(), l->getLetter(0)->getPositionX());
    EXPECT_GT(l->getContentSize().width, 60);
    EXPECT_FLOAT_EQ(l->getContentSize().height, l->getLineHeight());

    // The width of 100 acts as the wrapping limit, which no line may pass.
    RefPtr<Label> wrapped =
        Label::createWithTTF("one two three four five six", font, 20, Size(100, 0));
    ASSERT_TRUE(wrapped);
    EXPECT_GT(wrapped->getLineCount(), 2);
    for (float w : wrapped->getLineWidths()) EXPECT_LE(w, 100);

    EXPECT_TRUE(Label::createWithSystemFont("Hi", "Arial", 18));
    LogLines logs;
    EXPECT_FALSE(Label::createWithTTF("x", dir.file("nothing.ttf"), 20));
    // The file exists but holds a bitmap font description, so this fails on content where the line
    // above fails on a missing file.
    EXPECT_FALSE(Label::createWithTTF("x", fontFile, 20));  // not a font
    EXPECT_TRUE(logs.contains("TTF"));
}

}  // namespace
