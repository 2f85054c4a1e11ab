// libFuzzer target: arbitrary bytes as a compressed texture archive, decoded without a key and
// with a fixed one (the protected path), and then through the texture loader. tools/fuzz.sh
// runs it with an allocation limit just above the picture cap, so a header that makes the
// decoder allocate past the cap before refusing is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzScratch.h"
#include "engine/scene/PictureLimits.h"
#include "engine/scene/Texture.h"
#include "engine/scene/TextureArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietLogs();
    const std::vector<uint8_t> bytes(data, data + size);
    static const uint32_t key[4] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};
    for (const uint32_t* k : {static_cast<const uint32_t*>(nullptr), key}) {
        auto img = engine::decodeTextureArchive(bytes, k, "fuzz.pvr.ccz");
        // A decoded image always holds exactly its pixels, within the picture cap.
        if (img && (!engine::pictureSizeAllowed(img->width, img->height) ||
                    img->rgba.size() != size_t(img->width) * size_t(img->height) * 4))
            std::abort();
    }
    if (engine::isTextureArchive(bytes)) {
        engine::RefPtr<engine::Texture> t = engine::Texture::createFromMemory(bytes, "fuzz");
        if (t && t->pixels().size() != size_t(t->width()) * size_t(t->height()) * 4) std::abort();
    }
    return 0;
}
