/*
 * Brings a storage folder up to the version a server's manifest names, file by file, and reports
 * each step to a listener. The constructor picks the version in force from the bundled and the
 * stored manifest; update() then compares it with the server's, and HTTP callbacks carry the run
 * on from there. Files that differ are collected, checked by md5, in a folder of their own for the
 * new version, and storing the new manifest makes that folder the live one once no download has
 * failed. The bundled manifest supplies the addresses throughout, current_ is what is in force and
 * remote_ what is being fetched. state_ keeps a second update from starting while one runs.
 */
#include "engine/net/AssetUpdater.h"

#ifdef __EMSCRIPTEN__
#include "engine/net/Md5.h"
#else
#include <openssl/evp.h>
#endif
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/files/JsonDocument.h"

namespace engine {

namespace {

// The most entries one manifest may list. Exactly 100000 still passes; one more refuses the whole
// manifest before an entry is read.
constexpr size_t kMaxAssets = 100000;

// Gives 32 lower-case hex digits, or an empty text when the digest could not be made. Manifest
// entries must carry 32 digits, so an empty result matches none of them and the file counts as
// wrong.
std::string md5Hex(const uint8_t* data, size_t size) {
#ifdef __EMSCRIPTEN__
    const std::array<uint8_t, 16> digest = md5Digest(data, size);
    const unsigned len = 16;
#else
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Each step runs only if the one before it worked. The context is freed on both outcomes, and
    // freeing a null one does nothing.
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1 &&
              EVP_DigestUpdate(ctx, data, size) == 1 && EVP_DigestFinal_ex(ctx, digest, &len) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) return {};
#endif
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // The high half of the byte comes first: 0x3f gives "3", then "f".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

constexpr const char* kSetPrefix = "set-";

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    // The length is tested first, since s.size() - n would wrap round for a text shorter than the
    // tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// md5 of a file on disk, "" when it cannot be read as a regular file.
std::string fileMd5(const std::string& path, int64_t* size = nullptr) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (Files::readFile(path, Files::kMaxFileBytes, bytes, error) != Files::ReadStatus::Ok)
        return {};
    // Set only after a successful read, so a caller's starting value of -1 survives a failure.
    if (size) *size = static_cast<int64_t>(bytes.size());
    return md5Hex(bytes.data(), bytes.size());
}

// A failure is logged and not returned, so callers go on with whatever else they have to remove. A
// path that is already gone is no error.
void removeAll(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);  // a link is removed, never followed
    if (ec) engine::log("AssetUpdater: cannot remove %s: %s", path.c_str(), ec.message().c_str());
}

// Works byte by byte and leaves '/' as the separator, so a manifest path can be appended to the
// package address: "a b/c#.png" becomes "a%20b/c%23.png". A character of several UTF-8 bytes
// becomes as many escapes.
std::string percentEncodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Accepts both letter cases; parseManifest lowers the text afterwards because md5s are compared as
// text with what md5Hex writes.
bool isHexMd5(const std::string& s) {
    if (s.size() != 32) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for the negative values a plain char can hold.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Numeric dotted versions compare by number ("1.10" > "1.9"); other parts by text.
int compareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    // Goes on until both texts are used up. A side that runs out first supplies "0", so "1.2"
    // equals "1.2.0" and is less than "1.2.1".
    while (i < a.size() || j < b.size()) {
        size_t ei = a.find('.', i), ej = b.find('.', j);
        if (ei == std::string::npos) ei = a.size();
        if (ej == std::string::npos) ej = b.size();
        std::string pa = i < a.size() ? a.substr(i, ei - i) : "0";
        std::string pb = j < b.size() ? b.substr(j, ej - j) : "0";
        // Only parts of one to nine digits count as numbers, which keeps the value within a 32-bit
        // long. If either side fails the test, both are compared as text: "10" is above "9", but
        // "10a" is below it.
        bool na =
            !pa.empty() && pa.size() < 10 &&
            std::all_of(pa.begin(), pa.end(), [](unsigned char c) { return std::isdigit(c); });
        bool nb =
            !pb.empty() && pb.size() < 10 &&
            std::all_of(pb.begin(), pb.end(), [](unsigned char c) { return std::isdigit(c); });
        int cmp;
        if (na && nb) {
            long va = std::atol(pa.c_str()), vb = std::atol(pb.c_str());
            cmp = va < vb ? -1 : (va > vb ? 1 : 0);
        } else {
            cmp = pa.compare(pb);
            cmp = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
        }
        if (cmp != 0) return cmp;
        i = ei + 1;
        j = ej + 1;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

RefPtr<AssetUpdater> AssetUpdater::create(const std::string& manifestName,
                                          const std::string& storagePath, Lookup lookup,
                                          HttpClient* client) {
    // The constructor does its reading and checking of the disk before this returns. An unusable
    // bundled manifest still gives an object, one whose update() reports the error.
    return RefPtr<AssetUpdater>(
        new AssetUpdater(manifestName, storagePath, std::move(lookup), client));
}

// The order matters: the bundled manifest is read first because its version decides whether the
// stored one counts, and the live folder must be known before its files can be checked. An empty
// liveFolder_ afterwards means the bundle itself is in force. A null client selects the shared
// one.
AssetUpdater::AssetUpdater(const std::string& manifestName, const std::string& storagePath,
                           Lookup lookup, HttpClient* client)
    : manifestName_(manifestName),
      storagePath_(storagePath),
      client_(client ? client : &HttpClient::instance()) {
    // Paths are made by plain appending from here on, so the folder has to end in a slash. The
    // empty case comes first because back() needs at least one character.
    if (storagePath_.empty()) storagePath_ = "./";
    if (storagePath_.back() != '/') storagePath_ += '/';

    // A lookup given by the caller replaces the search through Files. Either way an empty path
    // means not found.
    std::string bundlePath =
        lookup ? lookup(manifestName) : Files::instance().fullPath(manifestName);
    std::vector<uint8_t> bytes;
    std::string error;
    if (bundlePath.empty()) {
        engine::log("AssetUpdater: local manifest %s not found", manifestName.c_str());
    } else if (Files::readFile(bundlePath, kMaxManifestBytes, bytes, error) !=
               Files::ReadStatus::Ok) {
        engine::log("AssetUpdater: cannot read local manifest %s: %s", bundlePath.c_str(),
                    error.c_str());
    } else if (!parseManifest(bytes, bundlePath, false, bundle_, error, nullptr)) {
        engine::log("AssetUpdater: local manifest %s: %s", bundlePath.c_str(), error.c_str());
    } else if (!HttpClient::isHttpUrl(bundle_.remoteManifestUrl) ||
               !HttpClient::isHttpUrl(bundle_.packageUrl) ||
               (!bundle_.remoteVersionUrl.empty() &&
                !HttpClient::isHttpUrl(bundle_.remoteVersionUrl))) {
        engine::log("AssetUpdater: local manifest %s: addresses must be http:// or https://",
                    bundlePath.c_str());
    } else {
        localLoaded_ = true;
    }
    // Without a usable bundle there is no address to update from and no version to compare with,
    // so the stored manifest is not looked at and Files is told of no downloads.
    if (!localLoaded_) {
        state_ = State::NoLocalManifest;
        return;
    }
    // The bundle serves until a stored copy proves usable. Such a copy replaces only version and
    // assets; the addresses in current_ stay those read from the bundle.
    current_ = bundle_;

    // A folder the user made read-only is read, never tidied.
    const bool tidy = Files::isWritable(storagePath_);
    // A stored copy from an earlier run wins unless the bundle is newer (the game was updated).
    std::string stored = storedManifestPath();
    Manifest copy;
    const Files::ReadStatus read = Files::readFile(stored, kMaxManifestBytes, bytes, error);
    // A stored copy that cannot be used would fail the same way at every start: it is moved
    // aside (kept for a look) and the bundle serves.
    auto setAside = [&](const std::string& why) {
        // The rename takes the place of an earlier ".bad", so one damaged copy is kept at most. If
        // it fails, as in a read-only folder, the bundle still serves.
        const bool moved = ::rename(stored.c_str(), (stored + ".bad").c_str()) == 0;
        engine::log("AssetUpdater: stored manifest %s ignored: %s%s", stored.c_str(), why.c_str(),
                    moved ? "; moved to .bad" : "");
    };
    if (read == Files::ReadStatus::Ok) {
        if (!parseManifest(bytes, stored, false, copy, error, nullptr)) {
            setAside(error);
        } else if (compareVersions(copy.version, bundle_.version) >= 0) {
            // Equal versions land here too. A stored "1.10" against a bundled "1.9" compares as 1,
            // so the stored one wins and its set becomes the live folder.
            current_.version = copy.version;
            current_.assets = std::move(copy.assets);
            liveFolder_ = setFolder(current_.version);
        } else {
            // The game brought newer content than the downloads: they are obsolete.
            engine::log("AssetUpdater: stored manifest %s (%s) is older than the bundle (%s)",
                        stored.c_str(), copy.version.c_str(), bundle_.version.c_str());
            if (tidy) {
                ::unlink(stored.c_str());
                // The set goes after the manifest that names it. Stopping between the two leaves a
                // folder no manifest refers to, which a later update clears, and not a manifest
                // whose files are gone.
                removeAll(setFolder(copy.version));
            }
        }
    } else if (read != Files::ReadStatus::Missing) {
        // A missing file is the ordinary state before the first download and is not logged. Any
        // other read failure is handled like damaged content.
        setAside(error);
    }
    if (tidy) tidyStorage();
    takeLiveSet(tidy);
}

// Gives the folder of a version, with a trailing slash. Bytes outside the plain ones are escaped,
// '%' among them, so "1/2" becomes "set-1%2f2": a version cannot add a folder level, and two
// versions do not share a name. A name above 128 characters is replaced by prefix, '#' and md5, 37
// characters in all.
std::string AssetUpdater::setFolder(const std::string& version) const {
    static const char* hex = "0123456789abcdef";
    std::string name = kSetPrefix;
    for (unsigned char c : version) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    // '#' is never written by the encoding above, so the two forms cannot meet.
    if (name.size() > 128)
        name = std::string(kSetPrefix) + "#" +
               md5Hex(reinterpret_cast<const uint8_t*>(version.data()), version.size());
    return storagePath_ + name + "/";
}

void AssetUpdater::tidyStorage() {
    // Only the stored manifest (and a damaged one kept for a look) and the sets belong here;
    // files an older layout or an interrupted write left are not part of any set.
    std::error_code ec;
    std::filesystem::directory_iterator it(storagePath_, ec), end;
    if (ec) return;
    const std::string stored = baseName(manifestName_);
    // Strays are collected first and removed after the walk, because it is unspecified whether a
    // directory iterator still shows entries that were removed while it was open.
    std::vector<std::string> stray;
    for (std::error_code q; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == stored || name == stored + ".bad") continue;
        // rfind with position 0 matches the prefix at the start of the name only. A link called
        // "set-..." is a stray even when it leads to a folder, since is_directory follows links
        // and the second test does not.
        if (name.rfind(kSetPrefix, 0) == 0 && it->is_directory(q) && !it->is_symlink(q)) continue;
        stray.push_back(it->path().string());
    }
    for (const std::string& p : stray) removeAll(p);
}

// Tells Files which downloaded names may be used: those whose content matches current_. Without
// tidy a mismatch is left out of the list but stays on disk. Names that are absent are not fetched
// here; missingFromLive finds them during a later update.
void AssetUpdater::takeLiveSet(bool tidy) {
    std::set<std::string> names;
    if (!liveFolder_.empty()) {
        // Every file of the set is checked against the manifest in force; what it does not
        // list with that md5 is removed (files set aside as unusable are kept for a look).
        std::error_code ec, q;
        std::vector<std::string> drop;
        // A folder that does not exist sets ec, the loop does not run and the list stays empty.
        // The walk does not descend into linked folders; such a link arrives as an entry and is
        // judged below.
        for (std::filesystem::recursive_directory_iterator it(liveFolder_, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_directory(q) && !it->is_symlink(q)) continue;
            const std::string full = it->path().string();
            // liveFolder_ ends in a slash, so what remains is the path as the manifest writes it:
            // "img/a.png" out of ".../set-1.2/img/a.png".
            const std::string rel = full.substr(liveFolder_.size());
            auto want = current_.assets.find(rel);
            int64_t size = -1;
            // is_regular_file follows links, so links need a test of their own. A negative size in
            // the manifest means none was declared, and the md5 alone decides.
            if (it->is_regular_file(q) && !it->is_symlink(q) && want != current_.assets.end() &&
                fileMd5(full, &size) == want->second.md5 &&
                (want->second.size < 0 || size == want->second.size)) {
                names.insert(rel);
            } else if (tidy && (!endsWith(rel, ".bad") || it->is_symlink(q))) {
                drop.push_back(full);
            }
        }
        for (const std::string& p : drop) {
            engine::log("AssetUpdater: %s is not part of version %s; removed", p.c_str(),
                        current_.version.c_str());
            removeAll(p);
        }
    }
    // The list is registered under storagePath_, the same key that downloads() is asked with
    // later. With no live set it is empty, and the storage folder stands in for the set's.
    Files::instance().setDownloads(storagePath_, liveFolder_.empty() ? storagePath_ : liveFolder_,
                                   std::move(names));
}

// Removes version folders other than the live one and keep. The live one is spared whatever is
// passed, so an empty keep means the live one alone.
void AssetUpdater::removeSetsExcept(const std::string& keep) {
    std::error_code ec;
    std::vector<std::string> old;
    for (std::filesystem::directory_iterator it(storagePath_, ec), end; !ec && it != end;
         it.increment(ec)) {
        // The slash is added because liveFolder_ and keep end in one and the comparison is by
        // text.
        const std::string folder = it->path().string() + "/";
        if (it->path().filename().string().rfind(kSetPrefix, 0) == 0 && folder != liveFolder_ &&
            folder != keep)
            old.push_back(folder);
    }
    for (const std::string& f : old) removeAll(f);
}

// True when the bundle has the same path with the same md5. Such a file is neither downloaded nor
// staged; a bundled file with other content does not count.
bool AssetUpdater::servedByBundle(const std::string& path, const Asset& want) const {
    auto b = bundle_.assets.find(path);
    return b != bundle_.assets.end() && b->second.md5 == want.md5;
}

// Lists assets of the version in force that neither the bundle nor the downloads registered with
// Files supply. With no live set the bundle is in force and nothing can be missing.
std::vector<std::string> AssetUpdater::missingFromLive() const {
    const std::set<std::string> have = Files::instance().downloads(storagePath_);
    std::vector<std::string> missing;
    if (liveFolder_.empty()) return missing;
    for (const auto& [path, a] : current_.assets)
        if (!servedByBundle(path, a) && !have.count(path)) missing.push_back(path);
    return missing;
}

// Moves the three addresses to another server and keeps their paths. Requests are built from
// bundle_, so changing it there is enough for those sent afterwards. False means nothing was
// changed.
bool AssetUpdater::setServerBase(const std::string& base) {
    std::string root = base;
    while (!root.empty() && root.back() == '/') root.pop_back();
    if (!localLoaded_ || !HttpClient::isHttpUrl(root)) {
        engine::log("AssetUpdater: server base %s not used", base.c_str());
        return false;
    }
    auto rebase = [&root](std::string& url) {
        if (url.empty()) return;
        const size_t scheme = url.find("://");
        // The search starts behind the scheme's two slashes, which would otherwise be taken for
        // the start of the path. An address without a path becomes the bare root, and an empty one
        // stays empty, which update() reads as no version file.
        const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        url = root + (path == std::string::npos ? std::string() : url.substr(path));
    };
    rebase(bundle_.packageUrl);
    rebase(bundle_.remoteManifestUrl);
    rebase(bundle_.remoteVersionUrl);
    engine::log("AssetUpdater: updates from %s", bundle_.packageUrl.c_str());
    return true;
}

AssetUpdater::~AssetUpdater() {
    // The callbacks hold a plain pointer to this object, so requests still running have to be
    // cancelled before it goes.
    for (const auto& [id, what] : inFlight_) client_->cancel(id);
}

std::string AssetUpdater::storedManifestPath() const {
    // Folders in the manifest's name are dropped, so the copy lies directly in the storage folder,
    // under the name that tidyStorage spares.
    return storagePath_ + baseName(manifestName_);
}

std::vector<std::string> AssetUpdater::failedAssets() const {
    // A copy, so the caller's list outlasts a retry, which clears failed_.
    return std::vector<std::string>(failed_.begin(), failed_.end());
}

// Decides whether a manifest's path may be joined to a set folder. It applies to bundled, stored
// and fetched manifests alike. The first rule broken is written to why, which may be null.
bool AssetUpdater::isSafeRelativePath(const std::string& path, std::string* why) {
    auto reject = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (path.empty()) return reject("empty path");
    if (path.size() > kMaxPathBytes) return reject("path too long");
    if (path.find('\0') != std::string::npos) return reject("path contains NUL");
    if (path.find('\\') != std::string::npos) return reject("path contains a backslash");
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) return reject("path contains a control character");
    if (!Files::isValidUtf8(path)) return reject("path is not valid UTF-8");
    if (path[0] == '/') return reject("absolute path");
    // Two dots are refused anywhere, so a plain name such as "a..b" is turned down as well.
    if (path.find("..") != std::string::npos) return reject("path contains \"..\"");
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".tmp") == 0)
        return reject("\".tmp\" names are kept for partial writes");
    size_t start = 0;
    // The <= lets a trailing slash be seen: for "a/" the second round starts at 2, the size, and
    // finds an empty part. For "a" start is already 2 against a size of 1, and the loop ends.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (part.empty()) return reject("path has an empty part");
        if (part == ".") return reject("path contains \".\"");
        if (part.size() > 255) return reject("path part too long");
        start = slash + 1;
    }
    return true;
}

// False means the document as a whole is unusable, and out is then left as it was. A single bad
// asset is only dropped, logged and added to rejected when the caller passed one. With versionOnly
// the assets are not looked at.
bool AssetUpdater::parseManifest(const std::vector<uint8_t>& bytes, const std::string& source,
                                 bool versionOnly, Manifest& out, std::string& error,
                                 Rejected* rejected) {
    rapidjson::Document doc;
    std::string why;
    if (!JsonDocument::parse(
            doc, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), why,
            true)) {
        error = "not JSON (" + why + ")";
        return false;
    }
    if (!doc.IsObject()) {
        error = "not a JSON object";
        return false;
    }
    // A key that is absent counts as success and leaves the text empty; one that is present but
    // not text fails. That is why the version also needs the test for empty.
    auto str = [&](const char* key, std::string& into) {
        auto it = doc.FindMember(key);
        if (it == doc.MemberEnd()) return true;
        if (!it->value.IsString()) return false;
        into.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    };
    Manifest m;
    if (!str("version", m.version) || m.version.empty()) {
        error = "no \"version\" text";
        return false;
    }
    if (!str("packageUrl", m.packageUrl) || !str("remoteManifestUrl", m.remoteManifestUrl) ||
        !str("remoteVersionUrl", m.remoteVersionUrl)) {
        error = "an address is not text";
        return false;
    }
    if (!versionOnly) {
        auto assets = doc.FindMember("assets");
        // A manifest without assets is accepted and gives an empty list.
        if (assets != doc.MemberEnd()) {
            if (!assets->value.IsObject()) {
                error = "\"assets\" is not an object";
                return false;
            }
            if (assets->value.MemberCount() > kMaxAssets) {
                error = "too many assets";
                return false;
            }
            for (auto& a : assets->value.GetObject()) {
                // Built with its length, so a NUL inside the name reaches the path check and does
                // not cut the name short.
                std::string path(a.name.GetString(), a.name.GetStringLength());
                std::string fault;
                Asset asset;
                // The empty branch means the path check has already filled in fault; the rest of
                // the chain is then skipped.
                if (!isSafeRelativePath(path, &fault)) {
                } else if (!a.value.IsObject()) {
                    fault = "entry is not an object";
                } else {
                    auto md5 = a.value.FindMember("md5");
                    auto size = a.value.FindMember("size");
                    if (md5 == a.value.MemberEnd() || !md5->value.IsString() ||
                        !isHexMd5(md5->value.GetString())) {
                        fault = "no valid \"md5\"";
                    } else if (size != a.value.MemberEnd() && !size->value.IsUint64()) {
                        fault = "\"size\" is not a whole number";
                    } else {
                        asset.md5 = lower(md5->value.GetString());
                        // A size too large for int64_t is no fault: the entry is taken and its
                        // size keeps the default.
                        if (size != a.value.MemberEnd() &&
                            size->value.GetUint64() <= static_cast<uint64_t>(INT64_MAX))
                            asset.size = static_cast<int64_t>(size->value.GetUint64());
                    }
                }
                if (!fault.empty()) {
                    engine::log("AssetUpdater: %s: asset \"%s\" rejected: %s", source.c_str(),
                                path.c_str(), fault.c_str());
                    if (rejected) rejected->emplace_back(path, fault);
                    continue;
                }
                // When a path appears twice, the later entry replaces the earlier one.
                m.assets[path] = asset;
            }
        }
    }
    out = std::move(m);
    return true;
}

// Writes the form parseManifest reads, so the next start can take it up. False means the new
// content was not stored, and the caller must not treat it as in force.
bool AssetUpdater::writeStoredManifest(const Manifest& m) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("version");
    w.String(m.version.c_str(), static_cast<rapidjson::SizeType>(m.version.size()));
    w.Key("packageUrl");
    w.String(m.packageUrl.c_str(), static_cast<rapidjson::SizeType>(m.packageUrl.size()));
    w.Key("remoteManifestUrl");
    w.String(m.remoteManifestUrl.c_str(),
             static_cast<rapidjson::SizeType>(m.remoteManifestUrl.size()));
    w.Key("remoteVersionUrl");
    w.String(m.remoteVersionUrl.c_str(),
             static_cast<rapidjson::SizeType>(m.remoteVersionUrl.size()));
    w.Key("assets");
    w.StartObject();
    for (const auto& [path, a] : m.assets) {
        w.Key(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
        w.StartObject();
        w.Key("md5");
        w.String(a.md5.c_str());
        // An undeclared size is left out: written as a negative number it would fail the
        // whole-number test at the next start, and the asset would be rejected.
        if (a.size >= 0) {
            w.Key("size");
            w.Int64(a.size);
        }
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
    std::string path = storedManifestPath();
    if (!Files::createDirectories(storagePath_) ||
        !Files::writeFileAtomic(path, std::string_view(sb.GetString(), sb.GetSize()))) {
        engine::log("AssetUpdater: cannot store manifest %s", path.c_str());
        return false;
    }
    return true;
}

// Runs the listener at once, in the middle of the caller's work. It may change the state or
// release the updater, which is why callers hold a reference of their own and onFile looks at
// state_ again afterwards.
void AssetUpdater::emit(AssetUpdateEvent::Code code, const std::string& assetId,
                        const std::string& message, float percent) {
    if (!listener_) return;
    AssetUpdateEvent e;
    e.code = code;
    e.assetId = assetId;
    e.message = message;
    e.percent = percent;
    // A copy, so a listener that replaces itself (or drops the updater) stays valid while it runs.
    Listener l = listener_;
    l(e);
}

// Starts a run and returns; the rest happens in the callbacks. It may be called again after any
// outcome. After a failed run it starts over from the server's answer, but stageVersion picks up
// files that were already verified on disk.
void AssetUpdater::update() {
    // Holds the object until this returns, even if a listener drops the last other reference.
    RefPtr<AssetUpdater> keep(this);
    if (!localLoaded_) {
        engine::log("AssetUpdater: no local manifest %s, nothing to update", manifestName_.c_str());
        emit(AssetUpdateEvent::ERROR_NO_LOCAL_MANIFEST, "", "no local manifest " + manifestName_);
        return;
    }
    if (state_ == State::CheckingVersion || state_ == State::LoadingManifest ||
        state_ == State::Downloading) {
        engine::log("AssetUpdater: an update of %s is already running", manifestName_.c_str());
        return;
    }
    // Nothing is fetched that could not be kept: the user's read-only folder stays untouched.
    std::string dir = storagePath_;
    struct stat st;
    // A storage folder that does not exist yet is judged by its nearest existing parent. For
    // "/data/dl/" the search starts before the final slash, finds the one at 5 and goes on with
    // "/data/". A relative path with no slash left becomes ".", which ends the loop.
    while (dir.size() > 1 && ::stat(dir.c_str(), &st) != 0) {
        const size_t slash = dir.find_last_of('/', dir.size() - 2);
        dir = slash == std::string::npos ? "." : dir.substr(0, slash + 1);
    }
    if (!Files::isWritable(dir)) {
        state_ = State::Stopped;
        engine::log("AssetUpdater: %s cannot be written; update skipped", dir.c_str());
        emit(AssetUpdateEvent::ERROR_UPDATING, "", "storage folder cannot be written");
        return;
    }
    failed_.clear();
    // stageVersion only adds to this list, so names from an earlier run have to be gone before it
    // starts.
    staged_.clear();
    // Without a version address the manifest itself is fetched and shows whether anything changed.
    if (bundle_.remoteVersionUrl.empty())
        fetchManifest();
    else
        fetchVersion();
}

void AssetUpdater::fetchVersion() {
    state_ = State::CheckingVersion;
    HttpRequest req;
    req.url = bundle_.remoteVersionUrl;
    req.tag = VERSION_ID;
    req.maxBodyBytes = kMaxManifestBytes;
    req.callback = [this](HttpClient&, const HttpResponse& r) { onVersion(r); };
    // The key is what the destructor cancels by. The value says what was asked for, and the
    // callback removes its entry by that value because it is not handed the id.
    inFlight_[client_->send(std::move(req))] = VERSION_ID;
}

// Called straight from update() when there is no version address, otherwise by onVersion once the
// versions differ.
void AssetUpdater::fetchManifest() {
    state_ = State::LoadingManifest;
    HttpRequest req;
    req.url = bundle_.remoteManifestUrl;
    req.tag = MANIFEST_ID;
    req.maxBodyBytes = kMaxManifestBytes;
    req.callback = [this](HttpClient&, const HttpResponse& r) { onManifest(r); };
    inFlight_[client_->send(std::move(req))] = MANIFEST_ID;
}

void AssetUpdater::onVersion(const HttpResponse& r) {
    RefPtr<AssetUpdater> keep(this);
    std::erase_if(inFlight_, [](const auto& kv) { return kv.second == VERSION_ID; });
    if (!r.succeeded) {
        state_ = State::Stopped;
        engine::log("AssetUpdater: cannot download version file %s: %s", r.url.c_str(),
                    r.error.c_str());
        emit(AssetUpdateEvent::ERROR_DOWNLOAD_MANIFEST, VERSION_ID, r.error);
        return;
    }
    Manifest v;
    std::string error;
    if (!parseManifest(r.body, r.url, true, v, error, nullptr)) {
        state_ = State::Stopped;
        engine::log("AssetUpdater: version file %s: %s", r.url.c_str(), error.c_str());
        emit(AssetUpdateEvent::ERROR_PARSE_MANIFEST, VERSION_ID, error);
        return;
    }
    emit(AssetUpdateEvent::UPDATE_PROGRESSION, VERSION_ID, "", 100.0f);
    // Tested for equality and not for order, so a server that goes back to an older version is
    // followed too. The text has to match: "1.2" and "1.2.0" differ here, though compareVersions
    // calls them equal.
    if (v.version == current_.version) {
        keepCurrent(VERSION_ID);
        return;
    }
    fetchManifest();
}

// The end of a run that found the same version, reached from the version file or from the
// manifest. Leftover staging folders are cleared, then the live set is checked for gaps.
void AssetUpdater::keepCurrent(const std::string& id) {
    removeSetsExcept("");
    std::vector<std::string> missing = missingFromLive();
    if (!missing.empty()) {
        // The set in force lost files: they are fetched again into it.
        repairing_ = true;
        // A repair writes straight into the live folder. With remote_ set to current_, installFile
        // checks each file against the manifest in force, and no switch is needed at the end.
        targetFolder_ = liveFolder_;
        remote_ = current_;
        startDownloads(std::move(missing));
        return;
    }
    state_ = State::UpToDate;
    emit(AssetUpdateEvent::ALREADY_UP_TO_DATE, id, current_.version, 100.0f);
}

void AssetUpdater::onManifest(const HttpResponse& r) {
    RefPtr<AssetUpdater> keep(this);
    std::erase_if(inFlight_, [](const auto& kv) { return kv.second == MANIFEST_ID; });
    if (!r.succeeded) {
        state_ = State::Stopped;
        engine::log("AssetUpdater: cannot download manifest %s: %s", r.url.c_str(),
                    r.error.c_str());
        emit(AssetUpdateEvent::ERROR_DOWNLOAD_MANIFEST, MANIFEST_ID, r.error);
        return;
    }
    Manifest m;
    std::string error;
    Rejected rejected;
    if (!parseManifest(r.body, r.url, false, m, error, &rejected)) {
        state_ = State::Stopped;
        engine::log("AssetUpdater: manifest %s: %s", r.url.c_str(), error.c_str());
        emit(AssetUpdateEvent::ERROR_PARSE_MANIFEST, MANIFEST_ID, error);
        return;
    }
    emit(AssetUpdateEvent::UPDATE_PROGRESSION, MANIFEST_ID, "", 100.0f);
    // Tested again although onVersion may have done so: without a version file this is the first
    // comparison, and the manifest may carry another version than that file did.
    if (m.version == current_.version) {
        keepCurrent(MANIFEST_ID);
        return;
    }
    emit(AssetUpdateEvent::NEW_VERSION_FOUND, MANIFEST_ID, m.version);

    std::string reserved = baseName(manifestName_);
    for (auto it = m.assets.begin(); it != m.assets.end();) {
        // In any case: on a folder that ignores case, "Project.manifest" is the stored one.
        if (lower(it->first) == lower(reserved)) {
            engine::log("AssetUpdater: %s: asset \"%s\" rejected: names the stored manifest",
                        r.url.c_str(), it->first.c_str());
            rejected.emplace_back(it->first, "names the stored manifest");
            it = m.assets.erase(it);
            continue;
        }
        ++it;
    }
    remote_ = std::move(m);
    // Rejected entries are reported but not added to failed_, so they do not keep the rest of the
    // version from going live.
    for (const auto& [path, why] : rejected)
        emit(AssetUpdateEvent::ERROR_UPDATING, path, "rejected: " + why);
    stageVersion();
}

// Prepares the new version's folder. When it is done, each asset of the manifest is either
// verified in staged_, served by the bundle, or in the list to fetch.
void AssetUpdater::stageVersion() {
    repairing_ = false;
    targetFolder_ = setFolder(remote_.version);
    // Staging left by runs for other versions will not be finished.
    removeSetsExcept(targetFolder_);
    // What an interrupted run for this version already verified is kept when it still
    // matches; anything else in the folder goes.
    std::error_code ec, q;
    // Collected during the walk and removed after it, so that the iterator does not run over
    // entries that are disappearing.
    std::vector<std::string> drop;
    for (std::filesystem::recursive_directory_iterator it(targetFolder_, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_directory(q) && !it->is_symlink(q)) continue;
        const std::string full = it->path().string();
        const std::string rel = full.substr(targetFolder_.size());
        auto want = remote_.assets.find(rel);
        int64_t size = -1;
        // A file is kept only if the manifest lists it, its content matches and the bundle does
        // not already serve it; a bundled twin makes the staged copy needless, and it is dropped.
        if (it->is_regular_file(q) && !it->is_symlink(q) && want != remote_.assets.end() &&
            !servedByBundle(rel, want->second) && fileMd5(full, &size) == want->second.md5 &&
            (want->second.size < 0 || size == want->second.size))
            staged_.insert(rel);
        else
            drop.push_back(full);
    }
    for (const std::string& p : drop) removeAll(p);
    if (!staged_.empty())
        engine::log("AssetUpdater: version %s: %zu files already staged are kept",
                    remote_.version.c_str(), staged_.size());

    // Files of the set in force that stay the same are taken over; the rest is fetched.
    const std::set<std::string> live = Files::instance().downloads(storagePath_);
    std::vector<std::string> fetch;
    for (const auto& [path, want] : remote_.assets) {
        if (staged_.count(path) || servedByBundle(path, want)) continue;
        auto cur = current_.assets.find(path);
        // Reused only if the live set holds it, both manifests give the same md5 and the new path
        // stays inside the target folder.
        if (!liveFolder_.empty() && live.count(path) && cur != current_.assets.end() &&
            cur->second.md5 == want.md5 && Files::isInside(targetFolder_, path)) {
            const std::string from = liveFolder_ + path, to = targetFolder_ + path;
            const size_t slash = to.find_last_of('/');
            std::vector<uint8_t> bytes;
            std::string error;
            bool ok = Files::createDirectories(to.substr(0, slash)) &&
                      Files::isInside(targetFolder_, path);
            // A hard link takes no extra space and no copying. When the old set is removed after
            // the switch, the data lives on under its new name.
            if (ok && ::link(from.c_str(), to.c_str()) == 0) {
                Files::syncFolder(to.substr(0, slash));
            } else {
                // No hard links here (or the name is taken): a copy does as well.
                ok = ok &&
                     Files::readFile(from, Files::kMaxFileBytes, bytes, error) ==
                         Files::ReadStatus::Ok &&
                     Files::writeFileAtomic(to,
                                            std::span<const uint8_t>(bytes.data(), bytes.size()));
            }
            // Hashed again under the new name, because the live file may have changed since it was
            // last checked. On a mismatch the name is removed and the file is downloaded like any
            // other.
            if (ok && fileMd5(to) == want.md5) {
                staged_.insert(path);
                continue;
            }
            ::unlink(to.c_str());
        }
        fetch.push_back(path);
    }
    startDownloads(std::move(fetch));
}

// Begins a batch for a new version, a repair or a retry. Progress counts this batch alone, so a
// retry starts from zero. An empty list finishes at once, so a version whose files could all be
// reused goes live within this call.
void AssetUpdater::startDownloads(std::vector<std::string> paths) {
    state_ = State::Downloading;
    queue_ = std::move(paths);
    std::reverse(queue_.begin(), queue_.end());  // popped from the back, in manifest order
    failed_.clear();
    batchTotal_ = queue_.size();
    batchDone_ = 0;
    if (queue_.empty()) {
        finishBatch();
        return;
    }
    pumpDownloads();
}

// Keeps up to kMaxConcurrent requests running. onFile calls it after each answer, so a free place
// is filled again until the queue is empty.
void AssetUpdater::pumpDownloads() {
    while (!queue_.empty() && inFlight_.size() < static_cast<size_t>(kMaxConcurrent)) {
        std::string path = std::move(queue_.back());
        queue_.pop_back();
        // Files are fetched from the bundle's address, as setServerBase may have changed it; a
        // packageUrl in the fetched manifest is not used.
        std::string base = bundle_.packageUrl;
        if (!base.empty() && base.back() != '/') base += '/';
        HttpRequest req;
        req.url = base + percentEncodePath(path);
        req.tag = path;
        // Read no further than the manifest says the file holds: a longer body is cut off at
        // once and counts as a failed file (a declared 0 still needs a cap, so 1).
        if (auto a = remote_.assets.find(path); a != remote_.assets.end() && a->second.size >= 0)
            req.maxBodyBytes = std::max<size_t>(static_cast<size_t>(a->second.size), 1);
        // The path is captured by value, since the local one is gone by the time the answer
        // arrives.
        req.callback = [this, path](HttpClient&, const HttpResponse& r) { onFile(path, r); };
        inFlight_[client_->send(std::move(req))] = path;
    }
}

// Size and md5 are checked before anything touches the disk, so a wrong body never gets as far as
// a folder or a file. On false, error holds the reason that onFile reports.
bool AssetUpdater::installFile(const std::string& path, const std::vector<uint8_t>& bytes,
                               std::string& error) {
    auto it = remote_.assets.find(path);
    if (it == remote_.assets.end()) {
        error = "not in the manifest";
        return false;
    }
    const Asset& want = it->second;
    // The cheap test comes first and gives the clearer message, such as "size 90 instead of 100";
    // without a declared size the md5 decides alone.
    if (want.size >= 0 && static_cast<int64_t>(bytes.size()) != want.size) {
        error = "size " + std::to_string(bytes.size()) + " instead of " + std::to_string(want.size);
        return false;
    }
    std::string got = md5Hex(bytes.data(), bytes.size());
    if (got != want.md5) {
        error = "md5 " + got + " instead of " + want.md5;
        return false;
    }
    // Judged before any folder is made (making folders follows links), and again after.
    if (!Files::isInside(targetFolder_, path) || !Files::isInside(storagePath_, targetFolder_)) {
        error = path + " would leave the storage folder";
        return false;
    }
    std::string target = targetFolder_ + path;
    size_t slash = target.find_last_of('/');
    if (!Files::createDirectories(target.substr(0, slash)) ||
        !Files::isInside(targetFolder_, path)) {
        error = "cannot make a safe folder for " + target;
        return false;
    }
    struct stat st;
    // lstat looks at the entry itself and does not follow it, so a link is refused here just as a
    // folder is. A name that does not exist yet passes, and a plain file is replaced.
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = target + " exists and is not a plain file";
        return false;
    }
    if (!Files::writeFileAtomic(target, std::span<const uint8_t>(bytes.data(), bytes.size()))) {
        error = "cannot write " + target;
        return false;
    }
    return true;
}

// Takes one file's answer: records it, reports it, then either ends the batch or starts further
// downloads.
void AssetUpdater::onFile(const std::string& path, const HttpResponse& r) {
    RefPtr<AssetUpdater> keep(this);
    std::erase_if(inFlight_, [&](const auto& kv) { return kv.second == path; });
    std::string error;
    bool ok = false;
    if (!r.succeeded) {
        error = r.error;
    } else if (installFile(path, r.body, error)) {
        ok = true;
    }
    ++batchDone_;
    // Failures count as done too, so with 4 files the third answer gives 75 whether it worked or
    // not.
    float percent = batchTotal_
                        ? 100.0f * static_cast<float>(batchDone_) / static_cast<float>(batchTotal_)
                        : 100.0f;
    if (ok) {
        staged_.insert(path);
        if (repairing_) {
            // A file of the set in force, verified against it: in use from now on.
            std::set<std::string> live = Files::instance().downloads(storagePath_);
            // setDownloads takes the complete list, so the present one is read, extended by this
            // file and handed back.
            live.insert(path);
            Files::instance().setDownloads(storagePath_, liveFolder_, std::move(live));
        }
        failed_.erase(path);
        emit(AssetUpdateEvent::ASSET_UPDATED, path, "", percent);
    } else {
        engine::log("AssetUpdater: %s not updated: %s", path.c_str(), error.c_str());
        failed_.insert(path);
        emit(AssetUpdateEvent::ERROR_UPDATING, path, error, percent);
    }
    emit(AssetUpdateEvent::UPDATE_PROGRESSION, path, "", percent);
    if (state_ != State::Downloading) return;  // a listener may have started something else
    // Both must be empty: the queue runs out while the last requests are still on their way.
    if (queue_.empty() && inFlight_.empty())
        finishBatch();
    else
        pumpDownloads();
}

// Ends a batch. failed_ is tested first, so no switch is tried while a file is missing, and a
// repair needs none. If only the switch failed, the message counts 0 failed files and there is
// nothing to retry; a new update() picks up the staged files.
void AssetUpdater::finishBatch() {
    if (failed_.empty() && (repairing_ || switchToStaged())) {
        state_ = State::Finished;
        emit(AssetUpdateEvent::UPDATE_FINISHED, "", remote_.version, 100.0f);
        return;
    }
    // The set in force stays as it was; what was verified waits in the staging folder for
    // the retry or the next run.
    state_ = State::Failed;
    // The percentage is the share that succeeded: 2 failures out of 8 give 75, although the
    // progress events had already reached 100.
    emit(AssetUpdateEvent::UPDATE_FAILED, "",
         std::to_string(failed_.size()) + " of " + std::to_string(batchTotal_) + " files failed",
         100.0f * static_cast<float>(batchTotal_ - failed_.size()) /
             static_cast<float>(batchTotal_ ? batchTotal_ : 1));
}

// Puts the staged version in force. On false, current_, liveFolder_ and the list held by Files are
// as before, and the staged files remain.
bool AssetUpdater::switchToStaged() {
    // Every entry of the staged set is made durable before the stored manifest names it.
    Files::createDirectories(targetFolder_);
    // Folders below the target are synced first, then the target itself, then the storage folder
    // that holds its name.
    std::error_code ec, q;
    for (std::filesystem::recursive_directory_iterator it(targetFolder_, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_directory(q) && !it->is_symlink(q)) Files::syncFolder(it->path().string());
    Files::syncFolder(targetFolder_);
    Files::syncFolder(storagePath_);

    // The addresses come from the bundle, the version and assets from the server, so what a
    // fetched manifest says about addresses is not stored.
    Manifest next = bundle_;
    next.version = remote_.version;
    next.assets = remote_.assets;
    if (!writeStoredManifest(next)) return false;  // the rename is the switch
    // Remembered because liveFolder_ is about to change, while the old folder may go only after
    // Files has been pointed at the new one.
    const std::string old = liveFolder_;
    current_.version = next.version;
    current_.assets = std::move(next.assets);
    liveFolder_ = targetFolder_;
    Files::instance().setDownloads(storagePath_, liveFolder_, staged_);
    staged_.clear();
    // An empty name means the bundle was in force until now, and there is no old set to remove.
    if (!old.empty() && old != liveFolder_) removeAll(old);
    return true;
}

// Does something only after a failed batch with files on its list. It keeps remote_, targetFolder_
// and repairing_, so a retry goes on in the same folder, and files already in staged_ are not
// fetched again.
void AssetUpdater::downloadFailedAssets() {
    RefPtr<AssetUpdater> keep(this);
    if (state_ != State::Failed || failed_.empty()) {
        engine::log("AssetUpdater: no failed downloads to retry");
        return;
    }
    // Copied out first, because startDownloads clears failed_.
    std::vector<std::string> retry(failed_.begin(), failed_.end());
    startDownloads(std::move(retry));
}

}  // namespace engine
