#pragma once
// The level-end celebration a finished puzzle lays over itself: decorated eggs (Normal, Hard,
// Hardest) or soap bubbles carrying animal balloons (Easy) drift in, sway and rise slowly under
// the host's gravity (0, 15) between two static walls, and crack or pop when tapped. The layer
// never ends by itself and never calls its host back: the host adds it at (0, 0) (z-order 1001
// or 169) and removes it with cleanup when it is done with it.
#include <string>
#include <vector>

#include "engine/events/Events.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/Skeleton.h"

class BallEndGame : public engine::Layer {
  public:
    // Egg variant (startNormal).
    BallEndGame();
    // Bubble variant (startEasy); the argument is not used (the Easy scene passes 1).
    explicit BallEndGame(int easy);
    ~BallEndGame() override;

    // Egg variant, ready to be added to a host scene.
    static engine::RefPtr<BallEndGame> create();
    // Bubble variant.
    static engine::RefPtr<BallEndGame> createEasy();
    static engine::RefPtr<BallEndGame> create(int easy);

    std::string typeName() const override { return "BallEndGame"; }

    void startNormal();
    void startEasy();
    // Entrance paths through the markers of "res/ballEndRoad.csb" (tags 1-3 left, 11-13 right).
    void leftBall(engine::Sprite* item);
    void rightBall(engine::Sprite* item);

    // In the bubble variant every animal sits on its bubble each frame.
    void update(float dt) override;

    // Read-only views for hosts and tests.
    int getItemCount() const { return randomNumBall; }
    bool isEasy() const { return _isEasy; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getItems() const { return _eggs; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getAnimals() const { return _ballsDeal; }
    const std::vector<engine::RefPtr<engine::Skeleton>>& getEggSkeletons() const {
        return _eggSkeletons;
    }
    const std::vector<std::string>& getEggSkins() const { return _eggSkins; }
    engine::Skeleton* getBoomSkeleton() const { return _boomSkeleton.get(); }
    engine::ParticleEmitter* getPopParticle() const { return _popParticle.get(); }
    int getJumpSide() const { return _jumpSide; }

  private:
    // Steps shared by both variants: item count, walls, balloon frame names.
    void commonStart();
    void addEntrancePath(engine::Sprite* item, const int tags[3]);
    // Gives the current item a round body of `radius` that does not turn and meets the other
    // items once its entrance of `entranceSeconds` is over, then fades it and its animal in.
    void dropInCurrentItem(float radius, float entranceSeconds);
    // Where item i starts its entrance on a screen `w` wide.
    engine::Vec2 startPoint(int i, float w) const;
    bool onEggTouchBegan(engine::Sprite* egg, engine::Touch& touch);
    bool onBubbleTouchBegan(engine::Sprite* bubble, engine::Touch& touch);
    static bool hitsContent(engine::Sprite* item, const engine::Touch& touch);

    int _groundHeight = 0;
    int randomNumBall = 0;
    engine::RefPtr<engine::Skeleton> _eggSkeleton;
    std::vector<engine::RefPtr<engine::Skeleton>> _eggSkeletons;
    engine::RefPtr<engine::Skeleton> _boomSkeleton;
    std::vector<std::string> _ballFrameNames;
    std::vector<engine::RefPtr<engine::Sprite>> _ballsDeal;
    std::vector<engine::RefPtr<engine::Sprite>> _eggs;
    engine::RefPtr<engine::TouchListener> _touchListener;
    engine::RefPtr<engine::PhysicsBody> _edgeBody, _groundBody;
    engine::RefPtr<engine::Node> _edgeNode, _groundNode;
    engine::RefPtr<engine::PhysicsBody> _itemBody;
    engine::RefPtr<engine::Sprite> _egg, _ball;
    engine::RefPtr<engine::ParticleEmitter> _popParticle;
    std::string _eggSkin;
    std::vector<std::string> _eggSkins;
    bool _isEasy = false;
    int _jumpSide = 0;
};
