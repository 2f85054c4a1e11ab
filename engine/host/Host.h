#pragma once
// The host: sets up the stage with its backends and runs it, in exact virtual time (headless,
// automation) or in frames of real time (the window, through WindowLoop.h). Both programs run
// on it; the tests and benchmarks run on engine/testing's Driver, which adds the searches they
// use.
//
// One Host at a time: constructing one resets the stage, the frame and texture caches,
// the audio backend, the file search paths and the stored preferences; destroying it resets
// them again (and removes the temporary data folder it made).
//
// Default backends: a VirtualPlatform (fixed random sequence, clock driven by virtual time), a
// RecordingBackend for audio (times are the driver's virtual time), Files searching the
// assets folder (after the data folder's downloaded content), Preferences opened from the
// data folder's "UserDefault.json", and a log sink that keeps every line.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/RecordingBackend.h"
#include "engine/base/Math.h"
#include "engine/base/Platform.h"
#include "engine/base/Value.h"
#include "engine/events/Events.h"
#include "engine/scene/Scene.h"
#include "engine/storage/Preferences.h"

namespace engine {

class SdlRenderer;

struct HostOptions {
    // Assets folder searched by Files; empty: none.
    std::string assetsDir;
    // Writable folder; empty: a fresh temporary folder, removed with the driver.
    std::string dataDir;
    // Screen (frame) size in pixels; the design width stays 1334 (fixed-width policy).
    int frameWidth = 1334;
    int frameHeight = 750;
    float designWidth = 1334;
    // VirtualPlatform settings.
    uint32_t seed = 1;
    double startTime = 1700000000.0;
    int dpi = 320;
    std::string language = "en";
    // Frame interval set on the stage before anything runs (the application may change it;
    // advance() always steps the stage's current interval).
    double frameInterval = 0.02;
    // Program overrides of the default backends (the programs); empty: the defaults.
    std::function<std::unique_ptr<VirtualPlatform>()> makePlatform;
    std::function<std::unique_ptr<AudioPlayer>()> makeAudio;
    // Keep the stderr copy of log lines (off keeps test output short; lines are still kept).
    bool logToStderr = true;
    // Without a window nothing draws but a screenshot: after every frame the pictures' decoded
    // copies go (sheets apart) and a screenshot decodes again what it shows.
    bool releaseDecodedPictures = false;
};

class Host {
  public:
    enum class AppEvent { Background, Foreground };

    explicit Host(HostOptions options = {});
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // --- what runs -------------------------------------------------------------------------
    // Takes the application and calls its launch hook; false when the hook says so.
    bool launch(std::unique_ptr<Application> app);
    Application* application() const { return app_.get(); }
    // Runs a scene directly (tests that do not need an application).
    void runScene(const RefPtr<Scene>& scene);
    Scene* runningScene() const;

    // --- time ------------------------------------------------------------------------------
    // Steps whole frames of the stage's interval until `seconds` more have passed: the time
    // asked for adds up, and the driver's time is the first frame boundary at or after it
    // (advance(12.13) steps 607 frames to 12.14; advance(0.01) twice is one 0.02 s frame).
    // Returns the number of frames stepped. Negative or non-finite values step nothing.
    int advance(double seconds);
    // One frame of `dt` seconds, for loops that feed real time (the window).
    void frame(double dt);
    // Virtual seconds since the driver started, and frames stepped.
    double time() const { return double(timeNs_) / 1e9; }
    uint64_t frames() const { return frames_; }
    double frameInterval() const;

    // --- input (design points) -------------------------------------------------------------
    // While the stage shows a cover scene in place of the running one, input is dropped.
    void touch(TouchPhase phase, float x, float y, int touchId = 0);
    void touch(TouchPhase phase, Vec2 p, int touchId = 0) { touch(phase, p.x, p.y, touchId); }
    // Began, one frame, ended.
    void tap(float x, float y);
    void tap(Vec2 p) { tap(p.x, p.y); }
    // Began at `from`, a move every frame for `seconds` (at least one), ended at `to`.
    void drag(Vec2 from, Vec2 to, double seconds);
    void key(KeyCode key, bool pressed);
    // Press and release.
    void pressKey(KeyCode k);
    // Calls the application's background or foreground hook.
    void appEvent(AppEvent event);

    // --- looking at the scene --------------------------------------------------------------
    // The automation tree of the running scene (null when none); see nodeTree.
    Value tree() const;
    // One node and its children: type, name, tag, x, y (world position of the anchor point),
    // box [x, y, w, h] (world bounding box), z, visible, opacity, scale [sx, sy], rotation,
    // frame or texture (sprites), text (labels), running (actions), children.
    static Value nodeTree(const Node* node);

    // --- what came out ---------------------------------------------------------------------
    // Audio calls since the last ask (empty when the audio backend is not the recorder).
    std::vector<AudioCall> audioCalls();
    // The recording backend, or null when the program installed another.
    RecordingBackend* recorder() const;
    // Log lines since the last ask, and every line since the driver started.
    std::vector<std::string> logLines();
    // The newest lines of the run (at most kMaxKeptLogLines). Any thread may log: the kept
    // lines are read and written under logMu_.
    std::vector<std::string> allLogLines() const;
    static constexpr size_t kMaxKeptLogLines = 20000;
    // True when some line since the start contains `text`.
    bool logContains(const std::string& text) const;
    Preferences& prefs() const;
    VirtualPlatform& platform() const { return *platform_; }
    const std::string& dataDir() const { return dataDir_; }
    const std::string& assetsDir() const { return options_.assetsDir; }

    // --- screen ----------------------------------------------------------------------------
    // New frame size in pixels (the view keeps the design width); a change is told to the
    // application (its screen hook) after the view has it.
    void setFrameSize(int w, int h);
    int frameWidth() const { return frameW_; }
    int frameHeight() const { return frameH_; }
    // Renders the current frame off-screen and writes it as PNG (see
    // SdlRenderer::saveFramePng); the first form replaces an existing file.
    bool renderPng(const std::string& path);
    bool renderPng(const std::string& path, bool replace, std::string& error);
    // The off-screen renderer (made on first use).
    SdlRenderer* renderer();
    // Extra drawing over the scene (the ad stand-in's overlay); called on every render.
    void setOverlay(std::function<void(DrawList&)> overlay) { overlay_ = std::move(overlay); }
    // Builds the frame's draw list: the stage and the overlay.
    void buildDrawList(DrawList& list);
    // Draws the frame into `target` (the window's or the off-screen renderer); nothing before
    // the stage has a view.
    void drawTo(SdlRenderer& target);

  private:
    void resetWorld();
    void stepOne(int64_t dtNs);

    HostOptions options_;
    std::unique_ptr<Application> app_;
    VirtualPlatform* platform_ = nullptr;  // owned by the platform slot (engine::setPlatform)
    std::string dataDir_;
    bool ownsDataDir_ = false;
    int frameW_ = 1334, frameH_ = 750;
    double platformStart_ = 0;
    int64_t timeNs_ = 0;
    int64_t targetNs_ = 0;
    uint64_t frames_ = 0;
    int logSink_ = -1;
    std::vector<std::string> log_;
    std::vector<std::string> allLog_;
    mutable std::mutex logMu_;
    std::unique_ptr<SdlRenderer> renderer_;
    std::function<void(DrawList&)> overlay_;
    std::vector<int> hooks_;
};

}  // namespace engine
