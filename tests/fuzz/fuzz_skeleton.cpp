// libFuzzer target: a skeleton JSON and its atlas in one input, split at the first NUL byte
// (everything before is the atlas text), then every animation is played for a few frames.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/skeleton/Skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, 0, size);
    const size_t split = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : 0;
    const std::string_view atlasText(text, split);
    const std::string_view json =
        nul ? std::string_view(text + split + 1, size - split - 1) : std::string_view(text, size);
    std::optional<engine::Atlas> atlas = engine::Atlas::parse(atlasText, "fuzz.atlas");
    if (!atlas) atlas = engine::Atlas::parse("page.png\nsize: 4, 4\n", "fuzz.atlas");
    auto skeletonData = engine::SkeletonData::parse(json, std::move(*atlas), 1.0f, "fuzz.json");
    engine::RefPtr<engine::Skeleton> s = engine::Skeleton::createWithData(skeletonData);
    if (!s) return 0;
    engine::DrawList list;
    for (const auto& skin : s->data().skins()) s->setSkin(skin.name);
    for (const auto& anim : s->data().animations()) {
        s->setAnimation(0, anim.name, true);
        s->addAnimation(1, anim.name, false, 0.01f);
        for (int i = 0; i < 3; ++i) {
            s->update(0.3f);
            list.clear();
            s->draw(list, engine::AffineTransform::identity());
        }
    }
    return 0;
}
