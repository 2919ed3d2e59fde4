#include "engine/export/Linter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace tarlo;

namespace {

struct Expect {
    int64_t line;
    int64_t column;
    const char* rule;
};

std::vector<LintDiagnostic> lintText(const std::string& text, std::set<std::string> files = {}) {
    return Linter::lint(text, std::string("/docs"), [&](const std::string& p) { return files.count(p) > 0; });
}

void expectFindings(const std::vector<LintDiagnostic>& got, const std::vector<Expect>& want,
                    const std::string& name) {
    ASSERT_EQ(got.size(), want.size()) << name << ": " << (got.empty() ? "" : got.front().rule);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].line, want[i].line) << name << " #" << i;
        EXPECT_EQ(got[i].column, want[i].column) << name << " #" << i;
        EXPECT_EQ(got[i].rule, want[i].rule) << name << " #" << i;
    }
}

TEST(LinterTest, AcceptanceDocument) {
    std::string doc = "# Doc\n"
                      "See [spec](missing.md) and ![x](img.png).\n"
                      "```mermaid\n"
                      "flowchart LR\n"
                      "  A -- <b>bold</b> --> B\n"
                      "  A <==> C\n"
                      "  B[Line<br>two]\n"
                      "  style A fill:#ff0000,stroke:#00F\n"
                      "```\n";
    auto got = lintText(doc, {"/docs/img.png"});
    expectFindings(got,
                   {{2, 12, "broken-file-ref"},
                    {5, 8, "unsupported-html"},
                    {6, 5, "phantom-edge"},
                    {7, 9, "prefer-desc"},
                    {8, 16, "prefer-theme-color"},
                    {8, 31, "prefer-theme-color"}},
                   "acceptance");
    EXPECT_EQ(got[0].message, "referenced file not found: missing.md");
    EXPECT_EQ(got[0].severity, LintDiagnostic::Severity::error);
    EXPECT_EQ(got[1].message,
              "<b> renders literally in labels — use <br> for a line break, or a `desc:` directive "
              "for a subtitle");
    EXPECT_EQ(got[4].message, "raw hex #ff0000 — prefer a standard color name (blue, indigo, green, …) or a "
                              "tarlo.config token so the diagram stays on-theme");
}

TEST(LinterTest, CrlfLintsLikeLf) {
    std::string lf = "```mermaid\nsequenceDiagram\n  Note over A: hi\n```\n```tarlo\ncolour A red\n```\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(lintText(crlf), lintText(lf));
    EXPECT_EQ(lintText(lf).size(), 2u);
}

TEST(LinterTest, LinkCleaning) {
    struct Case {
        const char* line;
        size_t findings;
    } cases[] = {{"[a](https://x.org/a.png)", 0},
                 {"[a](mailto:x)", 0},
                 {"[a](#intro)", 0},
                 {"[a](\"quoted\")", 0},
                 {"[a](./img.png#frag)", 0},
                 {"[a](img.png?v=2)", 0},
                 {"[a](./gone.png#f)", 1},
                 {"[a](/abs/gone.png)", 1},
                 {"[a](sub/../img.png)", 0},
                 // Destinations as CommonMark reads them: balanced or escaped parentheses, a title,
                 // pointy brackets.
                 {"[a](notes(1).md)", 0},
                 {"[a](notes\\(1\\).md)", 0},
                 {"[a](img.png \"Title\")", 0},
                 {"[a](<notes(1).md>)", 0},
                 {"[a](notes(2).md)", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(lintText(c.line, {"/docs/img.png", "/docs/notes(1).md"}).size(), c.findings) << c.line;
    EXPECT_EQ(lintText("[a](notes(2).md) x")[0].message, "referenced file not found: notes(2).md");
    EXPECT_TRUE(Linter::lint("[a](missing.png)", std::nullopt, [](auto&) { return false; }).empty());
    EXPECT_EQ(lintText("[a](./gone.png#f)")[0].message, "referenced file not found: ./gone.png#f");
}

TEST(LinterTest, ColumnsCountCharactersOrUtf16Units) {
    // Each emoji is one character but two UTF-16 units.
    auto got = lintText(
        "```mermaid\nflowchart LR\n  A[\U0001F600] -- <i>x</i> --> B\n  A[\U0001F600] <==> B\n```\n");
    expectFindings(got, {{3, 12, "unsupported-html"}, {4, 8, "phantom-edge"}}, "columns");
}

TEST(LinterTest, FenceChecks) {
    struct Case {
        const char* name;
        std::string doc;
        std::vector<Expect> want;
    } cases[] = {
        {"unterminated", "```mermaid\nflowchart LR\n```js\n", {{1, 1, "unterminated-fence"}}},
        {"fourNotClosedByThree", "````\ncode\n```\n", {{1, 1, "unterminated-fence"}}},
        {"unsupported", "```mermaid\n%% note\n\nfoo bar\n```\n", {{4, 1, "unsupported-diagram"}}},
        {"untagged", "```\nsequenceDiagram\nA->>B: hi\n```\n", {{1, 1, "untagged-diagram"}}},
        {"untaggedCode", "```\nint x = 1;\n```\n", {}},
        {"init",
         "```mermaid\n%%{init: {'theme':'dark'}}%%\nflowchart LR\nA-->B\n```\n",
         {{2, 1, "ignored-init"}, {2, 1, "not-drawn"}}},
        // A directive the diagram takes something from is not ignored.
        {"appliedInit",
         "```mermaid\n%%{init: {'gitGraph': {'mainBranchName': 'trunk'}}}%%\ngitGraph\ncommit\n```\n",
         {}},
        {"chartValues",
         "```mermaid\nxychart-beta\nbar [1, 2, x, 4]\nline [1, NaN]\nbar [1,,2]\nbar 1, x\n```\n",
         {{3, 1, "bad-chart-value"}, {4, 1, "bad-chart-value"}, {6, 1, "unread-line"}}},
        {"sequence",
         "```mermaid\nsequenceDiagram\n  Note over A: hi\nnote over A\nRect rgb(0,0,0)\nbox "
         "Aqua\nend\nend\n```\n",
         {{3, 3, "sequence-note"}, {4, 1, "unread-line"}}},
        // Numbers and activation bars are drawn, so their lines are not reported.
        {"sequenceDrawnStatements",
         "```mermaid\nsequenceDiagram\nautonumber\nA->>+B: x\nActivate A\ndeactivate A\n```\n",
         {}},
        {"flowchartClick",
         "```MERMAID-example\nflowchart LR\nclick A callback\n```\n",
         {{3, 1, "not-drawn"}}},
        {"unsupportedAfterConfiguration",
         "```mermaid\n---\ntitle: Flow\n---\neventmodeling\nA->B: hi\n```\n",
         {{5, 1, "unsupported-diagram"}}},
        {"untaggedAfterConfiguration",
         "```\n---\ntitle: x\n---\nflowchart LR\n```\n",
         {{1, 1, "untagged-diagram"}}},
        {"onlyConfiguration", "```mermaid\n---\ntitle: x\n---\n```\n", {}},
        {"unreadLines",
         "```mermaid\nflowchart LR\n  A --> B\n  A[Start --> C\n  C -->; D -->|x\n```\n",
         {{4, 3, "unread-line"}, {5, 3, "unread-line"}}},
        // A group's icon is read and not drawn; a service's built-in one, sides and junctions are.
        {"bracketedArchitecture",
         "```mermaid\narchitecture-beta\n  group api(cloud)[API]\n  service db(database)[Database] in api\n"
         "  junction j in api\n  db:L -- R:j\n  api{group}:B --> T:db\n```\n",
         {{3, 3, "not-drawn"}}},
        // Tarlo's own maps and diffs are checked by their readers too.
        {"tarloArchitecture",
         "```tarlo\narchitecture\nservice api API\nweb api\ndesc nobody: text\n```\n",
         {{4, 1, "unread-line"}, {5, 1, "not-drawn"}}},
        {"diff",
         "```diff\nSome words\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n\\ No newline at end of file\n```\n",
         {{2, 1, "unread-line"}, {8, 1, "not-drawn"}}},
        // A directive over several lines is configuration: said once, at its first line, its keys
        // on theirs, and the header after it is read.
        {"initOverLines",
         "```mermaid\n%%{\n  init: {\n    \"theme\": \"dark\"\n  }\n}%%\ngitGraph\ncommit\n```\n",
         {{2, 1, "ignored-init"}, {3, 3, "not-drawn"}, {4, 5, "not-drawn"}}},
        {"twoInits",
         "```mermaid\n%%{init: {}}%%\n%%{initialize: {\n}}%%\nsequenceDiagram\nA->>B: hi\n```\n",
         {{2, 1, "ignored-init"}, {2, 1, "not-drawn"}, {3, 1, "ignored-init"}, {3, 1, "not-drawn"}}},
        {"byteOrderMark", "\xEF\xBB\xBF```mermaid\nflowchart LR\nA -->\n```\n", {{3, 1, "unread-line"}}},
    };
    for (const auto& c : cases) expectFindings(lintText(c.doc), c.want, c.name);
    const auto unsupported = [](const std::string& header) {
        return lintText("```mermaid\n---\ntitle: x\n---\n" + header + "\n```\n").at(0).message;
    };
    EXPECT_EQ(unsupported("foo bar"),
              "Unknown diagram type `foo` — it will draw nothing. Supported: "
              "flowchart, sequenceDiagram, classDiagram, erDiagram, stateDiagram-v2, "
              "gantt, mindmap, pie, xychart-beta, timeline, journey, quadrantChart, "
              "gitGraph, treemap-beta, requirementDiagram, sankey-beta, packet-beta, C4Context, C4Container, "
              "C4Component, C4Dynamic, C4Deployment, kanban, radar-beta, block-beta, architecture-beta, "
              "info, treeView-beta, zenuml.");
    EXPECT_EQ(unsupported("flowchat TD"),
              "Unknown diagram type `flowchat` — it will draw nothing. Did you mean 'flowchart'?");
    // Languages drawn elsewhere are named as such, never taken for a slip.
    for (const char* language : {"venn-beta", "ishikawa-beta", "wardley-beta", "eventmodeling"}) {
        const std::string message = unsupported(language);
        EXPECT_EQ(
            message.rfind("`" + std::string(language) + "` is a diagram language Tarlo does not draw yet", 0),
            0u)
            << message;
        EXPECT_EQ(message.find("Did you mean"), std::string::npos) << message;
    }
    const auto untagged = lintText("```\n---\ntitle: x\n---\nflowchart LR\n```\n");
    EXPECT_NE(untagged[0].message.find("`flowchart`"), std::string::npos);
    const auto unread = lintText("```mermaid\nflowchart LR\nA -->\n```\n");
    EXPECT_EQ(unread[0].severity, LintDiagnostic::Severity::warning);
    EXPECT_EQ(unread[0].message,
              "Tarlo can't read this line, so it skips it and draws nothing from it — expected "
              "a node on both sides of the arrow, such as `A --> B`");
    // A line drawn from what was read of it is never said to be skipped.
    const auto inPart = lintText("```mermaid\njourney\nMake tea: 9: Me\n```\n");
    ASSERT_EQ(inPart.size(), 1u);
    EXPECT_EQ(inPart[0].message,
              "Tarlo can't read all of this line; it draws what it read — expected a score "
              "from 1 to 5 after the task, such as `Make tea: 5: Me`");
}

TEST(LinterTest, BlockChecks) {
    std::string flow = "```mermaid\nflowchart LR\nA --> B\n```\n";
    struct Case {
        const char* name;
        std::string doc;
        std::vector<Expect> want;
    } cases[] = {
        {"detached", "Intro\n```tarlo\ntitle X\n```\n", {{2, 1, "detached-annotation"}}},
        {"targets",
         flow + "```tarlo\ndesc C: text\ndesc A: text\npos Z x=10\npos Z x=10 y=20\npayload A->B: data\n"
                "payload B->A: data\npayload A B\n```\n",
         {{6, 6, "broken-node-ref"}, {9, 5, "broken-node-ref"}, {11, 9, "broken-node-ref"}}},
        {"keywords",
         flow + "```tarlo\nLayout LR\n  colour A red\n# note\n%% note\n```\n",
         {{7, 3, "unknown-directive"}}},
        {"twoBlocksOneDiagram",
         flow + "```tarlo\ndesc Q: x\n```\nSome prose.\n```tarlo\ndesc Q: y\n```\n",
         {{6, 6, "broken-node-ref"}, {10, 6, "broken-node-ref"}}},
        {"cellstyleAfterMermaid",
         flow + "```tarlo\ncellstyle Status = Done: green\n```\n",
         {{6, 11, "bad-cellstyle"}}},
        {"openFrontmatter", "---\ntitle: x\n```tarlo\ntitle X\n```\n", {}},
    };
    for (const auto& c : cases) expectFindings(lintText(c.doc), c.want, c.name);
    auto got = lintText(cases[1].doc);
    EXPECT_EQ(got[2].message,
              "`B->A` matches nothing in the diagram above (no node, edge, group, or label with that "
              "id), so this `payload` directive is silently ignored");
}

TEST(LinterTest, CellStyleMessages) {
    std::string table = "| Name | Owner |\n|---|---|\n| a | b |\n| c | d |\n| e | f |\n\n";
    struct Case {
        const char* line;
        const char* message; // empty: no finding
    } cases[] = {
        {"cellstyle Status = Done: green", "`Status` names no column in the table above (columns: `Name`, "
                                           "`Owner`), so this `cellstyle` rule formats "
                                           "nothing"},
        {"cellstyle owner = Ann: green", ""},
        {"cellstyle @9,1: red",
         "`@9,1` is outside this table's 3 body row(s) × 2 column(s), so this override formats nothing"},
        {"cellstyle @1,1: none", ""},
        {"cellstyle Owner = Ann: none", "`none` isn't a palette color token (red, orange, yellow, green, "
                                        "mint, teal, cyan, blue, indigo, purple, "
                                        "pink, brown, gray) or a `#hex` value, so no tint is drawn — unless "
                                        "it's a custom `tarlo.config` palette "
                                        "token"},
        {"cellstyle Owner > high: red", "`high` isn't a number, so this `>`/`<` `cellstyle` rule never "
                                        "matches — numeric comparisons need a numeric "
                                        "value (e.g. `cellstyle Latency > 200: red`)"},
    };
    for (const auto& c : cases) {
        auto got = lintText(table + "```tarlo\n" + c.line + "\n```\n");
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(got.empty()) << c.line;
        } else {
            ASSERT_EQ(got.size(), 1u) << c.line;
            EXPECT_EQ(got[0].message, c.message);
            EXPECT_EQ(got[0].column, 11);
        }
    }
}

TEST(LinterTest, QuadrantStyleTargets) {
    std::string doc = "```mermaid\nquadrantChart\nA: [0.3, 0.6]\n```\n```tarlo\nstyle quadrant-2 fill:red\n"
                      "style quadrant-5 fill:red\n```\n";
    expectFindings(lintText(doc), {{7, 7, "broken-node-ref"}}, "quadrant");
}

TEST(LinterTest, EmptyAndSeverityNames) {
    EXPECT_TRUE(lintText("").empty());
    EXPECT_EQ(severityName(LintDiagnostic::Severity::warning), "warning");
    EXPECT_EQ(severityNamed("info"), LintDiagnostic::Severity::info);
    EXPECT_EQ(severityNamed("fatal"), std::nullopt);
}

} // namespace

namespace {

TEST(LinterTest, PositionsOutsideTheCanvasAreErrorsOnTheirLine) {
    const std::string diagram = "```mermaid\nflowchart LR\nA --> B\n```\n```tarlo\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<Expect> want;
    } cases[] = {
        {"huge y", diagram + "pos B x=0 y=-1e308\n```\n", {{6, 1, "bad-position"}}},
        {"both far",
         diagram + "pos A x=1e308 y=0\n  pos B x=-1e308 y=0\n```\n",
         {{6, 1, "bad-position"}, {7, 3, "bad-position"}}},
        {"just past the edge", diagram + "pos A x=-10000001 y=0\n```\n", {{6, 1, "bad-position"}}},
        {"card", diagram + "card x=0 y=1e9\n```\n", {{6, 1, "bad-position"}}},
        {"prose comment", "<!-- tarlo: pos x=1e300 y=0 -->\nText\n", {{1, 1, "bad-position"}}},
        {"within range", diagram + "pos B x=-9999999 y=10000000\ncard x=0 y=0\n```\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<LintDiagnostic> got = lintText(c.text);
        expectFindings(got, c.want, c.name);
        for (const LintDiagnostic& d : got) EXPECT_EQ(d.severity, LintDiagnostic::Severity::error) << c.name;
    }
}

TEST(LinterTest, ARepeatedCommitIdIsAnError) {
    std::string doc = "```mermaid\ngitGraph\n  commit id: a\n  commit id: b\n  cherry-pick id: a\n"
                      "  commit id: \"a\"\n  merge main id: b\n```\n";
    expectFindings(lintText(doc), {{6, 3, "repeated-commit-id"}, {7, 3, "repeated-commit-id"}},
                   "repeated ids");
}

} // namespace

namespace {

std::string fenced(const std::string& body) {
    return "# Doc\n\n```mermaid\n" + body + "\n```\n";
}

std::string numberedLines(const std::string& before, const std::string& after, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += before + std::to_string(i) + after;
    return out;
}

std::string repeatedLine(const std::string& line, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += line + "\n";
    return out;
}

size_t countRule(const std::vector<LintDiagnostic>& found, const std::string& rule) {
    return size_t(
        std::count_if(found.begin(), found.end(), [&](const LintDiagnostic& d) { return d.rule == rule; }));
}

} // namespace

TEST(LinterTest, OneFindingPerConstructPerLine) {
    std::string repeated;
    for (int i = 0; i < 20'000; ++i) repeated += "<b>x</b> <i>y</i> ";
    const auto html = lintText(fenced("pie\naccDescr: " + repeated + "\n\"a\" : 1"));
    // <b> and <i>, once each.
    EXPECT_EQ(countRule(html, "unsupported-html"), 2u);
    std::string colours;
    for (int i = 0; i < 20'000; ++i) colours += "style A fill:#ff0000,stroke:#00F; ";
    const auto hex = lintText(fenced("flowchart LR\nA --> B\n" + colours));
    EXPECT_EQ(countRule(hex, "prefer-theme-color"), 2u);
    // Radar pieces the reader could not read, all on one line: told once.
    const auto radar = lintText(fenced("radar-beta\naxis " + numberedLines("a{", "}, ", 5000)));
    EXPECT_EQ(countRule(radar, "unread-line"), 1u);
}

TEST(LinterTest, OverLimitInTheSizeChecksWords) {
    struct Case {
        const char* name;
        std::string body;
        const char* words;
    };
    const Case cases[] = {
        {"pie", "pie\n" + numberedLines("\"s", "\" : 1\n", 1001), "more than 1000 slices"},
        {"radar axes", "radar-beta\naxis " + numberedLines("a", ", ", 1001) + "z", "more than 1000 axes"},
        {"packet rows", "---\nconfig:\n  packet:\n    bitsPerRow: 1\n---\npacket-beta\n0-65535: \"x\"",
         "more than 2048 rows of bits"},
        {"blocks", "block-beta\n" + numberedLines("b", " ", 20'001), "more than 20000 nodes"},
        {"nesting",
         "flowchart LR\n" + numberedLines("subgraph g", "\n", 51) + "a\n" + repeatedLine("end", 51),
         "nests groups more than 50 deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = lintText(fenced(c.body));
        const auto over = std::find_if(found.begin(), found.end(),
                                       [](const LintDiagnostic& d) { return d.rule == "over-limit"; });
        ASSERT_NE(over, found.end());
        EXPECT_EQ(over->severity, LintDiagnostic::Severity::error);
        EXPECT_NE(over->message.find(c.words), std::string::npos) << over->message;
        EXPECT_NE(over->message.find("split it into smaller diagrams"), std::string::npos);
    }
    EXPECT_EQ(countRule(lintText(fenced("pie\n" + numberedLines("\"s", "\" : 1\n", 1000))), "over-limit"),
              0u);
}
