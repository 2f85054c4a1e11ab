/*
 * Reads frame lists into named frames and finds the sheet that holds a loose picture. Loading a
 * list fills frames_ and notes its names in framesOfFile_, which both marks the list as loaded and
 * tells removal what to drop. Loose files are resolved through pictures_ for frames of loaded
 * sheets, then through the copy index, which is read on first need along with the lists it points
 * to. Frames are reference counted, so sprites keep theirs after the cache forgets it.
 */
#include "engine/scene/SpriteFrame.h"

#include <cmath>
#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/scene/TextureCache.h"

namespace engine {

RefPtr<SpriteFrame> SpriteFrame::create(const RefPtr<Texture>& texture, const Rect& rect,
                                        bool rotated, Vec2 offset, Size originalSize) {
    if (!texture) return nullptr;
    RefPtr<SpriteFrame> f(new (std::nothrow) SpriteFrame());
    if (!f) return nullptr;
    f->texture_ = texture;
    f->rect_ = rect;
    f->rotated_ = rotated;
    f->offset_ = offset;
    // Both sides must be positive, or the pair is replaced: 0x50 with a 30x40 rectangle becomes
    // 30x40, which means untrimmed.
    f->originalSize_ =
        (originalSize.width > 0 && originalSize.height > 0) ? originalSize : rect.size;
    return f;
}

namespace {

// Every number in a text such as "{{1,2},{3,4}}", in order.
std::vector<float> numbersIn(const std::string& s) {
    std::vector<float> out;
    const char* p = s.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            float v = std::strtof(p, &end);
            // A lone sign or dot starts no number and strtof does not move, so step over it by
            // hand or the loop would never end.
            if (end == p) {
                ++p;
                continue;
            }
            // An overflowing number is dropped, which leaves the count short and makes parseRect
            // or parseVec refuse the text.
            if (std::isfinite(v)) out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

bool parseRect(const Value& v, Rect& r) {
    auto n = numbersIn(v.asString());
    // Exactly four numbers are required, and r is left untouched otherwise, so callers keep their
    // defaults.
    if (n.size() != 4) return false;
    r = Rect(n[0], n[1], n[2], n[3]);
    return true;
}

bool parseVec(const Value& v, Vec2& p) {
    auto n = numbersIn(v.asString());
    if (n.size() != 2) return false;
    p = Vec2(n[0], n[1]);
    return true;
}

// Keeps the trailing slash so a file name can be appended directly: "ui/main.plist" gives "ui/",
// and "main.plist" gives an empty string.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

FrameCache& FrameCache::instance() {
    // Created on first use and not deleted, so static destruction at exit does not tear down the
    // frames and textures it holds.
    static FrameCache* cache = new FrameCache();
    return *cache;
}

bool FrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureName) {
    // Only the list's path decides this: asking again with another texture name keeps the frames
    // already loaded.
    if (framesOfFile_.count(plist)) return true;
    const auto bytes = Files::instance().readBytes(plist);
    if (!bytes) return false;
    // A picture asked for as a frame list is a sheet of one frame: the whole picture, under
    // the name it was asked by (so it never replaces a sheet's frame of the same file name).
    if (Texture::isPictureData(*bytes)) {
        RefPtr<Texture> tex = TextureCache::instance().addImage(plist);
        RefPtr<SpriteFrame> f =
            tex ? SpriteFrame::create(tex, Rect(0, 0, float(tex->width()), float(tex->height())))
                : nullptr;
        if (!f) return false;
        frames_[plist] = f;
        framesOfFile_[plist].insert(plist);
        return true;
    }
    const ValueMap root = Files::valueMapFromPlistData(*bytes, plist);
    // The conditional yields a temporary Value, and binding it to a const reference keeps it alive
    // until the function ends. The same holds for meta below.
    const Value& framesValue = root.count("frames") ? root.at("frames") : Value();
    if (framesValue.type() != Value::Type::Map) {
        log("FrameCache: %s is not a frame list (no frames dictionary)", plist.c_str());
        return false;
    }
    const Value& meta = root.count("metadata") ? root.at("metadata") : Value();
    const int format = meta["format"].asInt();
    if (format < 0 || format > 3) {
        log("FrameCache: %s has unsupported format %d", plist.c_str(), format);
        return false;
    }

    std::string texPath = textureName;
    if (texPath.empty()) {
        std::string file = meta["textureFileName"].asString();
        if (file.empty()) file = meta["realTextureFileName"].asString();
        if (!file.empty()) {
            texPath = folderOf(plist) + file;
        } else {
            // Last resort is the list's own name with another ending: "ui/main.plist" gives
            // "ui/main.png".
            texPath = plist;
            size_t dot = texPath.rfind('.');
            if (dot != std::string::npos) texPath.resize(dot);
            texPath += ".png";
        }
    }
    RefPtr<Texture> tex = TextureCache::instance().addImage(texPath);
    if (!tex) {
        log("FrameCache: %s: cannot load its texture %s", plist.c_str(), texPath.c_str());
        return false;
    }
    tex->setKeepDecoded(true);

    // This creates the entry that marks the list as loaded. It comes after the checks above, so a
    // list that failed one of them can be tried again.
    std::set<std::string>& names = framesOfFile_[plist];
    int bad = 0;
    for (const auto& [name, fv] : framesValue.asMap()) {
        if (fv.type() != Value::Type::Map) {
            ++bad;
            continue;
        }
        Rect rect;
        Vec2 offset;
        Size original;
        bool rotated = false;
        bool ok = true;
        if (format == 0) {
            rect = Rect(fv["x"].asFloat(), fv["y"].asFloat(), fv["width"].asFloat(),
                        fv["height"].asFloat());
            offset = Vec2(fv["offsetX"].asFloat(), fv["offsetY"].asFloat());
            // The sign of an original size carries no meaning here: -64 is taken as 64.
            original = Size(std::fabs(fv["originalWidth"].asFloat()),
                            std::fabs(fv["originalHeight"].asFloat()));
        } else if (format == 1 || format == 2) {
            ok = parseRect(fv["frame"], rect);
            // A missing offset means zero, but one that is present and malformed rejects the
            // frame. A malformed source size is milder: original stays empty and
            // SpriteFrame::create uses the rectangle's size.
            if (fv.has("offset")) ok = ok && parseVec(fv["offset"], offset);
            Vec2 src;
            if (fv.has("sourceSize") && parseVec(fv["sourceSize"], src))
                original = Size(src.x, src.y);
            if (format == 2) rotated = fv["rotated"].asBool();
        } else {
            // Format 3 follows the same rules as format 2 under other key names, and adds aliases
            // further down.
            ok = parseRect(fv["textureRect"], rect);
            if (fv.has("spriteOffset")) ok = ok && parseVec(fv["spriteOffset"], offset);
            Vec2 src;
            if (fv.has("spriteSourceSize") && parseVec(fv["spriteSourceSize"], src))
                original = Size(src.x, src.y);
            rotated = fv["textureRotated"].asBool();
        }
        // The region the frame covers in the sheet must lie inside the texture.
        const float sw = rotated ? rect.size.height : rect.size.width;
        // The rectangle holds the upright size, so a rotated 30x50 frame is checked as 50 wide and
        // 30 tall. The far edges may exceed the texture by half a pixel: in a 1024 wide sheet an
        // edge at 1024.4 passes and one at 1025 does not.
        const float sh = rotated ? rect.size.width : rect.size.height;
        if (!ok || rect.size.width <= 0 || rect.size.height <= 0 || rect.origin.x < 0 ||
            rect.origin.y < 0 || rect.origin.x + sw > tex->width() + 0.5f ||
            rect.origin.y + sh > tex->height() + 0.5f) {
            ++bad;
            continue;
        }
        RefPtr<SpriteFrame> f = SpriteFrame::create(tex, rect, rotated, offset, original);
        // A frame already cached under this name is replaced; sprites that hold the old one keep
        // showing it.
        frames_[name] = f;
        names.insert(name);
        if (format == 3) {
            for (const Value& alias : fv["aliases"].asVector()) {
                const std::string a = alias.asString();
                if (a.empty()) continue;
                // An alias is a further name for the same frame object, recorded in names so that
                // it goes away with the list.
                frames_[a] = f;
                names.insert(a);
            }
        }
    }
    // Malformed frames do not fail the load: the remaining ones are usable and the result is still
    // true.
    if (bad) log("FrameCache: %s: %d malformed frames skipped", plist.c_str(), bad);
    for (const Value& picture : meta["pictures"].asVector()) {
        const std::string file = picture.asString();
        // Only names taken from this list count, so a picture whose frame was skipped above is not
        // redirected to the sheet.
        if (names.count(file)) pictures_[file] = file;
    }
    return true;
}

RefPtr<SpriteFrame> FrameCache::pictureInSheet(const std::string& file) {
    auto it = pictures_.find(file);
    // The frame itself may have been purged since; then the file is loaded as it is.
    if (it != pictures_.end())
        if (SpriteFrame* f = getSpriteFrameByName(it->second)) return RefPtr<SpriteFrame>(f);
    const Copy* copy = copyOf(file);
    if (!copy) return nullptr;
    RefPtr<Texture> tex = TextureCache::instance().addImage(copy->texture);
    if (!tex) return nullptr;
    const Rect& r = copy->rect;
    // copyOf checks that the place has a non-negative origin and a positive size; the far edges
    // can only be checked here, once the sheet's texture is loaded.
    if (r.origin.x + r.size.width > float(tex->width()) ||
        r.origin.y + r.size.height > float(tex->height())) {
        log("FrameCache: the copy of %s lies outside %s", file.c_str(), copy->texture.c_str());
        return nullptr;
    }
    // Copies are upright and untrimmed, so the defaults fit. The frame is made anew on each call
    // and not stored in frames_, so it lives only as long as its users.
    return SpriteFrame::create(tex, r);
}

// Finding a copy may read the index and a frame list but does not load the sheet's texture. A file
// in pictures_ returns itself, as its sheet was already loaded with the frame list.
std::string FrameCache::pictureTexture(const std::string& file) {
    const Copy* copy = pictures_.count(file) ? nullptr : copyOf(file);
    return copy ? copy->texture : file;
}

// The returned pointer leads into copies_. Map entries do not move when others are added, so it
// stays valid until removeAll clears the map.
const FrameCache::Copy* FrameCache::copyOf(const std::string& file) {
    if (!copyIndexRead_) {
        // Set before reading, so a missing index is logged once and not looked for again until
        // removeAll.
        copyIndexRead_ = true;
        // Without the index every picture is drawn from its own file (more draw calls).
        if (!Files::instance().exists(kCopyIndex))
            log("FrameCache: no %s: pictures are drawn from their own files", kCopyIndex);
        else
            for (const auto& [rel, list] : Files::instance().readValueMapFromPlist(kCopyIndex))
                if (list.type() == Value::Type::String) copyIndex_[rel] = list.asString();
    }
    auto listed = copyIndex_.find(file);
    if (listed == copyIndex_.end()) return nullptr;
    // An update may have replaced the shipped picture: the downloaded file is drawn as it is.
    if (Files::instance().isDownloaded(Files::instance().fullPath(file))) return nullptr;
    const std::string& plist = listed->second;
    // insert reports true only the first time, so each list is read once even if it turns out to
    // be unreadable or empty.
    if (copyListsRead_.insert(plist).second) {
        const ValueMap root = Files::instance().readValueMapFromPlist(plist);
        const Value& meta = root.count("metadata") ? root.at("metadata") : Value();
        const std::string texture = folderOf(plist) + meta["textureFileName"].asString();
        const Value& places = root.count("copies") ? root.at("copies") : Value();
        if (places.type() == Value::Type::Map)
            for (const auto& [rel, place] : places.asMap()) {
                Rect r;
                if (parseRect(place, r) && r.origin.x >= 0 && r.origin.y >= 0 && r.size.width > 0 &&
                    r.size.height > 0)
                    copies_[rel] = Copy{texture, r};
            }
    }
    auto it = copies_.find(file);
    if (it == copies_.end()) {
        // plist refers into the index entry erased below, so it must be logged before the erase.
        log("FrameCache: %s does not place %s", plist.c_str(), file.c_str());
        copyIndex_.erase(listed);  // logged once; the file is loaded as it is from now on
        return nullptr;
    }
    return &it->second;
}

void FrameCache::forEachPictureInSheet(
    const std::function<void(const std::string&, const Texture*, const Rect&)>& fn) const {
    // Nothing is loaded here: purged frames and sheets absent from the texture cache are passed
    // over, and copies appear only from lists read so far. The callback must not add or remove
    // frames or look up new copies, since the maps are being walked.
    for (const auto& [file, name] : pictures_)
        if (SpriteFrame* f = getSpriteFrameByName(name))
            fn(file, f->getTexture().get(), f->getRect());
    for (const auto& [file, copy] : copies_)
        if (RefPtr<Texture> t = TextureCache::instance().getTextureForKey(copy.texture))
            fn(file, t.get(), copy.rect);
}

// removeUnusedSpriteFrames takes names out of a list's entry but keeps the entry, so the list
// still counts as loaded. It must go through removeSpriteFramesFromFile or removeAll before it can
// be read again.
bool FrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return framesOfFile_.count(plist) != 0;
}

// Records no owning list, so a frame added under a name that no list uses stays until
// removeUnusedSpriteFrames or removeAll drops it.
void FrameCache::addSpriteFrame(const RefPtr<SpriteFrame>& frame, const std::string& name) {
    if (frame) frames_[name] = frame;
}

// The pointer is borrowed. Wrap it in a RefPtr before anything can remove the frame from the
// cache.
SpriteFrame* FrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second.get();
}

void FrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = framesOfFile_.find(plist);
    if (it == framesOfFile_.end()) return;
    for (const auto& n : it->second) {
        frames_.erase(n);
        // Works because pictures_ uses the frame's name as its key as well as its value.
        pictures_.erase(n);
    }
    framesOfFile_.erase(it);
}

void FrameCache::removeUnusedSpriteFrames() {
    for (auto it = frames_.begin(); it != frames_.end();) {
        // A count of one means that the map holds the only reference, so no sprite shows this
        // frame.
        if (it->second->refCount() == 1) {
            // Must run before the erase below, which destroys the key that it refers to.
            for (auto& [file, names] : framesOfFile_) names.erase(it->first);
            it = frames_.erase(it);
        } else {
            ++it;
        }
    }
}

void FrameCache::removeAll() {
    frames_.clear();
    pictures_.clear();
    // The read marks have to be reset along with the maps they guard; otherwise copyOf would take
    // the emptied index as already read and find no copies.
    copyIndexRead_ = false;
    copyIndex_.clear();
    copyListsRead_.clear();
    copies_.clear();
    framesOfFile_.clear();
}

}  // namespace engine
