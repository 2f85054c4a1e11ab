/*
 * Reads particle definitions from plist dictionaries and simulates and draws the particles they
 * describe. The create functions narrow down from file to bytes to dictionary to definition, and
 * all end in initWithDefinition, which sizes the particle pool and loads the texture. After that
 * update spawns through emit, ages and moves the particles, and draw turns the live ones into
 * quads. Live particles occupy the first count_ slots of particles_, a rule that emit, update and
 * draw rely on. Positions are kept in world space, so particles already emitted do not follow the
 * emitter when it moves.
 */
#include "engine/particles/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/scene/TextureCache.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180;
// Values beyond these are nonsense in a particle file and would only overflow the maths.
constexpr float kMaxMagnitude = 1e6f;
// Limits the lifespan and its variance separately, so a particle's life can reach the sum of both.
constexpr float kMaxLife = 1e4f;

// Shared by all emitters: each constructor advances it once to get its own generator state, so
// creation order affects the sequences.
uint64_t g_seedState = 0x9e3779b97f4a7c15ull;

// Advances s and returns a scrambled copy. The unsigned arithmetic wraps by design.
uint64_t splitmix(uint64_t& s) {
    uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// NaN and infinities give the fallback; finite values are clamped. The finite test comes first
// because clamp would let NaN through.
float sane(float v, float fallback = 0) {
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, -kMaxMagnitude, kMaxMagnitude);
}

float number(const ValueMap& d, const char* key, float fallback) {
    auto it = d.find(key);
    if (it == d.end()) return fallback;
    return sane(it->second.asFloat(), fallback);
}

// Reads four keys, such as startColorRed to startColorAlpha, each with its own fallback.
Color4F color(const ValueMap& d, const char* prefix, Color4F fallback) {
    const std::string p(prefix);
    return Color4F(
        number(d, (p + "Red").c_str(), fallback.r), number(d, (p + "Green").c_str(), fallback.g),
        number(d, (p + "Blue").c_str(), fallback.b), number(d, (p + "Alpha").c_str(), fallback.a));
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Rounds to nearest: 0.5 gives 127.5 and so 128. Clamping first keeps the result within a byte.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f));
}

// Keeps the slash so a name can be appended: "fx/fire.plist" gives "fx/". Without a slash the
// result is empty.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The named picture next to the particle file, then as an asset name, then the embedded one.
RefPtr<Texture> loadTexture(const ParticleDefinition& def, const std::string& source) {
    const std::string& name = def.textureFileName;
    if (!name.empty()) {
        for (const std::string& candidate : {folderOf(source) + name, name}) {
            // A candidate that exists but does not load falls through to the next one.
            if (candidate.empty() || !Files::instance().exists(candidate)) continue;
            if (RefPtr<Texture> t = TextureCache::instance().addImage(candidate)) return t;
        }
    }
    if (!def.textureImageData.empty()) {
        // With a name, the embedded picture is cached under that name and shared by other
        // definitions that use it; without one, the key is tied to the source. The cache is asked
        // before decoding, so repeated emitters skip the base64 and inflate work.
        const std::string key = name.empty() ? source + "#textureImageData" : name;
        if (RefPtr<Texture> t = TextureCache::instance().getTextureForKey(key)) return t;
        std::vector<uint8_t> png = decodeEmbeddedImage(def.textureImageData, source);
        if (!png.empty()) {
            if (RefPtr<Texture> t =
                    Texture::createFromMemory(png, source + " (embedded texture)")) {
                TextureCache::instance().addTexture(key, t);
                return t;
            }
        }
    }
    // Silent when the definition asks for no texture at all.
    if (!name.empty() || !def.textureImageData.empty())
        log("particle file %s: texture \"%s\" cannot be loaded; particles drawn untextured",
            source.c_str(), name.c_str());
    return nullptr;
}

}  // namespace

// Fills a definition from the dictionary, with a default for keys that are absent. Only an empty
// dictionary or a missing or non-numeric-kind maxParticles is refused; odd values elsewhere are
// clamped or replaced.
std::optional<ParticleDefinition> ParticleDefinition::fromDictionary(const ValueMap& d,
                                                                     const std::string& source) {
    if (d.empty()) {
        log("particle file %s: empty or unreadable", source.c_str());
        return std::nullopt;
    }
    auto maxIt = d.find("maxParticles");
    if (maxIt == d.end() ||
        !(maxIt->second.isNumber() || maxIt->second.type() == Value::Type::String)) {
        log("particle file %s: no maxParticles, not a particle file", source.c_str());
        return std::nullopt;
    }
    ParticleDefinition def;
    const float maxParticles = number(d, "maxParticles", 0);
    def.totalParticles = static_cast<int>(std::clamp(maxParticles, 0.0f, float(kMaxParticles)));
    // -1 means no time limit: update compares against exactly this value.
    def.duration = number(d, "duration", -1);
    def.mode = number(d, "emitterType", 0) == 1 ? Mode::Radius : Mode::Gravity;
    def.life = std::clamp(number(d, "particleLifespan", 0), 0.0f, kMaxLife);
    def.lifeVar = std::clamp(number(d, "particleLifespanVariance", 0), 0.0f, kMaxLife);
    def.angle = number(d, "angle", 0);
    def.angleVar = number(d, "angleVariance", 0);
    def.startSize = number(d, "startParticleSize", 0);
    def.startSizeVar = number(d, "startParticleSizeVariance", 0);
    // -1 is a marker, not a size: emit then keeps the start size for the particle's whole life.
    // minRadius below uses -1 the same way.
    def.endSize = number(d, "finishParticleSize", -1);
    def.endSizeVar = number(d, "finishParticleSizeVariance", 0);
    def.startSpin = number(d, "rotationStart", 0);
    def.startSpinVar = number(d, "rotationStartVariance", 0);
    def.endSpin = number(d, "rotationEnd", 0);
    def.endSpinVar = number(d, "rotationEndVariance", 0);
    def.startColor = color(d, "startColor", Color4F(1, 1, 1, 1));
    def.startColorVar = color(d, "startColorVariance", Color4F(0, 0, 0, 0));
    def.endColor = color(d, "finishColor", Color4F(1, 1, 1, 1));
    def.endColorVar = color(d, "finishColorVariance", Color4F(0, 0, 0, 0));
    def.posVar =
        Vec2(number(d, "sourcePositionVariancex", 0), number(d, "sourcePositionVariancey", 0));
    // Only a destination factor of 1 selects additive blending; an absent key or another number
    // gives normal.
    def.blend =
        number(d, "blendFuncDestination", 771) == 1 ? BlendMode::Additive : BlendMode::Normal;
    def.gravity = Vec2(number(d, "gravityx", 0), number(d, "gravityy", 0));
    def.speed = number(d, "speed", 0);
    def.speedVar = number(d, "speedVariance", 0);
    def.radialAccel = number(d, "radialAcceleration", 0);
    def.radialAccelVar = number(d, "radialAccelVariance", 0);
    def.tangentialAccel = number(d, "tangentialAcceleration", 0);
    def.tangentialAccelVar = number(d, "tangentialAccelVariance", 0);
    def.rotationIsDir = number(d, "rotationIsDir", 0) != 0;
    def.startRadius = number(d, "maxRadius", 0);
    def.startRadiusVar = number(d, "maxRadiusVariance", 0);
    def.endRadius = number(d, "minRadius", -1);
    def.endRadiusVar = number(d, "minRadiusVariance", 0);
    def.rotatePerSecond = number(d, "rotatePerSecond", 0);
    def.rotatePerSecondVar = number(d, "rotatePerSecondVariance", 0);
    // Without an explicit rate, particles are replaced about as fast as they die: 100 particles
    // living 2 seconds give 50 per second. A zero lifespan gives rate 0, which avoids the division
    // and emits nothing.
    if (d.count("emissionRate"))
        def.emissionRate = std::max(0.0f, number(d, "emissionRate", 0));
    else
        def.emissionRate = def.life > 0 ? def.totalParticles / def.life : 0;
    if (auto it = d.find("textureFileName"); it != d.end())
        def.textureFileName = it->second.asString();
    if (auto it = d.find("textureImageData"); it != d.end())
        def.textureImageData = it->second.asString();
    return def;
}

// Affects emitters constructed afterwards; existing ones already hold their own state in rng_.
void ParticleEmitter::seedRandom(uint32_t seed) {
    g_seedState = seed;
}

ParticleEmitter::ParticleEmitter() {
    rng_ = splitmix(g_seedState);
}

RefPtr<ParticleEmitter> ParticleEmitter::create(const std::string& plistFile) {
    std::optional<std::vector<uint8_t>> bytes =
        Files::instance().readBytes(plistFile, Files::kMaxTextBytes);
    if (!bytes) {
        log("particle file %s: cannot be read", plistFile.c_str());
        return nullptr;
    }
    return createFromData(*bytes, plistFile);
}

RefPtr<ParticleEmitter> ParticleEmitter::createFromData(std::span<const uint8_t> bytes,
                                                        const std::string& source) {
    const ValueMap dict = Files::valueMapFromPlistData(bytes, source);
    std::optional<ParticleDefinition> def = ParticleDefinition::fromDictionary(dict, source);
    if (!def) return nullptr;
    return createWithDefinition(*def, source);
}

// Null when allocation or initialisation fails; the RefPtr releases a half-initialised emitter.
RefPtr<ParticleEmitter> ParticleEmitter::createWithDefinition(const ParticleDefinition& def,
                                                              const std::string& source) {
    RefPtr<ParticleEmitter> e(new (std::nothrow) ParticleEmitter());
    if (e && e->initWithDefinition(def, source)) return e;
    return nullptr;
}

RefPtr<ParticleEmitter> ParticleEmitter::createWithTotalParticles(int n) {
    ParticleDefinition def;
    def.totalParticles = n;
    return createWithDefinition(def);
}

bool ParticleEmitter::initWithDefinition(const ParticleDefinition& def, const std::string& source) {
    if (!Node::init()) return false;
    def_ = def;
    // Clamps the count again, since a definition may be built by hand rather than by
    // fromDictionary. It also sizes the pool that emit writes into.
    setTotalParticles(def.totalParticles);
    // Must run before the embedded text is cleared below, because it reads it from def_.
    texture_ = loadTexture(def_, source.empty() ? "particle definition" : source);
    // The embedded picture is decoded; keeping its text would only hold memory.
    def_.textureImageData.clear();
    def_.textureImageData.shrink_to_fit();
    return true;
}

// Shrinking drops the live particles beyond the new end. The emission rate is left as it was.
void ParticleEmitter::setTotalParticles(int n) {
    n = std::clamp(n, 0, ParticleDefinition::kMaxParticles);
    def_.totalParticles = n;
    particles_.resize(static_cast<size_t>(n));
    count_ = std::min(count_, n);
}

// Ends emission only: live particles go on moving and fading in update until their life runs out.
void ParticleEmitter::stopSystem() {
    active_ = false;
    elapsed_ = def_.duration;
    emitCounter_ = 0;
}

// Restarts at once and discards live particles by resetting the count; the pool keeps its size.
void ParticleEmitter::resetSystem() {
    active_ = true;
    elapsed_ = 0;
    emitCounter_ = 0;
    count_ = 0;
}

// World position; an index outside the live range gives a zero vector.
Vec2 ParticleEmitter::particlePosition(int i) const {
    if (i < 0 || i >= count_) return Vec2();
    return particles_[i].start + particles_[i].pos;
}

float ParticleEmitter::random11() {
    // 24 random bits mapped onto [-1, 1].
    const uint32_t bits = static_cast<uint32_t>(splitmix(rng_) >> 40);
    // 0 gives -1, 8388608 gives 0, and the largest value, 16777215, gives just under 1. All 24-bit
    // integers are exact in a float.
    return static_cast<float>(bits) / static_cast<float>(1u << 23) - 1.0f;
}

void ParticleEmitter::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

// Fills the next free slot. The caller must ensure count_ is below totalParticles, as there is no
// check here. The order of the random draws is part of the result: adding or moving one changes
// the effect for a given seed.
void ParticleEmitter::emit(const AffineTransform& world) {
    Particle& p = particles_[static_cast<size_t>(count_++)];
    const ParticleDefinition& d = def_;
    // The floor keeps a large negative variation from giving zero or negative life, which would
    // break the division for inv.
    p.life = std::max(d.life + d.lifeVar * random11(), 1e-6f);
    p.start = world.apply(getAnchorPointInPoints());
    // The position variance is in the emitter's own space, so it turns and scales with it.
    const float ox = d.posVar.x * random11(), oy = d.posVar.y * random11();
    // Uses only the linear part of the transform; the translation is already in p.start.
    p.pos = Vec2(world.a * ox + world.c * oy, world.b * ox + world.d * oy);

    auto varied = [this](const Color4F& c, const Color4F& v) {
        // One draw per statement, so the sequence does not depend on argument order.
        const float r = clamp01(c.r + v.r * random11());
        const float g = clamp01(c.g + v.g * random11());
        const float b = clamp01(c.b + v.b * random11());
        const float a = clamp01(c.a + v.a * random11());
        return Color4F(r, g, b, a);
    };
    const Color4F start = varied(d.startColor, d.startColorVar);
    const Color4F end = varied(d.endColor, d.endColorVar);
    // Turns a total change into a rate per second: growing from size 10 to 30 over a life of 2
    // gives deltaSize 10.
    const float inv = 1.0f / p.life;
    p.color = start;
    p.deltaColor = Color4F((end.r - start.r) * inv, (end.g - start.g) * inv,
                           (end.b - start.b) * inv, (end.a - start.a) * inv);

    p.size = std::max(0.0f, d.startSize + d.startSizeVar * random11());
    if (d.endSize == -1) {
        p.deltaSize = 0;
    } else {
        const float endSize = std::max(0.0f, d.endSize + d.endSizeVar * random11());
        p.deltaSize = (endSize - p.size) * inv;
    }
    p.rotation = d.startSpin + d.startSpinVar * random11();
    const float endSpin = d.endSpin + d.endSpinVar * random11();
    p.deltaRotation = (endSpin - p.rotation) * inv;

    // Degrees become radians here. In gravity mode this is the launch direction, in radius mode
    // the starting angle on the circle.
    const float a = (d.angle + d.angleVar * random11()) * kDegToRad;
    if (d.mode == Mode::Gravity) {
        const float speed = d.speed + d.speedVar * random11();
        p.dir = Vec2(std::cos(a) * speed, std::sin(a) * speed);
        p.radialAccel = d.radialAccel + d.radialAccelVar * random11();
        p.tangentialAccel = d.tangentialAccel + d.tangentialAccelVar * random11();
        // Replaces the start spin with the launch direction. It is negated because draw turns
        // clockwise: a particle heading along +y, at 90 degrees, gets -90.
        if (d.rotationIsDir) p.rotation = -std::atan2(p.dir.y, p.dir.x) / kDegToRad;
        p.angle = p.degreesPerSecond = p.radius = p.deltaRadius = 0;
    } else {
        const float startRadius = d.startRadius + d.startRadiusVar * random11();
        const float endRadius =
            d.endRadius == -1 ? startRadius : d.endRadius + d.endRadiusVar * random11();
        p.radius = startRadius;
        p.deltaRadius = (endRadius - startRadius) * inv;
        p.angle = a;
        // Despite its name the field holds radians per second, matching p.angle, which update
        // advances with it.
        p.degreesPerSecond = (d.rotatePerSecond + d.rotatePerSecondVar * random11()) * kDegToRad;
        p.dir = Vec2();
        p.radialAccel = p.tangentialAccel = 0;
    }
}

// Emits first, then checks the duration, then moves everything, so new particles also age by dt in
// the same call and a duration of 0 still permits emission in the first one.
void ParticleEmitter::update(float dt) {
    // Written as a negation so that NaN is rejected along with zero and negative steps.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    if (active_ && def_.emissionRate > 0) {
        const AffineTransform world = getNodeToWorldTransform();
        const float rate = 1.0f / def_.emissionRate;
        // Time collects only while there is room. At 50 per second rate is 0.02, so a step of 0.05
        // from zero emits 2 particles and carries 0.01 over.
        if (count_ < def_.totalParticles) emitCounter_ += dt;
        while (count_ < def_.totalParticles && emitCounter_ > rate) {
            emit(world);
            emitCounter_ -= rate;
        }
        // A long frame must not leave a backlog that bursts out later.
        if (count_ >= def_.totalParticles) emitCounter_ = std::min(emitCounter_, rate);
    }
    if (active_) {
        elapsed_ += dt;
        if (def_.duration != -1 && def_.duration < elapsed_) stopSystem();
    }

    // i advances only when a particle survives. A dead one is overwritten by the last live one,
    // which must then be examined at the same index. Order is therefore not preserved.
    for (int i = 0; i < count_;) {
        Particle& p = particles_[static_cast<size_t>(i)];
        p.life -= dt;
        if (p.life <= 0) {
            // Keep the live particles packed at the front.
            p = particles_[static_cast<size_t>(--count_)];
            continue;
        }
        if (def_.mode == Mode::Gravity) {
            Vec2 radial;
            const float len = p.pos.length();
            // At the centre there is no outward direction; radial stays zero, and only gravity
            // acts.
            if (len > 1e-6f) radial = p.pos / len;
            // The radial direction turned 90 degrees counterclockwise: (1, 0) becomes (0, 1).
            const Vec2 tangential = Vec2(-radial.y, radial.x) * p.tangentialAccel;
            const Vec2 accel = radial * p.radialAccel + tangential + def_.gravity;
            // Velocity is updated before position, so the new speed already counts in this step.
            p.dir += accel * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // Position is recomputed from angle and radius, not accumulated. The minus signs put
            // angle 0 on the left: radius 10 gives (-10, 0).
            p.pos = Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
        }
        // Channels may drift slightly outside 0-1 here; toByte clamps them when drawing.
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    if (autoRemove_ && isFinished() && getParent()) {
        // Removal may drop the parent's reference, so this one keeps the emitter alive until the
        // function is done.
        RefPtr<ParticleEmitter> keep(this);
        unscheduleUpdate();
        removeFromParent(true);
    }
}

// Emits one quad per visible particle. The size factor is the square root of the transform's area
// factor, so scales of 2 and 8 give 4, and particles stay square under uneven scaling.
void ParticleEmitter::draw(DrawList& list, const AffineTransform& world) {
    if (count_ == 0) return;
    // Sizes follow the emitter's current scale; positions are already in world space.
    const float scale = std::sqrt(std::fabs(world.a * world.d - world.b * world.c));
    const float opacity = getDisplayedOpacity() / 255.0f;
    Texture* tex = texture_.get();
    for (int i = 0; i < count_; ++i) {
        const Particle& p = particles_[static_cast<size_t>(i)];
        // Half the side length, as the corners are measured from the centre.
        const float h = p.size * scale * 0.5f;
        if (h <= 0) continue;
        const Vec2 c = p.start + p.pos;
        // Clockwise spin: (x, y) turns to (x cos + y sin, -x sin + y cos).
        const float r = p.rotation * kDegToRad;
        // Sine and cosine already include the half size, so corner() needs only -1 or 1 for each
        // axis.
        const float cs = std::cos(r) * h, sn = std::sin(r) * h;
        const uint8_t cr = toByte(p.color.r), cg = toByte(p.color.g), cb = toByte(p.color.b);
        // The node's opacity affects alpha alone; the colour channels are not premultiplied here.
        const uint8_t ca = toByte(p.color.a * opacity);
        auto corner = [&](float sx, float sy, float u, float v) {
            return DrawVertex{
                c.x + sx * cs + sy * sn, c.y - sx * sn + sy * cs, u, v, cr, cg, cb, ca};
        };
        // v runs against y: the corners at -1 take v = 1 and those at 1 take v = 0.
        const DrawVertex q[4] = {corner(-1, -1, 0, 1), corner(1, -1, 1, 1), corner(-1, 1, 0, 0),
                                 corner(1, 1, 1, 0)};
        // tex is null when no texture was loaded, and the quad is still added.
        list.addQuad(tex, def_.blend, q);
    }
}

}  // namespace engine
