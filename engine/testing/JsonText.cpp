#include "engine/testing/JsonText.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/files/Files.h"

namespace engine {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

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

}  // namespace

std::string toJson(const Value& value) {
    rapidjson::StringBuffer buf;
    Writer w(buf);
    write(w, value);
    return std::string(buf.GetString(), buf.GetSize());
}

}  // namespace engine
