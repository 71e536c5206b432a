// JSON: parse errors placed by line:column, the value tree with offsets, and a writer
// whose output reads back to the same tree.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "host/core/Json.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(JsonParse, ErrorsNameTheSourceLineAndColumn) {
    struct Case {
        const char* text;
        const char* where; // expected "file:line:column"
        const char* what;
    };
    const Case cases[] = {
        {"{\n  \"a\": 1,\n  \"b\": }", "scene.json:3:8", "syntax error"},
        {"[1, 2,\n 3", "scene.json:2:", ""},
        {"{\"a\": tru}", "scene.json:1:7", ""},
        {"{\"a\": \"unclosed}", "scene.json:1:", "string"},
        {"", "scene.json:1:1", "empty"},
        {"   \n  ", "scene.json:1:1", "empty"},
        {"{} x", "scene.json:1:", "after the end"},
        {"{\"a\": 1} {\"b\": 2}", "scene.json:1:", "after the end"},
        {"{\"a\": [1, 2}", "scene.json:1:", ""},
        {"{\"a\": 01}", "scene.json:1:", "number"},
    };
    for (auto& c : cases) {
        auto r = json::parse(c.text, "scene.json");
        ASSERT_FALSE(r) << c.text;
        EXPECT_THAT(r.error().where, StartsWith(c.where)) << c.text;
        EXPECT_THAT(r.error().what, HasSubstr(c.what)) << c.text;
        EXPECT_THAT(r.error().message(), StartsWith(r.error().where + ": ")) << c.text;
    }
}

TEST(JsonParse, DeepNestingIsAnErrorNotACrash) {
    std::string deep(100000, '[');
    auto r = json::parse(deep, "deep.json");
    EXPECT_FALSE(r);
    std::string ok = std::string(200, '[') + std::string(200, ']');
    EXPECT_TRUE(json::parse(ok, "ok.json"));
}

TEST(JsonParse, TreeKeepsKindsOrderAndOffsets) {
    std::string text = "{\n  \"n\": 3,\n  \"f\": 2.5,\n  \"big\": 12345678901234,\n  \"e\": 1e2,\n"
                       "  \"s\": \"h\\u00e9\\n\",\n  \"l\": [true, null],\n  \"o\": {\"z\": 1, \"a\": 2}\n}";
    auto r = json::parse(text, "t.json");
    ASSERT_TRUE(r) << r.error().message();
    const json::Value& v = *r;
    ASSERT_TRUE(v.isObject());
    EXPECT_TRUE(v.find("n")->isInteger);
    EXPECT_EQ(v.find("n")->integer, 3);
    EXPECT_FALSE(v.find("f")->isInteger);
    EXPECT_EQ(v.find("f")->number, 2.5);
    EXPECT_EQ(v.find("big")->integer, 12345678901234);
    EXPECT_FALSE(v.find("e")->isInteger); // written with an exponent
    EXPECT_EQ(v.find("e")->number, 100.0);
    EXPECT_EQ(v.find("s")->string, "h\xc3\xa9\n");
    EXPECT_TRUE(v.find("l")->items[1].isNull());
    EXPECT_EQ(v.find("o")->members[0].first, "z"); // file order kept
    // Offsets map to the line and column of the value.
    auto [line, col] = json::lineColumn(text, v.find("f")->offset);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(col, 8);
    EXPECT_EQ(v.find("missing"), nullptr);
}

TEST(JsonParse, ColumnsCountCharactersNotBytes) {
    auto r = json::parse("{\"\xc3\xa9t\xc3\xa9\": x}", "u.json");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().where, "u.json:1:9"); // the x: {"été": is 8 characters, 10 bytes
}

TEST(JsonWrite, ReadsBackToTheSameTree) {
    json::Value o = json::Value::makeObject();
    o.set("f", json::Value::makeNumber(0.1));
    o.set("i", json::Value::makeInt(-5));
    o.set("s", json::Value::makeString("q\"\\\n\t\x01"));
    json::Value a = json::Value::makeArray();
    a.add(json::Value::makeBool(false));
    a.add(json::Value::makeNull());
    a.add(json::Value::makeNumber(1e-300));
    o.set("a", std::move(a));
    o.set("nan", json::Value::makeNumber(NAN)); // JSON has no NaN: written as null
    for (bool pretty : {false, true}) {
        std::string text = json::write(o, pretty);
        auto r = json::parse(text, "w.json");
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(r->find("f")->number, 0.1);
        EXPECT_EQ(r->find("i")->integer, -5);
        EXPECT_EQ(r->find("s")->string, "q\"\\\n\t\x01");
        EXPECT_EQ(r->find("a")->items[2].number, 1e-300);
        EXPECT_TRUE(r->find("nan")->isNull());
    }
    EXPECT_EQ(json::write(o), "{\"f\":0.1,\"i\":-5,\"s\":\"q\\\"\\\\\\n\\t\\u0001\",\"a\":[false,null,1e-300],\"nan\":null}");
}

// Text from outside (file and song names) need not be UTF-8, but what is written must be
// JSON: each byte outside a well-formed sequence becomes an escaped U+FFFD, well-formed
// text is kept as it is, and the result parses back.
TEST(JsonWrite, BytesThatAreNotUtf8AreEscapedAsReplacementCharacters) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    const Case cases[] = {
        {"plain and well-formed multi-byte text", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"a Latin-1 byte", "caf\xe9.wav", "caf\\ufffd.wav"},
        {"a stray continuation byte", "a\x80" "b", "a\\ufffdb"},
        {"an overlong slash", "\xc0\xafx", "\\ufffd\\ufffdx"},
        {"an overlong three-byte form", "\xe0\x80\xaf", "\\ufffd\\ufffd\\ufffd"},
        {"a surrogate", "\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
        {"a sequence cut by the end", "ok\xe2\x82", "ok\\ufffd\\ufffd"},
        {"a sequence cut by ASCII", "\xe2\x82z", "\\ufffd\\ufffdz"},
        {"a byte never in UTF-8", "\xff\xfe", "\\ufffd\\ufffd"},
        {"DEL", "a\x7f", "a\\u007f"},
    };
    for (const Case& c : cases) {
        const std::string text = json::write(json::Value::makeString(c.in));
        EXPECT_EQ(text, "\"" + c.out + "\"") << c.what;
        auto back = json::parse(text, "t");
        ASSERT_TRUE(back.ok()) << c.what << ": " << back.error().message();
        if (c.in == c.out) {
            EXPECT_EQ(back->string, c.in) << c.what;
        }
    }
}

TEST(JsonParse, EdgesOfNumbersAndText) {
    // A byte-order mark, as some editors write one.
    auto bom = json::parse("\xEF\xBB\xBF{\"a\": 1}", "bom.json");
    ASSERT_TRUE(bom) << bom.error().message();
    EXPECT_EQ(bom->find("a")->integer, 1);
    // Offsets stay those of the file as written; columns do not count the mark.
    EXPECT_EQ(bom->find("a")->offset, 9u);
    auto badBom = json::parse("\xEF\xBB\xBF{\"a\": }", "bom.json");
    ASSERT_FALSE(badBom);
    EXPECT_EQ(badBom.error().where, "bom.json:1:7");
    // Integers too big for 64 bits still read, as numbers.
    auto big = json::parse("[123456789012345678901234567890, -0, 1.5e3]", "n.json");
    ASSERT_TRUE(big) << big.error().message();
    EXPECT_FALSE(big->items[0].isInteger);
    EXPECT_NEAR(big->items[0].number, 1.2345678901234568e29, 1e15);
    EXPECT_EQ(big->items[1].number, 0.0);
    EXPECT_EQ(big->items[2].number, 1500.0);
    auto bigThenMore = json::parse("[123456789012345678901234567890] x", "n.json");
    ASSERT_FALSE(bigThenMore);
    EXPECT_THAT(bigThenMore.error().what, HasSubstr("after the end"));
    EXPECT_FALSE(json::parse("[1e400]", "n.json"));
    // Errors in the middle of a long file point at the right line.
    std::string text = "{\n";
    for (int i = 0; i < 50; ++i) text += "  \"k" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
    text += "  \"bad\": [1, 2,, 3]\n}";
    auto r = json::parse(text, "long.json");
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().where, StartsWith("long.json:52:"));
    // Raw control characters inside a string are an error, not a crash.
    EXPECT_FALSE(json::parse("{\"a\": \"x\ty\"}", "c.json"));
}

TEST(JsonParse, MissingFileIsAnError) {
    auto r = json::parseFile("/nonexistent/dir/scene.json");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().where, "/nonexistent/dir/scene.json");
    EXPECT_THAT(r.error().what, HasSubstr("cannot open"));
}
