// A small JSON value for the simulator's records, the `state` output and the script's `expect`
// checks: build, print compactly (doubles round-trippable), parse, and look up dotted paths.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace hv {

class Json {
public:
    using Array = std::vector<Json>;
    using Member = std::pair<std::string, Json>;
    using Object = std::vector<Member>;  // keeps insertion order, so output is stable

    Json() = default;  // null
    Json(std::nullptr_t) {}
    Json(bool b) : v_(b) {}
    Json(int n) : v_(static_cast<double>(n)) {}
    Json(unsigned n) : v_(static_cast<double>(n)) {}
    Json(long n) : v_(static_cast<double>(n)) {}
    Json(unsigned long n) : v_(static_cast<double>(n)) {}
    Json(long long n) : v_(static_cast<double>(n)) {}
    Json(unsigned long long n) : v_(static_cast<double>(n)) {}
    Json(double d) : v_(d) {}
    Json(const char* s) : v_(std::string(s)) {}
    Json(std::string s) : v_(std::move(s)) {}
    Json(std::string_view s) : v_(std::string(s)) {}
    Json(Array a) : v_(std::move(a)) {}
    Json(Object o) : v_(std::move(o)) {}
    // An object from {{"key", value}, ...}.
    Json(std::initializer_list<Member> members) : v_(Object(members)) {}

    static Json object() { return Json(Object{}); }
    static Json array() { return Json(Array{}); }

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isNumber() const { return std::holds_alternative<double>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isArray() const { return std::holds_alternative<Array>(v_); }
    bool isObject() const { return std::holds_alternative<Object>(v_); }

    bool asBool() const { return std::get<bool>(v_); }
    double asNumber() const { return std::get<double>(v_); }
    const std::string& asString() const { return std::get<std::string>(v_); }
    const Array& asArray() const { return std::get<Array>(v_); }
    const Object& asObject() const { return std::get<Object>(v_); }

    // Appends a member (object) or an element (array).
    Json& set(std::string key, Json value);
    Json& push(Json value);
    // The member `key` of an object, or nullptr.
    const Json* get(std::string_view key) const;
    // Follows a dotted path ("windows.Clock.visible"; array elements by index, "points.3.x").
    const Json* find(std::string_view dottedPath) const;

    // Compact text. Numbers use %.17g (integers print without a fraction); NaN and infinities,
    // which JSON cannot hold, print as null.
    std::string dump() const;
    void dumpTo(std::string& out) const;

    // Structural equality with numbers compared by value.
    friend bool operator==(const Json& a, const Json& b);

    // Parses one JSON value filling the whole text (blanks around it allowed).
    static bool parse(std::string_view text, Json& out, std::string* error = nullptr);

private:
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> v_{nullptr};
};

// Escapes a byte string as the contents of a JSON string (bytes >= 0x80 as \u00XX, so raw
// settings bytes survive printing).
void AppendJsonString(std::string& out, std::string_view s);
// "%.17g", the round-trippable text of a double.
std::string FormatDouble(double d);

}  // namespace hv
