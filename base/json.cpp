// JSON printing, parsing and path look-up for the simulator.
#include "base/json.h"

#include "base/bytes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hv {

// Turns this value into an empty object first if it is of another type, so whatever it held before
// is lost. An existing key has its value replaced and keeps its position, which keeps keys unique
// and the output order stable. The returned reference points into the member vector, so a later
// set that adds a member can invalidate it.
Json& Json::set(std::string key, Json value) {
    if (!isObject()) v_ = Object{};
    auto& o = std::get<Object>(v_);
    for (auto& m : o) {
        if (m.first == key) {
            m.second = std::move(value);
            return m.second;
        }
    }
    o.emplace_back(std::move(key), std::move(value));
    return o.back().second;
}

// Like set, drops a value of another type and starts an empty array. The returned reference holds
// only until the array next grows.
Json& Json::push(Json value) {
    if (!isArray()) v_ = Array{};
    auto& a = std::get<Array>(v_);
    a.push_back(std::move(value));
    return a.back();
}

// A linear search that answers nullptr both for a missing key and for a value that is no object,
// which lets find step through scalars without a type check. The pointer refers into this object
// and does not outlive a change to it.
const Json* Json::get(std::string_view key) const {
    if (!isObject()) return nullptr;
    for (const auto& m : asObject())
        if (m.first == key) return &m.second;
    return nullptr;
}

// Takes one dotted part per round and moves `at` down one level. With "points.3.x" the rounds look
// up the member "points", then element 3, then the member "x". A failed look-up makes `at` null,
// which ends the loop.
const Json* Json::find(std::string_view path) const {
    const Json* at = this;
    while (at) {
        const auto dot = path.find('.');
        const std::string_view part = path.substr(0, dot);
        if (at->isArray()) {
            // Digits only, so signs and blanks are refused; nine of them at most keep the index
            // below 1,000,000,000, which strtoul can hold even where unsigned long has 32 bits.
            if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos)
                return nullptr;
            const auto index = std::strtoul(std::string(part).c_str(), nullptr, 10);
            if (index >= at->asArray().size()) return nullptr;
            at = &at->asArray()[index];
        } else {
            at = at->get(part);
        }
        // Must come before the prefix is removed: npos + 1 wraps to 0, so the path would never get
        // shorter.
        if (dot == std::string_view::npos) return at;
        path.remove_prefix(dot + 1);
    }
    return nullptr;
}

// 17 significant digits are enough to read the same double back, at the price of texts such as
// 0.10000000000000001 for 0.1. The longest result, with sign, point and a three-digit exponent,
// has 24 characters and fits the buffer.
std::string FormatDouble(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\u00";
                    out += HexEncode(std::span<const std::uint8_t>(&c, 1));
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void Json::dumpTo(std::string& out) const {
    // The case numbers are positions in the variant declared in json.h; reordering its
    // alternatives means changing them here and in operator==.
    switch (v_.index()) {
        case 0: out += "null"; break;
        case 1: out += asBool() ? "true" : "false"; break;
        case 2: {
            const double d = asNumber();
            if (std::isfinite(d)) out += FormatDouble(d); else out += "null";
            break;
        }
        case 3: AppendJsonString(out, asString()); break;
        case 4: {
            out += '[';
            bool first = true;
            for (const auto& e : asArray()) {
                if (!first) out += ',';
                first = false;
                e.dumpTo(out);
            }
            out += ']';
            break;
        }
        default: {
            out += '{';
            bool first = true;
            for (const auto& m : asObject()) {
                if (!first) out += ',';
                first = false;
                AppendJsonString(out, m.first);
                out += ':';
                m.second.dumpTo(out);
            }
            out += '}';
        }
    }
}

std::string Json::dump() const {
    std::string out;
    dumpTo(out);
    return out;
}

// Arrays compare element by element in order, objects regardless of member order. A NaN equals
// nothing, so a value containing one differs even from itself.
bool operator==(const Json& a, const Json& b) {
    if (a.v_.index() != b.v_.index()) return false;
    switch (a.v_.index()) {
        case 0: return true;
        case 1: return a.asBool() == b.asBool();
        case 2: return a.asNumber() == b.asNumber();
        case 3: return a.asString() == b.asString();
        case 4: return a.asArray() == b.asArray();
        default: {
            const auto& x = a.asObject();
            const auto& y = b.asObject();
            if (x.size() != y.size()) return false;
            // One direction is enough, because the sizes match and set keeps keys unique.
            for (const auto& m : x) {
                const Json* other = b.get(m.first);
                if (!other || !(m.second == *other)) return false;
            }
            return true;
        }
    }
}

namespace {

// Recursive-descent reader over a bounded view; depth-limited so hostile input cannot blow
// the stack.
struct Reader {
    // Only a view, so the text must outlive the reader. `i` is the next unread byte and never
    // passes the end.
    std::string_view s;
    std::size_t i = 0;
    std::string error;

    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    // Keeps the first message only, so the innermost failure survives while callers unwind. It
    // returns false so that they can report and leave in one statement.
    bool fail(const char* what) {
        if (error.empty()) error = std::string(what) + " at offset " + std::to_string(i);
        return false;
    }
    // Does not look at what follows the word: in "nullx" the x is caught by whoever reads on, as
    // trailing text or a missing comma.
    bool literal(std::string_view word) {
        if (s.substr(i, word.size()) != word) return fail("unexpected text");
        i += word.size();
        return true;
    }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Expects `i` on the opening quote and leaves it just past the closing one. Text is appended
    // to `out`, which may hold a part of the string after a failure.
    bool string(std::string& out) {
        ++i;  // opening quote
        while (i < s.size()) {
            const char c = s[i++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the very last byte ends up as an unterminated string.
            if (i >= s.size()) break;
            const char e = s[i++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (i + 4 > s.size()) return fail("short \\u escape");
                    unsigned code = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hexValue(s[i + static_cast<std::size_t>(k)]);
                        if (h < 0) return fail("bad \\u escape");
                        code = code * 16 + static_cast<unsigned>(h);
                    }
                    i += 4;
                    // The simulator writes bytes as \u00XX; wider code points go out as UTF-8.
                    if (code < 0x100) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | (code >> 6));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (code >> 12));
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }
    // Checks the form itself before converting, since strtod alone would also take hex, "inf" or
    // "nan" and would quietly stop at a bad tail. "-", "1." and "1e" all fail here.
    bool number(Json& out) {
        const std::size_t start = i;
        if (i < s.size() && s[i] == '-') ++i;
        const std::size_t digits = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == digits) return fail("bad number");
        if (i < s.size() && s[i] == '.') {
            ++i;
            const std::size_t frac = i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            if (i == frac) return fail("bad number");
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            const std::size_t exp = i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            if (i == exp) return fail("bad number");
        }
        // The copy supplies the terminating null that strtod needs and a view lacks.
        out = Json(std::strtod(std::string(s.substr(start, i - start)).c_str(), nullptr));
        return true;
    }
    // Chooses the reader by the first non-blank byte and stops right after the value, leaving
    // later blanks to the caller. The outermost value has depth 0, so 65 nested arrays are
    // accepted and a 66th is refused.
    bool value(Json& out, int depth) {
        if (depth > 64) return fail("nesting too deep");
        blanks();
        if (i >= s.size()) return fail("missing value");
        const char c = s[i];
        if (c == 'n') { out = Json(); return literal("null"); }
        if (c == 't') { out = Json(true); return literal("true"); }
        if (c == 'f') { out = Json(false); return literal("false"); }
        if (c == '"') {
            std::string text;
            if (!string(text)) return false;
            out = Json(std::move(text));
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        if (c == '[') {
            ++i;
            out = Json::array();
            blanks();
            // The empty array is settled before the loop, so a comma must be followed by a value
            // and "[1,]" fails.
            if (i < s.size() && s[i] == ']') { ++i; return true; }
            for (;;) {
                Json element;
                if (!value(element, depth + 1)) return false;
                out.push(std::move(element));
                blanks();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                if (i < s.size() && s[i] == ']') { ++i; return true; }
                return fail("expected , or ]");
            }
        }
        if (c == '{') {
            ++i;
            out = Json::object();
            blanks();
            if (i < s.size() && s[i] == '}') { ++i; return true; }
            for (;;) {
                blanks();
                if (i >= s.size() || s[i] != '"') return fail("expected a key");
                std::string key;
                if (!string(key)) return false;
                blanks();
                if (i >= s.size() || s[i] != ':') return fail("expected :");
                ++i;
                Json member;
                if (!value(member, depth + 1)) return false;
                // With a repeated key the last value wins, in the place of the first.
                out.set(std::move(key), std::move(member));
                blanks();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                if (i < s.size() && s[i] == '}') { ++i; return true; }
                return fail("expected , or }");
            }
        }
        return fail("unexpected character");
    }
};

}  // namespace

// Parses into a local value, so `out` is untouched on failure; `error` is written only on failure
// and may be null.
bool Json::parse(std::string_view text, Json& out, std::string* error) {
    Reader r;
    r.s = text;
    Json v;
    bool ok = r.value(v, 0);
    if (ok) {
        r.blanks();
        if (r.i != text.size()) ok = r.fail("trailing text");
    }
    if (!ok) {
        if (error) *error = r.error;
        return false;
    }
    out = std::move(v);
    return true;
}

}  // namespace hv
