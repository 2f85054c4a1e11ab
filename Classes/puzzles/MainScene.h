#pragma once
// The Normal puzzle: three habitat panels hang from the top edge, each with its animal's
// shadow; the three animal pieces stand mixed up on the shelf below. Picking a piece up says
// its name, dropping it on its own shadow snaps it in with sparkles and the animal's sound, any
// other release sends the pieces back. After the third placement the names appear, the egg
// celebration runs for W / 110 s, then next and replay glide in.
#include <functional>
#include <string>
#include <vector>

#include "ads/AdsScene.h"
#include "celebration/BallEndGame.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "puzzles/AnimalName.h"
#include "puzzles/PuzzleFlow.h"
#include "widgets/AnimatedBitmapLabel.h"

class MainScene : public AdsScene {
  public:
    // A physics scene with gravity (0, 15) (the celebration rises on it) holding one layer.
    static engine::RefPtr<engine::Scene> createScene();
    AP_CREATE_FUNC(MainScene)
    // What its first frame draws and what the texture cache prepares around it (declared
    // beside the scene in its source; read when the scene is made and when the stage changes
    // scenes). builtPictures: the fixed pictures its build loads (first frame and hidden),
    // which the scenes leading here decode ahead.
    static engine::PictureNeeds pictureNeeds();
    static std::vector<std::string> builtPictures();

    ~MainScene() override;
    void update(float dt) override;
    bool init() override;
    void onAdmobInterstitialEvent(engine::CustomEvent* event) override;

    std::string typeName() const override { return "MainScene"; }

    void randomSprite();
    void guide();
    void touchEvent();
    void setPosByAction();
    void winGame();
    void lastSound();
    void particleWin();
    void controlEndGame();
    void imageNextButton();
    void imagePlayAgain();
    void imageHomeButton(engine::Ref* sender);

    // The shadow and the habitat panel of an animal, for decoding them ahead.
    static std::vector<std::string> subjectPictures(const std::string& subjectName) {
        return {"NormalMode/Animal_sd/" + subjectName + "_sd.png",
                "NormalMode/Animal_bg/" + subjectName + "_bg.png"};
    }
    // The pictures of the next puzzle's three animals, as far as the play order fixes them; a
    // play order not used yet is shuffled first (the level selection asks on the press).
    static std::vector<std::string> nextPuzzlePictures();
    // "SeaTurtle_c" -> "SEATURTLE", as every puzzle forms it.
    static std::string upperName(const std::string& subjectName) {
        return upperAnimalName(subjectName);
    }

    // Read-only views for tests and the automation tree.
    bool isWon() const { return won; }
    int getArrangement() const { return arrangement; }
    int getPlacedCount() const { return placedCount; }
    bool isTouchEnabled() const { return touchEnabled; }
    const std::vector<std::string>& getChosenNames() const { return chosenNames; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getPanels() const { return panels; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getPieces() const { return pieces; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getShadows() const { return shadows; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getAllPieces() const { return allPieces; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getAllShadows() const { return allShadows; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getHomeDots() const { return homeDots; }
    const std::vector<engine::RefPtr<AnimatedBitmapLabel>>& getNameLabels() const {
        return nameLabels;
    }
    BallEndGame* getCelebration() const { return flow.celebration(); }
    engine::ParticleEmitter* getPlacementBurst() const { return placementBurst.get(); }
    engine::Sprite* getEndTimer() const { return endTimer.get(); }
    engine::Sprite* getNextButton() const { return flow.nextButton(); }
    engine::Sprite* getReplayButton() const { return flow.replayButton(); }
    engine::Sprite* getShelf() const { return shelf.get(); }
    engine::MenuImageItem* getHomeItem() const { return homeItem.get(); }
    float getPieceScale() const { return pieceScale; }
    float getPlacedScale() const { return placedScale; }
    float getShadowLift() const { return shadowLift; }
    float getShelfDivisor() const { return shelfDivisor; }
    engine::PhysicsWorld* getPhysicsWorld() const { return physicsWorld; }
    const PendingSteps& getPendingSteps() const { return flow.steps(); }

    // Keys of the steps that touches must not cancel.
    static constexpr const char* kWinCheckStep = "winCheck";
    static constexpr const char* kTouchUnlockStep = "touchUnlock";

  private:
    bool onPieceTouchBegan(engine::Sprite* piece, engine::Touch& touch);
    void onPieceTouchMoved(engine::Sprite* piece, engine::Touch& touch);
    void onPieceTouchEnded(engine::Sprite* piece, engine::Touch& touch);
    void placePiece(size_t i);
    void onNameTap(engine::Node* target);
    void replaceWithNewPuzzle(bool fade);
    // Shelf height at which pieces stand.
    float shelfY() const;

    bool won = false;
    int arrangement = 0;
    engine::Size visibleSize;
    std::vector<engine::RefPtr<engine::Sprite>> panels;
    engine::RefPtr<engine::Sprite> endTimer;
    engine::RefPtr<engine::Sprite> shade;
    engine::RefPtr<engine::Sprite> shelf;
    std::vector<std::string> subjectNames;
    std::vector<std::string> chosenNames;
    std::vector<engine::RefPtr<engine::Sprite>> allPieces, allShadows;
    std::vector<engine::RefPtr<engine::Sprite>> pieces;
    std::vector<engine::RefPtr<engine::Sprite>> shadows;
    std::vector<engine::RefPtr<engine::Sprite>> homeDots;
    engine::RefPtr<engine::ParticleEmitter> placementBurst;
    // Null entries stand for labels whose font could not be read (kept parallel to pieces).
    std::vector<engine::RefPtr<AnimatedBitmapLabel>> nameLabels;
    engine::RefPtr<engine::Sprite> leftLeaves, rightLeaves;
    float labelScale = 0.7f;
    int subject = 0;
    int placedCount = 0;
    bool touchEnabled = true;
    engine::RefPtr<engine::MenuImageItem> homeItem;
    engine::PhysicsWorld* physicsWorld = nullptr;  // owned by the scene
    engine::RefPtr<engine::TouchListener> nameTapListener;
    std::string nameKey;
    std::string voiceFormat;
    float shelfDivisor = 2.0f;
    float pieceScale = 0.75f;
    float placedScale = 0.9f;
    float shadowLift = 0;
    // The celebration, the buttons, the voice and sound ids, the leaving guard and the steps
    // the piece and replay handlers' stop of the layer's actions must not reach (the win
    // check, the touch unlock after replay, the change after an interstitial).
    PuzzleFlow flow{*this};
};
