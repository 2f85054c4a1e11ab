#pragma once
// The title screen: the backdrop, a pulsing play button with a sparkle circling it, a second
// start button, the cross-promotion corner with the more-games panel, and a settings panel that
// unfolds from the gear in the top-right corner (language, information, share, sound; the sound
// button unfolds the music and speaker toggles). The Back key shows an exit hint and quits on a
// second press within 300 ms; while the settings panel is open it closes the panel instead,
// and while a popup is open (language chooser, information popup, parental gate) the popup
// takes it.
#include <cstdint>
#include <string>

#include "engine/scene/PictureNeeds.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Widget.h"

class GameManager;

class HomeScene : public engine::ColorLayer {
  public:
    // A plain scene holding one HomeScene.
    static engine::RefPtr<engine::Scene> createScene();
    // The same for a popup that closes (language chooser, information popup): the screen the
    // child was on comes back, so its more-games page does not count as shown again.
    static engine::RefPtr<engine::Scene> createSceneAfterPopup();
    // What its first frame draws and what the texture cache prepares around it (declared
    // beside the scene in its source; read when the scene is made and when the stage changes
    // scenes). builtPictures: the fixed pictures its build loads (first frame and hidden),
    // which the scenes leading here decode ahead.
    static engine::PictureNeeds pictureNeeds();
    static std::vector<std::string> builtPictures();
    AP_CREATE_FUNC(HomeScene)
    bool init() override;
    std::string typeName() const override { return "HomeScene"; }

    void listBtnChooseScene();
    void actionBeforeLoad();
    void settingOn();
    void settingOff();
    void pauseMusic();
    void resumeEventTouch();
    void onBackKeyReleased(engine::KeyCode key);

    // Tags of the panel's sprites.
    static constexpr int kVolumeTag = 4;
    static constexpr int kShareTag = 5;
    static constexpr int kLanguageTag = 7;
    static constexpr int kMusicTag = 8;
    static constexpr int kSpeakerTag = 9;
    static constexpr int kInfoTag = 11;
    static constexpr int kSettingTag = 12;
    static constexpr int kLanguagePopupTag = 14;
    static constexpr int kInfoPopupTag = 15;
    // Most time between the exit hint and the Back press that quits.
    static constexpr int64_t kBackQuitMs = 300;

    // Read-only views for tests.
    engine::Sprite* getSettingButton() const { return _settingButton; }
    engine::Sprite* getSettingBackground() const { return _settingBackground; }
    engine::Sprite* getLanguageButton() const { return _languageButton; }
    engine::Sprite* getInfoButton() const { return _infoButton; }
    engine::Sprite* getVolumeButton() const { return _volumeButton; }
    engine::Sprite* getShareButton() const { return _shareButton; }
    engine::Sprite* getMusicToggle() const { return _musicToggle; }
    engine::Sprite* getSpeakerToggle() const { return _speakerToggle; }
    engine::Layer* getSettingPanel() const { return _settingPanel; }
    // The switches' states are the shared flags, so the panel and every scene read one value.
    bool isMusicOn() const;
    bool isSpeakerOn() const;
    bool isLeaving() const { return _leaving; }
    // Whether the screen may be laid out again at once for a new screen shape: no popup or
    // gate open over it and no start button pressed.
    bool canBeRebuilt() const;
    int getVolumeCount() const { return _volumeCount; }
    int getSettingCount() const { return _settingCount; }
    bool isSettingOpen() const { return _settingOpen; }

  private:
    // The panel's touch handler (runs for the sprite that owns the listener copy).
    bool onPanelTouchBegan(engine::Sprite* element, engine::Touch& touch);
    void onStartButton(engine::Ref* sender, engine::Widget::TouchEventType type);
    void showExitHint();
    static int64_t nowMs();

    engine::Size _visibleSize;
    // Children of this layer or of the panel (owned through the scene graph).
    engine::Sprite* _settingButton = nullptr;
    engine::Sprite* _settingBackground = nullptr;
    engine::Sprite* _languageButton = nullptr;
    engine::Sprite* _infoButton = nullptr;
    engine::Sprite* _volumeButton = nullptr;
    engine::Layer* _settingPanel = nullptr;
    engine::Sprite* _shareButton = nullptr;
    engine::Sprite* _musicToggle = nullptr;
    engine::Sprite* _speakerToggle = nullptr;
    bool _leaving = false;
    bool _afterPopup = false;
    engine::Sprite* _loadingBackground = nullptr;
    engine::Sprite* _loadingPicture = nullptr;
    bool _firstBackPress = true;
    int64_t _lastBackTime = 0;
    int _volumeCount = 0;
    int _settingCount = 0;
    // Between settingOn() and settingOff().
    bool _settingOpen = false;
    GameManager* _gameManager = nullptr;
};
