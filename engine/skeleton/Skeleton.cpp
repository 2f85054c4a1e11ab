/*
 * Loads a skeleton, advances its animation tracks and turns the resulting pose into quads. The
 * creation path reads both files, reuses or parses their data, and poses the node once so it can
 * be queried before the first update. Each update moves the track clocks, switches to queued
 * animations, rebuilds the pose from the setup values and then calls the listener. Drawing reads
 * that stored pose and looks up attachments by slot and skin at that moment. Tracks, skins and
 * slot poses hold raw pointers into the shared data, so they are valid as long as data_ is held.
 */
#include "engine/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <new>

#include "engine/base/Log.h"
#include "engine/files/Files.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180;

// The slash is kept so a page name can be appended directly: "ui/hero.atlas" gives "ui/", and a
// bare file name gives "".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Skeletons made from the same file contents share one parsed copy while any is alive.
std::map<std::string, std::weak_ptr<const SkeletonData>>& dataCache() {
    // The map holds weak pointers, so the skeletons themselves keep the data alive. Nothing here
    // locks it, so create has to run on one thread at a time.
    static std::map<std::string, std::weak_ptr<const SkeletonData>> cache;
    return cache;
}

// Clamping first lets colour products above 1 saturate instead of wrapping; 0.5 becomes 127.5 and
// rounds to 128.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

// Index of the last key at or before t, or -1 before the first.
int keyAt(const std::vector<SkeletonTimeline::Key>& keys, float t) {
    // upper_bound finds the first key strictly later than t, and one step back is the key in
    // force. With times 0, 1, 1, 2 and t = 1 it stops at index 3 and the result is 2, so the last
    // of equal times wins. Keys must be sorted, which the JSON reader enforces.
    auto it =
        std::upper_bound(keys.begin(), keys.end(), t,
                         [](float time, const SkeletonTimeline::Key& k) { return time < k.time; });
    return static_cast<int>(it - keys.begin()) - 1;
}

}  // namespace

RefPtr<Skeleton> Skeleton::create(const std::string& jsonFile, const std::string& atlasFile,
                                  float scale) {
    // Both texts are read even when the data is already cached, because their contents are part of
    // the cache key.
    std::optional<std::string> atlasText = Files::instance().readString(atlasFile);
    if (!atlasText) {
        log("skeleton atlas %s: cannot be read", atlasFile.c_str());
        return nullptr;
    }
    std::optional<std::string> json =
        Files::instance().readString(jsonFile, SkeletonData::kMaxJsonBytes);
    if (!json) {
        log("skeleton %s: cannot be read", jsonFile.c_str());
        return nullptr;
    }
    // Hashing the contents makes an edited file miss the cache although its path is the same; the
    // scale is included because it is baked into the parsed positions.
    const std::string key = jsonFile + "\n" + atlasFile + "\n" + std::to_string(scale) + "\n" +
                            std::to_string(std::hash<std::string>{}(*json)) + "\n" +
                            std::to_string(std::hash<std::string>{}(*atlasText));
    auto& cache = dataCache();
    if (auto it = cache.find(key); it != cache.end()) {
        // lock() gives null once the last skeleton using the entry is gone, and control then falls
        // through to a fresh parse.
        if (std::shared_ptr<const SkeletonData> data = it->second.lock())
            return createWithData(data);
    }
    std::optional<Atlas> atlas = Atlas::parse(*atlasText, atlasFile);
    // Textures are loaded while the atlas is still a local, since it is moved into data that is
    // const from then on.
    if (!atlas || !atlas->loadTextures(folderOf(atlasFile), atlasFile)) return nullptr;
    std::shared_ptr<const SkeletonData> data =
        SkeletonData::parse(*json, std::move(*atlas), scale, jsonFile);
    if (!data) return nullptr;
    // Drop entries whose skeletons are all gone before adding one.
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second.expired() ? cache.erase(it) : std::next(it);
    cache[key] = data;
    return createWithData(data);
}

RefPtr<Skeleton> Skeleton::createWithData(std::shared_ptr<const SkeletonData> data) {
    if (!data) return nullptr;
    RefPtr<Skeleton> s(new (std::nothrow) Skeleton());
    if (s && s->initWithData(std::move(data))) return s;
    return nullptr;
}

bool Skeleton::initWithData(std::shared_ptr<const SkeletonData> data) {
    if (!Node::init()) return false;
    data_ = std::move(data);
    bones_.resize(data_->bones().size());
    slots_.resize(data_->slots().size());
    // Sized once to the full track count, so every method may index it after a range check alone.
    tracks_.resize(kMaxTracks);
    completions_.reserve(kMaxTracks * 2);
    // Null when the file has no "default" skin; resolve then finds nothing until setSkin succeeds.
    defaultSkin_ = data_->findSkin("default");
    skin_ = defaultSkin_;
    if (skin_) skinName_ = "default";
    applyPose();
    return true;
}

// Shared check of setAnimation and addAnimation, run before either touches a track, so a null
// result leaves playback as it was. `what` names the caller in the log.
const SkeletonAnimation* Skeleton::lookupAnimation(int track, const std::string& name,
                                                   const char* what) const {
    if (track < 0 || track >= kMaxTracks) {
        log("skeleton: %s: track %d out of range 0-%d", what, track, kMaxTracks - 1);
        return nullptr;
    }
    const SkeletonAnimation* a = data_->findAnimation(name);
    if (!a) log("skeleton: %s: animation \"%s\" not found", what, name.c_str());
    return a;
}

bool Skeleton::setAnimation(int track, const std::string& name, bool loop) {
    const SkeletonAnimation* a = lookupAnimation(track, name, "setAnimation");
    if (!a) return false;
    Track& t = tracks_[static_cast<size_t>(track)];
    t.animation = a;
    t.loop = loop;
    t.time = 0;
    t.completed = false;
    t.queue.clear();
    // Posing at once lets bone and slot queries see the new animation's first frame without
    // waiting for an update.
    applyPose();
    return true;
}

bool Skeleton::addAnimation(int track, const std::string& name, bool loop, float delay) {
    const SkeletonAnimation* a = lookupAnimation(track, name, "addAnimation");
    if (!a) return false;
    Track& t = tracks_[static_cast<size_t>(track)];
    // On an idle track there is nothing to wait for, so the animation starts now and the delay is
    // not used.
    if (!t.animation) return setAnimation(track, name, loop);
    if (t.queue.size() >= 64) {
        log("skeleton: addAnimation: queue of track %d is full", track);
        return false;
    }
    // A NaN or infinite delay becomes 0, which means starting at the end of the current animation.
    t.queue.push_back({a, loop, std::isfinite(delay) ? delay : 0});
    return true;
}

void Skeleton::clearTrack(int track) {
    if (track < 0 || track >= kMaxTracks) return;
    // A default Track has no animation and an empty queue; reposing returns what it moved to the
    // setup pose or to what other tracks set.
    tracks_[static_cast<size_t>(track)] = Track();
    applyPose();
}

void Skeleton::clearTracks() {
    for (Track& t : tracks_) t = Track();
    applyPose();
}

std::string Skeleton::getCurrentAnimation(int track) const {
    if (track < 0 || track >= kMaxTracks) return "";
    const Track& t = tracks_[static_cast<size_t>(track)];
    return t.animation ? t.animation->name : "";
}

bool Skeleton::setSkin(const std::string& name) {
    const SkeletonSkin* s = data_->findSkin(name);
    if (!s) {
        log("skeleton: setSkin: skin \"%s\" not found", name.c_str());
        return false;
    }
    // No new pose is needed: slots store attachment names, and resolve looks them up in the skin
    // at the next draw or query.
    skin_ = s;
    skinName_ = name;
    return true;
}

const SkeletonRegionAttachment* Skeleton::resolve(int slot) const {
    const std::string* name = slots_[static_cast<size_t>(slot)].attachment;
    // An empty name is how a slot or an attachment key says that nothing is shown.
    if (!name || name->empty()) return nullptr;
    if (skin_)
        if (const SkeletonRegionAttachment* a = skin_->find(slot, *name)) return a;
    if (defaultSkin_ && defaultSkin_ != skin_) return defaultSkin_->find(slot, *name);
    return nullptr;
}

void Skeleton::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void Skeleton::update(float dt) {
    // Written as a negated comparison so that NaN is rejected together with negative steps.
    if (!(dt >= 0) || !std::isfinite(dt)) return;
    RefPtr<Skeleton> keep(this);  // a listener may remove this node
    dt *= timeScale_;
    completions_.clear();
    for (size_t i = 0; i < tracks_.size(); ++i) {
        Track& t = tracks_[i];
        if (!t.animation) continue;
        const float prev = t.time;
        t.time += dt;
        const float dur = t.animation->duration;
        if (t.loop && dur > 0) {
            // Counts the loop ends crossed in this step. With a duration of 2, going from 1.5 to
            // 4.5 gives floor(2.25) - floor(0.75) = 2. The clock of a looping track is not wrapped
            // here; applyPose does that.
            const long loops = static_cast<long>(std::floor(t.time / dur)) -
                               static_cast<long>(std::floor(prev / dur));
            // At most four completions are reported per track and update, so a long pause or a
            // very short loop cannot flood the listener.
            for (long k = 0; k < std::min(loops, 4L); ++k)
                completions_.push_back({int(i), t.animation});
        } else if (!t.completed && t.time >= dur) {
            // The flag makes a non-looping animation report its end once. A looping one of zero
            // length also comes here, as it has no loop ends to count.
            t.completed = true;
            completions_.push_back({int(i), t.animation});
        }
        if (!t.queue.empty()) {
            const Queued& next = t.queue.front();
            // With a duration of 2, a delay of -0.5 starts the next animation at 1.5, and a delay
            // of 3 starts it at 3.
            const float startAt = next.delay <= 0 ? dur + next.delay : next.delay;
            if (t.time >= startAt) {
                // Time past the start point goes to the next animation, so the switch loses none:
                // reaching 1.6 with a start at 1.5 begins it at 0.1.
                const float carry = t.time - startAt;
                t.animation = next.animation;
                t.loop = next.loop;
                t.time = carry;
                t.completed = false;
                // Erased last because `next` refers to this element. One entry is taken per
                // update.
                t.queue.erase(t.queue.begin());
            }
        }
    }
    // The pose is rebuilt before listeners run, so their queries see this frame.
    applyPose();
    // The listener is copied before the calls, so one that installs another listener does not
    // destroy the function being run.
    if (onComplete_) {
        // Listeners may change tracks, so the collected names are fired after the loop.
        const CompleteListener fn = onComplete_;
        for (const auto& [track, anim] : completions_) fn(track, anim->name);
    }
}

// Rebuilds everything in three passes: setup values, then tracks in order, then world matrices.
// Timelines compute from the setup data and not from the current pose, so a later track replaces
// an earlier one's value for the same property and nothing accumulates between frames.
void Skeleton::applyPose() {
    const auto& boneData = data_->bones();
    const auto& slotData = data_->slots();
    for (size_t i = 0; i < bones_.size(); ++i) {
        const SkeletonBoneData& b = boneData[i];
        bones_[i].x = b.x, bones_[i].y = b.y, bones_[i].rotation = b.rotation;
        bones_[i].scaleX = b.scaleX, bones_[i].scaleY = b.scaleY;
    }
    for (size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].color = slotData[i].color;
        slots_[i].attachment = &slotData[i].attachment;
    }
    for (const Track& t : tracks_) {
        if (!t.animation) continue;
        const float dur = t.animation->duration;
        float time = t.time;
        // At time 5 with a duration of 2, a looping track samples 1, while a non-looping one holds
        // its end at 2.
        if (t.loop && dur > 0)
            time = std::fmod(time, dur);
        else
            time = std::min(time, dur);
        for (const SkeletonTimeline& tl : t.animation->timelines) {
            const int k = keyAt(tl.keys, time);
            if (k < 0) continue;  // before the first key the setup pose holds
            const SkeletonTimeline::Key& a = tl.keys[static_cast<size_t>(k)];
            const SkeletonTimeline::Key* b = static_cast<size_t>(k + 1) < tl.keys.size()
                                                 ? &tl.keys[static_cast<size_t>(k + 1)]
                                                 : nullptr;
            float p = 0;
            // Fraction of the way to the next key: keys at 1 and 3 sampled at 1.5 give 0.25. It
            // stays 0 for stepped keys and after the last key, which holds the key's own value.
            if (b && !a.stepped && b->time > a.time) p = (time - a.time) / (b->time - a.time);
            auto lerp = [&](int i) { return b ? a.v[i] + (b->v[i] - a.v[i]) * p : a.v[i]; };
            switch (tl.kind) {
                case SkeletonTimeline::Kind::Rotate: {
                    float r = a.v[0];
                    if (b) {
                        // The short way round, as the editor previews it: into [-180, 180).
                        float d = b->v[0] - a.v[0];
                        // From 170 to -170 the difference is -340; floor(-0.44) is -1, so 360 is
                        // added and the bone turns 20 degrees forward.
                        d -= std::floor(d / 360 + 0.5f) * 360;
                        r += d * p;
                    }
                    bones_[static_cast<size_t>(tl.target)].rotation =
                        boneData[static_cast<size_t>(tl.target)].rotation + r;
                    break;
                }
                case SkeletonTimeline::Kind::Translate:
                    bones_[static_cast<size_t>(tl.target)].x =
                        boneData[static_cast<size_t>(tl.target)].x + lerp(0);
                    bones_[static_cast<size_t>(tl.target)].y =
                        boneData[static_cast<size_t>(tl.target)].y + lerp(1);
                    break;
                case SkeletonTimeline::Kind::Scale:
                    // Scale keys are factors on the setup scale, whereas rotation and translation
                    // keys are offsets added to it.
                    bones_[static_cast<size_t>(tl.target)].scaleX =
                        boneData[static_cast<size_t>(tl.target)].scaleX * lerp(0);
                    bones_[static_cast<size_t>(tl.target)].scaleY =
                        boneData[static_cast<size_t>(tl.target)].scaleY * lerp(1);
                    break;
                case SkeletonTimeline::Kind::Attachment:
                    // Points at the name inside the timeline key, which lives in the shared data;
                    // an empty name hides the slot.
                    slots_[static_cast<size_t>(tl.target)].attachment = &a.name;
                    break;
                case SkeletonTimeline::Kind::Color:
                    slots_[static_cast<size_t>(tl.target)].color =
                        Color4F(lerp(0), lerp(1), lerp(2), lerp(3));
                    break;
            }
        }
    }
    // One forward pass is enough because the reader accepts a bone only after its parent, so the
    // parent's matrix is already final here.
    for (size_t i = 0; i < bones_.size(); ++i) {
        BonePose& bp = bones_[i];
        // The second angle is the bone's y axis, 90 degrees on from x. Columns (a, c) and (b, d)
        // are the two axes, each stretched by its own scale.
        const float r = bp.rotation * kDegToRad, ry = (bp.rotation + 90) * kDegToRad;
        const float la = std::cos(r) * bp.scaleX, lb = std::cos(ry) * bp.scaleY;
        const float lc = std::sin(r) * bp.scaleX, ld = std::sin(ry) * bp.scaleY;
        const int parent = boneData[i].parent;
        if (parent < 0) {
            bp.a = la, bp.b = lb, bp.c = lc, bp.d = ld;
            bp.worldX = bp.x, bp.worldY = bp.y;
        } else {
            const BonePose& pp = bones_[static_cast<size_t>(parent)];
            // The parent's matrix carries the local offset: under a parent at (10, 0) turned 90
            // degrees, a child at x = 5 lands at (10, 5).
            bp.worldX = pp.a * bp.x + pp.b * bp.y + pp.worldX;
            bp.worldY = pp.c * bp.x + pp.d * bp.y + pp.worldY;
            bp.a = pp.a * la + pp.b * lc, bp.b = pp.a * lb + pp.b * ld;
            bp.c = pp.c * la + pp.d * lc, bp.d = pp.c * lb + pp.d * ld;
        }
    }
}

Vec2 Skeleton::getBoneWorldPosition(const std::string& bone) const {
    const int i = data_->findBone(bone);
    if (i < 0) return Vec2();
    return Vec2(bones_[static_cast<size_t>(i)].worldX, bones_[static_cast<size_t>(i)].worldY);
}

float Skeleton::getBoneRotation(const std::string& bone) const {
    const int i = data_->findBone(bone);
    // This is the bone's own angle, setup plus animation, without its parents' rotation.
    return i < 0 ? 0 : bones_[static_cast<size_t>(i)].rotation;
}

std::string Skeleton::getSlotAttachment(const std::string& slot) const {
    const int i = data_->findSlot(slot);
    if (i < 0) return "";
    const SkeletonRegionAttachment* a = resolve(i);
    return a ? a->name : "";
}

void Skeleton::draw(DrawList& list, const AffineTransform& world) {
    lastQuads_ = 0;
    const Color3B tint = getDisplayedColor();
    const float opacity = getDisplayedOpacity() / 255.0f;
    const auto& pages = data_->atlas().pages();
    for (size_t i = 0; i < slots_.size(); ++i) {
        const SkeletonRegionAttachment* att = resolve(static_cast<int>(i));
        if (!att || !att->region) continue;
        const Color4F& sc = slots_[i].color;
        const float alpha = sc.a * att->color.a * opacity;
        // Invisible slots append no quad and are left out of the count.
        if (alpha <= 0) continue;
        const BonePose& bp = bones_[static_cast<size_t>(data_->slots()[i].bone)];
        const AtlasRegion& r = *att->region;
        // Slot and attachment colours are 0..1 while the node tint is 0..255, hence the division.
        const uint8_t cr = toByte(sc.r * att->color.r * tint.r / 255.0f);
        const uint8_t cg = toByte(sc.g * att->color.g * tint.g / 255.0f);
        const uint8_t cb = toByte(sc.b * att->color.b * tint.b / 255.0f);
        const uint8_t ca = toByte(alpha);
        DrawVertex q[4];
        for (int k = 0; k < 4; ++k) {
            const Vec2 c = att->corners[k];
            // Corners are stored in bone space, so the bone matrix takes them to node space before
            // `world` is applied. They share their order with the region's u and v, which lets one
            // index pair position and texture.
            const Vec2 s(bp.a * c.x + bp.b * c.y + bp.worldX, bp.c * c.x + bp.d * c.y + bp.worldY);
            const Vec2 w = world.apply(s);
            q[k] = DrawVertex{w.x, w.y, r.u[k], r.v[k], cr, cg, cb, ca};
        }
        // A page index past the list passes a null texture to addQuad.
        Texture* tex = static_cast<size_t>(r.page) < pages.size()
                           ? pages[static_cast<size_t>(r.page)].texture.get()
                           : nullptr;
        list.addQuad(tex, data_->slots()[i].blend, q);
        ++lastQuads_;
    }
}

}  // namespace engine
