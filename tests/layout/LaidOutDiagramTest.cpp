/*
 * Checks how the laid-out records of a diagram are written as JSON and read back: which fields are
 * left out while unset, how points, rectangles and enums are spelled, and which malformed input
 * raises JsonError. Written text is compared literally where the spelling matters; elsewhere a
 * value goes through roundTrip and is compared with ==, so a field can only be caught missing if
 * the record's equality looks at it. Rejection tests start from valid JSON and spoil one thing.
 */
#include "engine/layout/records/LaidOutDiagram.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Goes through text and not just the Json tree, so number formatting and parsing are exercised as
// well as the field mapping.
template <class T> T roundTrip(const T& v) {
    return readJson(writeJson(Json(v))).template get<T>();
}

TEST(LaidOutRecords, OptionalFieldsAreOmittedWhenAbsent) {
    // The path mixes whole and fractional coordinates: 20 has to come out as 20 and not 20.0,
    // while 10.5 keeps its fraction.
    LaidOutEdge edge{.id = "a->b#0", .edge = Edge::make("a", "b", 0), .path = {{0, 0}, {10.5, 20}}};
    Json j = edge;
    EXPECT_FALSE(j.contains("labelSize"));
    EXPECT_FALSE(j.contains("labelPoint"));
    EXPECT_FALSE(j.contains("headTrim"));
    EXPECT_EQ(writeJson(j.at("path")), "[[0,0],[10.5,20]]");
    EXPECT_EQ(roundTrip(edge), edge);

    // Now the optional fields get values, so the second round trip covers the branch of the reader
    // that the first one skipped.
    edge.labelPoint = Point{3, 4};
    edge.labelSize = Size{40, 19};
    edge.headTrim = 10.8;
    edge.branch = 2;
    EXPECT_EQ(roundTrip(edge), edge);

    LaidOutDiagram d;
    // Zero is a real position. A writer that tested the value instead of its presence would drop
    // it here; only reset() may make the key vanish.
    d.todayX = 0;
    EXPECT_EQ(Json(d).at("todayX"), 0);
    d.todayX.reset();
    EXPECT_FALSE(Json(d).contains("todayX"));
}

TEST(LaidOutRecords, RectanglesAreNestedArrays) {
    LaidOutGroup g{"g", Group::make("g"), {{10, 5}, {40, 20}}};
    EXPECT_EQ(writeJson(Json(g).at("frame")), "[[10,5],[40,20]]");
    LaidOutFrame::Divider with{240, "else"}, without{240, std::nullopt};
    EXPECT_EQ(writeJson(Json(with)), R"({"y":240,"label":"else"})");
    EXPECT_EQ(writeJson(Json(without)), R"({"y":240})");
    LaidOutFrame frame;
    // The enumerator is brk because break is a C++ keyword; the JSON carries the plain word.
    frame.kind = SequenceFrameKind::brk;
    EXPECT_EQ(Json(frame).at("kind"), "break");
    EXPECT_EQ(writeJson(Json(TableCellHighlight{0, 2, "red"})), R"({"row":0,"column":2,"color":"red"})");
}

struct ReadCase {
    const char* name;
    const char* json;
    bool ok;
};

TEST(LaidOutRecords, NodeReadingIsStrict) {
    // The inner node comes from the writer itself, so the cases stay valid if Node gains fields
    // and can fail only through what obj appends.
    const std::string node = writeJson(Json(Node::make("n")));
    const std::string frame = R"("frame":[[0,0],[72,38]])";
    // The rest is pasted straight after the frame, so it must be empty or begin with a comma.
    auto obj = [&](const std::string& rest) {
        return R"({"id":"n","node":)" + node + "," + frame + rest + "}";
    };
    // Depth is required and must be a whole number: missing, null, 1.5 and "0" are all refused.
    // The optional branch may be null, and an unknown key is tolerated.
    const std::pair<std::string, bool> cases[] = {
        {obj(R"(,"depth":0)"), true},
        {obj(R"(,"depth":0,"branch":null,"ignored":[1])"), true},
        {obj(""), false},
        {obj(R"(,"depth":null)"), false},
        {obj(R"(,"depth":1.5)"), false},
        {obj(R"(,"depth":"0")"), false},
    };
    for (const auto& [text, ok] : cases) {
        if (ok) {
            LaidOutNode n = readJson(text).get<LaidOutNode>();
            // Writing the accepted nodes again shows that a null branch was read as unset and that
            // the unknown key was not carried along.
            Json again = n;
            EXPECT_FALSE(again.contains("branch")) << text;
            EXPECT_FALSE(again.contains("ignored")) << text;
        } else {
            EXPECT_THROW(readJson(text).get<LaidOutNode>(), JsonError) << text;
        }
    }
}

TEST(LaidOutRecords, NoteShapesAreChecked) {
    LaidOutNote note{"n1", Note{"n1", "text", {"a"}}, {{1, 2}, {3, 4}}, {{0, 0}, {10, 10}}, Point{5, 6}};
    EXPECT_EQ(roundTrip(note), note);
    Json bad = note;
    // One number where a point takes two.
    bad["leaderTo"] = Json::array({1});
    EXPECT_THROW(bad.get<LaidOutNote>(), JsonError);
    // Starts again from the good note; otherwise the broken leaderTo would still cause the throw
    // and the frame would go untested.
    bad = note;
    bad["frame"] = readJson(R"({"x":0,"y":0})");
    EXPECT_THROW(bad.get<LaidOutNote>(), JsonError);
}

TEST(LaidOutRecords, TableColourListsMayBeMissing) {
    // The first pass leaves both lists out, the second gives them as null. Either way they read as
    // empty and are written back as [], unlike optional fields, which disappear.
    for (const char* lists : {"", R"(,"cellHighlights":null,"cellOverrides":null)"}) {
        std::string text = std::string(R"({"data":)") + writeJson(Json(TableData{})) +
                           R"(,"columnWidths":[80],"headerHeight":30,"rowHeight":28,"columnEdges":[0,80])" +
                           lists + "}";
        LaidOutTable t = readJson(text).get<LaidOutTable>();
        EXPECT_TRUE(t.cellHighlights.empty());
        Json again = t;
        EXPECT_EQ(again.at("cellHighlights"), Json::array());
        EXPECT_EQ(again.at("cellOverrides"), Json::array());
    }
    Json j = LaidOutTable{};
    // The leniency ends at missing or null: a value of the wrong type still throws.
    j["cellHighlights"] = 3;
    EXPECT_THROW(j.get<LaidOutTable>(), JsonError);
}

TEST(LaidOutRecords, HighlightsCompareColoursExactly) {
    EXPECT_NE((TableCellHighlight{1, 2, "red"}), (TableCellHighlight{1, 2, "Red"}));
    std::hash<TableCellHighlight> h;
    // Equal values must hash alike for unordered containers to find them. Nothing is asked of
    // unequal ones, since collisions are allowed.
    EXPECT_EQ(h({1, 2, "red"}), h({1, 2, "red"}));
}

TEST(LaidOutRecords, DiffAndTreemapRecords) {
    LaidOutDiffCell context{.kind = DiffCellKind::context, .text = "x", .oldNumber = 3, .newNumber = 4};
    Json j = context;
    EXPECT_FALSE(j.contains("markerX"));
    EXPECT_FALSE(j.contains("additions"));
    // An empty highlights list is still written, whereas the unset optionals around it are not.
    EXPECT_EQ(j.at("highlights"), Json::array());
    LaidOutDiffCell header{.kind = DiffCellKind::fileHeader, .text = "a.txt"};
    header.additions = 2;
    header.deletions = 1;
    j = header;
    EXPECT_FALSE(j.contains("oldNumber"));
    EXPECT_EQ(j.at("additions"), 2);
    // An unknown kind has to throw and must not fall back to some default enumerator.
    j["kind"] = "moved";
    EXPECT_THROW(j.get<LaidOutDiffCell>(), JsonError);

    LaidOutTreemap map{{{"r", "Root", 3, {{0, 0}, {460, 320}}, 0, false, 0, 24.0},
                        {"a", "A", 3, {{4, 28}, {452, 288}}, 1, true, 0, std::nullopt}}};
    j = map;
    EXPECT_TRUE(j.at("nodes")[0].contains("headerHeight"));
    EXPECT_FALSE(j.at("nodes")[1].contains("headerHeight"));
    EXPECT_EQ(roundTrip(map), map);

    // The closing brace is left off on purpose so that each case can end the object itself or
    // first append a headerHeight.
    const std::string tile = R"({"id":"a","label":"A","value":3,"frame":[[0,0],)"
                             R"([1,1]],"depth":1,"isLeaf":true,"colorIndex":0)";
    struct Read {
        const char* name;
        std::string json;
        bool accepted;
    } reads[] = {
        {"withoutHeader", R"({"nodes":[)" + tile + "}]}", true},
        {"nullHeader", R"({"nodes":[)" + tile + R"(,"headerHeight":null}]})", true},
        {"withoutColorIndex",
         R"({"nodes":[{"id":"a","label":"A","value":3,"frame":[[0,0],)"
         R"([1,1]],"depth":1,"isLeaf":true}]})",
         false},
        {"tileNotAnObject", R"({"nodes":[3]})", false},
        {"withoutNodes", "{}", false},
    };
    // Both accepted inputs must give this same value, so a missing header height and a null one
    // mean the same.
    const LaidOutTreemap expected{{{"a", "A", 3, {{0, 0}, {1, 1}}, 1, true, 0, std::nullopt}}};
    for (const Read& r : reads) {
        Json in = readJson(r.json);
        if (r.accepted) {
            EXPECT_EQ(in.get<LaidOutTreemap>(), expected) << r.name;
        } else {
            EXPECT_THROW(in.get<LaidOutTreemap>(), JsonError) << r.name;
        }
    }
}

TEST(LaidOutRecords, WholeDiagramRoundTrips) {
    LaidOutDiagram d;
    d.kind = DiagramKind::sequence;
    d.title = "Flow";
    d.nodes.push_back({"a", Node::make("a"), {{44, 44}, {72, 38}}, std::nullopt, 0, 38.0, 16.0});
    d.edges.push_back({.id = "a->a#0",
                       .edge = Edge::make("a", "a", 0),
                       .path = {{1, 2}, {3, 4}, {5, 6}, {7, 8}},
                       .labelPoint = Point{1, 1},
                       .labelSize = Size{2, 2},
                       .curved = true});
    d.lifelines.push_back({"a", 80, 82, 300, {{44, 44}, {72, 38}}});
    d.seqBands.push_back({"Phase", std::nullopt, "blue", 10, 90});
    d.frames.push_back(
        {.id = "f", .kind = SequenceFrameKind::alt, .label = "ok", .depth = 1, .dividers = {{240, "else"}}});
    d.bands.push_back({"Build", 10, 40});
    d.ticks.push_back({12.5, "Mon"});
    d.ganttExcluded.push_back({{1, 2}, {3, 4}});
    d.timelineLaid = LaidOutTimeline{{}, {{"S", 0, 160}}, 50, 0, 320};
    d.journeyLaid = LaidOutJourney{{}, {}, {{1, 2}}, 200, 20};
    // Default-made table and diff records check that a record with nothing in it still survives
    // the trip.
    d.table = LaidOutTable{};
    d.diff = LaidOutDiff{};
    d.unsupportedKeyword = "x";
    d.rawSource = "sequenceDiagram";
    d.bounds = {{0, 0}, {300, 200}};
    EXPECT_EQ(roundTrip(d), d);
    Json j = d;
    EXPECT_EQ(j.at("journeyLaid").at("linePoints"), readJson("[[1,2]]"));
    EXPECT_EQ(j.at("timelineLaid").at("bands")[0].at("maxX"), 160);
    // Only bounds is removed from JSON that was just valid, so the throw shows that this key is
    // required.
    j.erase("bounds");
    EXPECT_THROW(j.get<LaidOutDiagram>(), JsonError);
}

} // namespace
} // namespace tarlo
