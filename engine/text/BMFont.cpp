/*
 * Turns BMFont text files into tables of glyphs, kernings and page textures, and caches each
 * loaded font by file name. load() tries the cache first and otherwise hands the text to parse(),
 * which splits it into lines, has tokenize() cut each into a tag and fields, and fills the font
 * from the tags it knows. Work that needs the final page count or the textures waits until the
 * last line is read. A failed check gives null and leaves the cache alone, except that a glyph
 * outside its picture is merely dropped.
 */
#include "engine/text/BMFont.h"

#include <charconv>
#include <map>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/scene/TextureCache.h"

namespace engine {

namespace {

// Limits that keep a hostile file from asking for absurd amounts of memory.
constexpr int kMaxPages = 64;
// Bounds offsets, advances and kerning too, so sums stay far from int overflow: x + width is at
// most 16384 + 16384 = 32768.
constexpr int kMaxGlyphSide = 16384;

// Holds a reference to each font, so a cached font stays alive until purgeCache() even when
// nothing else uses it.
std::map<std::string, RefPtr<BMFont>>& cache() {
    static std::map<std::string, RefPtr<BMFont>> c;
    return c;
}

// The views point into the text given to parse() and are valid only as long as it is.
struct Line {
    std::string_view tag;
    std::vector<std::pair<std::string_view, std::string_view>> fields;
};

bool isSpace(char c) {
    // '\r' counts as space because lines are cut at '\n' alone: in a file with CRLF ends it would
    // otherwise stick to the last value and make it a bad integer.
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits "tag key=value key="quoted value" ..." into its parts. False on an unterminated
// quote.
bool tokenize(std::string_view line, Line& out) {
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && isSpace(line[i])) ++i;
    size_t start = i;
    while (i < n && !isSpace(line[i])) ++i;
    // From "char id=65 x=2" the tag is "char" and the fields become {id, 65} and {x, 2}. A blank
    // line gives an empty tag, which parse() skips.
    out.tag = line.substr(start, i - start);
    out.fields.clear();
    while (i < n) {
        while (i < n && isSpace(line[i])) ++i;
        if (i >= n) break;
        size_t keyStart = i;
        while (i < n && line[i] != '=' && !isSpace(line[i])) ++i;
        std::string_view key = line.substr(keyStart, i - keyStart);
        if (i >= n || line[i] != '=') {
            // A word without '=' is kept with an empty value, so it counts as present but fails as
            // an integer.
            out.fields.emplace_back(key, std::string_view());
            continue;
        }
        ++i;  // '='
        std::string_view value;
        if (i < n && line[i] == '"') {
            // There are no escapes: the value runs to the next quote and may hold spaces and '='.
            size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            value = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            size_t vs = i;
            while (i < n && !isSpace(line[i])) ++i;
            value = line.substr(vs, i - vs);
        }
        out.fields.emplace_back(key, value);
    }
    return true;
}

const std::string_view* field(const Line& l, std::string_view key) {
    // The first match wins when a key is repeated. The pointer goes into l.fields and is stale
    // after the next tokenize().
    for (auto& f : l.fields)
        if (f.first == key) return &f.second;
    return nullptr;
}

bool toInt(std::string_view v, int& out) {
    if (v.empty()) return false;
    const char* b = v.data();
    const char* e = v.data() + v.size();
    // from_chars() accepts a leading '-' but not a '+', so the plus is stepped over.
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, out);
    // The whole text must be used up: "12px" and "3.5" are refused, as is a number too large for
    // int.
    return r.ec == std::errc() && r.ptr == e;
}

// Reads an integer field; absent fields keep `out`. False when present but not an integer.
bool intField(const Line& l, std::string_view key, int& out, bool required, std::string& err) {
    const std::string_view* v = field(l, key);
    if (!v) {
        if (required) err = "missing " + std::string(key);
        return !required;
    }
    if (!toInt(*v, out)) {
        err = "bad value for " + std::string(key);
        return false;
    }
    return true;
}

std::string folderOf(const std::string& file) {
    size_t slash = file.find_last_of('/');
    // The slash is kept so that a page name can be appended directly: "fonts/a.fnt" gives
    // "fonts/", and "a.fnt" gives an empty string.
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Page names come from the file: they may name sub-folders but never climb out of the
// font's folder or point somewhere absolute.
bool safePageName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
    // C file functions stop at a NUL, so the name opened would not be the name checked here.
    if (name.find('\0') != std::string::npos) return false;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t next = name.find('/', pos);
        if (next == std::string::npos) next = name.size();
        // Whole path parts are compared: "a/../b.png" is refused, while "a..b.png" is allowed.
        if (name.compare(pos, next - pos, "..") == 0) return false;
        pos = next + 1;
    }
    return true;
}

}  // namespace

RefPtr<BMFont> BMFont::load(const std::string& fntFile) {
    auto it = cache().find(fntFile);
    if (it != cache().end()) return it->second;
    auto text = Files::instance().readString(fntFile);
    if (!text) {
        log("BMFont %s: cannot read the font file", fntFile.c_str());
        return nullptr;
    }
    RefPtr<BMFont> font = parse(*text, fntFile, true);
    // Failures are not cached, so the next load() reads the file again.
    if (font) cache()[fntFile] = font;
    return font;
}

std::vector<std::string> BMFont::pagePictures(const std::string& fntFile) {
    std::vector<std::string> out;
    // A cached font already has its page textures, so there is nothing left to list.
    if (cache().count(fntFile)) return out;
    auto text = Files::instance().readString(fntFile);
    if (!text) return out;  // load reports it
    // Parsed without textures and not cached; this font only supplies its page names. Undeclared
    // pages have an empty name and are passed over here, whereas load() fails on them.
    if (RefPtr<BMFont> font = parse(*text, fntFile, false))
        for (const std::string& page : font->pageFiles_)
            if (!page.empty()) out.push_back(folderOf(fntFile) + page);
    return out;
}

void BMFont::purgeCache() {
    // Fonts still referenced elsewhere live on, but a later load() of the same file then creates a
    // separate object.
    cache().clear();
}
size_t BMFont::cachedCount() {
    return cache().size();
}

RefPtr<BMFont> BMFont::parse(std::string_view text, const std::string& fntFile, bool loadPages) {
    if (text.size() >= 3 && text.substr(0, 3) == "BMF") {
        log("BMFont %s: binary BMFont files are not supported", fntFile.c_str());
        return nullptr;
    }
    RefPtr<BMFont> font(new BMFont());
    font->file_ = fntFile;
    bool haveCommon = false;
    int pages = 0;
    Line line;
    std::string err;
    int lineNo = 0;
    size_t pos = 0;
    // Captures by reference, so the message carries the number of the line being read at the time
    // of the call.
    auto fail = [&](const std::string& why) -> RefPtr<BMFont> {
        log("BMFont %s: line %d: %s", fntFile.c_str(), lineNo, why.c_str());
        return nullptr;
    };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        // On a last line without a newline this goes one past the end, which ends the loop.
        pos = end + 1;
        ++lineNo;
        if (!tokenize(raw, line)) return fail("unterminated quote");
        if (line.tag.empty()) continue;
        if (line.tag == "info") {
            if (auto* f = field(line, "face")) font->face_ = std::string(*f);
            if (!intField(line, "size", font->size_, false, err)) return fail(err);
        } else if (line.tag == "common") {
            int lh = 0, base = 0;
            if (!intField(line, "lineHeight", lh, true, err)) return fail(err);
            if (!intField(line, "base", base, false, err)) return fail(err);
            if (!intField(line, "scaleW", font->scaleW_, false, err)) return fail(err);
            if (!intField(line, "scaleH", font->scaleH_, false, err)) return fail(err);
            if (!intField(line, "pages", pages, true, err)) return fail(err);
            if (lh <= 0 || lh > kMaxGlyphSide) return fail("lineHeight out of range");
            // Must come before the resize below, which allocates one name for each page claimed.
            if (pages < 1 || pages > kMaxPages) return fail("page count out of range");
            font->lineHeight_ = float(lh);
            font->base_ = float(base);
            font->pageFiles_.resize(size_t(pages));
            haveCommon = true;
        } else if (line.tag == "page") {
            // Page ids are checked against the page count, which only the common line gives.
            if (!haveCommon) return fail("page before common");
            int id = -1;
            if (!intField(line, "id", id, true, err)) return fail(err);
            if (id < 0 || id >= pages) return fail("page id out of range");
            const std::string_view* f = field(line, "file");
            if (!f || f->empty()) return fail("page without a file");
            std::string name(*f);
            if (!safePageName(name)) return fail("page file name not allowed: " + name);
            font->pageFiles_[size_t(id)] = name;
        } else if (line.tag == "char") {
            int id = -1;
            CharRecord r;
            if (!intField(line, "id", id, true, err) || !intField(line, "x", r.x, true, err) ||
                !intField(line, "y", r.y, true, err) ||
                !intField(line, "width", r.width, true, err) ||
                !intField(line, "height", r.height, true, err) ||
                !intField(line, "xoffset", r.xoffset, false, err) ||
                !intField(line, "yoffset", r.yoffset, false, err) ||
                !intField(line, "xadvance", r.xadvance, true, err) ||
                !intField(line, "page", r.page, false, err) ||
                !intField(line, "chnl", r.chnl, false, err))
                return fail(err);
            if (id < 0 || id > 0x10FFFF) return fail("char id out of range");
            if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 || r.width > kMaxGlyphSide ||
                r.height > kMaxGlyphSide || r.x > kMaxGlyphSide || r.y > kMaxGlyphSide)
                return fail("char rectangle out of range");
            if (r.xoffset < -kMaxGlyphSide || r.xoffset > kMaxGlyphSide ||
                r.yoffset < -kMaxGlyphSide || r.yoffset > kMaxGlyphSide ||
                r.xadvance < -kMaxGlyphSide || r.xadvance > kMaxGlyphSide)
                return fail("char metrics out of range");
            // Only the lower bound can be checked now, since a char line may stand before the
            // common line. The upper bound is checked after the loop.
            if (r.page < 0) return fail("char page out of range");
            // A repeated id replaces the earlier record.
            font->chars_[char32_t(id)] = r;
        } else if (line.tag == "kerning") {
            int first = -1, second = -1, amount = 0;
            if (!intField(line, "first", first, true, err) ||
                !intField(line, "second", second, true, err) ||
                !intField(line, "amount", amount, true, err))
                return fail(err);
            if (first < 0 || first > 0x10FFFF || second < 0 || second > 0x10FFFF ||
                amount < -kMaxGlyphSide || amount > kMaxGlyphSide)
                return fail("kerning out of range");
            font->kernings_[{char32_t(first), char32_t(second)}] = float(amount);
        }
        // "chars", "kernings" and unknown tags carry nothing we need.
    }
    lineNo = 0;
    if (!haveCommon) {
        log("BMFont %s: no common line (not a BMFont text file)", fntFile.c_str());
        return nullptr;
    }
    // From here on r.page is used as an index into pages_ without a further check, so this pass
    // has to come first.
    for (auto& [id, r] : font->chars_)
        if (r.page >= pages) {
            log("BMFont %s: char %u uses page %d of %d", fntFile.c_str(), unsigned(id), r.page,
                pages);
            return nullptr;
        }

    // Sized even when no pages are loaded, so the glyph pass below finds a null texture instead of
    // reading past the end.
    font->pages_.resize(size_t(pages));
    if (loadPages) {
        const std::string folder = folderOf(fntFile);
        for (int p = 0; p < pages; ++p) {
            if (font->pageFiles_[size_t(p)].empty()) {
                log("BMFont %s: page %d is not declared", fntFile.c_str(), p);
                return nullptr;
            }
            const std::string path = folder + font->pageFiles_[size_t(p)];
            RefPtr<Texture> tex = TextureCache::instance().addImage(path);
            if (!tex) {
                log("BMFont %s: cannot load page %s", fntFile.c_str(), path.c_str());
                return nullptr;
            }
            font->pages_[size_t(p)] = tex;
        }
    }

    int outside = 0;
    for (auto& [id, r] : font->chars_) {
        Glyph g;
        g.xoffset = float(r.xoffset);
        g.yoffset = float(r.yoffset);
        g.xadvance = float(r.xadvance);
        g.rect = Rect(float(r.x), float(r.y), float(r.width), float(r.height));
        const RefPtr<Texture>& tex = font->pages_[size_t(r.page)];
        // An empty rectangle, as a space often has, skips the bounds test: the glyph gets no
        // texture but keeps its advance.
        if (tex && r.width > 0 && r.height > 0) {
            // On a picture 256 wide, x 246 with width 10 ends at 256 and fits; x 250 ends at 260
            // and the glyph is dropped.
            if (r.x + r.width > tex->width() || r.y + r.height > tex->height()) {
                ++outside;
                continue;
            }
            g.texture = tex;
        }
        font->glyphs_[id] = g;
    }
    if (outside > 0)
        log("BMFont %s: %d glyphs lie outside their page picture and are left out", fntFile.c_str(),
            outside);
    return font;
}

// Null for a character the file does not list and for one dropped by parse(); charRecord() still
// finds the latter.
const Glyph* BMFont::glyph(char32_t c) {
    auto it = glyphs_.find(c);
    return it == glyphs_.end() ? nullptr : &it->second;
}

float BMFont::kerning(char32_t first, char32_t second) const {
    if (kernings_.empty()) return 0;
    // The pair is ordered: a kerning for 'A' then 'V' says nothing about 'V' then 'A'.
    auto it = kernings_.find({first, second});
    return it == kernings_.end() ? 0.f : it->second;
}

const std::string& BMFont::pageFile(int page) const {
    // Static because a reference is returned, which must outlive the call.
    static const std::string empty;
    return page >= 0 && page < int(pageFiles_.size()) ? pageFiles_[size_t(page)] : empty;
}

// Null for a page out of range and for a font parsed without its textures. The font keeps the
// reference, so the pointer is only borrowed.
Texture* BMFont::pageTexture(int page) const {
    return page >= 0 && page < int(pages_.size()) ? pages_[size_t(page)].get() : nullptr;
}

const BMFont::CharRecord* BMFont::charRecord(char32_t c) const {
    auto it = chars_.find(c);
    return it == chars_.end() ? nullptr : &it->second;
}

}  // namespace engine
