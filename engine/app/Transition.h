#pragma once
// Scene transitions: wrap the incoming scene and pass the result to Stage::replaceScene.
// During a transition no touch reaches either scene. The outgoing scene gets
// onExitTransitionDidStart/onExit, the incoming one onEnter then onEnterTransitionDidFinish.
#include "engine/scene/Scene.h"

namespace engine {

class TransitionScene : public Scene {
  public:
    enum class Kind { Fade, FadeWhite, ProgressInOut };
    [[nodiscard]] static RefPtr<TransitionScene> create(Kind kind, float duration,
                                                        const RefPtr<Scene>& in, Color3B colour);
    Scene* inScene() const { return in_.get(); }
    Scene* outScene() const { return out_.get(); }
    Kind kind() const { return kind_; }
    float duration() const { return duration_; }
    float progress() const;  // 0..1
    // Used by the stage.
    void start(const RefPtr<Scene>& outgoing);
    void advance(float dt);
    bool finished() const;
    // Ends the effect: the outgoing scene exits and is let go; returns the incoming scene.
    RefPtr<Scene> finish();
    void onExit() override;
    void stepPhysics(float dt) override;
    void visit(DrawList& list, const AffineTransform& parentToWorld, bool parentDirty) override;

  private:
    Kind kind_ = Kind::Fade;
    float duration_ = 0;
    float elapsed_ = 0;
    Color3B colour_;
    RefPtr<Scene> in_, out_;
    bool swapped_ = false;
};

namespace transition {
RefPtr<Scene> fade(float duration, const RefPtr<Scene>& scene);
RefPtr<Scene> fadeWhite(float duration, const RefPtr<Scene>& scene);
RefPtr<Scene> progressInOut(float duration, const RefPtr<Scene>& scene);
}  // namespace transition

}  // namespace engine
