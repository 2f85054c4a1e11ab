#include "engine/scene/DrawList.h"

namespace engine {

void DrawList::clear() {
    vertices_.clear();
    indices_.clear();
    batches_.clear();
}

void DrawList::addQuad(Texture* texture, BlendMode blend, const DrawVertex (&corners)[4]) {
    // The hot path of every sprite: no index checks needed.
    useBatch(texture, blend);
    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), corners, corners + 4);
    const uint32_t q[6] = {base, base + 1, base + 2, base + 2, base + 1, base + 3};
    indices_.insert(indices_.end(), q, q + 6);
    batches_.back().indexCount += 6;
}

void DrawList::addTriangles(Texture* texture, BlendMode blend, const DrawVertex* vertices,
                            size_t vertexCount, const uint32_t* indices, size_t indexCount) {
    if (!vertices || !indices || vertexCount == 0 || indexCount == 0) return;
    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), vertices, vertices + vertexCount);
    useBatch(texture, blend);
    for (size_t i = 0; i < indexCount; ++i) {
        // Indices past the given vertices would read another node's geometry; drop them.
        if (indices[i] >= vertexCount) {
            indices_.resize(batches_.back().firstIndex + batches_.back().indexCount);
            vertices_.resize(base);
            if (batches_.back().indexCount == 0) batches_.pop_back();
            return;
        }
    }
    for (size_t i = 0; i < indexCount; ++i) indices_.push_back(base + indices[i]);
    batches_.back().indexCount += static_cast<uint32_t>(indexCount);
}

}  // namespace engine
