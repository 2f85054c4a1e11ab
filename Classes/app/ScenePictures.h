#pragma once
// The pictures each scene draws from its first frame, so that the scene before it can have
// them decoded on the texture cache's worker while the child is still there (the menus know
// where each press leads) and entering does not stall on the decoder. Pictures that depend on
// a draw made while the scene is built (a puzzle's animals, its decoys) are not known here;
// the puzzles decode their next subjects ahead from their play orders.
#include <initializer_list>
#include <string>
#include <vector>

#include "app/SceneNavigator.h"

namespace ScenePictures {

// Asset names, page pictures of the scene's bitmap fonts included (the fonts already loaded
// add none).
std::vector<std::string> firstFrame(SceneKind kind);
// Queues the pictures of every scene these hand-overs may open.
void decodeAhead(std::initializer_list<SceneKind> kinds);

}  // namespace ScenePictures
