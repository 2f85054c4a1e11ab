#pragma once
// Keeps the downloadable content (the cross-promotion list, its images and animations) current
// through the engine's manifest-based asset updater: one run per application start, progress
// logged, failed downloads retried a few times, the end announced as a custom event.
#include <string>

#include "engine/net/AssetUpdater.h"
#include "engine/scene/Scene.h"

class ResourceManager : public engine::Layer {
  public:
    static ResourceManager* getInstance();

    // Starts a run from the bundled manifest `manifestPath` into the writable folder's
    // "Mivorra/". The manifest names its files relative to that folder, so its
    // "moreGame720.plist" is what the game finds as "Mivorra/moreGame720.plist".
    void updateAssets(std::string manifestPath);

    // Another server for the runs that follow (the bundled addresses keep their paths), or ""
    // for the bundled ones.
    static void setServerBase(std::string base) { serverBase = std::move(base); }

    std::string typeName() const override { return "ResourceManager"; }

    // Name of the custom event dispatched (without data) when a run ends up to date or finished.
    static const char* const EVENT_FINISHED;
    // Failure events handled since start, shared by all runs; the fifth in a row gives up.
    static int failCount;

    // The updater of the active run, or null.
    engine::AssetUpdater* updater() const { return assetsManager.get(); }

  private:
    ResourceManager() = default;
    void onUpdateEvent(const engine::AssetUpdateEvent& event);

    engine::RefPtr<engine::AssetUpdater> assetsManager;
    // The engine updater reports to one listener function instead of through the event
    // dispatcher; this is the one installed for the run.
    engine::AssetUpdater::Listener updateListener;

    static ResourceManager* instance;
    inline static std::string serverBase;
};
