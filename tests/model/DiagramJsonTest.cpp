/*
 * Pins the JSON form of Diagram: which keys are written and in what order, which may be missing on
 * reading, and which values are refused. Two builders supply the data, a blank flowchart with the
 * required fields and a full diagram with the optional ones set as well. Most tests take the JSON
 * of one of them, change a single key and decode it again. Equality between diagrams carries the
 * round-trip checks, so it has a test of its own.
 */
#include "engine/model/Diagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tarlo;

namespace {

// The body start line is set to 4 because a blank diagram has 0, and a coder that lost the field
// would otherwise still round-trip.
Diagram blankFlowchart() {
    Diagram d = Diagram::blank(DiagramKind::flowchart, "flowchart TD\n  A --> B");
    d.bodyStartLine = 4;
    return d;
}

// A diagram with every field set, so each one's coding is exercised.
Diagram fullDiagram() {
    // The kind stays flowchart although pie, git graph and other data are added below, so coding a
    // field must not depend on the kind.
    Diagram d = blankFlowchart();
    d.title = "Title";
    d.subtitle = "Sub";
    d.accTitle = "For readers";
    d.accDescription = "Two boxes,\njoined";
    d.direction = Direction::rightToLeft;
    Node a = Node::make("A", "Alpha", NodeShape::classBox);
    a.groupID = "g";
    a.members = {"+x: int"};
    a.memberNotes = {"note"};
    a.style = {.fill = "#fff", .strokeWidth = 1.5};
    a.position = Point{10, 20.5};
    a.hint = Hint{.title = "t", .target = "a.md"};
    a.caption = "cap";
    a.labelIsMarkdown = true;
    a.branchSide = BranchSide::left;
    // The second node keeps its defaults, so the sparse form of a node is coded next to the filled
    // one.
    d.nodes = {a, Node::make("B")};
    Edge e = Edge::make("A", "B", 0);
    e.label = "go";
    e.payload = "";
    e.line = EdgeLine::dashed;
    e.arrow = ArrowKind::filled;
    e.tailCardinality = ERCardinality::zeroOrMany;
    e.headCardinality = ERCardinality::exactlyOne;
    // 0.25 has an exact binary form, so it survives the trip through text and can be searched for
    // literally in the written JSON.
    e.labelT = 0.25;
    d.edges = {e};
    d.groups = {Group::make("g", std::nullopt, {"A"}), Group::make("h", std::nullopt, {"B"})};
    // Gives one group a parent and leaves the other without, covering both the present and the
    // absent form of the link.
    d.groups[1].parent = "g";
    d.notes = {Note{"n1", "text", {"A", "B"}, NotePlacement::rightOf, 2}};
    d.sequenceBands = {SequenceBand{"Phase", "blue", std::nullopt, 1, 7}};
    // Empty optionals stand beside filled ones here, so a nested field that is left out must also
    // come back as absent.
    d.frames = {SequenceFrame{
        "f", SequenceFrameKind::brk, {{"cond", 0}, {std::nullopt, 1}}, 2, std::nullopt, 0, "red", {}}};
    d.tasks = {GanttTask{"t1", "Task", "S", 0, 3, GanttTaskStatus::crit, "t0"}};
    d.ganttEpoch = Date{757382400};
    d.ganttOptions = {
        GanttTickInterval{2, GanttTickUnit::week}, 2, "yyyy-MM-dd", true, {true, {1, 7}, {-3, 4}}};
    d.table = TableData{{{"Name", ColumnAlignment::center, ColumnType::number}}, {{"1"}, {"2"}}};
    // One whole and one fractional width, so that both ways of writing a number are covered.
    d.tableColumnWidths = std::vector<double>{120, 80.5};
    d.tableCellRules =
        std::vector<TableCellRule>{{"Name", TableCellRule::Comparison::greaterThan, "1", "red"}};
    d.tableCellOverrides = std::vector<TableCellOverride>{{0, 0, "none"}};
    d.pie = PieData{{{"a", 1}, {"b", 2.5}}, true};
    d.chart = XYChartData{{"q1", "q2"}, "y", 0, 10, true, {{ChartSeriesKind::line, {1, 2}}}};
    d.timeline = TimelineData{{TimelinePeriod::make("2020", {"e"}, "s")}};
    d.journey = JourneyData{{JourneyStep::make("Step", 5, {"Me"}, "s", "Step#2")}};
    d.quadrant = QuadrantData::make("l", "r", "b", "t", {"q1"}, {}, {{"p", 0.5, 0.25, Hint{}, {}}});
    d.gitGraph =
        GitGraphData{{{"c1", "main", 0, "v1", GitCommitType::reverse, false, {}}}, {{"main", 0}}, true, true};
    d.diff = DiffData{
        {{"a", "b", 1, 0, {{"@@", {{DiffLineKind::add, std::nullopt, 1, "x", {{0, 1}}}}}}, false}}, true, 3};
    // A nested child makes the node coding call itself, and the root without a value checks that
    // absence is kept inside the tree.
    d.treemap = TreemapData{{TreemapNode("t1", "root", std::nullopt, {TreemapNode("t2", "leaf", 4)})}};
    d.unsupportedKeyword = "kw";
    d.cardPosition = Point{-5, 7};
    return d;
}

// Input that does not fit the model surfaces here as a JsonError, which is what the failure tests
// wait for.
Diagram decode(const Json& j) {
    return j.get<Diagram>();
}

// Collects the keys in iteration order, so comparing the result with a list checks the order as
// well as the set of keys.
std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

// The order matters, since the blank diagram's keys are compared with this list directly. A new
// required field has to be inserted at the place where it is written.
const std::vector<std::string> kRequiredKeys = {
    "id",     "kind",  "direction",    "nodes",     "edges",        "groups", "notes", "sequenceBands",
    "frames", "tasks", "ganttOptions", "rawSource", "bodyStartLine"};

// With the 13 required keys these 19 make up the 32 of the full diagram. The list drives the test
// for absent keys, and fullDiagram must set each of them or that test fails.
const std::vector<std::string> kOptionalKeys = {"title",
                                                "subtitle",
                                                "accTitle",
                                                "accDescription",
                                                "ganttEpoch",
                                                "table",
                                                "tableColumnWidths",
                                                "tableCellRules",
                                                "tableCellOverrides",
                                                "pie",
                                                "chart",
                                                "timeline",
                                                "journey",
                                                "quadrant",
                                                "gitGraph",
                                                "diff",
                                                "treemap",
                                                "unsupportedKeyword",
                                                "cardPosition"};

} // namespace

TEST(DiagramJsonTest, BlankDiagramWritesTheRequiredKeysInOrderAndReadsBackEqual) {
    Diagram d = blankFlowchart();
    // Goes through text and back instead of comparing the Json value in memory, so writing and
    // parsing are covered too.
    Json j = readJson(writeJson(d));
    EXPECT_EQ(keysOf(j), kRequiredKeys);
    EXPECT_EQ(j["kind"], "flowchart");
    // The direction is written as its short code, not as the enumerator name topToBottom, which
    // the reader refuses.
    EXPECT_EQ(j["direction"], "TB");
    EXPECT_EQ(decode(j), d);
}

TEST(DiagramJsonTest, FullDiagramWritesAllThirtyTwoKeysInDeclarationOrderAndRoundTrips) {
    Diagram d = fullDiagram();
    Json j = readJson(writeJson(d));
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id",
                                                   "kind",
                                                   "title",
                                                   "subtitle",
                                                   "accTitle",
                                                   "accDescription",
                                                   "direction",
                                                   "nodes",
                                                   "edges",
                                                   "groups",
                                                   "notes",
                                                   "sequenceBands",
                                                   "frames",
                                                   "tasks",
                                                   "ganttEpoch",
                                                   "ganttOptions",
                                                   "table",
                                                   "tableColumnWidths",
                                                   "tableCellRules",
                                                   "tableCellOverrides",
                                                   "pie",
                                                   "chart",
                                                   "timeline",
                                                   "journey",
                                                   "quadrant",
                                                   "gitGraph",
                                                   "diff",
                                                   "treemap",
                                                   "unsupportedKeyword",
                                                   "cardPosition",
                                                   "rawSource",
                                                   "bodyStartLine"}));
    EXPECT_EQ(decode(j), d);
    // Sorting moves the keys out of declaration order and pretty printing adds white space.
    // Reading goes by key name, so neither may change the result.
    Diagram sorted = decode(readJson(writeJson(d, {.pretty = true, .sortedKeys = true})));
    EXPECT_EQ(sorted, d);
}

TEST(DiagramJsonTest, NumbersAreWrittenPlainly) {
    std::string text = writeJson(fullDiagram());
    // A point is a two-element array, and whole doubles are written without a decimal part: -5
    // rather than -5.0.
    EXPECT_NE(text.find(R"("cardPosition":[-5,7])"), std::string::npos);
    EXPECT_NE(text.find(R"("tableColumnWidths":[120,80.5])"), std::string::npos);
    // The enumerator is called brk because break is a C++ keyword, but the JSON carries the full
    // word.
    EXPECT_NE(text.find(R"("frames":[{"id":"f","kind":"break")"), std::string::npos);
    // A style with nothing set is still written, as an empty object, while its unset members are
    // left out.
    EXPECT_NE(text.find(R"("style":{},"labelT":0.25)"), std::string::npos);
}

TEST(DiagramJsonTest, MissingOrNullRequiredKeyFails) {
    // Starts from a valid diagram and works on a fresh copy for every key, so a throw can be
    // blamed on that key alone.
    const Json full = fullDiagram();
    for (const auto& key : kRequiredKeys) {
        SCOPED_TRACE(key);
        Json missing = full;
        missing.erase(key);
        EXPECT_THROW(decode(missing), JsonError);
        Json null = full;
        null[key] = nullptr;
        EXPECT_THROW(decode(null), JsonError);
    }
}

TEST(DiagramJsonTest, MissingOrNullOptionalKeyReadsAsAbsent) {
    const Json full = fullDiagram();
    const Diagram blank = blankFlowchart();
    for (const auto& key : kOptionalKeys) {
        SCOPED_TRACE(key);
        Json null = full;
        null[key] = nullptr;
        Json missing = full;
        missing.erase(key);
        // Null and missing must lead to the same diagram, so a reader of the model cannot tell
        // which of the two the JSON held.
        Diagram fromNull = decode(null);
        EXPECT_EQ(fromNull, decode(missing));
        EXPECT_NE(fromNull, fullDiagram()); // the field really was dropped
        // Encoding the result again must leave the key out and not write it as null.
        auto keys = keysOf(Json(fromNull));
        EXPECT_EQ(std::find(keys.begin(), keys.end(), key), keys.end());
    }
    // Repeats the null check on a diagram that has no optional data at all.
    Json onlyRequired = blank;
    onlyRequired["title"] = nullptr;
    EXPECT_FALSE(decode(onlyRequired).title);
}

TEST(DiagramJsonTest, WrongTypesAndUnknownValuesFail) {
    struct Case {
        const char* name;
        const char* key;
        Json value;
    };
    // Enum texts must match exactly, including upper and lower case, and numbers are not converted
    // from strings. The line number must be whole and fit its integer type: 4.5 has a fraction,
    // and 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit integer.
    const Case cases[] = {
        {"kindCaseName", "kind", "classDiagram"},
        {"kindUpperCase", "kind", "Flowchart"},
        {"directionWord", "direction", "topToBottom"},
        {"lineAsString", "bodyStartLine", "4"},
        {"lineFraction", "bodyStartLine", 4.5},
        {"lineTooLarge", "bodyStartLine", 18446744073709551615ull},
        {"idNumber", "id", 3},
        {"nodesObject", "nodes", Json::object()},
        {"titleNumber", "title", 1},
        {"pointOneNumber", "cardPosition", Json::array({1})},
        {"pointStrings", "cardPosition", Json::array({"1", "2"})},
        {"widthsStrings", "tableColumnWidths", Json::array({"1"})},
        {"epochString", "ganttEpoch", "2024-01-01"},
        {"nodeWithoutLabel", "nodes", Json::array({Json{{"id", "A"}, {"shape", "rectangle"}}})},
    };
    // The base decodes without error, as the blank round trip shows, so the one replaced value
    // must be what causes the throw.
    const Json base = blankFlowchart();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json j = base;
        j[c.key] = c.value;
        EXPECT_THROW(decode(j), JsonError);
    }
    // The top level has to be an object, so even an empty array is refused.
    EXPECT_THROW(decode(Json::array()), JsonError);
}

TEST(DiagramJsonTest, IntegralFloatReadsAsIntegerAndUnknownKeysAreIgnored) {
    Json j = blankFlowchart();
    // JSON has one number type, so 12.0 counts as the integer 12, while 4.5 in the test above
    // fails.
    j["bodyStartLine"] = 12.0;
    // An extra key must not stop a document from being read.
    j["somethingNew"] = Json{{"x", 1}};
    Diagram d = decode(j);
    EXPECT_EQ(d.bodyStartLine, 12);
}

TEST(DiagramJsonTest, NonFiniteNumbersNeverReachTheJson) {
    // JSON has no form for infinity or NaN. The three bad values sit in an edge, a node style and
    // a chart, and the finite yMax beside them shows that the neighbours of a skipped number are
    // still written.
    Diagram d = blankFlowchart();
    d.edges = {Edge::make("a", "b", 0)};
    d.edges[0].labelT = std::numeric_limits<double>::infinity();
    d.nodes = {Node::make("a")};
    d.nodes[0].style.strokeWidth = std::nan("");
    d.chart = XYChartData{{"a"}, std::nullopt, -std::numeric_limits<double>::infinity(), 3, false, {}};
    Json j = d; // optional numbers that are not finite are simply not written
    std::string text = writeJson(j);
    EXPECT_EQ(text.find("labelT"), std::string::npos);
    EXPECT_EQ(text.find("strokeWidth"), std::string::npos);
    EXPECT_EQ(text.find("yMin"), std::string::npos);
    EXPECT_NE(text.find(R"("yMax":3)"), std::string::npos);

    d.cardPosition = Point{std::nan(""), 0}; // a required number has no JSON form
    // The throw comes while the Json value is being built, before any text is produced.
    EXPECT_THROW(Json{d}, JsonError);

    // Non-finite values in a hand-built Json: optional reads as absent, required fails.
    Json in = blankFlowchart();
    // The position as a whole is optional, but once it is present both of its numbers are
    // required, so a bad one is an error and does not make the position absent.
    in["cardPosition"] = Json::array({std::numeric_limits<double>::infinity(), 1.0});
    EXPECT_THROW(decode(in), JsonError);
    // The bad position has to go first, or the decode below would throw because of it and say
    // nothing about labelT.
    in.erase("cardPosition");
    in["edges"] = Json::array({Json(Edge::make("a", "b", 0))});
    in["edges"][0]["labelT"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(decode(in).edges[0].labelT);
}

TEST(DiagramJsonTest, EqualityComparesEveryField) {
    const Diagram base = fullDiagram();
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing, which keeps the
        // case table simple.
        void (*change)(Diagram&);
    };
    // A change must produce a value that fullDiagram does not already hold, or the case would fail
    // for no reason: weekday 3 is new beside 1 and 7, and the child value goes from 4 to 5. The
    // quadrant case needs a fourth title slot, although fullDiagram passes a single title.
    const Case cases[] = {
        {"id", [](Diagram& d) { d.id += "x"; }},
        {"rawSource", [](Diagram& d) { d.rawSource += " "; }},
        {"bodyStartLine", [](Diagram& d) { d.bodyStartLine++; }},
        {"accTitle", [](Diagram& d) { d.accTitle.reset(); }},
        {"accDescription", [](Diagram& d) { *d.accDescription += "."; }},
        {"memberNotes", [](Diagram& d) { d.nodes[0].memberNotes = {"other"}; }},
        {"labelT", [](Diagram& d) { d.edges[0].labelT.reset(); }},
        {"excludedWeekdays", [](Diagram& d) { d.ganttOptions->excludes.excludeWeekdays.insert(3); }},
        {"treemapChildValue", [](Diagram& d) { d.treemap->roots[0].children[0].value = 5; }},
        {"quadrantTitle", [](Diagram& d) { d.quadrant->quadrantTitles[3] = "q4"; }},
        {"timelineId", [](Diagram& d) { d.timeline->periods[0].id = "2020#2"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes a copy, so the cases cannot influence one another.
        Diagram changed = base;
        c.change(changed);
        EXPECT_NE(changed, base);
    }
    // The NaN sits deep inside the pie data, so the outer comparison must reach the slice values
    // and compare them as doubles, with no shortcut for comparing an object with itself.
    Diagram nan = base;
    nan.pie->slices[0].value = std::nan("");
    EXPECT_NE(nan, nan); // NaN equals nothing, itself included
}

TEST(DiagramJsonTest, BlankDiagramHasFreshIdAndDefaults) {
    Diagram a = Diagram::blank(DiagramKind::gantt, "gantt");
    Diagram b = Diagram::blank(DiagramKind::gantt, "gantt");
    // 36 characters is the length of a UUID in its hyphenated text form: 32 digits and 4 hyphens.
    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.direction, Direction::topToBottom);
    // The options are read without a check, so a blank gantt diagram must come with them already
    // set.
    EXPECT_TRUE(a.ganttOptions->excludes.isEmpty());
    EXPECT_FALSE(a.ganttOptions->hideTodayMarker);
    EXPECT_EQ(a.bodyStartLine, 0);
    EXPECT_EQ(a.rawSource, "gantt");
}
