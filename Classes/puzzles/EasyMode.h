#pragma once
// The Easy puzzle: one animal's shadow right of centre and, in a column of three frames at the
// left edge, its picture between two other animals. The right picture dropped on the shadow
// snaps in; the name is shown and spoken, the animal's sound follows, soap bubbles rise over
// the scene and the next and replay buttons slide in.
#include <functional>
#include <string>
#include <vector>

#include "ads/AdsScene.h"
#include "celebration/BallEndGame.h"
#include "engine/events/Events.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "puzzles/AnimalName.h"
#include "puzzles/PuzzleFlow.h"
#include "widgets/AnimatedBitmapLabel.h"

class EasyMode : public AdsScene {
  public:
    // A scene with a physics world of gravity (0, 15) (the bubbles rise under it) holding one
    // EasyMode; null when the layer cannot be set up.
    static engine::RefPtr<engine::Scene> createScene();
    AP_CREATE_FUNC(EasyMode)
    // What its first frame draws and what the texture cache prepares around it (declared
    // beside the scene in its source; read when the scene is made and when the stage changes
    // scenes). builtPictures: the fixed pictures its build loads (first frame and hidden),
    // which the scenes leading here decode ahead.
    static engine::PictureNeeds pictureNeeds();
    static std::vector<std::string> builtPictures();

    ~EasyMode() override;
    void update(float dt) override;
    bool init() override;
    virtual void onKeyReleased(engine::KeyCode key);
    void onAdmobInterstitialEvent(engine::CustomEvent* event) override;

    std::string typeName() const override { return "EasyMode"; }

    // Chooses the animal and the two decoys and lays the puzzle out.
    void randomSprite();
    void guide();
    // Drag handlers on every piece.
    void touchEvent();
    // Every piece still in play glides back to the slot with its own list index.
    void setPosByAction();
    void winGame();
    void particleWin();
    // The next and replay buttons slide in.
    void controlEndGame();
    // The placed picture and the name become tappable.
    void lastSound();
    void imageNextButton();
    void imagePlayAgain();
    void imageHomeButton(engine::Ref* sender);

    // The Easy subjects, index = subject number.
    static const std::vector<std::string>& subjectNames();
    // The backdrop, picture and shadow of an animal, for decoding them ahead.
    static std::vector<std::string> subjectPictures(const std::string& subjectName) {
        return {"Background/Easy/" + subjectName + "_bg.jpg", "EasyMode/" + subjectName + ".png",
                "EasyMode/" + subjectName + "_sd.png"};
    }
    // The pictures of the next puzzle's animal (its decoys are drawn by lot as it is built); a
    // play order not used yet is shuffled first (the level selection asks on the press).
    static std::vector<std::string> nextPuzzlePictures();
    // "SeaTurtle_r" -> "SEATURTLE", as every puzzle forms it.
    static std::string upperAnimalName(const std::string& subjectName) {
        return ::upperAnimalName(subjectName);
    }

    static constexpr int kSubjectCount = 38;
    static constexpr int kShadowTag = 199;
    static constexpr int kNameLabelTag = 200;
    static constexpr int kHomeItemTag = 100;
    static constexpr int kNextButtonTag = 5;
    static constexpr int kReplayButtonTag = 6;

    // Read-only views for tests and the automation tree.
    bool isCelebrating() const { return celebrating; }
    int getSubject() const { return subject; }
    const std::vector<int>& getUsedIndices() const { return usedIndices; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getPieces() const { return pieces; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getPiecesAtStart() const {
        return piecesAtStart;
    }
    const std::vector<engine::RefPtr<engine::Sprite>>& getMarkers() const { return markers; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getSlots() const { return slots; }
    engine::Sprite* getAnswer() const { return answer.get(); }
    engine::Sprite* getShadow() const { return shadow.get(); }
    engine::Sprite* getNameTimer() const { return timers.name.get(); }
    engine::Sprite* getSoundTimer() const { return timers.sound.get(); }
    engine::Sprite* getEndTimer() const { return timers.end.get(); }
    engine::Sprite* getNextButton() const { return flow.nextButton(); }
    engine::Sprite* getReplayButton() const { return flow.replayButton(); }
    AnimatedBitmapLabel* getNameLabel() const { return nameLabel.get(); }
    BallEndGame* getCelebration() const { return flow.celebration(); }
    engine::ParticleEmitter* getBurst() const { return burst.get(); }
    engine::MenuImageItem* getHomeItem() const { return homeItem.get(); }
    const std::string& getSoundName() const { return soundName; }
    int getPlacedCount() const { return placedCount; }
    int getLabelAnimation() const { return labelAnimation; }
    bool isLeaving() const { return flow.isLeaving(); }
    const PendingSteps& getPendingSteps() const { return flow.steps(); }

  private:
    bool onPieceTouchBegan(engine::Sprite* piece, engine::Touch& touch);
    void onPieceTouchMoved(engine::Sprite* piece, engine::Touch& touch);
    void onPieceTouchEnded(engine::Sprite* piece, engine::Touch& touch);
    engine::Vec2 layerCentre() const;
    // Replaces the running scene; a missing scene is logged and the scene stays.
    void goTo(engine::RefPtr<engine::Scene> next, float fade, const char* what);

    // Every node below is a child of this layer (the layer owns it); the references keep
    // the ones that are taken off the layer alive until they are let go here.
    bool celebrating = false;
    engine::RefPtr<engine::MenuImageItem> homeItem;
    engine::Size visibleSize;
    engine::RefPtr<engine::Sprite> background;
    AfterWinTimers timers{nullptr, nullptr, nullptr, 110, 95, 85};
    engine::RefPtr<engine::Sprite> answer;
    engine::RefPtr<engine::Sprite> shadow;
    std::vector<engine::RefPtr<engine::Sprite>> markers;
    engine::RefPtr<engine::ParticleEmitter> burst;
    std::vector<engine::RefPtr<engine::Sprite>> pieces;
    std::vector<engine::RefPtr<engine::Sprite>> piecesAtStart, markersAtStart;
    std::vector<engine::RefPtr<engine::Sprite>> slots;
    std::vector<std::string> names;
    engine::RefPtr<AnimatedBitmapLabel> nameLabel;
    int subject = 0;
    std::vector<int> usedIndices;
    std::string soundName;
    int labelAnimation = 0;
    int placedCount = 0;
    engine::RefPtr<engine::TouchListener> tapListener;
    std::string voiceName;
    std::string voiceFormat;
    float labelScale = 0.7f;
    // The celebration, the buttons, the voice and sound ids, the leaving guard and the
    // change after an interstitial (which the pieces' stop of the layer's actions must not
    // reach).
    PuzzleFlow flow{*this};
};
