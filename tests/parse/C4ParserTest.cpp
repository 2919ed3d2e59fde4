#include "engine/parse/C4Parser.h"
#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Leaving out the reports passes a null pointer on to the parser, which the tests that look only
// at the diagram rely on.
Diagram parseC4(const std::string& body, LineReports* reports = nullptr) {
    return C4Parser::parse(lines(body), reports);
}

// One line per element, in model order: boxes, frames, relations.
std::string c4Summary(const Diagram& d) {
    std::string out;
    // An optional part prints only when it is set, so an empty caption would show as ` ()` and a
    // missing one as nothing. Labels may hold line breaks, so one element can span several lines
    // of the summary.
    for (const Node& n : d.nodes)
        out += "node " + n.id + " " + std::string(rawValue(n.shape)) + " '" + n.label + "'" +
               (n.caption ? " (" + *n.caption + ")" : "") + (n.groupID ? " in " + *n.groupID : "") + "\n";
    for (const Group& g : d.groups) {
        out += "group " + g.id + " '" + g.label + "'" + (g.caption ? " (" + *g.caption + ")" : "") +
               (g.parent ? " in " + *g.parent : "");
        // Only the boxes directly inside a frame are listed here. A nested frame shows its place
        // through its own ` in ` part, so `e` around `s` around `a` gives `a` on the line of `s`
        // alone.
        for (const std::string& id : g.nodeIDs) out += " " + id;
        out += "\n";
    }
    // The mark at the tail comes first: `->` has a head at the far end, `>>` at both and `>-` only
    // at the start. Every kind but none prints as `>`, so these cases do not tell one arrow shape
    // from another.
    auto mark = [](ArrowKind a) { return a == ArrowKind::none ? "-" : ">"; };
    for (const Edge& e : d.edges)
        out += "edge " + e.from + " " + mark(e.tailArrow) + mark(e.arrow) + " " + e.to +
               (e.label ? " : " + *e.label : "") + "\n";
    return out;
}

TEST(C4Parser, ReadsEachStatement) {
    struct Case {
        const char* name;
        const char* lines; // after the header "C4Context"
        const char* want;
    };
    // A label starts with a line for the element's kind, and a technology goes in brackets ahead
    // of the description. An end that was never declared becomes a plain box labelled with its id,
    // as in `biRel`. `Rel_U(a, b)` is stored from `b` to `a` with the head at the tail, so `b` is
    // placed first while the arrow still points at it.
    const Case cases[] = {
        {"person", "Person(a, \"Customer\", \"Banks here\")",
         "node a person '«person»\nCustomer' (Banks here)\n"},
        {"personWithoutDescription", "Person(a, Customer)", "node a person '«person»\nCustomer'\n"},
        {"externalPerson", "Person_Ext(a, \"C\")", "node a person '«external_person»\nC'\n"},
        {"systemDb", "SystemDb(s, \"Store\", \"Keeps, all\")",
         "node s cylinder '«system_db»\nStore' (Keeps, all)\n"},
        {"externalSystemQueue", "SystemQueue_Ext(q, \"Q\")",
         "node q horizontalCylinder '«external_system_queue»\nQ'\n"},
        {"containerWithTechnology", "Container(c, \"App\", \"Java, Spring\", \"Serves<br/>pages\")",
         "node c rounded '«container»\nApp' ([Java, Spring]\nServes\npages)\n"},
        {"componentDbExternal", "ComponentDb_Ext(c, \"Cache\", \"Redis\")",
         "node c cylinder '«external_component_db»\nCache' ([Redis])\n"},
        {"namedArguments", "Container(c, \"App\", $descr=\"Does, things\", $techn=\"Go\")",
         "node c rounded '«container»\nApp' ([Go]\nDoes, things)\n"},
        {"boundaryNested",
         "Enterprise_Boundary(e, \"Bank\") {\nSystem_Boundary(s, \"Core\") {\nSystem(a, \"A\")\n}\n}",
         "node a rounded '«system»\nA' in s\ngroup e 'Bank' ([enterprise])\ngroup s 'Core' ([system]) "
         "in e a\n"},
        {"boundaryBraceOnTheNextLine", "Boundary(b, \"B\", \"zone\")\n{\nPerson(p, \"P\")\n}",
         "node p person '«person»\nP' in b\ngroup b 'B' ([zone]) p\n"},
        {"deploymentNode",
         "Deployment_Node(d, \"Server\", \"Ubuntu\", \"Rack 4\"){\nNode_L(n, \"VM\"){\n}\n}",
         "group d 'Server' ([Ubuntu]\nRack 4)\ngroup n 'VM' in d\n"},
        {"rel", "System(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"Uses\", \"HTTPS\")",
         "node a rounded '«system»\nA'\nnode b rounded '«system»\nB'\nedge a -> b : "
         "Uses\n[HTTPS]\n"},
        {"biRel", "BiRel(a, b, \"Talks\")", "node a rounded 'a'\nnode b rounded 'b'\nedge a >> b : Talks\n"},
        {"relUpSwapsItsEnds", "Rel_U(a, b, \"Up\")",
         "node b rounded 'b'\nnode a rounded 'a'\nedge b >- a : Up\n"},
        {"relBack", "Rel_Back(a, b, \"Reads\")",
         "node a rounded 'a'\nnode b rounded 'b'\nedge a >- b : Reads\n"},
        {"relIndexIgnoresItsIndex", "RelIndex(7, a, b, \"Calls\")",
         "node a rounded 'a'\nnode b rounded 'b'\nedge a -> b : Calls\n"},
        {"relToAFrame", "Boundary(g, \"G\") {\n}\nRel(a, g, \"In\")",
         "node a rounded 'a'\ngroup g 'G'\nedge a -> g : In\n"},
    };
    for (const auto& c : cases) {
        LineReports reports;
        // The whole summary is compared, so a surplus box, frame or relation fails a case just as
        // a missing one does.
        EXPECT_EQ(c4Summary(parseC4(std::string("C4Context\n") + c.lines, &reports)), c.want) << c.name;
        // A statement must also be read in silence: a right model with a report beside it is still
        // a failure.
        EXPECT_EQ(reports, LineReports{}) << c.name;
    }
}

TEST(C4Parser, ReadsTheTitleAndNumbersADynamicDiagram) {
    const Diagram d = parseC4("C4Dynamic\ntitle Sign <br/>in\nRel(a, b, \"Posts\")\nRel(b, c, \"Checks\")");
    EXPECT_EQ(d.kind, DiagramKind::c4);
    // The break tag becomes a newline, and the space written before it stays.
    EXPECT_EQ(d.title, "Sign \nin");
    ASSERT_EQ(d.edges.size(), 2u);
    // The number comes from the order of writing, starting at 1, and is put in front of the label
    // text itself.
    EXPECT_EQ(d.edges[0].label, "1: Posts");
    EXPECT_EQ(d.edges[1].label, "2: Checks");
}

TEST(C4Parser, StylesBoxesAndRelationsWrittenBeforeOrAfter) {
    // The style for `p` comes before `p` exists, so it has to be held until the box is known,
    // while the relation's style follows its relation. Neither may add a box or an edge of its
    // own.
    const Diagram d = parseC4("C4Context\nUpdateElementStyle(p, $bgColor=\"grey\", $fontColor=\"red\", "
                              "$borderColor=\"#00f\")\nPerson(p, \"P\")\nSystem_Ext(s, \"S\")\n"
                              "Rel(p, s, \"Uses\")\nUpdateRelStyle(p, s, \"blue\", \"green\")");
    ASSERT_EQ(d.nodes.size(), 2u);
    EXPECT_EQ(d.nodes[0].style.fill, "grey");
    EXPECT_EQ(d.nodes[0].style.color, "red");
    EXPECT_EQ(d.nodes[0].style.stroke, "#00f");
    // An external box is grey by default, the person blue.
    EXPECT_EQ(d.nodes[1].style.fill, "#999999");
    // This person has no style line, so it shows the default fill that `grey` replaced above.
    EXPECT_EQ(parseC4("C4Context\nPerson(p, P)").nodes[0].style.fill, "#08427B");
    ASSERT_EQ(d.edges.size(), 1u);
    // Given by position, the first colour goes to the text and the second to the line.
    EXPECT_EQ(d.edges[0].style.color, "blue");
    EXPECT_EQ(d.edges[0].style.stroke, "green");
}

TEST(C4Parser, ReportsEachLineItDoesNotDrawOrCannotRead) {
    struct Case {
        const char* line;
        LineReportKind kind;
        const char* message; // empty: any
    };
    // Several arguments that are not drawn share one report, as the two offsets do. An argument
    // given by position is reported under its name, so the sixth of `Rel` appears as `$sprite`.
    const Case cases[] = {
        {"Person(p, \"P\", $tags=\"v1.0\")", LineReportKind::notDrawn, "`$tags` is read and not drawn"},
        {"Rel(p, q, \"x\", \"y\", \"z\", \"sprite\")", LineReportKind::notDrawn,
         "`$sprite` is read and not drawn"},
        {"UpdateRelStyle(p, q, $offsetX=\"5\", $offsetY=\"-1\")", LineReportKind::notDrawn,
         "`$offsetX`, `$offsetY` are read and not drawn"},
        {"UpdateRelStyle(a, z, $lineColor=\"red\")", LineReportKind::notDrawn,
         "names no relation written here"},
        {"UpdateElementStyle(nobody, $bgColor=\"red\")", LineReportKind::notDrawn,
         "names no box written here"},
        {"UpdateLayoutConfig($c4ShapeInRow=\"3\", $c4BoundaryInRow=\"1\")", LineReportKind::notDrawn,
         "`$c4ShapeInRow`, `$c4BoundaryInRow` are read and not drawn"},
        {"Rel_R(p, q)", LineReportKind::notDrawn,
         "the ends are not kept side by side: `q` is drawn below `p`"},
        {"Lay_R(p, q)", LineReportKind::notDrawn, ""},
        {"Person(p, \"P\", $color=\"x\")", LineReportKind::notDrawn, "`$color` is read and not drawn"},
        {"Person(p, \"open)", LineReportKind::unread, ""},
        {"Person()", LineReportKind::unread, ""},
        {"Robot(r, \"R\")", LineReportKind::unread, ""},
        {"p -> q", LineReportKind::unread, ""},
        {"}", LineReportKind::unread, ""},
        {"System(s, \"S\") trailing", LineReportKind::unread, ""},
    };
    for (const auto& c : cases) {
        LineReports reports;
        parseC4(std::string("C4Context\nPerson(p, P)\nPerson(q, Q)\nRel(p, q)\n") + c.line, &reports);
        ASSERT_EQ(reports.size(), 1u) << c.line;
        EXPECT_EQ(reports[0].line, 4u) << c.line;
        EXPECT_EQ(reports[0].kind, c.kind) << c.line;
        // An empty message leaves the wording open, and only line and kind are checked.
        if (*c.message) {
            EXPECT_EQ(reports[0].message, c.message) << c.line;
        }
    }
}

TEST(C4Parser, SplitsArgumentsAtCommasOutsideQuotes) {
    using A = C4Parser::Argument;
    // A name loses its `$`, an argument without one has an empty name, and spaces around `=` and
    // at the end are dropped.
    EXPECT_EQ(C4Parser::arguments(R"(a, "b, c", $x="d, e", $y = f )"),
              (std::vector<A>{{"", "a"}, {"", "b, c"}, {"x", "d, e"}, {"y", "f"}}));
    EXPECT_EQ(C4Parser::arguments(""), std::vector<A>{});
    // A quote left open gives no list at all, not the arguments found before it; empty text above
    // is a valid list of none.
    EXPECT_EQ(C4Parser::arguments("a, \"open"), std::nullopt);
}

TEST(C4Parser, IsReachedThroughTheDispatchForEachHeader) {
    for (const char* header : {"C4Context", "C4Container", "C4Component", "C4Dynamic", "C4Deployment"}) {
        const Diagram d = parseDiagramBody(lines(std::string(header) + "\nPerson(p, \"P\")"));
        EXPECT_EQ(d.kind, DiagramKind::c4) << header;
        // The box shows that the body was read too, not merely that the header was recognised.
        EXPECT_EQ(d.nodes.size(), 1u) << header;
    }
}

} // namespace
} // namespace tarlo
