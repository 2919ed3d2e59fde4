// Chart values written by their format specifiers as the charts' readers expect them.
#include "engine/text/NumberFormat.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// A refused specifier is compared as "none", which equals no expected text, so it fails with its
// specifier printed. The value 2.5 under "d" must give "3", so a half is not rounded to the even
// neighbour 2.
TEST(NumberFormat, WritesValuesAsTheirSpecifiersAsk) {
    struct Case {
        double value;
        const char* spec;
        const char* text;
    } cases[] = {
        {700000, ",", "700,000"},
        {1234.5, ",", "1,234.5"},
        {0.35, ",", "0.35"},
        {-1234567, ",", "-1,234,567"},
        {1234.5, "$,.2f", "$1,234.50"},
        {700000, "$0,0", "$700,000"},
        {0.351, ".1%", "35.1%"},
        {0.35, "$.1%", "$35.0%"},
        {3.14159, ".2f", "3.14"},
        {2.5, "d", "3"},
        {1500, ".2s", "1.5k"},
        {1234, ".2e", "1.23e+3"},
        {42, "+", "+42"},
        {-42, "(,", "(42)"},
        {5, "04d", "0005"},
        {0.5, ".3~f", "0.5"},
        {120, "", "120"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.value, c.spec).value_or("none"), c.text) << c.spec;
}

// The value 1 is formattable, so an empty result can only come from the specifier. "$0,0" is
// accepted above, yet "0,0.00" must be refused.
TEST(NumberFormat, RefusesWhatIsNoSpecifier) {
    for (const char* spec : {"abc", ".f", ",,", "$q", "0,0.00"}) EXPECT_FALSE(formatNumber(1, spec)) << spec;
}

} // namespace
} // namespace tarlo
