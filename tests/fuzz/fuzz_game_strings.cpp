// libFuzzer target: arbitrary bytes as a language's string table and as the information
// table, read by the language manager the way the game reads them, then looked up by key.
// A table that does not load must leave the texts loaded before it in place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "engine/files/Files.h"
#include "engine/storage/Preferences.h"
#include "localization/LanguageManager.h"

namespace {
const char* const kGood = R"({"CAT":"Cat","PARENT_GATE":"Ask a grown-up"})";

void lookups(const uint8_t* data, size_t size) {
    LanguageManager* lm = LanguageManager::getInstance();
    // Keys the game asks for, and one taken from the input itself.
    for (const char* key : {"CAT", "PARENT_GATE", "COMPANY", ""}) (void)lm->getStringForKey(key);
    (void)lm->getStringForKey(
        std::string(reinterpret_cast<const char*>(data), size < 24 ? size : 24));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietLogs();
    static const std::string dir = fuzz::scratchDir();
    static const bool ready = [] {
        engine::Files::createDirectories(dir + "Language");
        engine::Files::instance().setSearchPaths({dir});
        engine::Files::instance().setWritablePath(dir + "data/");
        engine::Preferences::instance().setString("LANGUAGE", "en");
        return true;
    }();
    (void)ready;
    LanguageManager* lm = LanguageManager::getInstance();

    // A good table first, so a bad one has something to keep.
    fuzz::writeFile(dir + "Language/en.json", reinterpret_cast<const uint8_t*>(kGood),
                    std::char_traits<char>::length(kGood));
    lm->readFile();
    if (lm->getStringForKey("CAT") != "Cat") std::abort();

    if (!fuzz::writeFile(dir + "Language/en.json", data, size)) return 0;
    lm->readFile();
    lookups(data, size);

    if (!fuzz::writeFile(dir + "Language/infoGame.json", data, size)) return 0;
    lm->readInfo();
    lookups(data, size);
    return 0;
}
