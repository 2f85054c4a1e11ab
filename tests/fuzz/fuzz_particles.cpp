// libFuzzer target: arbitrary bytes as a particle file, then a few frames of emission.
#include <cstddef>
#include <cstdint>

#include "engine/base/Log.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/scene/TextureCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    engine::RefPtr<engine::ParticleEmitter> e =
        engine::ParticleEmitter::createFromData({data, size}, "fuzz/particle.plist");
    // Embedded pictures are cached under names taken from the input; start each run empty.
    engine::TextureCache::instance().removeAllTextures();
    if (!e) return 0;
    engine::DrawList list;
    for (int i = 0; i < 5; ++i) {
        e->update(0.02f);
        list.clear();
        e->draw(list, engine::AffineTransform::identity());
    }
    return e->getParticleCount() > engine::ParticleDefinition::kMaxParticles ? 1 : 0;
}
