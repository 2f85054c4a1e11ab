/*
 * Converts between Value trees and JSON text in both directions. toJson walks the Value
 * recursively and sends each node to a RapidJSON writer that fills a string buffer; parseJson lets
 * JsonDocument::parse build and check a document, then copies it node by node into a Value. The
 * round trip does not keep every type: a Float is read back as a Double, and a non-finite number
 * as null.
 */
#include "engine/files/JsonText.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/files/Files.h"
#include "engine/files/JsonDocument.h"

namespace engine {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The writer refuses NaN and infinity and would leave an array slot or a key without its value, so
// null takes the place.
void writeDouble(Writer& w, double d) {
    if (!std::isfinite(d)) {
        w.Null();
        return;
    }
    w.Double(d);
}

void writeFloat(Writer& w, float f) {
    if (!std::isfinite(f)) {
        w.Null();
        return;
    }
    // Shortest decimal of the float, read back as a double, gives the short text.
    char buf[32];
    // to_chars writes no terminator, so one byte of the buffer is held back for the NUL that
    // strtod needs.
    auto res = std::to_chars(buf, buf + sizeof buf - 1, f);
    *res.ptr = '\0';
    w.Double(std::strtod(buf, nullptr));
}

void write(Writer& w, const Value& v) {
    switch (v.type()) {
        case Value::Type::Null:
            w.Null();
            break;
        case Value::Type::Bool:
            w.Bool(v.asBool());
            break;
        case Value::Type::Int:
            w.Int64(v.asInt64());
            break;
        case Value::Type::Float:
            writeFloat(w, v.asFloat());
            break;
        case Value::Type::Double:
            writeDouble(w, v.asDouble());
            break;
        case Value::Type::String: {
            // Text is written as valid UTF-8 whatever it came from (a log line naming a
            // hostile file, say), so every reader of the output can take it.
            const std::string s = Files::toValidUtf8(v.asString());
            w.String(s.data(), rapidjson::SizeType(s.size()));
            break;
        }
        case Value::Type::Vector:
            w.StartArray();
            for (const Value& e : v.asVector()) write(w, e);
            w.EndArray();
            break;
        case Value::Type::Map:
            w.StartObject();
            for (const auto& [key, e] : v.asMap()) {
                const std::string k = Files::toValidUtf8(key);
                w.Key(k.data(), rapidjson::SizeType(k.size()));
                write(w, e);
            }
            w.EndObject();
            break;
    }
}

// Depth is bounded by JsonDocument's nesting limit.
Value fromDocument(const rapidjson::Value& v) {
    switch (v.GetType()) {
        case rapidjson::kNullType:
            return Value();
        case rapidjson::kFalseType:
        case rapidjson::kTrueType:
            return Value(v.GetBool());
        case rapidjson::kNumberType:
            // The test is on how the number was parsed: 5 becomes an Int and 5.0 a Double. An
            // integer above the int64 range, such as 9223372036854775808, also ends up here as a
            // Double.
            if (v.IsInt64()) return Value(int64_t(v.GetInt64()));
            return Value(v.GetDouble());
        case rapidjson::kStringType:
            return Value(std::string(v.GetString(), v.GetStringLength()));
        case rapidjson::kArrayType: {
            ValueVector out;
            out.reserve(v.Size());
            for (const auto& e : v.GetArray()) out.push_back(fromDocument(e));
            return Value(std::move(out));
        }
        case rapidjson::kObjectType: {
            // The first of repeated keys wins, as a member lookup in the document finds it.
            ValueMap out;
            for (const auto& m : v.GetObject())
                out.emplace(std::string(m.name.GetString(), m.name.GetStringLength()),
                            fromDocument(m.value));
            return Value(std::move(out));
        }
    }
    return Value();
}

}  // namespace

// The document lives only for this call; fromDocument copies strings and containers, so the Value
// does not point into it or into `text`. A null result alone does not mean failure, so callers
// have to look at `error`.
Value parseJson(std::string_view text, std::string& error, bool validateUtf8) {
    error.clear();
    rapidjson::Document doc;
    if (!JsonDocument::parse(doc, text, error, validateUtf8)) return Value();
    return fromDocument(doc);
}

std::string toJson(const Value& value) {
    rapidjson::StringBuffer buf;
    Writer w(buf);
    write(w, value);
    // The size is passed so that the string is taken whole, without searching for a terminator.
    return std::string(buf.GetString(), buf.GetSize());
}

}  // namespace engine
