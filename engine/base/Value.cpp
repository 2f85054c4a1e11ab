/*
 * Converts one loosely typed value into the kind the caller asks for. Numeric reads meet in
 * asDouble: asFloat narrows its result, while asInt64 truncates it and asInt then clamps to 32
 * bits. Container reads on a const value fall back to shared empty objects, while the non-const
 * ones change the value itself.
 */
#include "engine/base/Value.h"

#include <cstdlib>

namespace engine {

namespace {
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;
const Value kNull;

// strtod reads the longest numeric prefix, so "12abc" gives 12, and text with no number at its
// start gives 0.
double parseNumber(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    return end == begin ? 0.0 : v;
}
}  // namespace

double Value::asDouble() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? 1.0 : 0.0;
        case Type::Int:
            return static_cast<double>(std::get<int64_t>(data_));
        case Type::Float:
            return std::get<float>(data_);
        case Type::Double:
            return std::get<double>(data_);
        case Type::String:
            return parseNumber(std::get<std::string>(data_));
        default:
            return 0.0;
    }
}

int64_t Value::asInt64() const {
    // Stored integers skip the double, which can't hold every integer above 2^53.
    if (type() == Type::Int) return std::get<int64_t>(data_);
    const double d = asDouble();
    if (!(d == d)) return 0;  // NaN
    // Casting a double outside the int64_t range is undefined, so values from 9.2e18 up, just
    // below 2^63, saturate first.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(d);
}

int Value::asInt() const {
    const int64_t v = asInt64();
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

float Value::asFloat() const {
    return static_cast<float>(asDouble());
}

bool Value::asBool() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_);
        case Type::String: {
            const auto& s = std::get<std::string>(data_);
            // Only these four spellings count as words; "True" parses as 0 and is false, while
            // "0.5" is true.
            return s == "true" || s == "TRUE" || s == "YES" || s == "yes" || parseNumber(s) != 0;
        }
        default:
            return asDouble() != 0.0;
    }
}

std::string Value::asString() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? "true" : "false";
        case Type::Int:
            return std::to_string(std::get<int64_t>(data_));
        case Type::Float: {
            std::string s = std::to_string(std::get<float>(data_));
            return s;
        }
        case Type::Double:
            return std::to_string(std::get<double>(data_));
        case Type::String:
            return std::get<std::string>(data_);
        default:
            return {};
    }
}

const ValueVector& Value::asVector() const {
    return type() == Type::Vector ? std::get<ValueVector>(data_) : kEmptyVector;
}
const ValueMap& Value::asMap() const {
    return type() == Type::Map ? std::get<ValueMap>(data_) : kEmptyMap;
}
ValueVector& Value::asVector() {
    // A value of another kind loses its old content here, so references into it must not be used
    // afterwards.
    if (type() != Type::Vector) data_ = ValueVector{};
    return std::get<ValueVector>(data_);
}
ValueMap& Value::asMap() {
    if (type() != Type::Map) data_ = ValueMap{};
    return std::get<ValueMap>(data_);
}

const Value& Value::operator[](const std::string& key) const {
    // Misses return a shared null, so chained lookups such as v["a"]["b"] work when "a" is absent.
    // A stored null looks the same; has() tells them apart.
    if (type() != Type::Map) return kNull;
    const auto& m = std::get<ValueMap>(data_);
    auto it = m.find(key);
    return it == m.end() ? kNull : it->second;
}

bool Value::has(const std::string& key) const {
    return type() == Type::Map && std::get<ValueMap>(data_).count(key) > 0;
}

}  // namespace engine
