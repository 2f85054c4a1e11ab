/*
 * Turns node-file JSON into a fresh tree of nodes and sprites. Text goes from load to
 * loadFromString, which checks the top-level object, the version and the root before handing the
 * root value to a Reader. The Reader builds depth first: a node's keys are all read and checked
 * before the node is created, and its children are then built and attached. Problems inside the
 * tree are recorded once in the Reader and logged by loadFromString, and the caller gets null
 * rather than a partial tree. A missing picture is the exception: it is logged on the spot and an
 * empty sprite stands in.
 */
#include "engine/nodefile/NodeFile.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/files/JsonDocument.h"
#include "engine/scene/Sprite.h"

namespace engine {

namespace {

using JsonValue = rapidjson::Value;

// State of one load. The node count and the error are shared by the whole recursion, so a Reader
// serves a single tree; source is a reference and must outlive it.
struct Reader {
    const std::string& source;
    int nodes = 0;
    std::string error;

    // Keeps the first message only, so the error names the original cause even if later steps fail
    // too. Returns false so that a reader can write "return fail(...)".
    bool fail(const std::string& what) {
        if (error.empty()) error = what;
        return false;
    }
    // The same for build, whose failures are null pointers: nullptr_t converts to RefPtr<Node> on
    // return.
    std::nullptr_t bad(const std::string& what) {
        fail(what);
        return nullptr;
    }

    // An absent key is a success that leaves out untouched, so the caller's initial value acts as
    // the default. False means the key is present but wrong, and path ends up in the message, as
    // in "root.children[2].x is not a number".
    bool number(const JsonValue& obj, const char* key, float& out, const std::string& path) {
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd()) return true;
        if (!it->value.IsNumber()) return fail(path + "." + key + " is not a number");
        const double d = it->value.GetDouble();
        // The range is tested on the double, before narrowing to float.
        if (!std::isfinite(d) || std::fabs(d) > 1e9)
            return fail(path + "." + key + " is out of range");
        out = static_cast<float>(d);
        return true;
    }

    // lo and hi are both inclusive. The value is read as 64 bits first, so 3000000000 is reported
    // as out of range instead of wrapping when cast to int.
    bool integer(const JsonValue& obj, const char* key, int& out, int lo, int hi,
                 const std::string& path) {
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd()) return true;
        // RapidJSON stores a number written as 5.0 as a double, so it is refused here even though
        // its value is whole.
        if (!it->value.IsInt64()) return fail(path + "." + key + " is not an integer");
        const int64_t v = it->value.GetInt64();
        if (v < lo || v > hi) return fail(path + "." + key + " is out of range");
        out = static_cast<int>(v);
        return true;
    }

    bool string(const JsonValue& obj, const char* key, std::string& out, const std::string& path) {
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd()) return true;
        if (!it->value.IsString()) return fail(path + "." + key + " is not a string");
        out.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    }

    // Reads exactly n numbers within lo to hi. present tells a given array from an absent one,
    // which the defaults in out cannot; it turns true only after all elements pass. On failure out
    // may be partly overwritten, so callers must drop it.
    bool numbers(const JsonValue& obj, const char* key, float* out, unsigned n, float lo, float hi,
                 bool& present, const std::string& path) {
        present = false;
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd()) return true;
        const JsonValue& a = it->value;
        if (!a.IsArray() || a.Size() != n)
            return fail(path + "." + key + " is not an array of " + std::to_string(n) + " numbers");
        for (unsigned i = 0; i < n; ++i) {
            if (!a[i].IsNumber()) return fail(path + "." + key + " holds a non-number");
            const double d = a[i].GetDouble();
            if (!std::isfinite(d) || d < lo || d > hi)
                return fail(path + "." + key + " is out of range");
            out[i] = static_cast<float>(d);
        }
        present = true;
        return true;
    }

    // Builds one node and, by recursion, its subtree. depth is 1 for the root, and path locates
    // the node in messages. A null result always comes with error set.
    RefPtr<Node> build(const JsonValue& obj, int depth, const std::string& path) {
        // Tested before anything else so that hostile or broken nesting ends the recursion: level
        // 64 is accepted, level 65 fails the load.
        if (depth > NodeFile::kMaxDepth)
            return bad("nodes nested deeper than " + std::to_string(NodeFile::kMaxDepth));
        // Counts across the whole tree, not per parent. The increment comes first, so node 10000
        // passes and node 10001 fails.
        if (++nodes > NodeFile::kMaxNodes)
            return bad("more than " + std::to_string(NodeFile::kMaxNodes) + " nodes");
        // Must precede the key lookups, because FindMember requires an object.
        if (!obj.IsObject()) return bad(path + " is not an object");

        std::string type;
        if (!string(obj, "type", type, path)) return nullptr;
        if (type.empty()) return bad(path + " has no type");
        const bool isSprite = type == "Sprite";
        if (!isSprite && type != "Node") return bad(path + " has unknown type \"" + type + "\"");

        std::string name, frame, file;
        int tag = -1, z = 0, opacity = 255;
        float x = 0, y = 0, sx = 1, sy = 1, rot = 0, width = 0, height = 0;
        float anchor[2] = {0, 0}, color[3] = {255, 255, 255};
        bool hasAnchor = false, hasColor = false, visible = true;
        constexpr int kIntMax = std::numeric_limits<int>::max();
        constexpr int kIntMin = std::numeric_limits<int>::min();
        // The chain stops at the first bad key. Sprite-only and Node-only keys are checked for
        // both types, so a wrong kind fails the load even where the value goes unused.
        if (!string(obj, "name", name, path) || !integer(obj, "tag", tag, kIntMin, kIntMax, path) ||
            !integer(obj, "z", z, kIntMin, kIntMax, path) ||
            !integer(obj, "opacity", opacity, 0, 255, path) || !number(obj, "x", x, path) ||
            !number(obj, "y", y, path) || !number(obj, "scaleX", sx, path) ||
            !number(obj, "scaleY", sy, path) || !number(obj, "rotation", rot, path) ||
            !number(obj, "width", width, path) || !number(obj, "height", height, path) ||
            !numbers(obj, "anchor", anchor, 2, -1e6f, 1e6f, hasAnchor, path) ||
            !numbers(obj, "color", color, 3, 0, 255, hasColor, path) ||
            !string(obj, "frame", frame, path) || !string(obj, "file", file, path))
            return nullptr;
        if (auto it = obj.FindMember("visible"); it != obj.MemberEnd()) {
            if (!it->value.IsBool()) return bad(path + ".visible is not a bool");
            visible = it->value.GetBool();
        }
        if (width < 0 || height < 0) return bad(path + " has a negative size");

        RefPtr<Node> node;
        if (isSprite) {
            RefPtr<Sprite> sprite;
            if (!frame.empty()) {
                sprite = Sprite::createWithSpriteFrameName(frame);
                if (!sprite)
                    log("%s: %s: sprite frame \"%s\" not found, empty sprite used", source.c_str(),
                        path.c_str(), frame.c_str());
            } else if (!file.empty()) {
                // Reached only when frame is empty: a frame that is named but not found does not
                // fall back to file.
                sprite = Sprite::create(file);
                if (!sprite)
                    log("%s: %s: picture \"%s\" not found, empty sprite used", source.c_str(),
                        path.c_str(), file.c_str());
            }
            // Covers both a failed lookup and a sprite that names no picture at all.
            if (!sprite) sprite = Sprite::create();
            node = sprite;
        } else {
            node = Node::create();
            if (node) node->setContentSize(Size(width, height));
        }
        if (!node) return bad(path + ": cannot create the node");

        node->setName(name);
        node->setTag(tag);
        // Set only when given, so that a sprite keeps its own default anchor instead of the zeros
        // in the local array.
        if (hasAnchor) node->setAnchorPoint(Vec2(anchor[0], anchor[1]));
        node->setPosition(x, y);
        node->setScale(sx, sy);
        node->setRotation(rot);
        node->setVisible(visible);
        node->setLocalZOrder(z);
        // The cast loses nothing, as integer() has limited opacity to 0-255.
        node->setOpacity(static_cast<uint8_t>(opacity));
        // Fractions are cut, not rounded: 127.9 becomes 127.
        if (hasColor)
            node->setColor(Color3B(static_cast<uint8_t>(color[0]), static_cast<uint8_t>(color[1]),
                                   static_cast<uint8_t>(color[2])));

        if (auto it = obj.FindMember("children"); it != obj.MemberEnd()) {
            if (!it->value.IsArray()) return bad(path + ".children is not an array");
            const JsonValue& kids = it->value;
            for (rapidjson::SizeType i = 0; i < kids.Size(); ++i) {
                RefPtr<Node> child =
                    build(kids[i], depth + 1, path + ".children[" + std::to_string(i) + "]");
                // One bad child fails the whole load; the RefPtrs release what was built so far.
                if (!child) return nullptr;
                // The child's own build has already set its z, so it is read back here for the
                // ordering among siblings.
                node->addChild(child, child->getLocalZOrder());
            }
        }
        return node;
    }
};

}  // namespace

RefPtr<Node> NodeFile::load(const std::string& name) {
    std::optional<std::string> text = Files::instance().readString(name);
    if (!text) {
        log("node file %s: cannot be read", name.c_str());
        return nullptr;
    }
    return loadFromString(*text, name);
}

// Checks run from the outside in, and each one makes the next lookup valid. Only a failure below
// "root" uses the Reader's message.
RefPtr<Node> NodeFile::loadFromString(std::string_view text, const std::string& source) {
    rapidjson::Document doc;
    std::string error;
    if (!JsonDocument::parse(doc, text, error)) {
        log("node file %s: malformed JSON: %s", source.c_str(), error.c_str());
        return nullptr;
    }
    if (!doc.IsObject()) {
        log("node file %s: the top level is not an object", source.c_str());
        return nullptr;
    }
    auto version = doc.FindMember("nodefile");
    // IsInt comes before GetInt, which asserts on other kinds.
    if (version == doc.MemberEnd() || !version->value.IsInt() ||
        version->value.GetInt() != kVersion) {
        log("node file %s: missing or unsupported \"nodefile\" version (expected %d)",
            source.c_str(), kVersion);
        return nullptr;
    }
    auto root = doc.FindMember("root");
    if (root == doc.MemberEnd()) {
        log("node file %s: no \"root\" node", source.c_str());
        return nullptr;
    }
    Reader reader{source, 0, {}};
    RefPtr<Node> node = reader.build(root->value, 1, "root");
    if (!node) {
        log("node file %s: %s", source.c_str(), reader.error.c_str());
        return nullptr;
    }
    return node;
}

}  // namespace engine
