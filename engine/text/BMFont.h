#pragma once
// Bitmap fonts in the BMFont text format (.fnt):
//   info face="Name" size=32 ...
//   common lineHeight=38 base=30 scaleW=256 scaleH=256 pages=1 ...
//   page id=0 file="name_0.png"
//   chars count=95
//   char id=65 x=2 y=4 width=20 height=24 xoffset=0 yoffset=6 xadvance=21 page=0 chnl=15
//   kernings count=1
//   kerning first=65 second=86 amount=-2
// Values are integers or quoted texts; unknown tags and keys are ignored. Page pictures are
// looked up next to the .fnt file and loaded through the texture cache. The binary BMFont
// variant and fonts with missing or malformed required fields are refused with a log line.
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/text/FontFace.h"

namespace engine {

class BMFont : public FontFace {
  public:
    // Loads (once per name) through Files and the texture cache; null and a logged line when
    // the file is missing or malformed or a page picture cannot be loaded.
    [[nodiscard]] static RefPtr<BMFont> load(const std::string& fntFile);
    // Parses text already in memory. `fntFile` names the source in log lines and locates the
    // page pictures; with loadPages false no picture is read (glyphs then have no texture).
    static RefPtr<BMFont> parse(std::string_view text, const std::string& fntFile,
                                bool loadPages = true);
    // The page pictures of a font not loaded yet (none once it is), so that the scene before
    // the one that shows it can have them decoded ahead.
    static std::vector<std::string> pagePictures(const std::string& fntFile);
    // Forgets every cached font (the next load reads the file again).
    static void purgeCache();
    static size_t cachedCount();

    const Glyph* glyph(char32_t c) override;
    float kerning(char32_t first, char32_t second) const override;
    float lineHeight() const override { return lineHeight_; }

    const std::string& fileName() const { return file_; }
    const std::string& face() const { return face_; }
    int fontSize() const { return size_; }
    float base() const { return base_; }
    int scaleW() const { return scaleW_; }
    int scaleH() const { return scaleH_; }
    int pageCount() const { return int(pageFiles_.size()); }
    // Page file as written in the font (relative to the font's folder).
    const std::string& pageFile(int page) const;
    Texture* pageTexture(int page) const;
    size_t glyphCount() const { return glyphs_.size(); }
    size_t kerningCount() const { return kernings_.size(); }
    // The raw character record (page and channel included), null when absent.
    struct CharRecord {
        int x = 0, y = 0, width = 0, height = 0, xoffset = 0, yoffset = 0, xadvance = 0;
        int page = 0, chnl = 15;
    };
    const CharRecord* charRecord(char32_t c) const;

  private:
    std::string file_;
    std::string face_;
    int size_ = 0;
    float lineHeight_ = 0;
    float base_ = 0;
    int scaleW_ = 0, scaleH_ = 0;
    std::vector<std::string> pageFiles_;
    std::vector<RefPtr<Texture>> pages_;
    std::unordered_map<char32_t, CharRecord> chars_;
    std::unordered_map<char32_t, Glyph> glyphs_;
    std::map<std::pair<char32_t, char32_t>, float> kernings_;
};

}  // namespace engine
