#pragma once
// A label whose letters are animated one by one: names that jump, swell or type themselves in,
// headings that stretch, names coloured letter by letter. Every operation works on the
// label's letter sprites and counts the letters afresh.
#include <functional>
#include <string>

#include "engine/actions/Action.h"
#include "engine/text/Label.h"

class AnimatedBitmapLabel : public engine::Label {
  public:
    // Null when the font file cannot be set.
    static engine::RefPtr<AnimatedBitmapLabel> createWithBMFont(
        const std::string& bmfontFilePath, const std::string& text,
        engine::TextHAlignment alignment = engine::TextHAlignment::Left, int maxLineWidth = 0,
        engine::Vec2 imageOffset = {});
    // Null when the font file does not exist or the font configuration is refused.
    static engine::RefPtr<AnimatedBitmapLabel> createWithTTF(
        const std::string& text, const std::string& fontFile, float fontSize,
        engine::Size dimensions = {},
        engine::TextHAlignment hAlignment = engine::TextHAlignment::Left,
        engine::TextVAlignment vAlignment = engine::TextVAlignment::Top);

    std::string typeName() const override { return "AnimatedBitmapLabel"; }

    // Letters up to the first double gap; a single gap (a space) counts as a letter.
    int numLetters() const;

    // Per-letter settings; an index outside the letters is logged and ignored.
    void setCharScale(int index, float scale);
    void setCharOpacity(int index, float opacity);
    void runActionOnSpriteAtIndex(int index, const engine::ActionPtr& action);
    // Colours the letters (not the label node).
    void setColor(const engine::Color3B& color) override;
    // Letters 0 .. firstCount-1 get `first`, letters secondStart .. last get `second`.
    void set2Color(const engine::Color3B& first, int firstCount, const engine::Color3B& second,
                   int secondStart);

    // Every letter runs its own copy of `action`; the last one then runs `onComplete` and, with
    // `removeOnCompletion`, removes the label from its parent.
    void runActionOnAllSprites(const engine::ActionPtr& action, bool removeOnCompletion = false,
                               std::function<void()> onComplete = {});
    // As above, letter i starting after duration / (count - 1) * i; needs at least 2 letters.
    void runActionOnAllSpritesSequentially(const engine::ActionPtr& action, float duration,
                                           bool removeOnCompletion = false,
                                           std::function<void()> onComplete = {});

    void animateInTypewriter(float duration);
    void animateInSwell(float duration);
    void animateSwell(float duration);
    void animateJump(float duration, float height);
    void animateStretchElastic(float outDuration, float backDuration, float stretch);
    void animateColor();

    // The six colours animateColor cycles through.
    static const engine::Color3B kColorCycle[6];

  private:
    // The letter at `index`, or null (an out-of-bounds index is logged).
    engine::Sprite* letterForSetting(int index, const char* operation) const;
    // The sequence a last letter runs: its action, the completion call, the removal.
    engine::ActionPtr withCompletion(const engine::ActionPtr& action, bool removeOnCompletion,
                                     std::function<void()> onComplete) const;
};
