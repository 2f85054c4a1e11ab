#include "engine/storage/Preferences.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/base/Log.h"
#include "engine/files/Files.h"

namespace engine {

namespace {

// "a/b.json" gives "a", "/b.json" gives "/" and a bare "b.json" gives ".", so stat() and
// realpath() are never handed an empty folder name.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Text read from the file is kept only as valid UTF-8; false when something was replaced.
bool validText(Value& v) {
    // Values of other types pass untouched. A bad string is repaired in place, so the caller can
    // store v whatever is returned.
    if (v.type() != Value::Type::String || Files::isValidUtf8(v.asString())) return true;
    v = Value(Files::toValidUtf8(v.asString()));
    return false;
}

// One stored entry {"t": ..., "v": ...} to a typed value; null when it is not one.
Value entryValue(const Value& entry) {
    // Exactly two members are required: an entry with a third key is rejected even when "t" and
    // "v" are well formed.
    if (entry.type() != Value::Type::Map || entry.asMap().size() != 2) return {};
    const Value& t = entry["t"];
    const Value& v = entry["v"];
    if (t.type() != Value::Type::String) return {};
    const std::string tag = t.asString();
    if (tag == "s" && v.type() == Value::Type::String) return v;
    if (tag == "b" && v.type() == Value::Type::Bool) return v;
    if (tag == "i" && v.type() == Value::Type::Int) {
        const int64_t i = v.asInt64();
        // The number is read as 64 bits but served as int, so 3000000000 makes a bad entry instead
        // of wrapping to a negative value.
        if (i < INT32_MIN || i > INT32_MAX) return {};
        return Value(static_cast<int>(i));
    }
    // Any number is accepted, not just one with a decimal point, because flush() writes 1.f as
    // "1". The tag, not the spelling of the number, decides that the value is a float.
    if (tag == "f" && v.isNumber()) {
        const float f = v.asFloat();
        if (!std::isfinite(f)) return {};  // beyond float range
        return Value(f);
    }
    return {};
}

// Entries of a store file's text into `into`; false when something in it was unusable (then,
// when `report` is set, each problem is logged).
bool readEntries(std::string_view text, const std::string& path, bool report, ValueMap& into) {
    std::string error;
    const Value root = Files::valueFromJson(text, path, error);
    if (report && !error.empty()) log("%s", error.c_str());
    if (root.type() != Value::Type::Map) {
        if (report && !root.isNull()) log("preferences %s: not a JSON object", path.c_str());
        return false;
    }
    bool clean = true;
    size_t replaced = 0;
    for (const auto& [key, entry] : root.asMap()) {
        Value v = entryValue(entry);
        if (v.isNull()) {
            if (report)
                log("preferences %s: ignoring bad entry \"%s\"", path.c_str(),
                    Files::toValidUtf8(key).c_str());
            clean = false;
            continue;
        }
        Value name(key);
        const bool nameOk = validText(name);
        const bool valueOk = validText(v);
        if (!nameOk || !valueOk) ++replaced;
        into[name.asString()] = std::move(v);
    }
    if (replaced) {
        if (report)
            log("preferences %s: %zu entries held invalid UTF-8, replaced by U+FFFD", path.c_str(),
                replaced);
        clean = false;
    }
    return clean;
}

// An advisory lock on "<store>.lock" beside the store, held while the store is read or merged
// and written, so copies of the program sharing a data folder never see half a change or write
// over each other's. The lock file is made only where the store may be written. A lock that
// cannot be had within kLockWaitSeconds (a stopped program holding it) is given up with a line:
// the write still replaces the file whole. The browser's files belong to one page: no lock.
class StoreLock {
  public:
    StoreLock(const std::string& store, bool exclusive, bool mayCreate) {
#ifdef __EMSCRIPTEN__
        (void)store;
        (void)exclusive;
        (void)mayCreate;
        held_ = true;
#else
        const std::string path = store + ".lock";
        const int flags =
            (mayCreate ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        fd_ = ::open(path.c_str(), flags, 0644);
        struct stat st;
        if (fd_ < 0) {
            // No folder (yet): no store there to share, and a flush says why it cannot write.
            if (errno != ENOENT && errno != ENOTDIR)
                log("preferences: cannot open the lock %s: %s", path.c_str(), std::strerror(errno));
            return;
        }
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            log("preferences: the lock %s is not a regular file; going on without it",
                path.c_str());
            release();
            return;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(Preferences::kLockWaitSeconds);
        auto pause = std::chrono::milliseconds(1);
        while (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                log("preferences: cannot lock %s: %s", path.c_str(), std::strerror(errno));
                release();
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                log("preferences: %s stayed locked by another program for %d s; going on "
                    "without the lock",
                    path.c_str(), Preferences::kLockWaitSeconds);
                release();
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(16));
        }
        held_ = true;
#endif
    }
    ~StoreLock() {
        release();
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool held() const {
        return held_;
    }

  private:
    void release() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
        fd_ = -1;
    }
    int fd_ = -1;
    bool held_ = false;
};

// Removes temporaries of `store` that a writer left when it died before its rename. Only under
// the exclusive lock, where no other writer of the store can be in the middle of a write.
void removeLeftovers(const std::string& store) {
    const size_t slash = store.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : store.substr(0, slash);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!Files::isTemporaryOf(store, name)) continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// The process-wide store, and whether it was opened yet.
struct Shared {
    Preferences prefs;
    bool opened = false;
};

Shared& shared() {
    // Built on the first call, so code that runs during static initialization can use the store
    // too.
    static Shared s;
    return s;
}

}  // namespace

Preferences& Preferences::instance() {
    Shared& s = shared();
    if (!s.opened) openInstance(Files::instance().writablePath() + "UserDefault.json");
    return s.prefs;
}

Preferences& Preferences::openInstance(const std::string& path) {
    Shared& s = shared();
    // Set whatever open() returns: after a failed open the next instance() call must not read the
    // default file over this store.
    s.opened = true;
    s.prefs.open(path);
    return s.prefs;
}

Preferences::Preferences(const std::string& path) {
    open(path);
}

bool Preferences::open(const std::string& path) {
    path_ = path;
    values_.clear();
    changed_.clear();
    cleared_ = false;
    // The user's choice: a store without write permission, or a folder that cannot be
    // written, is read but never written or replaced.
    const std::string folder = folderOf(path);
    struct stat st;
    const bool folderReadOnly =
        ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !Files::isWritable(folder);
    const bool fileReadOnly = ::stat(path.c_str(), &st) == 0 && !Files::isWritable(path);
    readOnly_ = folderReadOnly || fileReadOnly;
    char real[PATH_MAX];
    const std::string realFolder = ::realpath(folder.c_str(), real) ? real : folder;
    Files& files = Files::instance();
    if (fileReadOnly) {
        log("preferences %s are read-only: settings will not be kept", path.c_str());
    } else if (folderReadOnly && ::realpath(files.writablePath().c_str(), real) &&
               realFolder == real) {
        // The data folder: Files said so once for everything kept there.
    } else if (folderReadOnly) {
        log("preferences %s: the folder %s cannot be written: settings will not be kept",
            path.c_str(), folder.c_str());
    }

    // Shared: other copies of the program may read at the same time, none may be writing.
    const StoreLock lock(path, false, !readOnly_);
    std::vector<uint8_t> bytes;
    std::string error;
    switch (Files::readFile(path, kMaxFileBytes, bytes, error)) {
        case Files::ReadStatus::Ok:
            break;
        case Files::ReadStatus::Missing:
            return true;
        case Files::ReadStatus::NotRegular:
        case Files::ReadStatus::TooLarge:
            // Not read at all (it may never end); moved out of the way of the next flush. A
            // folder may hold the user's things and stays where it is.
            if (readOnly_ || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
                log("preferences %s are unusable (%s); starting empty", path.c_str(),
                    error.c_str());
            } else if (::rename(path.c_str(), (path + ".bad").c_str()) == 0) {
                log("preferences %s are unusable (%s); moved to %s.bad and starting empty",
                    path.c_str(), error.c_str(), path.c_str());
            } else {
                log("preferences %s are unusable (%s) and cannot be moved aside: %s", path.c_str(),
                    error.c_str(), std::strerror(errno));
            }
            return false;
        case Files::ReadStatus::Failed:
            log("cannot read preferences %s: %s", path.c_str(), error.c_str());
            return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    const bool clean = readEntries(text, path, true, values_);
    if (clean) return true;

    // Keep what was there so it can be looked at later; the file itself is replaced only by
    // the next flush.
    if (readOnly_) {
        log("preferences %s are damaged; loaded %zu values", path.c_str(), values_.size());
        return false;
    }
    log("preferences %s are damaged; kept a copy as %s.bad and loaded %zu values", path.c_str(),
        path.c_str(), values_.size());
    Files::writeFileAtomic(path + ".bad", text);
    return false;
}

std::string Preferences::getString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second.asString();
}

bool Preferences::getBool(const std::string& key, bool def) const {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second.asBool();
}

int Preferences::getInt(const std::string& key, int def) const {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second.asInt();
}

float Preferences::getFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second.asFloat();
}

void Preferences::set(const std::string& key, Value v) {
    const std::string name = Files::isValidUtf8(key) ? key : Files::toValidUtf8(key);
    values_[name] = std::move(v);
    changed_.insert(name);
}
void Preferences::setString(const std::string& key, const std::string& value) {
    // Whatever the text came from, the store and what is read back from it stay valid UTF-8.
    set(key, Value(Files::isValidUtf8(value) ? value : Files::toValidUtf8(value)));
}
void Preferences::setBool(const std::string& key, bool value) {
    set(key, Value(value));
}
void Preferences::setInt(const std::string& key, int value) {
    set(key, Value(value));
}
void Preferences::setFloat(const std::string& key, float value) {
    set(key, Value(value));
}

bool Preferences::has(const std::string& key) const {
    return values_.count(key) != 0;
}
void Preferences::remove(const std::string& key) {
    values_.erase(key);
    changed_.insert(key);
}
void Preferences::clear() {
    values_.clear();
    changed_.clear();
    cleared_ = true;
}

bool Preferences::flush() {
    if (path_.empty()) {
        log("cannot flush preferences: no file is open");
        return false;
    }
    if (readOnly_) return false;  // said once when it was opened
    // Another copy of the program on the same folder may have written since this one read the
    // store: under the lock, what is on disk now is read again and only this store's own
    // changes are laid over it, so neither loses a completed write.
    const StoreLock lock(path_, true, true);
    ValueMap merged;
    if (cleared_) {
        merged = values_;
    } else {
        std::vector<uint8_t> bytes;
        std::string error;
        if (Files::readFile(path_, kMaxFileBytes, bytes, error) == Files::ReadStatus::Ok)
            readEntries(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        path_, false, merged);  // its damage was said when it was opened
        for (const std::string& key : changed_) {
            auto it = values_.find(key);
            if (it == values_.end())
                merged.erase(key);
            else
                merged[key] = it->second;
        }
    }
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    for (const auto& [key, v] : merged) {
        w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        w.StartObject();
        w.Key("t");
        switch (v.type()) {
            case Value::Type::Bool:
                w.String("b");
                w.Key("v");
                w.Bool(v.asBool());
                break;
            case Value::Type::Int:
                w.String("i");
                w.Key("v");
                w.Int(v.asInt());
                break;
            case Value::Type::Float: {
                w.String("f");
                w.Key("v");
                float f = v.asFloat();
                if (!std::isfinite(f)) {
                    log("preferences: \"%s\" is not a finite number, stored as 0", key.c_str());
                    f = 0.f;
                }
                // Shortest text that reads back as the same float ("0.1", not 0.100000001).
                char num[32];
                auto res = std::to_chars(num, num + sizeof num, f);
                w.RawValue(num, static_cast<size_t>(res.ptr - num), rapidjson::kNumberType);
                break;
            }
            default: {
                const std::string s = v.asString();
                w.String("s");
                w.Key("v");
                w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
                break;
            }
        }
        w.EndObject();
    }
    w.EndObject();
    if (!Files::writeFileAtomic(path_, std::string_view(buf.GetString(), buf.GetSize()))) {
        log("cannot flush preferences to %s", path_.c_str());
        return false;
    }
    if (lock.held()) removeLeftovers(path_);
    values_ = std::move(merged);
    changed_.clear();
    cleared_ = false;
    return true;
}

}  // namespace engine
