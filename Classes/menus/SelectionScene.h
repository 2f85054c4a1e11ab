#pragma once
// The level selection: a strip of four level buttons (Easy, Normal, Hard, Hardest) slides in
// from the right, each with a pulsing light behind it and an animated caption; trees and
// animals slide into the corners; a wobbling home button goes back home. Choosing a level
// reports its screen, plays the click and opens the Easy or Normal puzzle, or the animal list
// for Hard and Hardest.
#include <functional>
#include <string>
#include <vector>

#include "app/SceneNavigator.h"
#include "core/PendingSteps.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ListView.h"
#include "engine/ui/RadioButton.h"

class AnimatedBitmapLabel;
class GameManager;

class SelectionScene : public engine::ColorLayer {
  public:
    // A plain scene holding one SelectionScene.
    static engine::RefPtr<engine::Scene> createScene();
    AP_CREATE_FUNC(SelectionScene)
    // What its first frame draws and what the texture cache prepares around it (declared
    // beside the scene in its source; read when the scene is made and when the stage changes
    // scenes). builtPictures: the fixed pictures its build loads (first frame and hidden),
    // which the scenes leading here decode ahead.
    static engine::PictureNeeds pictureNeeds();
    static std::vector<std::string> builtPictures();

    bool init() override;
    void update(float dt) override;
    std::string typeName() const override { return "SelectionScene"; }

    void listBtnChooseScene();
    void createGroupItem();
    void actionBeforeLoad();
    void onChangedRadioButtonSelect(engine::RadioButton* button,
                                    engine::RadioButton::EventType type);
    void easyMode();
    void imageNormalMode();
    void imgHardMode();
    void hardestMode();

    // Pacing sprite speed (points per second) and the delay of the loading overlay.
    static constexpr float kTickSpeed = 170.f;
    static constexpr float kLoadingDelay = 0.2f;

    // For tests and the automation tree.
    engine::Sprite* tickSprite() const { return _tickSprite; }
    engine::Sprite* loadingPicture() const { return _loadingPicture; }
    engine::Sprite* loadingBackground() const { return _loadingBackground; }
    const std::vector<engine::RadioButton*>& levelButtons() const { return _levelButtons; }
    const std::vector<engine::Sprite*>& decorations() const { return _decorations; }
    const std::vector<AnimatedBitmapLabel*>& labels() const { return _labels; }
    engine::ListView* levelList() const { return _levelList; }
    const PendingSteps& pendingSteps() const { return _pendingSteps; }

  private:
    // Easy (0) or Normal (1): fixes the mode's play order and queues its next puzzle's animals
    // on the texture cache's workers; other levels have nothing drawn by lot to queue.
    void decodeLevelAhead(int tag);
    // Replaces the running scene by the level's scene with a 0.4 s fade and switches the music.
    void openLevel(SceneKind level, const std::string& track);
    // openLevel at once when the level's sheets are loaded (`ready`), else after the loading
    // picture has been shown for kLoadingDelay.
    void openWhenLoaded(bool ready, SceneKind level, std::string track);
    // Hard or Hardest: records the difficulty, clicks and opens the animal list.
    void openAnimalList(bool hardest, const std::string& track);
    // Stops all audio and starts the level's track, only while music is on.
    void switchMusic(const std::string& track);
    void replayCaptions();

    // Children of this layer (owned by the scene graph).
    engine::Size _visibleSize;
    engine::Layer* _backgroundLayer = nullptr;
    engine::Sprite* _tickSprite = nullptr;
    AnimatedBitmapLabel* _labelEasy = nullptr;
    AnimatedBitmapLabel* _labelNormal = nullptr;
    AnimatedBitmapLabel* _labelHard = nullptr;
    AnimatedBitmapLabel* _labelHardest = nullptr;
    engine::Sprite* _loadingBackground = nullptr;
    engine::Sprite* _loadingPicture = nullptr;
    int _levelCount = 4;
    int _decorationCount = 9;
    std::vector<AnimatedBitmapLabel*> _labels;
    engine::ListView* _levelList = nullptr;
    std::vector<engine::RadioButton*> _levelButtons;
    std::vector<engine::Sprite*> _levelLights;
    std::vector<engine::Sprite*> _decorations;
    std::vector<std::string> _decorationFrames;
    GameManager* _gameManager = nullptr;  // the process-wide singleton, not owned
    // The strip before it is handed to _backgroundLayer (set-up order of the steps).
    engine::RefPtr<engine::ListView> _levelListOwner;
    // The level opening behind the loading picture; a later choice takes its place.
    PendingSteps _pendingSteps{*this};
};
