#pragma once
// A skeletal animation node: Spine 3.8 JSON skeleton plus its atlas (see SkeletonData.h and
// Atlas.h for what is read). Animations play on numbered tracks, applied in track order over
// the setup pose; a skin chooses the attachments, with the "default" skin as fallback. The
// pose advances in the node's per-frame update while it is on the stage (or by calling
// update). Each visible region attachment is one quad in the draw list, in slot order.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/skeleton/SkeletonData.h"

namespace engine {

class Skeleton : public Node {
  public:
    static constexpr int kMaxTracks = 16;

    // Reads both files (through Files) and the atlas pages beside the atlas. Null and a logged
    // line naming the file when one is missing or malformed. Files already read are shared.
    [[nodiscard]] static RefPtr<Skeleton> create(const std::string& jsonFile,
                                                 const std::string& atlasFile, float scale = 1.0f);
    // From data read elsewhere (for example from memory); null when data is null.
    [[nodiscard]] static RefPtr<Skeleton> createWithData(std::shared_ptr<const SkeletonData> data);

    std::string typeName() const override { return "Skeleton"; }

    // Starts `name` at time 0 on the track, replacing what played there (and its queue).
    // An unknown name or track is a logged error and changes nothing.
    bool setAnimation(int track, const std::string& name, bool loop);
    // Queues `name` after the track's current animation: with delay <= 0 it starts when the
    // current one completes (plus delay), else `delay` seconds after the current one started.
    bool addAnimation(int track, const std::string& name, bool loop, float delay = 0);
    void clearTrack(int track);
    void clearTracks();
    // Name of what plays on the track, or "".
    std::string getCurrentAnimation(int track) const;

    // An unknown skin is a logged error and changes nothing.
    bool setSkin(const std::string& name);
    const std::string& getSkinName() const { return skinName_; }

    // Called with (track, animation name) each time an animation reaches its end (every
    // loop for looping ones).
    using CompleteListener = std::function<void(int track, const std::string& animation)>;
    void setCompleteListener(CompleteListener fn) { onComplete_ = std::move(fn); }
    void setTimeScale(float s) { timeScale_ = std::isfinite(s) && s >= 0 ? s : timeScale_; }
    float getTimeScale() const { return timeScale_; }

    const SkeletonData& data() const { return *data_; }
    // Pose queries (node space; local rotation in degrees counter-clockwise as in the file).
    Vec2 getBoneWorldPosition(const std::string& bone) const;
    float getBoneRotation(const std::string& bone) const;
    // Name of the attachment the slot shows now (after skin lookup), or "".
    std::string getSlotAttachment(const std::string& slot) const;
    // Quads the last draw appended.
    int drawnQuadCount() const { return lastQuads_; }

    void onEnter() override;
    void update(float dt) override;
    void draw(DrawList& list, const AffineTransform& world) override;

  private:
    struct BonePose {
        float x, y, rotation, scaleX, scaleY;
        float a, b, c, d, worldX, worldY;
    };
    struct SlotPose {
        Color4F color;
        const std::string* attachment;  // points into the data; null for none
    };
    struct Queued {
        const SkeletonAnimation* animation;
        bool loop;
        float delay;
    };
    struct Track {
        const SkeletonAnimation* animation = nullptr;
        bool loop = false;
        float time = 0;
        bool completed = false;
        std::vector<Queued> queue;
    };

    bool initWithData(std::shared_ptr<const SkeletonData> data);
    void applyPose();
    const SkeletonRegionAttachment* resolve(int slot) const;
    const SkeletonAnimation* lookupAnimation(int track, const std::string& name,
                                             const char* what) const;

    std::shared_ptr<const SkeletonData> data_;
    std::vector<BonePose> bones_;
    std::vector<SlotPose> slots_;
    std::vector<Track> tracks_;
    std::vector<std::pair<int, const SkeletonAnimation*>> completions_;  // reused every frame
    const SkeletonSkin* skin_ = nullptr;
    const SkeletonSkin* defaultSkin_ = nullptr;
    std::string skinName_;
    CompleteListener onComplete_;
    float timeScale_ = 1;
    int lastQuads_ = 0;
};

}  // namespace engine
