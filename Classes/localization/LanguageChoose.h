#pragma once
// The language popup of the home scene: a framed panel with a title bar, the logo of the
// current language, a close button, two decorative animals and a scrolling list of the
// fourteen language buttons. The current language is highlighted and scrolled into view.
// Picking a language stores it, applies its profile and returns to a fresh home scene; the
// close button returns without a change. Nothing behind the popup can be touched.
#include <string>
#include <vector>

#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/RadioButton.h"

namespace engine {
class ListView;
class Preferences;
}  // namespace engine

class LanguageChoose : public engine::Layer {
  public:
    // Builds the whole popup (plain construction; the home scene gives it tag 14).
    LanguageChoose();
    // A process-wide instance built the same way (the home scene does not use it).
    static LanguageChoose* getInstance();

    bool init() override { return true; }
    std::string typeName() const override { return "LanguageChoose"; }

    // Touch handlers of the layer: every touch is claimed, so nothing behind gets it.
    virtual bool onTouchBegan(engine::Touch& touch);
    virtual void onTouchMoved(engine::Touch& touch) {}
    virtual void onTouchEnded(engine::Touch& touch) {}

    void createFace();
    void onChangedRadioButtonSelect(engine::RadioButton* button,
                                    engine::RadioButton::EventType eventType);
    void backHome();

    // One row of the language table.
    struct Row {
        int tag;
        const char* picture;
        const char* code;
    };
    static const std::vector<Row>& rows();
    // Tags of the Latin-script rows (their fonts are the Latin ones).
    static bool isLatinTag(int tag);

    // Read-only views for tests.
    engine::ListView* getList() const { return list; }
    const std::vector<engine::RadioButton*>& getLanguageButtons() const { return languageButtons; }
    engine::Sprite* getLogo() const { return logo; }
    engine::Sprite* getHighlight() const { return highlight.get(); }
    engine::Sprite* getPanel() const { return panel; }
    engine::Sprite* getCloseButton() const { return closeButton; }
    int getSelectedIndex() const { return selectedIndex; }

  private:
    // Children of this layer or of the panel (owned through the scene graph).
    engine::Sprite* panel = nullptr;
    engine::Sprite* shade = nullptr;
    engine::Sprite* titleBar = nullptr;
    engine::Sprite* bee = nullptr;
    engine::Sprite* owl = nullptr;
    engine::ListView* list = nullptr;
    engine::RadioButton* currentButton = nullptr;
    engine::Sprite* logo = nullptr;
    engine::Sprite* closeButton = nullptr;
    // Owned here until it is put on the current language's button.
    engine::RefPtr<engine::Sprite> highlight;
    engine::Preferences* preferences = nullptr;
    std::vector<engine::RadioButton*> languageButtons;  // owned by the list
    engine::Size visibleSize;
    int selectedIndex = 0;
    bool leaving = false;

    inline static LanguageChoose* _instance = nullptr;
};
