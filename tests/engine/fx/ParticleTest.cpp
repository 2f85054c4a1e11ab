/*
 * Composes particle property lists as XML text, builds emitters from them or directly in code, and
 * checks the parsed definition, the emission over time and the quads drawn. The small string
 * helpers assemble the text, the fixture saves it and creates the emitter, and time is then
 * advanced by hand in 0.02 s steps or by the stage's main loop. The expected counts follow from
 * the burst's numbers, so changing its rate, duration or lifespan shifts the results of several
 * tests.
 */
#include <cmath>

#include "FxTestSupport.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/scene/Scene.h"

using namespace engine;

namespace {

// `entries` is pasted in as it stands, so it must already be well-formed key and value elements.
std::string plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           entries + "</dict></plist>\n";
}

// std::to_string writes fixed notation with six decimals: 0.5 becomes 0.500000, and 1e12 is
// spelled out in digits without an exponent.
std::string real(const char* key, double v) {
    return std::string("<key>") + key + "</key><real>" + std::to_string(v) + "</real>";
}

// The value is not escaped, so it must not contain characters such as < or &.
std::string text(const char* key, const std::string& v) {
    return std::string("<key>") + key + "</key><string>" + v + "</string>";
}

// A burst that emits 50 particles a second for one second, each living two seconds.
std::string burst(const std::string& extra = "") {
    // No rate is written here: it comes from maxParticles / particleLifespan, 100 / 2 = 50 a
    // second. One second of that makes 50 particles, well under the cap of 100, so the duration
    // ends the burst and not the cap.
    return plist(real("maxParticles", 100) + real("duration", 1) + real("emitterType", 0) +
                 real("particleLifespan", 2) + real("speed", 0) + real("gravityx", 0) +
                 real("gravityy", 0) + real("startParticleSize", 10) +
                 real("finishParticleSize", -1) + real("blendFuncSource", 770) +
                 real("blendFuncDestination", 1) + real("startColorRed", 1) +
                 real("startColorGreen", 0.5) + real("startColorBlue", 0) +
                 real("startColorAlpha", 1) + real("finishColorAlpha", 0) + extra);
}

class ParticleTest : public fxtest::FxTest {
  protected:
    // The name matters beyond storage: pictures are looked up relative to it, and failures are
    // logged under it.
    RefPtr<ParticleEmitter> fromText(const std::string& s, const std::string& name = "fx/p.plist") {
        write(name, s);
        return ParticleEmitter::create(name);
    }
    // Rounding keeps the step count exact. A quotient such as 0.6f / 0.02f may land just below 30,
    // and a plain cast would then lose a step.
    static void step(ParticleEmitter& e, float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.02f)); ++i) e.update(0.02f);
    }
};

TEST_F(ParticleTest, ReadsTheDesignerKeys) {
    auto e = fromText(plist(
        real("maxParticles", 150) + real("duration", -1) + real("emitterType", 1) +
        real("gravityx", 3) + real("gravityy", -7) + real("speed", 40) + real("speedVariance", 4) +
        real("angle", 90) + real("angleVariance", 10) + real("particleLifespan", 0.5) +
        real("particleLifespanVariance", 0.1) + real("startParticleSize", 20) +
        real("finishParticleSize", 5) + real("rotationStart", 15) + real("rotationEnd", 45) +
        real("sourcePositionVariancex", 6) + real("sourcePositionVariancey", 8) +
        real("maxRadius", 100) + real("minRadius", 10) + real("rotatePerSecond", 180) +
        real("blendFuncDestination", 771) + real("startColorRed", 0.25) +
        real("finishColorGreen", 0.75)));
    ASSERT_TRUE(e);
    const ParticleDefinition& d = e->definition();
    EXPECT_EQ(d.totalParticles, 150);
    EXPECT_EQ(d.duration, -1);
    // emitterType 1 selects the radius mode; the burst helper writes 0.
    EXPECT_EQ(d.mode, ParticleDefinition::Mode::Radius);
    EXPECT_EQ(d.gravity, Vec2(3, -7));
    EXPECT_FLOAT_EQ(d.speed, 40);
    EXPECT_FLOAT_EQ(d.speedVar, 4);
    EXPECT_FLOAT_EQ(d.angle, 90);
    EXPECT_FLOAT_EQ(d.life, 0.5f);
    EXPECT_FLOAT_EQ(d.endSize, 5);
    EXPECT_FLOAT_EQ(d.startSpin, 15);
    EXPECT_FLOAT_EQ(d.endSpin, 45);
    EXPECT_EQ(d.posVar, Vec2(6, 8));
    // Keys and fields differ in name here: maxRadius is where a particle starts and minRadius
    // where it ends.
    EXPECT_FLOAT_EQ(d.startRadius, 100);
    EXPECT_FLOAT_EQ(d.endRadius, 10);
    EXPECT_FLOAT_EQ(d.rotatePerSecond, 180);
    // The text gives no blendFuncSource, so this result rests on the default source together with
    // the 771 destination.
    EXPECT_EQ(d.blend, BlendMode::Normal);
    EXPECT_FLOAT_EQ(d.startColor.r, 0.25f);
    EXPECT_FLOAT_EQ(d.endColor.g, 0.75f);
    // 150 / 0.5 = 300; the lifespan variance of 0.1 does not enter the rate.
    EXPECT_FLOAT_EQ(e->getEmissionRate(), 300);  // maxParticles / particleLifespan
}

enum class Packing { Gzip, Zlib, Plain };

class EmbeddedTexture : public ParticleTest, public ::testing::WithParamInterface<Packing> {};

// The named picture does not exist, so the loader has to fall back to the embedded bytes. Nothing
// in the plist says how they are packed, so that must be worked out from the data itself.
TEST_P(EmbeddedTexture, IsDecodedWhenTheNamedPictureIsMissing) {
    const std::vector<uint8_t> png = fxtest::makePng(4, 3, 255, 0, 0, 255);
    std::vector<uint8_t> packed = png;
    if (GetParam() == Packing::Gzip) packed = fxtest::gzipBytes(png);
    if (GetParam() == Packing::Zlib) {
        // compressBound gives the largest size the result can have, and compress then overwrites n
        // with the real size. The second resize cuts off the unused tail, which would otherwise be
        // encoded along with the data.
        uLongf n = compressBound(static_cast<uLong>(png.size()));
        packed.resize(n);
        compress(packed.data(), &n, png.data(), static_cast<uLong>(png.size()));
        packed.resize(n);
    }
    auto e = fromText(burst(text("textureFileName", "absent.png") +
                            text("textureImageData", fxtest::base64(packed))));
    ASSERT_TRUE(e);
    ASSERT_NE(e->getTexture(), nullptr);
    EXPECT_EQ(e->getTexture()->width(), 4);
    EXPECT_EQ(e->getTexture()->height(), 3);
    // The picture is pure red, so the first byte of the first pixel is 255 and the second is 0;
    // swapped channels would show up here.
    EXPECT_EQ(e->getTexture()->pixels()[0], 255);
    EXPECT_EQ(e->getTexture()->pixels()[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Packings, EmbeddedTexture,
                         ::testing::Values(Packing::Gzip, Packing::Zlib, Packing::Plain));

// The plist lives at fx/p.plist and names just "star.png", so finding fx/star.png shows that the
// plist's own directory is used.
TEST_F(ParticleTest, NamedTextureIsLookedUpBesideThePlist) {
    write("fx/star.png", fxtest::makePng(2, 5, 0, 255, 0, 255));
    auto e = fromText(burst(text("textureFileName", "star.png")));
    ASSERT_TRUE(e);
    ASSERT_NE(e->getTexture(), nullptr);
    EXPECT_EQ(e->getTexture()->height(), 5);
}

TEST_F(ParticleTest, BrokenTextureIsLoggedAndTheEmitterStillWorks) {
    // The exclamation marks are outside the base64 alphabet, so decoding fails after the named
    // file has already not been found.
    auto e = fromText(burst(text("textureFileName", "absent.png") +
                            text("textureImageData", "H4sI!!not-base64")));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getTexture(), nullptr);
    EXPECT_TRUE(logged("fx/p.plist"));
    // Emission does not depend on having a texture: 0.2 s at 50 a second should still yield
    // particles.
    step(*e, 0.2f);
    EXPECT_GT(e->getParticleCount(), 0);
}

TEST_F(ParticleTest, EmitsAtItsRateStopsAfterItsDurationAndStaysOnItsParent) {
    auto e = fromText(burst());
    ASSERT_TRUE(e);
    RefPtr<Node> parent = Node::create();
    parent->addChild(e);
    // 0.5 s x 50 a second = 25; the margin of one allows for a particle falling on either side of
    // a step boundary.
    step(*e, 0.5f);
    EXPECT_NEAR(e->getParticleCount(), 25, 1);
    EXPECT_TRUE(e->isActive());
    // The clock is now at 1.1 s, past the duration of one second. All 50 particles are still there
    // because the oldest has lived less than two seconds.
    step(*e, 0.6f);
    EXPECT_FALSE(e->isActive());
    EXPECT_NEAR(e->getParticleCount(), 50, 1);
    step(*e, 2.0f);  // every particle has lived its two seconds
    EXPECT_EQ(e->getParticleCount(), 0);
    EXPECT_TRUE(e->isFinished());
    // Finishing alone does not detach the emitter, since auto-removal was not switched on.
    EXPECT_EQ(e->getParent(), parent.get());

    // A reset makes a finished emitter active again without creating a new one.
    e->resetSystem();
    EXPECT_TRUE(e->isActive());
    step(*e, 0.1f);
    EXPECT_GT(e->getParticleCount(), 0);
    e->stopSystem();
    EXPECT_FALSE(e->isActive());
}

// Emission lasts 0.1 s and a particle 0.2 s, so everything is over after about 0.3 s of the 0.5 s
// stepped. The emitter then leaves its parent in the middle of the stepping loop; the reference
// held in `e` keeps it alive for the remaining updates.
TEST_F(ParticleTest, AutoRemoveLeavesTheParentWhenFinished) {
    auto e = fromText(burst());
    ASSERT_TRUE(e);
    RefPtr<Node> parent = Node::create();
    parent->addChild(e);
    e->setAutoRemoveOnFinish(true);
    e->setDuration(0.1f);
    e->setLife(0.2f);
    e->setLifeVar(0);
    step(*e, 0.5f);
    EXPECT_EQ(parent->getChildrenCount(), 0);
}

TEST_F(ParticleTest, OverridesChangeWhatIsEmitted) {
    auto e = fromText(burst());
    ASSERT_TRUE(e);
    e->setTotalParticles(10);
    // Start and end colour are equal, as are the sizes below, so the drawn values do not depend on
    // how old a particle is.
    e->setStartColor(Color4F(1, 1, 0, 1));
    e->setStartColorVar(Color4F(0, 0, 0, 0));
    e->setEndColor(Color4F(1, 1, 0, 1));
    e->setStartSize(8);
    e->setEndSize(8);
    // 1000 a second for 0.1 s would ask for 100 particles, so the total of 10 is what limits the
    // count.
    e->setEmissionRate(1000);
    step(*e, 0.1f);
    EXPECT_EQ(e->getParticleCount(), 10);  // capped by the total

    DrawList list;
    e->draw(list, AffineTransform::identity());
    EXPECT_EQ(list.quadCount(), 10u);
    // The ten particles share one texture and blend mode, so they go out as a single batch.
    ASSERT_EQ(list.batches().size(), 1u);
    EXPECT_EQ(list.batches()[0].blend, BlendMode::Additive);
    const DrawVertex& v = list.vertices()[0];
    EXPECT_EQ(v.r, 255);
    EXPECT_EQ(v.g, 255);
    EXPECT_EQ(v.b, 0);
    // A quad of the particle's size around its position.
    EXPECT_NEAR(list.vertices()[3].x - list.vertices()[0].x, 8.0f, 0.01f);
}

TEST_F(ParticleTest, GravityAndSpeedMoveParticlesAlongTheAngle) {
    auto e = ParticleEmitter::createWithTotalParticles(1);
    ASSERT_TRUE(e);
    e->setLife(10);
    e->setEmissionRate(100);
    e->setSpeed(100);
    e->setAngle(90);  // straight up
    e->setGravity(Vec2(10, 0));
    // This first update creates the particle, so that the second stepped below is a full second of
    // flight.
    e->update(0.02f);
    ASSERT_EQ(e->getParticleCount(), 1);
    step(*e, 1.0f);
    const Vec2 p = e->particlePosition(0);
    // 100 points a second for one second gives y = 100, and half of 10 x 1 squared gives x = 5.
    // The tolerances cover the part of the first step in which the particle may already have
    // moved.
    EXPECT_NEAR(p.y, 100.0f, 3.0f);
    EXPECT_NEAR(p.x, 5.0f, 1.0f);  // half of g t squared
}

TEST_F(ParticleTest, ParticlesStayWhereTheyWereEmitted) {
    auto e = ParticleEmitter::createWithTotalParticles(5);
    e->setLife(10);
    e->setEmissionRate(100);
    RefPtr<Node> parent = Node::create();
    parent->setPosition(100, 0);
    parent->addChild(e);
    e->setPosition(50, 20);
    e->update(0.02f);
    // Exactly one particle must exist before the emitter moves, so that index 0 is known to come
    // from the old place.
    ASSERT_EQ(e->getParticleCount(), 1);
    e->setPosition(400, 400);
    step(*e, 0.5f);
    // Positions include the parent's offset: 100 + 50 = 150 for the first particle, and 100 + 400
    // = 500 for the last one, born after the move.
    EXPECT_EQ(e->particlePosition(0), Vec2(150, 20));
    EXPECT_EQ(e->particlePosition(e->getParticleCount() - 1), Vec2(500, 400));
}

TEST_F(ParticleTest, SeededGeneratorRepeatsTheSameParticles) {
    auto make = [&] {
        // The generator is shared by all emitters, so it is seeded right before each run, and the
        // first run finishes before the second starts. Interleaving the two would mix their random
        // numbers.
        ParticleEmitter::seedRandom(42);
        auto e = ParticleEmitter::createWithTotalParticles(20);
        e->setLife(5);
        e->setEmissionRate(100);
        e->setSpeed(50);
        e->setAngleVar(180);
        e->setPosVar(Vec2(30, 30));
        step(*e, 0.2f);
        return e;
    };
    auto a = make(), b = make();
    ASSERT_EQ(a->getParticleCount(), b->getParticleCount());
    ASSERT_GT(a->getParticleCount(), 5);
    for (int i = 0; i < a->getParticleCount(); ++i)
        EXPECT_EQ(a->particlePosition(i), b->particlePosition(i));
    // Guards against a hollow pass: identical runs would prove nothing if the particles all sat on
    // one spot.
    EXPECT_NE(a->particlePosition(0), a->particlePosition(1));
}

TEST_F(ParticleTest, UpdatesWhileOnTheStage) {
    auto scene = Scene::create();
    Stage::instance().runWithScene(scene);
    auto e = fromText(burst());
    ASSERT_TRUE(e);
    scene->addChild(e);
    // Nobody calls update here; the stage must do it. Ten frames of 0.02 s at 50 a second give
    // about 10 particles.
    for (int i = 0; i < 10; ++i) Stage::instance().mainLoop(0.02f);
    EXPECT_NEAR(e->getParticleCount(), 10, 1);
}

struct BadParticle {
    const char* what;
    std::string text;
};

class ParticleBadInput : public ParticleTest, public ::testing::WithParamInterface<BadParticle> {};

TEST_P(ParticleBadInput, IsNullAndLogged) {
    EXPECT_FALSE(fromText(GetParam().text, "fx/bad.plist")) << GetParam().what;
    EXPECT_TRUE(logged("fx/bad.plist")) << GetParam().what;
}

// The truncated case cuts the text at 200 characters, inside the dict, so its elements stay open.
// A plist without maxParticles is well-formed but still refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleBadInput,
    ::testing::Values(BadParticle{"empty", ""}, BadParticle{"garbage", "not a plist at all"},
                      BadParticle{"truncated", burst().substr(0, 200)},
                      BadParticle{"no maxParticles", plist(real("duration", 1))},
                      BadParticle{
                          "array root",
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"}));

TEST_F(ParticleTest, MissingFileAndHostileNumbers) {
    EXPECT_FALSE(ParticleEmitter::create("fx/none.plist"));
    EXPECT_TRUE(logged("fx/none.plist"));
    // Out-of-range numbers are corrected instead of rejecting the file: 1e12 is lowered to
    // kMaxParticles, and the text "nan" must not become the speed.
    auto e = fromText(plist(real("maxParticles", 1e12) + real("particleLifespan", 1e30) +
                            "<key>speed</key><string>nan</string>"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getTotalParticles(), ParticleDefinition::kMaxParticles);
    EXPECT_TRUE(std::isfinite(e->getSpeed()));
    step(*e, 0.1f);
    EXPECT_LE(e->getParticleCount(), ParticleDefinition::kMaxParticles);
}

}  // namespace
