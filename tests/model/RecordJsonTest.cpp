/*
 * Checks the JSON form of the model's record types from three sides: which texts decode and which
 * throw, the exact text that is written, and whether values survive a round trip. The decode table
 * holds type-erased decoders, so one loop can run rows for many record types. Required keys must
 * be present with the right type, while optional ones may be absent or null. A few types follow
 * rules of their own, such as ids that fall back to the label and series values that may be gaps.
 */
#include "engine/model/Diagram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace tarlo;

namespace {

// Passes through JSON text and not only a Json value, so number formatting and parsing are part of
// the trip. The word template is needed because the call depends on T; without it the < would be
// read as less-than.
template <class T> T roundTrip(const T& value) {
    return readJson(writeJson(value)).template get<T>();
}

// Hides the record type behind one function type, so rows for different records fit in one table.
// The decoded value is dropped, since only whether decoding throws matters here.
template <class T> std::function<void(const Json&)> decoder() {
    return [](const Json& j) { (void)j.get<T>(); };
}

// One decoding attempt: json must be valid JSON text in every row, and ok tells whether decode
// accepts it or throws JsonError.
struct DecodeCase {
    const char* name;
    std::function<void(const Json&)> decode;
    const char* json;
    bool ok;
};

} // namespace

TEST(RecordJsonTest, RequiredOptionalAndEnumRules) {
    // Rows such as nodeWithoutStyle leave one key out of a record that otherwise decodes, so the
    // failure comes from that key alone. Lists and styles are required even when empty. Null
    // stands for absent only where a key is optional: treemapNullValue passes, but
    // pieSliceNullValue fails because a slice needs its value. Whole-number fields refuse 0.5 and
    // 1.5, and enum fields refuse text outside their list, such as brk.
    const DecodeCase cases[] = {
        {"nodeMinimal", decoder<Node>(),
         R"({"id":"A","label":"A","shape":"rectangle","members":[],"memberNotes":[],"style":{},"labelIsMarkdown":false})",
         true},
        {"nodeWithoutLabel", decoder<Node>(),
         R"({"id":"A","shape":"rectangle","members":[],"memberNotes":[],"style":{},"labelIsMarkdown":false})",
         false},
        {"nodeWithoutStyle", decoder<Node>(),
         R"({"id":"A","label":"A","shape":"rectangle","members":[],"memberNotes":[],"labelIsMarkdown":false})",
         false},
        {"nodeBadBranchSide", decoder<Node>(),
         R"({"id":"A","label":"A","shape":"rectangle","members":[],"memberNotes":[],"style":{},"labelIsMarkdown":false,"branchSide":"up"})",
         false},
        {"styleEmpty", decoder<NodeStyle>(), "{}", true},
        {"styleWidthString", decoder<NodeStyle>(), R"({"strokeWidth":"2"})", false},
        {"hintNulls", decoder<Hint>(), R"({"title":null,"text":null})", true},
        {"edgeWithoutStyle", decoder<Edge>(),
         R"({"id":"x","from":"a","to":"b","line":"solid","arrow":"none","tailArrow":"none","order":0})",
         false},
        {"edgeBadCardinality", decoder<Edge>(),
         R"({"id":"x","from":"a","to":"b","line":"solid","arrow":"none","tailArrow":"none","order":0,"style":{},"tailCardinality":"many"})",
         false},
        {"groupMinimal", decoder<Group>(), R"({"id":"g","label":"g","nodeIDs":[]})", true},
        {"noteWithoutOrder", decoder<Note>(), R"({"id":"n","text":"t","nodeIDs":[],"placement":"over"})",
         false},
        {"bandMinimal", decoder<SequenceBand>(), R"({"label":"p","startOrder":0})", true},
        {"frameBrk", decoder<SequenceFrame>(),
         R"({"id":"f","kind":"brk","sections":[],"endEdge":0,"depth":0})", false},
        {"sectionWithoutStart", decoder<SequenceFrame::Section>(), R"({"label":"x"})", false},
        {"taskWithoutStatus", decoder<GanttTask>(),
         R"({"id":"t","title":"T","section":"","startDay":0,"endDay":1})", false},
        {"excludesWeekdaysNotArray", decoder<GanttExcludes>(),
         R"({"excludeWeekends":false,"excludeWeekdays":3,"excludeDayOffsets":[]})", false},
        {"optionsMinimal", decoder<GanttOptions>(),
         R"({"hideTodayMarker":false,"excludes":{"excludeWeekends":false,"excludeWeekdays":[],"excludeDayOffsets":[]}})",
         true},
        {"periodWithoutStyle", decoder<TimelinePeriod>(), R"({"label":"a","events":[],"section":""})", false},
        {"stepWithoutStyle", decoder<JourneyStep>(), R"({"label":"a","score":1,"actors":[],"section":""})",
         false},
        {"stepFractionalScore", decoder<JourneyStep>(),
         R"({"label":"a","score":1.5,"actors":[],"section":"","style":{}})", false},
        {"commitUpperType", decoder<GitCommitNode>(),
         R"({"id":"c","branch":"main","column":0,"type":"HIGHLIGHT","isMerge":false,"parents":[]})", false},
        {"commitWithoutParents", decoder<GitCommitNode>(),
         R"({"id":"c","branch":"main","column":0,"type":"normal","isMerge":false})", false},
        {"graphEmpty", decoder<GitGraphData>(),
         R"({"commits":[],"branches":[{"name":"main","lane":0}],"isVertical":false})", true},
        {"diffWithoutSplit", decoder<DiffData>(), R"({"files":[]})", false},
        {"diffWithoutCollapse", decoder<DiffData>(), R"({"files":[],"split":true})", true},
        {"diffLineNullNumbers", decoder<DiffLine>(),
         R"({"kind":"add","oldLine":null,"newLine":3,"text":"x","highlights":[]})", true},
        {"pointWithoutStyle", decoder<QuadrantPoint>(), R"({"label":"p","x":0.1,"y":0.2})", false},
        {"quadrantWithoutPoints", decoder<QuadrantData>(), R"({"quadrantTitles":[],"quadrantStyles":[]})",
         false},
        {"xyWithoutHorizontal", decoder<XYChartData>(), R"({"xAxisLabels":[],"series":[]})", false},
        {"seriesArea", decoder<ChartSeries>(), R"({"kind":"area","values":[]})", false},
        {"seriesStringValue", decoder<ChartSeries>(), R"({"kind":"bar","values":["1"]})", false},
        {"pieSliceNullValue", decoder<PieSlice>(), R"({"label":"a","value":null})", false},
        {"columnBadType", decoder<TableColumn>(), R"({"name":"a","alignment":"none","type":"money"})", false},
        {"tableRowsNotStrings", decoder<TableData>(), R"({"columns":[],"rows":[[1]]})", false},
        {"ruleWithoutColor", decoder<TableCellRule>(), R"({"header":"h","comparison":"equals","value":"v"})",
         false},
        {"overrideFraction", decoder<TableCellOverride>(), R"({"row":0.5,"column":0,"color":"red"})", false},
        {"treemapWithoutChildren", decoder<TreemapNode>(), R"({"id":"t1","label":"a","value":2})", false},
        {"treemapChildWithoutChildren", decoder<TreemapNode>(),
         R"({"id":"t1","label":"a","children":[{"id":"t2","label":"b"}]})", false},
        {"treemapNullValue", decoder<TreemapNode>(), R"({"id":"t1","label":"a","value":null,"children":[]})",
         true},
        {"treemapDataWithoutRoots", decoder<TreemapData>(), "{}", false},
        {"rectFlat", decoder<Rect>(), "[1,2,3,4]", false},
        {"rectNested", decoder<Rect>(), "[[1,2],[3,4]]", true},
    };
    for (const auto& c : cases) {
        // Parsed before the checks, so a malformed row text cannot pass for the JsonError that a
        // failing row expects.
        Json j = readJson(c.json);
        if (c.ok)
            EXPECT_NO_THROW(c.decode(j)) << c.name;
        else
            EXPECT_THROW(c.decode(j), JsonError) << c.name;
    }
}

TEST(RecordJsonTest, WrittenForms) {
    struct Case {
        const char* name;
        // Each record is turned into Json when its row is built, which lets one table hold records
        // of different types.
        Json value;
        const char* expected;
    };
    Node plain = Node::make("A");
    // The order 3 shows up twice in the text, inside the id a->b#3 and under its own key.
    Edge edge = Edge::make("a", "b", 3);
    TimelinePeriod period = TimelinePeriod::make("2020");
    JourneyStep step = JourneyStep::make("Go", 3, {"me"});
    // The nullopt field leaves no key behind, while the empty parents list is still written,
    // because decoding requires it.
    GitCommitNode commit{"c1", "main", 0, std::nullopt, GitCommitType::normal, false, {}};
    DiffLine added{DiffLineKind::add, std::nullopt, 3, "x", {}};
    // Two titles are filled up to four, giving [null,"Q2",null,null]. Gaps are written as null
    // here because leaving them out would move Q2 to the first place.
    QuadrantData chart = QuadrantData::make({}, {}, {}, {}, {std::nullopt, "Q2"}, {}, {});
    // The comparison is on exact text, so key order matters: id comes first in a node but last in
    // a period and a step. NaN and infinity both become null in a series, which keeps later values
    // in their places. Whole doubles are written without a fraction, so 10.0 gives 10.
    const Case cases[] = {
        {"nodeStyleIsEmptyObject", plain,
         R"({"id":"A","label":"A","shape":"rectangle","members":[],"memberNotes":[],"style":{},"labelIsMarkdown":false})"},
        {"edge", edge,
         R"({"id":"a->b#3","from":"a","to":"b","line":"solid","arrow":"none","tailArrow":"none","order":3,"style":{}})"},
        {"periodWritesId", period, R"({"label":"2020","events":[],"section":"","style":{},"id":"2020"})"},
        {"stepWritesId", step,
         R"({"label":"Go","score":3,"actors":["me"],"section":"","style":{},"id":"Go"})"},
        {"commitWithoutTag", commit,
         R"({"id":"c1","branch":"main","column":0,"type":"normal","isMerge":false,"parents":[]})"},
        {"addedLine", added, R"({"kind":"add","newLine":3,"text":"x","highlights":[]})"},
        {"quadrantTitlesWithNulls", chart,
         R"({"quadrantTitles":[null,"Q2",null,null],"quadrantStyles":[{},{},{},{}],"points":[]})"},
        {"seriesGaps",
         ChartSeries{ChartSeriesKind::bar, {1, std::nan(""), 3, std::numeric_limits<double>::infinity()}},
         R"({"kind":"bar","values":[1,null,3,null]})"},
        {"band", SequenceBand{"p", std::nullopt, std::nullopt, 2, std::nullopt},
         R"({"label":"p","startOrder":2})"},
        {"treemapLeaf", TreemapNode("t1", "a", 2.5), R"({"id":"t1","label":"a","value":2.5,"children":[]})"},
        {"rect", Rect{{1, 2}, {3.5, 4}}, "[[1,2],[3.5,4]]"},
        {"sizeIntegral", Size{10.0, 20.0}, "[10,20]"},
    };
    for (const auto& c : cases) EXPECT_EQ(writeJson(c.value), c.expected) << c.name;
}

TEST(RecordJsonTest, ReadRulesThatFillOrKeepValues) {
    // A missing or null id reads as the label.
    TimelinePeriod p =
        readJson(R"({"label":"a","events":[],"section":"","style":{},"id":null})").get<TimelinePeriod>();
    EXPECT_EQ(p.id, "a");
    JourneyStep s =
        readJson(R"({"label":"b","score":1,"actors":[],"section":"","style":{}})").get<JourneyStep>();
    // Here the id key is missing altogether, where the period above had it as null.
    EXPECT_EQ(s.id, "b");
    EXPECT_FALSE(s.caption);
    EXPECT_FALSE(s.hint);
    // An edge id is kept as written, not rebuilt from the ends.
    Edge e =
        readJson(
            R"({"id":"whatever","from":"a","to":"b","line":"thick","arrow":"open","tailArrow":"none","order":1,"style":{}})")
            .get<Edge>();
    // Building the id anew from the ends and the order would give a->b#1.
    EXPECT_EQ(e.id, "whatever");
    // Sets read in any order, repeats collapse.
    auto a = readJson(R"({"excludeWeekends":false,"excludeWeekdays":[7,1,1],"excludeDayOffsets":[5,-2]})")
                 .get<GanttExcludes>();
    auto b = readJson(R"({"excludeWeekends":false,"excludeWeekdays":[1,7],"excludeDayOffsets":[-2,5,5]})")
                 .get<GanttExcludes>();
    // The two texts differ in order and in which entry is repeated, yet must decode to equal
    // values.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.excludeWeekdays.size(), 2u);
    // Decoding keeps quadrant lists as written.
    auto q = readJson(R"({"quadrantTitles":["a",null],"quadrantStyles":[],"points":[]})").get<QuadrantData>();
    // Only QuadrantData::make brings the lists to four. Decoded data may hold two titles and no
    // styles, so code that indexes by quadrant has to check the size first.
    EXPECT_EQ(q.quadrantTitles, (std::vector<std::optional<std::string>>{"a", std::nullopt}));
    EXPECT_TRUE(q.quadrantStyles.empty());
    // Gaps in a series read back as NaN in the same places.
    ChartSeries series = roundTrip(ChartSeries{ChartSeriesKind::line, {1, std::nan(""), 3}});
    // Stops the test on a wrong size, before the indexing below could run past the end.
    ASSERT_EQ(series.values.size(), 3u);
    EXPECT_EQ(series.values[0], 1);
    // NaN is not equal to itself, so comparing whole series would fail even after a good trip; the
    // values are checked one by one.
    EXPECT_TRUE(std::isnan(series.values[1]));
    EXPECT_EQ(series.values[2], 3);
}

TEST(RecordJsonTest, RoundTripsOfPerKindRecords) {
    // The titles and styles are filled up to four before the trip, and the point has a hint with
    // text but no title, so set and unset optionals travel side by side.
    QuadrantData q = QuadrantData::make("l", std::nullopt, "b", std::nullopt, {std::nullopt, "Q2"},
                                        {NodeStyle{.fill = "red"}}, {{"p", 0.5, 1, Hint{.text = "t"}, {}}});
    EXPECT_EQ(roundTrip(q), q);
    // The three nullopt fields must come back unset, not as empty or zero values.
    XYChartData xy{{"a", "b"},   std::nullopt, std::nullopt,
                   std::nullopt, false,        {{ChartSeriesKind::bar, {1, 2}}}};
    EXPECT_EQ(roundTrip(xy), xy);
    PieData pie{{}, false};
    // Neither the empty list nor the false flag is treated as absent; both keys are written.
    EXPECT_EQ(writeJson(pie), R"({"slices":[],"showData":false})");
    EXPECT_EQ(roundTrip(pie), pie);
    // Unlike the added line in WrittenForms, this one has a highlight, so the nested entry has to
    // be read back too.
    DiffLine added{DiffLineKind::add, std::nullopt, 3, "x", {{0, 1}}};
    EXPECT_EQ(roundTrip(added), added);
    // A set tick interval stands next to an unset field, and the excludes keep their defaults.
    GanttOptions options{GanttTickInterval{1, GanttTickUnit::month}, std::nullopt, "MMM", false, {}};
    EXPECT_EQ(roundTrip(options), options);
    // The half second makes the test fail if a date were ever cut to whole seconds; 12345.5 is
    // exact in binary, so plain equality is enough.
    Date epoch{12345.5};
    EXPECT_EQ(roundTrip(epoch), epoch);
}
