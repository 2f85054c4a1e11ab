// JSON text to Value through RapidJSON's SAX reader, so nesting is bounded by our own stack
// rather than the call stack.
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/files/JsonDocument.h"

namespace engine {

namespace {

struct Builder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
    Value root;
    std::vector<Value> stack;       // open arrays and objects
    std::vector<std::string> keys;  // pending key per open container
    bool tooDeep = false;
    bool badNumber = false;

    bool add(Value v) {
        if (stack.empty()) {
            root = std::move(v);
            return true;
        }
        Value& top = stack.back();
        if (top.type() == Value::Type::Map)
            top.asMap()[keys.back()] = std::move(v);
        else
            top.asVector().push_back(std::move(v));
        return true;
    }
    bool open(bool isMap) {
        if (stack.size() >= kMaxJsonDepth) {
            tooDeep = true;
            return false;
        }
        stack.emplace_back();
        if (isMap)
            stack.back().asMap();
        else
            stack.back().asVector();
        keys.emplace_back();
        return true;
    }
    bool close() {
        Value v = std::move(stack.back());
        stack.pop_back();
        keys.pop_back();
        return add(std::move(v));
    }

    bool Null() { return add(Value()); }
    bool Bool(bool b) { return add(Value(b)); }
    // Numbers arrive as text (kParseNumbersAsStringsFlag) and are converted here exactly.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        const char* end = s + n;
        if (std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            int64_t i = 0;
            auto r = std::from_chars(s, end, i);
            if (r.ec == std::errc() && r.ptr == end) return add(Value(i));
        }
        double d = 0;
        auto r = std::from_chars(s, end, d);
        if (r.ec != std::errc() || r.ptr != end) {
            badNumber = true;
            return false;
        }
        return add(Value(d));
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        return add(Value(std::string(s, n)));
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        keys.back().assign(s, n);
        return true;
    }
    bool StartObject() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(false); }
    bool EndArray(rapidjson::SizeType) { return close(); }
};

}  // namespace

Value Files::valueFromJson(std::string_view text, const std::string& source, std::string& error) {
    error.clear();
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    Builder builder;
    // Bytes inside strings are kept as they are (no encoding check), so any string a caller
    // stored reads back unchanged.
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
    char why[160];
    if (builder.tooDeep) {
        std::snprintf(why, sizeof why, "nested too deeply at offset %zu", result.Offset());
    } else if (builder.badNumber) {
        std::snprintf(why, sizeof why, "number out of range at offset %zu", result.Offset());
    } else if (result.IsError()) {
        std::snprintf(why, sizeof why, "%s at offset %zu",
                      rapidjson::GetParseError_En(result.Code()), result.Offset());
    } else if (stream.Tell() < text.size()) {
        // The memory stream reads a NUL byte as the end, so check nothing was left over.
        std::snprintf(why, sizeof why, "unexpected data at offset %zu", stream.Tell());
    } else {
        return std::move(builder.root);
    }
    error = "cannot parse json " + source + ": " + why;
    return {};
}

Value Files::valueFromJson(std::string_view text, const std::string& source) {
    std::string error;
    Value v = valueFromJson(text, source, error);
    if (!error.empty()) log("%s", error.c_str());
    return v;
}

}  // namespace engine
