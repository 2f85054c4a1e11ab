#pragma once
// The cross-promotion widget of the home scene: up to five of the publisher's other games, one
// per page, each with its skeletal animation; a tap on a page opens the game's store page
// (behind the parental gate). The pages turn by the arrows and every ten seconds. Every game
// carries a stored weight that wears down by 2 per showing and by 20 per tap, so the order
// moves with use. The list comes from "Mivorra/moreGame720.plist" (kept current by the asset
// update); a missing or empty list gives a panel without pages.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Value.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "publisher/ICON.h"

namespace engine {
class ImageButton;
class PageView;
class RadioButton;
class Skeleton;
}  // namespace engine

class GameManager;

class MoreGamePanel : public engine::Layer {
  public:
    AP_CREATE_FUNC(MoreGamePanel)
    // `countFirstPage` false: the first page is on screen but does not count as shown (the home
    // scene rebuilt when a popup closes shows the same screen again).
    static engine::RefPtr<MoreGamePanel> create(bool countFirstPage);
    bool init() override;
    // The panel's scene is on the screen: the page it shows counts as shown.
    void onEnterTransitionDidFinish() override;
    std::string typeName() const override { return "MoreGamePanel"; }

    // Reads the list file once into `items` (the caller sorts it).
    void dowloadIcon();
    void createMenu();
    void pageViewEvent(engine::Ref* sender, int type);
    void runAnim(int index);
    void onChangedRadioButtonSelect(engine::RadioButton* radioButton);
    void HandleClickGame(std::string name);
    void HandleShowGame(std::string name);

    // Close and reopen (the close sprite and the reopen button call these).
    void closePanel();
    void openPanel();

    // Read-only views for the home scene and tests.
    const std::vector<ICON>& getItems() const { return items; }
    int getPageCount() const { return pageCount; }
    int getCurrentPage() const { return currentPage; }
    bool getIsOpen() const { return isOpen; }
    engine::PageView* getPageView() const { return pageView; }
    engine::Skeleton* getSkeleton(int index) const;

    static constexpr const char* kListFile = "Mivorra/moreGame720.plist";

    // The entry texts come from a downloaded file: only these shapes are taken. A name is a
    // stored-preference key, so the game's own keys are refused.
    static bool isUsableName(const std::string& name);
    static bool isUsableFileBase(const std::string& url);
    static bool isUsablePackage(const std::string& package);

  private:
    // The list file's root dictionary; a downloaded list that is not one is set aside and the
    // shipped list read instead.
    static engine::ValueMap readList();
    // Advances to the next page, or to 0 after the last (the timer and "spNext").
    void nextPage();
    void previousPage();
    // Stops the page view's actions and starts the automatic turning with a full interval.
    void restartAutoScroll();
    bool onArrowTouchBegan(engine::Sprite* sprite, engine::Touch& touch);
    // A stored weight, never below 0.
    void storeWeight(const std::string& name, int weight);
    // Page `index` is on screen: its animation plays and, when it `counts`, its entry pays one
    // step and the showing is reported.
    void showPage(int32_t index, bool counts);

    int32_t weightStep = 2;
    int32_t autoScrollSeconds = 10;
    int32_t pageCount = 5;
    bool iconsLoaded = false;
    bool isOpen = true;
    // Whether the page shown when the panel next comes on the screen counts.
    bool countFirstPage = true;
    GameManager* gameManager = nullptr;
    // Children of this panel (owned through the scene graph).
    engine::PageView* pageView = nullptr;
    // Per-page tap targets and animations, in page order (an animation that could not be read
    // is null, so indexes stay the page indexes). Owned by their pages.
    std::vector<engine::RadioButton*> radioButtons;
    std::vector<engine::Skeleton*> skeletons;
    engine::ImageButton* moreGameButton = nullptr;
    std::vector<ICON> items;
    int32_t currentPage = 0;
    engine::Sprite* spNext = nullptr;
    engine::Sprite* spBack = nullptr;
    engine::Sprite* spClose = nullptr;
};
