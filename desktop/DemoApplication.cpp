/*
 * Paints its pictures pixel by pixel, arranges them in a scene with looping actions and one
 * draggable sprite, and ties that scene to the application's life cycle. Launching sets the design
 * resolution first, because createScene() places everything by the visible size and origin it
 * reads from the stage. Going to the background stops the animation and the sound, and coming back
 * restarts both.
 */
#include "desktop/DemoApplication.h"

#include <cmath>

#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"

namespace desktop {

using namespace engine;

namespace {

// A disc with a radial gradient from `inner` to `outer` and a soft edge.
RefPtr<Texture> disc(int size, Color3B inner, Color3B outer, const std::string& name) {
    // Four bytes per pixel, red, green, blue, alpha. The cast comes first so that the product is
    // computed in size_t and not in int.
    std::vector<uint8_t> px(size_t(size) * size * 4);
    const float r = size / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Half a pixel is added to measure from the pixel's centre, which keeps the disc
            // symmetric for even sizes.
            const float dx = x + 0.5f - r, dy = y + 0.5f - r;
            const float t = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / r);
            uint8_t* p = &px[(size_t(y) * size + x) * 4];
            // With t held to 0..1 the result stays between the two colours, so the cast cannot
            // overflow even when outer is darker: 140 to 20 gives 80 at t = 0.5.
            p[0] = uint8_t(inner.r + (outer.r - inner.r) * t);
            p[1] = uint8_t(inner.g + (outer.g - inner.g) * t);
            p[2] = uint8_t(inner.b + (outer.b - inner.b) * t);
            // Opacity falls from full to zero over the outermost two pixels. For size 200, r is
            // 100: at distance 98 the factor is 1, at 99 it is about 0.5, and from 100 on, corners
            // included, it is 0.
            p[3] = uint8_t(255 * std::clamp((1.0f - t) * r / 2.0f, 0.0f, 1.0f));
        }
    }
    return Texture::createFromPixels(size, size, std::move(px), name);
}

// A square with a diagonal gradient and a darker frame.
RefPtr<Texture> tile(int size, Color3B a, Color3B b, const std::string& name) {
    std::vector<uint8_t> px(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Runs from 0 at the first pixel to 1 at the last: for size 180 the divisor is 358,
            // which is 179 + 179. The size must be at least 2, or the divisor is zero.
            const float t = float(x + y) / float(2 * size - 2);
            const bool frame = x < 6 || y < 6 || x >= size - 6 || y >= size - 6;
            const float k = frame ? 0.6f : 1.0f;
            uint8_t* p = &px[(size_t(y) * size + x) * 4];
            p[0] = uint8_t((a.r + (b.r - a.r) * t) * k);
            p[1] = uint8_t((a.g + (b.g - a.g) * t) * k);
            p[2] = uint8_t((a.b + (b.b - a.b) * t) * k);
            p[3] = 255;
        }
    }
    return Texture::createFromPixels(size, size, std::move(px), name);
}

}  // namespace

RefPtr<Scene> DemoApplication::createScene() {
    RefPtr<Scene> scene = Scene::create();
    const Size vs = Stage::instance().getVisibleSize();
    const Vec2 vo = Stage::instance().getVisibleOrigin();

    RefPtr<ColorLayer> bg = ColorLayer::create(Color4B(34, 78, 120, 255), vs.width, vs.height);
    bg->setPosition(vo);
    bg->setName("background");
    scene->addChild(bg, -10);

    RefPtr<Sprite> spinner = Sprite::createWithTexture(
        tile(180, Color3B(250, 190, 60), Color3B(230, 80, 40), "demo/tile.png"));
    spinner->setName("spinner");
    spinner->setPosition(vo.x + vs.width * 0.25f, vo.y + vs.height * 0.5f);
    // A whole turn per round, so the repeat shows no jump.
    spinner->runAction(act::repeatForever(act::rotateBy(6.0f, 360.0f)));
    scene->addChild(spinner, 1);

    RefPtr<Sprite> pulse = Sprite::createWithTexture(
        disc(200, Color3B(140, 240, 140), Color3B(20, 120, 60), "demo/disc.png"));
    pulse->setName("pulse");
    pulse->setPosition(vo.x + vs.width * 0.75f, vo.y + vs.height * 0.5f);
    pulse->runAction(act::repeatForever(
        act::sequence({act::ease(act::scaleTo(0.8f, 1.2f), Ease::sineInOut()),
                       act::ease(act::scaleTo(0.8f, 1.0f), Ease::sineInOut())})));
    scene->addChild(pulse, 1);

    RefPtr<Sprite> glow = Sprite::createWithTexture(
        disc(260, Color3B(255, 255, 200), Color3B(255, 120, 0), "demo/glow.png"));
    glow->setName("glow");
    glow->setBlendMode(BlendMode::Additive);
    glow->setOpacity(160);
    glow->setPosition(vo.x + vs.width * 0.5f, vo.y + vs.height * 0.3f);
    // The two moves are equal and opposite, so the sprite returns to its start every 3 seconds and
    // does not drift across the screen.
    glow->runAction(
        act::repeatForever(act::sequence({act::moveBy(1.5f, Vec2(vs.width * 0.15f, 0)),
                                          act::moveBy(1.5f, Vec2(-vs.width * 0.15f, 0))})));
    scene->addChild(glow, 2);

    RefPtr<Sprite> drag = Sprite::createWithTexture(
        disc(140, Color3B(255, 255, 255), Color3B(200, 60, 200), "demo/drag.png"));
    drag->setName("draggable");
    drag->setPosition(vo.x + vs.width * 0.5f, vo.y + vs.height * 0.62f);
    scene->addChild(drag, 3);
    auto listener = TouchListener::create();
    listener->setSwallowTouches(true);
    Sprite* dragged = drag.get();  // the listener lives no longer than its node
    listener->onTouchBegan = [dragged](Touch& t) {
        // The test runs in the sprite's own space, so it holds wherever the sprite has been
        // dragged. It covers the full square of the picture, transparent corners included.
        const Vec2 p = dragged->convertToNodeSpace(t.getLocation());
        const Size s = dragged->getContentSize();
        if (!Rect(0, 0, s.width, s.height).containsPoint(p)) return false;
        dragged->setScale(1.15f);
        log("demo: picked up at %.1f, %.1f", t.getLocation().x, t.getLocation().y);
        return true;
    };
    listener->onTouchMoved = [dragged](Touch& t) {
        // Adding the movement, instead of jumping to the finger, keeps the spot where the sprite
        // was grabbed under the finger.
        dragged->setPosition(dragged->getPosition() + t.getDelta());
    };
    listener->onTouchEnded = [dragged](Touch& t) {
        dragged->setScale(1.0f);
        log("demo: dropped at %.1f, %.1f", dragged->getPositionX(), dragged->getPositionY());
    };
    // Must follow the assignment above, whose handler it takes over. A cancelled touch thus also
    // brings the scale back from 1.15 to 1.
    listener->onTouchCancelled = listener->onTouchEnded;
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(listener, dragged);

    // Without a label, the scene is still complete and merely has no title.
    if (RefPtr<Label> title =
            Label::createWithSystemFont("Animal Puzzle - engine demo", "DejaVu Sans Bold", 56)) {
        title->setName("title");
        title->setAnchorPoint(Vec2(0.5f, 0.5f));
        title->setPosition(vo.x + vs.width * 0.5f, vo.y + vs.height - 70);
        title->setColor(Color3B(255, 240, 200));
        scene->addChild(title, 5);
    }
    return scene;
}

bool DemoApplication::applicationDidFinishLaunching() {
    Stage& stage = Stage::instance();
    if (View* view = stage.getView()) {
        const Size frame = view->getFrameSize();
        // The width is fixed at 1334 and the height follows the frame's shape: a 1920x1080 frame
        // gives 1334 * 1080 / 1920 = 750.375.
        view->setDesignResolutionSize(1334, 1334 * frame.height / frame.width,
                                      ResolutionPolicy::FixedWidth);
    }
    // 0.02 seconds per frame is 50 frames a second.
    stage.setAnimationInterval(0.02);
    if (!start_.empty()) log("demo: --start %s is for the game; showing the demo", start_.c_str());
    stage.runWithScene(createScene());
    return true;
}

// Undone step by step in applicationWillEnterForeground(); whatever is stopped here has to be
// restarted there.
void DemoApplication::applicationDidEnterBackground() {
    Stage::instance().stopAnimation();
    Audio::pauseAll();
}

void DemoApplication::applicationWillEnterForeground() {
    Stage::instance().startAnimation();
    Audio::resumeAll();
}

}  // namespace desktop
