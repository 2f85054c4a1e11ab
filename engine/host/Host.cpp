/*
 * Ties the engine's global singletons into one world and steps it frame by frame. The constructor
 * sets up logging, the platform and the data folder, then resetWorld() empties the stage and
 * caches and wires files, audio, preferences and a new view. Time moves through stepOne() alone:
 * advance(), frame(), tap() and drag() all end there. Input goes to the stage's event dispatcher
 * between frames, and the tree, log and draw methods look at the result without moving time.
 */
#include "engine/host/Host.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "engine/app/Stage.h"
#include "engine/app/View.h"
#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/net/HttpClient.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#if __has_include("engine/text/Label.h")
#include "engine/text/Label.h"
#define AP_DRIVER_HAS_LABEL 1
#endif

namespace engine {

namespace {

Value vec(float a, float b) {
    return Value(ValueVector{Value(a), Value(b)});
}

}  // namespace

Host::Host(HostOptions options) : options_(std::move(options)) {
    frameW_ = options_.frameWidth > 0 ? options_.frameWidth : 1334;
    frameH_ = options_.frameHeight > 0 ? options_.frameHeight : 750;

    // Long automation sessions log without end: keep the newest lines only, dropping the
    // oldest half at a time so the cost stays constant per line.
    logSink_ = addLogSink([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMu_);
        for (std::vector<std::string>* kept : {&log_, &allLog_}) {
            if (kept->size() >= kMaxKeptLogLines)
                kept->erase(kept->begin(), kept->begin() + kMaxKeptLogLines / 2);
            kept->push_back(line);
        }
    });
    setLogToStderr(options_.logToStderr);

    std::unique_ptr<VirtualPlatform> p =
        options_.makePlatform
            ? options_.makePlatform()
            : std::make_unique<VirtualPlatform>(options_.seed, options_.startTime);
    // A makePlatform that returns null falls back to the default, so platform_ is set in either
    // case.
    if (!p) p = std::make_unique<VirtualPlatform>(options_.seed, options_.startTime);
    p->setDpi(options_.dpi);
    p->setSystemLanguage(options_.language);
    platform_ = p.get();
    platformStart_ = p->now();
    setPlatform(std::move(p));

    dataDir_ = options_.dataDir;
    if (dataDir_.empty()) {
        // mkdtemp writes the chosen name over the X's, so it needs this writable array. Only a
        // folder made here is marked as owned; a caller's folder or the /tmp fallback must not be
        // deleted by the destructor.
        char tmpl[] = "/tmp/ap-driver-XXXXXX";
        if (char* d = mkdtemp(tmpl)) {
            dataDir_ = d;
            ownsDataDir_ = true;
        } else {
            log("driver: cannot make a temporary data folder");
            dataDir_ = "/tmp";
        }
    }
    // Later paths are made by plain joining, as in dataDir_ + "UserDefault.json", so the slash has
    // to be there.
    if (dataDir_.back() != '/') dataDir_ += '/';
    Files::createDirectories(dataDir_);

    resetWorld();
}

// The stage is reset before the application is destroyed, then the caches and the renderer go. The
// default audio backend and the log sink hold lambdas that capture this, so both must be detached
// before the members are destroyed. The sink leaves late, so lines logged during the teardown up
// to there are still kept.
Host::~Host() {
    Stage::instance().reset();
    app_.reset();
    FrameCache::instance().removeAll();
    TextureCache::instance().removeAllTextures();
    renderer_.reset();
    Audio::setBackend(nullptr);
    AudioPlayer::setPathResolver({});
    Files::instance().setSearchPaths({});
    Files::instance().setDownloadPath("");
    Files::instance().setDownloadScope("");
    Files::instance().clearDownloads();
    removeLogSink(logSink_);
    setLogToStderr(true);
    if (ownsDataDir_) {
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }
}

void Host::resetWorld() {
    Stage& stage = Stage::instance();
    stage.reset();
    FrameCache::instance().removeAll();
    TextureCache::instance().removeAllTextures();

    Files& files = Files::instance();
    std::vector<std::string> paths;
    if (!options_.assetsDir.empty()) paths.push_back(options_.assetsDir);
    files.setSearchPaths(paths);
    files.setWritablePath(dataDir_);
    files.setDownloadPath(dataDir_);
    files.setDownloadScope("");
    files.clearDownloads();
    AudioPlayer::setPathResolver(
        [](const std::string& name) { return Files::instance().fullPath(name); });
    std::unique_ptr<AudioPlayer> audio;
    if (options_.makeAudio) audio = options_.makeAudio();
    if (!audio) audio = std::make_unique<RecordingBackend>([this] { return time(); });
    Audio::setBackend(std::move(audio));
    Preferences::openInstance(dataDir_ + "UserDefault.json");

    auto view = std::make_unique<View>("driver");
    view->setFrameSize(float(frameW_), float(frameH_));
    // The design height follows the frame's shape: a 1000x750 frame with design width 1334 gives
    // 1334 * 750 / 1000 = 1000.5.
    view->setDesignResolutionSize(options_.designWidth,
                                  options_.designWidth * float(frameH_) / float(frameW_),
                                  ResolutionPolicy::FixedWidth);
    stage.setView(std::move(view));
    stage.setAnimationInterval(options_.frameInterval);
    stage.startAnimation();
}

bool Host::launch(std::unique_ptr<Application> app) {
    app_ = std::move(app);
    if (!app_) return false;
    return app_->applicationDidFinishLaunching();
}

void Host::runScene(const RefPtr<Scene>& scene) {
    Stage& stage = Stage::instance();
    if (stage.getRunningScene())
        stage.replaceScene(scene);
    else
        stage.runWithScene(scene);
}

Scene* Host::runningScene() const {
    return Stage::instance().getRunningScene();
}

double Host::frameInterval() const {
    const double dt = Stage::instance().getAnimationInterval();
    // A zero or negative interval is replaced, since drag() divides by this value and advance()
    // builds its step from it.
    return dt > 0 ? dt : 0.02;
}

// The order matters: timeNs_ moves first because time() reads it, and the clock is set before
// network, stage and audio run, so all three work at the new frame's time.
void Host::stepOne(int64_t dtNs) {
    const double dt = double(dtNs) / 1e9;
    timeNs_ += dtNs;
    // Set, not added: 600 small additions to an epoch time would drift by microseconds.
    platform_->setTime(platformStart_ + time());
    ++frames_;
    HttpClient::instance().poll();
    Stage::instance().mainLoop(float(dt));
    Audio::update();
    if (options_.releaseDecodedPictures) TextureCache::instance().releaseDecodedCopies();
}

int Host::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    // Time is counted in nanoseconds so that frames add up exactly (50 frames are 1 s).
    targetNs_ += int64_t(std::llround(seconds * 1e9));
    // The step is read once, so an interval changed by a frame in this loop counts from the next
    // call. The minimum of 1 ns makes the loop end. At 0.02 s, advance(0.03) runs 2 frames to
    // 0.04; a following advance(0.01) finds its target already reached and runs none.
    const int64_t dt = std::max<int64_t>(1, std::llround(frameInterval() * 1e9));
    int n = 0;
    while (timeNs_ < targetNs_) {
        stepOne(dt);
        ++n;
    }
    return n;
}

void Host::frame(double dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    stepOne(std::llround(dt * 1e9));
    // Raises the target to the present, so a later advance() counts from here: after frame(0.1)
    // from the start, advance(0.02) aims at 0.12. With the old target it would aim at 0.02 and
    // step nothing.
    targetNs_ = std::max(targetNs_, timeNs_);
}

void Host::touch(TouchPhase phase, float x, float y, int touchId) {
    if (Stage::instance().getCoverScene()) return;
    Stage::instance().getEventDispatcher().dispatchTouch(phase, touchId, Vec2(x, y));
}

// The frame between the two events lets the scene run with the press held. No frame follows the
// end, so effects that take time need another step by the caller.
void Host::tap(float x, float y) {
    touch(TouchPhase::Began, x, y);
    frame(frameInterval());
    touch(TouchPhase::Ended, x, y);
}

void Host::drag(Vec2 from, Vec2 to, double seconds) {
    const double dt = frameInterval();
    // Rounds up to whole frames: 0.05 s at 0.02 gives 3. The 1e-6 absorbs division noise, so a
    // quotient of 5.0000000001 counts as 5 and not 6.
    int n = std::isfinite(seconds) && seconds > 0 ? int(std::ceil(seconds / dt - 1e-6)) : 1;
    n = std::max(1, std::min(n, 1000000));
    touch(TouchPhase::Began, from);
    for (int i = 1; i <= n; ++i) {
        frame(dt);
        const float t = float(i) / float(n);
        touch(TouchPhase::Moved, from + (to - from) * t);
    }
    touch(TouchPhase::Ended, to);
}

void Host::key(KeyCode k, bool pressed) {
    if (Stage::instance().getCoverScene()) return;
    Stage::instance().getEventDispatcher().dispatchKey(k, pressed);
}

void Host::pressKey(KeyCode k) {
    key(k, true);
    key(k, false);
}

void Host::appEvent(AppEvent event) {
    Application* app = app_ ? app_.get() : Application::instance();
    if (!app) return;
    if (event == AppEvent::Background)
        app->applicationDidEnterBackground();
    else
        app->applicationWillEnterForeground();
}

Value Host::tree() const {
    Scene* s = runningScene();
    return s ? nodeTree(s) : Value();
}

Value Host::nodeTree(const Node* node) {
    ValueMap m;
    m["type"] = node->typeName();
    m["name"] = node->getName();
    m["tag"] = node->getTag();
    const Vec2 anchor = node->convertToWorldSpace(node->getAnchorPointInPoints());
    m["x"] = anchor.x;
    m["y"] = anchor.y;
    const Rect box = node->getWorldBoundingBox();
    m["box"] = Value(ValueVector{Value(box.origin.x), Value(box.origin.y), Value(box.size.width),
                                 Value(box.size.height)});
    m["z"] = node->getLocalZOrder();
    m["visible"] = node->isVisible();
    m["opacity"] = int(node->getOpacity());
    m["scale"] = vec(node->getScaleX(), node->getScaleY());
    m["rotation"] = node->getRotation();
    if (auto* sprite = dynamic_cast<const Sprite*>(node)) {
        const std::string& src = sprite->sourceName();
        if (!src.empty()) {
            // The source name alone does not tell a frame from a texture, so the frame cache
            // decides at the time of the call; a name no longer in it is listed as a texture.
            const bool isFrame = FrameCache::instance().getSpriteFrameByName(src) != nullptr;
            m[isFrame ? "frame" : "texture"] = src;
        }
    }
#ifdef AP_DRIVER_HAS_LABEL
    if (auto* label = dynamic_cast<const Label*>(node)) m["text"] = label->getString();
#endif
    m["running"] = node->getNumberOfRunningActions();
    ValueVector children;
    for (const RefPtr<Node>& c : node->getChildren()) children.push_back(nodeTree(c.get()));
    m["children"] = Value(std::move(children));
    return Value(std::move(m));
}

std::vector<AudioCall> Host::audioCalls() {
    if (RecordingBackend* r = recorder()) return r->takeCalls();
    return {};
}

RecordingBackend* Host::recorder() const {
    return dynamic_cast<RecordingBackend*>(&Audio::backend());
}

std::vector<std::string> Host::logLines() {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> lock(logMu_);
    // Swapping empties log_ in one step under the lock; allLog_ has its own copies, so
    // logContains() still finds lines already taken.
    out.swap(log_);
    return out;
}

std::vector<std::string> Host::allLogLines() const {
    std::lock_guard<std::mutex> lock(logMu_);
    return allLog_;
}

bool Host::logContains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(logMu_);
    for (const std::string& l : allLog_)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

Preferences& Host::prefs() const {
    return Preferences::instance();
}

void Host::setFrameSize(int w, int h) {
    if (w <= 0 || h <= 0) return;
    const bool changed = w != frameW_ || h != frameH_;
    frameW_ = w;
    frameH_ = h;
    if (View* v = Stage::instance().getView()) v->setFrameSize(float(w), float(h));
    if (renderer_) renderer_->resizeOffscreen(w, h);
    // An unchanged size still reaches the view and renderer above, but is neither logged nor told
    // to the application, so a repeated resize report does not call its hook again.
    if (!changed) return;
    log("screen: %dx%d", w, h);
    Application* app = app_ ? app_.get() : Application::instance();
    if (app) app->applicationDidChangeScreen(w, h);
}

SdlRenderer* Host::renderer() {
    // Takes the frame size current at this moment; if creation gives null, the next call tries
    // again.
    if (!renderer_) renderer_ = SdlRenderer::createOffscreen(frameW_, frameH_);
    return renderer_.get();
}

void Host::buildDrawList(DrawList& list) {
    Stage::instance().buildDrawList(list);
    if (overlay_) overlay_(list);
}

bool Host::renderPng(const std::string& path) {
    std::string error;
    return renderPng(path, true, error);
}

bool Host::renderPng(const std::string& path, bool replace, std::string& error) {
    SdlRenderer* r = renderer();
    View* view = Stage::instance().getView();
    // The view is checked here too, because drawTo() returns without drawing when there is none
    // and the PNG would then not show this frame.
    if (!r || !view) {
        error = "no renderer";
        log("driver: cannot render %s: no renderer", path.c_str());
        return false;
    }
    drawTo(*r);
    return r->saveFramePng(path, replace, error);
}

void Host::drawTo(SdlRenderer& target) {
    View* view = Stage::instance().getView();
    if (!view) return;
    DrawList list;
    buildDrawList(list);
    target.render(list, *view);
}

}  // namespace engine
