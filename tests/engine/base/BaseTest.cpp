/*
 * Checks the base layer piece by piece: reference-counted pointers, affine transforms, variant
 * values, the log, the main-thread queue and the seeded platform. Each test builds its own
 * objects, but the instance counter, the log sinks and the main-thread queue are shared by the
 * whole process. A test that touches one of these has to leave it as it found it, or later tests
 * see its leftovers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/base/Math.h"
#include "engine/base/Platform.h"
#include "engine/base/Ref.h"
#include "engine/base/Value.h"

using namespace engine;

namespace {
// Counts live instances, so a test can tell when the last reference went. The counter is static
// and compared with absolute values, so an instance leaked by one test would upset another.
struct Counted : Ref {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};
struct Derived : Counted {};
struct Other : Counted {};
}  // namespace

// Up-casts convert on their own; a raw pointer, a down-cast or a sideways cast does not.
static_assert(std::is_convertible_v<RefPtr<Derived>, RefPtr<Counted>>);
static_assert(std::is_convertible_v<RefPtr<Derived>&&, RefPtr<Counted>>);
static_assert(!std::is_convertible_v<Counted*, RefPtr<Counted>>);
// Constructible here but not convertible above: taking over a raw pointer has to be written out.
static_assert(std::is_constructible_v<RefPtr<Counted>, Counted*>);
static_assert(!std::is_constructible_v<RefPtr<Derived>, RefPtr<Counted>>);
static_assert(!std::is_constructible_v<RefPtr<Derived>, RefPtr<Other>>);

TEST(Ref, MovingUpKeepsOneReferenceAndRefCastChecksTheWayDown) {
    RefPtr<Derived> d = makeRef<Derived>();
    Derived* raw = d.get();
    // The move hands over the reference without touching the count, so d ends up null and the
    // count stays 1.
    RefPtr<Counted> base = std::move(d);
    EXPECT_FALSE(d);
    EXPECT_EQ(base->refCount(), 1);
    EXPECT_EQ(refCast<Derived>(base).get(), raw);
    EXPECT_FALSE(refCast<Other>(base));
    // The pointers made by refCast were temporaries that died with their statements, so only base
    // still counts.
    EXPECT_EQ(base->refCount(), 1);
}

TEST(Ref, PointersShareOwnershipAndFreeAtZero) {
    {
        RefPtr<Counted> a = makeRef<Counted>();
        EXPECT_EQ(a->refCount(), 1);
        RefPtr<Counted> b = a;
        EXPECT_EQ(a->refCount(), 2);
        RefPtr<Counted> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->refCount(), 2);
        c = nullptr;
        EXPECT_EQ(a->refCount(), 1);
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(AffineTransform, ComposesAndInverts) {
    // Scale, then rotate 90 degrees clockwise, then translate.
    AffineTransform t = AffineTransform::translation(10, 20)
                            .concat(AffineTransform::rotationDegrees(90))
                            .concat(AffineTransform::scaling(2, 3));
    // concat applies its argument first, so the chain above is read from the last operation back
    // to the first.
    Vec2 p = t.apply({1, 1});
    EXPECT_NEAR(p.x, 13, 1e-4);  // (2,3) rotated cw -> (3,-2), then +(10,20)
    EXPECT_NEAR(p.y, 18, 1e-4);
    Vec2 back = t.inverse().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-4);
    EXPECT_NEAR(back.y, 1, 1e-4);
    // The result is the bounding box of the turned square; its width is the diagonal, about 2.83.
    Rect r = AffineTransform::rotationDegrees(45).applyToRect({0, 0, 2, 2});
    EXPECT_NEAR(r.size.width, 2 * std::sqrt(2.0f), 1e-4);
    EXPECT_FALSE(Rect(0, 0, 1, 1).containsPoint({1.01f, 0.5f}));
    EXPECT_TRUE(Rect(0, 0, 1, 1).containsPoint({1, 1}));
}

TEST(Value, ConvertsBetweenKinds) {
    struct Case {
        Value v;
        int i;
        float f;
        bool b;
        std::string s;
    };
    const Case cases[] = {
        {Value(), 0, 0, false, ""},        {Value(true), 1, 1, true, "true"},
        {Value(42), 42, 42, true, "42"},   {Value(2.9), 2, 2.9f, true, "2.900000"},
        {Value("12"), 12, 12, true, "12"}, {Value("abc"), 0, 0, false, "abc"},
    };
    // Numbers are cut towards zero (2.9 gives 2). Text that is no number gives 0 and false, even
    // though it is not empty.
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.asInt(), c.i);
        EXPECT_NEAR(c.v.asFloat(), c.f, 1e-5);
        EXPECT_EQ(c.v.asBool(), c.b);
        EXPECT_EQ(c.v.asString(), c.s);
    }
    Value m(ValueMap{{"a", Value(ValueVector{Value(1), Value("x")})}});
    EXPECT_EQ(m["a"].asVector().size(), 2u);
    EXPECT_TRUE(m["missing"].isNull());
    // Looking up a key in something that is not a map gives null, and asMap on a vector gives an
    // empty map.
    EXPECT_TRUE(Value(5)["a"].isNull());
    EXPECT_TRUE(m["a"].asMap().empty());
}

TEST(Log, FormatsBoundedAndReachesSinks) {
    std::vector<std::string> lines;
    // The sink holds a reference to lines, so it has to be removed before lines goes out of scope.
    int id = addLogSink([&](const std::string& l) { lines.push_back(l); });
    setLogToStderr(false);
    log("width:%f, height:%f", 1334.0, 750.0);
    std::string huge(10000, 'x');
    log("%s", huge.c_str());
    setLogToStderr(true);
    removeLogSink(id);
    log("after removal");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "width:1334.000000, height:750.000000");
    EXPECT_EQ(lines[1].size(), 4095u);
}

TEST(MainThread, RunsPostedClosuresInOrderOnDrain) {
    std::vector<int> seen;
    std::thread t([&] {
        for (int i = 0; i < 100; ++i) postToMainThread([&seen, i] { seen.push_back(i); });
    });
    // Joining first guarantees that all 100 closures are queued before the next one is posted.
    t.join();
    postToMainThread([&] { postToMainThread([&] { seen.push_back(-1); }); });
    // 100 closures plus the outer one. The inner one is posted while the queue drains and waits
    // for the next drain.
    EXPECT_EQ(drainMainThreadQueue(), 101);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_EQ(drainMainThreadQueue(), 1);
    EXPECT_EQ(seen.back(), -1);
}

TEST(VirtualPlatform, SameSeedSameSequence) {
    VirtualPlatform a(7), b(7), c(8);
    for (int i = 0; i < 10; ++i) {
        uint32_t x = a.randomDevice();
        EXPECT_EQ(x, b.randomDevice());
        (void)c;
    }
    EXPECT_NE(VirtualPlatform(7).randomDevice(), VirtualPlatform(8).randomDevice());
}
