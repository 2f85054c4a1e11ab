#pragma once
// File lookup and whole-file access. Asset names such as "Home/white.png" are relative and are
// looked up first among the downloads in force (content the asset updater fetched into the
// writable folder and still vouches for), then in each search path in order. Absolute names are
// used as they are. Paths use
// "/" separators. Main thread only; nothing here throws: failures are logged and answered with
// an empty string, an empty optional, an empty map or false.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Value.h"

namespace engine {

class Files {
  public:
    static Files& instance();

    // Search paths, each stored with a trailing "/" (an empty entry means the working folder).
    void addSearchPath(const std::string& dir);
    void setSearchPaths(const std::vector<std::string>& dirs);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }

    // Folder whose downloads in force (setDownloads) are searched before the search paths;
    // empty (the default) searches none. The program points it at the writable folder so
    // updated content shadows the shipped assets.
    void setDownloadPath(const std::string& dir);
    const std::string& downloadPath() const { return downloadPath_; }
    // Only names that start with `prefix` are looked up in the download folder, so downloaded
    // content can replace what the updates are for and nothing else; "" (the default) lets
    // every name through.
    void setDownloadScope(const std::string& prefix);
    // True when `path` (a full path from fullPath) lies in the download folder.
    bool isDownloaded(const std::string& path) const;

    // The downloads in force below `storage`, a folder inside the download folder: a name that
    // would lie at `storage` + rel is found at `folder` + rel when rel is one of `names`, and
    // nowhere below `storage` otherwise. Only files named here are ever used from the download
    // folder; a folder no set was given for holds no downloads. The asset updater keeps these
    // in step with the manifest in force.
    void setDownloads(const std::string& storage, const std::string& folder,
                      std::set<std::string> names);
    // The names in force below `storage` (empty when none).
    std::set<std::string> downloads(const std::string& storage) const;
    void clearDownloads();
    // Takes a downloaded file that turned out to be unusable (`path` from fullPath) out of use:
    // it is renamed "<path>.bad", no longer found (the shipped file of the same name is), and
    // counts as missing from its set, so the updater's next check fetches it again. False,
    // and nothing changed, when `path` is not a download in force.
    bool setAsideDownload(const std::string& path, const std::string& why);

    // Folder for stored preferences, downloads and working files. Ends with "/"; created the
    // first time it is asked for after being set. Defaults to a per-user folder.
    void setWritablePath(const std::string& dir);
    std::string writablePath();

    // Absolute names are returned unchanged; relative names give the first regular file among
    // the downloads in force and over the search paths, or "" when there is none (a FIFO,
    // device or folder under the name is passed over).
    std::string fullPath(const std::string& name) const;
    // The same over the search paths only: the shipped file a download may have replaced.
    std::string shippedPath(const std::string& name) const;
    // True when anything (also a folder or a FIFO) is under the name in one of those places.
    bool exists(const std::string& name) const;

    // Caps of whole-file reads, far above anything shipped or stored: a hostile or mistaken
    // file (a link to /dev/zero, a huge download) is refused before it is read.
    static constexpr size_t kMaxFileBytes = 64u << 20;  // pictures, archives, sounds
    static constexpr size_t kMaxTextBytes = 8u << 20;   // tables, node files, fonts, plists

    // Whole-file reads through fullPath, at most `maxBytes` (larger files are refused). Logs
    // "cannot read <name>: <reason>" on failure.
    std::optional<std::vector<uint8_t>> readBytes(const std::string& name,
                                                  size_t maxBytes = kMaxFileBytes) const;
    std::optional<std::string> readString(const std::string& name,
                                          size_t maxBytes = kMaxTextBytes) const;

    // Opens `path` with `flags` (O_RDONLY, O_WRONLY|O_CREAT, ...) without ever blocking on a
    // FIFO or a device, and only when it is a regular file (a link to one is followed). The
    // descriptor is blocking again once open. -1 with `error` set otherwise ("not a regular
    // file" for a FIFO, device or folder).
    static int openRegular(const std::string& path, int flags, std::string& error,
                           mode_t mode = 0644);

    // Reads the file at `path` whole through openRegular, nothing logged. Missing: it does
    // not exist; NotRegular and TooLarge: it exists but cannot be used as a file (it is not
    // read at all); Failed: the system refused (`error` says why).
    enum class ReadStatus { Ok, Missing, NotRegular, TooLarge, Failed };
    static ReadStatus readFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out,
                               std::string& error);

    // False when `path` (a file or folder) may not be written by this program: the file system
    // or the permissions refuse it, or its owner took every write permission away (which
    // even root is expected to respect).
    static bool isWritable(const std::string& path);
    // True once the writable folder was found to be one that cannot be written; a line saying
    // that nothing will be kept is logged once.
    bool writableFolderIsReadOnly();

    // Property lists (XML or binary) whose root is a dictionary. Anything else (missing file,
    // malformed data, another root type) logs a line naming the source and gives an empty map.
    ValueMap readValueMapFromPlist(const std::string& name) const;
    static ValueMap valueMapFromPlistData(std::span<const uint8_t> bytes,
                                          const std::string& source = "plist data");
    // Any root type; null Value on failure. Dates become ISO 8601 UTC strings
    // ("2024-01-31T12:00:00Z"), data becomes base64 text, UIDs become integers.
    static Value valueFromPlistData(std::span<const uint8_t> bytes,
                                    const std::string& source = "plist data");

    // JSON text to Value (objects to maps, arrays to vectors, integers to Int, other numbers to
    // Double). Malformed or too deeply nested text (see JsonDocument.h) logs the source and
    // offset; null Value.
    static Value valueFromJson(std::string_view text, const std::string& source = "json");
    // The same, with the line in `error` (empty on success) instead of the log.
    static Value valueFromJson(std::string_view text, const std::string& source,
                               std::string& error);

    // True when `s` is strict UTF-8 (no overlong forms, surrogates or code points past
    // U+10FFFF). toValidUtf8 replaces each invalid sequence with U+FFFD.
    static bool isValidUtf8(std::string_view s);
    static std::string toValidUtf8(std::string_view s);

    // Replaces `path` so that a crash at any moment leaves either the old or the new content:
    // the bytes go to a fresh temporary "<path>.XXXXXX.tmp" in the same folder (the name cut to
    // fit), which is fsynced and renamed over `path`, then the folder is fsynced. Writers of the
    // same path at the same time each leave a complete file; the last rename wins. False and a
    // log line on failure, with the old file untouched.
    static bool writeFileAtomic(const std::string& path, std::span<const uint8_t> bytes);
    static bool writeFileAtomic(const std::string& path, std::string_view text);
    // True when `name`, a file name in the folder of `path`, is one of writeFileAtomic's
    // temporaries for `path` (one left by a crash, or another writer's in progress).
    static bool isTemporaryOf(const std::string& path, const std::string& name);

    // Writes a file whose name the user chose (a screenshot): the bytes go to a fresh hidden
    // temporary beside `path` that is renamed into place once complete and on disk, so a
    // failed write (a full disk) leaves nothing behind. An existing `path` is replaced only
    // when `replace` is true, and never when it is not a regular file (a device, a FIFO, a
    // folder, a link). Names with a NUL byte are refused. False with the reason in `error`
    // (also logged); the reason for an existing file that may not be replaced is kExists.
    static constexpr const char* kExists = "it exists";
    static bool saveFile(const std::string& path, std::span<const uint8_t> bytes, bool replace,
                         std::string& error);

    // True when `path` names something strictly below `root` once "." and repeated "/" are
    // folded and every symbolic link on the existing part of the path is resolved. A relative
    // `path` is taken relative to `root`. Rejected: empty paths, any ".." component, NUL or
    // control bytes, invalid UTF-8, components over 255 bytes, paths over 4096 bytes, dangling
    // or looping links, and links that lead out of `root`. Use before writing anything whose
    // name comes from data.
    static bool isInside(const std::string& root, const std::string& path);

    // mkdir -p; true when the folder exists afterwards. Logs on failure.
    static bool createDirectories(const std::string& dir);
    // Makes the entries of a folder (files renamed or linked into it, folders made in it)
    // durable.
    static void syncFolder(const std::string& dir);

    // Folds "." components and repeated "/" and keeps ".." as written ("a//./b/" -> "a/b").
    static std::string lexicallyNormal(const std::string& path);

  private:
    Files();

    std::vector<std::string> searchPaths_;
    std::string downloadPath_;
    std::string downloadScope_;
    struct DownloadSet {
        std::string folder;
        std::set<std::string> names;
    };
    std::map<std::string, DownloadSet> downloads_;  // by storage folder
    // Where the download `name` is (a file or not), or "" when no set in force names it.
    std::string downloadedCandidate(const std::string& name) const;
    std::string writablePath_;
    bool writableReady_ = false;
    int writableReadOnly_ = -1;  // unknown until asked
};

}  // namespace engine
