#include "host/core/Json.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <simdjson.h>

namespace json {

const char* kindName(Kind k) {
    switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a boolean";
    case Kind::Number: return "a number";
    case Kind::String: return "a string";
    case Kind::Array: return "an array";
    default: return "an object";
    }
}

const Value* Value::find(std::string_view name) const {
    for (auto& m : members)
        if (m.first == name) return &m.second;
    return nullptr;
}

Value Value::makeBool(bool b) { Value v; v.kind = Kind::Bool; v.boolean = b; return v; }
Value Value::makeNumber(double d) {
    Value v;
    v.kind = Kind::Number;
    v.number = d;
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) {
        v.isInteger = true;
        v.integer = static_cast<int64_t>(d);
    }
    return v;
}
Value Value::makeInt(int64_t i) {
    Value v;
    v.kind = Kind::Number;
    v.isInteger = true;
    v.integer = i;
    v.number = static_cast<double>(i);
    return v;
}
Value Value::makeString(std::string s) { Value v; v.kind = Kind::String; v.string = std::move(s); return v; }
Value Value::makeArray() { Value v; v.kind = Kind::Array; return v; }
Value Value::makeObject() { Value v; v.kind = Kind::Object; return v; }
Value& Value::add(Value v) { items.push_back(std::move(v)); return items.back(); }
Value& Value::set(std::string name, Value v) {
    members.emplace_back(std::move(name), std::move(v));
    return members.back().second;
}

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";
}

std::pair<int, int> lineColumn(std::string_view text, size_t offset) {
    int line = 1, col = 1;
    if (offset > text.size()) offset = text.size();
    // Editors do not show a byte-order mark: it is not a column.
    size_t start = text.substr(0, 3) == kBom && offset >= 3 ? 3 : 0;
    for (size_t i = start; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++col; // count UTF-8 code points, not bytes
        }
    }
    return {line, col};
}

namespace {
namespace od = simdjson::ondemand;

struct Builder {
    const char* base;
    uint32_t skipped = 0; // bytes before `base` in the caller's text (a byte-order mark)
    simdjson::error_code err = simdjson::SUCCESS;
    int depth = 0;

    uint32_t offsetOf(od::value& v) {
        std::string_view tok = v.raw_json_token();
        return static_cast<uint32_t>(tok.data() - base) + skipped;
    }

    bool build(od::value v, Value& out) {
        if (++depth > 256) {
            err = simdjson::DEPTH_ERROR;
            return false;
        }
        out.offset = offsetOf(v);
        od::json_type t;
        if ((err = v.type().get(t))) return false;
        switch (t) {
        case od::json_type::object: {
            out.kind = Kind::Object;
            od::object obj;
            if ((err = v.get_object().get(obj))) return false;
            for (auto field : obj) {
                std::string_view key;
                if ((err = field.unescaped_key().get(key))) return false;
                od::value fv;
                if ((err = field.value().get(fv))) return false;
                Value child;
                if (!build(fv, child)) return false;
                out.members.emplace_back(std::string(key), std::move(child));
            }
            break;
        }
        case od::json_type::array: {
            out.kind = Kind::Array;
            od::array arr;
            if ((err = v.get_array().get(arr))) return false;
            for (auto item : arr) {
                od::value iv;
                if ((err = item.get(iv))) return false;
                Value child;
                if (!build(iv, child)) return false;
                out.items.push_back(std::move(child));
            }
            break;
        }
        case od::json_type::number: {
            out.kind = Kind::Number;
            std::string_view tok = v.raw_json_token();
            bool integral = tok.find_first_of(".eE") == std::string_view::npos;
            if (integral) {
                int64_t i;
                if (v.get_int64().get(i) == simdjson::SUCCESS) {
                    out.isInteger = true;
                    out.integer = i;
                    out.number = static_cast<double>(i);
                    break;
                }
            }
            if ((err = v.get_double().get(out.number))) return false;
            break;
        }
        case od::json_type::string: {
            out.kind = Kind::String;
            std::string_view s;
            if ((err = v.get_string().get(s))) return false;
            out.string.assign(s);
            break;
        }
        case od::json_type::boolean:
            out.kind = Kind::Bool;
            if ((err = v.get_bool().get(out.boolean))) return false;
            break;
        case od::json_type::null:
            out.kind = Kind::Null;
            {
                // Through the error code: the bool conversion throws on a broken literal.
                bool isNull = false;
                if (v.is_null().get(isNull) != simdjson::SUCCESS || !isNull) {
                    err = simdjson::N_ATOM_ERROR;
                    return false;
                }
            }
            break;
        }
        --depth;
        return true;
    }
};

// Where the string that the end of the text cuts off begins (its opening quote).
size_t unclosedQuote(std::string_view t) {
    size_t open = 0;
    bool in = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (in && t[i] == '\\') ++i;
        else if (t[i] == '"') {
            in = !in;
            if (in) open = i;
        }
    }
    return in ? open : 0;
}

std::string errorText(simdjson::error_code e) {
    using namespace simdjson;
    switch (e) {
    case TAPE_ERROR: return "syntax error (a value, comma or bracket is missing or misplaced)";
    case STRING_ERROR: return "bad string (an unclosed quote or a bad escape)";
    case UNCLOSED_STRING: return "unclosed string";
    case NUMBER_ERROR: return "bad number";
    case T_ATOM_ERROR: return "bad literal (expected true)";
    case F_ATOM_ERROR: return "bad literal (expected false)";
    case N_ATOM_ERROR: return "bad literal (expected null)";
    case UTF8_ERROR: return "the text is not valid UTF-8";
    case DEPTH_ERROR: return "nested too deeply";
    case EMPTY: return "the text is empty";
    case INCORRECT_TYPE: return "syntax error (unexpected value)";
    case TRAILING_CONTENT: return "unexpected text after the end of the document";
    default: return error_message(e);
    }
}
} // namespace

Result<Value> parse(std::string_view text, const std::string& where) {
    // Some editors start UTF-8 files with a byte-order mark; JSON readers may skip it,
    // and refusing it would fail a scene file that looks perfect in the editor.
    const size_t skip = text.substr(0, 3) == kBom ? 3 : 0;
    simdjson::padded_string padded(text.substr(skip));
    // The DOM parser validates everything (the walk below does not see trailing text);
    // the on-demand walk then builds the tree with offsets, or finds where it breaks.
    simdjson::error_code domError;
    {
        simdjson::dom::parser dom;
        simdjson::dom::element el;
        domError = dom.parse(padded).get(el);
    }
    od::parser parser;
    od::document doc;
    auto fail = [&](simdjson::error_code e, size_t offset) -> Result<Value> {
        // The parser reports a string cut off by the end of the text at the start; the
        // quote that opens it is the place to look.
        if (e == simdjson::UNCLOSED_STRING) offset = unclosedQuote(text.substr(skip));
        auto [line, col] = lineColumn(text, offset + skip);
        return makeError(where + ":" + std::to_string(line) + ":" + std::to_string(col),
                         errorText(e));
    };
    if (auto e = parser.iterate(padded).get(doc)) return fail(e, 0);
    Builder b{padded.data(), static_cast<uint32_t>(skip)};
    Value root;
    auto locate = [&]() -> size_t {
        const char* p = nullptr;
        if (doc.current_location().get(p) == simdjson::SUCCESS && p)
            return static_cast<size_t>(p - padded.data());
        return text.size() - skip;
    };
    bool scalar = false;
    if (doc.is_scalar().get(scalar) != simdjson::SUCCESS) {
        size_t first = text.substr(skip).find_first_not_of(" \t\r\n");
        return fail(first == std::string_view::npos ? simdjson::EMPTY : simdjson::TAPE_ERROR,
                    first == std::string_view::npos ? 0 : first);
    }
    if (scalar) {
        // Top-level scalars are legal JSON but nothing here stores one; parse them as text.
        std::string_view tok;
        if (doc.raw_json_token().get(tok)) return fail(simdjson::TAPE_ERROR, 0);
        od::json_type t;
        if (auto e = doc.type().get(t)) return fail(e, 0);
        if (t == od::json_type::number) {
            double d;
            if (auto e = doc.get_double().get(d)) return fail(e, 0);
            root = Value::makeNumber(d);
        } else if (t == od::json_type::string) {
            std::string_view s;
            if (auto e = doc.get_string().get(s)) return fail(e, 0);
            root = Value::makeString(std::string(s));
        } else if (t == od::json_type::boolean) {
            bool bv;
            if (auto e = doc.get_bool().get(bv)) return fail(e, 0);
            root = Value::makeBool(bv);
        } else {
            bool isNull = false;
            if (doc.is_null().get(isNull) != simdjson::SUCCESS || !isNull) return fail(simdjson::N_ATOM_ERROR, 0);
        }
    } else {
        od::value v;
        if (auto e = doc.get_value().get(v)) return fail(e, locate());
        if (!b.build(v, root)) return fail(b.err, locate());
    }
    if (domError) {
        // The full validation failed but the walk did not: text after the document, or
        // an integer beyond 64 bits, which the validator refuses and the walk reads as a
        // double (JSON allows it). Only the first is an error.
        const char* rest = nullptr;
        bool trailing = doc.current_location().get(rest) == simdjson::SUCCESS && rest;
        if (trailing || domError != simdjson::NUMBER_ERROR)
            return fail(simdjson::TRAILING_CONTENT, locate());
    }
    return root;
}

Result<Value> parseFile(const std::string& path) {
    std::error_code dirEc;
    // A folder opens as an empty stream on Linux; say what it is instead.
    if (std::filesystem::is_directory(path, dirEc)) return makeError(path, "is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError(path, "cannot open the file");
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), path);
}

namespace {
// Length of the well-formed UTF-8 sequence at s[i] (1 to 4), or 0 when the byte there
// does not start one (a stray continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF, or a sequence cut short).
size_t utf8Length(std::string_view s, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    size_t n;
    unsigned lo = 0x80, hi = 0xBF; // the allowed range of the second byte
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0; // overlong
        if (c == 0xED) hi = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90; // overlong
        if (c == 0xF4) hi = 0x8F; // past U+10FFFF
    } else
        return 0;
    if (i + n > s.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    return n;
}
} // namespace

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // Text from outside (file and song names) may not be UTF-8; JSON must be.
            // Each byte that is not part of a well-formed sequence is written as the
            // replacement character, escaped.
            const size_t n = utf8Length(s, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(s.data() + i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

void appendNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null"; // JSON has no NaN or infinity
        return;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

static void writeValue(std::string& out, const Value& v, bool pretty, int indent) {
    auto nl = [&](int ind) {
        if (!pretty) return;
        out += '\n';
        out.append(static_cast<size_t>(ind) * 2, ' ');
    };
    switch (v.kind) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += v.boolean ? "true" : "false"; break;
    case Kind::Number:
        if (v.isInteger) out += std::to_string(v.integer);
        else appendNumber(out, v.number);
        break;
    case Kind::String: appendQuoted(out, v.string); break;
    case Kind::Array:
        out += '[';
        for (size_t i = 0; i < v.items.size(); ++i) {
            if (i) out += ',';
            nl(indent + 1);
            writeValue(out, v.items[i], pretty, indent + 1);
        }
        if (!v.items.empty()) nl(indent);
        out += ']';
        break;
    case Kind::Object:
        out += '{';
        for (size_t i = 0; i < v.members.size(); ++i) {
            if (i) out += ',';
            nl(indent + 1);
            appendQuoted(out, v.members[i].first);
            out += pretty ? ": " : ":";
            writeValue(out, v.members[i].second, pretty, indent + 1);
        }
        if (!v.members.empty()) nl(indent);
        out += '}';
        break;
    }
}

std::string write(const Value& v, bool pretty) {
    std::string out;
    writeValue(out, v, pretty, 0);
    return out;
}

} // namespace json
