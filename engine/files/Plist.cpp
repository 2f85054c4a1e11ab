// Property lists to Value through libplist (XML and binary).
#include <plist/plist.h>

#include <cstdlib>
#include <ctime>

#include "engine/base/Log.h"
#include "engine/files/Files.h"

namespace engine {

namespace {

// Deeper than any real property list; keeps hostile input from exhausting the stack.
constexpr int kMaxDepth = 256;
// Seconds from 1970-01-01 to the property-list epoch 2001-01-01.
constexpr int64_t kPlistEpoch = 978307200;

std::string base64(const uint8_t* p, size_t n) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < n) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < n) v |= uint32_t(p[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string isoDate(int32_t sec) {
    const time_t t = static_cast<time_t>(kPlistEpoch + sec);
    struct tm tm {};
    if (!gmtime_r(&t, &tm)) return "";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

bool convert(plist_t node, int depth, Value& out) {
    if (depth > kMaxDepth) return false;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            out = Value(b != 0);
            return true;
        }
        case PLIST_UINT: {
            // Signed integers are stored as their two's-complement bits.
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            out = Value(static_cast<int64_t>(v));
            return true;
        }
        case PLIST_UID: {
            uint64_t v = 0;
            plist_get_uid_val(node, &v);
            out = Value(static_cast<int64_t>(v));
            return true;
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            out = Value(d);
            return true;
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t len = 0;
            const char* s = plist_get_string_ptr(node, &len);
            out = Value(s ? std::string(s, len) : std::string());
            return true;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            out = Value(isoDate(sec));
            return true;
        }
        case PLIST_DATA: {
            uint64_t len = 0;
            const char* d = plist_get_data_ptr(node, &len);
            out = Value(d ? base64(reinterpret_cast<const uint8_t*>(d), len) : std::string());
            return true;
        }
        case PLIST_ARRAY: {
            ValueVector vec;
            const uint32_t n = plist_array_get_size(node);
            vec.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                Value item;
                plist_t child = plist_array_get_item(node, i);
                if (child && !convert(child, depth + 1, item)) return false;
                vec.push_back(std::move(item));
            }
            out = Value(std::move(vec));
            return true;
        }
        case PLIST_DICT: {
            ValueMap map;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            bool ok = it != nullptr;
            while (ok) {
                char* key = nullptr;
                plist_t child = nullptr;
                plist_dict_next_item(node, it, &key, &child);
                if (!child) {
                    std::free(key);
                    break;
                }
                Value item;
                ok = convert(child, depth + 1, item);
                if (ok && key) map[key] = std::move(item);
                std::free(key);
            }
            std::free(it);
            if (!ok) return false;
            out = Value(std::move(map));
            return true;
        }
        default:
            out = Value();
            return true;
    }
}

}  // namespace

Value Files::valueFromPlistData(std::span<const uint8_t> bytes, const std::string& source) {
    if (bytes.empty()) {
        log("cannot parse plist %s: empty", source.c_str());
        return {};
    }
    if (bytes.size() > UINT32_MAX) {
        log("cannot parse plist %s: too large", source.c_str());
        return {};
    }
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        log("cannot parse plist %s: malformed", source.c_str());
        return {};
    }
    Value out;
    const bool ok = convert(root, 0, out);
    plist_free(root);
    if (!ok) {
        log("cannot parse plist %s: nested too deeply", source.c_str());
        return {};
    }
    return out;
}

ValueMap Files::valueMapFromPlistData(std::span<const uint8_t> bytes, const std::string& source) {
    Value v = valueFromPlistData(bytes, source);
    if (v.isNull()) return {};
    if (v.type() != Value::Type::Map) {
        log("cannot use plist %s: root is not a dictionary", source.c_str());
        return {};
    }
    return std::move(v.asMap());
}

}  // namespace engine
