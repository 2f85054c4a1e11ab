/*
 * Defines the pacing rules and advances the shared counter before testing it.
 */
#include "core/InterstitialPacing.h"

#include "core/GameManager.h"

const InterstitialPacing InterstitialPacing::kNormalNext{3, 0};
const InterstitialPacing InterstitialPacing::kEasyNext{4, 0};
// From counter 0 the first press makes 1 and shows, 2 does not, 3 does.
const InterstitialPacing InterstitialPacing::kHardNext{2, 1};
const InterstitialPacing InterstitialPacing::kAnimalPick{2, 0};

bool InterstitialPacing::countPress(GameManager& manager) const {
    const int count = manager.getNumberOfInterstitialShow() + 1;
    manager.setNumberOfInterstitialShow(count);
    return showsAt(count);
}
