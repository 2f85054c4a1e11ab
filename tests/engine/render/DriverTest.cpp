/*
 * Runs engine scenes through a Driver and checks what it reports: frames stepped, touches and keys
 * delivered, node trees, screenshots, audio calls, log lines and preferences. A typical test
 * builds the Driver first, hands it a scene, moves virtual time forward with advance() in frames
 * of 0.02 s, and then reads the result back. Stage, FrameCache and TextureCache are reached
 * through instance(), so they are shared by the tests in one process, and one test checks that a
 * new Driver finds the stage and textures emptied. Files go to /tmp under names that carry the
 * process id, so parallel runs do not collide.
 */
#include "engine/testing/Driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <SDL.h>
#include <SDL_image.h>

#include "RenderTestUtil.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/app/View.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/files/JsonText.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/text/Label.h"

using namespace engine;

namespace {

// Builds a one-colour RGBA texture, four bytes a pixel with rows packed tightly. The name shows up
// later as the "texture" field of a node tree.
RefPtr<Texture> solid(int w, int h, Color4B c, const std::string& name) {
    // The size_t cast comes first so that the whole product is computed in size_t rather than int.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
    }
    return Texture::createFromPixels(w, h, std::move(px), name);
}

// The default 1334x750 frame shows one design point per pixel, which lets tests compare node
// positions with screenshot pixels directly. Turning stderr off does not stop log capture:
// logLines() and allLogLines() still return the lines.
DriverOptions quiet(int w = 1334, int h = 750) {
    DriverOptions o;
    o.frameWidth = w;
    o.frameHeight = h;
    o.logToStderr = false;
    return o;
}

// Counts its own updates.
class Ticker : public Node {
  public:
    AP_CREATE_FUNC(Ticker)
    bool init() override {
        // Asks for the per-frame update() calls that the tests count.
        scheduleUpdate();
        return true;
    }
    void update(float dt) override {
        ++ticks;
        // dt is a float, so the sum carries a little rounding error; callers compare it with a
        // tolerance.
        seconds += dt;
    }
    int ticks = 0;
    double seconds = 0;
};

// Any thread may log (the picture decoders do): every line reaches the kept logs, each
// thread's in its order, while the main thread reads them.
TEST(DriverLog, LinesFromOtherThreadsAreAllKept) {
    Driver d(quiet());
    constexpr int kThreads = 8;
    constexpr int kLines = 2400;  // all of them kept (Driver::kMaxKeptLogLines)
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) log("worker %d line %d", t, i);
        });
    // Reads the log while the workers are still writing. How many lines have arrived is a matter
    // of timing, so only the upper bound of 8 * 2400 = 19200 can be checked here.
    for (int i = 0; i < 50; ++i) {
        const std::vector<std::string> now = d.allLogLines();
        EXPECT_LE(now.size(), size_t(kThreads * kLines));
    }
    for (std::thread& w : workers) w.join();
    // The line number expected next from each worker. Lines of different workers may interleave
    // freely, but within one worker they must count 0, 1, 2 and so on.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : d.allLogLines()) {
        int t = -1, n = -1;
        // Skips lines that did not come from the workers.
        if (std::sscanf(line.c_str(), "worker %d line %d", &t, &n) != 2) continue;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(n, next[size_t(t)]) << "worker " << t << "'s lines out of order or lost";
        // Continues from the line actually seen, so one gap is reported once and not again for
        // every line after it.
        next[size_t(t)] = n + 1;
    }
    // Catches lines missing at the end of a worker's run, which the order check above cannot
    // notice.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[size_t(t)], kLines) << "worker " << t;
}

// advance() rounds up to whole 0.02 s frames: 12.13 s needs 607 frames and ends at 12.14. The
// surplus counts towards the next ask, so two asks of 0.01 take one frame together, not two. Three
// asks of 0.1 must give exactly 15 frames, with no extra one from rounding in the sum. Zero,
// negative and NaN asks step nothing.
TEST(Driver, AdvanceStepsWholeFramesUntilTheTimeHasPassed) {
    struct Case {
        std::vector<double> asks;
        int frames;
        double time;
    };
    const Case cases[] = {
        {{1.0}, 50, 1.0},           {{12.13}, 607, 12.14},      {{0.01, 0.01}, 1, 0.02},
        {{0.1, 0.1, 0.1}, 15, 0.3}, {{0.0, -1.0, NAN}, 0, 0.0},
    };
    for (const Case& c : cases) {
        // A new Driver for each case, so frames() and time() count from zero.
        Driver d(quiet());
        RefPtr<Scene> scene = Scene::create();
        RefPtr<Ticker> t = Ticker::create();
        scene->addChild(t);
        d.runScene(scene);
        // The platform clock need not start at zero, so only its change is compared with virtual
        // time.
        const double clock0 = d.platform().now();
        int stepped = 0;
        for (double s : c.asks) stepped += d.advance(s);
        EXPECT_EQ(stepped, c.frames);
        EXPECT_EQ(d.frames(), uint64_t(c.frames));
        EXPECT_DOUBLE_EQ(d.time(), c.time);
        EXPECT_EQ(t->ticks, c.frames);
        EXPECT_NEAR(t->seconds, c.time, 1e-4);
        EXPECT_NEAR(d.platform().now() - clock0, c.time, 1e-6) << "the clock follows virtual time";
    }
}

TEST(Driver, ActionsRunInVirtualTime) {
    Driver d(quiet());
    RefPtr<Scene> scene = Scene::create();
    RefPtr<Sprite> s = Sprite::createWithTexture(solid(10, 10, {255, 255, 255, 255}, "w"));
    s->setPosition(0, 0);
    s->runAction(act::moveBy(1.0f, Vec2(100, 0)));
    scene->addChild(s);
    d.runScene(scene);
    d.advance(0.5);
    // Half of the one-second move is 50 points. One frame moves the sprite 2 points, so the
    // tolerance of 2.5 allows the action to be about a frame off.
    EXPECT_NEAR(s->getPositionX(), 50, 2.5);
    EXPECT_EQ(s->getNumberOfRunningActions(), 1);
    d.advance(0.6);
    // 1.1 s in total is past the end of the action: the sprite must stop at exactly 100 without
    // overshooting, and the finished action must be gone.
    EXPECT_FLOAT_EQ(s->getPositionX(), 100);
    EXPECT_EQ(s->getNumberOfRunningActions(), 0);
}

// Touch events in order of arrival: 'b' for began, 'm' for moved, 'e' for ended, each with its
// place in design points.
struct Seen {
    std::vector<std::pair<char, Vec2>> events;
};

// Adds a sprite to the scene with a touch listener that records into `seen`. The callbacks hold
// `seen` by reference and the sprite as a raw pointer, so both must stay alive for as long as
// touches are sent.
RefPtr<Sprite> listenedSprite(Scene* scene, Seen& seen, Vec2 pos, Size size) {
    RefPtr<Sprite> s = Sprite::createWithTexture(
        solid(int(size.width), int(size.height), {255, 255, 255, 255}, "target"));
    s->setPosition(pos);
    scene->addChild(s);
    auto l = TouchListener::create();
    l->setSwallowTouches(true);
    Sprite* raw = s.get();
    l->onTouchBegan = [&seen, raw](Touch& t) {
        const Vec2 p = raw->convertToNodeSpace(t.getLocation());
        const Size cs = raw->getContentSize();
        // The hit test runs in the sprite's own space, where its box starts at (0,0). For the
        // 120x80 sprite, a touch 10 right of and 5 below its centre lands at (70, 35), which is
        // inside. Returning false leaves the touch unclaimed, so neither this event nor the later
        // ones of that touch are recorded.
        if (!Rect(0, 0, cs.width, cs.height).containsPoint(p)) return false;
        seen.events.push_back({'b', t.getLocation()});
        return true;
    };
    l->onTouchMoved = [&seen](Touch& t) { seen.events.push_back({'m', t.getLocation()}); };
    l->onTouchEnded = [&seen](Touch& t) { seen.events.push_back({'e', t.getLocation()}); };
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(l, raw);
    return s;
}

// The parameter is the frame height in pixels; the width stays 1334.
class DriverScreens : public ::testing::TestWithParam<int> {};

TEST_P(DriverScreens, TapAndDragReachAListenerInDesignPoints) {
    const int h = GetParam();
    Driver d(quiet(1334, h));
    const Size vs = Stage::instance().getVisibleSize();
    EXPECT_FLOAT_EQ(vs.width, 1334);
    EXPECT_NEAR(vs.height, float(h), 0.01f) << "a 1334-wide frame shows design points 1:1";
    RefPtr<Scene> scene = Scene::create();
    Seen seen;
    // Near the top edge, which moves with the screen height.
    const Vec2 pos(1000, vs.height - 100);
    RefPtr<Sprite> s = listenedSprite(scene.get(), seen, pos, Size(120, 80));
    d.runScene(scene);
    d.advance(0.02);

    // Counted from here because the advance above has already stepped a frame.
    const uint64_t f0 = d.frames();
    d.tap(pos.x + 10, pos.y - 5);
    EXPECT_EQ(d.frames(), f0 + 1) << "tap spans one frame";
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[0].first, 'b');
    EXPECT_EQ(seen.events[0].second, Vec2(pos.x + 10, pos.y - 5));
    EXPECT_EQ(seen.events[1].first, 'e');

    // Emptied so that the next check sees only what the second tap causes.
    seen.events.clear();
    d.tap(100, 100);  // outside: nobody claims
    EXPECT_TRUE(seen.events.empty());

    d.drag(pos, Vec2(200, 150), 0.1);
    // 0.1 s is 5 frames of 0.02 s, so index 0 is the begin, 1 to 5 are the moves and 6 is the end.
    // The last move already reaches the target, and the end repeats that place.
    ASSERT_EQ(seen.events.size(), 7u) << "began, a move for each of 5 frames, ended";
    EXPECT_EQ(seen.events.front().second, pos);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(seen.events[i].first, 'm');
    EXPECT_EQ(seen.events[5].second, Vec2(200, 150));
    EXPECT_EQ(seen.events[6].first, 'e');
    EXPECT_EQ(seen.events[6].second, Vec2(200, 150));
    // Index 3 is the third move, so the drag has covered 3/5 of its way: x = 1000 + (200 - 1000) *
    // 0.6 = 520.
    const Vec2 mid = seen.events[3].second;  // after 3 of 5 frames
    EXPECT_NEAR(mid.x, pos.x + (200 - pos.x) * 0.6f, 0.01f);

    // The window maps mouse pixels through the view; at other widths it scales.
    d.setFrameSize(667, h / 2);
    // The frame is now half as wide, so each pixel covers two design points and 333.5 becomes 667.
    // Pixel rows count down from the top while design y counts up from the bottom, so row 0 maps
    // to the full visible height.
    const Vec2 back = Stage::instance().getView()->pixelToDesign(Vec2(333.5f, 0));
    EXPECT_NEAR(back.x, 667, 0.01f);
    EXPECT_NEAR(back.y, Stage::instance().getVisibleSize().height, 0.5f);
}

// Heights below, at and above the 750 default, so the visible height changes while the width stays
// fixed.
INSTANTIATE_TEST_SUITE_P(Heights, DriverScreens, ::testing::Values(616, 750, 1000));

TEST(Driver, TreeBoxesMatchTheRenderedPixels) {
    Driver d(quiet(1334, 750));
    RefPtr<Scene> scene = Scene::create();
    RefPtr<Node> parent = Node::create();
    parent->setPosition(300, 200);
    parent->setScale(1.5f);
    scene->addChild(parent);
    RefPtr<Sprite> s = Sprite::createWithTexture(solid(100, 60, {255, 0, 0, 255}, "red.png"));
    s->setName("red");
    s->setPosition(200, 100);
    s->setScale(2.0f, 1.0f);
    parent->addChild(s);
    d.runScene(scene);
    d.advance(0.02);

    Node* found = d.find("red");
    ASSERT_EQ(found, s.get());
    const Value node = Driver::nodeTree(found);
    // The box is left, bottom, width and height in screen design points, with the scales of the
    // node and its parent applied. Here that is 450, 305, 300 and 90. The reference points into
    // `node`, which must outlive it.
    const ValueVector& box = node["box"].asVector();
    ASSERT_EQ(box.size(), 4u);
    // parent: (300,200) scale 1.5; sprite at (200,100) in parent, 200x60 after its own scale.
    EXPECT_FLOAT_EQ(box[0].asFloat(), 300 + 1.5f * (200 - 100));
    EXPECT_FLOAT_EQ(box[1].asFloat(), 200 + 1.5f * (100 - 30));
    EXPECT_FLOAT_EQ(box[2].asFloat(), 300);
    EXPECT_FLOAT_EQ(box[3].asFloat(), 90);
    // x and y are also given on the screen, not relative to the parent: the sprite's own (200,
    // 100) becomes (600, 350).
    EXPECT_FLOAT_EQ(node["x"].asFloat(), 300 + 1.5f * 200);
    EXPECT_FLOAT_EQ(node["y"].asFloat(), 200 + 1.5f * 100);

    const std::string path = "/tmp/ap-driver-tree-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(d.renderPng(path));
    rendertest::Image img;
    ASSERT_TRUE(rendertest::loadPng(path, img));
    // Removed as soon as it is loaded, so a failing check below leaves no file behind.
    unlink(path.c_str());
    int x0, y0, x1, y1;
    img.litBox(x0, y0, x1, y1);
    EXPECT_NEAR(x0, box[0].asFloat(), 1);
    EXPECT_NEAR(x1, box[0].asFloat() + box[2].asFloat(), 1);
    // Image rows count from the top, so they are flipped before comparing. The sprite's lower edge
    // lies near row 445, and 750 - 445 = 305 is the bottom of the box.
    EXPECT_NEAR(750 - y1, box[1].asFloat(), 1);
    EXPECT_NEAR(750 - y0, box[1].asFloat() + box[3].asFloat(), 1);
}

// Without a window nothing draws but a screenshot, so a picture's decoded copy goes after the
// frame that loaded it (a sheet's stays: it is loaded ahead for many sprites); a screenshot
// decodes again what it shows and draws the same pixels.
TEST(Driver, WithoutAWindowDecodedCopiesGoAndAScreenshotDecodesThemAgain) {
    const std::string dir = "/tmp/ap-driver-release-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    RefPtr<Texture> red = solid(100, 60, {255, 0, 0, 255}, "");
    // The surface uses the texture's pixels in place without copying them, so `red` must live
    // until the surface is freed. The pitch of 400 is 100 pixels of 4 bytes, and the const_cast is
    // there only because SDL takes a non-const pointer.
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(red->pixels().data()), 100, 60, 32, 400, SDL_PIXELFORMAT_RGBA32);
    ASSERT_EQ(IMG_SavePNG(surf, (dir + "/red.png").c_str()), 0);
    // The same picture is saved twice: one copy is loaded directly by a sprite, the other through
    // a sheet, which is the difference under test.
    ASSERT_EQ(IMG_SavePNG(surf, (dir + "/sheet.png").c_str()), 0);
    SDL_FreeSurface(surf);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the Driver reads it.
    std::ofstream(dir + "/sheet.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>frames</key><dict><key>a.png</key><dict><key>frame</key><string>{{0,0},{10,"
           "10}}</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
           "<key>sourceSize</key><string>{10,10}</string></dict></dict><key>metadata</key>"
           "<dict><key>format</key><integer>2</integer><key>textureFileName</key><string>"
           "sheet.png</string></dict></dict></plist>";
    DriverOptions o = quiet(1334, 750);
    o.assetsDir = dir;
    o.releaseDecodedPictures = true;
    {
        Driver d(o);
        ASSERT_TRUE(FrameCache::instance().addSpriteFramesWithFile("sheet.plist"));
        RefPtr<Scene> scene = Scene::create();
        RefPtr<Sprite> s = Sprite::create("red.png");
        ASSERT_TRUE(s);
        s->setPosition(400, 300);
        scene->addChild(s);
        d.runScene(scene);
        d.advance(0.02);
        // A raw pointer is enough because the cache still holds the texture.
        Texture* tex = TextureCache::instance().getTextureForKey("red.png").get();
        ASSERT_NE(tex, nullptr);
        // Only the pixels go; the size must remain, since layout still depends on it.
        EXPECT_FALSE(tex->hasPixels());
        EXPECT_EQ(tex->width(), 100);
        EXPECT_TRUE(TextureCache::instance().getTextureForKey("sheet.png")->hasPixels());

        const std::string path = dir + "/shot.png";
        // Drawing now needs red.png decoded once more from the assets folder, so the folder must
        // still exist here.
        ASSERT_TRUE(d.renderPng(path));
        rendertest::Image img;
        ASSERT_TRUE(rendertest::loadPng(path, img));
        int x0, y0, x1, y1;
        img.litBox(x0, y0, x1, y1);
        EXPECT_NEAR(x1 - x0, 100, 1);
        EXPECT_NEAR(y1 - y0, 60, 1);
        // The middle of the lit box keeps clear of the edges, where the box may be off by a pixel.
        const auto px = img.at((x0 + x1) / 2, (y0 + y1) / 2);
        EXPECT_EQ(px.r, 255);
        EXPECT_EQ(px.g, 0);
        FrameCache::instance().removeSpriteFramesFromFile("sheet.plist");
    }
    std::filesystem::remove_all(dir);
}

TEST(Driver, TreeHasTheProtocolFields) {
    Driver d(quiet());
    RefPtr<Scene> scene = Scene::create();
    RefPtr<Sprite> tex = Sprite::createWithTexture(solid(8, 8, {1, 2, 3, 255}, "pic.png"));
    tex->setTag(7);
    tex->setName("pic");
    tex->setRotation(30);
    tex->setOpacity(100);
    tex->setVisible(false);
    // An endless action is certain to be still running when the tree is read, which makes the
    // "running" count 1.
    tex->runAction(act::repeatForever(act::rotateBy(1, 90)));
    scene->addChild(tex, 4);
    // Registers a frame that covers only a quarter of its texture, so the tree has to name the
    // frame and not the sheet behind it.
    FrameCache::instance().addSpriteFrame(
        SpriteFrame::create(solid(16, 16, {9, 9, 9, 255}, "sheet.png"), Rect(0, 0, 8, 8)),
        "cat.png");
    RefPtr<Sprite> framed = Sprite::createWithSpriteFrameName("cat.png");
    ASSERT_TRUE(framed);
    scene->addChild(framed);
    // The label may come back null, so every check on it further down depends on it having been
    // made.
    RefPtr<Label> label = Label::createWithSystemFont("Hello", "DejaVu Sans", 20);
    if (label) scene->addChild(label);
    d.runScene(scene);
    d.advance(0.02);

    const Value tree = d.tree();
    // Keys that each node must carry, even a leaf with no children. The only others allowed are
    // frame, texture and text.
    const std::set<std::string> always = {"type",     "name",    "tag",     "x",       "y",
                                          "box",      "z",       "visible", "opacity", "scale",
                                          "rotation", "running", "children"};
    // Walks the tree and checks both ways: no required key is missing and no unknown key appears.
    // It is a std::function because the lambda has to call itself by name.
    std::function<void(const Value&)> check = [&](const Value& n) {
        for (const std::string& k : always) EXPECT_TRUE(n.has(k)) << k;
        for (const auto& [k, v] : n.asMap()) {
            EXPECT_TRUE(always.count(k) || k == "frame" || k == "texture" || k == "text") << k;
        }
        for (const Value& c : n["children"].asVector()) check(c);
    };
    check(tree);
    EXPECT_EQ(tree["type"].asString(), "Scene");
    const ValueVector& kids = tree["children"].asVector();
    ASSERT_GE(kids.size(), 2u);
    // These point into `tree`, which lives to the end of the test.
    const Value* pic = nullptr;
    const Value* cat = nullptr;
    const Value* text = nullptr;
    for (const Value& k : kids) {
        if (k["name"].asString() == "pic") pic = &k;
        if (k["frame"].asString() == "cat.png") cat = &k;
        if (k.has("text")) text = &k;
    }
    ASSERT_TRUE(pic && cat);
    EXPECT_EQ((*pic)["type"].asString(), "Sprite");
    EXPECT_EQ((*pic)["tag"].asInt(), 7);
    EXPECT_EQ((*pic)["z"].asInt(), 4);
    EXPECT_EQ((*pic)["visible"].asBool(), false);
    EXPECT_EQ((*pic)["opacity"].asInt(), 100);
    EXPECT_EQ((*pic)["running"].asInt(), 1);
    EXPECT_EQ((*pic)["texture"].asString(), "pic.png");
    // A sprite made from a texture reports "texture" and one made from a named frame reports
    // "frame", never both here.
    EXPECT_FALSE(pic->has("frame"));
    EXPECT_FALSE(cat->has("texture"));
    if (label) {
        ASSERT_TRUE(text);
        EXPECT_EQ((*text)["text"].asString(), "Hello");
        EXPECT_EQ((*text)["type"].asString(), "Label");
    }
    // The JSON form is one line that reads back as the same tree.
    const std::string json = toJson(tree);
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_EQ(Files::valueFromJson(json)["children"].asVector().size(), kids.size());
}

// A minimal application that records its callbacks. It starts a scene at launch, and stops and
// restarts the stage's loop as the application goes to the background and returns.
class Hooks : public Application {
  public:
    bool applicationDidFinishLaunching() override {
        ++launched;
        Stage::instance().runWithScene(Scene::create());
        return true;
    }
    void applicationDidEnterBackground() override {
        events.push_back("background");
        Stage::instance().stopAnimation();
    }
    void applicationWillEnterForeground() override {
        events.push_back("foreground");
        Stage::instance().startAnimation();
    }
    int launched = 0;
    std::vector<std::string> events;
};

TEST(Driver, LaunchKeysAndApplicationHooks) {
    Driver d(quiet());
    auto app = std::make_unique<Hooks>();
    // Taken before the move, since `app` is empty afterwards.
    Hooks* hooks = app.get();
    ASSERT_TRUE(d.launch(std::move(app)));
    EXPECT_EQ(hooks->launched, 1);
    ASSERT_TRUE(d.runningScene());

    std::vector<std::pair<KeyCode, bool>> keys;
    auto kl = KeyListener::create();
    kl->onKeyPressed = [&](KeyCode k) { keys.push_back({k, true}); };
    kl->onKeyReleased = [&](KeyCode k) { keys.push_back({k, false}); };
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(kl, d.runningScene());
    // One call delivers both the press and the release; no advance is needed in between.
    d.pressKey(KeyCode::Back);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], std::make_pair(KeyCode::Back, true));
    EXPECT_EQ(keys[1], std::make_pair(KeyCode::Back, false));

    RefPtr<Ticker> t = Ticker::create();
    d.runningScene()->addChild(t);
    d.appEvent(Driver::AppEvent::Background);
    d.advance(0.2);
    EXPECT_EQ(t->ticks, 0) << "the stopped loop steps nothing";
    d.appEvent(Driver::AppEvent::Foreground);
    d.advance(0.2);
    // 0.2 s is 10 frames. The 0.2 s asked for while the loop was stopped is not made up later, or
    // there would be 20 ticks.
    EXPECT_EQ(t->ticks, 10);
    EXPECT_EQ(hooks->events, (std::vector<std::string>{"background", "foreground"}));
}

TEST(Driver, AudioLogAndPreferencesAreReadBack) {
    const std::string assets = "/tmp/ap-driver-assets-" + std::to_string(getpid());
    std::filesystem::create_directories(assets + "/Music");
    // Playing only has to find the file: the id is valid and the call is recorded although the
    // content is no real audio.
    std::ofstream(assets + "/Music/click.mp3") << "not really audio";
    DriverOptions o = quiet();
    o.assetsDir = assets;
    {
        Driver d(o);
        d.runScene(Scene::create());
        // Moves virtual time off zero, so the time stamped on the first call can be told from an
        // unset one.
        d.advance(0.5);
        const int id = Audio::play("Music/click.mp3", false, 0.5f);
        EXPECT_NE(id, Audio::kInvalidId);
        EXPECT_EQ(Audio::play("Music/missing.mp3"), Audio::kInvalidId);
        d.advance(0.1);
        Audio::stopAll();
        const std::vector<AudioCall> calls = d.audioCalls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].kind, "play");
        EXPECT_EQ(calls[0].file, "Music/click.mp3");
        EXPECT_FLOAT_EQ(calls[0].volume, 0.5f);
        EXPECT_DOUBLE_EQ(calls[0].time, 0.5);
        // A play that failed is recorded as well, with id -1, which is why three calls are listed
        // and not two.
        EXPECT_EQ(calls[1].id, -1);
        EXPECT_EQ(calls[2].kind, "stopAll");
        EXPECT_DOUBLE_EQ(calls[2].time, 0.6);
        // Asking hands the calls over and empties the list, so a second ask without new calls
        // returns nothing.
        EXPECT_TRUE(d.audioCalls().empty()) << "since the last ask";

        // Drops the lines gathered so far, so the next ask returns only the one logged below.
        d.logLines();
        log("hello %d", 42);
        const auto lines = d.logLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "hello 42");
        EXPECT_TRUE(d.logLines().empty());
        // The missing file was logged before the lines were taken by logLines(), yet it is still
        // found: taking them does not remove them from the kept log that logContains() searches.
        EXPECT_TRUE(d.logContains("missing.mp3"));
        // A long session keeps only the newest lines, in order.
        for (size_t i = 0; i < Driver::kMaxKeptLogLines * 2; ++i) log("line %zu", i);
        EXPECT_LE(d.allLogLines().size(), Driver::kMaxKeptLogLines);
        EXPECT_LE(d.logLines().size(), Driver::kMaxKeptLogLines);
        // Twice the limit was logged, so the newest line, numbered 2 * kMaxKeptLogLines - 1, must
        // have survived while the oldest made room.
        EXPECT_EQ(d.allLogLines().back(),
                  "line " + std::to_string(Driver::kMaxKeptLogLines * 2 - 1));

        d.prefs().setInt("LEVEL", 3);
        EXPECT_TRUE(d.prefs().flush());
        // dataDir() ends with a separator, so file names can be appended directly.
        EXPECT_TRUE(std::filesystem::exists(d.dataDir() + "UserDefault.json"));
        EXPECT_EQ(Files::instance().writablePath(), d.dataDir());
    }
    std::filesystem::remove_all(assets);
}

TEST(Driver, EachDriverStartsFromACleanStage) {
    // Kept outside the block, because the folder is checked after its Driver has gone.
    std::string dir;
    {
        Driver d(quiet());
        dir = d.dataDir();
        d.runScene(Scene::create());
        d.prefs().setBool("dirty", true);
        TextureCache::instance().addTexture("t", solid(2, 2, {}, "t"));
        EXPECT_TRUE(std::filesystem::exists(dir));
    }
    EXPECT_FALSE(std::filesystem::exists(dir)) << "the temporary data folder goes";
    Driver d(quiet());
    // The first Driver left a scene, a preference and a cached texture behind; none of them may be
    // visible to the second.
    EXPECT_EQ(d.runningScene(), nullptr);
    EXPECT_FALSE(d.prefs().has("dirty"));
    EXPECT_EQ(TextureCache::instance().textureCount(), 0u);
    EXPECT_EQ(d.find("anything"), nullptr);
    // With no scene running, the tree is a null value and find() returns nullptr, so callers need
    // no special case before the first scene.
    EXPECT_TRUE(d.tree().isNull());
}

TEST(JsonText, WritesShortNumbersAndEscapes) {
    // As a double, 0.3f is about 0.3000000119, so a float has to be written with float precision
    // to come out as 0.3.
    EXPECT_EQ(toJson(Value(0.3f)), "0.3");
    // Whole floats keep their ".0", which tells them from integers such as the 1 in the array
    // below.
    EXPECT_EQ(toJson(Value(1.0f)), "1.0");
    EXPECT_EQ(toJson(Value(12.14)), "12.14");
    // JSON has no way to write NaN, so it becomes null and the text stays valid.
    EXPECT_EQ(toJson(Value(NAN)), "null");
    EXPECT_EQ(toJson(Value(ValueMap{{"a", Value("x\"\n")}, {"b", Value(ValueVector{1, true})}})),
              "{\"a\":\"x\\\"\\n\",\"b\":[1,true]}");
}

}  // namespace
