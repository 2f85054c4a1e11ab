#include "publisher/ParentGate.h"

#include <algorithm>

#include "audio/AudioManager.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/text/Label.h"
#include "engine/ui/Layout.h"
#include "localization/LanguageManager.h"

using namespace engine;

namespace {

// Panel and pad, in panel points (the panel is scaled down on wide, short screens).
const Size kPanelSize(600, 500);
const Size kKeySize(96, 84);
const float kKeyStep = 108;
const float kFirstRowY = 185;
const float kSecondRowY = 75;
const Color3B kPanelColor(255, 248, 228);
const Color3B kBorderColor(245, 150, 55);
const Color3B kKeyColor(90, 160, 230);
const Color3B kCloseColor(225, 80, 70);
const Color3B kWrongColor(230, 60, 50);

// The last question asked in this process, so that the next gate never repeats it.
int lastFirst = 0;
int lastSecond = 0;

// Fits a label into `width` points without enlarging it beyond `scale`.
void fitLabel(Label* label, float scale, float width) {
    if (!label) return;
    float w = label->getContentSize().width * scale;
    if (w > width && w > 0) scale *= width / w;
    label->setScale(scale);
}

}  // namespace

ParentGate* ParentGate::current() {
    return _current;
}

ParentGate* ParentGate::show(std::function<void()> onPassed) {
    if (_current) {
        log("parent gate: already showing, request dropped");
        return _current;
    }
    Stage& stage = Stage::instance();
    Scene* scene = stage.getRunningScene();
    if (!scene || stage.isInTransition()) {
        log("parent gate: no running scene, action dropped");
        return nullptr;
    }
    RefPtr<ParentGate> gate = ParentGate::create();
    if (!gate) {
        log("parent gate: cannot be created, action dropped");
        return nullptr;
    }
    gate->_onPassed = std::move(onPassed);
    scene->addChild(gate, kZOrder, "parentGate");
    _current = gate.get();
    return gate.get();
}

bool ParentGate::init() {
    Size visible = Stage::instance().getVisibleSize();
    if (!initWithColor(Color4B(0, 0, 0, 160), visible.width, visible.height)) return false;
    float w = visible.width, h = visible.height;
    _random.seed(platform().randomDevice());
    // The child's language, whatever table the scene underneath has loaded (on a fresh home
    // scene none; after the information popup its own).
    _fontFile = "fonts/NewFontEasy/" + LanguageManager::languageFontEasy() + ".fnt";

    // The gate is modal: every touch that no key takes stops here.
    _blocker = TouchListener::create();
    _blocker->setSwallowTouches(true);
    _blocker->onTouchBegan = [](Touch&) { return true; };
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(_blocker, this);

    RefPtr<Layout> border = Layout::create();
    border->setBackGroundColorType(Layout::BackGroundColorType::Solid);
    border->setBackGroundColor(kBorderColor);
    border->setContentSize(Size(kPanelSize.width + 16, kPanelSize.height + 16));
    border->setAnchorPoint(Vec2(0.5f, 0.5f));
    border->setPosition(kPanelSize.width / 2, kPanelSize.height / 2);

    RefPtr<Layout> panel = Layout::create();
    panel->setBackGroundColorType(Layout::BackGroundColorType::Solid);
    panel->setBackGroundColor(kPanelColor);
    panel->setContentSize(kPanelSize);
    panel->setAnchorPoint(Vec2(0.5f, 0.5f));
    panel->setPosition(w / 2, h / 2);
    // Popups shrink on wide, short screens so that they fit the height.
    if (h / w < 0.45f) {
        panel->setScale(0.7f);
    } else if (h / w < 0.52f) {
        panel->setScale(0.8f);
    }
    panel->addChild(border, -1);
    addChild(panel, 1, "gatePanel");
    _panel = panel.get();

    std::string title = LanguageManager::getInstance()->getLanguageString("PARENT_GATE");
    if (RefPtr<Label> label = Label::createWithBMFont(_fontFile, title, TextHAlignment::Center)) {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(kPanelSize.width / 2, kPanelSize.height - 55);
        fitLabel(label.get(), 0.5f, kPanelSize.width - 120);
        panel->addChild(label, 2, "gateTitle");
    }
    if (RefPtr<Label> label = Label::createWithBMFont(_fontFile, "", TextHAlignment::Center)) {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(kPanelSize.width / 2, kPanelSize.height - 140);
        panel->addChild(label, 2, "gateQuestion");
        _questionLabel = label.get();
    }
    if (RefPtr<Label> label = Label::createWithBMFont(_fontFile, "", TextHAlignment::Center)) {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(kPanelSize.width / 2, kPanelSize.height - 222);
        panel->addChild(label, 2, "gateAnswer");
        _answerLabel = label.get();
    }

    // 1 2 3 4 5 on the upper row, 6 7 8 9 0 below, like a phone's number row split in two.
    for (int i = 0; i < 10; ++i) {
        int digit = (i + 1) % 10;
        float x = kPanelSize.width / 2 + kKeyStep * float(i % 5 - 2);
        float y = i < 5 ? kFirstRowY : kSecondRowY;
        RefPtr<Layout> key = makeKey(keyName(digit), std::to_string(digit), Vec2(x, y), kKeySize,
                                     [this, digit] { pressDigit(digit); });
        panel->addChild(key, 3);
    }
    RefPtr<Layout> closeKey =
        makeKey("gateClose", "X", Vec2(kPanelSize.width - 34, kPanelSize.height - 34), Size(60, 60),
                [this] { close(); });
    closeKey->setBackGroundColor(kCloseColor);
    panel->addChild(closeKey, 3);

    newQuestion();
    return true;
}

RefPtr<Layout> ParentGate::makeKey(const std::string& name, const std::string& text, Vec2 position,
                                   Size size, std::function<void()> onTap) {
    RefPtr<Layout> key = Layout::create();
    key->setBackGroundColorType(Layout::BackGroundColorType::Solid);
    key->setBackGroundColor(kKeyColor);
    key->setContentSize(size);
    key->setAnchorPoint(Vec2(0.5f, 0.5f));
    key->setPosition(position);
    key->setName(name);
    key->setTouchEnabled(true);
    if (RefPtr<Label> label = Label::createWithBMFont(_fontFile, text, TextHAlignment::Center)) {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(size.width / 2, size.height / 2);
        fitLabel(label.get(), 0.5f, size.width - 12);
        key->addChild(label, 1);
    }
    Layout* raw = key.get();
    key->addTouchEventListener([raw, onTap](Ref*, Widget::TouchEventType type) {
        switch (type) {
            case Widget::TouchEventType::Began:
                raw->setScale(0.92f);
                break;
            case Widget::TouchEventType::Ended:
                raw->setScale(1.0f);
                Audio::play("Music/click.mp3", false, AudioManager::volume);
                onTap();
                break;
            case Widget::TouchEventType::Canceled:
                raw->setScale(1.0f);
                break;
            default:
                break;
        }
    });
    return key;
}

void ParentGate::newQuestion() {
    // Both numbers from 50 to 89 with a sum of at least 100: always three digits to type.
    do {
        _first = std::uniform_int_distribution<int>(50, 89)(_random);
        _second = std::uniform_int_distribution<int>(100 - _first, 89)(_random);
    } while (_first == lastFirst && _second == lastSecond);
    lastFirst = _first;
    lastSecond = _second;
    _entered.clear();
    refreshTexts();
}

void ParentGate::refreshTexts() {
    if (_questionLabel) {
        _questionLabel->setString(std::to_string(_first) + " + " + std::to_string(_second) +
                                  " = ?");
        fitLabel(_questionLabel, 0.8f, kPanelSize.width - 60);
    }
    if (_answerLabel) {
        std::string shown;
        for (int i = 0; i < kAnswerDigits; ++i) {
            if (i) shown += ' ';
            shown += i < int(_entered.size()) ? _entered[size_t(i)] : '_';
        }
        _answerLabel->setString(shown);
        fitLabel(_answerLabel, 0.7f, kPanelSize.width - 60);
    }
}

void ParentGate::pressDigit(int digit) {
    if (_done || digit < 0 || digit > 9) return;
    if (int(_entered.size()) >= kAnswerDigits) return;
    _entered += char('0' + digit);
    refreshTexts();
    if (int(_entered.size()) == kAnswerDigits) checkAnswer();
}

void ParentGate::checkAnswer() {
    if (_entered == std::to_string(answer())) {
        _done = true;
        // Keep the gate alive while it leaves, then run the action with the gate gone (the
        // action may well open another gate).
        RefPtr<ParentGate> self(this);
        std::function<void()> action = std::move(_onPassed);
        _onPassed = nullptr;
        removeFromParent();
        if (action) action();
        return;
    }
    ++_wrongAnswers;
    log("parent gate: wrong answer %d of %d", _wrongAnswers, kMaxWrongAnswers);
    if (_wrongAnswers >= kMaxWrongAnswers) {
        close();
        return;
    }
    if (_panel) {
        _panel->stopAllActions();
        Vec2 home(getContentSize().width / 2, getContentSize().height / 2);
        _panel->setPosition(home);
        _panel->runAction(
            act::sequence({act::moveBy(0.05f, Vec2(-14, 0)), act::moveBy(0.1f, Vec2(28, 0)),
                           act::moveBy(0.05f, Vec2(-14, 0)), act::place(home)}));
    }
    if (_answerLabel) {
        _answerLabel->stopAllActions();
        _answerLabel->setColor(kWrongColor);
        _answerLabel->runAction(act::tintTo(0.6f, Color3B(255, 255, 255)));
    }
    newQuestion();
}

void ParentGate::close() {
    if (_done) return;
    _done = true;
    _onPassed = nullptr;
    RefPtr<ParentGate> self(this);
    removeFromParent();
}

void ParentGate::onExit() {
    if (_current == this) _current = nullptr;
    if (_blocker) Stage::instance().getEventDispatcher().removeListener(_blocker.get());
    _blocker = nullptr;
    ColorLayer::onExit();
}
