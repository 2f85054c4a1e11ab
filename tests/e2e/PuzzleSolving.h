#pragma once
// Solving the running puzzle of the real program as a child would: each piece dragged onto its
// place, found in the scene tree the way the end-to-end tests find what to touch.
#include <algorithm>
#include <string>
#include <vector>

#include "ProgramGame.h"

namespace e2etest {

// Easy: the piece whose picture matches the shadow (tag 199) goes onto it.
inline bool solveEasy(Game& game) {
    engine::Value tree = game.tree();
    std::vector<engine::Value> shadows = findAll(tree, [](const engine::Value& n) {
        return isType(n, "Sprite") && n["tag"].asInt() == 199;
    });
    if (shadows.empty()) return false;
    std::string wanted = picture(shadows[0]);
    const size_t sd = wanted.find("_sd");
    if (sd == std::string::npos) return false;
    wanted.erase(sd, 3);
    std::vector<engine::Value> pieces = findAll(
        tree, [&](const engine::Value& n) { return isType(n, "Sprite") && picture(n) == wanted; });
    if (pieces.empty()) return false;
    auto [px, py] = centre(pieces.back());
    auto [sx, sy] = centre(shadows[0]);
    game.drag(px, py, sx, sy);
    return true;
}

// Normal: each animal onto the shadow of its name; the shelf closes up after each drop.
inline bool solveNormal(Game& game) {
    std::vector<engine::Value> shadows = findAll(game.tree(), [](const engine::Value& n) {
        return isType(n, "Sprite") && picture(n).find("_sd") != std::string::npos;
    });
    if (shadows.empty()) return false;
    for (const engine::Value& shadow : shadows) {
        std::vector<engine::Value> pieces = findAll(game.tree(), [&](const engine::Value& n) {
            return isType(n, "Sprite") && n["name"].asString() == shadow["name"].asString() &&
                   picture(n).find("_sd") == std::string::npos;
        });
        if (pieces.empty()) return false;
        auto [px, py] = centre(pieces[0]);
        auto [sx, sy] = centre(shadow);
        game.drag(px, py, sx, sy);
        game.advance(0.6);
    }
    return true;
}

// Hard and Hardest: each piece onto its home marker ("know.png", in the picture's space).
inline bool solveHard(Game& game) {
    engine::Value tree = game.tree();
    std::vector<engine::Value> layers =
        findAll(tree, [](const engine::Value& n) { return isType(n, "HardMode"); });
    if (layers.empty()) return false;
    std::vector<engine::Value> markers, pictures;
    for (const engine::Value& c : layers[0]["children"].asVector()) {
        if (picture(c) == "know.png") markers.push_back(c);
        if (isType(c, "Node") && !findAll(c, [](const engine::Value& n) {
                                      return isType(n, "Sprite") &&
                                             n["name"].asString() == "silhouette";
                                  }).empty())
            pictures.push_back(c);
    }
    if (pictures.empty()) return false;
    std::vector<engine::Value> pieces;
    for (const engine::Value& c : pictures[0]["children"].asVector())
        if (c["name"].asString().rfind("piece", 0) == 0) pieces.push_back(c);
    std::sort(pieces.begin(), pieces.end(), [](const engine::Value& a, const engine::Value& b) {
        return a["tag"].asInt() < b["tag"].asInt();
    });
    if (pieces.empty() || pieces.size() > markers.size()) return false;
    const engine::ValueVector& box = pictures[0]["box"].asVector();
    for (size_t i = 0; i < pieces.size(); ++i) {
        auto [px, py] = centre(pieces[i]);
        auto [mx, my] = centre(markers[i]);
        game.drag(px, py, box[0].asFloat() + mx, box[1].asFloat() + my);
        game.advance(0.6);
    }
    return true;
}

}  // namespace e2etest
