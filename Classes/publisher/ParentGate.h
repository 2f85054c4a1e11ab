#pragma once
// The parental gate: a popup over the running scene that asks a grown-up an addition in
// numerals ("57 + 68 = ?") answered on a ten-key pad. The sum always has three digits, so a
// child tapping keys at random gets one answer right in a thousand; three wrong answers close
// the gate, as does its close key. Every way out of the game (store pages, sharing, the
// publisher's pages) waits behind it. The numbers are drawn afresh each time the gate opens
// and after every wrong answer.
#include <functional>
#include <random>
#include <string>

#include "engine/events/Events.h"
#include "engine/scene/Scene.h"

namespace engine {
class Label;
class Layout;
}  // namespace engine

class ParentGate : public engine::ColorLayer {
  public:
    // Shows the gate over the running scene; `onPassed` runs once, after the right answer, with
    // the gate already gone. Nothing runs when the gate is closed. While a gate is showing, a
    // new request is dropped (the gate on screen is returned). Null (logged) when no scene runs
    // or a scene change is under way.
    static ParentGate* show(std::function<void()> onPassed);
    // The gate on screen, or null.
    static ParentGate* current();

    AP_CREATE_FUNC(ParentGate)
    bool init() override;
    void onExit() override;
    std::string typeName() const override { return "ParentGate"; }

    // The question on screen and what was typed so far.
    int firstNumber() const { return _first; }
    int secondNumber() const { return _second; }
    int answer() const { return _first + _second; }
    const std::string& entered() const { return _entered; }
    int wrongAnswers() const { return _wrongAnswers; }

    // A key of the pad (what a tap on it does); digits outside 0..9 are ignored.
    void pressDigit(int digit);
    // The close key: the gate goes and its action is dropped.
    void close();

    static constexpr int kMaxWrongAnswers = 3;
    static constexpr int kAnswerDigits = 3;
    // Above everything a scene puts on itself.
    static constexpr int kZOrder = 10000;
    // Node names of the keys: "gateKey0" .. "gateKey9" and "gateClose".
    static std::string keyName(int digit) { return "gateKey" + std::to_string(digit); }

  private:
    void newQuestion();
    void refreshTexts();
    void checkAnswer();
    // A key drawn by `picture` (and `pressedPicture` while held, when given).
    engine::RefPtr<engine::Layout> makeKey(const std::string& name, const std::string& text,
                                           engine::Vec2 position, engine::Size size,
                                           const std::string& picture,
                                           const std::string& pressedPicture,
                                           std::function<void()> onTap);

    std::function<void()> _onPassed;
    std::mt19937 _random;
    int _first = 0;
    int _second = 0;
    std::string _entered;
    int _wrongAnswers = 0;
    bool _done = false;
    std::string _fontFile;
    engine::Layout* _panel = nullptr;         // child of this gate
    engine::Label* _questionLabel = nullptr;  // child of the panel; null without the font
    engine::Label* _answerLabel = nullptr;    // child of the panel; null without the font
    engine::RefPtr<engine::TouchListener> _blocker;

    inline static ParentGate* _current = nullptr;
};
