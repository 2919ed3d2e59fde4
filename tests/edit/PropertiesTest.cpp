// Properties over random documents (fixed seed): edits that do not apply return the input byte
// for byte, endings are kept, lines outside the edit stay, inverse edits restore the text, and
// what is written reads back through the scanner.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/edit/GanttEditor.h"
#include "engine/edit/JourneyEditor.h"
#include "engine/edit/TarloEdit.h"
#include "engine/edit/TimelineEditor.h"
#include "engine/parse/GanttParser.h"
#include "engine/parse/JourneyParser.h"
#include "engine/parse/MarkdownScanner.h"
#include "engine/parse/TimelineParser.h"

using namespace tarlo;

namespace {

// A random document with the places where it can be edited. Both vectors hold 1-based line
// numbers, the form that the edit calls and bodyStartLine use, so tests pass them on unchanged.
struct Generated {
    std::string text;
    std::vector<int64_t> flowcharts; // body start lines
    std::vector<int64_t> tables;     // header lines
};

// Builds documents from prose, flowcharts, tables and foreign code blocks. Choices are drawn in
// sequence from rng_, so adding or reordering a draw changes what follows for the same seed. A
// seed repeats a run only with the same standard library, because the distributions' output is
// implementation-defined.
class Generator {
  public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. n must be at least 1, since a distribution whose upper bound lies below
    // its lower one is undefined.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double number() { return std::uniform_real_distribution<double>(-500, 500)(rng_); }

    Generated document(const std::string& ending) {
        Generated out;
        std::vector<std::string> lines;
        int blocks = 1 + pick(5);
        for (int b = 0; b < blocks; ++b) {
            for (int p = pick(3); p > 0; --p) lines.push_back(prose());
            lines.emplace_back();
            switch (pick(3)) {
            case 0:
                // The second spelling, with a space before a capitalised word and one after it,
                // must be recognised as a diagram too, or the lookup by body line fails.
                lines.push_back(pick(2) ? "```mermaid" : "``` Mermaid ");
                lines.emplace_back("flowchart TD");
                // The diagram's first body line was just pushed, so the size is its own 1-based
                // number: a blank line, the fence and this line give 3.
                out.flowcharts.push_back(static_cast<int64_t>(lines.size()));
                lines.emplace_back("  A --> B");
                // Multi-byte characters catch edits that confuse byte offsets with character
                // counts.
                lines.emplace_back("  B --> C[\"Ünïcödé ✓\"]");
                lines.emplace_back("```");
                companion(lines, false);
                break;
            case 1:
                // Taken before the header is pushed, hence the + 1.
                out.tables.push_back(static_cast<int64_t>(lines.size()) + 1);
                lines.emplace_back("| Name | Qty |");
                lines.emplace_back("|:--|--:|");
                // One to four rows, whose second cell holds a no-break space and so looks blank
                // without being empty.
                for (int r = 1 + pick(4); r > 0; --r)
                    lines.push_back("| r" + std::to_string(pick(9)) + " | \u00a0 |");
                companion(lines, true);
                break;
            default:
                lines.emplace_back("```js");
                // The "|" stands inside a foreign fence, so this is no table and is not recorded
                // as one.
                lines.emplace_back("let a = 1 | 2;");
                lines.emplace_back("```");
            }
            lines.emplace_back();
        }
        // The ending goes between lines. As the last line is empty, the text already ends with a
        // line break, and the coin toss below may add a second one.
        for (size_t i = 0; i < lines.size(); ++i) out.text += (i ? ending : "") + lines[i];
        if (pick(2)) out.text += ending;
        return out;
    }

  private:
    // No word holds a "|" or a fence, so prose cannot turn into a table or a code block and upset
    // the recorded line numbers.
    std::string prose() {
        static const char* words[] = {"alpha", "beta", "gamma", "δέλτα", "<!-- x -->", "![i](a.png)"};
        return std::string(words[pick(6)]) + " " + words[pick(6)];
    }

    // Half the time the diagram gets no tarlo block, so edits must both create one and extend an
    // existing one.
    void companion(std::vector<std::string>& lines, bool table) {
        if (pick(2)) return;
        lines.emplace_back();
        lines.emplace_back("```tarlo");
        // The cell style is spelt just as the editor writes it. Renumbering respells a line, so
        // another spelling would not come back byte for byte after an insert and a delete. The
        // position belongs to A, while the tests move B, so it has to survive.
        lines.emplace_back(table ? "cellstyle @1,2: red" : "pos A x=1 y=2");
        if (pick(2)) lines.emplace_back("# kept");
        lines.emplace_back("```");
    }

    std::mt19937 rng_;
};

std::vector<std::string> linesOf(const std::string& text) {
    SourceLines source(text);
    return {source.lines.begin(), source.lines.end()};
}

// One carriage return anywhere in the input means that each line feed in the output needs one
// before it; without any, none may have one. A text that mixes endings cannot be checked this way.
bool endingsKept(const std::string& before, const std::string& after) {
    bool crlf = before.find('\r') != std::string::npos;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != '\n') continue;
        if (crlf != (i > 0 && after[i - 1] == '\r')) return false;
    }
    return true;
}

// Finds a diagram by its 1-based body line; for a pipe table that is the header line. Returns a
// copy, because the parsed document does not outlive the call.
std::optional<Diagram> diagramAt(const std::string& text, int64_t bodyStartLine) {
    for (const DocBlock& block : MarkdownScanner::parse(text).blocks)
        if (block.diagram() && block.diagram()->bodyStartLine == bodyStartLine) return *block.diagram();
    return std::nullopt;
}

TEST(EditProperties, DirectiveRoundTripsAndReadBack) {
    Generator gen(20261213);
    for (int round = 0; round < 300; ++round) {
        std::string ending = round % 2 ? "\r\n" : "\n";
        Generated doc = gen.document(ending);
        const std::string& text = doc.text;
        SCOPED_TRACE(text);
        for (int64_t body : doc.flowcharts) {
            double x = gen.number(), y = gen.number();
            std::string written = TarloEdit::setNodePosition(text, body, "B", x, y);
            ASSERT_TRUE(endingsKept(text, written));
            // Lines up to the diagram's end are untouched.
            auto before = linesOf(text), after = linesOf(written);
            // The body is the flowchart line and two edges, and then comes the closing fence: body
            // + 3 lines from the top reach just past that fence.
            ASSERT_TRUE(std::equal(before.begin(), before.begin() + body + 3, after.begin()));
            std::optional<Diagram> diagram = diagramAt(written, body);
            ASSERT_TRUE(diagram);
            auto node = std::find_if(diagram->nodes.begin(), diagram->nodes.end(),
                                     [](const Node& n) { return n.id == "B"; });
            ASSERT_NE(node, diagram->nodes.end());
            ASSERT_TRUE(node->position);
            // Half of 0.01, the largest error when a coordinate is rounded to two decimals.
            EXPECT_NEAR(node->position->x, x, 0.005);
            EXPECT_NEAR(node->position->y, y, 0.005);
            // Removal must also take away a tarlo block that the edit had to create, or the text
            // would not match.
            EXPECT_EQ(TarloEdit::removeNodePosition(written, body, "B"), text);

            std::string carded = TarloEdit::setCardPosition(text, body, x, y);
            std::optional<Diagram> card = diagramAt(carded, body);
            ASSERT_TRUE(card && card->cardPosition);
            EXPECT_NEAR(card->cardPosition->x, x, 0.005);
            EXPECT_EQ(TarloEdit::removeCardPosition(carded, body), text);

            // Dividing by 1000 gives values from -0.5 to 0.5, so about half of them are negative
            // and must read back as 0: x = -200 gives -0.2, which is clamped.
            std::string labelled = TarloEdit::setEdgeLabelPosition(text, body, "A", "B", x / 1000);
            std::optional<Diagram> edged = diagramAt(labelled, body);
            ASSERT_TRUE(edged && !edged->edges.empty() && edged->edges[0].labelT);
            EXPECT_NEAR(*edged->edges[0].labelT, std::clamp(x / 1000, 0.0, 1.0), 0.0005);
        }
        for (int64_t header : doc.tables) {
            // The index is 0 to 2, but a table may have one row. Index 2 is then past the end and
            // returns the input, hence the comparison below.
            std::string inserted = TarloEdit::insertTableRow(text, header, gen.pick(3), 2);
            ASSERT_TRUE(endingsKept(text, inserted));
            if (inserted != text) {
                // Finds the new row as the first line that differs, starting below the separator
                // at 0-based index header + 1. The inserted row is blank and generated rows are
                // not, so the two cannot be confused.
                int64_t row = 0;
                auto a = linesOf(text), b = linesOf(inserted);
                while (static_cast<size_t>(header + 1 + row) < a.size() &&
                       a[static_cast<size_t>(header + 1 + row)] == b[static_cast<size_t>(header + 1 + row)])
                    ++row;
                EXPECT_EQ(TarloEdit::deleteTableRow(inserted, header, row), text);
            }
            // The sum lies between 1 and 1001, so the width is positive.
            std::string widths = TarloEdit::setTableColumnWidths(text, header, {gen.number() + 501, 80});
            std::optional<Diagram> table = diagramAt(widths, header);
            ASSERT_TRUE(table && table->table) << widths;
        }
        // Edits that do not apply give the input back byte for byte, mixed endings included.
        std::string mixed = text + "tail\r\nend\n";
        auto all = linesOf(text);
        // Runs from -1 to two above the highest index of a line, so numbers before the first line
        // and past the last are tried as well.
        int64_t anywhere = gen.pick(static_cast<int>(all.size()) + 3) - 1;
        // Any line holding "|" may start a fenceless table.
        bool isDiagram = std::count(doc.flowcharts.begin(), doc.flowcharts.end(), anywhere) > 0 ||
                         (anywhere >= 1 && static_cast<size_t>(anywhere) <= all.size() &&
                          all[static_cast<size_t>(anywhere - 1)].find('|') != std::string::npos);
        if (!isDiagram) {
            EXPECT_EQ(TarloEdit::setNodePosition(mixed, anywhere, "A", 1, 1), mixed);
            EXPECT_EQ(TarloEdit::setCardPosition(mixed, anywhere, 1, 1), mixed);
        }
        // These hold on any line, even a real diagram's: no document has a node or point called
        // "nobody", no table has 100 rows, and a coordinate that is not a number is refused.
        EXPECT_EQ(TarloEdit::removeNodePosition(mixed, anywhere, "nobody"), mixed);
        EXPECT_EQ(TarloEdit::setTableCell(mixed, anywhere, 99, 0, "v"), mixed);
        EXPECT_EQ(TarloEdit::moveQuadrantPoint(mixed, anywhere, "nobody", 1, 1), mixed);
        EXPECT_EQ(TarloEdit::setNodePosition(mixed, anywhere, "A", NAN, 1), mixed);
    }
}

// The line pools mix valid entries with near misses such as a missing title, a bare colon or a
// comment, in random order. Editors find an item by its place among the lines they recognise, so
// if an editor and a parser disagreed on one line, a later index would address the wrong item.
TEST(EditProperties, MovesInvertAndLocatorsAgreeWithParsers) {
    Generator gen(7);
    static const char* journeyLines[] = {"journey",  "title Trip", "section S", "Go: 3: Me",
                                         "Lunch :5", "%% c",       "",          ": none",
                                         "title",    "Wait",       "Ünï: 1"};
    static const char* timelineLines[] = {"timeline", "title T", "section A", "2002 : x", ": y",  "",
                                          "2004",     "%% c",    "  : z : w", "::",       "title"};
    static const char* ganttLines[] = {"gantt",
                                       "dateFormat YYYY-MM-DD",
                                       "section S",
                                       "A :a1, 2024-01-01, 3d",
                                       "B :after a1, 2d",
                                       "%% c",
                                       "title X",
                                       "todayMarker off",
                                       "C :",
                                       ": no title",
                                       "D :2024-02-01, 2024-02-03"};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> journey, timeline, gantt;
        // Adds 1 to 12 lines to each body.
        for (int k = gen.pick(12); k >= 0; --k) {
            journey.emplace_back(journeyLines[gen.pick(11)]);
            timeline.emplace_back(timelineLines[gen.pick(11)]);
            gantt.emplace_back(ganttLines[gen.pick(11)]);
        }
        EXPECT_EQ(JourneyEditor::stepLineIndices(journey).size(),
                  JourneyParser::parse(journey).journey->steps.size());
        EXPECT_EQ(TimelineEditor::periodLabels(timeline).size(),
                  TimelineParser::parse(timeline).timeline->periods.size());
        Diagram parsed = GanttParser::parse(gantt);
        size_t taskLines = 0;
        // has_value() adds 1 for a line the editor takes for a task and 0 otherwise.
        for (const std::string& line : gantt) taskLines += GanttEditor::taskTitle(line).has_value();
        EXPECT_EQ(taskLines, parsed.tasks.size());

        // With nothing between the steps, a move and its inverse give the original.
        std::vector<std::string> steps = {"journey"};
        for (size_t index : JourneyEditor::stepLineIndices(journey)) steps.push_back(journey[index]);
        auto n = static_cast<int64_t>(steps.size()) - 1;
        if (n >= 2) {
            // from names a step, 0 to n - 1, while to names a gap before a step, 0 to n, where n
            // is the end. The check for two steps also keeps pick's argument valid.
            int64_t from = gen.pick(static_cast<int>(n)), to = gen.pick(static_cast<int>(n) + 1);
            if (auto moved = JourneyEditor::moveStep(from, to, steps)) {
                // Gaps are counted before the step is taken out. Moving step 0 of a, b, c to gap 2
                // gives b, a, c, so the step is now at 2 - 1 and goes back to gap 0. Moving step 2
                // to gap 0 gives c, a, b, and the way back is to gap 2 + 1.
                auto back = to > from ? JourneyEditor::moveStep(to - 1, from, *moved)
                                      : JourneyEditor::moveStep(to, from + 1, *moved);
                EXPECT_EQ(back, steps);
            }
        }
        if (!parsed.tasks.empty()) {
            const GanttTask& task = parsed.tasks[0];
            // Shifts by -20 to 19 days, zero included.
            int64_t days = gen.pick(40) - 20;
            if (auto moved = GanttEditor::moveTask(task.title, 0, days, gantt)) {
                Diagram again = GanttParser::parse(*moved);
                ASSERT_FALSE(again.tasks.empty());
                // Day numbers count from the earliest date, so compare the task against its peers.
                EXPECT_EQ(again.tasks[0].endDay - again.tasks[0].startDay, task.endDay - task.startDay);
            }
        }
    }
}

} // namespace
