#pragma once
// Loosely typed data read from property lists and JSON: null, bool, int, float, double,
// string, vector or map. Conversions never throw; a value of another kind converts as well as
// it sensibly can (a string "12" reads as 12, anything else as 0).
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

class Value {
  public:
    enum class Type { Null, Bool, Int, Float, Double, String, Vector, Map };

    Value() = default;
    Value(bool v) : data_(v) {}
    Value(int v) : data_(static_cast<int64_t>(v)) {}
    Value(int64_t v) : data_(v) {}
    Value(float v) : data_(v) {}
    Value(double v) : data_(v) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(ValueVector v) : data_(std::move(v)) {}
    Value(ValueMap v) : data_(std::move(v)) {}

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const {
        return type() == Type::Int || type() == Type::Float || type() == Type::Double;
    }

    bool asBool() const;
    int asInt() const;
    int64_t asInt64() const;
    float asFloat() const;
    double asDouble() const;
    std::string asString() const;

    // Empty containers when the value is of another kind.
    const ValueVector& asVector() const;
    const ValueMap& asMap() const;
    ValueVector& asVector();  // turns the value into an empty vector first if needed
    ValueMap& asMap();        // turns the value into an empty map first if needed

    // Map lookup; a shared null value when absent or not a map.
    const Value& operator[](const std::string& key) const;
    bool has(const std::string& key) const;

    bool operator==(const Value& o) const { return data_ == o.data_; }

  private:
    std::variant<std::monostate, bool, int64_t, float, double, std::string, ValueVector, ValueMap>
        data_;
};

}  // namespace engine
