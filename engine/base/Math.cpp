/*
 * Holds the longer affine transform operations, each returning a new value and leaving its
 * operands unchanged.
 */
#include "engine/base/Math.h"

#include <algorithm>

namespace engine {

AffineTransform AffineTransform::rotationDegrees(float deg) {
    // The sign flip makes positive angles clockwise with y up: 90 degrees takes (1, 0) to (0, -1).
    const float rad = -deg * 3.14159265358979323846f / 180.0f;
    const float cs = std::cos(rad), sn = std::sin(rad);
    return {cs, sn, -sn, cs, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    // The shift of o passes through this transform's scale: scaling by 2 after moving by 3 shifts
    // by 6.
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

AffineTransform AffineTransform::inverse() const {
    const float det = a * d - b * c;
    // A transform that flattens the plane has no inverse; the zero result sends every point to the
    // origin.
    if (det == 0) return {0, 0, 0, 0, 0, 0};
    const float id = 1.0f / det;
    return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
}

Rect AffineTransform::applyToRect(const Rect& r) const {
    // Rotation can make any corner the outermost, so all four are needed.
    const Vec2 p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}),
                       apply({r.minX(), r.maxY()}), apply({r.maxX(), r.maxY()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Vec2& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace engine
