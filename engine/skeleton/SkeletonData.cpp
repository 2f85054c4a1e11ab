/*
 * Turns skeleton JSON plus an atlas into a SkeletonData, and answers lookups by name on the
 * result. SkeletonData::parse checks the input size and scale, parses the text, then runs a
 * SkeletonJsonReader over the document in a fixed order: bones, slots, skins, animations. Each
 * stage resolves names to indices in lists filled by earlier stages, so the order cannot be
 * changed. The reader writes straight into the private lists of the object being built, and its
 * methods return false to stop the whole read. The object is handed out as const only when every
 * stage succeeded; otherwise one line is logged and the partial object is dropped.
 */
#include "engine/skeleton/SkeletonData.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/files/JsonDocument.h"

namespace engine {

namespace {

using J = rapidjson::Value;
constexpr float kPi = 3.14159265358979f;
// Limit on the absolute value of every number in the file. With the largest scale parse accepts,
// 1000, a coordinate reaches at most 1e9, which a float still holds.
constexpr double kMaxMagnitude = 1e6;

// Value of one hex digit in either case, or -1 for any other character, which color turns into an
// error.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads the document into a SkeletonData; the first problem found is kept for the log line.
struct SkeletonJsonReader {
    SkeletonData& data;
    float scale;
    const std::string& source;
    std::string error;
    // Running total of attachments in skins and keys in timelines, both counted against kMaxKeys,
    // so many small lists are bounded as well as one large one.
    int keys = 0;

    // Always returns false so that callers can write "return fail(...)". Later messages are
    // ignored because the first one is closest to the cause.
    bool fail(std::string what) {
        if (error.empty()) error = std::move(what);
        return false;
    }

    // A missing key yields the fallback and counts as success; a present key must be a number in
    // range. JSON null is therefore an error here, unlike in str.
    bool num(const J& obj, const char* key, float& out, float fallback) {
        out = fallback;
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd()) return true;
        if (!it->value.IsNumber()) return fail(std::string(key) + " is not a number");
        // Checked as a double, before narrowing, so the limit applies to the value as written in
        // the file.
        const double d = it->value.GetDouble();
        if (!std::isfinite(d) || std::fabs(d) > kMaxMagnitude)
            return fail(std::string(key) + " is out of range");
        out = static_cast<float>(d);
        return true;
    }

    // Missing and null both give an empty string, so callers that require a name test for empty
    // themselves. This also lets an attachment key use null to mean that nothing is shown.
    bool str(const J& obj, const char* key, std::string& out) {
        out.clear();
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd() || it->value.IsNull()) return true;
        if (!it->value.IsString()) return fail(std::string(key) + " is not a string");
        out.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    }

    // Leaves out untouched when the key is missing, so the caller must set the default first. Six
    // digits mean opaque: "ff8000" gives red 1, green (8*16+0)/255, about 0.502, blue 0, and alpha
    // stays 1.
    bool color(const J& obj, const char* key, Color4F& out) {
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd()) return true;
        if (!it->value.IsString()) return fail(std::string(key) + " is not a colour string");
        const std::string_view s(it->value.GetString(), it->value.GetStringLength());
        if (s.size() != 8 && s.size() != 6) return fail(std::string(key) + " is not RRGGBBAA");
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < s.size() / 2; ++i) {
            const int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
            if (hi < 0 || lo < 0) return fail(std::string(key) + " is not hexadecimal");
            c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = Color4F(c[0], c[1], c[2], c[3]);
        return true;
    }

    bool bones(const J& doc) {
        auto it = doc.FindMember("bones");
        if (it == doc.MemberEnd()) return true;
        if (!it->value.IsArray()) return fail("bones is not a list");
        if (it->value.Size() > SkeletonData::kMaxBones) return fail("too many bones");
        for (const J& b : it->value.GetArray()) {
            if (!b.IsObject()) return fail("a bone is not an object");
            SkeletonBoneData bone;
            std::string parent;
            if (!str(b, "name", bone.name) || !str(b, "parent", parent)) return false;
            if (bone.name.empty()) return fail("a bone has no name");
            // The bone is appended only after this lookup, so naming itself or a later bone as
            // parent fails as unknown. Code walking the list in order can thus rely on parent
            // being less than the bone's own index.
            if (!parent.empty()) {
                // Parents come first in the file, which also rules out cycles.
                bone.parent = data.findBone(parent);
                if (bone.parent < 0)
                    return fail("bone " + bone.name + ": unknown parent " + parent);
            }
            if (!num(b, "x", bone.x, 0) || !num(b, "y", bone.y, 0) ||
                !num(b, "rotation", bone.rotation, 0) || !num(b, "scaleX", bone.scaleX, 1) ||
                !num(b, "scaleY", bone.scaleY, 1) || !num(b, "length", bone.length, 0))
                return false;
            // Only lengths take the file-wide scale; rotation and the scale factors have no unit
            // of distance.
            bone.x *= scale, bone.y *= scale, bone.length *= scale;
            data.bones_.push_back(std::move(bone));
        }
        return true;
    }

    bool slots(const J& doc) {
        auto it = doc.FindMember("slots");
        if (it == doc.MemberEnd()) return true;
        if (!it->value.IsArray()) return fail("slots is not a list");
        if (it->value.Size() > SkeletonData::kMaxSlots) return fail("too many slots");
        for (const J& s : it->value.GetArray()) {
            if (!s.IsObject()) return fail("a slot is not an object");
            SkeletonSlotData slot;
            std::string bone, blend;
            if (!str(s, "name", slot.name) || !str(s, "bone", bone) ||
                !str(s, "attachment", slot.attachment) || !color(s, "color", slot.color) ||
                !str(s, "blend", blend))
                return false;
            if (slot.name.empty()) return fail("a slot has no name");
            // A slot with no bone key also ends in this error, since no stored bone has an empty
            // name.
            slot.bone = data.findBone(bone);
            if (slot.bone < 0) return fail("slot " + slot.name + ": unknown bone " + bone);
            // Any other blend text, known or not, keeps the Normal default rather than failing.
            if (blend == "additive") slot.blend = BlendMode::Additive;
            data.slots_.push_back(std::move(slot));
        }
        return true;
    }

    // Reads one attachment and works out its quad once, so that drawing needs no further use of
    // its offset, rotation or size. Returning true with skip set means the attachment is to be
    // left out; false means the file is bad.
    bool region(const J& a, const std::string& name, SkeletonRegionAttachment& out, bool& skip) {
        std::string type, path;
        if (!str(a, "type", type) || !str(a, "path", path)) return false;
        // A missing type counts as a region. Other types return before their remaining fields are
        // read, so their contents cannot fail the skeleton.
        skip = !type.empty() && type != "region";
        if (skip) return true;
        out.name = name;
        // The path only picks the atlas picture; the attachment is still looked up by its own
        // name, so several attachments can share one picture.
        const std::string regionName = path.empty() ? name : path;
        out.region = data.atlas_.findRegion(regionName);
        if (!out.region) {
            // Logged and left out rather than failing the whole skeleton.
            log("skeleton %s: region \"%s\" not in the atlas, attachment skipped", source.c_str(),
                regionName.c_str());
            skip = true;
            return true;
        }
        float x, y, rot, sx, sy, w, h;
        // Width and height default to the untrimmed picture size, and that default is multiplied
        // by scale below just like a value from the file.
        if (!num(a, "x", x, 0) || !num(a, "y", y, 0) || !num(a, "rotation", rot, 0) ||
            !num(a, "scaleX", sx, 1) || !num(a, "scaleY", sy, 1) ||
            !num(a, "width", w, float(out.region->origWidth)) ||
            !num(a, "height", h, float(out.region->origHeight)) || !color(a, "color", out.color))
            return false;
        x *= scale, y *= scale, w *= scale, h *= scale;
        // The packed picture sits inside the untrimmed box at its offset.
        const AtlasRegion& r = *out.region;
        // Avoids dividing by zero when the atlas gives no original size.
        const float ow = r.origWidth > 0 ? float(r.origWidth) : 1.0f;
        const float oh = r.origHeight > 0 ? float(r.origHeight) : 1.0f;
        // rsx and rsy are skeleton units per atlas pixel. With an original width of 100, w 200 and
        // scaleX 1, rsx is 2; a packed picture 60 wide at offset 10 then starts at x0 = -100 + 20
        // = -80 and ends at x1 = -80 + 120 = 40.
        const float rsx = w / ow * sx, rsy = h / oh * sy;
        const float x0 = -w / 2 * sx + r.offsetX * rsx, y0 = -h / 2 * sy + r.offsetY * rsy;
        const float x1 = x0 + r.width * rsx, y1 = y0 + r.height * rsy;
        // File angles are in degrees. The corners are turned about the attachment's own origin
        // first and moved by x, y afterwards: at 90 degrees, local (10, 0) lands on (x, y + 10).
        const float c = std::cos(rot * kPi / 180), s = std::sin(rot * kPi / 180);
        // This order is what SkeletonRegionAttachment::corners promises to its users, so keep both
        // in step.
        const Vec2 local[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        for (int i = 0; i < 4; ++i)
            out.corners[i] =
                Vec2(x + local[i].x * c - local[i].y * s, y + local[i].x * s + local[i].y * c);
        return true;
    }

    // Needs the slots to be read already, as each entry stores a slot index. A skin without
    // attachments is kept with an empty entry list.
    bool skins(const J& doc) {
        auto it = doc.FindMember("skins");
        if (it == doc.MemberEnd()) return true;
        if (!it->value.IsArray()) return fail("skins is not a list (expected the 3.8 layout)");
        if (it->value.Size() > SkeletonData::kMaxSkins) return fail("too many skins");
        for (const J& s : it->value.GetArray()) {
            if (!s.IsObject()) return fail("a skin is not an object");
            SkeletonSkin skin;
            if (!str(s, "name", skin.name)) return false;
            if (skin.name.empty()) return fail("a skin has no name");
            auto at = s.FindMember("attachments");
            if (at != s.MemberEnd()) {
                if (!at->value.IsObject())
                    return fail("skin " + skin.name + ": attachments is not an object");
                for (auto& slotEntry : at->value.GetObject()) {
                    const std::string slotName = slotEntry.name.GetString();
                    const int slot = data.findSlot(slotName);
                    if (slot < 0) return fail("skin " + skin.name + ": unknown slot " + slotName);
                    if (!slotEntry.value.IsObject())
                        return fail("skin " + skin.name + ": bad slot entry");
                    for (auto& att : slotEntry.value.GetObject()) {
                        if (!att.value.IsObject())
                            return fail("skin " + skin.name + ": bad attachment");
                        // Counted before the attachment is read, so skipped ones use up the limit
                        // too.
                        if (++keys > SkeletonData::kMaxKeys) return fail("too many attachments");
                        SkeletonRegionAttachment region;
                        bool skip = false;
                        // The explicit this-> is needed because the local variable region hides
                        // the method of the same name.
                        if (!this->region(att.value, att.name.GetString(), region, skip))
                            return false;
                        if (!skip) skin.entries.push_back({slot, std::move(region)});
                    }
                }
            }
            data.skins_.push_back(std::move(skin));
        }
        return true;
    }

    // Marks only the text "stepped"; a missing curve or one of any other form leaves the key
    // linear. It never fails, the bool result just lets it join the caller's condition.
    bool curve(const J& key, SkeletonTimeline::Key& out) {
        auto it = key.FindMember("curve");
        out.stepped = it != key.MemberEnd() && it->value.IsString() &&
                      std::string_view(it->value.GetString()) == "stepped";
        return true;
    }

    // Appends one timeline to anim. The caller must have set tl.kind and tl.target, and must pass
    // a fresh tl each time because its contents are moved out.
    bool timeline(const J& list, SkeletonTimeline& tl, SkeletonAnimation& anim) {
        if (!list.IsArray()) return fail("animation " + anim.name + ": a timeline is not a list");
        // Lower than any time accepted below, so the first key always passes the order check.
        float last = -1;
        for (const J& k : list.GetArray()) {
            if (!k.IsObject()) return fail("animation " + anim.name + ": a key is not an object");
            if (++keys > SkeletonData::kMaxKeys) return fail("too many keys");
            SkeletonTimeline::Key key;
            if (!num(k, "time", key.time, 0)) return false;
            // Equal times are accepted: 0, 0.5, 0.5 is fine, while 0.5, 0.4 is refused. A key
            // without a time counts as 0, so it is refused after any later time. Users of the keys
            // rely on this sorting.
            if (key.time < 0 || key.time < last)
                return fail("animation " + anim.name + ": key times go backwards");
            last = key.time;
            switch (tl.kind) {
                case SkeletonTimeline::Kind::Rotate:
                    if (!num(k, "angle", key.v[0], 0)) return false;
                    break;
                case SkeletonTimeline::Kind::Translate:
                    if (!num(k, "x", key.v[0], 0) || !num(k, "y", key.v[1], 0)) return false;
                    key.v[0] *= scale, key.v[1] *= scale;
                    break;
                case SkeletonTimeline::Kind::Scale:
                    // Defaults to 1, not 0, so a key that leaves out an axis does not flatten the
                    // bone.
                    if (!num(k, "x", key.v[0], 1) || !num(k, "y", key.v[1], 1)) return false;
                    break;
                case SkeletonTimeline::Kind::Attachment:
                    if (!str(k, "name", key.name)) return false;
                    // There is nothing between two names to blend, so the change happens at the
                    // key itself.
                    key.stepped = true;
                    break;
                case SkeletonTimeline::Kind::Color: {
                    Color4F c{1, 1, 1, 1};
                    if (!color(k, "color", c)) return false;
                    key.v[0] = c.r, key.v[1] = c.g, key.v[2] = c.b, key.v[3] = c.a;
                    break;
                }
            }
            // Attachment keys must bypass curve, which would overwrite the stepped flag set above
            // with false.
            if (tl.kind != SkeletonTimeline::Kind::Attachment && !curve(k, key)) return false;
            // The animation lasts until the latest key of any timeline that is read; skipped kinds
            // do not lengthen it.
            anim.duration = std::max(anim.duration, key.time);
            tl.keys.push_back(std::move(key));
        }
        // Empty timelines are dropped, so every stored one has at least one key.
        if (!tl.keys.empty()) anim.timelines.push_back(std::move(tl));
        return true;
    }

    // Comes last because timelines target bones and slots by index. Only the bones and slots
    // groups of an animation are looked at.
    bool animations(const J& doc) {
        auto it = doc.FindMember("animations");
        if (it == doc.MemberEnd()) return true;
        if (!it->value.IsObject()) return fail("animations is not an object");
        if (it->value.MemberCount() > SkeletonData::kMaxAnimations)
            return fail("too many animations");
        for (auto& a : it->value.GetObject()) {
            SkeletonAnimation anim;
            anim.name = a.name.GetString();
            if (!a.value.IsObject()) return fail("animation " + anim.name + " is not an object");
            if (auto bones = a.value.FindMember("bones"); bones != a.value.MemberEnd()) {
                if (!bones->value.IsObject())
                    return fail("animation " + anim.name + ": bones is not an object");
                for (auto& b : bones->value.GetObject()) {
                    // Checked before the timeline kinds, so an unknown bone fails the file even if
                    // it has only kinds that would be skipped.
                    const int bone = data.findBone(b.name.GetString());
                    if (bone < 0)
                        return fail("animation " + anim.name + ": unknown bone " +
                                    b.name.GetString());
                    if (!b.value.IsObject())
                        return fail("animation " + anim.name + ": bad bone entry");
                    for (auto& t : b.value.GetObject()) {
                        const std::string_view kind = t.name.GetString();
                        SkeletonTimeline tl;
                        tl.target = bone;
                        if (kind == "rotate")
                            tl.kind = SkeletonTimeline::Kind::Rotate;
                        else if (kind == "translate")
                            tl.kind = SkeletonTimeline::Kind::Translate;
                        else if (kind == "scale")
                            tl.kind = SkeletonTimeline::Kind::Scale;
                        else
                            continue;  // shear and later kinds are not drawn by us
                        if (!timeline(t.value, tl, anim)) return false;
                    }
                }
            }
            if (auto slots = a.value.FindMember("slots"); slots != a.value.MemberEnd()) {
                if (!slots->value.IsObject())
                    return fail("animation " + anim.name + ": slots is not an object");
                for (auto& s : slots->value.GetObject()) {
                    // Here target becomes a slot index; whether a timeline's target means a bone
                    // or a slot follows from its kind alone.
                    const int slot = data.findSlot(s.name.GetString());
                    if (slot < 0)
                        return fail("animation " + anim.name + ": unknown slot " +
                                    s.name.GetString());
                    if (!s.value.IsObject())
                        return fail("animation " + anim.name + ": bad slot entry");
                    for (auto& t : s.value.GetObject()) {
                        const std::string_view kind = t.name.GetString();
                        SkeletonTimeline tl;
                        tl.target = slot;
                        if (kind == "attachment")
                            tl.kind = SkeletonTimeline::Kind::Attachment;
                        else if (kind == "color")
                            tl.kind = SkeletonTimeline::Kind::Color;
                        else
                            continue;
                        if (!timeline(t.value, tl, anim)) return false;
                    }
                }
            }
            data.animations_.push_back(std::move(anim));
        }
        return true;
    }
};

std::shared_ptr<const SkeletonData> SkeletonData::parse(std::string_view json, Atlas atlas,
                                                        float scale, const std::string& source) {
    // Tested before parsing, so oversized text never costs the memory of a document tree.
    if (json.size() > kMaxJsonBytes) {
        log("skeleton %s: larger than %zu bytes", source.c_str(), kMaxJsonBytes);
        return nullptr;
    }
    // Zero would collapse the skeleton to a point and a negative scale would mirror it. The finite
    // test comes first because NaN would pass both comparisons.
    if (!std::isfinite(scale) || scale <= 0 || scale > 1000) {
        log("skeleton %s: bad scale %g", source.c_str(), double(scale));
        return nullptr;
    }
    rapidjson::Document doc;
    std::string error;
    if (!JsonDocument::parse(doc, json, error)) {
        log("skeleton %s: malformed JSON: %s", source.c_str(), error.c_str());
        return nullptr;
    }
    if (!doc.IsObject()) {
        log("skeleton %s: the top level is not an object", source.c_str());
        return nullptr;
    }
    auto data = std::make_shared<SkeletonData>();
    // Must come before the reader runs: attachments keep pointers to regions found in this atlas,
    // and those have to belong to the copy that lives as long as the data.
    data->atlas_ = std::move(atlas);
    SkeletonJsonReader reader{*data, scale, source, {}, 0};
    // The || stops at the first failing stage. Every false result has passed through fail, so the
    // error text is filled in when it is logged.
    if (!reader.bones(doc) || !reader.slots(doc) || !reader.skins(doc) || !reader.animations(doc)) {
        log("skeleton %s: %s", source.c_str(), reader.error.c_str());
        return nullptr;
    }
    // A missing or empty bones list passes the reader, so this is where a skeleton without any
    // bone is refused.
    if (data->bones_.empty()) {
        log("skeleton %s: no bones", source.c_str());
        return nullptr;
    }
    return data;
}

// Both the slot and the name must match, since different slots may use the same attachment name.
// Null also covers attachments that were left out while reading. The pointer leads into entries
// and is valid only while the skin exists.
const SkeletonRegionAttachment* SkeletonSkin::find(int slot,
                                                   const std::string& attachmentName) const {
    for (const Entry& e : entries)
        if (e.slot == slot && e.attachment.name == attachmentName) return &e.attachment;
    return nullptr;
}

// Null when no skin has this name. The pointer belongs to this SkeletonData, so the caller must
// keep the shared_ptr alive while using it.
const SkeletonSkin* SkeletonData::findSkin(const std::string& name) const {
    for (const SkeletonSkin& s : skins_)
        if (s.name == name) return &s;
    return nullptr;
}

// Same rules as findSkin: the first match wins, null when there is none, and the result lives only
// as long as the data.
const SkeletonAnimation* SkeletonData::findAnimation(const std::string& name) const {
    for (const SkeletonAnimation& a : animations_)
        if (a.name == name) return &a;
    return nullptr;
}

// Linear search giving the index of the first match, or -1. While the file is being read it sees
// only the bones added so far, which is what enforces parents before children.
int SkeletonData::findBone(const std::string& name) const {
    for (size_t i = 0; i < bones_.size(); ++i)
        if (bones_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Index of the first slot with this name, or -1, which the reader treats as an error in skins and
// animations.
int SkeletonData::findSlot(const std::string& name) const {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace engine
