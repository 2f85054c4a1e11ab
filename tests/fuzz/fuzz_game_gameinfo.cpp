// libFuzzer target: arbitrary bytes as the game-information body ("/Mivorra.plist") through
// the game manager's response handler: written to the working file, read back, and only a
// real true "isValid" may store true.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "FuzzScratch.h"
#include "core/GameManager.h"
#include "engine/files/Files.h"
#include "engine/net/HttpClient.h"
#include "engine/storage/Preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietLogs();
    static const bool ready = [] {
        engine::Files::instance().setWritablePath(fuzz::scratchDir());
        return true;
    }();
    (void)ready;
    const engine::ValueMap root =
        engine::Files::valueMapFromPlistData(std::span<const uint8_t>(data, size));
    auto it = root.find("isValid");
    const bool expected =
        it != root.end() && it->second.type() == engine::Value::Type::Bool && it->second.asBool();

    GameManager* gm = GameManager::getInstance();
    gm->gameInfoLoaded = false;
    engine::HttpResponse response;
    response.succeeded = true;
    response.code = 200;
    response.body.assign(data, data + size);
    gm->getGameInfoHttpComplete(engine::HttpClient::instance(), response);
    engine::Preferences& prefs = engine::Preferences::instance();
    if (!gm->gameInfoLoaded || !prefs.has(gm->isValidKey)) std::abort();
    if (prefs.getBool(gm->isValidKey) != expected) std::abort();
    return 0;
}
