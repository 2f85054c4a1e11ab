#pragma once
// The "about" popup of the home scene: five rows of localized text (company, social page, the
// game on the other store, the game on the Android store, music credits), four of them links,
// two share buttons. Every link and share waits behind the parental gate. A tap beside the
// popup or on its close button returns to a fresh home scene; a tap on the popup itself keeps
// it open. Nothing under the popup receives touches.
#include <string>

#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Widget.h"

class AnimatedBitmapLabel;

class InfoHome : public engine::Layer {
  public:
    explicit InfoHome(engine::Size visibleSize);
    // One instance kept for the life of the process, built on first use.
    static InfoHome* getInstance();

    std::string typeName() const override { return "InfoHome"; }

    virtual void backHome();
    virtual void createFace();
    virtual void createLabel();
    virtual void shareLink(engine::Ref* sender, engine::Widget::TouchEventType type);
    void shareLinkIOS(engine::Ref* sender, engine::Widget::TouchEventType type);

    void companyLink();
    void fanpageLink();
    void iosLink();
    void androidLink();

    // Closes the popup on the frame after totalClick turned odd.
    void update(float dt) override;

    // Read-only views for tests.
    int getTotalClick() const { return totalClick; }
    engine::Sprite* getPopup() const { return popup; }
    engine::Sprite* getCloseButton() const { return closeButton; }

    // Tags of the four link labels.
    static constexpr int kCompanyTag = 1;
    static constexpr int kFanpageTag = 2;
    static constexpr int kIosTag = 3;
    static constexpr int kAndroidTag = 4;

  private:
    // Adds a listener on `node` that counts touches beginning inside its own bounds.
    void countTouchesOn(engine::Sprite* node, bool playClick, bool logCount);
    void linkTouched(int tag);

    // Children of this layer or of the popup (owned through the scene graph).
    engine::Sprite* popup = nullptr;
    engine::Sprite* background = nullptr;
    engine::Sprite* titleBar = nullptr;
    engine::Sprite* bee = nullptr;
    engine::Sprite* owl = nullptr;
    engine::Sprite* aboutHeader = nullptr;
    engine::Sprite* closeButton = nullptr;
    engine::Size visibleSize;
    int totalClick = 0;
    bool leaving = false;

    inline static InfoHome* _instance = nullptr;
};
