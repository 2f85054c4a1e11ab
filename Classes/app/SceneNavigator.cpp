/*
 * Maps scene kinds to factory functions and builds the next scene on request. One process-wide
 * navigator starts with the game's own routes, and install() swaps it as a whole. Scenes are made
 * afresh by create(), so a route costs nothing until it is used.
 */
#include "app/SceneNavigator.h"

#include <utility>

#include "menus/HomeScene.h"
#include "menus/ListAnimalScene.h"
#include "menus/SelectionScene.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"

using namespace engine;

SceneNavigator SceneNavigator::game() {
    SceneNavigator nav;
    nav.set(SceneKind::AfterLoading, [] { return HomeScene::createScene(); });
    nav.set(SceneKind::Home, [] { return HomeScene::createScene(); });
    nav.set(SceneKind::Selection, [] { return SelectionScene::createScene(); });
    nav.set(SceneKind::Easy, [] { return EasyMode::createScene(); });
    nav.set(SceneKind::Normal, [] { return MainScene::createScene(); });
    nav.set(SceneKind::AnimalList, [] { return ListAnimalScene::createScene(); });
    nav.set(SceneKind::Hard, [] { return HardMode::createScene(); });
    return nav;
}

SceneNavigator& SceneNavigator::current() {
    // Built from game() on the first call, so install() also works as the very first use.
    static SceneNavigator installed = game();
    return installed;
}

void SceneNavigator::install(SceneNavigator navigator) {
    current() = std::move(navigator);
}

void SceneNavigator::set(SceneKind kind, Factory factory) {
    // The kind is the array index, so SceneKind::Count must not be passed: it lies one past the
    // end.
    _routes[static_cast<size_t>(kind)] = std::move(factory);
}

const SceneNavigator::Factory& SceneNavigator::route(SceneKind kind) const {
    return _routes[static_cast<size_t>(kind)];
}

RefPtr<Scene> SceneNavigator::create(SceneKind kind) const {
    const Factory& factory = route(kind);
    // An empty std::function would throw when called, so an unset route gives null instead.
    return factory ? factory() : nullptr;
}
