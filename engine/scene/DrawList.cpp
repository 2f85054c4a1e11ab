/*
 * Collects a frame's geometry into one vertex array and one index array, cut into batches that
 * each own a contiguous run of indices. Both add methods work out the bounds of the new geometry,
 * let useBatch() pick its batch, append the vertices, grow the batch's bounds and then insert the
 * indices. Vertices only ever go at the end, so index values stay valid when a run of indices
 * moves.
 */
#include "engine/scene/DrawList.h"

#include <algorithm>

namespace engine {

namespace {

// Touching counts as overlapping: a pixel on a shared edge must keep its order.
bool overlaps(const DrawBatch& b, float minX, float minY, float maxX, float maxY) {
    return b.indexCount != 0 && !(b.maxX < minX || maxX < b.minX || b.maxY < minY || maxY < b.minY);
}

// Must run before appendIndices(): a zero indexCount is how it knows that the bounds are still
// unset and have to be replaced, not merged with the zeros.
void grow(DrawBatch& b, float minX, float minY, float maxX, float maxY) {
    if (b.indexCount == 0) {
        b.minX = minX, b.minY = minY, b.maxX = maxX, b.maxY = maxY;
        return;
    }
    b.minX = std::min(b.minX, minX), b.minY = std::min(b.minY, minY);
    b.maxX = std::max(b.maxX, maxX), b.maxY = std::max(b.maxY, maxY);
}

}  // namespace

// The vectors keep their capacity, so filling the list again for the next frame allocates little.
void DrawList::clear() {
    vertices_.clear();
    indices_.clear();
    batches_.clear();
}

DrawBatch& DrawList::useBatch(Texture* texture, BlendMode blend, float minX, float minY, float maxX,
                              float maxY) {
    const auto matches = [&](const DrawBatch& b) {
        return b.texture == texture && b.blend == blend;
    };
    if (!batches_.empty() && matches(batches_.back())) return batches_.back();
    if (join_ && !batches_.empty()) {
        const size_t last = batches_.size() - 1;
        const size_t stop = last > kJoinLookBack ? last - kJoinLookBack : 0;
        // i runs from last - 1 down to stop: with last 20 and stop 4 it looks at batches 19 to 4.
        // Batch i + 1 is checked first, because joining batch i draws the new geometry before it.
        for (size_t i = last; i-- > stop;) {
            if (overlaps(batches_[i + 1], minX, minY, maxX, maxY)) break;
            if (matches(batches_[i])) return batches_[i];
        }
    }
    DrawBatch b;
    b.texture = texture;
    b.blend = blend;
    b.firstIndex = static_cast<uint32_t>(indices_.size());
    batches_.push_back(b);
    return batches_.back();
}

void DrawList::appendIndices(DrawBatch& b, const uint32_t* idx, size_t count) {
    const uint32_t end = b.firstIndex + b.indexCount;
    if (&b == &batches_.back()) {
        indices_.insert(indices_.end(), idx, idx + count);
    } else {
        // The batch's run ends in the middle of the array, so the runs behind it shift. With batch
        // 0 at 0..5 and batch 1 starting at 6, six more indices for batch 0 go in at 6 and batch 1
        // then starts at 12.
        indices_.insert(indices_.begin() + end, idx, idx + count);
        for (DrawBatch* later = &b + 1; later <= &batches_.back(); ++later)
            later->firstIndex += static_cast<uint32_t>(count);
    }
    b.indexCount += static_cast<uint32_t>(count);
}

void DrawList::addQuad(Texture* texture, BlendMode blend, const DrawVertex (&corners)[4]) {
    // The hot path of every sprite: no index checks needed.
    float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (int k = 1; k < 4; ++k) {
        minX = std::min(minX, corners[k].x), maxX = std::max(maxX, corners[k].x);
        minY = std::min(minY, corners[k].y), maxY = std::max(maxY, corners[k].y);
    }
    DrawBatch& b = useBatch(texture, blend, minX, minY, maxX, maxY);
    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), corners, corners + 4);
    // Two triangles sharing the edge from bottom-right to top-left: with base 8 they are 8, 9, 10
    // and 10, 9, 11.
    const uint32_t q[6] = {base, base + 1, base + 2, base + 2, base + 1, base + 3};
    grow(b, minX, minY, maxX, maxY);
    appendIndices(b, q, 6);
}

void DrawList::addTriangles(Texture* texture, BlendMode blend, const DrawVertex* vertices,
                            size_t vertexCount, const uint32_t* indices, size_t indexCount) {
    if (!vertices || !indices || vertexCount == 0 || indexCount == 0) return;
    // Indices past the given vertices would read another node's geometry; drop them.
    for (size_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return;
    // The bounds take in all the given vertices, also those no index uses. A box that is too large
    // can prevent a join but not cause a wrong one.
    float minX = vertices[0].x, maxX = minX, minY = vertices[0].y, maxY = minY;
    for (size_t k = 1; k < vertexCount; ++k) {
        minX = std::min(minX, vertices[k].x), maxX = std::max(maxX, vertices[k].x);
        minY = std::min(minY, vertices[k].y), maxY = std::max(maxY, vertices[k].y);
    }
    DrawBatch& b = useBatch(texture, blend, minX, minY, maxX, maxY);
    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), vertices, vertices + vertexCount);
    scratch_.assign(indices, indices + indexCount);
    for (uint32_t& i : scratch_) i += base;
    b.quadsOnly = false;
    grow(b, minX, minY, maxX, maxY);
    appendIndices(b, scratch_.data(), scratch_.size());
}

}  // namespace engine
