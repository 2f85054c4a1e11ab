#include "engine/storage/Preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/files/Files.h"

namespace engine {

namespace {

enum class ReadResult { Ok, Missing, Failed };

ReadResult readWholeFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        log("cannot read preferences %s: %s", path.c_str(), std::strerror(errno));
        return ReadResult::Failed;
    }
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            log("cannot read preferences %s: %s", path.c_str(), std::strerror(errno));
            ::close(fd);
            return ReadResult::Failed;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// One stored entry {"t": ..., "v": ...} to a typed value; null when it is not one.
Value entryValue(const Value& entry) {
    if (entry.type() != Value::Type::Map || entry.asMap().size() != 2) return {};
    const Value& t = entry["t"];
    const Value& v = entry["v"];
    if (t.type() != Value::Type::String) return {};
    const std::string tag = t.asString();
    if (tag == "s" && v.type() == Value::Type::String) return v;
    if (tag == "b" && v.type() == Value::Type::Bool) return v;
    if (tag == "i" && v.type() == Value::Type::Int) {
        const int64_t i = v.asInt64();
        if (i < INT32_MIN || i > INT32_MAX) return {};
        return Value(static_cast<int>(i));
    }
    if (tag == "f" && v.isNumber()) {
        const float f = v.asFloat();
        if (!std::isfinite(f)) return {};  // beyond float range
        return Value(f);
    }
    return {};
}

}  // namespace

Preferences& Preferences::instance() {
    static Preferences prefs;
    static bool opened = false;
    if (!opened) {
        opened = true;
        prefs.open(Files::instance().writablePath() + "UserDefault.json");
    }
    return prefs;
}

Preferences::Preferences(const std::string& path) {
    open(path);
}

bool Preferences::open(const std::string& path) {
    path_ = path;
    values_.clear();
    std::string text;
    switch (readWholeFile(path, text)) {
        case ReadResult::Missing:
            return true;
        case ReadResult::Failed:
            return false;
        case ReadResult::Ok:
            break;
    }

    const Value root = Files::valueFromJson(text, path);
    bool clean = root.type() == Value::Type::Map;
    if (clean) {
        for (const auto& [key, entry] : root.asMap()) {
            Value v = entryValue(entry);
            if (v.isNull()) {
                log("preferences %s: ignoring bad entry \"%s\"", path.c_str(), key.c_str());
                clean = false;
                continue;
            }
            values_[key] = std::move(v);
        }
    } else if (!root.isNull()) {
        log("preferences %s: not a JSON object", path.c_str());
    }
    if (clean) return true;

    // Keep what was there so it can be looked at later; the file itself is replaced only by
    // the next flush.
    log("preferences %s are damaged; kept a copy as %s.bad and loaded %zu values", path.c_str(),
        path.c_str(), values_.size());
    Files::writeFileAtomic(path + ".bad", std::string_view(text));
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
    values_[key] = std::move(v);
}
void Preferences::setString(const std::string& key, const std::string& value) {
    set(key, Value(value));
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
}
void Preferences::clear() {
    values_.clear();
}

bool Preferences::flush() {
    if (path_.empty()) {
        log("cannot flush preferences: no file is open");
        return false;
    }
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    for (const auto& [key, v] : values_) {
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
    return true;
}

}  // namespace engine
