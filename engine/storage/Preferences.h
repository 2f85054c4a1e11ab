#pragma once
// Stored preferences: a persistent key-value store of typed values (string, bool, int, float).
// Values live in memory as soon as they are set and reach the disk on flush(). The file is a
// JSON object of typed entries:
//
//   {"GMLanguage": {"t": "s", "v": "en"}, "bMusic": {"t": "b", "v": true},
//    "LEVEL": {"t": "i", "v": 2}, "volume": {"t": "f", "v": 1.0}}
//
// flush() replaces the file atomically, so a crash at any moment leaves the old or the new
// store. Copies of the program may share a store: reading takes a shared lock on
// "<file>.lock" beside it, and flush() an exclusive one under which it reads the file again
// and lays over it only the keys this store set or removed since it was opened or last
// flushed (the rest take the values on disk), so no copy loses another's completed write. A store
// file that cannot be read as such (empty, truncated, malformed, invalid UTF-8) is logged, copied
// to "<file>.bad", and the store starts with what was usable in it; the file itself is only
// replaced by the next flush. One that is not a regular file (a FIFO, a device) or is larger than
// kMaxFileBytes is not read: it is renamed to "<file>.bad" and the store starts empty. A store file
// without write permission, or in a folder that cannot be written, is read, a line says once that
// settings will not be kept, and nothing is ever written there. Text is kept as valid UTF-8:
// invalid sequences become U+FFFD. Main thread only.
#include <set>
#include <string>

#include "engine/base/Value.h"

namespace engine {

class Preferences {
  public:
    // The process-wide store, opened on first use from "UserDefault.json" in the writable
    // folder.
    static Preferences& instance();
    // Opens the process-wide store from `path` (dropping what it held) without the first-use
    // open of instance(), so a store is read, and its damage reported, once.
    static Preferences& openInstance(const std::string& path);

    // Larger store files are treated as damaged; a real store is a few kilobytes.
    static constexpr size_t kMaxFileBytes = 4u << 20;
    // How long a read or a flush waits for another copy of the program to let go of the store.
    static constexpr int kLockWaitSeconds = 5;

    // A store that is not backed by a file until open() is called.
    Preferences() = default;
    // A store backed by `path`, loaded at once (tests, tools).
    explicit Preferences(const std::string& path);

    // Drops the values in memory and loads `path`. A missing file is an empty store; a broken
    // one is logged and kept as "<path>.bad". False when the file existed but was unusable.
    bool open(const std::string& path);
    const std::string& path() const { return path_; }
    // True when the store file or its folder may not be written; flush() then writes nothing.
    bool readOnly() const { return readOnly_; }

    // Getters give `def` for a key that was never set. A key stored with another type converts
    // as engine::Value does (an int read as float, a string "1" read as int 1).
    std::string getString(const std::string& key, const std::string& def = "") const;
    bool getBool(const std::string& key, bool def = false) const;
    int getInt(const std::string& key, int def = 0) const;
    float getFloat(const std::string& key, float def = 0.f) const;

    void setString(const std::string& key, const std::string& value);
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);

    bool has(const std::string& key) const;
    void remove(const std::string& key);
    void clear();

    // Writes this store's changes into the backing file (see above; after clear(), the file
    // becomes exactly what is in memory), and takes what others wrote into memory. False
    // (logged) when there is no file or the write failed, false without a line when the store
    // is read-only; the values and changes stay in memory and the previous file as it was.
    bool flush();

    // Key to typed value: Value types String, Bool, Int and Float.
    const ValueMap& all() const { return values_; }

  private:
    void set(const std::string& key, Value v);

    std::string path_;
    ValueMap values_;
    std::set<std::string> changed_;  // keys set or removed since the last open or flush
    bool cleared_ = false;           // clear() since then: the file becomes values_
    bool readOnly_ = false;
};

}  // namespace engine
