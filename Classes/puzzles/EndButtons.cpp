/*
 * Each button is added to the layer outside the visible width and given one relative elastic move,
 * whose length is the distance from its start to its rest position.
 */
#include "puzzles/EndButtons.h"

#include "engine/actions/Action.h"

using namespace engine;

void slideInEndButtons(Node& layer, float width, float height, const EndButtonsLayout& layout,
                       const RefPtr<Sprite>& next, const RefPtr<Sprite>& replay) {
    const float W = width, H = height;
    const float nextRest = float(layout.nextAt) * W / float(layout.fraction);
    const float replayRest = float(layout.replayAt) * W / float(layout.fraction);

    next->setPosition(1.5f * W, H / 2);
    next->setTag(layout.nextTag);
    layer.addChild(next, 24);
    // For width 900 and a rest at 8/9, next starts at 1350, moves by -550 and stops at 800.
    next->runAction(act::elasticInOut(act::moveBy(3.5f, Vec2(-(1.5f * W - nextRest), 0)),
                                      layout.elasticPeriod));

    replay->setScale(layout.replayScale);
    replay->setPosition(-1.5f * W, H / 2);
    replay->setTag(layout.replayTag);
    layer.addChild(replay, 23);
    replay->runAction(
        act::elasticInOut(act::moveBy(3.5f, Vec2(1.5f * W + replayRest, 0)), layout.elasticPeriod));
}
