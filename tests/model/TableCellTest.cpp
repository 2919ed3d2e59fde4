/*
 * Checks how the text of a table cell is read as a number, a date or a task checkbox, and what is
 * built on those readings: numeric sorting, the type inferred for a column and rule matching. The
 * tests mostly walk tables of named cases and stream the name into the failure message, so a
 * failing row can be found from the output. An empty optional means the cell is not of the kind
 * asked for, so rejected cells sit beside accepted ones. The final test covers the hash of a cell
 * override.
 */
#include "engine/model/Table.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarlo;

namespace {

// Goes through sys_days so that the expected date comes from the standard calendar conversion and
// not from the string parsing under test. Pass only real calendar dates, since nothing here checks
// the three numbers.
Date day(int y, unsigned m, unsigned d) {
    return Date::fromDay(
        std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}});
}

} // namespace

TEST(TableCellTest, Numbers) {
    struct Case {
        const char* name;
        const char* cell;
        std::optional<double> expected;
    };
    // Order matters among the leading marks: a sign may follow a currency symbol, so "$-5" is -5,
    // but "-$5" is no number. Commas are dropped without checking the grouping, which is why "1,2"
    // gives 12. A percent sign does not scale the value, and only one is accepted.
    const Case cases[] = {
        {"moneyWithSpaces", "  $1,234.50 ", 1234.5},
        {"euroThenSpace", "\u20AC 12", 12},
        {"percent", "45%", 45},
        {"percentNotDivided", "12.5%", 12.5},
        {"plus", "+3", 3},
        {"exponent", "1e3", 1000},
        {"minus", "-5", -5},
        {"signAfterMoney", "$-5", -5},
        {"manySigns", "$\u00A3\u00A57", 7},
        {"thousands", "1,234,567", 1234567},
        {"commaInside", "1,2", 12},
        {"moneyAfterMinus", "-$5", std::nullopt},
        {"parentheses", "(5)", std::nullopt},
        {"onlyPercent", "%", std::nullopt},
        {"onlyDollar", "$", std::nullopt},
        {"onlyComma", ",", std::nullopt},
        {"empty", "", std::nullopt},
        {"words", "12 apples", std::nullopt},
        {"twoPercents", "12%%", std::nullopt},
        {"signAfterDroppedPlus", "++3", 3},
        // Not finite: no number, so sorting and rule comparisons stay consistent.
        {"infinity", "inf", std::nullopt},
        {"nan", "NaN", std::nullopt},
        {"overflow", "1e400", std::nullopt},
    };
    // The expected values are exactly representable as doubles, so comparing the optionals with
    // plain equality is enough and no tolerance is needed.
    for (const auto& c : cases) EXPECT_EQ(tableCellNumber(c.cell), c.expected) << c.name;
}

TEST(TableCellTest, NumericSortIsAStrictWeakOrder) {
    // Sorting by number with non-numbers last must not misbehave on cells like "nan".
    std::vector<std::string> cells = {"3", "nan", "1", "inf", "x", "-inf", "2", "NaN"};
    // If "nan" were read as a NaN value, it would compare as equivalent to both 1 and 3 while 1
    // still sorts before 3. That breaks the ordering std::stable_sort requires, and its behaviour
    // would then be undefined.
    auto key = [](const std::string& c) { return tableCellNumber(c); };
    std::stable_sort(cells.begin(), cells.end(), [&](const auto& a, const auto& b) {
        auto x = key(a), y = key(b);
        if (x && y) return *x < *y;
        // A number goes before a non-number, and two non-numbers count as equal. The sort is
        // stable, so "nan", "inf", "x", "-inf" and "NaN" keep their input order behind 1, 2 and 3.
        return x.has_value() && !y.has_value();
    });
    EXPECT_EQ(cells, (std::vector<std::string>{"1", "2", "3", "nan", "inf", "x", "-inf", "NaN"}));
}

TEST(TableCellTest, Dates) {
    struct Case {
        const char* name;
        const char* cell;
        std::optional<Date> expected;
    };
    // A day that does not exist is rejected instead of being carried over: "2023-02-30" must not
    // turn into 2 March. Both separators work, but one cell cannot mix them, and month and day
    // need two digits each.
    const Case cases[] = {
        {"leapDay", "2024-02-29", day(2024, 2, 29)},     {"notLeap", "2023-02-29", std::nullopt},
        {"slashes", "2024/02/05", day(2024, 2, 5)},      {"trimmed", "  2024-02-05\t", day(2024, 2, 5)},
        {"fourPieces", "2024-02-05-01", std::nullopt},   {"shortYear", "24-02-05", std::nullopt},
        {"unpadded", "2024-3-7", std::nullopt},          {"dayFirst", "07/03/2024", std::nullopt},
        {"withTime", "2024-03-07T10:00", std::nullopt},  {"monthThirteen", "2024-13-01", std::nullopt},
        {"monthZero", "2024-00-10", std::nullopt},       {"rollOver", "2023-02-30", std::nullopt},
        {"mixedSeparators", "2024-02/05", std::nullopt}, {"yearZero", "0000-01-01", std::nullopt},
        {"letters", "abcd-ef-gh", std::nullopt},         {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tableCellDate(c.cell), c.expected) << c.name;
    // Pins the epoch: 2001-01-01 is second 0, and the next day is 24 * 60 * 60 = 86400.
    EXPECT_EQ(tableCellDate("2001-01-01")->secondsSinceReferenceDate, 0);
    EXPECT_EQ(tableCellDate("2001-01-02")->secondsSinceReferenceDate, 86400);
}

TEST(TableCellTest, ColumnTypes) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        // Zero-based index, which may lie past the end of some rows or of all of them.
        size_t column;
        Rows rows;
        ColumnType expected;
    };
    // Blank cells and rows too short to have the column have no say in the type. The remaining
    // cells must all agree, and if none remain the column is text.
    const Case cases[] = {
        {"numbers", 0, {{"1"}, {"2.5"}, {"$3"}}, ColumnType::number},
        {"datesWithEmpty", 1, {{"a", "2024-01-01"}, {"b", " "}, {"c", "2024-02-01"}}, ColumnType::date},
        {"numberAndDate", 0, {{"1"}, {"2024-01-01"}}, ColumnType::text},
        {"onlyEmpty", 0, {{""}, {"  "}}, ColumnType::text},
        {"beyondEveryRow", 3, {{"1"}, {"2"}}, ColumnType::text},
        {"shortRowsSkipped", 1, {{"x"}, {"x", "4"}}, ColumnType::number},
        {"oneWord", 0, {{"1"}, {"two"}}, ColumnType::text},
    };
    for (const auto& c : cases) EXPECT_EQ(inferColumnType(c.column, c.rows), c.expected) << c.name;
}

TEST(TableCellTest, RuleMatches) {
    using C = TableCellRule::Comparison;
    struct Case {
        const char* name;
        C comparison;
        const char* value;
        const char* cell;
        bool matches;
    };
    // Text comparisons ignore case, and equals trims the cell but not the rule's value, so "done "
    // cannot match "done". The numeric comparisons read both sides as cell numbers: "10%" is 10,
    // so 9.5 is less. If either side is no number, the rule does not match.
    const Case cases[] = {
        {"equalsTrimsCellIgnoresCase", C::equals, "done", "  Done ", true},
        {"equalsDoesNotTrimValue", C::equals, "done ", "done", false},
        {"equalsCanonical", C::equals, "caf\u00E9", "cafe\u0301", true},
        {"containsIgnoresCase", C::contains, "err", "Server ERROR", true},
        {"containsMissing", C::contains, "warn", "Server ERROR", false},
        {"greaterMoney", C::greaterThan, "200", "$250", true},
        {"greaterThousands", C::greaterThan, "200", "1,000", true},
        {"greaterNotNumber", C::greaterThan, "200", "250 ms", false},
        {"greaterEqual", C::greaterThan, "200", "200", false},
        {"lessThan", C::lessThan, "10%", "9.5", true},
        {"valueNotNumber", C::lessThan, "ten", "9", false},
    };
    for (const auto& c : cases) {
        TableCellRule rule{"h", c.comparison, c.value, "red"};
        EXPECT_EQ(rule.matches(c.cell), c.matches) << c.name;
    }
}

TEST(TableCellTest, Checkboxes) {
    struct Case {
        const char* name;
        const char* cell;
        std::optional<TableTaskCheckbox> box;
    };
    // The brackets must hold exactly one mark, followed by the end of the cell or by whitespace
    // that separates the label. A no-break space does not count as that gap, so the last case has
    // no box.
    const Case cases[] = {
        {"checked", "[x] Ship it", TableTaskCheckbox{true, "Ship it"}},
        {"emptyBox", "[ ]", TableTaskCheckbox{false, ""}},
        {"upperWithTab", "[X]\tdone", TableTaskCheckbox{true, "done"}},
        {"indented", "  [ ]   a b ", TableTaskCheckbox{false, "a b"}},
        {"noSpaceAfter", "[x]done", std::nullopt},
        {"otherMark", "[y] a", std::nullopt},
        {"noOpen", "x] a", std::nullopt},
        {"wideInside", "[ x] a", std::nullopt},
        {"tooShort", "[]", std::nullopt},
        {"noBreakSpaceAfterIsNotLabelGap", "[x]\u00A0a", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TableTaskCheckbox::parse(c.cell), c.box) << c.name;
        // Must agree with parse on every case: no box gives an empty optional, which differs from
        // a box that is present and unchecked.
        EXPECT_EQ(TableTaskCheckbox::isCheckedIn(c.cell),
                  c.box ? std::optional(c.box->isChecked) : std::nullopt)
            << c.name;
    }

    struct SetCase {
        const char* name;
        bool checked;
        const char* cell;
        std::optional<std::string> expected;
    };
    // Just the mark is rewritten, always as a lower-case x or a space, and the indent and label
    // stay as they were. The ideographic space takes three bytes in UTF-8, so the position of the
    // mark cannot be assumed from a count of characters.
    const SetCase sets[] = {
        {"uncheckKeepsIndent", false, "  [X] a", "  [ ] a"},  {"check", true, "[ ] a", "[x] a"},
        {"upperBecomesLower", true, "[X] a", "[x] a"},        {"noBoxNoResult", true, "[x]a", std::nullopt},
        {"zsIndentKept", true, "\u3000[ ] b", "\u3000[x] b"},
    };
    for (const auto& c : sets)
        EXPECT_EQ(TableTaskCheckbox::setChecked(c.checked, c.cell), c.expected) << c.name;
    EXPECT_EQ(TableTaskCheckbox::toggled("[x] a"), "[ ] a");
    EXPECT_EQ(TableTaskCheckbox::toggled("[ ]"), "[x]");
    EXPECT_EQ(TableTaskCheckbox::toggled("nothing"), std::nullopt);
}

TEST(TableCellTest, OverrideHashFollowsEquality) {
    std::hash<TableCellOverride> h;
    EXPECT_EQ(h({1, 2, "red"}), h({1, 2, "red"}));
    // The standard does not promise different hashes for different values. This catches a hash
    // that mixes the first two fields symmetrically, which would make (1, 2) and (2, 1) collide.
    EXPECT_NE(h({1, 2, "red"}), h({2, 1, "red"}));
}
