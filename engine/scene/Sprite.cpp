/*
 * Builds sprites from files, frames or textures and turns each into one textured quad when drawn.
 * The static makers allocate a sprite, run the matching init method and give back null if either
 * step fails. Loading a picture ends in setSpriteFrame or setTextureRect, which set rectangle,
 * rotation, offset and content size together so that draw finds them consistent. Methods that take
 * a name write sourceName_ last, over whatever a lower-level call has put there.
 */
#include "engine/scene/Sprite.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/TextureCache.h"

namespace engine {

RefPtr<Sprite> Sprite::create() {
    RefPtr<Sprite> s(new (std::nothrow) Sprite());
    if (s && s->init()) return s;
    return nullptr;
}

RefPtr<Sprite> Sprite::create(const std::string& file) {
    RefPtr<Sprite> s(new (std::nothrow) Sprite());
    if (s && s->initWithFile(file)) return s;
    return nullptr;
}

RefPtr<Sprite> Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* f = FrameCache::instance().getSpriteFrameByName(name);
    if (!f) {
        log("Sprite: no sprite frame named %s", name.c_str());
        return nullptr;
    }
    // The cache returns a plain pointer that it owns. The RefPtr made here lets the sprite hold
    // its own reference, so the frame survives being dropped from the cache.
    RefPtr<Sprite> s = createWithSpriteFrame(RefPtr<SpriteFrame>(f));
    if (s) s->sourceName_ = name;
    return s;
}

RefPtr<Sprite> Sprite::createWithSpriteFrame(const RefPtr<SpriteFrame>& frame) {
    RefPtr<Sprite> s(new (std::nothrow) Sprite());
    if (s && s->initWithSpriteFrame(frame)) return s;
    return nullptr;
}

RefPtr<Sprite> Sprite::createWithTexture(const RefPtr<Texture>& texture) {
    if (!texture) return nullptr;
    return createWithTexture(texture,
                             Rect(0, 0, float(texture->width()), float(texture->height())));
}

RefPtr<Sprite> Sprite::createWithTexture(const RefPtr<Texture>& texture, const Rect& rect) {
    RefPtr<Sprite> s(new (std::nothrow) Sprite());
    if (s && s->initWithTexture(texture, rect)) return s;
    return nullptr;
}

Sprite::Sprite() {
    anchor_ = Vec2(0.5f, 0.5f);
}

bool Sprite::initWithFile(const std::string& file) {
    if (RefPtr<SpriteFrame> inSheet = FrameCache::instance().pictureInSheet(file)) {
        if (!initWithSpriteFrame(inSheet)) return false;
        sourceName_ = file;
        return true;
    }
    RefPtr<Texture> tex = TextureCache::instance().addImage(file);
    if (!tex) {
        log("Sprite: cannot load picture %s", file.c_str());
        return false;
    }
    if (!initWithTexture(tex, Rect(0, 0, float(tex->width()), float(tex->height())))) return false;
    // Must follow initWithTexture, which sets sourceName_ to the texture's own name.
    sourceName_ = file;
    return true;
}

bool Sprite::initWithSpriteFrame(const RefPtr<SpriteFrame>& frame) {
    // setSpriteFrame returns nothing and silently ignores a null frame, so failure has to be
    // detected here for the makers to return null.
    if (!frame || !frame->getTexture()) {
        log("Sprite: null sprite frame");
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithTexture(const RefPtr<Texture>& texture, const Rect& rect) {
    if (!texture) {
        log("Sprite: null texture");
        return false;
    }
    texture_ = texture;
    // The sprite no longer shows a named frame. setTextureRect below also clears the rotation and
    // offset that such a frame may have left, which draw would otherwise apply to the new texture.
    frame_ = nullptr;
    sourceName_ = texture->name();
    setTextureRect(rect);
    return true;
}

void Sprite::setSpriteFrame(const RefPtr<SpriteFrame>& frame) {
    if (!frame) return;
    frame_ = frame;
    texture_ = frame->getTexture();
    rect_ = frame->getRect();
    rotated_ = frame->isRotated();
    offset_ = frame->getOffset();
    Size orig = frame->getOriginalSize();
    // A frame without a usable original size counts as untrimmed: a 30x50 rectangle then gives a
    // 30x50 content box.
    if (orig.width <= 0 || orig.height <= 0) orig = rect_.size;
    setContentSize(orig);
}

void Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* f = FrameCache::instance().getSpriteFrameByName(name);
    if (!f) {
        log("Sprite: no sprite frame named %s", name.c_str());
        return;
    }
    setSpriteFrame(RefPtr<SpriteFrame>(f));
    sourceName_ = name;
}

void Sprite::setTexture(const RefPtr<Texture>& texture) {
    if (!texture) {
        // Rectangle and content size stay as they were; draw stops at the missing texture.
        texture_ = nullptr;
        frame_ = nullptr;
        return;
    }
    initWithTexture(texture, Rect(0, 0, float(texture->width()), float(texture->height())));
}

void Sprite::setTexture(const std::string& file) {
    // Goes straight to the file's own texture, without the sheet lookup that initWithFile does
    // first. On failure the sprite keeps its present picture.
    RefPtr<Texture> tex = TextureCache::instance().addImage(file);
    if (!tex) {
        log("Sprite: cannot load picture %s", file.c_str());
        return;
    }
    setTexture(tex);
    sourceName_ = file;
}

void Sprite::setTextureRect(const Rect& rect) {
    rect_ = rect;
    rotated_ = false;
    offset_ = Vec2();
    setContentSize(rect.size);
}

void Sprite::draw(DrawList& list, const AffineTransform& world) {
    // Besides skipping empty sprites, this keeps the divisions by texture size below from dividing
    // by zero.
    if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return;
    if (rect_.size.width <= 0 || rect_.size.height <= 0) return;
    const Color3B c = getDisplayedColor();
    const uint8_t a = getDisplayedOpacity();

    // The trimmed picture sits inside the content box, moved by the frame's offset.
    const float w = rect_.size.width, h = rect_.size.height;
    // Flipping mirrors the trimmed margins too. With content width 100, picture width 60 and
    // offset 10, x0 is 20 + 10 = 30; flipped it is 20 - 10 = 10, the margin that was on the right.
    float ox = flipX_ ? -offset_.x : offset_.x;
    float oy = flipY_ ? -offset_.y : offset_.y;
    const float x0 = (contentSize_.width - w) / 2 + ox;
    const float y0 = (contentSize_.height - h) / 2 + oy;
    const float x1 = x0 + w, y1 = y0 + h;

    const float tw = float(texture_->width()), th = float(texture_->height());
    // uv[BL, BR, TL, TR] of the upright picture.
    float u[4], v[4];
    if (!rotated_) {
        const float u0 = rect_.origin.x / tw, u1 = (rect_.origin.x + w) / tw;
        const float v0 = rect_.origin.y / th, v1 = (rect_.origin.y + h) / th;
        // Texture v grows downwards while the quad's y grows upwards, so the bottom corners take
        // the larger v1.
        u[0] = u0, v[0] = v1;
        u[1] = u1, v[1] = v1;
        u[2] = u0, v[2] = v0;
        u[3] = u1, v[3] = v0;
    } else {
        // Stored turned 90 degrees clockwise: the sheet region is h wide and w tall; the
        // picture's top-left lands top-right, its bottom-left top-left.
        const float u0 = rect_.origin.x / tw, u1 = (rect_.origin.x + h) / tw;
        // A 30x50 picture stored at (10, 20) covers x 10 to 60 and y 20 to 50, hence h in u1 and w
        // in v1.
        const float v0 = rect_.origin.y / th, v1 = (rect_.origin.y + w) / th;
        u[0] = u0, v[0] = v0;
        u[1] = u0, v[1] = v1;
        u[2] = u1, v[2] = v0;
        u[3] = u1, v[3] = v1;
    }
    // The corners are already labelled as in the upright picture, so the same swaps serve rotated
    // and unrotated frames.
    if (flipX_) {
        std::swap(u[0], u[1]), std::swap(v[0], v[1]);
        std::swap(u[2], u[3]), std::swap(v[2], v[3]);
    }
    if (flipY_) {
        std::swap(u[0], u[2]), std::swap(v[0], v[2]);
        std::swap(u[1], u[3]), std::swap(v[1], v[3]);
    }
    // Same corner order as u and v: bottom-left, bottom-right, top-left, top-right. Changing one
    // order means changing the other.
    const Vec2 p[4] = {world.apply({x0, y0}), world.apply({x1, y0}), world.apply({x0, y1}),
                       world.apply({x1, y1})};
    DrawVertex q[4];
    for (int i = 0; i < 4; ++i) q[i] = {p[i].x, p[i].y, u[i], v[i], c.r, c.g, c.b, a};
    list.addQuad(texture_.get(), blend_, q);
}

}  // namespace engine
