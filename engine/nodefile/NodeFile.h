#pragma once
// Node files: a tree of nodes and sprites kept as data (paths, markers, cut pictures). Every
// load builds a fresh tree, so callers may add, re-tag and remove nodes freely.
//
// Format (UTF-8 JSON, written by the asset generator):
//
//   { "nodefile": 1, "root": NODE }
//
//   NODE = {
//     "type":     "Node" | "Sprite",      required
//     "name":     string,                 default ""
//     "tag":      integer,                default -1
//     "x", "y":   number,                 position of the anchor in the parent's space, 0
//     "anchor":   [ax, ay],               default (0, 0) for Node, (0.5, 0.5) for Sprite
//     "scaleX", "scaleY": number,         default 1
//     "rotation": number,                 degrees clockwise, default 0
//     "visible":  bool,                   default true
//     "z":        integer,                local z-order among its siblings, default 0
//     "opacity":  integer 0-255,          default 255
//     "color":    [r, g, b] 0-255,        default white
//     "frame":    string,                 Sprite only: sprite-frame cache name
//     "file":     string,                 Sprite only: picture asset name (when no frame)
//     "width", "height": number,          Node only: content size, default 0
//     "children": [NODE, ...]             in insertion order
//   }
//
// Unknown keys are ignored. A key of the wrong kind, an unknown type, a version other than 1,
// more than kMaxDepth levels or kMaxNodes nodes make the whole file malformed: load answers
// null and logs the file and the problem. A sprite whose frame or picture cannot be found
// becomes an empty sprite and the miss is logged, so the tree keeps its shape and tags.
#include <string>
#include <string_view>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

class NodeFile {
  public:
    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxNodes = 10000;
    static constexpr int kVersion = 1;

    // Reads the asset through Files; null and a logged line when missing or malformed.
    [[nodiscard]] static RefPtr<Node> load(const std::string& name);
    // The same from text in memory; `source` names it in log lines.
    [[nodiscard]] static RefPtr<Node> loadFromString(std::string_view text,
                                                     const std::string& source);
};

}  // namespace engine
