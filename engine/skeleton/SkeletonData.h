#pragma once
// The setup pose, skins and animations of a skeleton, read from Spine 3.8 JSON: bones (name,
// parent, x, y, rotation, scaleX, scaleY, length), slots (name, bone, attachment, color,
// blend), skins as a list of {name, attachments: {slot: {name: attachment}}} with region
// attachments (x, y, rotation, scaleX, scaleY, width, height, path, color), and animations
// with bone rotate/translate/scale timelines and slot attachment/color timelines. Curves are
// read as linear, except "stepped". Other attachment and timeline kinds are skipped.
// Immutable once read, so one copy serves every skeleton node made from the same files.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/DrawList.h"
#include "engine/skeleton/Atlas.h"

namespace engine {

struct SkeletonBoneData {
    std::string name;
    int parent = -1;  // index of an earlier bone, or -1 for a root
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, length = 0;
};

struct SkeletonSlotData {
    std::string name;
    int bone = 0;
    std::string attachment;  // setup attachment name, empty for none
    Color4F color{1, 1, 1, 1};
    BlendMode blend = BlendMode::Normal;
};

struct SkeletonRegionAttachment {
    std::string name;
    const AtlasRegion* region = nullptr;  // owned by the data's atlas
    // The quad's corners in the bone's space: bottom-left, bottom-right, top-left, top-right.
    Vec2 corners[4];
    Color4F color{1, 1, 1, 1};
};

struct SkeletonSkin {
    std::string name;
    struct Entry {
        int slot;
        SkeletonRegionAttachment attachment;
    };
    std::vector<Entry> entries;
    const SkeletonRegionAttachment* find(int slot, const std::string& name) const;
};

struct SkeletonTimeline {
    enum class Kind { Rotate, Translate, Scale, Attachment, Color } kind = Kind::Rotate;
    int target = 0;  // bone or slot index
    struct Key {
        float time = 0;
        float v[4] = {0, 0, 0, 0};  // angle | x, y | r, g, b, a
        bool stepped = false;
        std::string name;  // attachment keys; empty = no attachment
    };
    std::vector<Key> keys;  // sorted by time
};

struct SkeletonAnimation {
    std::string name;
    float duration = 0;
    std::vector<SkeletonTimeline> timelines;
};

class SkeletonData {
  public:
    static constexpr int kMaxBones = 1000;
    static constexpr int kMaxSlots = 1000;
    static constexpr int kMaxSkins = 1000;
    static constexpr int kMaxAnimations = 1000;
    static constexpr int kMaxKeys = 200000;  // over all timelines
    static constexpr size_t kMaxJsonBytes = 16u << 20;

    // Parses the JSON against an atlas whose regions attachments refer to (the data keeps the
    // atlas). Coordinates and sizes are multiplied by `scale`. Null and a logged line naming
    // `source` when the text is malformed or breaks a bound.
    static std::shared_ptr<const SkeletonData> parse(std::string_view json, Atlas atlas,
                                                     float scale, const std::string& source);

    const std::vector<SkeletonBoneData>& bones() const { return bones_; }
    const std::vector<SkeletonSlotData>& slots() const { return slots_; }
    const std::vector<SkeletonSkin>& skins() const { return skins_; }
    const std::vector<SkeletonAnimation>& animations() const { return animations_; }
    const Atlas& atlas() const { return atlas_; }
    const SkeletonSkin* findSkin(const std::string& name) const;
    const SkeletonAnimation* findAnimation(const std::string& name) const;
    int findBone(const std::string& name) const;
    int findSlot(const std::string& name) const;

  private:
    friend struct SkeletonJsonReader;
    std::vector<SkeletonBoneData> bones_;
    std::vector<SkeletonSlotData> slots_;
    std::vector<SkeletonSkin> skins_;
    std::vector<SkeletonAnimation> animations_;
    Atlas atlas_;
};

}  // namespace engine
