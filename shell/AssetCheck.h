#pragma once
// Whether a folder holds the game's generated assets, checked before anything starts: every
// file named in its "_assets.index" (written by the asset generator) must be there. One stat a
// file and no reading, so a wrong or damaged folder is reported in a few milliseconds instead
// of a game of blank pictures.
#include <string>

namespace shell {

// Empty when the folder is complete; otherwise one line naming the folder and what is missing.
std::string checkAssetsFolder(const std::string& dir);

}  // namespace shell
