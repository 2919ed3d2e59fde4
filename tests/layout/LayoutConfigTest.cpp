/*
 * Checks how LayoutConfig is written to JSON, read back and compared. Reading is strict about
 * missing or mistyped keys but lenient about unknown ones.
 */
#include "engine/layout/records/LayoutConfig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarlo {
namespace {

TEST(LayoutConfig, DefaultsRoundTripThroughJson) {
    Json j = LayoutConfig::defaults();
    // The exact count makes this test fail when a field is added to or dropped from the JSON.
    EXPECT_EQ(j.size(), 55u);
    EXPECT_EQ(j.at("layerGapBase"), 134);
    EXPECT_EQ(j.at("treemapHeight"), 320);
    EXPECT_EQ(j.at("edgeLabelMaxWidth"), 209);
    EXPECT_EQ(j.at("ganttPixelsPerDay"), 28);
    EXPECT_EQ(readJson(writeJson(j)).get<LayoutConfig>(), LayoutConfig::defaults());
}

TEST(LayoutConfig, EveryKeyIsRequired) {
    Json full = LayoutConfig::defaults();
    for (const auto& [key, value] : full.items()) {
        // Each round damages a fresh copy, so a throw can only come from the one key named in the
        // message.
        Json missing = full;
        missing.erase(key);
        EXPECT_THROW(missing.get<LayoutConfig>(), JsonError) << key;
        Json mistyped = full;
        // A number inside a string must not be converted.
        mistyped[key] = "12";
        EXPECT_THROW(mistyped.get<LayoutConfig>(), JsonError) << key;
    }
}

TEST(LayoutConfig, ExtraKeysAreDroppedAndNumbersKept) {
    Json j = LayoutConfig::defaults();
    j["extra"] = 1;
    // A negative fraction comes through as it is: reading does not clamp or round.
    j["canvasPad"] = -3.5;
    LayoutConfig c = j.get<LayoutConfig>();
    EXPECT_EQ(c.canvasPad, -3.5);
    Json again = c;
    EXPECT_FALSE(again.contains("extra"));
}

TEST(LayoutConfig, EqualityIsFieldByField) {
    LayoutConfig a, b;
    b.treemapWidth = 461;
    EXPECT_NE(a, b);
    b.treemapWidth = 460;
    EXPECT_EQ(a, b);
    // Fields compare as doubles, not as bytes: the two zeros are equal, and a NaN makes a config
    // unequal even to itself.
    a.unitGap = -0.0;
    b.unitGap = 0.0;
    EXPECT_EQ(a, b);
    a.seqNoteGap = std::nan("");
    EXPECT_NE(a, a);
}

} // namespace
} // namespace tarlo
