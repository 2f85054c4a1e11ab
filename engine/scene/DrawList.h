#pragma once
// What a frame draws: triangles in world (design) coordinates, grouped in batches that share
// a texture and a blend mode, in draw order. Built by visiting the stage; a render backend
// rasterises it.
#include <cstdint>
#include <vector>

#include "engine/base/Math.h"

namespace engine {

class Texture;

enum class BlendMode : uint8_t { Normal, Additive };

struct DrawVertex {
    float x, y;  // design points, origin bottom-left
    float u, v;  // texture coordinates 0..1, origin top-left
    uint8_t r, g, b, a;
};

struct DrawBatch {
    Texture* texture = nullptr;  // null: untextured (colour only)
    BlendMode blend = BlendMode::Normal;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

class DrawList {
  public:
    void clear();
    // A quad from four corners (bottom-left, bottom-right, top-left, top-right).
    void addQuad(Texture* texture, BlendMode blend, const DrawVertex (&corners)[4]);
    void addTriangles(Texture* texture, BlendMode blend, const DrawVertex* vertices,
                      size_t vertexCount, const uint32_t* indices, size_t indexCount);
    const std::vector<DrawVertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const std::vector<DrawBatch>& batches() const { return batches_; }
    size_t quadCount() const { return indices_.size() / 6; }

  private:
    // Continues the last batch when it has the same texture and blend, else starts one.
    void useBatch(Texture* texture, BlendMode blend) {
        if (!batches_.empty() && batches_.back().texture == texture &&
            batches_.back().blend == blend)
            return;
        DrawBatch b;
        b.texture = texture;
        b.blend = blend;
        b.firstIndex = static_cast<uint32_t>(indices_.size());
        batches_.push_back(b);
    }

    std::vector<DrawVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<DrawBatch> batches_;
};

}  // namespace engine
