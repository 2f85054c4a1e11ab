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
    // Restarts the frame loop; resumes the sounds only while music is on (not while the
    // turn-the-device card is up).
    void applicationWillEnterForeground() override;
    // A screen taller than wide puts the turn-the-device card in place of the game and pauses
    // it as going to the background does; a landscape screen takes the card down and resumes.
    // The running scene keeps the shape it was laid out for; the next one gets the new shape.
    void applicationDidChangeScreen(int width, int height) override;
    void initGLContextAttrs() override;

  private:
    // The home scene is laid out again at once for a new landscape shape, by the way a closing
    // popup brings it back; other scenes keep theirs until the next scene.
    void rebuildHome();
    void showTurnCard();
    void hideTurnCard();
    void pause();
    void resume();
    bool _background = false;
    bool _turnCard = false;
};
