#pragma once
// Keeps downloadable content current from a manifest on a server.
//
// Manifest format (JSON, UTF-8), used for the bundled manifest, the remote manifest and the
// copy the updater keeps in its storage folder:
//
//   {
//     "version": "1.0.3",                                    required, non-empty string
//     "packageUrl": "https://host/update/",                  base address of the files
//     "remoteManifestUrl": "https://host/update/project.manifest",
//     "remoteVersionUrl": "https://host/update/version.manifest",
//     "assets": {                                            relative path -> expected file
//       "moreGame720.plist": {"md5": "9e107d9d372bb6826bd81d3542a419d6", "size": 1234},
//       "icons/cat.png":     {"md5": "...", "size": 5678}
//     }
//   }
//
// The version file at "remoteVersionUrl" is the same object; only "version" is read from it
// (so a server may serve the full manifest there). "size" is optional; "md5" is 32 hex digits.
// Addresses must be http:// or https://; a file's address is "packageUrl" + its path, with the
// path percent-encoded. All three addresses are read from the bundled manifest only (they are
// build settings); those in a remote or stored manifest are ignored, and the client follows
// redirects only to the same scheme, host and port, so a server's answer can never send the
// game elsewhere. "remoteVersionUrl" may be left out: then every run reads the full manifest.
//
// A run: read the version file; if its version equals the current one and every file of the
// set in force is on hand, the run ends with a single ALREADY_UP_TO_DATE. Otherwise
// NEW_VERSION_FOUND, read the remote manifest, download every file whose md5 differs from the
// content on hand (UPDATE_PROGRESSION and ASSET_UPDATED per file), and end with
// UPDATE_FINISHED once the new set is in force, or UPDATE_FAILED when some files could not be
// fetched (`downloadFailedAssets()` retries them). A set in force that lost a file (set aside
// as unusable, Files::setAsideDownload) is completed by the next run of the same version: its
// missing files are fetched and the run ends with UPDATE_FINISHED.
//
// Storage folder layout. Each version's downloads are a set of their own, in the folder
// "set-<version>/" (characters other than letters, digits, ".", "-" and "_" written as %XX),
// and the stored manifest "<storage>/<manifest name>" says which set is in force: its version
// names the folder. A run stages the files of the new version in that version's folder beside
// the live set (files unchanged from the live set are linked or copied in, the rest fetched),
// and once every file is in, the stored manifest is replaced in one rename: a start finds the
// old set or the new one, never a mix. An interrupted or abandoned run leaves its staging
// folder; the next run for the same version keeps the files there that still match the
// manifest (their md5 checked again) and fetches only the rest. After the switch the old set
// is removed. At creation the set in force is checked: files it does not list with that md5
// are removed, and only the files that pass are handed to Files as the downloads in force
// (Files::setDownloads), so nothing else under the storage folder is ever read in place of a
// shipped file. A stored manifest older than the bundle (the game was updated) is removed with
// its set; anything else at the top of the storage folder that is not a set is removed (none
// of this in a storage folder that may not be written: it is only read).
//
// Safety: a remote path that is empty, absolute, contains "..", a backslash, a NUL or a control
// character, is not valid UTF-8, is too long, ends in ".tmp" (kept for partial writes), names
// the stored manifest in any case ("Project.manifest"), or leads out of its set's folder
// through a symbolic link is rejected (logged, ERROR_UPDATING) and never written. Each file is
// checked against its md5 and size before it is written to a temporary file beside its target,
// flushed to disk and renamed over it, so a failed or corrupt download never replaces a good
// file. A download is read no further than its declared "size". The storage folder should be
// used for downloads only.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/net/HttpClient.h"

namespace engine {

struct AssetUpdateEvent {
    enum Code : int {
        ERROR_NO_LOCAL_MANIFEST = 0,
        ERROR_DOWNLOAD_MANIFEST = 1,
        ERROR_PARSE_MANIFEST = 2,
        NEW_VERSION_FOUND = 3,
        ALREADY_UP_TO_DATE = 4,
        UPDATE_PROGRESSION = 5,
        ASSET_UPDATED = 6,
        ERROR_UPDATING = 7,
        UPDATE_FINISHED = 8,
        UPDATE_FAILED = 9,
        // Kept for listeners that switch over every code; this format carries no archives, so
        // the updater never reports it.
        ERROR_DECOMPRESS = 10,
    };
    Code code = ERROR_UPDATING;
    std::string assetId;  // a file's path, or VERSION_ID / MANIFEST_ID
    std::string message;
    float percent = 0.0f;  // share of this run's files done, 0 to 100
};

class AssetUpdater : public Ref {
  public:
    // Asset ids of the updater's own downloads, so listeners can tell them from files.
    static constexpr const char* VERSION_ID = "@version";
    static constexpr const char* MANIFEST_ID = "@manifest";
    // Remote paths longer than this are rejected.
    static constexpr size_t kMaxPathBytes = 512;
    // Files downloaded at the same time.
    static constexpr int kMaxConcurrent = 4;
    // Manifests larger than this are a download error.
    static constexpr size_t kMaxManifestBytes = 4u * 1024u * 1024u;

    enum class State {
        NoLocalManifest,  // created without a usable bundled manifest; update() only reports it
        Idle,
        CheckingVersion,
        LoadingManifest,
        Downloading,
        UpToDate,
        Finished,
        Failed,  // some files failed; downloadFailedAssets() retries them
        Stopped  // the manifest could not be fetched or read
    };

    // Turns a name into the full path of an existing file, or "" when there is none.
    using Lookup = std::function<std::string(const std::string& name)>;
    using Listener = std::function<void(const AssetUpdateEvent& event)>;

    // `manifestName` is looked up with `lookup` (the bundled manifest); `storagePath` is the
    // folder downloads and the stored manifest go to (created when first needed). Without a
    // lookup the name goes through Files::instance().fullPath. `client` defaults to
    // HttpClient::instance() and must outlive the updater. Never null; check
    // isLocalManifestLoaded().
    [[nodiscard]] static RefPtr<AssetUpdater> create(const std::string& manifestName,
                                                     const std::string& storagePath,
                                                     Lookup lookup = {},
                                                     HttpClient* client = nullptr);
    ~AssetUpdater() override;

    // False when the bundled manifest is missing or unreadable.
    bool isLocalManifestLoaded() const { return localLoaded_; }
    // The listener runs inside HttpClient::poll() (or inside update() for the missing-manifest
    // report). It may drop the last reference to the updater.
    void setEventListener(Listener listener) { listener_ = std::move(listener); }

    // Points the bundle's three addresses at another server for this updater's runs: the
    // scheme, host and port of each are replaced by `base` (which may carry a path of its own),
    // their paths kept, so "https://host/update/project.manifest" with base
    // "http://127.0.0.1:8000" becomes "http://127.0.0.1:8000/update/project.manifest". For
    // trying updates against a local server. False, and nothing changed, unless `base` is an
    // http:// or https:// address and a bundled manifest is loaded.
    bool setServerBase(const std::string& base);
    const std::string& packageUrl() const { return bundle_.packageUrl; }

    // Starts a run; ignored (logged) while one is active.
    void update();
    // Downloads again the files the last run could not get; only in State::Failed.
    void downloadFailedAssets();

    State state() const { return state_; }
    // Version of the content on hand (stored copy when newer than the bundle).
    const std::string& currentVersion() const { return current_.version; }
    const std::string& storagePath() const { return storagePath_; }
    // Folder of the set in force (ends with '/'), or "" while the bundle's content is.
    const std::string& liveFolder() const { return liveFolder_; }
    // Folder a version's set is staged in and served from.
    std::string setFolder(const std::string& version) const;
    // Path of the manifest copy kept in the storage folder.
    std::string storedManifestPath() const;
    // Files the last run could not get.
    std::vector<std::string> failedAssets() const;

    // Whether a remote relative path may be written below the storage folder (no link check).
    static bool isSafeRelativePath(const std::string& path, std::string* why = nullptr);

  private:
    struct Asset {
        std::string md5;  // lower-case hex
        int64_t size = -1;
    };
    struct Manifest {
        std::string version;
        std::string packageUrl;
        std::string remoteManifestUrl;
        std::string remoteVersionUrl;
        std::map<std::string, Asset> assets;
    };

    AssetUpdater(const std::string& manifestName, const std::string& storagePath, Lookup lookup,
                 HttpClient* client);

    using Rejected = std::vector<std::pair<std::string, std::string>>;  // path, reason
    static bool parseManifest(const std::vector<uint8_t>& bytes, const std::string& source,
                              bool versionOnly, Manifest& out, std::string& error,
                              Rejected* rejected);
    bool writeStoredManifest(const Manifest& m);

    void emit(AssetUpdateEvent::Code code, const std::string& assetId, const std::string& message,
              float percent = 0.0f);
    void fetchVersion();
    void fetchManifest();
    void onVersion(const HttpResponse& r);
    void onManifest(const HttpResponse& r);
    // The version on hand is the server's: the set in force is completed when it lost files
    // (they are fetched again into it), else the run ends up to date (event `id`).
    void keepCurrent(const std::string& id);
    void startDownloads(std::vector<std::string> paths);
    void pumpDownloads();
    void onFile(const std::string& path, const HttpResponse& r);
    void finishBatch();
    bool installFile(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& error);

    // Layout upkeep (see the header comment).
    void tidyStorage();
    void takeLiveSet(bool tidy);
    void removeSetsExcept(const std::string& keep);
    std::vector<std::string> missingFromLive() const;
    bool servedByBundle(const std::string& path, const Asset& want) const;
    void stageVersion();
    bool switchToStaged();

    std::string manifestName_;
    std::string storagePath_;  // ends with '/'
    HttpClient* client_;
    Listener listener_;
    bool localLoaded_ = false;
    State state_ = State::Idle;

    Manifest bundle_;   // addresses come from here only
    Manifest current_;  // what is on hand
    Manifest remote_;   // the run's target

    std::string liveFolder_;    // set in force; "" for the bundle
    std::string targetFolder_;  // where this run's files go: a staging set, or the live one
    bool repairing_ = false;    // completing the set in force rather than staging a new one

    std::vector<std::string> queue_;  // files waiting to start
    std::set<std::string> failed_;
    std::set<std::string> staged_;  // verified files in the target folder
    size_t batchTotal_ = 0;
    size_t batchDone_ = 0;
    std::map<HttpClient::RequestId, std::string> inFlight_;  // request -> path ("" for manifests)
};

}  // namespace engine
