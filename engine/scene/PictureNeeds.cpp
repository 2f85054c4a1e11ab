/*
 * Searches the eight fixed name lists in turn; names that only aheadInLastPart would return are
 * not found, as it isn't called.
 */
#include "engine/scene/PictureNeeds.h"

#include <algorithm>

namespace engine {

bool PictureNeeds::mentions(const std::string& name) const {
    for (const std::vector<std::string>* list :
         {&firstFrame, &builtHidden, &decodedWhileBuilding, &byLot, &sheets, &drawnLater, &ahead,
          &releaseOnExit})
        if (std::find(list->begin(), list->end(), name) != list->end()) return true;
    return false;
}

}  // namespace engine
