#pragma once
// The parental gate: a popup over the running scene that asks a grown-up an addition in
// numerals ("2417 + 3865 = ?") answered on a ten-key pad. Every answer has four digits and
// any first digit, so no answer is much likelier than another: typing one fixed number, or
// tapping keys at random, opens the gate about once in 3,000 openings. After three wrong
// answers the gate stays shut for 30 s of the game's clock, also when it is closed and opened
// again: its keys are dimmed and a countdown shows under a word to wait; the close key still
// works. The Back key closes the gate and reaches nothing under it. Every way out of the game
// (store pages, sharing, the publisher's pages) waits behind it. The numbers are drawn afresh
// each time the gate opens and after every wrong answer.
#include <functional>
#include <random>
#include <string>
#include <vector>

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

    // One addition; the answer is the sum.
    struct Question {
        int first = 0;
        int second = 0;
        int answer() const { return first + second; }
        bool operator==(const Question&) const = default;
    };
    // A question unlike `last`: the answer is drawn evenly from kSmallestAnswer to
    // kLargestAnswer, then split into two numbers of at least three digits each.
    static Question drawQuestion(std::mt19937& random, const Question& last);

    // The question on screen and what was typed so far.
    int firstNumber() const { return _question.first; }
    int secondNumber() const { return _question.second; }
    int answer() const { return _question.answer(); }
    const std::string& entered() const { return _entered; }
    int wrongAnswers() const { return _wrongAnswers; }

    // A key of the pad (what a tap on it does); digits outside 0..9 are ignored, and so is
    // every key while the gate is shut.
    void pressDigit(int digit);
    // The close key (and the Back key): the gate goes and its action is dropped.
    void close();

    // Seconds of the game's clock the gate stays shut after three wrong answers, wherever it
    // is opened; 0 when it is open to answers.
    static double lockedFor();
    bool isLocked() const { return _locked; }

    static constexpr int kMaxWrongAnswers = 3;
    static constexpr int kAnswerDigits = 4;
    static constexpr int kSmallestAnswer = 1000;
    static constexpr int kLargestAnswer = 9999;
    static constexpr double kLockSeconds = 30;
    // Above everything a scene puts on itself.
    static constexpr int kZOrder = 10000;
    // Node names of the keys: "gateKey0" .. "gateKey9" and "gateClose".
    static std::string keyName(int digit) { return "gateKey" + std::to_string(digit); }

  private:
    void newQuestion();
    void refreshTexts();
    void checkAnswer();
    // Shuts the gate for kLockSeconds from now (kept in the stored preferences).
    void lock();
    // Shows the shut gate (dimmed keys, the word to wait, the seconds left) until the time is
    // up, then asks a new question with three tries again.
    void showLocked();
    void refreshLock();
    // A key drawn by `picture` (and `pressedPicture` while held, when given).
    engine::RefPtr<engine::Layout> makeKey(const std::string& name, const std::string& text,
                                           engine::Vec2 position, engine::Size size,
                                           const std::string& picture,
                                           const std::string& pressedPicture,
                                           std::function<void()> onTap);

    std::function<void()> _onPassed;
    std::mt19937 _random;
    Question _question;
    std::string _entered;
    int _wrongAnswers = 0;
    bool _done = false;
    bool _locked = false;
    std::string _fontFile;
    engine::Layout* _panel = nullptr;         // child of this gate
    engine::Label* _questionLabel = nullptr;  // child of the panel; null without the font
    engine::Label* _answerLabel = nullptr;    // child of the panel; null without the font
    std::vector<engine::Layout*> _digitKeys;  // children of the panel
    engine::RefPtr<engine::TouchListener> _blocker;
    engine::RefPtr<engine::KeyListener> _keys;

    inline static ParentGate* _current = nullptr;
};
