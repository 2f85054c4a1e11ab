#pragma once
// Scenes, layers and colour layers. A scene fills the visible area; it may carry a physics
// world (stepped by the stage every frame while the scene runs).
#include "engine/scene/DrawList.h"
#include "engine/scene/Node.h"
#include "engine/scene/PictureNeeds.h"

namespace engine {

class PhysicsWorld;

class Scene : public Node {
  public:
    [[nodiscard]] static RefPtr<Scene> create();
    // A scene with a physics world, default gravity (0, -98). Defined in engine/physics.
    [[nodiscard]] static RefPtr<Scene> createWithPhysics();
    Scene();
    ~Scene() override;
    bool init() override;
    PhysicsWorld* getPhysicsWorld() const { return physicsWorld_; }
    // The same world as the scene graph sees it (null without physics).
    SceneWorld* sceneWorld() const { return world_.get(); }
    void setWorld(const RefPtr<SceneWorld>& world, PhysicsWorld* physicsWorld);
    // Called by the stage once per frame with the frame interval.
    virtual void stepPhysics(float dt);
    // The scene's declared pictures (see PictureNeeds). Set before its layers are built: the
    // texture cache starts decoding the first frame's pictures at once.
    void setPictureNeeds(PictureNeeds needs);
    const PictureNeeds& pictureNeeds() const { return pictureNeeds_; }

  protected:
    RefPtr<SceneWorld> world_;
    PhysicsWorld* physicsWorld_ = nullptr;  // world_, typed for engine/physics
    PictureNeeds pictureNeeds_;
};

// A full-screen node placed by its bottom-left corner; cascades opacity.
class Layer : public Node {
  public:
    [[nodiscard]] static RefPtr<Layer> create();
    Layer();
    bool init() override;
};

class ColorLayer : public Layer {
  public:
    [[nodiscard]] static RefPtr<ColorLayer> create(const Color4B& color);
    [[nodiscard]] static RefPtr<ColorLayer> create(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color, float width, float height);
    void draw(DrawList& list, const AffineTransform& world) override;
};

}  // namespace engine
