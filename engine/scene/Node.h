#pragma once
// The scene-graph node. A parent owns its children (RefPtr); a child knows its parent by a raw
// pointer that the parent clears when it lets go. Geometry: points, origin bottom-left, y up;
// position is where the anchor point sits in the parent's space; rotation is clockwise in
// degrees; the content box is (0, 0, width, height) in the node's own space.
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/scene/NodeServices.h"

namespace engine {

class Action;
class DrawList;
class PhysicsBody;
class Scene;
struct Touch;

// Allocation and set-up in one call: `static RefPtr<T> create()` that runs init() and gives
// null when it fails.
#define AP_CREATE_FUNC(T)                               \
    [[nodiscard]] static ::engine::RefPtr<T> create() { \
        ::engine::RefPtr<T> p(new (std::nothrow) T());  \
        if (p && p->init()) return p;                   \
        return nullptr;                                 \
    }

class Node : public Ref {
  public:
    [[nodiscard]] static RefPtr<Node> create();
    Node();
    ~Node() override;
    virtual bool init() { return true; }

    // Class name shown by the automation tree: the engine class, or the game class.
    virtual std::string typeName() const;

    // --- hierarchy -------------------------------------------------------------------------
    void addChild(const RefPtr<Node>& child);
    void addChild(const RefPtr<Node>& child, int localZOrder);
    void addChild(const RefPtr<Node>& child, int localZOrder, int tag);
    void addChild(const RefPtr<Node>& child, int localZOrder, const std::string& name);
    // Removing stops the child's actions, schedules and listeners (cleanup), as in most engines.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* getParent() const { return parent_; }
    // Children sorted by local z-order, then insertion order (stable).
    const std::vector<RefPtr<Node>>& getChildren() const;
    int getChildrenCount() const { return static_cast<int>(children_.size()); }
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    template <typename T>
    T* getChildByTag(int tag) const {
        return dynamic_cast<T*>(getChildByTag(tag));
    }
    // The scene this node is in (walks up), or null.
    Scene* getScene() const;

    // --- properties ------------------------------------------------------------------------
    void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setAnchorPoint(const Vec2& a);
    const Vec2& getAnchorPoint() const { return anchor_; }
    // Anchor in points: anchor * content size.
    Vec2 getAnchorPointInPoints() const;
    // When true the node is placed by its bottom-left corner whatever its anchor (layers).
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }
    void setScale(float s);
    void setScale(float sx, float sy);
    void setScaleX(float sx);
    void setScaleY(float sy);
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    virtual void setContentSize(const Size& s);
    const Size& getContentSize() const { return contentSize_; }
    void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& n) { name_ = n; }
    const std::string& getName() const { return name_; }
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }

    // Opacity 0-255. Displayed opacity multiplies the parent's displayed opacity when the
    // parent cascades (off by default for plain nodes, on for layers, as usual).
    virtual void setOpacity(uint8_t o);
    uint8_t getOpacity() const { return opacity_; }
    uint8_t getDisplayedOpacity() const;
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    virtual void setColor(const Color3B& c);
    const Color3B& getColor() const { return color_; }
    Color3B getDisplayedColor() const;
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // --- geometry --------------------------------------------------------------------------
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& world) const;
    Vec2 convertToWorldSpace(const Vec2& local) const;
    // Relative to the anchor point instead of the bottom-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& world) const;
    Vec2 convertToWorldSpaceAR(const Vec2& local) const;
    // Defined in engine/events, which knows the touch.
    Vec2 convertTouchToNodeSpace(const Touch& touch) const;
    // The content box transformed into the parent's space (axis-aligned bounds).
    Rect getBoundingBox() const;
    // The content box in world space (axis-aligned bounds).
    Rect getWorldBoundingBox() const;

    // --- life on the stage -----------------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    bool isRunning() const { return running_; }
    // Stops actions, schedules and listeners of this node (not its children).
    virtual void cleanup();

    // --- per-frame update and timers -------------------------------------------------------
    virtual void update(float dt) {}
    // update(dt) every frame while running (and while scheduled); priority orders updates.
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    // Calls fn every `interval` seconds (0 = every frame), `repeat` extra times (-1 forever),
    // after `delay`. A key names the timer for unschedule.
    void schedule(std::function<void(float)> fn, float interval, const std::string& key);
    void schedule(std::function<void(float)> fn, float interval, int repeat, float delay,
                  const std::string& key);
    void scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

    // --- actions ---------------------------------------------------------------------------
    Action* runAction(const RefPtr<Action>& action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    int getNumberOfRunningActions() const;
    // Pauses/resumes this node's actions, timers and listeners.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }

    // --- physics ---------------------------------------------------------------------------
    // Defined in engine/physics, which knows the body's type; the work is setBody's.
    void setPhysicsBody(const RefPtr<PhysicsBody>& body);
    PhysicsBody* getPhysicsBody() const { return physicsBody_; }
    // The body as the scene graph keeps it, and the same body as physics knows it.
    void setBody(const RefPtr<NodeBody>& body, PhysicsBody* physicsBody);

    // --- stage -----------------------------------------------------------------------------
    // The services of the scene this node entered, or the installed stage's before that.
    NodeServices& services() const;
    // The installed stage's services (a stand-in that keeps nothing when there is no stage).
    static NodeServices& installedServices();
    // The stage gives its services to a scene it runs; children take their parent's.
    void setServices(NodeServices* services) { services_ = services; }

    // --- drawing ---------------------------------------------------------------------------
    // Appends this node and its visible children to the list, in draw order.
    virtual void visit(DrawList& list, const AffineTransform& parentToWorld, bool parentDirty);
    // Draws this node only. `world` maps content space to world (design) space.
    virtual void draw(DrawList& list, const AffineTransform& world) {}

    // Order of the node in the last global draw order walk (used by touch priority).
    int globalOrder() const { return globalOrder_; }
    void setGlobalOrder(int o) { globalOrder_ = o; }
    // Insertion counter among siblings (stable z sort).
    unsigned orderOfArrival() const { return orderOfArrival_; }
    // Bumped whenever any node is added, removed or reordered (touch priority re-sorts then).
    static unsigned sceneGraphVersion() { return graphVersion_; }
    // cleanup() of this node and of every node below it.
    void cleanupSubtree();

  protected:
    void sortChildrenIfNeeded() const;
    void setRunningRecursive(bool running);
    void markTransformDirty();
    void markWorldDirty();
    // Actions and timers run only while the node is on the stage and not paused.
    void applyPauseState();

    Node* parent_ = nullptr;
    mutable std::vector<RefPtr<Node>> children_;
    mutable bool childrenDirty_ = false;

    Vec2 position_;
    Vec2 anchor_{0, 0};
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool ignoreAnchor_ = false;
    bool visible_ = true;
    int tag_ = -1;
    std::string name_;
    int localZOrder_ = 0;
    unsigned orderOfArrival_ = 0;
    uint8_t opacity_ = 255;
    Color3B color_;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;
    bool running_ = false;
    int globalOrder_ = 0;
    RefPtr<NodeBody> body_;
    PhysicsBody* physicsBody_ = nullptr;  // body_, typed for engine/physics
    NodeServices* services_ = nullptr;
    mutable AffineTransform cachedTransform_;
    mutable bool transformDirty_ = true;
    // Node-to-world cache; dirty implies every descendant is dirty too.
    mutable AffineTransform cachedWorld_;
    mutable bool worldDirty_ = true;
    bool paused_ = false;
    static inline unsigned graphVersion_ = 1;
    static inline unsigned arrivalCounter_ = 0;
};

}  // namespace engine
