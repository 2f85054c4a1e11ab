// The desktop program: parses the flags, sets up the engine through the program shell (default
// backends headless, real ones in the window), launches the application and runs one of the
// loops: the host's window loop, the automation protocol, a screenshot run or a plain headless
// run.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/app/Stage.h"
#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/host/Host.h"
#include "engine/host/WindowLoop.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/WindowEvents.h"
#include "shell/AssetCheck.h"
#include "shell/Automation.h"
#include "shell/Flags.h"
#include "shell/Session.h"

using namespace shell;

namespace {

std::atomic<bool> gStop{false};
std::atomic<bool> gFlushed{false};  // the stores were flushed on the way out
volatile sig_atomic_t gSignal = 0;
int gWake[2] = {-1, -1};  // the handler writes one byte; the watchdog reads it

// Only async-signal-safe calls here. The loops see gStop between frames and requests; a second
// signal ends the program at once.
pthread_t gMainThread;

void onSignal(int sig) {
    // The signal may land on any thread; only on the main thread does it interrupt the call
    // that keeps the loop from seeing the flag.
    if (!pthread_equal(pthread_self(), gMainThread)) {
        pthread_kill(gMainThread, sig);
        return;
    }
    if (gSignal != 0) _exit(128 + sig);
    gSignal = sig;
    gStop = true;
    const char b = 1;
    if (gWake[1] >= 0) (void)!write(gWake[1], &b, 1);
}

// Without SA_RESTART, so a blocking call in progress returns EINTR instead of waiting on.
void installSignalHandlers() {
    gMainThread = pthread_self();
    if (pipe(gWake) == 0) {
        fcntl(gWake[0], F_SETFD, FD_CLOEXEC);
        fcntl(gWake[1], F_SETFD, FD_CLOEXEC);
        fcntl(gWake[1], F_SETFL, O_NONBLOCK);
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// A termination signal normally ends the program from its loop, with the stores flushed. If the
// main thread is stuck somewhere it cannot see the flag (a blocking call), this ends the
// process a few seconds later without touching state the main thread may be using.
void startWatchdog() {
    if (gWake[0] < 0) return;
    std::thread([] {
        char b;
        while (read(gWake[0], &b, 1) < 0 && errno == EINTR) {
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (gFlushed) _exit(0);  // only the clean-up after the flush was slow
        engine::log("desktop: still busy 3 s after signal %d; ending without a flush",
                    int(gSignal));
        _exit(128 + int(gSignal));
    }).detach();
}

// Request lines from a descriptor, waking every 100 ms so a termination signal is seen even
// while no request comes. A line longer than `maxLine` is cut to maxLine + 1 bytes (the server
// refuses it) and the rest of it dropped, so no input can grow memory without bound.
class LineReader {
  public:
    LineReader(int fd, size_t maxLine) : fd_(fd), maxLine_(maxLine) {}

    // False at the end of the input or once the program is to stop.
    bool next(std::string& line) {
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                if (dropping_) {
                    buffer_.erase(0, nl + 1);
                    dropping_ = false;
                    continue;
                }
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            if (dropping_) {
                buffer_.clear();
            } else if (buffer_.size() > maxLine_) {
                line = buffer_.substr(0, maxLine_ + 1);
                buffer_.clear();
                dropping_ = true;
                return true;
            }
            if (ended_) {
                if (buffer_.empty() || dropping_) return false;
                line.swap(buffer_);
                buffer_.clear();
                return true;
            }
            if (gStop) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[65536];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n == 0) {
                ended_ = true;
            } else if (n > 0) {
                buffer_.append(buf, size_t(n));
            } else if (errno != EINTR && errno != EAGAIN) {
                ended_ = true;
            }
        }
    }

  private:
    int fd_;
    size_t maxLine_;
    std::string buffer_;
    bool dropping_ = false;
    bool ended_ = false;
};

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Protocol answers go to a private copy of stdout; descriptor 1 then points at stderr, so a
// library that prints (Chipmunk's banner) cannot break the protocol.
FILE* takeStdoutForProtocol() {
    std::fflush(stdout);
    const int fd = dup(STDOUT_FILENO);
    if (fd < 0) return nullptr;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return fdopen(fd, "w");
}

// Written straight to the descriptor: a reader that stops reading must not keep the program
// from seeing a termination signal (stdio would retry the write for good).
void answer(FILE* out, const std::string& line) {
    const std::string text = line + "\n";
    const int fd = fileno(out);
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR && !gStop) continue;
        if (n <= 0 || gStop) return;
        done += size_t(n);
    }
}

// Requests from stdin arrive on a reader thread and are answered between the window's frames.
// Shared with the reader, which outlives the loop (it is blocked in read until stdin closes),
// so the queue lives as long as either side holds it.
class RequestInbox {
  public:
    static std::shared_ptr<RequestInbox> start() {
        auto inbox = std::make_shared<RequestInbox>();
        std::thread([inbox] {
            LineReader requests(STDIN_FILENO, AutomationServer::kMaxLine);
            std::string line;
            while (requests.next(line)) {
                // Lines wait for the frames that answer them: input faster than the frames
                // (a stream of overlong lines) must not queue up without bound.
                for (;;) {
                    {
                        std::lock_guard<std::mutex> lock(inbox->mu_);
                        if (inbox->pending_.size() < 64) {
                            inbox->pending_.push_back(std::move(line));
                            break;
                        }
                    }
                    if (gStop) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            inbox->inputClosed_ = true;
        }).detach();  // blocked in read until stdin closes; ends with the process
        return inbox;
    }

    // The lines waiting; `closed` once stdin has ended and every line was taken.
    std::deque<std::string> take(bool& closed) {
        std::deque<std::string> lines;
        std::lock_guard<std::mutex> lock(mu_);
        lines.swap(pending_);
        closed = inputClosed_ && lines.empty();
        return lines;
    }

  private:
    std::mutex mu_;
    std::deque<std::string> pending_;
    std::atomic<bool> inputClosed_{false};
};

struct Program : Session {
    FILE* protocol = nullptr;
    bool busy = false;      // inside a request or a screenshot run: frames end it on a signal
    bool shooting = false;  // a headless --screenshot run before its frame

    // Draws the current frame into the window and keeps it in the back buffer until present.
    void drawWindowFrame() { driver->drawTo(*window); }

    // A screenshot replaces an existing file only inside the data folder or when asked to
    // (`howToAsk` tells the user how); it is written completely or not at all.
    bool screenshot(const std::string& path, bool replace, const std::string& howToAsk,
                    std::string& error) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        replace =
            replace || engine::Files::isInside(driver->dataDir(), ec ? path : absolute.string());
        std::string why;
        bool ok;
        if (window) {
            drawWindowFrame();
            ok = window->saveFramePng(path, replace, why);
            window->present();
        } else {
            ok = driver->renderPng(path, replace, why);
        }
        if (!ok) {
            error = "cannot write " + path + ": " + why;
            if (why == engine::Files::kExists) error += " (" + howToAsk + ")";
        }
        if (ok) engine::log("desktop: screenshot %s", path.c_str());
        return ok;
    }

    // A --screenshot run that ends before its time (a termination signal, the window closed,
    // the game ended itself) writes nothing and says so: 128 + the signal's number after one,
    // else 1.
    int screenshotCutShort() {
        const double at = driver ? driver->time() : 0.0;
        if (gSignal != 0) {
            std::fprintf(stderr,
                         "animal-puzzle: stopped by signal %d at %.2f s, before --after %g s: "
                         "no screenshot written\n",
                         int(gSignal), at, options.after);
            return 128 + int(gSignal);
        }
        std::fprintf(stderr,
                     "animal-puzzle: the run ended at %.2f s, before --after %g s: no screenshot "
                     "written\n",
                     at, options.after);
        return 1;
    }

    // The --screenshot run's frame; the reason for a failure goes to stderr.
    int flagScreenshot() {
        std::string error;
        if (screenshot(options.screenshot, options.replace, "add --replace to replace it", error))
            return 0;
        std::fprintf(stderr, "animal-puzzle: %s\n", error.c_str());
        return 1;
    }

    AutomationHost host() {
        AutomationHost h = automationHost();
        h.screenshot = [this](const std::string& p, bool replace, std::string& e) {
            return screenshot(p, replace, "add \"replace\":true to replace it", e);
        };
        h.resize = [this](int w, int hgt, std::string&) {
            // A window takes the size the window system gives it: its size events bring the
            // change to the game in their order, as for a resize by hand (`screen` shows when).
            if (window)
                engine::setWindowSize(*window, w, hgt);
            else
                driver->setFrameSize(w, hgt);
            return true;
        };
        h.click = [this](float x, float y, std::string& error) {
            if (!window) {
                error = "no window to click in (add --window)";
                return false;
            }
            engine::pushPointer(*window, true, engine::Vec2(x, y));
            engine::pushPointer(*window, false, engine::Vec2(x, y));
            return true;
        };
        return h;
    }

    bool ended() const { return gStop || platform->endRequested(); }

    int finish(int code) {
        engine::Preferences::instance().flush();
        gFlushed = true;
        return code;
    }

    int runAutomationHeadless() {
        AutomationServer server(host());
        LineReader requests(STDIN_FILENO, AutomationServer::kMaxLine);
        std::string line;
        while (!ended() && requests.next(line)) {
            busy = true;
            const std::string reply = server.handle(line);
            busy = false;
            answer(protocol, reply);
            if (server.quitRequested()) break;
        }
        return finish(0);
    }

    int runScreenshotHeadless() {
        busy = shooting = true;
        driver->advance(options.after);
        busy = shooting = false;
        return finish(flagScreenshot());
    }

    // No window and nothing to answer: keep the game running at its own pace until it ends.
    int runHeadlessPaced() {
        const double dt = driver->frameInterval();
        double next = seconds();
        while (!ended()) {
            driver->advance(dt);
            next += dt;
            const double wait = next - seconds();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            else
                next = seconds();
        }
        return finish(0);
    }

    int runWindow() {
        std::shared_ptr<RequestInbox> inbox;
        std::unique_ptr<AutomationServer> server;
        if (options.automation) {
            server = std::make_unique<AutomationServer>(host());
            inbox = RequestInbox::start();
        }

        int shots = 0;
        int code = 0;
        bool shot = false;  // the --screenshot frame was taken (or failed with its reason)
        engine::WindowLoop::Hooks hooks = windowHooks();
        hooks.quit = [] { gStop = true; };
        hooks.stopped = [this] { return ended(); };
        hooks.screenshotKey = [this, &shots] {
            // The next free number: earlier screenshots are kept.
            std::string path, err;
            do {
                path = driver->dataDir() + "screenshot-" + std::to_string(++shots) + ".png";
            } while (std::filesystem::exists(path));
            screenshot(path, false, "", err);
        };
        hooks.afterFrame = [&] {
            if (server) {
                bool closed = false;
                for (const std::string& l : inbox->take(closed)) {
                    answer(protocol, server->handle(l));
                    if (server->quitRequested()) gStop = true;
                }
                if (closed) gStop = true;
            }
            if (!options.screenshot.empty() && driver->time() >= options.after) {
                code = flagScreenshot();
                shot = true;
                return false;
            }
            return true;
        };
        engine::WindowLoop(*driver, *window, std::move(hooks)).run();
        if (!options.screenshot.empty() && !shot) code = screenshotCutShort();
        return finish(code);
    }
};

}  // namespace

int main(int argc, char** argv) {
    Program p;
    std::string error;
    if (!parseFlags(argc, argv, p.options, error)) {
        std::fprintf(stderr, "animal-puzzle: %s\n", error.c_str());
        return 2;
    }
    if (p.options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (p.options.version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }
    ProgramOptions& o = p.options;
    const std::string assetsDir = o.assetsDir.empty() ? defaultAssetsDir() : o.assetsDir;
    if (const std::string missing = checkAssetsFolder(assetsDir); !missing.empty()) {
        std::fprintf(stderr, "animal-puzzle: %s\n", missing.c_str());
        return 3;
    }
    const bool useWindow = o.useWindow();
    if (o.automation) {
        p.protocol = takeStdoutForProtocol();
        if (!p.protocol) {
            std::fprintf(stderr, "animal-puzzle: cannot keep stdout for the protocol\n");
            return 1;
        }
    }
    installSignalHandlers();
    startWatchdog();

    if (useWindow) {
        // The window comes first so the stage's view starts with the window's real size.
        p.window = engine::SdlRenderer::createWindow("Animal Puzzle", o.width, o.height);
        if (!p.window) {
            std::fprintf(stderr, "animal-puzzle: cannot open a window (try --headless)\n");
            return 1;
        }
        p.window->setReleasePixelsAfterUpload(true);
    }
    engine::HostOptions d = p.hostOptions(
        assetsDir, o.dataDir.empty() ? defaultDataDir() : o.dataDir, o.openLinks, useWindow);
    d.releaseDecodedPictures = !useWindow;
    p.start(d);
    engine::log("desktop: %s %dx%d, data %s, assets %s", useWindow ? "window" : "headless",
                d.frameWidth, d.frameHeight, p.driver->dataDir().c_str(), d.assetsDir.c_str());
    p.hookServices();
    // A long run of frames (a big advance, a late screenshot) ends at the next frame after a
    // termination signal, with the stores flushed, instead of when the run is over.
    engine::Stage::instance().addFrameHook([&p](float) {
        if (gStop && p.busy) std::_Exit(p.finish(p.shooting ? p.screenshotCutShort() : 0));
    });
    if (!p.launch()) {
        engine::log("desktop: the application did not launch");
        return p.finish(1);
    }

    int code;
    if (useWindow)
        code = p.runWindow();
    else if (o.automation)
        code = p.runAutomationHeadless();
    else if (!o.screenshot.empty())
        code = p.runScreenshotHeadless();
    else
        code = p.runHeadlessPaced();
    p.driver.reset();
    p.window.reset();
    return code;
}
