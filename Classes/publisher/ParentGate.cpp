#include "publisher/ParentGate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/AudioManager.h"
#include "core/PreferenceKeys.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/events/EventDispatcher.h"
#include "engine/storage/Preferences.h"
#include "engine/text/Label.h"
#include "engine/ui/Layout.h"
#include "localization/LanguageManager.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

namespace {

// Panel and pad, in panel points (the panel is scaled down on wide, short screens).
const Size kPanelSize(600, 500);
const Size kKeySize(96, 84);
const float kKeyStep = 108;
const float kFirstRowY = 185;
const float kSecondRowY = 75;
const Color3B kWrongColor(230, 60, 50);
// How far a pressed key's text sinks with its picture.
const float kPressedDrop = 4;
// The key pictures carry a 6-point shadow margin around the key itself.
const float kKeyPictureMargin = 6;

// The dimmed keys of the shut gate.
const uint8_t kShutKeyOpacity = 90;

// The last question asked in this process, so that the next gate never repeats it.
ParentGate::Question lastQuestion;

// When the shut gate opens again, in the game's clock; 0 when it is not shut. Stored, so that
// neither closing the gate nor restarting the game opens it sooner.
double lockedUntil() {
    const std::string stored = Preferences::instance().getString(prefkeys::kGateLockedUntil, "");
    return stored.empty() ? 0 : std::strtod(stored.c_str(), nullptr);
}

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
    // And every key: Back closes the gate, nothing under it hears a key.
    _keys = KeyListener::create();
    _keys->setSwallowKeys(true);
    _keys->onKeyReleased = [this](KeyCode key) {
        if (key == KeyCode::Back) close();
    };
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(_keys, this);

    // A card of the game's own look, with a padlock and the owl: friendly, yet plainly the
    // grown-ups' corner.
    RefPtr<Layout> panel = Layout::create();
    panel->setContentSize(kPanelSize);
    panel->setAnchorPoint(Vec2(0.5f, 0.5f));
    panel->setPosition(w / 2, h / 2);
    // Popups shrink on wide, short screens so that they fit the height.
    if (h / w < 0.45f) {
        panel->setScale(0.7f);
    } else if (h / w < 0.52f) {
        panel->setScale(0.8f);
    }
    RefPtr<Sprite> card = fileSprite("Language/gate_panel.png");
    Size cs = card->getContentSize();
    if (cs.width > 0 && cs.height > 0)
        card->setScale((kPanelSize.width + 16) / cs.width, (kPanelSize.height + 16) / cs.height);
    card->setPosition(kPanelSize.width / 2, kPanelSize.height / 2);
    panel->addChild(card, -1, "gateCard");
    RefPtr<Sprite> lock = fileSprite("Language/gate_lock.png");
    lock->setPosition(60, kPanelSize.height - 55);
    panel->addChild(lock, 2, "gateLock");
    RefPtr<Sprite> owl = fileSprite("Language/owl.png");
    owl->setScale(0.6f);
    owl->setPosition(kPanelSize.width + 30, 40);
    panel->addChild(owl, 4, "gateOwl");
    addChild(panel, 1, "gatePanel");
    _panel = panel.get();

    std::string title = LanguageManager::getInstance()->getLanguageString("PARENT_GATE");
    if (RefPtr<Label> label = Label::createWithBMFont(_fontFile, title, TextHAlignment::Center)) {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(kPanelSize.width / 2, kPanelSize.height - 55);
        // Between the padlock (left) and the close key (right), for long titles such as Russian.
        fitLabel(label.get(), 0.5f, kPanelSize.width - 200);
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
                                     "Language/gate_key.png", "Language/gate_key_down.png",
                                     [this, digit] { pressDigit(digit); });
        panel->addChild(key, 3);
        _digitKeys.push_back(key.get());
    }
    RefPtr<Layout> closeKey =
        makeKey("gateClose", "", Vec2(kPanelSize.width - 34, kPanelSize.height - 34), Size(60, 60),
                "Language/close_bt.png", "", [this] { close(); });
    panel->addChild(closeKey, 3);

    if (lockedFor() > 0)
        showLocked();
    else
        newQuestion();
    return true;
}

RefPtr<Layout> ParentGate::makeKey(const std::string& name, const std::string& text, Vec2 position,
                                   Size size, const std::string& picture,
                                   const std::string& pressedPicture, std::function<void()> onTap) {
    RefPtr<Layout> key = Layout::create();
    key->setContentSize(size);
    key->setAnchorPoint(Vec2(0.5f, 0.5f));
    key->setPosition(position);
    key->setName(name);
    key->setTouchEnabled(true);
    // A shut gate dims its keys, pictures and digits alike.
    key->setCascadeOpacityEnabled(true);
    // The pictures cover the key; a key with a pressed picture swaps to it and its text sinks.
    auto addFace = [&](const std::string& file, bool visible) -> Sprite* {
        if (file.empty()) return nullptr;
        RefPtr<Sprite> face = fileSprite(file);
        Size fs = face->getContentSize();
        const float margin = pressedPicture.empty() ? 0 : kKeyPictureMargin;
        if (fs.width > 2 * margin && fs.height > 2 * margin)
            face->setScale(size.width / (fs.width - 2 * margin),
                           size.height / (fs.height - 2 * margin));
        face->setPosition(size.width / 2, size.height / 2);
        face->setVisible(visible);
        key->addChild(face, 0);
        return face.get();
    };
    Sprite* up = addFace(picture, true);
    Sprite* down = addFace(pressedPicture, false);
    Label* caption = nullptr;
    if (!text.empty()) {
        if (RefPtr<Label> label =
                Label::createWithBMFont(_fontFile, text, TextHAlignment::Center)) {
            label->setAnchorPoint(Vec2(0.5f, 0.5f));
            label->setPosition(size.width / 2, size.height / 2);
            fitLabel(label.get(), 0.5f, size.width - 12);
            key->addChild(label, 1);
            caption = label.get();
        }
    }
    Layout* raw = key.get();
    auto press = [raw, up, down, caption, size](bool pressed) {
        if (down && up) {
            down->setVisible(pressed);
            up->setVisible(!pressed);
        } else {
            raw->setScale(pressed ? 0.92f : 1.0f);
        }
        if (caption && down)
            caption->setPosition(size.width / 2, size.height / 2 - (pressed ? kPressedDrop : 0));
    };
    key->addTouchEventListener([press, onTap](Ref*, Widget::TouchEventType type) {
        switch (type) {
            case Widget::TouchEventType::Began:
                press(true);
                break;
            case Widget::TouchEventType::Ended:
                press(false);
                Audio::play("Music/click.mp3", false, AudioManager::volume);
                onTap();
                break;
            case Widget::TouchEventType::Canceled:
                press(false);
                break;
            default:
                break;
        }
    });
    return key;
}

ParentGate::Question ParentGate::drawQuestion(std::mt19937& random, const Question& last) {
    // The answer first, evenly over every four-digit number, so that no answer (and no first
    // digit) is likelier than another; each part keeps at least a fifth of it (200 or more).
    Question q;
    do {
        const int sum = std::uniform_int_distribution<int>(kSmallestAnswer, kLargestAnswer)(random);
        q.first = std::uniform_int_distribution<int>(sum / 5, sum - sum / 5)(random);
        q.second = sum - q.first;
    } while (q == last);
    return q;
}

void ParentGate::newQuestion() {
    _question = drawQuestion(_random, lastQuestion);
    lastQuestion = _question;
    _entered.clear();
    refreshTexts();
}

double ParentGate::lockedFor() {
    const double left = lockedUntil() - platform().now();
    if (left <= 0) return 0;
    // A clock set back must not shut the gate for longer than one lock.
    return std::min(left, kLockSeconds);
}

void ParentGate::lock() {
    Preferences& prefs = Preferences::instance();
    char until[32];
    std::snprintf(until, sizeof until, "%.3f", platform().now() + kLockSeconds);
    // Written with the next flush (the game flushes its store as it ends): one sync per wrong
    // third answer would let a child drumming on the pad stall the game on a slow disk.
    prefs.setString(prefkeys::kGateLockedUntil, until);
    log("parent gate: %d wrong answers, shut for %.0f s", kMaxWrongAnswers, kLockSeconds);
    showLocked();
}

void ParentGate::showLocked() {
    _locked = true;
    _entered.clear();
    for (Layout* key : _digitKeys) {
        key->setEnabled(false);
        key->setOpacity(kShutKeyOpacity);
    }
    if (_questionLabel) {
        _questionLabel->setString(
            LanguageManager::getInstance()->getLanguageString("PARENT_GATE_WAIT"));
        fitLabel(_questionLabel, 0.6f, kPanelSize.width - 60);
    }
    refreshLock();
    schedule([this](float) { refreshLock(); }, 0.1f, "gateLock");
}

void ParentGate::refreshLock() {
    const double left = lockedFor();
    if (left <= 0) {
        unschedule("gateLock");
        _locked = false;
        _wrongAnswers = 0;
        for (Layout* key : _digitKeys) {
            key->setEnabled(true);
            key->setOpacity(255);
        }
        newQuestion();
        return;
    }
    if (_answerLabel) {
        const int seconds = int(std::ceil(left));
        char shown[16];
        std::snprintf(shown, sizeof shown, "%d:%02d", seconds / 60, seconds % 60);
        _answerLabel->setString(shown);
        fitLabel(_answerLabel, 0.7f, kPanelSize.width - 60);
    }
}

void ParentGate::refreshTexts() {
    if (_questionLabel) {
        _questionLabel->setString(std::to_string(_question.first) + " + " +
                                  std::to_string(_question.second) + " = ?");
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
    if (_done || _locked || digit < 0 || digit > 9) return;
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
    if (_wrongAnswers >= kMaxWrongAnswers)
        lock();
    else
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
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    if (_blocker) dispatcher.removeListener(_blocker.get());
    if (_keys) dispatcher.removeListener(_keys.get());
    _blocker = nullptr;
    _keys = nullptr;
    ColorLayer::onExit();
}
