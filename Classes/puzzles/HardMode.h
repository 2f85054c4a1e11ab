#pragma once
// The Hard and Hardest puzzle: one animal picture cut into 4 to 7 pieces (authored in a node
// file per animal) is shown whole for 2 s, then the pieces jump to their scattered places and
// the child drags each one back onto the silhouette. Short full-screen locks keep touches out
// while pieces fly. The finished picture gets the egg celebration, the spoken name, the
// animal's sound and the next and replay buttons. Hard and Hardest differ only in the
// silhouette folder, the guide key, the interstitial placement and one log line.
#include <functional>
#include <string>
#include <vector>

#include "ads/AdsScene.h"
#include "celebration/BallEndGame.h"
#include "engine/actions/Action.h"
#include "engine/events/Events.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ImageButton.h"
#include "engine/ui/Menu.h"
#include "puzzles/PuzzleFlow.h"
#include "widgets/AnimatedBitmapLabel.h"

class HardMode : public AdsScene {
  public:
    // A scene with a physics world of gravity (0, 15) (the celebration rises in it) holding one
    // new HardMode layer.
    static engine::RefPtr<engine::Scene> createScene();
    AP_CREATE_FUNC(HardMode)
    // What its first frame draws and what the texture cache prepares around it (declared
    // beside the scene in its source; read when the scene is made and when the stage changes
    // scenes). builtPictures: the fixed pictures its build loads (first frame and hidden),
    // which the scenes leading here decode ahead.
    static engine::PictureNeeds pictureNeeds();
    static std::vector<std::string> builtPictures();

    ~HardMode() override;
    void update(float dt) override;
    bool init() override;
    void onAdmobInterstitialEvent(engine::CustomEvent* event) override;

    std::string typeName() const override { return "HardMode"; }

    // Start-up: the picture whole for 2 s, then every piece to its scattered place.
    void actionBegin();
    // Every piece still in play glides back to its scattered place with a wiggle.
    void setPosByAction();
    // The start-up lock (2.05 s all, then a band sliding up) and the short lock after a release
    // (0.25 s all, nothing after 0.5 s).
    void stopTouch5sBegin();
    void stopTouch05s();

    void isWin();
    void ballEndGame();
    void controlEndGame();
    void lastSound();

    void imageNextButton(engine::Ref* sender = nullptr);
    void imagePlayAgain(engine::Ref* sender = nullptr);
    void imageHomeButton(engine::Ref* sender = nullptr);

    // The Hard puzzles' own two sheets, frame lists and textures: loaded by a Hard puzzle and
    // released (pictureNeeds' releaseOnExit) when the player leaves the Hard modes. The next
    // Hard puzzle loads them again; `loadResHard` keeps its once-per-process meaning for the
    // menus.
    static std::vector<std::string> ownSheets();
    // Whether the next Hard puzzle loads the sheets (the animal list decodes them ahead).
    static bool sheetsNeeded();

    // Child count of a cut picture -> the first tag past the pieces and past the scatter
    // markers; both 0 for a count the puzzle does not know.
    static void tagLimitsForChildCount(int childCount, int& pieceTagLimit, int& scatterTagLimit);

    // The three subject lists (silhouettes, backgrounds and node files, names and sounds).
    static const std::vector<std::string>& shadowNameList();
    static const std::vector<std::string>& assetNameList();
    static const std::vector<std::string>& displayNameList();
    // The background and the silhouettes a puzzle of this subject decodes (of the mode chosen
    // now), for decoding them ahead; none for an index out of the lists.
    static std::vector<std::string> subjectPictures(int subject);

    // Read-only views for tests and the automation.
    int getSubject() const { return _subject; }
    const std::string& getSoundName() const { return _soundName; }
    engine::Node* getPictureNode() const { return _pictureNode.get(); }
    engine::Sprite* getSilhouette() const { return _silhouette.get(); }
    engine::Sprite* getBackground() const { return _background.get(); }
    AnimatedBitmapLabel* getNameLabel() const { return _nameLabel.get(); }
    const std::vector<engine::RefPtr<engine::Sprite>>& getPieces() const { return _pieces; }
    const std::vector<engine::RefPtr<engine::Node>>& getScatterMarkers() const {
        return _scatterMarkers;
    }
    const std::vector<engine::RefPtr<engine::Sprite>>& getHomeMarkers() const {
        return _homeMarkers;
    }
    const std::vector<engine::RefPtr<engine::Sprite>>& getShades() const { return _shades; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getStartPieces() const {
        return _startPieces;
    }
    engine::Sprite* getCover1() const { return _cover1.get(); }
    engine::Sprite* getCover2() const { return _cover2.get(); }
    engine::Sprite* getNextButton() const { return _flow.nextButton(); }
    engine::Sprite* getReplayButton() const { return _flow.replayButton(); }
    engine::Sprite* getNameTimer() const { return _timers.name.get(); }
    engine::Sprite* getSoundTimer() const { return _timers.sound.get(); }
    engine::Sprite* getEndTimer() const { return _timers.end.get(); }
    engine::MenuImageItem* getHomeItem() const { return _homeItem.get(); }
    engine::ImageButton* getListButton() const { return _listButton.get(); }
    BallEndGame* getCelebration() const { return _flow.celebration(); }
    engine::ParticleEmitter* getBurst() const { return _burst.get(); }
    int getChildCount() const { return _childCount; }
    int getPieceTagLimit() const { return _pieceTagLimit; }
    int getScatterTagLimit() const { return _scatterTagLimit; }
    int getPlacedCount() const { return _placedCount; }
    int getLabelAnimation() const { return _labelAnimation; }
    bool isWon() const { return _won; }
    bool isLeaving() const { return _flow.isLeaving(); }
    const PendingSteps& getPendingSteps() const { return _flow.steps(); }
    static constexpr const char* kWinCheckStep = "winCheck";
    bool isInterstitialHandled() const { return _interstitialHandled; }
    int getVoiceId() const { return _flow.voiceId(); }
    int getAnimalSoundId() const { return _flow.animalSoundId(); }
    // Piece i's place in the picture, in world coordinates.
    engine::Vec2 homeWorldPosition(size_t i) const;
    // Piece i's scattered place, in world coordinates.
    engine::Vec2 scatterWorldPosition(size_t i) const;

    // Tags and z-orders the scene uses.
    static constexpr int kBackgroundTag = 90;
    static constexpr int kLabelTag = 200;
    static constexpr int kNextTag = 5;
    static constexpr int kReplayTag = 6;
    static constexpr int kPictureZ = 168;
    static constexpr int kCelebrationZ = 169;
    static constexpr int kCoverZ = 170;

  private:
    // Drag handlers of one piece (its copy of the piece listener binds the piece).
    bool onPieceTouchBegan(engine::Sprite* piece, engine::Touch& touch);
    void onPieceTouchMoved(engine::Sprite* piece, engine::Touch& touch);
    void onPieceTouchEnded(engine::Sprite* piece, engine::Touch& touch);
    // Correct drop of piece i (still listed at i).
    void placePiece(size_t i);
    // Hit test of a touch against the node's content box; fills the touch scratch.
    bool hitsContent(engine::Node* node, const engine::Touch& touch);
    // A copy of `templ` whose began handler is `began` bound to `node`, registered on it.
    engine::RefPtr<engine::TouchListener> addBoundListener(
        const engine::RefPtr<engine::TouchListener>& templ, engine::Node* node,
        std::function<bool(engine::Node*, engine::Touch&)> began);
    // The subject from the play order or from the animal-list pick.
    int pickSubject();
    // Replaces the scene with what `factory` builds; false (logged) when it builds nothing.
    bool changeScene(const std::function<engine::RefPtr<engine::Scene>()>& factory,
                     const char* what, bool white, float duration);

    engine::RefPtr<engine::TouchListener> _pieceListener;
    engine::RefPtr<engine::Node> _pictureNode;
    engine::RefPtr<engine::ParticleEmitter> _burst;
    std::vector<engine::RefPtr<engine::Sprite>> _pieces;
    std::vector<engine::RefPtr<engine::Node>> _scatterMarkers;
    std::vector<engine::RefPtr<engine::Sprite>> _homeMarkers;
    std::vector<engine::RefPtr<engine::Sprite>> _startPieces;
    std::vector<engine::RefPtr<engine::Node>> _startScatterMarkers;
    std::vector<engine::RefPtr<engine::Sprite>> _startHomeMarkers;
    std::vector<engine::RefPtr<engine::Sprite>> _startShades;
    AfterWinTimers _timers{nullptr, nullptr, nullptr, 120, 95, 75};
    engine::RefPtr<engine::MenuImageItem> _homeItem;
    std::vector<std::string> _shadowNames;
    engine::RefPtr<engine::Sprite> _silhouette;
    engine::RefPtr<engine::Sprite> _cover1, _cover2;
    engine::RefPtr<engine::Sprite> _background;
    engine::RefPtr<engine::Menu> _homeMenu;
    engine::RefPtr<engine::ImageButton> _listButton;
    engine::ActionPtr _stepDelay;
    engine::RefPtr<AnimatedBitmapLabel> _nameLabel;
    engine::Size _visibleSize;
    std::vector<std::string> _assetNames;
    std::vector<std::string> _displayNames;
    std::string _soundName;
    std::vector<engine::RefPtr<engine::Sprite>> _shades;
    engine::RefPtr<engine::TouchListener> _backgroundListener;
    // The short lock's listener on cover 1 and its copy on cover 2 (replaced by every lock).
    engine::RefPtr<engine::TouchListener> _lockListener, _lockListenerCopy;
    engine::RefPtr<engine::TouchListener> _tapListener;
    engine::Rect _touchRect;
    engine::Size _touchSize;
    engine::Vec2 _touchPoint;
    engine::Node* _dragged = nullptr;  // not owned: a node of this layer
    bool _won = false;
    int _labelAnimation = 0;
    int _childCount = 0;
    int _pieceTagLimit = 0;
    int _scatterTagLimit = 0;
    int _placedCount = 0;
    int _subject = 0;
    float _labelScale = 1.0f;
    std::string _voiceFormat;
    // The celebration, the buttons, the voice and sound ids, the leaving guard and the steps
    // the pieces' and replay's stop of the layer's actions must not reach (the win check,
    // the change after an interstitial).
    PuzzleFlow _flow{*this};
    bool _interstitialHandled = false;
};
