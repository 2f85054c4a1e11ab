/*
 * Builds a small skeleton from the JSON and atlas texts below and checks parsing, animation, skins
 * and the quads drawn. The fixture writes both texts and a matching page picture to disk, and a
 * skeleton is then created from them, advanced with update or by the stage, and queried for bone
 * transforms or drawn into a list. Variants and broken inputs are made by replacing one fragment
 * of the good text, so the exact spelling and spacing of the two texts matter to the tests further
 * down.
 */
#include <cmath>

#include "FxTestSupport.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/Skeleton.h"

using namespace engine;

namespace {

// The page is 64 x 32. The head is stored turned, so its 16 x 8 picture fills a cell 8 wide and 16
// high at (32, 0). The egg is trimmed: 10 x 10 pixels kept from a 12 x 12 original, with a margin
// of 1.
const char* kAtlas = R"(
test.png
size: 64,32
format: RGBA8888
filter: Linear,Linear
repeat: none
body
  rotate: false
  xy: 0, 0
  size: 32, 16
  orig: 32, 16
  offset: 0, 0
  index: -1
head
  rotate: true
  xy: 32, 0
  size: 16, 8
  orig: 16, 8
  offset: 0, 0
  index: -1
egg1
  rotate: false
  xy: 48, 16
  size: 10, 10
  orig: 12, 12
  offset: 1, 1
  index: -1
)";

// The egg slot asks for "shell", which the default skin lacks, so that slot stays empty until
// another skin is chosen. Both animations last one second, because their last keys are at time 1.
// The first rotate key has no time and counts as 0.
const char* kJson = R"({
 "skeleton": {"spine": "3.8.99", "width": 64, "height": 32},
 "bones": [
   {"name": "root"},
   {"name": "arm", "parent": "root", "x": 10, "length": 20}
 ],
 "slots": [
   {"name": "body", "bone": "root", "attachment": "body"},
   {"name": "arm", "bone": "arm", "attachment": "head", "blend": "additive"},
   {"name": "egg", "bone": "root", "attachment": "shell"}
 ],
 "skins": [
   {"name": "default", "attachments": {
     "body": {"body": {"width": 32, "height": 16}},
     "arm": {"head": {"x": 5, "width": 16, "height": 8}}}},
   {"name": "egg1", "attachments": {"egg": {"shell": {"path": "egg1", "width": 12, "height": 12}}}},
   {"name": "egg2", "attachments": {"egg": {"shell": {"path": "body", "width": 32, "height": 16}}}}
 ],
 "animations": {
   "wave": {
     "bones": {
       "arm": {"rotate": [{"angle": 0}, {"time": 1, "angle": 90}]},
       "root": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 100, "y": 50}],
                "scale": [{"time": 0.5, "x": 2, "y": 1, "curve": "stepped"}, {"time": 1, "x": 4, "y": 1}]}
     }
   },
   "fade": {
     "slots": {
       "body": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "ffffff00"}]},
       "arm": {"attachment": [{"time": 0.5, "name": null}]}
     }
   }
 }
})";

// Changes the first match only. If `from` is not found, replace throws std::out_of_range, so a
// fragment that no longer matches the text cannot quietly leave a test running on unmodified
// input.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
}

class SkeletonTest : public fxtest::FxTest {
  protected:
    void SetUp() override {
        FxTest::SetUp();
        // The picture has the size the atlas states, 64 x 32, so texture coordinates can be worked
        // out from the atlas numbers.
        write("sk/test.png", fxtest::makePng(64, 32, 255, 255, 255, 255));
        write("sk/test.atlas", kAtlas);
        write("sk/test.json", kJson);
    }
    RefPtr<Skeleton> make(float scale = 1) {
        return Skeleton::create("sk/test.json", "sk/test.atlas", scale);
    }
    // Counts what one draw produces, and copies the list out for tests that look at vertices. The
    // cast to int lets callers compare with plain numbers without mixing signedness.
    static int quads(Skeleton& s, DrawList* out = nullptr) {
        DrawList list;
        s.draw(list, AffineTransform::identity());
        if (out) *out = list;
        return static_cast<int>(list.quadCount());
    }
};

TEST_F(SkeletonTest, ReadsBonesSlotsSkinsAndAnimations) {
    auto s = make();
    ASSERT_TRUE(s);
    const SkeletonData& d = s->data();
    ASSERT_EQ(d.bones().size(), 2u);
    // Parents are held as indexes into the bone list, and 0 is the root.
    EXPECT_EQ(d.bones()[1].parent, 0);
    EXPECT_FLOAT_EQ(d.bones()[1].length, 20);
    ASSERT_EQ(d.slots().size(), 3u);
    EXPECT_EQ(d.slots()[1].blend, BlendMode::Additive);
    EXPECT_EQ(d.skins().size(), 3u);
    ASSERT_NE(d.findAnimation("wave"), nullptr);
    EXPECT_FLOAT_EQ(d.findAnimation("wave")->duration, 1);
    EXPECT_EQ(s->getSkinName(), "default");
    EXPECT_EQ(s->getBoneWorldPosition("arm"), Vec2(10, 0));

    // The egg slot has nothing in the default skin.
    DrawList list;
    EXPECT_EQ(quads(*s, &list), 2);
    // The arm slot blends additively, so its quad cannot join the body's batch.
    ASSERT_EQ(list.batches().size(), 2u);
    ASSERT_NE(list.batches()[0].texture, nullptr);
    EXPECT_EQ(list.batches()[0].texture->width(), 64);
    EXPECT_EQ(list.batches()[1].blend, BlendMode::Additive);
    // Body: 32 x 16 centred on the root, the page's left half on top.
    const auto& v = list.vertices();
    EXPECT_EQ(v[0].x, -16);
    EXPECT_EQ(v[0].y, -8);
    EXPECT_EQ(v[3].x, 16);
    EXPECT_EQ(v[3].y, 8);
    // Vertex 0 is bottom-left and vertex 3 top-right. Texture v runs downwards while y runs
    // upwards, so the bottom edge has v = 16 / 32 = 0.5 and the top edge has 0.
    EXPECT_FLOAT_EQ(v[0].u, 0);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f);
    EXPECT_FLOAT_EQ(v[3].u, 0.5f);
    EXPECT_FLOAT_EQ(v[3].v, 0);
    // Head: stored turned in an 8 x 16 cell at (32, 0); its bottom-left corner is the cell's
    // bottom-right.
    EXPECT_FLOAT_EQ(v[4].x, 10 + 5 - 8);
    EXPECT_FLOAT_EQ(v[4].u, 40.0f / 64);
    EXPECT_FLOAT_EQ(v[4].v, 16.0f / 32);
    EXPECT_FLOAT_EQ(v[6].u, 32.0f / 64);  // top-left
    EXPECT_FLOAT_EQ(v[6].v, 16.0f / 32);
}

TEST_F(SkeletonTest, AnimationMovesBonesAndCompletesOnce) {
    auto s = make();
    ASSERT_TRUE(s);
    // Recording track and name for every call checks the arguments and the number of completions
    // together.
    std::vector<std::string> done;
    s->setCompleteListener([&](int track, const std::string& name) {
        done.push_back(std::to_string(track) + ":" + name);
    });
    ASSERT_TRUE(s->setAnimation(0, "wave", false));
    s->update(0.25f);
    // A quarter of the way from 0 to 90 degrees is 22.5, and the root has moved a quarter of 100.
    EXPECT_NEAR(s->getBoneRotation("arm"), 22.5f, 1e-3f);
    EXPECT_NEAR(s->getBoneWorldPosition("root").x, 25, 1e-3f);
    s->update(0.25f);
    EXPECT_NEAR(s->getBoneRotation("arm"), 45, 1e-3f);
    // Stepped scale: 2 from 0.5 s until the next key.
    s->update(0.2f);
    // At 0.7 s the root is at 70, and the arm's offset of 10 is doubled. Blending towards the next
    // key would give a scale of 2.8 and a result of 98 instead of 90.
    EXPECT_NEAR(s->getBoneWorldPosition("arm").x, 70 + 2 * 10, 1e-3f);
    // This passes the end at 1.0 s; the further second below shows that the animation neither
    // restarts nor completes twice.
    s->update(0.5f);
    EXPECT_NEAR(s->getBoneRotation("arm"), 90, 1e-3f);
    EXPECT_NEAR(s->getBoneWorldPosition("root").y, 50, 1e-3f);
    s->update(1.0f);
    EXPECT_NEAR(s->getBoneRotation("arm"), 90, 1e-3f);  // holds the last frame
    EXPECT_EQ(done, std::vector<std::string>{"0:wave"});
}

TEST_F(SkeletonTest, LoopingAnimationCompletesEveryLoop) {
    auto s = make();
    int completions = 0;
    s->setCompleteListener([&](int, const std::string&) { ++completions; });
    s->setAnimation(1, "wave", true);
    s->setTimeScale(2);
    // 25 x 0.05 x 2 = 2.5 s passes the end twice, and the remaining half second puts the arm at 45
    // degrees.
    for (int i = 0; i < 25; ++i) s->update(0.05f);  // 2.5 s of animation time
    EXPECT_EQ(completions, 2);
    EXPECT_NEAR(s->getBoneRotation("arm"), 45, 1e-2f);
    EXPECT_EQ(s->getCurrentAnimation(1), "wave");
}

TEST_F(SkeletonTest, RotationKeysTurnTheShortWayWithHalfTurnsBackwards) {
    struct Case {
        float to, expectedAtHalf;
    };
    // The difference between two keys is brought into the range from -180 up to but not including
    // 180. 270 becomes -90 and gives -45 halfway; 180 becomes -180 and gives -90; -360 becomes 0.
    for (const Case c :
         {Case{90, 45}, Case{-180, -90}, Case{180, -90}, Case{270, -45}, Case{-360, 0}}) {
        // The same path is rewritten for each case, so creation must read the new text and not
        // reuse what an earlier round parsed.
        write("sk/turn.json", replaced(kJson, "\"time\": 1, \"angle\": 90",
                                       "\"time\": 1, \"angle\": " + std::to_string(c.to)));
        auto s = Skeleton::create("sk/turn.json", "sk/test.atlas");
        ASSERT_TRUE(s);
        s->setAnimation(0, "wave", false);
        s->update(0.5f);
        EXPECT_NEAR(s->getBoneRotation("arm"), c.expectedAtHalf, 1e-3f) << c.to;
    }
}

TEST_F(SkeletonTest, SkinSwitchAndUnknownNamesChangeNothing) {
    auto s = make();
    ASSERT_TRUE(s->setSkin("egg1"));
    // The slot reports the attachment's name, not the atlas region "egg1" that it draws.
    EXPECT_EQ(s->getSlotAttachment("egg"), "shell");
    EXPECT_EQ(s->getSlotAttachment("body"), "body");  // from the default skin
    EXPECT_EQ(quads(*s), 3);

    ASSERT_TRUE(s->setAnimation(0, "wave", false));
    s->update(0.5f);
    EXPECT_FALSE(s->setSkin("egg99"));
    EXPECT_TRUE(logged("egg99"));
    EXPECT_EQ(s->getSkinName(), "egg1");
    EXPECT_FALSE(s->setAnimation(0, "dance", true));
    EXPECT_TRUE(logged("dance"));
    EXPECT_EQ(s->getCurrentAnimation(0), "wave");
    EXPECT_NEAR(s->getBoneRotation("arm"), 45, 1e-3f);
    // Track numbers end at kMaxTracks - 1, so this is the first one out of range.
    EXPECT_FALSE(s->setAnimation(Skeleton::kMaxTracks, "wave", true));
    // The clock reaches 0.75 s, and 0.75 x 90 = 67.5. Had one of the refused calls restarted the
    // animation, the angle would be 22.5.
    s->update(0.25f);
    EXPECT_NEAR(s->getBoneRotation("arm"), 67.5f, 1e-3f);

    ASSERT_TRUE(s->setSkin("egg2"));
    DrawList list;
    EXPECT_EQ(quads(*s, &list), 3);
}

TEST_F(SkeletonTest, SlotTimelinesFadeAndHide) {
    auto s = make();
    s->setAnimation(0, "fade", false);
    // The body's alpha is at three quarters, 255 x 0.75 = 191, and the arm is still shown because
    // its key comes at 0.5 s.
    s->update(0.25f);
    DrawList list;
    EXPECT_EQ(quads(*s, &list), 2);
    EXPECT_NEAR(list.vertices()[0].a, 191, 1);
    // At 0.75 s the alpha is down to a quarter, 64, and the null attachment key has passed, which
    // leaves the body as the one quad.
    s->update(0.5f);
    EXPECT_EQ(s->getSlotAttachment("arm"), "");
    EXPECT_EQ(quads(*s, &list), 1);
    EXPECT_NEAR(list.vertices()[0].a, 64, 1);
}

TEST_F(SkeletonTest, QueuedAnimationFollowsTheCurrentOne) {
    auto s = make();
    s->setAnimation(0, "fade", false);
    ASSERT_TRUE(s->addAnimation(0, "wave", true));
    s->update(0.9f);
    EXPECT_EQ(s->getCurrentAnimation(0), "fade");
    // The total is 1.25 s. The first animation ends at 1.0 s, and the 0.25 s left over must carry
    // into the next one instead of being lost.
    s->update(0.35f);
    EXPECT_EQ(s->getCurrentAnimation(0), "wave");
    EXPECT_NEAR(s->getBoneRotation("arm"), 0.25f * 90, 1e-2f);
}

TEST_F(SkeletonTest, ScaleAppliesToPositionsAndSizes) {
    auto s = make(2);
    ASSERT_TRUE(s);
    // The scale of 2 turns the arm's offset of 10 into 20 and, below, the body's left edge of -16
    // into -32.
    EXPECT_EQ(s->getBoneWorldPosition("arm"), Vec2(20, 0));
    DrawList list;
    quads(*s, &list);
    EXPECT_EQ(list.vertices()[0].x, -32);
}

TEST_F(SkeletonTest, SharesParsedFilesAndAnimatesOnTheStage) {
    auto a = make(), b = make();
    // Equal addresses mean the parsed data is held once for both skeletons. The pose is not
    // shared: at the end one arm has turned and the other is still at 0.
    EXPECT_EQ(&a->data(), &b->data());
    auto scene = Scene::create();
    Stage::instance().runWithScene(scene);
    scene->addChild(a);
    a->setAnimation(0, "wave", false);
    for (int i = 0; i < 25; ++i) Stage::instance().mainLoop(0.02f);
    EXPECT_NEAR(a->getBoneRotation("arm"), 45, 0.5f);
    EXPECT_EQ(b->getBoneRotation("arm"), 0);
}

struct BadSkeleton {
    const char* what;
    std::string json, atlas;
    // Defaults to true so that most rows of the table can leave it out.
    bool writePage = true;
};

class SkeletonBadInput : public SkeletonTest, public ::testing::WithParamInterface<BadSkeleton> {};

TEST_P(SkeletonBadInput, IsNullAndLogged) {
    const BadSkeleton& c = GetParam();
    // SetUp has already written the page picture, so the case without one has to remove it.
    if (!c.writePage) std::filesystem::remove(dir_ + "/sk/test.png");
    write("sk/bad.json", c.json);
    write("sk/bad.atlas", c.atlas);
    EXPECT_FALSE(Skeleton::create("sk/bad.json", "sk/bad.atlas", 1)) << c.what;
    // The prefix matches both sk/bad.json and sk/bad.atlas, since the fault may lie in either.
    EXPECT_TRUE(logged("sk/bad.")) << c.what;
}

// The JSON cases keep the good atlas, and the atlas cases keep the good JSON, so a failure can be
// tied to one side. The backwards case puts a key at -1 after the one at 0, and the colour case
// has a "g" among its hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkeletonBadInput,
    ::testing::Values(
        BadSkeleton{"empty json", "", kAtlas},
        BadSkeleton{"truncated json", std::string(kJson).substr(0, 300), kAtlas},
        BadSkeleton{"not an object", "[]", kAtlas},
        BadSkeleton{"skins as an object (older layout)",
                    R"({"bones": [{"name": "root"}], "skins": {"default": {}}})", kAtlas},
        BadSkeleton{"unknown parent",
                    replaced(kJson, "\"parent\": \"root\"", "\"parent\": \"leg\""), kAtlas},
        BadSkeleton{"unknown slot bone", replaced(kJson, "\"bone\": \"arm\"", "\"bone\": \"leg\""),
                    kAtlas},
        BadSkeleton{"string angle", replaced(kJson, "\"angle\": 90", "\"angle\": \"90\""), kAtlas},
        BadSkeleton{"backwards keys",
                    replaced(kJson, "\"time\": 1, \"angle\": 90", "\"time\": -1, \"angle\": 90"),
                    kAtlas},
        BadSkeleton{"bad colour", replaced(kJson, "ffffff00", "fffffg00"), kAtlas},
        BadSkeleton{"no bones", R"({"bones": []})", kAtlas}, BadSkeleton{"empty atlas", kJson, ""},
        BadSkeleton{"bad atlas numbers", kJson, replaced(kAtlas, "xy: 0, 0", "xy: a, 0")},
        BadSkeleton{"property before page", kJson, "size: 1, 2\n"},
        BadSkeleton{"missing page picture", kJson, kAtlas, false}));

TEST_F(SkeletonTest, MissingFilesAreLogged) {
    EXPECT_FALSE(Skeleton::create("sk/none.json", "sk/test.atlas"));
    EXPECT_TRUE(logged("sk/none.json"));
    EXPECT_FALSE(Skeleton::create("sk/test.json", "sk/none.atlas"));
    EXPECT_TRUE(logged("sk/none.atlas"));
}

// An attachment whose region is absent does not fail the load, unlike an absent page picture. The
// gap is logged at creation, the slot then reports an empty name, and the body and head are still
// drawn, giving two quads.
TEST_F(SkeletonTest, MissingRegionDropsOnlyThatAttachment) {
    write("sk/partial.json", replaced(kJson, "\"path\": \"egg1\"", "\"path\": \"egg7\""));
    auto s = Skeleton::create("sk/partial.json", "sk/test.atlas");
    ASSERT_TRUE(s);
    EXPECT_TRUE(logged("egg7"));
    s->setSkin("egg1");
    EXPECT_EQ(s->getSlotAttachment("egg"), "");
    EXPECT_EQ(quads(*s), 2);
}

}  // namespace
