/*
 * Builds scenes and layers as nodes sized to the stage's visible area, and draws a colour layer as
 * one untextured quad. The create functions pair construction with init and return null if either
 * fails. A scene also passes physics steps to its world, if it has one, and its declared pictures
 * to the texture cache.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/TextureCache.h"

namespace engine {

RefPtr<Scene> Scene::create() {
    RefPtr<Scene> s(new (std::nothrow) Scene());
    if (s && s->init()) return s;
    return nullptr;
}

void Scene::setWorld(const RefPtr<SceneWorld>& world, PhysicsWorld* physicsWorld) {
    world_ = world;
    // A null world clears the typed pointer too, since only world_ holds a counted reference.
    physicsWorld_ = world ? physicsWorld : nullptr;
}

Scene::Scene() {
    ignoreAnchor_ = true;
    anchor_ = Vec2(0.5f, 0.5f);
}

Scene::~Scene() = default;

bool Scene::init() {
    setContentSize(services().getVisibleSize());
    return true;
}

void Scene::stepPhysics(float dt) {
    if (world_) world_->step(dt);
}

void Scene::setPictureNeeds(PictureNeeds needs) {
    pictureNeeds_ = std::move(needs);
    // The argument has been moved from by now, so the cache must be given the member.
    TextureCache::instance().sceneMade(pictureNeeds_);
}

RefPtr<Layer> Layer::create() {
    RefPtr<Layer> l(new (std::nothrow) Layer());
    if (l && l->init()) return l;
    return nullptr;
}

Layer::Layer() {
    ignoreAnchor_ = true;
    anchor_ = Vec2(0.5f, 0.5f);
    cascadeOpacity_ = true;
}

bool Layer::init() {
    setContentSize(services().getVisibleSize());
    return true;
}

RefPtr<ColorLayer> ColorLayer::create(const Color4B& color) {
    // No layer exists yet to ask for its services, so the size comes from the installed ones.
    Size s = installedServices().getVisibleSize();
    return create(color, s.width, s.height);
}

RefPtr<ColorLayer> ColorLayer::create(const Color4B& color, float width, float height) {
    RefPtr<ColorLayer> l(new (std::nothrow) ColorLayer());
    if (l && l->initWithColor(color, width, height)) return l;
    return nullptr;
}

bool ColorLayer::initWithColor(const Color4B& color, float width, float height) {
    color_ = Color3B(color.r, color.g, color.b);
    opacity_ = color.a;
    setContentSize(Size(width, height));
    return true;
}

void ColorLayer::draw(DrawList& list, const AffineTransform& world) {
    const Color3B c = getDisplayedColor();
    const uint8_t a = getDisplayedOpacity();
    if (a == 0 || contentSize_.width <= 0 || contentSize_.height <= 0) return;
    const float w = contentSize_.width, h = contentSize_.height;
    // Corners go row by row, not around the edge: a 100 x 50 layer gives (0,0), (100,0), (0,50),
    // (100,50) before the transform.
    const Vec2 p[4] = {world.apply({0, 0}), world.apply({w, 0}), world.apply({0, h}),
                       world.apply({w, h})};
    DrawVertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {p[i].x, p[i].y, 0, 0, c.r, c.g, c.b, a};
    list.addQuad(nullptr, BlendMode::Normal, v);
}

}  // namespace engine
