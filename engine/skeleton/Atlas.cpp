/*
 * Reads a text atlas into pages and named regions, works out each region's texture coordinates,
 * and loads the page pictures through the texture cache. parse goes through the text once, line by
 * line, and needs no pictures; loadTextures runs on its result and redoes the coordinates of pages
 * whose size the text left out. Regions refer to their page by index, as pages_ may move while it
 * grows.
 */
#include "engine/skeleton/Atlas.h"

#include <charconv>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/scene/TextureCache.h"

namespace engine {

namespace {

// Exclusive at both ends: 65535 and -65535 pass. Sums such as x + width therefore stay far from
// overflowing an int.
constexpr int kMaxPixels = 1 << 16;

// Drops '\r' too, so files with Windows line ends parse the same. The result is a view into the
// caller's text, not a copy.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// "a, b" -> two integers within the pixel bound.
bool pair(std::string_view value, int& a, int& b) {
    const size_t comma = value.find(',');
    if (comma == std::string_view::npos) return false;
    auto one = [](std::string_view t, int& out) {
        t = trim(t);
        if (t.empty()) return false;
        // from_chars takes no leading blanks, hence the trim, and must use up the whole piece:
        // "12px" fails, and so does "1, 2, 3", whose second half is "2, 3".
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        return ec == std::errc() && ptr == t.data() + t.size() && out > -kMaxPixels &&
               out < kMaxPixels;
    };
    return one(value.substr(0, comma), a) && one(value.substr(comma + 1), b);
}

void computeUVs(AtlasRegion& r, const AtlasPage& page) {
    // An unknown page size divides by 1, which avoids dividing by zero; loadTextures computes the
    // real values later.
    const float pw = page.width > 0 ? float(page.width) : 1.0f;
    const float ph = page.height > 0 ? float(page.height) : 1.0f;
    // A rotated picture occupies height x width pixels of the page.
    const float w = float(r.rotate ? r.height : r.width), h = float(r.rotate ? r.width : r.height);
    // On a 256x128 page, a 32x16 region at 64, 32 gets u from 0.25 to 0.375 and v from 0.25 to
    // 0.375. Rotated it covers 16x32 pixels, so u ends at 80 / 256 = 0.3125 and v at 64 / 128 =
    // 0.5. v grows downwards.
    const float u0 = r.x / pw, v0 = r.y / ph, u1 = (r.x + w) / pw, v1 = (r.y + h) / ph;
    if (!r.rotate) {
        r.u[0] = u0, r.v[0] = v1;  // bottom-left
        r.u[1] = u1, r.v[1] = v1;  // bottom-right
        r.u[2] = u0, r.v[2] = v0;  // top-left
        r.u[3] = u1, r.v[3] = v0;  // top-right
    } else {
        // Turned counter-clockwise: the picture's top edge runs up the left side of the cell.
        r.u[0] = u1, r.v[0] = v1;
        r.u[1] = u1, r.v[1] = v0;
        r.u[2] = u0, r.v[2] = v1;
        r.u[3] = u0, r.v[3] = v0;
    }
}

}  // namespace

// A line without a colon is a name: the first after a blank line or at the start opens a page,
// later ones open regions. Lines with a colon set properties of the region last opened, or of the
// page before its first region. Any failure gives up the whole atlas.
std::optional<Atlas> Atlas::parse(std::string_view text, const std::string& source) {
    Atlas atlas;
    // Points into regions_, which may move when it grows; finishRegion clears it before the next
    // region is added.
    AtlasRegion* region = nullptr;
    bool inPage = false;
    int lineNo = 0;
    auto fail = [&](const char* what) {
        log("atlas %s: line %d: %s", source.c_str(), lineNo, what);
        return std::nullopt;
    };
    // Runs at a blank line, at the next name and at the end of the text, because properties come
    // in any order and the coordinates need them all. Without an original size the packed size
    // stands in. Harmless when no region is open.
    auto finishRegion = [&]() {
        if (!region) return;
        if (region->origWidth == 0 && region->origHeight == 0) {
            region->origWidth = region->width;
            region->origHeight = region->height;
        }
        computeUVs(*region, atlas.pages_[static_cast<size_t>(region->page)]);
        region = nullptr;
    };
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        // A last line without a newline is still handled: npos takes the rest and leaves text
        // empty, which ends the loop.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        const std::string_view line = trim(raw);
        if (line.empty()) {
            finishRegion();
            inPage = false;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            finishRegion();
            if (!inPage) {
                if (static_cast<int>(atlas.pages_.size()) >= kMaxPages)
                    return fail("too many pages");
                atlas.pages_.push_back(AtlasPage{std::string(line), 0, 0, nullptr});
                inPage = true;
            } else {
                if (static_cast<int>(atlas.regions_.size()) >= kMaxRegions)
                    return fail("too many regions");
                atlas.regions_.emplace_back();
                region = &atlas.regions_.back();
                region->name = std::string(line);
                region->page = static_cast<int>(atlas.pages_.size()) - 1;
            }
            continue;
        }
        if (!inPage) return fail("property outside a page");
        const std::string_view key = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        int a = 0, b = 0;
        if (!region) {
            if (key == "size") {
                if (!pair(value, a, b) || a < 0 || b < 0) return fail("bad page size");
                atlas.pages_.back().width = a;
                atlas.pages_.back().height = b;
            }
            continue;  // format, filter, repeat, pma: nothing to do for us
        }
        if (key == "rotate") {
            region->rotate = value == "true" || value == "90";
        } else if (key == "xy" || key == "size" || key == "orig" || key == "offset") {
            // pair accepts negative numbers, which an offset may have; the other keys refuse them
            // one by one below.
            if (!pair(value, a, b)) return fail("bad number pair");
            if (key == "xy") {
                if (a < 0 || b < 0) return fail("negative position");
                region->x = a, region->y = b;
            } else if (key == "size") {
                if (a < 0 || b < 0) return fail("negative size");
                region->width = a, region->height = b;
            } else if (key == "orig") {
                if (a < 0 || b < 0) return fail("negative original size");
                region->origWidth = a, region->origHeight = b;
            } else {
                region->offsetX = a, region->offsetY = b;
            }
        } else if (key == "index") {
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), a);
            if (ec != std::errc()) return fail("bad index");
            region->index = a;
        }
    }
    // The last region has no following line to close it.
    finishRegion();
    if (atlas.pages_.empty()) {
        log("atlas %s: no pages", source.c_str());
        return std::nullopt;
    }
    return atlas;
}

// Stops at the first page that fails; earlier pages keep their textures. folder is joined as it
// is, so it must bring its own trailing slash.
bool Atlas::loadTextures(const std::string& folder, const std::string& source) {
    for (AtlasPage& page : pages_) {
        const std::string name = folder + page.name;
        // Checking first means a missing picture is logged once, below, and not by addImage as
        // well.
        page.texture =
            Files::instance().exists(name) ? TextureCache::instance().addImage(name) : nullptr;
        if (!page.texture) {
            log("atlas %s: page picture %s cannot be loaded", source.c_str(), name.c_str());
            return false;
        }
        if (page.width == 0 || page.height == 0) {
            // Old atlases leave the size out; the picture knows it.
            page.width = page.texture->width();
            page.height = page.texture->height();
            // parse divided by 1 here, so a region at x = 64 had u = 64; with a width of 256 it
            // becomes 0.25. Regions of other pages are left alone.
            for (AtlasRegion& r : regions_)
                if (&pages_[static_cast<size_t>(r.page)] == &page) computeUVs(r, page);
        }
    }
    return true;
}

// The first match in file order wins when names repeat, and null means none. The pointer goes into
// regions_, so it is good only as long as the atlas is.
const AtlasRegion* Atlas::findRegion(const std::string& name) const {
    for (const AtlasRegion& r : regions_)
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace engine
