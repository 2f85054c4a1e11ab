#pragma once
// The engine's own demo, shown until the game's application is wired in AppFactory.cpp: a
// colour background, sprites from generated pictures (one spinning, one pulsing, one glowing
// additively), a title label and a sprite that follows the finger.
#include <string>

#include "engine/app/Application.h"
#include "engine/scene/Scene.h"

namespace desktop {

class DemoApplication : public engine::Application {
  public:
    explicit DemoApplication(std::string startScene = "") : start_(std::move(startScene)) {}
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The demo scene on its own (tests, benchmarks).
    static engine::RefPtr<engine::Scene> createScene();

  private:
    std::string start_;
};

}  // namespace desktop
