// The program's frames at window sizes whose scale from design points is not whole (a phone's
// 844x390 and its 3x density, a tablet's 1024x768) hold the same scenes as at the design size
// of the same shape: played with the same seed and steps, each scene is drawn over several
// frames (the renderer keeps what does not change from the third on), never a stale picture
// of the scene before.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramGame.h"

using engine::Value;
using namespace e2etest;

namespace {

// A frame as mean colours of a grid 64 cells across (as many down as its shape gives), so
// frames of one scene at two pixel sizes can be held against each other.
struct Grid {
    int w = 0, h = 0;
    std::vector<double> rgb;
};

Grid gridOf(const std::string& png) {
    Grid g;
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (!loaded) return g;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) return g;
    g.w = 64;
    g.h = std::max(1, int(std::lround(64.0 * s->h / s->w)));
    g.rgb.assign(size_t(g.w * g.h * 3), 0);
    std::vector<int> count(size_t(g.w * g.h), 0);
    const auto* px = static_cast<const uint8_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y) {
        const int cy = std::min(g.h - 1, y * g.h / s->h);
        for (int x = 0; x < s->w; ++x) {
            const int cx = std::min(g.w - 1, x * g.w / s->w);
            const uint8_t* p = px + size_t(y) * size_t(s->pitch) + size_t(x) * 4;
            const size_t c = size_t(cy * g.w + cx);
            for (int k = 0; k < 3; ++k) g.rgb[3 * c + size_t(k)] += p[k];
            ++count[c];
        }
    }
    for (size_t c = 0; c < count.size(); ++c)
        for (int k = 0; k < 3; ++k) g.rgb[3 * c + size_t(k)] /= std::max(1, count[c]);
    SDL_FreeSurface(s);
    return g;
}

// The share of cells whose mean colours are far apart (red, green and blue summed).
double differ(const Grid& a, const Grid& b) {
    if (a.w != b.w || a.h != b.h || a.rgb.empty()) return 1;
    int n = 0;
    for (size_t c = 0; c < a.rgb.size(); c += 3) {
        const double d = std::fabs(a.rgb[c] - b.rgb[c]) + std::fabs(a.rgb[c + 1] - b.rgb[c + 1]) +
                         std::fabs(a.rgb[c + 2] - b.rgb[c + 2]);
        n += d > 60;
    }
    return double(n) / double(a.w * a.h);
}

// One scene's frames, four in a row, one frame of game time apart.
struct Scene {
    std::string name;
    std::vector<Grid> frames;
};

// Runs the scenes at one window size, in the order a child meets them.
std::vector<Scene> playScenes(const std::string& size, const std::string& dir) {
    std::vector<Scene> out;
    Game g({"--automation", "--size", size, "--seed", "2", "--lang", "en", "--data", dir,
            "--assets", assetsDir()},
           dir + "/stderr.txt");
    if (!g.started()) {
        ADD_FAILURE() << size << ": the program did not start";
        return out;
    }
    auto shots = [&](const std::string& scene) {
        out.push_back({scene, {}});
        for (int k = 0; k < 4; ++k) {
            const std::string file = dir + "/" + scene + "-" + std::to_string(k) + ".png";
            const Value a =
                g.ask("{\"op\":\"screenshot\",\"path\":\"" + file + "\",\"replace\":true}");
            EXPECT_TRUE(a["ok"].asBool()) << size << " " << scene;
            out.back().frames.push_back(gridOf(file));
            g.advance(0.02);
        }
    };
    auto tap = [&](const Pred& pred, const char* what) {
        std::vector<Value> found = findAll(g.tree(), pred);
        if (found.empty()) {
            ADD_FAILURE() << size << ": nothing to tap (" << what << ")";
            return;
        }
        auto [x, y] = centre(found.front());
        g.tap(x, y);
    };
    auto tagged = [](const char* type, int tag) {
        return [type, tag](const Value& n) { return isType(n, type) && n["tag"].asInt() == tag; };
    };

    g.advance(5);
    shots("home");
    tap(
        [](const Value& n) {
            return isType(n, "ImageButton") && n["name"].asString() == "btnPlay";
        },
        "play");
    g.advance(3.5);
    shots("selection");
    tap(tagged("RadioButton", 1), "Normal");
    g.advance(3);
    shots("normal");
    const Value tree = g.tree();
    for (const Value& shadow : findAll(tree, [](const Value& n) {
             return isType(n, "Sprite") && picture(n).find("_sd") != std::string::npos;
         })) {
        std::vector<Value> pieces = findAll(g.tree(), [&](const Value& n) {
            return isType(n, "Sprite") && n["name"].asString() == shadow["name"].asString() &&
                   picture(n).find("_sd") == std::string::npos;
        });
        if (pieces.empty()) continue;
        auto [x0, y0] = centre(pieces.front());
        auto [x1, y1] = centre(shadow);
        g.drag(x0, y0, x1, y1);
        g.advance(0.6);
    }
    g.advance(3);
    shots("normal won");
    for (int t = 0;
         t < 60 &&
         !findAll(g.tree(), [](const Value& n) { return isType(n, "BallEndGame"); }).empty();
         ++t)
        g.advance(0.5);
    tap([](const Value& n) { return isType(n, "MenuImageItem"); }, "the home item");
    g.advance(3.5);
    tap(tagged("RadioButton", 2), "Hard");
    g.advance(3);
    shots("list");
    tap(tagged("RadioButton", 1), "an animal");
    g.advance(6);
    shots("hard");
    EXPECT_EQ(g.quit(), 0) << size;
    return out;
}

struct Shape {
    const char* size;       // the window
    const char* reference;  // the same shape at the design width, one pixel a point
};

TEST(FrameShapes, ScenesAtFractionalScalesAreTheScenesOfTheDesignSize) {
    std::map<std::string, std::vector<Scene>> played;
    for (const Shape& s : {Shape{"844x390", "1334x616"}, Shape{"2532x1170", "1334x616"},
                           Shape{"1024x768", "1334x1000"}}) {
        SCOPED_TRACE(s.size);
        for (const char* size : {s.size, s.reference}) {
            if (played.count(size)) continue;
            testsupport::TempDir dir;
            played[size] = playScenes(size, dir.path());
        }
        const std::vector<Scene>& at = played[s.size];
        const std::vector<Scene>& reference = played[s.reference];
        ASSERT_EQ(at.size(), reference.size());
        for (size_t i = 0; i < reference.size(); ++i) {
            const Scene& want = reference[i];
            ASSERT_EQ(at[i].frames.size(), want.frames.size()) << want.name;
            // The steps reached each scene: it looks unlike the one before.
            if (i > 0) {
                EXPECT_GT(differ(want.frames[0], reference[i - 1].frames[0]), 0.2)
                    << s.reference << ": " << want.name << " looks like " << reference[i - 1].name;
            }
            for (size_t k = 0; k < want.frames.size(); ++k) {
                // A little sub-pixel animation; a stale or missing picture differs everywhere.
                const double d = differ(at[i].frames[k], want.frames[k]);
                EXPECT_LE(d, 0.05)
                    << s.size << " " << want.name << ", frame " << k << ": not the picture of "
                    << s.reference << " (" << d * 100 << "% of the cells differ)";
            }
        }
    }
}

}  // namespace
