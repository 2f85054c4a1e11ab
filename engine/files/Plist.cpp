// Property lists to Value through libplist (XML and binary).
#include <plist/plist.h>

#include <algorithm>
#include <cctype>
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

// Standard base64 with padding. Three bytes form a 24-bit number that is cut into four 6-bit
// indexes; the reserved size rounds up to whole groups, so 1 byte gives 4 characters.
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
    // One or two bytes are left over. They are shifted to the top of the 24 bits as if zeros
    // followed, and '=' stands for each missing byte: the single byte 0x41 gives indexes 16 and
    // 16, hence "QQ==".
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

// Turns seconds since the property-list epoch into UTC text, whatever the local time zone: 0 gives
// "2001-01-01T00:00:00Z", and negative values give earlier dates. An empty string means the time
// could not be broken down.
std::string isoDate(int32_t sec) {
    const time_t t = static_cast<time_t>(kPlistEpoch + sec);
    struct tm tm {};
    if (!gmtime_r(&t, &tm)) return "";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// The caller keeps n at 8 or less, as more bytes would push the first ones out of the result. The
// bytes 01 02 give 258.
uint64_t readBigEndian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// libplist builds, copies and frees trees recursively and expands every reference of a binary
// plist into its own copy, so a deep or self-multiplying document could exhaust the stack or
// the memory. These checks bound the tree libplist would build before it is asked to.
constexpr uint64_t kMaxNodes = 4'000'000;

// Reads the object table of a binary property list straight from the bytes, without building
// anything. init() has to succeed before the other methods are called: they index through
// `tableAt`, `count` and the two sizes without checking these again. Objects are named by their
// index in the offset table, and `end` is where the 32-byte trailer begins, which no object may
// reach into.
struct BinaryLayout {
    std::span<const uint8_t> d;
    size_t offsetSize = 0, refSize = 0;
    uint64_t count = 0, top = 0, tableAt = 0, end = 0;

    bool init() {
        // Room for the 8-byte magic and the 32-byte trailer; without it the trailer pointer would
        // lie before the data.
        if (d.size() < 8 + 32) return false;
        const uint8_t* t = d.data() + d.size() - 32;
        offsetSize = t[6];
        refSize = t[7];
        count = readBigEndian(t + 8, 8);
        top = readBigEndian(t + 16, 8);
        tableAt = readBigEndian(t + 24, 8);
        end = d.size() - 32;
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
        // Dividing the space left, instead of multiplying `count` by the entry size, keeps a huge
        // count from overflowing and passing. It also ties `count` to the size of the input, which
        // bounds the vectors allocated per object later.
        if (tableAt > end || count > (end - tableAt) / offsetSize || top >= count) return false;
        return true;
    }
    // Needs obj < count, which children() ensures for each reference it returns and init() for
    // `top`. The result is false when the offset points at or past the trailer.
    bool offsetOf(uint64_t obj, uint64_t& at) const {
        at = readBigEndian(d.data() + tableAt + obj * offsetSize, offsetSize);
        return at < end;
    }
    // Length field of the object at `at`: the low nibble, or an integer object after the
    // marker. Sets `start` to the first byte after it.
    bool lengthOf(uint64_t at, uint64_t& length, uint64_t& start) const {
        length = d[at] & 0x0F;
        start = at + 1;
        // A nibble below 15 is the length itself: a marker 0xA3 is an array of 3. With 0xAF the
        // count follows as an integer object, so 0xAF 0x10 0x14 is an array of 20 whose references
        // start three bytes after `at`.
        if (length != 0x0F) return true;
        if (start >= end || (d[start] >> 4) != 0x1) return false;
        // The low nibble is a power of two: 0 to 3 mean 1, 2, 4 or 8 bytes. Larger integers are
        // refused because they would not fit the 64-bit length.
        const size_t n = size_t{1} << (d[start] & 0x0F);
        if (n > 8 || start + 1 + n > end) return false;
        length = readBigEndian(d.data() + start + 1, n);
        start += 1 + n;
        return true;
    }
    // References held by an array, set or dictionary (keys and values); none for scalars.
    bool children(uint64_t obj, std::vector<uint64_t>& out) const {
        out.clear();
        uint64_t at;
        if (!offsetOf(obj, at)) return false;
        const int type = d[at] >> 4;
        if (type != 0xA && type != 0xC && type != 0xD) return true;
        uint64_t length, start;
        if (!lengthOf(at, length, start)) return false;
        const uint64_t refs = type == 0xD ? 2 : 1;
        // Again divided rather than multiplied, so that `length * refs` below cannot overflow and
        // every reference lies before the trailer. For a dictionary `length` counts pairs, so 3
        // entries are 6 references, keys first and then values.
        if (length > (end - start) / refSize / refs) return false;
        for (uint64_t k = 0; k < length * refs; ++k) {
            const uint64_t ref = readBigEndian(d.data() + start + k * refSize, refSize);
            if (ref >= count) return false;
            out.push_back(ref);
        }
        return true;
    }
};

// libplist 2.2 aborts (an assertion) when asked for a dictionary key holding a NUL character,
// so such documents are refused before parsing: in a binary document every ASCII or UTF-16
// string object is checked; in XML no raw NUL byte and no character reference to U+0000.
bool binaryFreeOfNul(const BinaryLayout& b) {
    for (uint64_t i = 0; i < b.count; ++i) {
        uint64_t at, length, start;
        if (!b.offsetOf(i, at)) return false;
        const int type = b.d[at] >> 4;
        if (type != 0x5 && type != 0x6) continue;
        if (!b.lengthOf(at, length, start)) return false;
        // A UTF-16 length counts code units, two bytes each.
        const uint64_t unit = type == 0x6 ? 2 : 1;
        if (length > (b.end - start) / unit) return false;
        for (uint64_t k = 0; k < length; ++k) {
            const uint8_t* c = b.d.data() + start + k * unit;
            // In UTF-16 a single zero byte is normal ('A' is 00 41); only a unit with both bytes
            // zero is a NUL.
            if (c[0] == 0 && (unit == 1 || c[1] == 0)) return false;
        }
    }
    return true;
}

bool xmlFreeOfNul(std::span<const uint8_t> d) {
    for (size_t i = 0; i < d.size(); ++i) {
        if (d[i] == 0) return false;
        // Only numeric references matter here. The size test also guarantees that d[i + 2] exists
        // before it is read as a possible 'x'.
        if (d[i] != '&' || i + 2 >= d.size() || d[i + 1] != '#') continue;
        size_t j = i + 2;
        const bool hex = d[j] == 'x' || d[j] == 'X';
        if (hex) ++j;
        bool digits = false, nonZero = false;
        for (; j < d.size(); ++j) {
            const char c = static_cast<char>(d[j]);
            const bool digit =
                hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
            if (!digit) break;
            digits = true;
            nonZero |= c != '0';
        }
        // Refused when there was at least one digit and all of them were zero: "&#0;" and "&#x00;"
        // fail, "&#10;" passes because of its 1. The closing semicolon is not required.
        if (digits && !nonZero) return false;
    }
    return true;
}

// Walks the object graph depth first with its own stack, so the check cannot exhaust the call
// stack itself. Each object is measured once, but its node total is added for every reference to
// it, which is the size after expansion. An array naming the same scalar twice counts 3 nodes, and
// 30 arrays each naming the next one twice would pass a billion, though the file is tiny.
bool binaryTreeIsBounded(const BinaryLayout& b) {
    std::vector<uint8_t> state(b.count, 0);  // 0 new, 1 on the current path, 2 measured
    std::vector<uint32_t> depth(b.count, 0);
    std::vector<uint64_t> nodes(b.count, 0);
    struct Frame {
        uint64_t obj;
        std::vector<uint64_t> kids;
        size_t next = 0;
    };
    std::vector<Frame> path;
    // Puts an object on the path, or returns false when its references are malformed or the path
    // grows past kMaxDepth. The push may move the frames, so a Frame reference taken before the
    // call must not be used after it.
    auto enter = [&](uint64_t obj) {
        Frame f{obj, {}};
        if (!b.children(obj, f.kids)) return false;
        state[obj] = 1;
        path.push_back(std::move(f));
        return path.size() <= static_cast<size_t>(kMaxDepth);
    };
    if (!enter(b.top)) return false;
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.next < f.kids.size()) {
            const uint64_t kid = f.kids[f.next++];
            if (state[kid] == 1) return false;  // a cycle
            if (state[kid] == 0 && !enter(kid)) return false;
            // Starts over from path.back(), which is now the child if one was entered. An already
            // measured child is skipped, as its depth and total are known.
            continue;
        }
        // All children are measured by now, so this object's own figures follow from theirs.
        uint32_t deepest = 0;
        uint64_t total = 1;
        for (uint64_t kid : f.kids) {
            deepest = std::max(deepest, depth[kid]);
            total += nodes[kid];
            // Checked after every addition: each term is at most kMaxNodes, so the sum cannot
            // overflow before it is refused.
            if (total > kMaxNodes) return false;
        }
        depth[f.obj] = deepest + 1;
        nodes[f.obj] = total;
        state[f.obj] = 2;
        // A shared object is not entered again, so its depth below this longer path has to be
        // added here. With 200 objects on the path and a measured child 57 levels deep, the sum is
        // 257 and the document is refused.
        if (path.size() + deepest > static_cast<size_t>(kMaxDepth)) return false;
        path.pop_back();
    }
    return true;
}

// Mirrors how libplist's XML reader tells markup apart (declarations, comments, CDATA,
// DOCTYPE with an internal subset, tags) and counts open arrays and dictionaries.
bool xmlNestingIsBounded(std::span<const uint8_t> d) {
    const std::string_view s(reinterpret_cast<const char*>(d.data()), d.size());
    // Returns the position just after the marker, or the end of the text when it is absent, which
    // ends the scan.
    auto skipPast = [&](size_t from, std::string_view marker) {
        const size_t at = s.find(marker, from);
        return at == std::string_view::npos ? s.size() : at + marker.size();
    };
    int depth = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = s.substr(i);
        if (rest.starts_with("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<!DOCTYPE")) {
            const size_t stop = s.find_first_of("[>", i + 9);
            // Without a closing bracket no further complete tag can follow, so the depth cannot
            // grow any more.
            if (stop == std::string_view::npos) return true;
            // Whichever of '[' and '>' comes first decides: '[' opens an internal subset that runs
            // to "]>", so markup declared inside it is not taken for tags.
            i = s[stop] == '[' ? skipPast(stop, "]>") : stop + 1;
        } else {
            const size_t close = s.find('>', i + 1);
            if (close == std::string_view::npos) return true;
            const std::string_view tag = s.substr(i + 1, close - i - 1);
            // Cuts off attributes and whitespace, so "dict a=b" counts as dict. "array /" yields
            // the name array too, which is why selfClosing is tested separately: an empty element
            // opens no level.
            const std::string_view name = tag.substr(0, tag.find_first_of(" \r\n\t<"));
            const bool selfClosing = !tag.empty() && tag.back() == '/';
            if (!selfClosing && (name == "array" || name == "dict")) {
                if (++depth > kMaxDepth) return false;
            } else if ((name == "/array" || name == "/dict") && depth > 0) {
                --depth;
            }
            i = close + 1;
        }
    }
    return true;
}

// Copies one libplist node and its children into `out`; the tree stays owned by the caller.
// Returns false only for nesting past kMaxDepth, which each level passes on. Dates and data have
// no type of their own in Value and become ISO text and base64 text, and node types not listed
// become null.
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
                // A missing item stays in the array as null, so the later indexes do not shift.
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
                // No child means the iteration is over; `ok` is still true then, so the map is
                // kept.
                if (!child) {
                    std::free(key);
                    break;
                }
                Value item;
                ok = convert(child, depth + 1, item);
                // The key is a copy that libplist allocated, so it is freed on each pass, also
                // after a failed conversion. The child belongs to the tree and must not be freed
                // here.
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

// The checks run in a fixed order: the layout must be valid before the binary scans index through
// it, and both scans must pass before libplist sees the bytes. Each failure is logged with
// `source` and gives a null Value.
Value Files::valueFromPlistData(std::span<const uint8_t> bytes, const std::string& source) {
    if (bytes.empty()) {
        log("cannot parse plist %s: empty", source.c_str());
        return {};
    }
    // libplist takes the length as 32 bits, and the cast below would cut off a larger one.
    if (bytes.size() > UINT32_MAX) {
        log("cannot parse plist %s: too large", source.c_str());
        return {};
    }
    static const uint8_t kMagic[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    const bool binary = bytes.size() >= 8 && std::equal(kMagic, kMagic + 8, bytes.begin());
    BinaryLayout layout{bytes};
    if (binary && !layout.init()) {
        log("cannot parse plist %s: malformed", source.c_str());
        return {};
    }
    if (binary ? !binaryFreeOfNul(layout) : !xmlFreeOfNul(bytes)) {
        log("cannot parse plist %s: malformed (NUL character in a string or bad object table)",
            source.c_str());
        return {};
    }
    if (binary ? !binaryTreeIsBounded(layout) : !xmlNestingIsBounded(bytes)) {
        log("cannot parse plist %s: nested too deeply or too large", source.c_str());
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
    // `out` holds its own copies, so the tree can go before the result of the conversion is looked
    // at.
    plist_free(root);
    if (!ok) {
        log("cannot parse plist %s: nested too deeply", source.c_str());
        return {};
    }
    return out;
}

ValueMap Files::valueMapFromPlistData(std::span<const uint8_t> bytes, const std::string& source) {
    Value v = valueFromPlistData(bytes, source);
    // Returns without a message of its own, since parse failures were already logged with their
    // cause.
    if (v.isNull()) return {};
    if (v.type() != Value::Type::Map) {
        log("cannot use plist %s: root is not a dictionary", source.c_str());
        return {};
    }
    return std::move(v.asMap());
}

}  // namespace engine
