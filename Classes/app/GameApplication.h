#pragma once
// The application entry object: configures the drawing surface and the frame loop, starts the
// ads and analytics services and the downloadable-asset update, and shows the loading scene.
// It owns no game state.
#include "engine/app/Application.h"

class GameApplication : public engine::Application {
  public:
    ~GameApplication() override;

    bool applicationDidFinishLaunching() override;
    // Stops the frame loop and pauses every sound.
    void applicationDidEnterBackground() override;
    // Restarts the frame loop; resumes the sounds only while music is on.
    void applicationWillEnterForeground() override;
    void initGLContextAttrs() override;
};
