#include "engine/text/Json.h"

#include <gtest/gtest.h>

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
