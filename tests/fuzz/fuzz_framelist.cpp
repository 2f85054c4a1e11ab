// libFuzzer target: arbitrary bytes as a texture-atlas frame list (XML or binary property
// list, formats 0-3) loaded into the frame cache against a small sheet; every frame it
// accepted becomes a sprite that is drawn once, and removing the file's frames empties the
// cache again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "FuzzScratch.h"
#include "engine/files/Files.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"

namespace {
const char* const kSheet = "fuzz-sheet";

void drawFrame(const std::string& name) {
    engine::SpriteFrame* f = engine::FrameCache::instance().getSpriteFrameByName(name);
    if (!f) return;
    engine::RefPtr<engine::Sprite> s = engine::Sprite::createWithSpriteFrame(engine::RefPtr(f));
    if (!s) return;
    engine::DrawList list;
    s->draw(list, engine::AffineTransform::identity());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietLogs();
    static const std::string plist = fuzz::scratchDir() + "frames.plist";
    static const bool sheet = [] {
        engine::TextureCache::instance().addTexture(
            kSheet,
            engine::Texture::createFromPixels(64, 32, std::vector<uint8_t>(64 * 32 * 4, 200)));
        return true;
    }();
    (void)sheet;
    if (!fuzz::writeFile(plist, data, size)) return 0;
    engine::FrameCache& cache = engine::FrameCache::instance();
    if (cache.addSpriteFramesWithFile(plist, kSheet)) {
        const engine::ValueMap root =
            engine::Files::valueMapFromPlistData(std::span<const uint8_t>(data, size));
        auto frames = root.find("frames");
        if (frames != root.end() && frames->second.type() == engine::Value::Type::Map) {
            for (const auto& [name, fv] : frames->second.asMap()) {
                drawFrame(name);
                if (fv.type() != engine::Value::Type::Map) continue;
                for (const engine::Value& alias : fv["aliases"].asVector())
                    drawFrame(alias.asString());
            }
        }
        cache.removeSpriteFramesFromFile(plist);
        if (cache.frameCount() != 0) std::abort();
    }
    cache.removeAll();
    return 0;
}
