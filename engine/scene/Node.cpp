/*
 * Keeps the tree of things on the stage: parents own their children, children point back with a
 * plain pointer. Setters only mark cached matrices dirty, and the getters recompute them when
 * asked. Entering and leaving the stage runs down the tree through the on... hooks, which switch
 * the node's timers and actions between running and paused and move its physics body in and out of
 * the scene's world. Timers, actions and listeners themselves live in NodeServices, reached
 * through services(). Drawing is a walk of visit() that passes the world matrix down and fills a
 * DrawList in z order.
 */
#include "engine/scene/Node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "engine/base/Log.h"
#include "engine/scene/Scene.h"

namespace engine {

// Null when the memory or init() fails; in the second case the node is released together with `n`.
RefPtr<Node> Node::create() {
    RefPtr<Node> n(new (std::nothrow) Node());
    if (n && n->init()) return n;
    return nullptr;
}

Node::Node() = default;

Node::~Node() {
    // A child may be held elsewhere and outlive this node, so its plain back pointer must not
    // stay.
    for (auto& c : children_) c->parent_ = nullptr;
    // The managers hold raw pointers only while the node lives.
    NodeServices& s = services();
    s.removeAllActionsFromTarget(this);
    s.unscheduleAllForTarget(this);
    s.removeListenersForNode(this);
    // The body is shared too and may live on, so it must forget the node.
    if (body_) body_->attachToNode(nullptr);
}

std::string Node::typeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* dem = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && dem) ? dem : mangled;
    // The demangled text is allocated with malloc and has been copied into `name` by now; free()
    // accepts the null of a failed call.
    std::free(dem);
    // Strip namespaces, but not those inside template arguments.
    size_t end = name.find('<');
    // Searching backwards from the first '<' finds the last separator before the template
    // arguments: ns::Box<ns::Item> becomes Box<ns::Item>.
    size_t cut = name.rfind("::", end == std::string::npos ? std::string::npos : end);
    if (cut != std::string::npos) name = name.substr(cut + 2);
    return name;
}

// --- hierarchy -----------------------------------------------------------------------------

void Node::addChild(const RefPtr<Node>& child) {
    if (child) addChild(child, child->localZOrder_);
}

void Node::addChild(const RefPtr<Node>& child, int localZOrder) {
    if (!child) {
        log("Node: addChild with a null child ignored");
        return;
    }
    if (child->parent_) {
        log("Node: child '%s' already has a parent; not added", child->name_.c_str());
        return;
    }
    if (child.get() == this) {
        log("Node: a node cannot be its own child");
        return;
    }
    // The links are set before any hook runs, so onEnter() can already reach the scene and the
    // parent's services.
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = ++arrivalCounter_;
    children_.push_back(child);
    childrenDirty_ = true;
    // Its cached world matrix was worked out without this parent.
    child->markTransformDirty();
    ++graphVersion_;
    if (running_) {
        // onEnter() may remove the child again. The extra reference keeps it alive through the
        // call, and the parent is checked once more so that a removed child does not get the
        // second hook.
        RefPtr<Node> keep = child;
        keep->onEnter();
        if (keep->parent_ == this) keep->onEnterTransitionDidFinish();
    }
}

void Node::addChild(const RefPtr<Node>& child, int localZOrder, int tag) {
    // Set before the add, so an onEnter() that runs during it already sees the tag.
    if (child) child->setTag(tag);
    addChild(child, localZOrder);
}

void Node::addChild(const RefPtr<Node>& child, int localZOrder, const std::string& name) {
    if (child) child->setName(name);
    addChild(child, localZOrder);
}

// The order matters: exit hooks first, then the cleanup, and only then the unlinking, because
// onExit() finds the scene through parent_ to take the body out of its world. Without `cleanup`
// the timers and actions stay registered, paused by onExit(), and onEnter() resumes them when the
// node is added again.
void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this) return;
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const RefPtr<Node>& c) { return c.get() == child; });
    if (it == children_.end()) return;
    RefPtr<Node> keep = *it;  // alive until its exit hooks are done
    if (running_ && child->running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanupSubtree();
    // The exit hooks may have changed the children; find it again.
    it = std::find_if(children_.begin(), children_.end(),
                      [child](const RefPtr<Node>& c) { return c.get() == child; });
    child->parent_ = nullptr;
    child->markTransformDirty();
    ++graphVersion_;
    // Not found any more when a hook has already removed the child.
    if (it != children_.end()) children_.erase(it);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // The hooks may change children_, so they run over a copy, which also keeps each child alive
    // until its cleanup is done.
    std::vector<RefPtr<Node>> old = children_;
    for (auto& c : old) {
        if (running_ && c->running_) {
            c->onExitTransitionDidStart();
            c->onExit();
        }
        if (cleanup) c->cleanupSubtree();
    }
    // Goes over the current list, not the copy, so a child added by a hook is unlinked as well.
    for (auto& c : children_) {
        c->parent_ = nullptr;
        c->markTransformDirty();
    }
    children_.clear();
    ++graphVersion_;
}

void Node::removeFromParent(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

const std::vector<RefPtr<Node>>& Node::getChildren() const {
    // Sorted on demand, so callers see the children in drawing order.
    sortChildrenIfNeeded();
    return children_;
}

// The first match in stored order, which follows the z order only once the children have been
// sorted; null when there is none.
Node* Node::getChildByTag(int tag) const {
    for (auto& c : children_)
        if (c->tag_ == tag) return c.get();
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    // Null when the top of the tree is not a Scene, as for a subtree that is not on a stage.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::sortChildrenIfNeeded() const {
    if (!childrenDirty_) return;
    // By z, then by arrival: (z 1, arrival 5), (z 0, arrival 7), (z 1, arrival 6) come out with
    // arrivals 7, 5, 6.
    std::stable_sort(children_.begin(), children_.end(),
                     [](const RefPtr<Node>& a, const RefPtr<Node>& b) {
                         if (a->localZOrder_ != b->localZOrder_)
                             return a->localZOrder_ < b->localZOrder_;
                         return a->orderOfArrival_ < b->orderOfArrival_;
                     });
    childrenDirty_ = false;
}

// --- properties ----------------------------------------------------------------------------

void Node::markTransformDirty() {
    transformDirty_ = true;
    // The node's own matrix is part of its world matrix and of those of all its descendants.
    markWorldDirty();
}

// Stops at a node that is already dirty, so moving a node many times between two queries walks its
// subtree once. This holds because getNodeToWorldTransform() cleans a node's ancestors before the
// node itself.
void Node::markWorldDirty() {
    // Invariant: a dirty node's descendants are all dirty already.
    if (worldDirty_) return;
    worldDirty_ = true;
    for (auto& c : children_) c->markWorldDirty();
}

void Node::setPosition(const Vec2& p) {
    // An unchanged value leaves the caches of the whole subtree valid; the other transform setters
    // test for the same reason.
    if (position_ == p) return;
    position_ = p;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& a) {
    if (anchor_ == a) return;
    anchor_ = a;
    markTransformDirty();
}

Vec2 Node::getAnchorPointInPoints() const {
    // The anchor is a fraction of the content size: (0.5, 0.5) of 100 x 40 gives (50, 20).
    return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignoreAnchor_ == ignore) return;
    ignoreAnchor_ = ignore;
    markTransformDirty();
}

void Node::setScale(float s) {
    setScale(s, s);
}

void Node::setScale(float sx, float sy) {
    if (scaleX_ == sx && scaleY_ == sy) return;
    scaleX_ = sx;
    scaleY_ = sy;
    markTransformDirty();
}

void Node::setScaleX(float sx) {
    setScale(sx, scaleY_);
}
void Node::setScaleY(float sy) {
    setScale(scaleX_, sy);
}

void Node::setRotation(float degrees) {
    if (rotation_ == degrees) return;
    rotation_ = degrees;
    markTransformDirty();
}

void Node::setContentSize(const Size& s) {
    if (contentSize_ == s) return;
    contentSize_ = s;
    // The size enters the matrix through the anchor point in points.
    markTransformDirty();
}

void Node::setLocalZOrder(int z) {
    if (localZOrder_ == z) return;
    localZOrder_ = z;
    // A new z also takes a new arrival number. The siblings are only marked here and get sorted at
    // the next getChildren() or visit().
    orderOfArrival_ = ++arrivalCounter_;
    if (parent_) parent_->childrenDirty_ = true;
    ++graphVersion_;
}

void Node::setOpacity(uint8_t o) {
    // Nothing to mark dirty: the displayed value is worked out at each query.
    opacity_ = o;
}

// Multiplies up the tree as long as each parent cascades; the first one that does not ends the
// chain, and its own opacity is left out. The division rounds down at every level: 128 under a
// parent shown at 128 gives 64.
uint8_t Node::getDisplayedOpacity() const {
    if (!parent_ || !parent_->cascadeOpacity_) return opacity_;
    return static_cast<uint8_t>(opacity_ * parent_->getDisplayedOpacity() / 255);
}

void Node::setColor(const Color3B& c) {
    color_ = c;
}

// The same walk for each channel, with its own cascade switch: 200 under a parent's 100 gives 78.
Color3B Node::getDisplayedColor() const {
    if (!parent_ || !parent_->cascadeColor_) return color_;
    Color3B p = parent_->getDisplayedColor();
    return {static_cast<uint8_t>(color_.r * p.r / 255), static_cast<uint8_t>(color_.g * p.g / 255),
            static_cast<uint8_t>(color_.b * p.b / 255)};
}

// --- geometry ------------------------------------------------------------------------------

AffineTransform Node::getNodeToParentTransform() const {
    if (!transformDirty_) return cachedTransform_;
    const Vec2 ap = getAnchorPointInPoints();
    Vec2 pos = position_;
    // Ignoring the anchor places the unturned bottom-left corner at the position.
    if (ignoreAnchor_) pos += ap;
    // translate(pos) * rotate * scale * translate(-anchor), multiplied out.
    AffineTransform t;
    // The scale applies before the rotation, so scaleX_ multiplies the first column (a, b) and
    // scaleY_ the second (c, d).
    if (rotation_ != 0) {
        const AffineTransform r = AffineTransform::rotationDegrees(rotation_);
        t.a = r.a * scaleX_;
        t.b = r.b * scaleX_;
        t.c = r.c * scaleY_;
        t.d = r.d * scaleY_;
    } else {
        t.a = scaleX_;
        t.b = 0;
        t.c = 0;
        t.d = scaleY_;
    }
    // Chosen so that the anchor point lands on `pos`. With position (100, 100), anchor point (50,
    // 20), scale 2 and no rotation, the offset is (0, 60), and (50, 20) maps to (100 + 0, 40 +
    // 60).
    t.tx = pos.x - (t.a * ap.x + t.c * ap.y);
    t.ty = pos.y - (t.b * ap.x + t.d * ap.y);
    cachedTransform_ = t;
    transformDirty_ = false;
    return t;
}

AffineTransform Node::getParentToNodeTransform() const {
    return getNodeToParentTransform().inverse();
}

AffineTransform Node::getNodeToWorldTransform() const {
    if (!worldDirty_) return cachedWorld_;
    AffineTransform local = getNodeToParentTransform();
    // The parent's matrix is brought up to date first, recursively, so a clean node has only clean
    // ancestors; markWorldDirty() relies on that.
    cachedWorld_ = parent_ ? parent_->getNodeToWorldTransform().concat(local) : local;
    worldDirty_ = false;
    return cachedWorld_;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const {
    return getWorldToNodeTransform().apply(world);
}

Vec2 Node::convertToWorldSpace(const Vec2& local) const {
    return getNodeToWorldTransform().apply(local);
}

// Here and in convertToWorldSpaceAR() the local origin is the anchor point instead of the
// bottom-left corner: a world point lying on the anchor gives (0, 0).
Vec2 Node::convertToNodeSpaceAR(const Vec2& world) const {
    return convertToNodeSpace(world) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& local) const {
    return convertToWorldSpace(local + getAnchorPointInPoints());
}

// Covers the node's own content size in its parent's coordinates; children that reach beyond it
// are not counted.
Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(
        Rect(0, 0, contentSize_.width, contentSize_.height));
}

Rect Node::getWorldBoundingBox() const {
    return getNodeToWorldTransform().applyToRect(
        Rect(0, 0, contentSize_.width, contentSize_.height));
}

// --- life on the stage ---------------------------------------------------------------------

void Node::onEnter() {
    // Taken from the parent before anything is resumed and before the children enter, so one set
    // of services passes down the whole tree. A parent without its own leaves this node's as they
    // are.
    if (parent_ && parent_->services_) services_ = parent_->services_;
    running_ = true;
    applyPauseState();
    if (body_) {
        Scene* scene = getScene();
        if (scene && scene->sceneWorld() && !body_->isInWorld())
            scene->sceneWorld()->addBody(body_.get());
    }
    // A copy, since the hooks may add or remove children. One added meanwhile has already entered
    // through addChild(), because running_ is set; the test on its running_ keeps it from entering
    // twice.
    std::vector<RefPtr<Node>> kids = children_;
    for (auto& c : kids)
        if (c->parent_ == this && !c->running_) c->onEnter();
}

void Node::onEnterTransitionDidFinish() {
    std::vector<RefPtr<Node>> kids = children_;
    for (auto& c : kids)
        if (c->parent_ == this) c->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    std::vector<RefPtr<Node>> kids = children_;
    for (auto& c : kids)
        if (c->parent_ == this) c->onExitTransitionDidStart();
}

void Node::onExit() {
    // Children leave before their parent, the reverse of onEnter().
    std::vector<RefPtr<Node>> kids = children_;
    for (auto& c : kids)
        if (c->parent_ == this && c->running_) c->onExit();
    if (body_ && body_->isInWorld()) {
        // Needs the chain of parents still in place, which is why removal unlinks the node after
        // this hook.
        Scene* scene = getScene();
        if (scene && scene->sceneWorld()) scene->sceneWorld()->removeBody(body_.get());
    }
    running_ = false;
    applyPauseState();
}

// Changes only the flags: no hooks run and nothing is paused or resumed.
void Node::setRunningRecursive(bool running) {
    running_ = running;
    for (auto& c : children_) c->setRunningRecursive(running);
}

void Node::cleanup() {
    NodeServices& s = services();
    s.removeAllActionsFromTarget(this);
    s.unscheduleAllForTarget(this);
    s.removeListenersForNode(this);
}

void Node::cleanupSubtree() {
    // Dropping actions and callbacks may release the last reference to this node while the method
    // is still at work.
    RefPtr<Node> keep(this);
    cleanup();
    std::vector<RefPtr<Node>> kids = children_;
    for (auto& c : kids) c->cleanupSubtree();
}

// Timers and actions run only when the node is on the stage and not paused by hand. Deciding from
// both flags means that entering does not wake a paused node, and that resume() off the stage
// waits for onEnter().
void Node::applyPauseState() {
    if (paused_ || !running_)
        services().pauseTarget(this);
    else
        services().resumeTarget(this);
}

// --- updates and timers --------------------------------------------------------------------

void Node::scheduleUpdate(int priority) {
    services().scheduleUpdate(this, priority);
    // Applied again after each registration, so a timer set before the node enters the stage stays
    // paused until onEnter().
    applyPauseState();
}

void Node::unscheduleUpdate() {
    services().unscheduleUpdate(this);
}

void Node::schedule(std::function<void(float)> fn, float interval, const std::string& key) {
    schedule(std::move(fn), interval, -1, 0, key);
}

void Node::schedule(std::function<void(float)> fn, float interval, int repeat, float delay,
                    const std::string& key) {
    services().schedule(std::move(fn), this, interval, repeat, delay, key);
    applyPauseState();
}

void Node::scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key) {
    schedule(std::move(fn), 0, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    services().unschedule(key, this);
}

void Node::unscheduleAllCallbacks() {
    services().unscheduleAllForTarget(this);
}

bool Node::isScheduled(const std::string& key) const {
    return services().isScheduled(key, const_cast<Node*>(this));
}

// --- actions -------------------------------------------------------------------------------

Action* Node::runAction(const RefPtr<Action>& action) {
    if (!action) return nullptr;
    // Handed over already paused when the node is not running. The returned pointer does not own
    // the action.
    services().addAction(action, this, paused_ || !running_);
    return action.get();
}

void Node::stopAllActions() {
    services().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    services().removeAction(action);
}

void Node::stopActionByTag(int tag) {
    services().removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return services().getActionByTag(tag, const_cast<Node*>(this));
}

int Node::getNumberOfRunningActions() const {
    return services().getNumberOfRunningActionsInTarget(const_cast<Node*>(this));
}

void Node::pause() {
    paused_ = true;
    applyPauseState();
    // The pause state covers timers and actions only, so listeners are paused separately. Children
    // are not touched.
    services().pauseListenersForNode(this);
}

void Node::resume() {
    paused_ = false;
    applyPauseState();
    services().resumeListenersForNode(this);
}

// --- physics -------------------------------------------------------------------------------

void Node::setBody(const RefPtr<NodeBody>& body, PhysicsBody* physicsBody) {
    // Setting the same body again changes nothing, not even physicsBody_.
    if (body_ == body) return;
    if (body_) {
        if (body_->isInWorld()) {
            Scene* scene = getScene();
            if (scene && scene->sceneWorld()) scene->sceneWorld()->removeBody(body_.get());
        }
        // The old body may be held elsewhere and must not keep pointing here.
        body_->attachToNode(nullptr);
    }
    body_ = body;
    physicsBody_ = body ? physicsBody : nullptr;
    if (!body_) return;
    body_->attachToNode(this);
    // Off the stage the body waits, and onEnter() puts it into the world.
    if (running_) {
        Scene* scene = getScene();
        if (scene && scene->sceneWorld()) scene->sceneWorld()->addBody(body_.get());
    }
}

// --- stage ---------------------------------------------------------------------------------

namespace {

// Stands in when the program has no stage at all (a file-format fuzzer making sprites): there
// is nothing to run a node's timers or actions, so nothing is kept.
class NoStage final : public NodeServices {
  public:
    void scheduleUpdate(Node*, int) override {}
    void unscheduleUpdate(Node*) override {}
    void schedule(std::function<void(float)>, Node*, float, int, float,
                  const std::string&) override {}
    void unschedule(const std::string&, Node*) override {}
    void unscheduleAllForTarget(Node*) override {}
    bool isScheduled(const std::string&, Node*) const override { return false; }
    void addAction(const RefPtr<Action>&, Node*, bool) override {}
    void removeAllActionsFromTarget(Node*) override {}
    void removeAction(Action*) override {}
    void removeActionByTag(int, Node*) override {}
    Action* getActionByTag(int, Node*) const override { return nullptr; }
    int getNumberOfRunningActionsInTarget(Node*) const override { return 0; }
    void pauseTarget(Node*) override {}
    void resumeTarget(Node*) override {}
    void pauseListenersForNode(Node*) override {}
    void resumeListenersForNode(Node*) override {}
    void removeListenersForNode(Node*) override {}
    Size getVisibleSize() const override { return Size(); }
};

}  // namespace

NodeServices& Node::services() const {
    return services_ ? *services_ : installedServices();
}

NodeServices& Node::installedServices() {
    // Asked at each call, so services installed later take effect for nodes that already exist.
    if (NodeServices* installed = NodeServices::installed()) return *installed;
    static NoStage none;
    return none;
}

// --- drawing -------------------------------------------------------------------------------

void Node::visit(DrawList& list, const AffineTransform& parentToWorld, bool parentDirty) {
    // Hides the whole subtree, since children are visited only from here.
    if (!visible_) return;
    // Read before the next line, which clears transformDirty_ when it rebuilds the matrix.
    const bool dirty = parentDirty || transformDirty_;
    const AffineTransform world = parentToWorld.concat(getNodeToParentTransform());
    sortChildrenIfNeeded();
    size_t i = 0;
    const size_t n = children_.size();
    // Children with negative z go beneath the node's own drawing, the rest on top: with z -1, 0
    // and 2 the order is -1, the node, 0, 2. Stopping at the first z of 0 or more relies on the
    // sort above.
    for (; i < n && children_[i]->localZOrder_ < 0; ++i) children_[i]->visit(list, world, dirty);
    draw(list, world);
    for (; i < n; ++i) children_[i]->visit(list, world, dirty);
}

}  // namespace engine
