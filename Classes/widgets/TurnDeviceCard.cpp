#include "widgets/TurnDeviceCard.h"

#include <algorithm>
#include <new>

#include "engine/text/Label.h"
#include "localization/LanguageManager.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

namespace {

// The card is drawn on a box of these design points, scaled to fit the screen.
const Size kBox(1100, 1300);
const Color4B kSky(118, 196, 238, 255);

// Scales a node so that its content fits `w` x `h` points, at most `scale`.
void fitNode(Node* node, float w, float h, float scale = 100) {
    const Size s = node->getContentSize();
    if (s.width > 0) scale = std::min(scale, w / s.width);
    if (s.height > 0) scale = std::min(scale, h / s.height);
    node->setScale(scale);
}

}  // namespace

RefPtr<Scene> TurnDeviceCard::createScene(const Size& screen) {
    RefPtr<Scene> scene = Scene::create();
    RefPtr<TurnDeviceCard> card = create(screen);
    if (!scene || !card) return nullptr;
    // Laid out for the screen as it is, not for the landscape size the game's scenes get.
    scene->setContentSize(screen);
    scene->addChild(card);
    return scene;
}

RefPtr<TurnDeviceCard> TurnDeviceCard::create(const Size& screen) {
    RefPtr<TurnDeviceCard> c(new (std::nothrow) TurnDeviceCard());
    if (c && c->initWithScreen(screen)) return c;
    return nullptr;
}

bool TurnDeviceCard::initWithScreen(const Size& screen) {
    if (screen.width <= 0 || screen.height <= 0) return false;
    if (!initWithColor(kSky, screen.width, screen.height)) return false;

    RefPtr<Node> box = Node::create();
    box->setContentSize(kBox);
    box->setAnchorPoint(Vec2(0.5f, 0.5f));
    box->setPosition(screen.width / 2, screen.height / 2);
    box->setScale(std::min(screen.width * 0.92f / kBox.width, screen.height * 0.92f / kBox.height));
    addChild(box, 1, "turnBox");

    RefPtr<Sprite> panel = fileSprite("Language/gate_panel.png");
    const Size ps = panel->getContentSize();
    if (ps.width > 0 && ps.height > 0)
        panel->setScale(kBox.width / ps.width, kBox.height / ps.height);
    panel->setPosition(kBox.width / 2, kBox.height / 2);
    panel->setName("turnPanel");
    box->addChild(panel, 0);

    // The device turning from upright to its side: what to do, without words.
    RefPtr<Sprite> picture = fileSprite("Language/turn_device.png");
    fitNode(picture.get(), 800, 680, 2.5f);
    picture->setPosition(kBox.width * 0.47f, kBox.height * 0.63f);
    picture->setName("turnPicture");
    box->addChild(picture, 1);

    RefPtr<Sprite> owl = fileSprite("Language/owl.png");
    owl->setScale(1.2f);
    owl->setPosition(kBox.width * 0.80f, kBox.height * 0.34f);
    owl->setName("turnOwl");
    box->addChild(owl, 2);

    // The child's language, whatever table the scene underneath has loaded.
    const std::string font = "fonts/NewFontEasy/" + LanguageManager::languageFontEasy() + ".fnt";
    const std::string text = LanguageManager::getInstance()->getLanguageString(kTextKey);
    if (RefPtr<Label> label = Label::createWithBMFont(font, text, TextHAlignment::Center)) {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        fitNode(label.get(), kBox.width * 0.86f, 200, 1.4f);
        label->setPosition(kBox.width / 2, kBox.height * 0.14f);
        label->setName("turnText");
        box->addChild(label, 2);
    }
    return true;
}
