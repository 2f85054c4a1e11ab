/*
 * Runs a timed effect that leads from one scene to another. start() takes the outgoing scene and
 * enters the incoming one, advance() adds up frame time, and visit() draws from progress().
 * finish() then lets the old scene go and hands back the new one. Both effects cover the whole
 * area at the halfway point, which hides the switch between scenes.
 */
#include "engine/app/Transition.h"

#include <algorithm>

#include "engine/app/Stage.h"

namespace engine {

// Gives null for a null scene. A negative duration becomes 0, which progress() reads as complete,
// so the outgoing scene is then not drawn at all.
RefPtr<TransitionScene> TransitionScene::create(Kind kind, float duration, const RefPtr<Scene>& in,
                                                Color3B colour) {
    if (!in) return nullptr;
    RefPtr<TransitionScene> t(new (std::nothrow) TransitionScene());
    if (!t || !t->init()) return nullptr;
    t->kind_ = kind;
    t->duration_ = std::max(0.0f, duration);
    t->in_ = in;
    t->colour_ = colour;
    return t;
}

float TransitionScene::progress() const {
    if (duration_ <= 0) return 1;
    return std::clamp(elapsed_ / duration_, 0.0f, 1.0f);
}

void TransitionScene::start(const RefPtr<Scene>& outgoing) {
    out_ = outgoing;
    elapsed_ = 0;
    swapped_ = false;
    running_ = true;
    // A scene that is already running is not entered twice; otherwise the services are set first,
    // so they are in place when onEnter() runs.
    if (in_ && !in_->isRunning()) {
        in_->setServices(&services());
        in_->onEnter();
    }
}

void TransitionScene::advance(float dt) {
    elapsed_ += dt;
    swapped_ = progress() >= 0.5f;
}

bool TransitionScene::finished() const {
    // The tolerance absorbs rounding in the summed frame times: a duration of 0.5 ends at 0.49995
    // instead of a frame later.
    return elapsed_ >= duration_ - 1e-4f;
}

RefPtr<Scene> TransitionScene::finish() {
    RefPtr<Scene> out = std::move(out_);
    out_ = nullptr;
    if (out && out->isRunning()) {
        out->onExit();
        out->cleanupSubtree();
    }
    out = nullptr;  // released before the new scene takes over
    running_ = false;
    RefPtr<Scene> in = in_;
    if (in) in->onEnterTransitionDidFinish();
    return in;
}

void TransitionScene::onExit() {
    // Both scenes can be running between start() and finish(), so leaving mid-effect has to exit
    // both.
    if (out_ && out_->isRunning()) out_->onExit();
    if (in_ && in_->isRunning()) in_->onExit();
    Scene::onExit();
}

void TransitionScene::stepPhysics(float dt) {
    if (in_) in_->stepPhysics(dt);
}

namespace {

void colourQuad(DrawList& list, float x0, float y0, float x1, float y1, Color3B c, uint8_t a) {
    // Dropping empty quads lets visit() pass its bars unchecked, such as the four of no thickness
    // at progress 0.
    if (x1 <= x0 || y1 <= y0 || a == 0) return;
    DrawVertex v[4] = {{x0, y0, 0, 0, c.r, c.g, c.b, a},
                       {x1, y0, 0, 0, c.r, c.g, c.b, a},
                       {x0, y1, 0, 0, c.r, c.g, c.b, a},
                       {x1, y1, 0, 0, c.r, c.g, c.b, a}};
    list.addQuad(nullptr, BlendMode::Normal, v);
}

}  // namespace

void TransitionScene::visit(DrawList& list, const AffineTransform& parentToWorld,
                            bool parentDirty) {
    const float p = progress();
    // The effect covers the area the transition was made for, the incoming scene's; an
    // outgoing scene laid out for another shape is fitted into it, centred.
    const Size vs = getContentSize();
    const Vec2 o(0, 0);
    Scene* shown = p < 0.5f ? out_.get() : in_.get();
    if (shown) {
        const AffineTransform fit = fitInto(shown->getContentSize(), vs);
        shown->visit(list, parentToWorld.concat(fit), parentDirty);
    }
    if (kind_ == Kind::ProgressInOut) {
        // A black frame closes over the old scene, then opens on the new one.
        const float open = p < 0.5f ? 1 - p * 2 : (p - 0.5f) * 2;
        // With an area of 1000 by 600 at progress 0.25, open is 0.5, hw 250 and hh 150, so the
        // hole spans 250 to 750 across and 150 to 450 up.
        const float hw = vs.width * open / 2, hh = vs.height * open / 2;
        const float cx = o.x + vs.width / 2, cy = o.y + vs.height / 2;
        const float x0 = o.x, y0 = o.y, x1 = o.x + vs.width, y1 = o.y + vs.height;
        colourQuad(list, x0, y0, x1, cy - hh, colour_, 255);
        colourQuad(list, x0, cy + hh, x1, y1, colour_, 255);
        colourQuad(list, x0, cy - hh, cx - hw, cy + hh, colour_, 255);
        colourQuad(list, cx + hw, cy - hh, x1, cy + hh, colour_, 255);
    } else {
        // Through the colour: it covers the old scene, then uncovers the new one.
        const float cover = p < 0.5f ? p * 2 : (1 - p) * 2;
        // Adding 0.5 rounds to nearest: progress 0.25 gives cover 0.5 and alpha 128.
        colourQuad(list, o.x, o.y, o.x + vs.width, o.y + vs.height, colour_,
                   static_cast<uint8_t>(std::clamp(cover * 255.0f + 0.5f, 0.0f, 255.0f)));
    }
}

namespace transition {
RefPtr<Scene> fade(float duration, const RefPtr<Scene>& scene) {
    return TransitionScene::create(TransitionScene::Kind::Fade, duration, scene, Color3B::black());
}
// visit() draws both fades alike; only the colour differs.
RefPtr<Scene> fadeWhite(float duration, const RefPtr<Scene>& scene) {
    return TransitionScene::create(TransitionScene::Kind::FadeWhite, duration, scene,
                                   Color3B::white());
}
RefPtr<Scene> progressInOut(float duration, const RefPtr<Scene>& scene) {
    return TransitionScene::create(TransitionScene::Kind::ProgressInOut, duration, scene,
                                   Color3B::black());
}
}  // namespace transition

}  // namespace engine
