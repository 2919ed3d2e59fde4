/*
 * Checks the strict JSON readers and the helpers that read and write object fields. A value of the
 * wrong type, or one outside the range of its target, throws JsonError and is never converted
 * quietly.
 */
#include "engine/model/JsonCoding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarlo;

TEST(JsonCodingTest, StrictScalars) {
    struct Case {
        const char* name;
        const char* json;
        bool isInt;
        bool isDouble;
    };
    // A float counts as an integer only without a fraction, so 3.0 passes and 3.5 fails. The value
    // in beyondInt64 is above INT64_MAX: too large for int64_t, yet fine as a double.
    const Case cases[] = {
        {"integer", "3", true, true},
        {"integralFloat", "3.0", true, true},
        {"fraction", "3.5", false, true},
        {"negative", "-7", true, true},
        {"beyondInt64", "18446744073709551615", false, true},
        {"string", "\"3\"", false, false},
        {"bool", "true", false, false},
        {"null", "null", false, false},
        {"array", "[3]", false, false},
    };
    for (const auto& c : cases) {
        Json j = readJson(c.json);
        if (c.isInt)
            EXPECT_NO_THROW(decodeJson<int64_t>(j)) << c.name;
        else
            EXPECT_THROW(decodeJson<int64_t>(j), JsonError) << c.name;
        if (c.isDouble)
            EXPECT_NO_THROW(decodeJson<double>(j)) << c.name;
        else
            EXPECT_THROW(decodeJson<double>(j), JsonError) << c.name;
    }
    EXPECT_EQ(decodeJson<int64_t>(readJson("-9223372036854775808")), INT64_MIN);
    // Built directly, because JSON text has no way to write NaN.
    EXPECT_THROW(decodeJson<double>(Json(std::nan(""))), JsonError);
    EXPECT_THROW(decodeJson<std::string>(Json(1)), JsonError);
    EXPECT_THROW(decodeJson<bool>(Json(1)), JsonError);
}

TEST(JsonCodingTest, FieldsKeepOrderAndSkipAbsentValues) {
    Json j; // a null value becomes an object on the first write
    setField(j, "b", std::string("x"));
    setOptionalField(j, "skipped", std::optional<std::string>());
    // An optional NaN is skipped like an unset value, whereas setField below throws for it.
    setOptionalField(j, "nan", std::optional<double>(std::nan("")));
    setOptionalField(j, "a", std::optional<int64_t>(2));
    setField(j, "list", std::vector<double>{1, 2.5});
    // Compares exact text, so keys must keep the order of writing: b comes before a.
    EXPECT_EQ(writeJson(j), R"({"b":"x","a":2,"list":[1,2.5]})");
    EXPECT_THROW(setField(j, "bad", std::nan("")), JsonError);

    EXPECT_EQ(requiredField<std::string>(j, "b"), "x");
    EXPECT_THROW(requiredField<std::string>(j, "missing"), JsonError);
    EXPECT_EQ(optionalField<int64_t>(j, "a"), 2);
    EXPECT_EQ(optionalField<int64_t>(j, "missing"), std::nullopt);
    EXPECT_THROW(optionalField<int64_t>(j, "b"), JsonError); // present but mistyped still fails
}
