#pragma once
// The animal picker before a Hard or Hardest puzzle: the shared animal list as picture buttons,
// eight to a page, in a paged view with index dots and two wrapping arrows. Picking an animal
// records it and the page (stored under "LEVEL", so the list reopens there) and opens the Hard
// puzzle, at once or, on every second pick, after an interstitial. A menu button goes back to
// the level selection.
#include <functional>
#include <string>
#include <vector>

#include "ads/AdsScene.h"
#include "core/PendingSteps.h"
#include "engine/ui/Layout.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadioButton.h"

class ListAnimalScene : public AdsScene {
  public:
    // A plain scene holding one ListAnimalScene.
    static engine::RefPtr<engine::Scene> createScene();
    AP_CREATE_FUNC(ListAnimalScene)
    // What its first frame draws and what the texture cache prepares around it (declared
    // beside the scene in its source; read when the scene is made and when the stage changes
    // scenes). builtPictures: the fixed pictures its build loads (first frame and hidden),
    // which the scenes leading here decode ahead.
    static engine::PictureNeeds pictureNeeds();
    static std::vector<std::string> builtPictures();

    bool init() override;
    std::string typeName() const override { return "ListAnimalScene"; }

    void createControlPv();
    void btnTouchEvent(engine::Ref* sender, engine::Widget::TouchEventType type);
    void pageViewEvent(engine::Ref* sender, engine::PageView::EventType type);
    void onAdmobInterstitialEvent(engine::CustomEvent* event) override;

    static constexpr int kButtonsPerPage = 8;
    // Picture scale of animal i.
    static float pictureScale(int index);

    // For tests and the automation tree.
    engine::PageView* pageView() const { return _pageView; }
    const std::vector<engine::RadioButton*>& animalButtons() const { return _animalButtons; }
    const std::vector<engine::Layout*>& pages() const { return _pages; }
    int currentPage() const { return _currentPage; }
    bool leaving() const { return _leaving; }
    const PendingSteps& pendingSteps() const { return _pendingSteps; }

  private:
    bool onArrowTouch(engine::Node* arrow, engine::Touch& touch);
    void openHardMode();

    // Children of this layer (owned by the scene graph).
    engine::Size _visibleSize;
    engine::PageView* _pageView = nullptr;
    std::vector<engine::RadioButton*> _animalButtons;
    std::vector<engine::Layout*> _pages;
    int _currentPage = 0;
    bool _leaving = false;
    // The scene change after an interstitial is on its way (a second event changes nothing).
    bool _changeScheduled = false;
    // Where that change waits: a timer, out of reach of any stop of the layer's actions.
    PendingSteps _pendingSteps{*this};
};
