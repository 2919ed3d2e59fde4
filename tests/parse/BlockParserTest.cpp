/*
 * Checks how block diagrams are read into grids of cells, alongside the usual nodes, groups and
 * edges. The outer grid comes first under an empty id, and each composite block adds a grid of its
 * own while also taking one cell in the grid around it. Parsing goes on past lines it cannot use
 * and records them as reports, so the tests on well-formed input also expect the report list to be
 * empty. The last test feeds in faulty lines and checks which kind of report each one gives.
 */
#include "engine/parse/BlockParser.h"
#include "Lines.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// A null id makes an empty space, which takes up width but names no block.
BlockCell blockCell(const char* id, int64_t width = 1) {
    return {id ? std::optional<std::string>(id) : std::nullopt, width};
}

// Returns null if no node has this id, which the tests also use to show that a composite block is
// not a node. The pointer refers into the diagram.
const Node* blockNode(const Diagram& d, std::string_view id) {
    for (const Node& n : d.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

TEST(BlockParser, BlocksTakeTheirPlacesInColumns) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<BlockGrid> grids;
    };
    // Widths are stored as written and the parser leaves the rows implicit. With 3 columns, a and
    // b:2 fill one row (1 + 2) and c:2 and d fill the next (2 + 1). A "block" line after the
    // header opens an unnamed composite, which gets the made-up id "block 1" and shows up under it
    // both as a cell and as a grid.
    const Case cases[] = {
        {"one row", "block\n  a b c", {{"", {}, {blockCell("a"), blockCell("b"), blockCell("c")}}}},
        {"columns and widths",
         "block-beta\n  columns 3\n  a[\"A label\"] b:2 c:2 d",
         {{"", 3, {blockCell("a"), blockCell("b", 2), blockCell("c", 2), blockCell("d")}}}},
        {"spaces",
         "block\n  ida space:3 idb\n  space",
         {{"", {}, {blockCell("ida"), blockCell(nullptr, 3), blockCell("idb"), blockCell(nullptr)}}}},
        {"composite blocks",
         "block\ncolumns 3\na:3\nblock:group1:2\n  columns 2\n  h i\nend\nblock\n  D\nend",
         {{"", 3, {blockCell("a", 3), blockCell("group1", 2), blockCell("block 1")}},
          {"group1", 2, {blockCell("h"), blockCell("i")}},
          {"block 1", {}, {blockCell("D")}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineReports reports;
        const Diagram d = BlockParser::parse(lines(c.body), &reports);
        EXPECT_TRUE(reports.empty());
        ASSERT_EQ(d.kind, DiagramKind::block);
        EXPECT_EQ(d.block->grids, c.grids);
    }
}

TEST(BlockParser, ShapesArrowsLinksAndStyles) {
    LineReports reports;
    // The word in parentheses after an arrow block chooses its shape, and "y" stands for the
    // vertical one. The &nbsp; entity is decoded into a real no-break space, and a label of one
    // plain space is kept as it is.
    const Diagram d = BlockParser::parse(lines("block\n"
                                               "  a db((\"DB\")) c[(\"Store\")] e{{\"Hex\"}}\n"
                                               "  go<[\"Go\"]>(right) up<[\"&nbsp;\"]>(up) both<[\" \"]>(y)\n"
                                               "  block:G\n"
                                               "    inner(\"Inner\")\n"
                                               "  end\n"
                                               "  a -- \"X\" --> db\n"
                                               "  G --> c\n"
                                               "  classDef blue fill:#66f,stroke:#333;\n"
                                               "  class a blue\n"
                                               "  style db fill:#969"),
                                         &reports);
    EXPECT_TRUE(reports.empty());
    struct Want {
        const char* id;
        NodeShape shape;
        const char* label;
    };
    for (const Want& w :
         {Want{"a", NodeShape::rectangle, "a"}, Want{"db", NodeShape::circle, "DB"},
          Want{"c", NodeShape::cylinder, "Store"}, Want{"e", NodeShape::hexagon, "Hex"},
          Want{"go", NodeShape::blockArrowRight, "Go"}, Want{"up", NodeShape::blockArrowUp, "\u00a0"},
          Want{"both", NodeShape::blockArrowVertical, " "}, Want{"inner", NodeShape::rounded, "Inner"}}) {
        SCOPED_TRACE(w.id);
        const Node* n = blockNode(d, w.id);
        // The following lines dereference the pointer, so a missing node has to end the test here.
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->shape, w.shape);
        EXPECT_EQ(n->label, w.label);
    }
    EXPECT_EQ(blockNode(d, "G"), nullptr) << "a composite block is a group";
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0].nodeIDs, std::vector<std::string>{"inner"});
    EXPECT_EQ(blockNode(d, "inner")->groupID, "G");
    ASSERT_EQ(d.edges.size(), 2u);
    EXPECT_EQ(d.edges[0].from, "a");
    EXPECT_EQ(d.edges[0].to, "db");
    EXPECT_EQ(d.edges[0].label, "X");
    EXPECT_EQ(d.edges[0].arrow, ArrowKind::filled);
    // A link may start at a composite block. Its id then refers to the group, and no node is made
    // for it.
    EXPECT_EQ(d.edges[1].from, "G");
    EXPECT_EQ(blockNode(d, "a")->style.fill, "#66f");
    EXPECT_EQ(blockNode(d, "db")->style.fill, "#969");
}

TEST(BlockParser, CompositeBlocksTakeTitlesAndStyles) {
    struct Case {
        const char* name;
        const char* body;
        const char* label;
        int64_t width; // the composite's cell in the outer grid
        std::optional<NodeStyle> style;
    };
    // The title comes before the width, as in "G[Store]:2". Without a title the label is empty and
    // does not fall back to the id. A style reaches the composite directly or through a class,
    // "4px" is stored as the number 4, and a style on the inner block leaves the composite's style
    // unset.
    const Case cases[] = {
        {"untitled", "block\nblock:G\n  a\nend", "", 1, {}},
        {"quotedTitle", "block\nblock:G[\"Back end\"]\n  a\nend", "Back end", 1, {}},
        {"bareTitleWithWidth", "block\ncolumns 3\nblock:G[Store]:2\n  a\nend", "Store", 2, {}},
        {"ownStyle", "block\nblock:G\n  a\nend\nstyle G fill:#969,stroke:#333,stroke-width:4px", "", 1,
         NodeStyle{.fill = "#969", .stroke = "#333", .strokeWidth = 4}},
        {"classStyle", "block\nblock:G[\"T\"]\n  a\nend\nclassDef back fill:#bbf,color:#fff\nclass G back",
         "T", 1, NodeStyle{.fill = "#bbf", .color = "#fff"}},
        {"styleOfAnotherBlock", "block\nblock:G\n  a\nend\nstyle a fill:#969", "", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineReports reports;
        const Diagram d = BlockParser::parse(lines(c.body), &reports);
        EXPECT_TRUE(reports.empty());
        ASSERT_EQ(d.groups.size(), 1u);
        EXPECT_EQ(d.groups[0].id, "G");
        EXPECT_EQ(d.groups[0].label, c.label);
        EXPECT_EQ(d.groups[0].style, c.style);
        // Grid 0 is the outer one, where the composite is a single cell of the given width. Grid 1
        // is its own and holds the inner block with the default width.
        EXPECT_EQ(d.block->grids[0].cells.at(0), blockCell("G", c.width));
        EXPECT_EQ(d.block->grids[1].cells, std::vector<BlockCell>{blockCell("a")});
    }
}

TEST(BlockParser, EveryLineIsReadOrReported) {
    LineReports reports;
    // The trailing numbers are the zero-based line indexes that the reports must carry. Every line
    // after the header has one problem, so 8 reports are expected.
    const Diagram d = BlockParser::parse(lines("block\n"                    // 0
                                               "  A - B\n"                  // 1
                                               "  x<[\"X\"]>(sideways)\n"   // 2
                                               "  y<[\"Y\"]>(x, down)\n"    // 3
                                               "  columns many\n"           // 4
                                               "  end\n"                    // 5
                                               "  style A fill#969;\n"      // 6
                                               "  style A font-size:20px\n" // 7
                                               "  C --> D[open"),           // 8
                                         &reports);
    // Must come before the loop, which indexes two arrays of 8 entries by report number.
    ASSERT_EQ(reports.size(), 8u);
    const size_t lineOf[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // "Not drawn" marks lines that were understood but hold something that is left out, here the
    // second arrow direction and the font size. The others are "unread" because some part of them
    // made no sense, such as an unknown direction or an "end" with no open block.
    const LineReportKind kindOf[] = {
        LineReportKind::unread, LineReportKind::unread, LineReportKind::notDrawn, LineReportKind::unread,
        LineReportKind::unread, LineReportKind::unread, LineReportKind::notDrawn, LineReportKind::unread};
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(reports[i].message);
        EXPECT_EQ(reports[i].line, lineOf[i]);
        EXPECT_EQ(reports[i].kind, kindOf[i]);
    }
    // The blocks around the stray dash are read all the same.
    const std::vector<BlockCell> cells = {blockCell("A"), blockCell("B"), blockCell("y")};
    EXPECT_EQ(d.block->grids[0].cells, cells);
    // Of "x, down" the first direction is used, which makes the arrow horizontal.
    EXPECT_EQ(blockNode(d, "y")->shape, NodeShape::blockArrowHorizontal);
}

} // namespace
} // namespace tarlo
