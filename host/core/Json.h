// A small JSON tree with source offsets, and a writer.
//
// Files are parsed with simdjson (see Json.cpp) into this tree so that loaders can
// report "file:line:column" for any value, and so that the registry's field readers
// need no heavy parser headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/Result.h"

namespace json {

enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };
const char* kindName(Kind k);

// An object member: `first` is the key, `second` the value (as in a pair). A struct of
// its own so that Value may hold a vector of them while Value is still incomplete.
struct Member;

class Value {
public:
    // Declared here and defaulted after Member, which Value holds a vector of.
    Value();
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    Kind kind = Kind::Null;
    bool boolean = false;
    bool isInteger = false; // the number was written without fraction or exponent
    double number = 0;
    int64_t integer = 0; // exact when isInteger
    std::string string;
    std::vector<Value> items;                           // Array
    std::vector<Member> members;                        // Object, in file order
    uint32_t offset = 0; // byte offset of the value in its text

    bool isNull() const { return kind == Kind::Null; }
    bool isBool() const { return kind == Kind::Bool; }
    bool isNumber() const { return kind == Kind::Number; }
    bool isString() const { return kind == Kind::String; }
    bool isArray() const { return kind == Kind::Array; }
    bool isObject() const { return kind == Kind::Object; }
    // Member by name (first match), or nullptr.
    const Value* find(std::string_view name) const;
    size_t size() const;

    static Value makeNull() { return {}; }
    static Value makeBool(bool b);
    static Value makeNumber(double d);
    static Value makeInt(int64_t i);
    static Value makeString(std::string s);
    static Value makeArray();
    static Value makeObject();
    Value& add(Value v);                        // array append
    Value& set(std::string name, Value v);      // object append (no de-duplication)
};

struct Member {
    std::string first;
    Value second;
    Member() = default;
    Member(std::string key, Value value) : first(std::move(key)), second(std::move(value)) {}
};

inline Value::Value() = default;
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

inline size_t Value::size() const { return kind == Kind::Array ? items.size() : members.size(); }

// Parses `text`; `where` names the source (a file path) in errors, which read
// "where:line:column: what".
Result<Value> parse(std::string_view text, const std::string& where);
Result<Value> parseFile(const std::string& path);

// 1-based line and column of a byte offset.
std::pair<int, int> lineColumn(std::string_view text, size_t offset);

// Serialises a tree. Numbers use the shortest form that reads back exactly.
std::string write(const Value& v, bool pretty = false);
void appendQuoted(std::string& out, std::string_view s);
void appendNumber(std::string& out, double d);

} // namespace json
