#pragma once
// What a frame draws: triangles in world (design) coordinates, grouped in batches that share
// a texture and a blend mode, in draw order. Built by visiting the stage; a render backend
// rasterises it. Geometry that overlaps nothing drawn after an earlier batch of its texture
// and blend joins that batch: the frame's pixels stay the same with fewer draw calls.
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
    // Design-space bounds of the batch's geometry (empty while it has none).
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Every six indices are one quad (false once a triangle set joined it).
    bool quadsOnly = true;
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
    // Off: every change of texture or blend starts a batch, in strict submission order
    // (benchmarks compare the two).
    void setJoinEarlierBatches(bool on) { join_ = on; }
    // How many batches back a texture change looks for one to join.
    static constexpr size_t kJoinLookBack = 16;

  private:
    // The batch that geometry of this texture, blend and bounds is drawn in: the last one when
    // it matches; else an earlier match when nothing in the batches after it overlaps the
    // bounds (so drawing it earlier changes no pixel); else a new batch at the end.
    DrawBatch& useBatch(Texture* texture, BlendMode blend, float minX, float minY, float maxX,
                        float maxY);
    // Appends indices (already based) to batch b, moving the later batches' indices on.
    void appendIndices(DrawBatch& b, const uint32_t* idx, size_t count);

    std::vector<DrawVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<DrawBatch> batches_;
    std::vector<uint32_t> scratch_;
    bool join_ = true;
};

}  // namespace engine
