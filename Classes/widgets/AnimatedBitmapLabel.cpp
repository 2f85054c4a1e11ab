/*
 * Builds text labels from bitmap or TrueType fonts and animates their letters as separate sprites.
 * The factories return a label with its font and text already set, or null. Each later operation
 * first walks the letter sprites to find how many there are, then either sets a property at once
 * or gives the letters actions to run. Staggered effects mostly go through one sequential runner,
 * which delays each letter by its index; effects that need a letter's own position loop over the
 * letters themselves. Completion work hangs on the last letter's action.
 */
#include "widgets/AnimatedBitmapLabel.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/files/Files.h"

using namespace engine;

// animateColor indexes this table with i % 6, so the length and that modulus must change together.
const Color3B AnimatedBitmapLabel::kColorCycle[6] = {
    Color3B(129, 239, 75), Color3B(251, 61, 126), Color3B(255, 121, 193),
    Color3B(202, 72, 228), Color3B(254, 194, 2),  Color3B(100, 236, 252),
};

namespace {

// Clones the action so that letters do not share one action object; null passes through as null.
ActionPtr copyOf(const ActionPtr& action) {
    if (!action) return nullptr;
    return refCast<FiniteTimeAction>(action->clone());
}

}  // namespace

RefPtr<AnimatedBitmapLabel> AnimatedBitmapLabel::createWithBMFont(const std::string& bmfontFilePath,
                                                                  const std::string& text,
                                                                  TextHAlignment alignment,
                                                                  int maxLineWidth,
                                                                  Vec2 imageOffset) {
    RefPtr<AnimatedBitmapLabel> label(new (std::nothrow) AnimatedBitmapLabel());
    if (!label || !label->init()) return nullptr;
    // The font goes in before the layout settings and the text; if it is refused, the half-built
    // label is dropped and the caller gets null.
    if (!label->setBMFontFilePath(bmfontFilePath, imageOffset)) return nullptr;
    label->setMaxLineWidth(static_cast<float>(maxLineWidth));
    label->setAlignment(alignment);
    label->setString(text);
    return label;
}

RefPtr<AnimatedBitmapLabel> AnimatedBitmapLabel::createWithTTF(const std::string& text,
                                                               const std::string& fontFile,
                                                               float fontSize, Size dimensions,
                                                               TextHAlignment hAlignment,
                                                               TextVAlignment vAlignment) {
    // Checked before anything is allocated, so a missing file costs only a log line.
    if (!Files::instance().exists(fontFile)) {
        log("AnimatedBitmapLabel: font file %s not found", fontFile.c_str());
        return nullptr;
    }
    RefPtr<AnimatedBitmapLabel> label(new (std::nothrow) AnimatedBitmapLabel());
    if (!label || !label->init()) return nullptr;
    if (!label->setTTFConfig(fontFile, fontSize)) return nullptr;
    label->setAlignment(hAlignment, vAlignment);
    label->setDimensions(dimensions.width, dimensions.height);
    label->setString(text);
    return label;
}

// Looks one index past a null letter to tell a single gap from the end. With letters at 0, 1 and
// 3, index 2 is counted and the result is 4. Two nulls in a row stop the walk, so letters behind a
// double gap are not counted and a trailing gap is left out. A non-zero result therefore means
// that index count - 1 holds a sprite.
int AnimatedBitmapLabel::numLetters() const {
    int i = 0;
    while (true) {
        if (getLetter(i)) {
            ++i;
            continue;
        }
        if (getLetter(i + 1)) {
            i += 1;
            continue;
        }
        return i;
    }
}

// Can also return null without logging, when an index in range falls on a gap, so callers must
// test the result.
Sprite* AnimatedBitmapLabel::letterForSetting(int index, const char* operation) const {
    int count = numLetters();
    if (index < 0 || index >= count) {
        log("AnimatedBitmapLabel::%s: index %d out of bounds (%d letters)", operation, index,
            count);
        return nullptr;
    }
    return getLetter(index);
}

void AnimatedBitmapLabel::setCharScale(int index, float scale) {
    if (Sprite* letter = letterForSetting(index, "setCharScale")) letter->setScale(scale);
}

// For example, 127.9 becomes 127, 300 becomes 255 and -5 becomes 0.
void AnimatedBitmapLabel::setCharOpacity(int index, float opacity) {
    // Truncated like an integer conversion, kept inside the opacity range.
    int value = std::clamp(static_cast<int>(opacity), 0, 255);
    if (Sprite* letter = letterForSetting(index, "setCharOpacity"))
        letter->setOpacity(static_cast<uint8_t>(value));
}

// The letter runs the given object itself, not a copy as in the runners for all letters.
void AnimatedBitmapLabel::runActionOnSpriteAtIndex(int index, const ActionPtr& action) {
    Sprite* letter = letterForSetting(index, "runActionOnSpriteAtIndex");
    if (letter && action) letter->runAction(action);
}

void AnimatedBitmapLabel::setColor(const Color3B& color) {
    int count = numLetters();
    for (int i = 0; i < count; ++i)
        if (Sprite* letter = getLetter(i)) letter->setColor(color);
}

void AnimatedBitmapLabel::set2Color(const Color3B& first, int firstCount, const Color3B& second,
                                    int secondStart) {
    int count = numLetters();
    for (int i = 0; i < std::min(firstCount, count); ++i)
        if (Sprite* letter = getLetter(i)) letter->setColor(first);
    // Runs second, so `second` wins where the ranges overlap: with 5 letters, firstCount 3 and
    // secondStart 2, letter 2 ends up with `second`. Letters between two ranges that don't meet
    // keep their colour.
    for (int i = std::max(secondStart, 0); i < count; ++i)
        if (Sprite* letter = getLetter(i)) letter->setColor(second);
}

// The removal comes last, so `onComplete` runs before the label is detached.
ActionPtr AnimatedBitmapLabel::withCompletion(const ActionPtr& action, bool removeOnCompletion,
                                              std::function<void()> onComplete) const {
    std::vector<ActionPtr> steps;
    steps.push_back(action);
    if (onComplete) steps.push_back(act::call(std::move(onComplete)));
    if (removeOnCompletion) {
        // Reached through the letter, so a label that is already gone is never touched.
        steps.push_back(act::callN([](Node* letter) {
            if (Node* label = letter ? letter->getParent() : nullptr) label->removeFromParent();
        }));
    }
    return act::sequence(std::move(steps));
}

void AnimatedBitmapLabel::runActionOnAllSprites(const ActionPtr& action, bool removeOnCompletion,
                                                std::function<void()> onComplete) {
    if (!action) return;
    int count = numLetters();
    for (int i = 0; i < count; ++i) {
        Sprite* letter = getLetter(i);
        if (!letter) continue;
        ActionPtr mine = copyOf(action);
        // The skip of null letters above cannot lose the completion, because numLetters never ends
        // its count on a gap. With no letters the loop doesn't run and `onComplete` is not called.
        if (i == count - 1) mine = withCompletion(mine, removeOnCompletion, onComplete);
        letter->runAction(mine);
    }
}

void AnimatedBitmapLabel::runActionOnAllSpritesSequentially(const ActionPtr& action, float duration,
                                                            bool removeOnCompletion,
                                                            std::function<void()> onComplete) {
    int count = numLetters();
    // Keeps the division by count - 1 below away from zero. On this path neither `onComplete` nor
    // the removal happens.
    if (count < 2) {
        log("AnimatedBitmapLabel::runActionOnAllSpritesSequentially needs at least 2 letters, "
            "has %d",
            count);
        return;
    }
    if (!action) return;
    // `duration` spreads the start times only: 5 letters over 1 second start 0.25 apart, the last
    // at 1.0, and the whole run lasts longer by the length of `action`. A gap uses up its slot
    // too.
    float step = duration / static_cast<float>(count - 1);
    for (int i = 0; i < count; ++i) {
        Sprite* letter = getLetter(i);
        if (!letter) continue;
        ActionPtr mine = act::sequence({act::delay(step * static_cast<float>(i)), copyOf(action)});
        if (i == count - 1) mine = withCompletion(mine, removeOnCompletion, onComplete);
        letter->runAction(mine);
    }
}

void AnimatedBitmapLabel::animateInTypewriter(float duration) {
    int count = numLetters();
    for (int i = 0; i < count; ++i)
        if (Sprite* letter = getLetter(i)) letter->setScale(0.0f);
    // The zero-length scale makes each letter pop to full size when its delay ends.
    runActionOnAllSpritesSequentially(act::scaleTo(0.0f, 1.0f), duration);
}

void AnimatedBitmapLabel::animateInSwell(float duration) {
    int count = numLetters();
    // Starting from zero makes the swell grow each letter from nothing to 1.5 and back to 1.
    for (int i = 0; i < count; ++i)
        if (Sprite* letter = getLetter(i)) letter->setScale(0.0f);
    animateSwell(duration);
}

// Each letter takes 0.4 seconds, so the last one finishes at `duration` + 0.4.
void AnimatedBitmapLabel::animateSwell(float duration) {
    runActionOnAllSpritesSequentially(
        act::sequence({act::scaleTo(0.2f, 1.5f), act::scaleTo(0.2f, 1.0f)}), duration);
}

void AnimatedBitmapLabel::animateJump(float duration, float height) {
    int count = numLetters();
    // With a single letter there is nothing to spread the start times over.
    float step = count > 1 ? duration / static_cast<float>(count - 1) : 0.0f;
    for (int i = 0; i < count; ++i) {
        Sprite* letter = getLetter(i);
        if (!letter) continue;
        // The jump's target is the letter's position at the time of this call, so it lands where
        // it stood. That target differs per letter, which is why one shared action won't do.
        letter->runAction(act::sequence({act::delay(step * static_cast<float>(i)),
                                         act::jumpTo(0.5f, letter->getPosition(), height, 1)}));
    }
}

void AnimatedBitmapLabel::animateStretchElastic(float outDuration, float backDuration,
                                                float stretch) {
    int count = numLetters();
    float quarter = getContentSize().width / 4.0f;
    for (int i = 0; i < count; ++i) {
        Sprite* letter = getLetter(i);
        if (!letter) continue;
        Vec2 home = letter->getPosition();
        // Scales x measured from a quarter of the width. At width 400 and stretch 1.5, x = 100
        // goes to 0, 200 to 150, and 300 stays put.
        Vec2 out((home.x - quarter) * stretch, home.y);
        letter->runAction(act::sequence({act::moveTo(outDuration, out),
                                         act::elasticOut(act::moveTo(backDuration, home), 0.3f)}));
    }
}

void AnimatedBitmapLabel::animateColor() {
    // Runs through the sequential runner with no spread, so every letter takes its colour in
    // the same frame.
    runActionOnAllSpritesSequentially(act::callN([](Node* letter) {
                                          auto* label = dynamic_cast<AnimatedBitmapLabel*>(
                                              letter ? letter->getParent() : nullptr);
                                          if (!label) return;
                                          int count = label->numLetters();
                                          for (int i = 0; i < count; ++i) {
                                              if (label->getLetter(i) == letter) {
                                                  // Letter 7 takes entry 1. Gaps advance the cycle as
                                                  // well, since i counts them.
                                                  letter->setColor(kColorCycle[i % 6]);
                                                  return;
                                              }
                                          }
                                      }),
                                      0.0f);
}
