/*
 * Loads JSON node trees through NodeFile and checks the scene nodes that come out. The fixture
 * registers one frame in the shared FrameCache and writes one PNG to disk, so a sprite can find
 * its picture by either route. A test then writes a .csb text or passes a string, loads it, and
 * inspects the tree or the log. Malformed texts go through a parameterised suite that expects a
 * null result and a log line naming the file. The cache outlives a single test, so teardown has to
 * empty it.
 */
#include "FxTestSupport.h"
#include "engine/nodefile/NodeFile.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

using namespace engine;

namespace {

class NodeFileTest : public fxtest::FxTest {
  protected:
    void SetUp() override {
        FxTest::SetUp();
        // The frame is 8 x 4 and the PNG below is 6 x 10, so a sprite's content size alone tells
        // which source it was built from.
        auto tex = Texture::createFromPixels(8, 4, std::vector<uint8_t>(8 * 4 * 4, 255), "sheet");
        FrameCache::instance().addSpriteFrame(SpriteFrame::create(tex, Rect(0, 0, 8, 4)),
                                              "known.png");
        write("pics/pic.png", fxtest::makePng(6, 10, 255, 0, 0, 255));
    }
    void TearDown() override {
        FrameCache::instance().removeAll();
        FxTest::TearDown();
    }
};

// The z values in file order are 5, 0, 0 and -1, so the loaded order must differ from the written
// one. Tag 1 sets nearly every property; the others leave most out, which exercises the defaults.
const char* kTree = R"({"nodefile": 1, "root": {
  "type": "Node", "name": "root", "width": 300, "height": 200,
  "children": [
    {"type": "Sprite", "frame": "known.png", "tag": 1, "name": "piece", "x": 10.5, "y": -4,
     "rotation": 30, "scaleX": 2, "scaleY": 0.5, "z": 5, "opacity": 128, "visible": false,
     "color": [0, 0, 0]},
    {"type": "Sprite", "file": "pics/pic.png", "tag": 2, "anchor": [0, 1]},
    {"type": "Node", "tag": 11, "x": 100, "y": 50,
     "children": [{"type": "Node", "tag": 12, "x": 1, "y": 2}]},
    {"type": "Node", "tag": 3, "z": -1}
  ]}})";

TEST_F(NodeFileTest, BuildsTheTreeWithEveryProperty) {
    write("res/tree.csb", kTree);
    RefPtr<Node> root = NodeFile::load("res/tree.csb");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getName(), "root");
    EXPECT_EQ(root->getContentSize(), Size(300, 200));
    // Direct children alone are counted: tag 12 sits under tag 11 and does not make this five.
    ASSERT_EQ(root->getChildrenCount(), 4);

    auto* piece = root->getChildByTag<Sprite>(1);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->getName(), "piece");
    EXPECT_EQ(piece->getPosition(), Vec2(10.5f, -4));
    EXPECT_FLOAT_EQ(piece->getRotation(), 30);
    EXPECT_FLOAT_EQ(piece->getScaleX(), 2);
    EXPECT_FLOAT_EQ(piece->getScaleY(), 0.5f);
    EXPECT_EQ(piece->getLocalZOrder(), 5);
    EXPECT_EQ(piece->getOpacity(), 128);
    EXPECT_FALSE(piece->isVisible());
    EXPECT_EQ(piece->getColor(), Color3B(0, 0, 0));
    EXPECT_EQ(piece->getContentSize(), Size(8, 4));
    EXPECT_EQ(piece->getAnchorPoint(), Vec2(0.5f, 0.5f));  // the sprite default stays

    auto* pic = root->getChildByTag<Sprite>(2);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->getContentSize(), Size(6, 10));
    EXPECT_EQ(pic->getAnchorPoint(), Vec2(0, 1));

    Node* marker = root->getChildByTag(11);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(dynamic_cast<Sprite*>(marker), nullptr);
    EXPECT_EQ(marker->getPosition(), Vec2(100, 50));
    ASSERT_NE(marker->getChildByTag(12), nullptr);
    // Positions stay relative to the parent: (1, 2) here, not (101, 52).
    EXPECT_EQ(marker->getChildByTag(12)->getPosition(), Vec2(1, 2));

    // Children come sorted by z, insertion order among equals.
    const auto& kids = root->getChildren();
    // Tag 3 has z -1, tags 2 and 11 share the default z, and tag 1 has z 5, so the written order
    // 1, 2, 11, 3 becomes 3, 2, 11, 1.
    EXPECT_EQ(kids[0]->getTag(), 3);
    EXPECT_EQ(kids[1]->getTag(), 2);
    EXPECT_EQ(kids[2]->getTag(), 11);
    EXPECT_EQ(kids[3]->getTag(), 1);
}

TEST_F(NodeFileTest, EachLoadIsAFreshTree) {
    write("res/tree.csb", kTree);
    RefPtr<Node> a = NodeFile::load("res/tree.csb");
    RefPtr<Node> b = NodeFile::load("res/tree.csb");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    // One tree loses a child and has another retagged; if the two loads shared nodes, the lookups
    // in the second tree would fail.
    a->removeChildByTag(11);
    a->getChildByTag(1)->setTag(99);
    EXPECT_EQ(b->getChildrenCount(), 4);
    EXPECT_NE(b->getChildByTag(1), nullptr);
    EXPECT_NE(b->getChildByTag(11), nullptr);
}

// A sprite can lack a picture in three ways: an unknown frame, an absent file, or neither key
// given. The node must exist in each case, so code that looks it up by tag keeps working.
TEST_F(NodeFileTest, MissingPictureGivesAnEmptySpriteAndKeepsTheShape) {
    write("res/missing.csb", R"({"nodefile": 1, "root": {"type": "Node", "children": [
        {"type": "Sprite", "frame": "nope.png", "tag": 4},
        {"type": "Sprite", "file": "nope/pic.png", "tag": 5},
        {"type": "Sprite", "tag": 6}]}})");
    RefPtr<Node> root = NodeFile::load("res/missing.csb");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->getChildrenCount(), 3);
    for (int tag : {4, 5, 6}) {
        auto* s = root->getChildByTag<Sprite>(tag);
        ASSERT_NE(s, nullptr) << tag;
        EXPECT_EQ(s->getContentSize(), Size(0, 0));
    }
    EXPECT_TRUE(logged("nope.png"));
    EXPECT_TRUE(logged("nope/pic.png"));
}

// Wraps one leaf in `depth` parents, so the tree is depth + 1 levels deep: nested(1) is a root
// with a single child.
std::string nested(int depth) {
    std::string s = R"({"nodefile": 1, "root": )";
    for (int i = 0; i < depth; ++i) s += R"({"type": "Node", "children": [)";
    s += R"({"type": "Node"})";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "}";
}

struct BadCase {
    const char* what;
    std::string text;
};

class NodeFileBadInput : public NodeFileTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(NodeFileBadInput, IsNullAndLogged) {
    write("res/bad.csb", GetParam().text);
    EXPECT_FALSE(NodeFile::load("res/bad.csb"));
    // The log has to contain the path, so a message giving just the reason would not pass.
    EXPECT_TRUE(logged("res/bad.csb")) << GetParam().what;
}

// The list runs from broken text through a wrong document shape to wrong values. 1e300 is valid
// JSON but does not fit a float. The last case has kMaxDepth parents plus the leaf, one level more
// than the loader accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeFileBadInput,
    ::testing::Values(
        BadCase{"empty", ""}, BadCase{"not json", "<node/>"},
        BadCase{"truncated", R"({"nodefile": 1, "root": {"type": "Node", "chil)"},
        BadCase{"trailing", R"({"nodefile": 1, "root": {"type": "Node"}} x)"},
        BadCase{"array", "[1, 2]"}, BadCase{"no version", R"({"root": {"type": "Node"}})"},
        BadCase{"version 2", R"({"nodefile": 2, "root": {"type": "Node"}})"},
        BadCase{"no root", R"({"nodefile": 1})"},
        BadCase{"no type", R"({"nodefile": 1, "root": {"x": 1}})"},
        BadCase{"unknown type", R"({"nodefile": 1, "root": {"type": "Label"}})"},
        BadCase{"x string", R"({"nodefile": 1, "root": {"type": "Node", "x": "1"}})"},
        BadCase{"tag float", R"({"nodefile": 1, "root": {"type": "Node", "tag": 1.5}})"},
        BadCase{"opacity", R"({"nodefile": 1, "root": {"type": "Node", "opacity": 300}})"},
        BadCase{"anchor", R"({"nodefile": 1, "root": {"type": "Node", "anchor": [1]}})"},
        BadCase{"children", R"({"nodefile": 1, "root": {"type": "Node", "children": {}}})"},
        BadCase{"bad child", R"({"nodefile": 1, "root": {"type": "Node", "children": [3]}})"},
        BadCase{"huge", R"({"nodefile": 1, "root": {"type": "Node", "x": 1e300}})"},
        BadCase{"deep", nested(NodeFile::kMaxDepth)}));

TEST_F(NodeFileTest, DepthLimitIsInclusiveAndMissingFileIsLogged) {
    // kMaxDepth - 1 parents plus the leaf give exactly kMaxDepth levels, the deepest tree that
    // still loads.
    EXPECT_TRUE(NodeFile::loadFromString(nested(NodeFile::kMaxDepth - 1), "deep-ok"));
    EXPECT_FALSE(NodeFile::load("res/none.csb"));
    EXPECT_TRUE(logged("res/none.csb"));
}

TEST_F(NodeFileTest, NodeCountIsBounded) {
    std::string s = R"({"nodefile": 1, "root": {"type": "Node", "children": [)";
    // kMaxNodes children plus the root make kMaxNodes + 1 nodes, one over the limit, so the root
    // must be counted too.
    for (int i = 0; i < NodeFile::kMaxNodes; ++i)
        s += std::string(i ? "," : "") + R"({"type":"Node"})";
    s += "]}}";
    EXPECT_FALSE(NodeFile::loadFromString(s, "many"));
    EXPECT_TRUE(logged("more than"));
}

}  // namespace
