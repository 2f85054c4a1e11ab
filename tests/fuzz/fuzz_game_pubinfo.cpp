// libFuzzer target: arbitrary bytes as the publisher-information body ("/pubinfo.txt"), split
// by the shared split and stored by the game manager's response handler. The split must give
// back the text when joined, and what is stored is plain text of bounded length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "core/GameManager.h"
#include "core/GameUtils.h"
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
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> pieces = GameUtils::getInstance()->split(text, ";");
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? ";" : "") + pieces[i];
    if (joined != text) std::abort();

    engine::Preferences& prefs = engine::Preferences::instance();
    GameManager* gm = GameManager::getInstance();
    const char* const keys[] = {gm->playPubKey, gm->appstorePubKey, gm->fanpageNameKey,
                                gm->fanpageIDKey};
    std::vector<std::string> before;
    for (const char* key : keys) before.push_back(prefs.getString(key, "<unset>"));
    gm->pubInfoLoaded = false;
    engine::HttpResponse response;
    response.succeeded = true;
    response.code = 200;
    response.body.assign(data, data + size);
    gm->getPubInfoHttpComplete(engine::HttpClient::instance(), response);
    if (!gm->pubInfoLoaded) std::abort();
    for (size_t k = 0; k < 4; ++k) {
        // Fewer than four fields count as loaded and change nothing.
        if (pieces.size() <= 3 && prefs.getString(keys[k], "<unset>") != before[k]) std::abort();
        if (pieces.size() > 3 && !prefs.has(keys[k])) std::abort();
        const std::string v = prefs.getString(keys[k]);
        if (v.size() > 256) std::abort();
        for (unsigned char c : v)
            if (c < 0x20 || c == 0x7f) std::abort();
    }
    return 0;
}
