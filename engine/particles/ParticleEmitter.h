#pragma once
// Particle systems as made with the common particle designers (.plist dictionaries): gravity
// and radius emitters with colours, sizes, spin, life, speed and angle, each with a variance.
// Particles live in world space once emitted (they stay where they were born when the emitter
// moves). A finished emitter stays on its parent until removed, unless setAutoRemoveOnFinish.
//
// Recognised keys: maxParticles, duration (-1 forever), emitterType (0 gravity, 1 radius),
// gravityx, gravityy, speed, speedVariance, angle, angleVariance, particleLifespan,
// particleLifespanVariance, startParticleSize(+Variance), finishParticleSize(+Variance; -1 keeps
// the start size), rotationStart(+Variance), rotationEnd(+Variance), startColor{Red,Green,Blue,
// Alpha}, startColorVariance{...}, finishColor{...}, finishColorVariance{...},
// sourcePositionVariancex/y, radialAcceleration, radialAccelVariance, tangentialAcceleration,
// tangentialAccelVariance, rotationIsDir, maxRadius(+Variance), minRadius(+Variance; -1 keeps
// the start radius), rotatePerSecond(+Variance), blendFuncSource, blendFuncDestination
// (destination 1 draws additively), emissionRate (else maxParticles / particleLifespan),
// textureFileName (next to the plist, then as an asset name) and textureImageData (base64 of a
// gzip, zlib or plain PNG, used when the named picture is missing).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Value.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/Node.h"
#include "engine/scene/Texture.h"

namespace engine {

// Everything a particle file says, with the defaults of an empty designer document.
struct ParticleDefinition {
    enum class Mode { Gravity, Radius };
    Mode mode = Mode::Gravity;
    int totalParticles = 0;
    float duration = -1;  // seconds, -1 = forever
    float emissionRate = 0;
    float life = 0, lifeVar = 0;
    float angle = 0, angleVar = 0;  // degrees, counter-clockwise from +x
    float startSize = 0, startSizeVar = 0;
    float endSize = -1, endSizeVar = 0;     // -1: keep the start size
    float startSpin = 0, startSpinVar = 0;  // degrees, clockwise
    float endSpin = 0, endSpinVar = 0;
    Color4F startColor{1, 1, 1, 1}, startColorVar{0, 0, 0, 0};
    Color4F endColor{1, 1, 1, 1}, endColorVar{0, 0, 0, 0};
    Vec2 posVar;
    BlendMode blend = BlendMode::Normal;
    // Gravity mode.
    Vec2 gravity;
    float speed = 0, speedVar = 0;
    float radialAccel = 0, radialAccelVar = 0;
    float tangentialAccel = 0, tangentialAccelVar = 0;
    bool rotationIsDir = false;
    // Radius mode.
    float startRadius = 0, startRadiusVar = 0;
    float endRadius = -1, endRadiusVar = 0;             // -1: keep the start radius
    float rotatePerSecond = 0, rotatePerSecondVar = 0;  // degrees
    // Texture as the file names it.
    std::string textureFileName;
    std::string textureImageData;  // base64, possibly compressed

    static constexpr int kMaxParticles = 10000;

    // Reads a particle dictionary; nullopt and a logged line naming `source` when it is not
    // one (no maxParticles, or an empty map).
    static std::optional<ParticleDefinition> fromDictionary(const ValueMap& dict,
                                                            const std::string& source);
};

// Decodes textureImageData: base64, then gzip or zlib when so compressed (else taken as it is),
// bounded in size. Empty and a logged line on failure.
std::vector<uint8_t> decodeEmbeddedImage(const std::string& base64Text, const std::string& source);

class ParticleEmitter : public Node {
  public:
    using Mode = ParticleDefinition::Mode;

    // From a particle file (asset name). Null and a logged line if missing or malformed; a
    // texture that cannot be found is logged and the particles draw as plain squares.
    [[nodiscard]] static RefPtr<ParticleEmitter> create(const std::string& plistFile);
    // From the bytes of a particle file; `source` names it in log lines and its folder is where
    // a named texture is looked up first.
    [[nodiscard]] static RefPtr<ParticleEmitter> createFromData(std::span<const uint8_t> bytes,
                                                                const std::string& source);
    [[nodiscard]] static RefPtr<ParticleEmitter> createWithDefinition(
        const ParticleDefinition& def, const std::string& source = "");
    // An emitter with room for n particles and every other value at its default (no emission
    // until a life and an emission rate are set).
    [[nodiscard]] static RefPtr<ParticleEmitter> createWithTotalParticles(int n);

    // Seeds the engine-local generator from which every new emitter draws its own seed.
    static void seedRandom(uint32_t seed);

    ParticleEmitter();
    std::string typeName() const override { return "ParticleEmitter"; }

    // --- the values the game overrides -----------------------------------------------------
    void setTotalParticles(int n);
    int getTotalParticles() const { return def_.totalParticles; }
    void setDuration(float d) { def_.duration = d; }
    float getDuration() const { return def_.duration; }
    void setLife(float v) { def_.life = v; }
    float getLife() const { return def_.life; }
    void setLifeVar(float v) { def_.lifeVar = v; }
    void setStartSize(float v) { def_.startSize = v; }
    float getStartSize() const { return def_.startSize; }
    void setStartSizeVar(float v) { def_.startSizeVar = v; }
    void setEndSize(float v) { def_.endSize = v; }
    float getEndSize() const { return def_.endSize; }
    void setEndSizeVar(float v) { def_.endSizeVar = v; }
    void setSpeed(float v) { def_.speed = v; }
    float getSpeed() const { return def_.speed; }
    void setSpeedVar(float v) { def_.speedVar = v; }
    void setStartSpin(float v) { def_.startSpin = v; }
    float getStartSpin() const { return def_.startSpin; }
    void setStartSpinVar(float v) { def_.startSpinVar = v; }
    void setEndSpin(float v) { def_.endSpin = v; }
    float getEndSpin() const { return def_.endSpin; }
    void setEndSpinVar(float v) { def_.endSpinVar = v; }
    void setStartColor(const Color4F& c) { def_.startColor = c; }
    const Color4F& getStartColor() const { return def_.startColor; }
    void setStartColorVar(const Color4F& c) { def_.startColorVar = c; }
    void setEndColor(const Color4F& c) { def_.endColor = c; }
    const Color4F& getEndColor() const { return def_.endColor; }
    void setEndColorVar(const Color4F& c) { def_.endColorVar = c; }
    void setAngle(float v) { def_.angle = v; }
    float getAngle() const { return def_.angle; }
    void setAngleVar(float v) { def_.angleVar = v; }
    void setGravity(const Vec2& g) { def_.gravity = g; }
    const Vec2& getGravity() const { return def_.gravity; }
    void setEmissionRate(float r) { def_.emissionRate = r; }
    float getEmissionRate() const { return def_.emissionRate; }
    void setPosVar(const Vec2& v) { def_.posVar = v; }
    const Vec2& getPosVar() const { return def_.posVar; }
    void setEmitterMode(Mode m) { def_.mode = m; }
    Mode getEmitterMode() const { return def_.mode; }
    void setRadialAccel(float v) { def_.radialAccel = v; }
    void setTangentialAccel(float v) { def_.tangentialAccel = v; }
    void setStartRadius(float v) { def_.startRadius = v; }
    void setEndRadius(float v) { def_.endRadius = v; }
    void setRotatePerSecond(float v) { def_.rotatePerSecond = v; }
    void setBlendMode(BlendMode m) { def_.blend = m; }
    BlendMode getBlendMode() const { return def_.blend; }
    void setTexture(const RefPtr<Texture>& t) { texture_ = t; }
    Texture* getTexture() const { return texture_.get(); }
    const ParticleDefinition& definition() const { return def_; }

    // When true, the emitter leaves its parent once it has stopped and its last particle died.
    void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }
    bool isAutoRemoveOnFinish() const { return autoRemove_; }

    // Still emitting (false once the duration has passed or stopSystem was called).
    bool isActive() const { return active_; }
    void stopSystem();
    // Starts over: no particles, emitting from now on.
    void resetSystem();
    int getParticleCount() const { return count_; }
    // Stopped and every particle gone.
    bool isFinished() const { return !active_ && count_ == 0; }
    // World position of a living particle (tests).
    Vec2 particlePosition(int i) const;

    void onEnter() override;
    void update(float dt) override;
    void draw(DrawList& list, const AffineTransform& world) override;

  private:
    struct Particle {
        Vec2 start;  // emitter origin in world space at birth
        Vec2 pos;    // offset from start
        Vec2 dir;    // velocity (gravity mode)
        float radialAccel, tangentialAccel;
        float angle, degreesPerSecond, radius, deltaRadius;  // radius mode (radians)
        Color4F color, deltaColor;
        float size, deltaSize;
        float rotation, deltaRotation;
        float life;
    };

    bool initWithDefinition(const ParticleDefinition& def, const std::string& source);
    void emit(const AffineTransform& world);
    float random11();  // uniform in [-1, 1]

    ParticleDefinition def_;
    RefPtr<Texture> texture_;
    std::vector<Particle> particles_;  // capacity = total particles; the first count_ live
    int count_ = 0;
    float elapsed_ = 0;
    float emitCounter_ = 0;
    bool active_ = true;
    bool autoRemove_ = false;
    uint64_t rng_ = 0;
};

}  // namespace engine
