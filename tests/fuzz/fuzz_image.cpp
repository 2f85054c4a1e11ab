// libFuzzer target: arbitrary bytes as a picture (PNG, JPG or anything SDL_image recognises)
// through the texture loader, the path every downloaded and shipped image takes. Run with an
// allocation limit just above the picture cap (tools/fuzz.sh).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzScratch.h"
#include "engine/scene/PictureLimits.h"
#include "engine/scene/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietLogs();
    const std::vector<uint8_t> bytes(data, data + size);
    engine::RefPtr<engine::Texture> t = engine::Texture::createFromMemory(bytes, "fuzz.png");
    if (t && (!engine::pictureSizeAllowed(t->width(), t->height()) ||
              t->pixels().size() != size_t(t->width()) * size_t(t->height()) * 4))
        std::abort();
    return 0;
}
