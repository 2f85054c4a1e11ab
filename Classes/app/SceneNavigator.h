#pragma once
// The one place that knows which scene each hand-over opens. Scenes ask the installed
// navigator for the next scene by kind; the host installs it once at boot, and a test may
// replace a route with a marker scene or with none (the scene then logs and stays).
#include <array>
#include <functional>

#include "engine/scene/Scene.h"

enum class SceneKind {
    AfterLoading,  // what the loading scene opens once its preloads are done
    Home,
    Selection,
    Easy,
    Normal,
    AnimalList,
    Hard,
    Count
};

class SceneNavigator {
  public:
    using Factory = std::function<engine::RefPtr<engine::Scene>()>;

    // Every hand-over as the program plays it: the loading scene opens the home scene.
    static SceneNavigator game();
    // The navigator the scenes use; the game's own until a host installs another.
    static SceneNavigator& current();
    static void install(SceneNavigator navigator);

    void set(SceneKind kind, Factory factory);
    const Factory& route(SceneKind kind) const;
    // A new scene of that kind; null when no route leads there or the scene cannot be made.
    engine::RefPtr<engine::Scene> create(SceneKind kind) const;

  private:
    std::array<Factory, static_cast<size_t>(SceneKind::Count)> _routes;
};
