#include "engine/text/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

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
    auto started = std::chrono::steady_clock::now();
    Json j = readJson(text);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(j.size(), 200000u);
    EXPECT_EQ(j.begin().key(), "m0");
    EXPECT_EQ(j["m199999"], 199999);
    EXPECT_LT(seconds, 3.0);
}
