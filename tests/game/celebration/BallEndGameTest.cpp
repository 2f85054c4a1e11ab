#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/AudioManager.h"
#include "celebration/BallEndGame.h"
#include "engine/app/Stage.h"
#include "engine/base/Platform.h"
#include "engine/files/Files.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/testing/Driver.h"
#include "tests/support/GameAssets.h"
#include "tests/support/TempDir.h"

using namespace engine;

namespace {

class Celebration : public ::testing::Test {
  protected:
    // The puzzle scenes' upward gravity, in points per second squared.
    static constexpr float kGravity = 15;

    void SetUp() override {
        if (!testsupport::haveAssets()) GTEST_SKIP() << "no generated assets";
    }
    void TearDown() override {
        layer = nullptr;
        scene = nullptr;
        driver.reset();
    }

    // A host as the puzzle scenes build it: physics scene with gravity (0, 15), the layer at
    // (0, 0), z-order 1001. `beforeBuild` runs once the driver exists (to shadow assets).
    void host(int frameW, int frameH, bool easy, const std::function<void()>& beforeBuild = {},
              uint32_t seed = 1) {
        DriverOptions o;
        o.seed = seed;
        o.assetsDir = testsupport::assetsDir();
        o.frameWidth = frameW;
        o.frameHeight = frameH;
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        if (beforeBuild) beforeBuild();
        testsupport::loadSheets();
        scene = Scene::createWithPhysics();
        scene->getPhysicsWorld()->setGravity(Vec2(0, kGravity));
        // Lies under the celebration and counts the touches that reach it.
        under = Sprite::create();
        under->setContentSize(Stage::instance().getVisibleSize());
        under->setAnchorPoint(Vec2(0, 0));
        scene->addChild(under, -5);
        RefPtr<TouchListener> l = TouchListener::create();
        l->setSwallowTouches(true);
        l->onTouchBegan = [this](Touch&) {
            ++underTouches;
            return true;
        };
        Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(l, under.get());
        driver->runScene(scene);
        layer = easy ? BallEndGame::createEasy() : BallEndGame::create();
        ASSERT_NE(layer, nullptr);
        layer->setPosition(0, 0);
        scene->addChild(layer, 1001);
        driver->audioCalls();
    }

    int plays(const std::string& file) {
        int n = 0;
        for (const AudioCall& c : driver->audioCalls())
            if (c.kind == "play" && c.file == file) {
                EXPECT_FALSE(c.loop) << file;
                EXPECT_FLOAT_EQ(c.volume, AudioManager::volume) << file;
                ++n;
            }
        return n;
    }

    std::unique_ptr<Driver> driver;
    RefPtr<Scene> scene;
    RefPtr<Sprite> under;
    RefPtr<BallEndGame> layer;
    int underTouches = 0;
};

struct ShapeCase {
    int frameW, frameH;
    int minItems, maxItems;
};

class CelebrationShape : public Celebration, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(CelebrationShape, ItemCountFollowsTheScreenShapeAndListsStayParallel) {
    const ShapeCase c = GetParam();
    for (bool easy : {false, true}) {
        host(c.frameW, c.frameH, easy);
        const int n = layer->getItemCount();
        EXPECT_GE(n, c.minItems);
        EXPECT_LE(n, c.maxItems);
        ASSERT_EQ(static_cast<int>(layer->getItems().size()), n);
        ASSERT_EQ(static_cast<int>(layer->getAnimals().size()), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(layer->getItems()[i]->getTag(), i);
            EXPECT_EQ(layer->getAnimals()[i]->getTag(), i);
            EXPECT_EQ(layer->getItems()[i]->getParent(), layer.get());
            EXPECT_FLOAT_EQ(layer->getItems()[i]->getScale(), 1.02f);
        }
        if (!easy) {
            ASSERT_EQ(static_cast<int>(layer->getEggSkeletons().size()), n);
            ASSERT_EQ(static_cast<int>(layer->getEggSkins().size()), n);
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(layer->getEggSkins()[i], "egg" + std::to_string(i));
                ASSERT_NE(layer->getEggSkeletons()[i], nullptr);
                EXPECT_EQ(layer->getEggSkeletons()[i]->getTag(), i);
                EXPECT_EQ(layer->getEggSkeletons()[i]->getCurrentAnimation(0), "");
            }
            EXPECT_TRUE(driver->logContains("BALL SIZE: ___" + std::to_string(n)));
        }
        EXPECT_TRUE(driver->logContains("randomNumBall _" + std::to_string(n)));
        TearDown();
    }
}

// 616 and 750 are wide (12-14); a height of exactly 0.7 W is still wide; 0.75 W is tall.
INSTANTIATE_TEST_SUITE_P(Shapes, CelebrationShape,
                         ::testing::Values(ShapeCase{1334, 616, 12, 14},
                                           ShapeCase{1334, 750, 12, 14},
                                           ShapeCase{1000, 700, 12, 14},
                                           ShapeCase{1334, 1000, 16, 18},
                                           ShapeCase{1000, 750, 16, 18}));

TEST_F(Celebration, ItemsEnterSwayAndRiseSlowlyInsideTheWalls) {
    // The device seed moves every drawn figure (item count, entrance paths), so a table of
    // seeds shows what players see over many celebrations, not one lucky layout.
    for (bool easy : {false, true}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE((easy ? "bubbles, seed " : "eggs, seed ") + std::to_string(seed));
            host(1334, 750, easy, {}, seed);
            const Size v = Stage::instance().getVisibleSize();
            const Rect walls(v.width / 2 - 2.5f * v.width, v.height / 2 - 3.5f * v.height,
                             5 * v.width, 7 * v.height);
            const auto& items = layer->getItems();
            // Fade-in after 0.2 s over 0.1 s.
            EXPECT_EQ(items[1]->getOpacity(), 0);
            std::vector<float> y2;
            float t = 0;
            for (int f = 0; f < 600; ++f) {  // to 12 s, the length of a Normal celebration
                std::vector<Vec2> before;
                for (auto& e : items) before.push_back(e->getPosition());
                driver->advance(0.02);
                t += 0.02f;
                if (f == 19) {
                    EXPECT_EQ(items[1]->getOpacity(), 255);
                }
                if (f == 99) {  // entrance paths are over at 1.6 s, the first egg's jump at 2 s
                    for (auto& e : items) y2.push_back(e->getPositionY());
                }
                // Gravity is the only force and nothing bounces (items have restitution 0), so
                // no body ever goes faster than gravity alone has made it: nothing is launched.
                const float fall = kGravity * t + 2;
                for (size_t i = 0; i < items.size(); ++i) {
                    const Vec2 p = items[i]->getPosition();
                    ASSERT_TRUE(walls.containsPoint(p))
                        << "item " << i << " at " << p.x << "," << p.y << ", " << t << " s";
                    ASSERT_LE(items[i]->getPhysicsBody()->getVelocity().length(), fall)
                        << "item " << i << " at " << t << " s";
                    // While they enter, the items pass through one another; the first egg
                    // lands on the ground line at the end of its jump (2 s), which lifts it out
                    // by 3 s. From then on an item moves only as its velocity carries it.
                    if (t > 3.0f) {
                        ASSERT_LE((p - before[i]).length() / 0.02f, fall)
                            << "item " << i << " at " << t << " s";
                    }
                }
            }
            int rose = 0;
            for (size_t i = 0; i < y2.size(); ++i)
                if (items[i]->getPositionY() > y2[i] + 50) ++rose;
            EXPECT_GT(rose, static_cast<int>(y2.size()) / 2);
            // Every item sways: its rotation is moving within +-7 degrees.
            for (auto& e : items) EXPECT_LE(std::fabs(e->getRotation()), 7.01f);
            EXPECT_GT(std::fabs(items[2]->getRotation()) + std::fabs(items[3]->getRotation()),
                      0.0f);
            TearDown();
        }
    }
}

// What a celebration drew: its item count, then each animal's picture and scale.
std::string drawsOf(const BallEndGame& layer) {
    std::string out = std::to_string(layer.getItemCount());
    for (const RefPtr<Sprite>& animal : layer.getAnimals()) {
        const Rect r = animal->getSpriteFrame() ? animal->getSpriteFrame()->getRect() : Rect();
        char one[64];
        std::snprintf(one, sizeof one, " %.0f,%.0f x%.1f", r.origin.x, r.origin.y,
                      animal->getScale());
        out += one;
    }
    return out;
}

TEST_F(Celebration, OnesBuiltInOneSecondDrawAfreshAndOneSeedDrawsThemAgain) {
    // Four of each kind, all at the same virtual time: chance reseeded from the clock's second
    // would give every one of a kind the same animals.
    auto build = [&](uint32_t seed) {
        std::vector<std::string> draws;
        for (bool easy : {false, true}) {
            host(1334, 750, easy, {}, seed);
            const double second = std::floor(platform().now());
            draws.push_back(drawsOf(*layer));
            for (int k = 0; k < 3; ++k) {
                RefPtr<BallEndGame> more = easy ? BallEndGame::createEasy() : BallEndGame::create();
                scene->addChild(more, 1001);
                draws.push_back(drawsOf(*more));
            }
            EXPECT_EQ(std::floor(platform().now()), second);
            TearDown();
        }
        return draws;
    };
    const std::vector<std::string> first = build(5);
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t k = i + 1; k < first.size(); ++k)
            EXPECT_NE(first[i], first[k]) << "celebrations " << i << " and " << k;
    EXPECT_EQ(build(5), first);
    EXPECT_NE(build(6), first);
}

TEST_F(Celebration, FirstEggExplodesAndLeavesTheTouchToWhatLiesUnderIt) {
    host(1334, 750, false);
    driver->advance(0.02);
    Sprite* egg0 = layer->getItems()[0].get();
    const Vec2 at = egg0->getPosition();  // still far left, on its jump
    ASSERT_LT(at.x, 0.0f);
    driver->tap(at);

    EXPECT_EQ(egg0->getParent(), nullptr);
    EXPECT_EQ(underTouches, 1);
    ASSERT_NE(layer->getBoomSkeleton(), nullptr);
    EXPECT_EQ(layer->getBoomSkeleton()->getParent(), layer.get());
    EXPECT_EQ(layer->getBoomSkeleton()->getCurrentAnimation(0), "boom");
    EXPECT_EQ(layer->getBoomSkeleton()->getSkinName(), "default");
    EXPECT_NEAR(layer->getBoomSkeleton()->getPositionX(), at.x, 15);
    EXPECT_EQ(plays("Music/bom.mp3"), 1);
    EXPECT_EQ(layer->getEggSkeletons()[0]->getCurrentAnimation(0), "");

    driver->advance(3);
    // Its animal never comes out.
    EXPECT_EQ(layer->getAnimals()[0]->getPosition(), Vec2(0, -200));
}

TEST_F(Celebration, TappingEggIRevealsAnimalIWithSkinEggI) {
    host(1334, 1000, false);
    driver->advance(2.0);
    const int n = layer->getItemCount();
    // From the top-most egg down: each tapped egg shrinks to a speck and uncovers the next.
    for (int i = n - 1; i >= 1; --i) {
        Sprite* egg = layer->getItems()[i].get();
        const Vec2 at = egg->getPosition();
        const int underBefore = underTouches;
        driver->touch(TouchPhase::Began, at);
        EXPECT_EQ(underTouches, underBefore) << "egg " << i << " claims its touch";
        Skeleton* crack = layer->getEggSkeletons()[i].get();
        EXPECT_EQ(crack->getCurrentAnimation(0), "broken") << i;
        EXPECT_EQ(crack->getSkinName(), "egg" + std::to_string(i));
        EXPECT_NEAR(crack->getPositionX(), at.x, 0.01);
        EXPECT_NEAR(crack->getPositionY(), at.y - egg->getContentSize().height * 0.5f, 0.01);
        EXPECT_EQ(layer->getAnimals()[i]->getPosition(), at) << i;
        EXPECT_EQ(egg->getLocalZOrder(), 0);
        EXPECT_TRUE(egg->getPhysicsBody()->isRemovedFromWorld());
        driver->touch(TouchPhase::Ended, at);
        driver->advance(0.02);
        EXPECT_LT(egg->getScale(), 0.01f);
        // Untapped eggs keep their animals hidden.
        EXPECT_EQ(layer->getAnimals()[i - 1]->getPosition(), Vec2(0, -200));
    }
    EXPECT_EQ(plays("Music/eggBrocken.mp3"), n - 1);

    // The last revealed animal leaves to the drawn side and fades; eggs leave after 2.5 s.
    driver->advance(4.1);
    Sprite* animal = layer->getAnimals()[1].get();
    const Vec2 end = layer->getJumpSide() == 1 ? Vec2(1600, -200) : Vec2(-300, -200);
    EXPECT_NEAR(animal->getPositionX(), end.x, 0.5);
    EXPECT_NEAR(animal->getPositionY(), end.y, 0.5);
    EXPECT_FLOAT_EQ(animal->getScale(), 1.3f);
    EXPECT_EQ(animal->getOpacity(), 0);
    EXPECT_EQ(animal->getParent(), layer.get());  // revealed animals stay, faded
    for (int i = 1; i < n; ++i) EXPECT_EQ(layer->getItems()[i]->getParent(), nullptr);
}

TEST_F(Celebration, TouchOutsideEveryItemIsNotClaimed) {
    for (bool easy : {false, true}) {
        host(1334, 750, easy);
        driver->advance(0.02);
        underTouches = 0;
        driver->tap(20, 700);
        EXPECT_EQ(underTouches, 1);
        TearDown();
    }
}

TEST_F(Celebration, EggAnimalsStayBelowUntilTapped) {
    host(1334, 750, false);
    driver->advance(4);
    for (auto& a : layer->getAnimals()) EXPECT_EQ(a->getPosition(), Vec2(0, -200));
}

TEST_F(Celebration, BubbleAnimalsSitOnTheirBubblesEveryFrame) {
    host(1334, 750, true);
    for (int f = 0; f < 150; ++f) {
        driver->advance(0.02);
        layer->update(0.02f);  // the follow as it runs at the start of the next frame
        for (size_t i = 0; i < layer->getItems().size(); ++i)
            ASSERT_EQ(layer->getAnimals()[i]->getPosition(), layer->getItems()[i]->getPosition())
                << "frame " << f << " item " << i;
    }
    // Between frames an animal trails its bubble by at most one physics step.
    driver->advance(0.02);
    for (size_t i = 0; i < layer->getItems().size(); ++i)
        EXPECT_LT(
            (layer->getAnimals()[i]->getPosition() - layer->getItems()[i]->getPosition()).length(),
            10.0f);
}

TEST_F(Celebration, SecondPopRemovesTheFirstBurst) {
    host(1334, 750, true);
    driver->advance(2.0);
    const int n = layer->getItemCount();
    Sprite* first = layer->getItems()[n - 1].get();
    const Vec2 at = first->getPosition();
    driver->tap(at);
    EXPECT_EQ(underTouches, 0);
    ParticleEmitter* burst1 = layer->getPopParticle();
    ASSERT_NE(burst1, nullptr);
    RefPtr<ParticleEmitter> keep1(burst1);
    EXPECT_EQ(burst1->getParent(), layer.get());
    EXPECT_EQ(burst1->getLocalZOrder(), 1000);
    EXPECT_EQ(burst1->getPosition(), at);
    EXPECT_FLOAT_EQ(burst1->getAngle(), 3);
    EXPECT_FLOAT_EQ(burst1->getLife(), 1);
    EXPECT_FLOAT_EQ(burst1->getDuration(), 1);
    EXPECT_NE(burst1->getTexture(), nullptr);
    EXPECT_EQ(plays("Music/baloonPop.mp3"), 1);

    // The popped bubble swells, shrinks to a speck and sinks; its animal sinks with it.
    driver->advance(1.0);
    EXPECT_LT(first->getScale(), 0.01f);
    EXPECT_LT(first->getPositionY(), at.y - 100);
    EXPECT_LT((layer->getAnimals()[n - 1]->getPosition() - first->getPosition()).length(), 10.0f);

    Sprite* second = layer->getItems()[n - 2].get();
    driver->tap(second->getPosition());
    ParticleEmitter* burst2 = layer->getPopParticle();
    ASSERT_NE(burst2, nullptr);
    EXPECT_NE(burst2, burst1);
    EXPECT_EQ(burst1->getParent(), nullptr);
    int bursts = 0;
    for (auto& c : layer->getChildren())
        if (dynamic_cast<ParticleEmitter*>(c.get())) ++bursts;
    EXPECT_EQ(bursts, 1);

    // Popped animals go 2.5 s after the pop, and so does the bubble.
    driver->advance(1.6);
    EXPECT_EQ(layer->getAnimals()[n - 1]->getParent(), nullptr);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(layer->getAnimals()[n - 2]->getParent(), layer.get());
}

struct BadFileCase {
    const char* file;
    const char* content;  // null: the file is missing
    bool easy;
};

class CelebrationBadFile : public Celebration, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(CelebrationBadFile, IsLoggedAndTheCelebrationStillWorks) {
    const BadFileCase c = GetParam();
    testsupport::TempDir shadow;
    if (c.content)
        shadow.write(c.file, c.content);
    else
        testsupport::mirrorWithout(testsupport::assetsDir(), shadow.path(), c.file);
    host(1334, 750, c.easy, [&] {
        if (c.content)
            Files::instance().setSearchPaths({shadow.path(), testsupport::assetsDir()});
        else
            Files::instance().setSearchPaths({shadow.path()});
    });
    driver->advance(2.0);
    const int n = layer->getItemCount();
    ASSERT_GE(n, 12);
    // Tap every item from the top down: nothing breaks and the sounds still play.
    for (int i = n - 1; i >= 0; --i) driver->tap(layer->getItems()[i]->getPosition());
    driver->advance(3.0);
    bool named = false;
    for (const std::string& l : driver->allLogLines())
        if (l.find(c.file) != std::string::npos) named = true;
    EXPECT_TRUE(named) << c.file;
    EXPECT_GE(plays(c.easy ? "Music/baloonPop.mp3" : "Music/eggBrocken.mp3"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CelebrationBadFile,
    ::testing::Values(BadFileCase{"res/ballEndRoad.csb", "{\"nodefile\": 1, \"root\": [", false},
                      BadFileCase{"res/ballEndRoad.csb", nullptr, true},
                      BadFileCase{"res/Spine/egg_cut.json", "{\"bones\": 3}", false},
                      BadFileCase{"res/Spine/egg_cut.atlas", "", false},
                      BadFileCase{"res/Spine/boom.json", "not json", false},
                      BadFileCase{"res/Spine/boom.atlas", nullptr, false},
                      BadFileCase{"Par2/particle.plist", "<plist><dict><key>a</key>", true},
                      BadFileCase{"Par2/particle.plist", nullptr, true}));

}  // namespace
