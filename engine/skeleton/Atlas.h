#pragma once
// Texture atlases of skeletal animations (the line-based libgdx/Spine 3.8 atlas text):
//
//   page.png                 page name, then its properties
//   size: 512, 256
//   format: RGBA8888         read and ignored, as are filter and repeat
//   filter: Linear, Linear
//   repeat: none
//   region-name              a line without ":" starts a region of the current page
//     rotate: false          true (or 90): stored turned 90 degrees counter-clockwise
//     xy: 2, 2               top-left corner in the page, pixels
//     size: 100, 60          packed size before any rotation
//     orig: 110, 64          untrimmed size (defaults to size)
//     offset: 5, 2           packed picture's corner inside orig, from the bottom-left
//     index: -1
//
// A blank line ends a page; the next non-blank line names another page.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Texture.h"

namespace engine {

struct AtlasRegion {
    std::string name;
    int page = 0;
    int x = 0, y = 0;           // top-left in the page
    int width = 0, height = 0;  // packed size, unrotated
    int origWidth = 0, origHeight = 0;
    int offsetX = 0, offsetY = 0;
    bool rotate = false;
    int index = -1;
    // Texture coordinates (0..1, top-left origin) of the unrotated picture's corners.
    float u[4] = {}, v[4] = {};  // bottom-left, bottom-right, top-left, top-right
};

struct AtlasPage {
    std::string name;
    int width = 0, height = 0;
    RefPtr<Texture> texture;
};

class Atlas {
  public:
    static constexpr int kMaxPages = 64;
    static constexpr int kMaxRegions = 10000;

    // Parses atlas text; nullopt and a logged line naming `source` when malformed.
    static std::optional<Atlas> parse(std::string_view text, const std::string& source);
    // Loads every page picture through the texture cache, `folder` + page name; false and a
    // logged line when one is missing.
    bool loadTextures(const std::string& folder, const std::string& source);

    const AtlasRegion* findRegion(const std::string& name) const;
    const std::vector<AtlasPage>& pages() const { return pages_; }
    const std::vector<AtlasRegion>& regions() const { return regions_; }

  private:
    std::vector<AtlasPage> pages_;
    std::vector<AtlasRegion> regions_;
};

}  // namespace engine
