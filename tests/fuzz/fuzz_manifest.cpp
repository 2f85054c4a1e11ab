// libFuzzer target: arbitrary bytes as the asset-update manifest, read both as the bundled
// manifest and as the copy stored by an earlier run (beside a valid bundle). Every path the
// updater would accept must pass the storage-folder check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "engine/files/Files.h"
#include "engine/net/AssetUpdater.h"

namespace {
const char* const kBundle =
    R"({"version":"1.0.0","packageUrl":"http://127.0.0.1:9/u/",)"
    R"("remoteManifestUrl":"http://127.0.0.1:9/u/project.manifest","assets":{}})";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietLogs();
    static const std::string dir = fuzz::scratchDir();
    static const std::string fuzzed = dir + "fuzzed.manifest";
    static const std::string bundle = dir + "bundle.manifest";
    static const std::string storage = dir + "storage/";
    static const bool ready = [] {
        engine::Files::createDirectories(storage);
        return fuzz::writeFile(bundle, reinterpret_cast<const uint8_t*>(kBundle),
                               std::char_traits<char>::length(kBundle));
    }();
    if (!ready || !fuzz::writeFile(fuzzed, data, size)) return 0;

    // As the bundled manifest.
    engine::RefPtr<engine::AssetUpdater> a = engine::AssetUpdater::create(
        "project.manifest", storage, [](const std::string&) { return fuzzed; });
    if (a->isLocalManifestLoaded() && a->currentVersion().empty()) std::abort();

    // As the stored copy of an earlier run.
    if (!fuzz::writeFile(storage + "project.manifest", data, size)) return 0;
    engine::RefPtr<engine::AssetUpdater> b = engine::AssetUpdater::create(
        "project.manifest", storage, [](const std::string&) { return bundle; });
    if (!b->isLocalManifestLoaded() || b->currentVersion().empty()) std::abort();
    return 0;
}
