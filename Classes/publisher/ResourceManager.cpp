/*
 * Runs one asset update at a time through a single shared object. updateAssets() replaces the
 * updater, installs the listener and starts the run; onUpdateEvent() then announces a successful
 * end or retries the failed downloads. The failure count is static, so it carries over from one
 * run to the next.
 */
#include "publisher/ResourceManager.h"

#include <new>

#include "engine/app/Stage.h"
#include "engine/base/Log.h"
#include "engine/files/Files.h"

using namespace engine;

ResourceManager* ResourceManager::instance = nullptr;
const char* const ResourceManager::EVENT_FINISHED = "ResourceManagerUpdateFinished";
int ResourceManager::failCount = 0;

ResourceManager* ResourceManager::getInstance() {
    if (!instance) {
        instance = new (std::nothrow) ResourceManager();
        // Lives for the whole process.
        if (instance) instance->retain();
    }
    return instance;
}

void ResourceManager::updateAssets(std::string manifestPath) {
    std::string storagePath = Files::instance().writablePath() + "Mivorra/";
    log("storage path = %s manifestPath=%s", storagePath.c_str(), manifestPath.c_str());

    // An earlier updater that is still held elsewhere could go on reporting; without its listener
    // it cannot disturb the new run.
    if (assetsManager) assetsManager->setEventListener({});
    assetsManager = nullptr;

    assetsManager = AssetUpdater::create(manifestPath, storagePath);
    // Nothing is dispatched on this path, so code waiting for EVENT_FINISHED hears nothing from
    // this call.
    if (!assetsManager->isLocalManifestLoaded()) {
        log("Fail to update assets, step skipped.");
        return;
    }

    if (!serverBase.empty()) assetsManager->setServerBase(serverBase);

    updateListener = [this](const AssetUpdateEvent& event) { onUpdateEvent(event); };
    assetsManager->setEventListener(updateListener);
    assetsManager->update();
}

void ResourceManager::onUpdateEvent(const AssetUpdateEvent& event) {
    log("event->getEventCode():%d", static_cast<int>(event.code));
    switch (event.code) {
        case AssetUpdateEvent::ALREADY_UP_TO_DATE:
        case AssetUpdateEvent::UPDATE_FINISHED: {
            // Keep the updater alive until its own call into us has returned.
            RefPtr<AssetUpdater> finished = assetsManager;
            // Cleared before the event goes out, so a handler sees no active run and can start a
            // new one.
            assetsManager = nullptr;
            Stage::instance().getEventDispatcher().dispatchCustomEvent(EVENT_FINISHED);
            break;
        }
        case AssetUpdateEvent::UPDATE_PROGRESSION:
            if (event.assetId != AssetUpdater::VERSION_ID &&
                event.assetId != AssetUpdater::MANIFEST_ID)
                log("%.2f Percent", event.percent);
            break;
        case AssetUpdateEvent::UPDATE_FAILED: {
            // The count before this event decides: 0 to 3 retry the failed files, while 4, the
            // fifth failure, sets the count back to 0 without a retry.
            int failed = failCount;
            failCount = failed + 1;
            if (failed > 3) {
                failCount = 0;
            } else if (assetsManager) {
                assetsManager->downloadFailedAssets();
            }
            break;
        }
        default:
            break;
    }
}
