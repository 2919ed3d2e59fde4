// Architecture services, renames carried into the companion block, journey scores, and the
// journey and timeline moves.

#include <gtest/gtest.h>

#include "engine/edit/JourneyEditor.h"
#include "engine/edit/TarloEdit.h"
#include "engine/edit/TimelineEditor.h"

using namespace tarlo;

namespace {

using Lines = std::vector<std::string>;

// The result is computed while the list of cases is built, so the table holds finished strings and
// the check is a plain comparison.
struct Case {
    const char* name;
    std::string result;
    std::string expected;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

std::string arch(std::string body) {
    return "```tarlo\narchitecture\n" + body + "```\n";
}

TEST(TarloEditArchitecture, MoveAndRelabel) {
    // An absent group takes the service out of its group. The label passed to a move matters only
    // when the service is undeclared and a line has to be added; with no group either, nothing is
    // added, whereas relabelling an undeclared service does add it. A rewritten line has its
    // spacing collapsed to single blanks. Text with a line break is refused and the document
    // returned unchanged, since it would add lines to the block or close its fence.
    check({
        {"regroup",
         TarloEdit::moveArchitectureService(arch("  service db Postgres in data\n"), 2, "db", "", "cache"),
         arch("  service db Postgres in cache\n")},
        {"ungroup",
         TarloEdit::moveArchitectureService(arch("  service db Postgres in data\n"), 2, "db", "",
                                            std::nullopt),
         arch("  service db Postgres\n")},
        {"into group",
         TarloEdit::moveArchitectureService(arch("service web Web Frontend\n"), 2, "web", "", "edge"),
         arch("service web Web Frontend in edge\n")},
        {"spacing normalised",
         TarloEdit::moveArchitectureService(arch("Node  api   API\n"), 2, "api", "", "core"),
         arch("Node api API in core\n")},
        {"later declaration wins",
         TarloEdit::moveArchitectureService(arch("service a A\nservice a B\n"), 2, "a", "", "g"),
         arch("service a A\nservice a B in g\n")},
        {"undeclared added", TarloEdit::moveArchitectureService(arch(""), 2, "cache", "Redis", "data"),
         arch("service cache Redis in data\n")},
        {"undeclared ungrouped",
         TarloEdit::moveArchitectureService(arch(""), 2, "cache", "Redis", std::nullopt), arch("")},
        {"relabel keeps group",
         TarloEdit::setArchitectureLabel(arch("service db Postgres in data\n"), 2, "db", "  Main  DB "),
         arch("service db Main DB in data\n")},
        {"relabel undeclared", TarloEdit::setArchitectureLabel(arch(""), 2, "q", "Queue"),
         arch("service q Queue\n")},
        {"relabel blank", TarloEdit::setArchitectureLabel(arch("service q Q\n"), 2, "q", "  "),
         arch("service q Q\n")},
        {"in read as group",
         TarloEdit::setArchitectureLabel(arch("service api Log in Page\n"), 2, "api", "Login"),
         arch("service api Login in Page\n")},
        {"label with line break",
         TarloEdit::setArchitectureLabel(arch("service q Q\n"), 2, "q", "A\nservice x"),
         arch("service q Q\n")},
        {"group with line break",
         TarloEdit::moveArchitectureService(arch("service q Q\n"), 2, "q", "", std::string("g\n```")),
         arch("service q Q\n")},
    });
}

// The second block refers to the period 2004 in several spellings, with different case and
// spacing, and once inside a list of periods.
const std::string timeline =
    "```mermaid\ntimeline\n  2002 : LinkedIn\n  2004 : Facebook : Flickr\n```\n\n```tarlo\n"
    "desc 2004: Growth\nhint 2004: [More](growth.md)\nnote over 2002, 2004: busy\n"
    "Style 2004\nDESC 2004 : other\ndesc  2004  : spaced\n```\n";

TEST(TarloEditRenames, CarriedIntoDirectives) {
    // Every directive naming 2004 must follow the rename. The rewritten lines lose their extra
    // blanks, and Style becomes lower case while DESC keeps its capitals.
    std::string expected =
        "```mermaid\ntimeline\n  2002 : LinkedIn\n  2005 : Facebook : Flickr\n```\n\n```tarlo\n"
        "desc 2005: Growth\nhint 2005: [More](growth.md)\nnote over 2002, 2005: busy\n"
        "style 2005\nDESC 2005: other\ndesc 2005: spaced\n```\n";
    // The style line belongs to the step Go, with home as the rest of the line. Renaming Lunch to
    // Go home would make that line match the longer label, so the rename is refused.
    const std::string journey =
        "```mermaid\njourney\n  Go: 5: Me\n  Lunch: 3: Me\n```\n```tarlo\nstyle Go home fill:red\n```\n";
    // Both step labels are prefixes of the text after the keyword. The style belongs to the longer
    // one, so renaming Make leaves it alone and renaming Make tea carries it along.
    const std::string prefixes =
        "```mermaid\njourney\n  Make: 1\n  Make tea: 2\n```\n```tarlo\nstyle Make tea fill:green\n```\n";
    // Indexes count from 0, so 1 is the period 2004 and 2 is already out of range. A refused
    // rename returns the whole text unchanged. A colon is refused because it separates the fields
    // of a line, and a taken label because directives find their period by label.
    check({
        {"period renamed everywhere", TarloEdit::renameTimelinePeriod(timeline, 2, 1, " 2005 "), expected},
        {"blank", TarloEdit::renameTimelinePeriod(timeline, 2, 1, "  "), timeline},
        {"same label", TarloEdit::renameTimelinePeriod(timeline, 2, 1, "2004"), timeline},
        {"taken label", TarloEdit::renameTimelinePeriod(timeline, 2, 1, "2002"), timeline},
        {"colon", TarloEdit::renameTimelinePeriod(timeline, 2, 1, "20:05"), timeline},
        {"line break", TarloEdit::renameTimelinePeriod(timeline, 2, 1, "2005\n```"), timeline},
        {"index out of range", TarloEdit::renameTimelinePeriod(timeline, 2, 2, "2005"), timeline},
        {"style would move", TarloEdit::renameJourneyStep(journey, 2, 1, "Go home"), journey},
        {"longest prefix wins", TarloEdit::renameJourneyStep(prefixes, 2, 1, "Brew"),
         "```mermaid\njourney\n  Make: 1\n  Brew: 2\n```\n```tarlo\nstyle Brew fill:green\n```\n"},
        {"shorter label leaves it", TarloEdit::renameJourneyStep(prefixes, 2, 0, "Cook"),
         "```mermaid\njourney\n  Cook: 1\n  Make tea: 2\n```\n```tarlo\nstyle Make tea fill:green\n```\n"},
    });
}

TEST(TarloEditRenames, JourneyScore) {
    // The occurrence counts from 0 among the steps that share the label, so 1 selects the second
    // Coffee line.
    auto score = [](std::string line, int64_t value, std::string label, int64_t occurrence = 0) {
        return TarloEdit::setJourneyScore("```mermaid\njourney\n" + line + "\n```", 2, label, occurrence,
                                          value);
    };
    auto doc = [](std::string line) { return "```mermaid\njourney\n" + line + "\n```"; };
    // Scores are held to 0 to 7: 9 becomes 7 and -2 becomes 0. Only the score field is replaced,
    // so indentation, actors and the blanks around the colons stay. A line with no score field
    // gets one appended.
    check({
        {"indented", score("    Make tea: 5: Me", 3, "Make tea"), doc("    Make tea: 3: Me")},
        {"clamped high", score("Go upstairs :2 : Me, Cat", 9, "Go upstairs"),
         doc("Go upstairs :7 : Me, Cat")},
        {"clamped low", score("Go: 2", -2, "Go"), doc("Go: 0")},
        {"no colon", score("Sit down", 4, "Sit down"), doc("Sit down: 4")},
        {"empty field", score("Wait::Me", 1, "Wait"), doc("Wait:1:Me")},
        {"blank field", score("Wait:  :Me", 1, "Wait"), doc("Wait:  1  :Me")},
        {"second occurrence", score("Coffee: 1\nCoffee: 2", 5, "Coffee", 1), doc("Coffee: 1\nCoffee: 5")},
        {"missing occurrence", score("Coffee: 1\nCoffee: 2", 5, "Coffee", 2), doc("Coffee: 1\nCoffee: 2")},
    });
}

// The target is a gap counted before the step is taken out: gap 0 is before the first step and gap
// 3 after the last of three. Moving A from 0 to 2 therefore puts it between B and C, not after C.
// The gaps on either side of the step leave it where it is and give no result, as do indexes out
// of range.
TEST(LineListMoves, JourneySteps) {
    const Lines plain = {"journey", "A: 1", "B: 1", "C: 1"};
    const Lines sections = {"journey", "section S1", "A: 1", "B: 1", "section S2", "C: 1"};
    struct MoveCase {
        const char* name;
        // Held by reference, so the two line lists above must outlive the cases.
        const Lines& lines;
        int64_t from, to;
        std::optional<Lines> expected;
    };
    // Section lines are not counted but decide where a step lands. Gap 2 is just before C, so the
    // step goes below the S2 heading rather than to the end of S1. Moving C away leaves its
    // section in place and empty.
    const MoveCase cases[] = {
        {"0 to 2", plain, 0, 2, Lines{"journey", "B: 1", "A: 1", "C: 1"}},
        {"0 to end", plain, 0, 3, Lines{"journey", "B: 1", "C: 1", "A: 1"}},
        {"2 to 0", plain, 2, 0, Lines{"journey", "C: 1", "A: 1", "B: 1"}},
        {"same place", plain, 0, 0, std::nullopt},
        {"next place", plain, 0, 1, std::nullopt},
        {"negative", plain, -1, 1, std::nullopt},
        {"from past end", plain, 3, 0, std::nullopt},
        {"to past end", plain, 0, 4, std::nullopt},
        {"into next section", sections, 0, 2,
         Lines{"journey", "section S1", "B: 1", "section S2", "A: 1", "C: 1"}},
        {"into first section", sections, 2, 0,
         Lines{"journey", "section S1", "C: 1", "A: 1", "B: 1", "section S2"}},
        {"to the end", sections, 1, 3, Lines{"journey", "section S1", "A: 1", "section S2", "C: 1", "B: 1"}},
    };
    for (const MoveCase& c : cases)
        EXPECT_EQ(JourneyEditor::moveStep(c.from, c.to, c.lines), c.expected) << c.name;
    // A bare title is a step, while title followed by text is not. The kind line, the comment and
    // a line with an empty label give no step either.
    EXPECT_EQ(JourneyEditor::stepLabels({"journey", "title", "%% x", ": y", "title T"}), Lines{"title"});
}

TEST(LineListMoves, TimelinePeriods) {
    const Lines lines = {"timeline", "2002 : LinkedIn", "", ": Friendster", "", "2004 : Facebook"};
    // A period moves with its continuation lines: the block runs from 2002 to Friendster and
    // includes the blank line between them. The blank line after the block is not part of it and
    // stays behind, ahead of 2004.
    EXPECT_EQ(TimelineEditor::movePeriod(0, 2, lines),
              (Lines{"timeline", "", "2004 : Facebook", "2002 : LinkedIn", "", ": Friendster"}));
    // A line that starts with a colon, even after blanks, continues a period and yields no label.
    // A label without events still counts.
    EXPECT_EQ(TimelineEditor::periodLabels({"timeline", " : x", "2002", ":: a : b"}), Lines{"2002"});
    EXPECT_EQ(TimelineEditor::renamePeriod(0, "1999", lines).value_or(Lines{})[1], "1999 : LinkedIn");
}

} // namespace
