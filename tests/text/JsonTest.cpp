#include "engine/text/Json.h"
#include "../support/ThreadTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace tarlo;

TEST(JsonTest, IntegralDoublesHaveNoFraction) {
    Json j = Json::array({10.0, 20.5, -3.0, 0.1, 1e300});
    EXPECT_EQ(writeJson(j), "[10,20.5,-3,0.1,1e+300]");
}

TEST(JsonTest, KeysKeepInsertionOrderUnlessSorted) {
    Json j;
    j["b"] = 1;
    j["a"] = Json::object({{"z", true}, {"y", nullptr}});
    EXPECT_EQ(writeJson(j), R"({"b":1,"a":{"z":true,"y":null}})");
    EXPECT_EQ(writeJson(j, {.sortedKeys = true}), R"({"a":{"y":null,"z":true},"b":1})");
}

TEST(JsonTest, PrettyUsesSpacedColons) {
    Json j;
    j["a"] = Json::array({1, 2});
    j["e"] = Json::array();
    EXPECT_EQ(writeJson(j, {.pretty = true}), "{\n  \"a\" : [\n    1,\n    2\n  ],\n  \"e\" : []\n}");
}

// A deep tree's pretty text grows with its size: deep levels line up instead of indenting on.
TEST(JsonTest, PrettyIndentsADeepTreeOnlySoFar) {
    auto nested = [](int depth) {
        Json j = 1;
        for (int i = 0; i < depth; ++i) j = Json{{"c", std::move(j)}};
        return j;
    };
    const std::string shallow = writeJson(nested(3), {.pretty = true});
    EXPECT_EQ(shallow, "{\n  \"c\" : {\n    \"c\" : {\n      \"c\" : 1\n    }\n  }\n}");
    const size_t half = writeJson(nested(2000), {.pretty = true}).size();
    const size_t whole = writeJson(nested(4000), {.pretty = true}).size();
    EXPECT_LE(whole, half * 21 / 10); // four times as much, were every level indented
    EXPECT_EQ(readJson(writeJson(nested(4000), {.pretty = true})), nested(4000));
}

TEST(JsonTest, StringEscapes) {
    Json j = "a/b\"\\\n\x01\u00E9";
    EXPECT_EQ(writeJson(j), "\"a/b\\\"\\\\\\n\\u0001\u00E9\"");
    EXPECT_EQ(writeJson(j, {.escapeSlash = true}), "\"a\\/b\\\"\\\\\\n\\u0001\u00E9\"");
    EXPECT_EQ(writeJson(Json(std::string("\xFF"))), "\"\uFFFD\"");
}

TEST(JsonTest, NonFiniteNumbersAreRefused) {
    EXPECT_THROW(writeJson(Json::array({std::numeric_limits<double>::quiet_NaN()})), JsonError);
    EXPECT_THROW(writeJson(Json{{"x", std::numeric_limits<double>::infinity()}}), JsonError);
}

TEST(JsonTest, DeepNestingWritesWithoutRecursion) {
    Json root = Json::array();
    Json* cursor = &root;
    for (int i = 0; i < 100000; ++i) {
        cursor->push_back(Json::array());
        cursor = &cursor->back();
    }
    std::string text = writeJson(root);
    EXPECT_EQ(text.size(), 2u * 100001);
    EXPECT_EQ(writeJson(readJson(text)), text);
}

TEST(JsonTest, ReadErrorsAreJsonErrors) {
    EXPECT_THROW(readJson("{\"a\":"), JsonError);
    EXPECT_EQ(readJson(R"({"k":[1,2.5]})")["k"][1].get<double>(), 2.5);
}

// Open objects share one table of members: a nested object's members must not leak into the
// object around it, nor into the siblings written after it.
TEST(JsonTest, NestedObjectsKeepTheirOwnMembers) {
    Json j;
    j["m"] = Json::object(
        {{"d", Json::object({{"z", 1}, {"c", Json::array({Json::object({{"q", 2}, {"p", 3}})})}})},
         {"b", Json::object()}});
    j["a"] = Json::array({Json::object({{"y", 4}, {"x", 5}}), Json::object({{"w", 6}})});
    EXPECT_EQ(writeJson(j, {.sortedKeys = true}),
              R"({"a":[{"x":5,"y":4},{"w":6}],"m":{"b":{},"d":{"c":[{"p":3,"q":2}],"z":1}}})");
    EXPECT_EQ(writeJson(j), R"({"m":{"d":{"z":1,"c":[{"q":2,"p":3}]},"b":{}},"a":[{"y":4,"x":5},{"w":6}]})");
}

TEST(JsonTest, IntegersAtTheirLimits) {
    Json j = Json::array({std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max(), 0});
    EXPECT_EQ(writeJson(j), "[-9223372036854775808,18446744073709551615,0]");
}

// Objects read back in declaration order; a key given twice keeps its first place and takes the
// last value, in small objects and large ones alike.
TEST(JsonTest, ReadObjectsKeepDeclarationOrder) {
    struct Case {
        const char* name;
        int members;
    } cases[] = {{"small", 3}, {"large", 40}};
    for (const Case& c : cases) {
        std::string text = "{", expected = "{";
        for (int i = c.members; i > 0; --i) {
            std::string member = "\"k" + std::to_string(i) + "\":" + (i == 2 ? "9" : std::to_string(i));
            text += std::string(text.size() > 1 ? "," : "") + "\"k" + std::to_string(i) +
                    "\":" + std::to_string(i);
            expected += std::string(expected.size() > 1 ? "," : "") + member;
        }
        text += ",\"k2\":{\"n\":[1]},\"k2\":9,\"nested\":{\"b\":1,\"a\":2}}";
        expected += ",\"nested\":{\"b\":1,\"a\":2}}";
        EXPECT_EQ(writeJson(readJson(text)), expected) << c.name;
    }
    EXPECT_THROW(readJson("{\"a\":1}x"), JsonError);
    EXPECT_THROW(readJson("[1,"), JsonError);
}

// One object of 200,000 members reads in well under a second (each key is not checked against
// every key before it).
TEST(JsonTest, LargeObjectsReadInLinearTime) {
    std::string text = "{";
    for (int i = 0; i < 200000; ++i)
        text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    // Processor time, so a loaded machine does not fail it.
    double started = tarlo::testing::threadSeconds();
    Json j = readJson(text);
    double seconds = tarlo::testing::threadSeconds() - started;
    ASSERT_EQ(j.size(), 200000u);
    EXPECT_EQ(j.begin().key(), "m0");
    EXPECT_EQ(j["m199999"], 199999);
    EXPECT_LT(seconds, 3.0);
}

// The library's own parser is the reference for what a text reads as: repeated keys keep their
// first place and take the last value, whether they repeat among an object's first members, past
// them, or both, and at any depth.
TEST(JsonTest, ReadsAsTheLibraryDoes) {
    auto members = [](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i) text += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"small, repeated", R"({"a":1,"b":2,"a":3})"},
        {"object replaced by a number", R"({"a":{"x":[1]},"b":2,"a":3})"},
        {"early key repeated past the first members", R"({"a":1)" + members(0, 30) + R"(,"a":{"z":[2]}})"},
        {"repeated before and past the first members",
         R"({"a":1,"a":2)" + members(0, 30) + R"(,"a":3)" + members(30, 40) + R"(,"a":4,"m3":5})"},
        {"repeats only past the first members", "{\"z\":0" + members(0, 40) + members(10, 35) + "}"},
        {"objects in arrays", R"([{"a":1,"a":[{"b":1,"b":2}]},[],{},{"c":{"c":{"c":3}}}])"},
        {"nested large",
         "{\"o\":{\"p\":1" + members(0, 20) + "},\"o\":{\"q\":2" + members(5, 25) + members(0, 9) + "}}"},
        {"scalars", R"(["s",1,-2,2.5,true,false,null,18446744073709551615])"},
        {"scalar root", "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writeJson(readJson(c.text)), writeJson(Json::parse(c.text))) << c.name;
}

// Read element by element: members whose key is refused are dropped with all they hold, over-long
// lists read as null, and the reading ends at the first element refused or a text that is not an
// array.
TEST(JsonTest, ReadsElementsOneByOne) {
    auto keep = [](std::string_view key) { return key.substr(0, 4) == "keep"; };
    struct Case {
        const char* name;
        std::string text;
        bool read;
        std::vector<std::string> elements;
    } cases[] = {
        {"empty", "[]", true, {}},
        {"refused members at every depth",
         R"([{"keep":1,"drop":{"keep":2,"x":[{"keep":3}]},"keepB":[{"drop":[1,{"a":2}],"keep":4}],"d":5},7])",
         true,
         {R"({"keep":1,"keepB":[{"keep":4}]})", "7"}},
        {"repeated kept key",
         R"([{"keep":1,"drop":0,"keep":{"keep":[2]}}])",
         true,
         {R"({"keep":{"keep":[2]}})"}},
        {"list longer than allowed",
         R"([{"keep":[1,2,3,4],"keepB":[1,[2],{"keep":3}],"keepC":[1,2,3,[4,5]]},[1,2,3,4]])",
         true,
         {R"({"keep":null,"keepB":[1,[2],{"keep":3}],"keepC":null})", "null"}},
        {"refused element stops", R"([1,"stop",3])", false, {"1", "\"stop\""}},
        {"object", R"({"keep":1})", false, {}},
        {"scalar", "3", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        auto element = [&](Json& j) {
            seen.push_back(writeJson(j));
            return j != "stop";
        };
        EXPECT_EQ(readJsonElements(c.text, keep, element, 3), c.read) << c.name;
        EXPECT_EQ(seen, c.elements) << c.name;
    }
    auto any = [](Json&) { return true; };
    EXPECT_THROW(readJsonElements("[{\"keep\":1},{", keep, any, 3), JsonError);
}

// Rewriting a text straight from the parser's events gives what reading and writing it gives, for
// every option, and writes nothing for a text that does not read.
TEST(JsonTest, RewritesAsReadingAndWritingDoes) {
    std::string members;
    for (int i = 40; i > 0; --i) members += ",\"m" + std::to_string(i % 25) + "\":" + std::to_string(i);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"nested objects", R"({"b":{"d":{"f":1,"e":[{"z":1,"y":2}]},"c":[]},"a":{}})"},
        {"repeated keys", R"({"a":1,"b":{"x":1,"x":[2,3]},"a":{"q":[1]},"c":2,"a":3})"},
        {"repeated keys, many", "{\"z\":0" + members + "}"},
        {"empty containers", R"([[],{},[[]],{"a":{}},[{}]])"},
        {"numbers", "[1.0,1e300,-0,-0.0,0.07500000000000001,18446744073709551615,-9223372036854775808,1e-400,"
                    "123456789012345678901234567890,2.5e-3]"},
        {"strings",
         "[\"a/"
         "b\",\"\\u00e9\\u20ac\\ud83d\\ude00\",\"\\u007f\\u0085\\u009f\\u00a0\",\"\\\"\\\\\\n\\t\\u0001\","
         "\"\xc2\x9b[31m\",\"\x7f\"]"},
        {"keys needing escapes", R"({"\u0085k":1,"a\"b":2,"\u007f":3,"/":4,"é":5})"},
        {"scalar root", "\"x\\u009bz\""},
        {"number root", " 7 "},
        {"deep", std::string(200, '[') + "{\"b\":1,\"a\":2}" + std::string(200, ']')},
    };
    for (const JsonOptions& options :
         {JsonOptions{}, JsonOptions{.pretty = true, .sortedKeys = true},
          JsonOptions{.pretty = true, .sortedKeys = true, .escapeControls = true},
          JsonOptions{.sortedKeys = true, .escapeSlash = true}, JsonOptions{.pretty = true}}) {
        for (const Case& c : cases) {
            std::ostringstream out;
            rewriteJson(c.text, options, out);
            EXPECT_EQ(out.str(), writeJson(readJson(c.text), options))
                << c.name << " pretty " << options.pretty << " sorted " << options.sortedKeys;
        }
    }
    for (const char* bad : {"{\"a\":[1,2]} x", "[1,", "{\"a\" 1}", "\"\xff\"", "1e400", ""}) {
        std::ostringstream out;
        EXPECT_THROW(rewriteJson(bad, {}, out), JsonError) << bad;
        EXPECT_EQ(out.str(), "") << bad;
    }
}

// The outer object's scalar members come back, the last given counting; containers stand as null.
TEST(JsonTest, RewritingReturnsTheOuterScalars) {
    std::ostringstream out;
    Json outer = rewriteJson(R"({"ok":false,"n":{"ok":true},"list":[1],"ok":true,"s":"x"})", {}, out);
    EXPECT_EQ(writeJson(outer), R"({"ok":true,"n":null,"list":null,"s":"x"})");
    EXPECT_EQ(rewriteJson(R"([{"ok":true}])", {}, out), Json::object());
}

// Escaping DEL and the C1 controls leaves every other character, the next one included, as it is.
TEST(JsonTest, EscapesTerminalControlsWhenAsked) {
    Json j = Json::array({"a\x7f"
                          "b",
                          "\xc2\x80\xc2\x9f\xc2\xa0\xc3\x85", "\xc2\x9b[2J"});
    EXPECT_EQ(writeJson(j, {.escapeControls = true}),
              "[\"a\\u007fb\",\"\\u0080\\u009f\xc2\xa0\xc3\x85\",\"\\u009b[2J\"]");
    EXPECT_EQ(writeJson(j), "[\"a\x7f"
                            "b\",\"\xc2\x80\xc2\x9f\xc2\xa0\xc3\x85\",\"\xc2\x9b[2J\"]");
}
