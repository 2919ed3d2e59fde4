/*
 * Pins how architecture maps are read in both of their forms: the plain one with words and arrows,
 * and the bracketed one under the "architecture-beta" header. Source text is split into lines and
 * given to the parser, and the resulting diagram is checked field by field or flattened into a
 * short text summary. The two forms read the same line differently, so some cases feed one form's
 * syntax to the other. Two tests near the end go through the general dispatch instead, which picks
 * the parser from the header.
 */
#include "engine/parse/ArchitectureParser.h"

#include "engine/parse/DiagramDispatch.h"
#include "engine/text/Text.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

using Ids = std::vector<std::string>;

// Makes an owned string of each piece, because the parser is called with a vector of strings.
std::vector<std::string> toLines(std::string_view text) {
    std::vector<std::string> lines;
    for (auto line : splitLines(text)) lines.emplace_back(line);
    return lines;
}

Diagram parseArchitecture(std::string_view text) {
    return ArchitectureParser::parse(toLines(text));
}

// Returns the first node with this id, or null if there is none. The pointer refers into the
// diagram, so the diagram must outlive it. Many checks below dereference the result directly and
// crash if the node is missing.
const Node* findArchitectureNode(const Diagram& d, std::string_view id) {
    for (const auto& n : d.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

TEST(ArchitectureParser, ReadsHeaders) {
    struct Case {
        const char* text;
        Direction direction;
        std::optional<std::string> title;
    };
    // A direction word straight after the keyword is taken as the direction and the rest is the
    // title. Without one the map runs left to right, and runs of spaces in the title shrink to
    // one. In the last case the second header replaces the title but leaves the earlier direction
    // alone.
    const Case cases[] = {
        {"architecture", Direction::leftToRight, std::nullopt},
        {"architecture LR My System", Direction::leftToRight, "My System"},
        {"architecture TD", Direction::topToBottom, std::nullopt},
        {"architecture My  System", Direction::leftToRight, "My System"},
        {"Architecture bt \"Quoted\"\narchitecture Later", Direction::bottomToTop, "Later"},
    };
    for (const auto& c : cases) {
        const Diagram d = parseArchitecture(c.text);
        EXPECT_EQ(d.kind, DiagramKind::architecture) << c.text;
        EXPECT_EQ(d.direction, c.direction) << c.text;
        EXPECT_EQ(d.title, c.title) << c.text;
        EXPECT_TRUE(d.nodes.empty() && d.edges.empty()) << c.text;
    }
}

TEST(ArchitectureParser, ReadsServicesAndGroups) {
    // Order matters in the plain form. "in data" counts as a group only if the group was declared
    // earlier, so for "early" it stays part of the label. A second declaration of a group is
    // ignored, while a second declaration of a service replaces its label and group: db moves from
    // data to edge, and api becomes "Gateway" in data.
    const Diagram d = parseArchitecture(R"(architecture
service early Postgres in data
group data Data Layer
group data Ignored
SERVICE db Postgres<br>primary in data
node api API
service cache in nowhere
service mq Queue<BR/>async
api -> db
service api Gateway in data
group edge Edge
service db Postgres in edge)");
    ASSERT_EQ(d.groups.size(), 2u);
    EXPECT_EQ(d.groups[0].label, "Data Layer");
    // Lists just api, because db has to leave its old group when it is declared again in another
    // one.
    EXPECT_EQ(d.groups[0].nodeIDs, (Ids{"api"}));
    EXPECT_EQ(d.groups[1].nodeIDs, (Ids{"db"}));
    EXPECT_EQ(findArchitectureNode(d, "early")->label, "Postgres in data");
    EXPECT_FALSE(findArchitectureNode(d, "early")->groupID);
    EXPECT_EQ(findArchitectureNode(d, "db")->label, "Postgres");
    EXPECT_EQ(findArchitectureNode(d, "db")->groupID, "edge");
    // No group is called "nowhere", so the words after the id are kept as the label.
    EXPECT_EQ(findArchitectureNode(d, "cache")->label, "in nowhere");
    EXPECT_EQ(findArchitectureNode(d, "mq")->label, "Queue\nasync");
    EXPECT_EQ(findArchitectureNode(d, "api")->label, "Gateway");
    EXPECT_EQ(findArchitectureNode(d, "api")->groupID, "data");
    EXPECT_EQ(findArchitectureNode(d, "api")->shape, NodeShape::rectangle);
}

TEST(ArchitectureParser, ReadsEdges) {
    struct Case {
        const char* line;
        std::string from, to;
        std::optional<std::string> payload;
        ArrowKind tail;
    };
    // A colon with nothing after it gives an empty payload, which differs from no payload at all.
    // An arrow inside brackets does not split the line, so the first end of the last case is "a[x
    // -> y]".
    const Case cases[] = {
        {"web -> api : POST /login {creds}", "web", "api", "POST /login {creds}", ArrowKind::none},
        {"a <-> b", "a", "b", std::nullopt, ArrowKind::filled},
        {"a --> b", "a", "b", std::nullopt, ArrowKind::none},
        {"a -> b :", "a", "b", "", ArrowKind::none},
        {"Web App -> API", "Web App", "API", std::nullopt, ArrowKind::none},
        {"a[x -> y] -> b : \"one<br/>two\"", "a[x -> y]", "b", "one\ntwo", ArrowKind::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The edge line is parsed without any header in front of it, and it is read all the same.
        const Diagram d = parseArchitecture(c.line);
        ASSERT_EQ(d.edges.size(), 1u);
        const Edge& e = d.edges[0];
        // The number after the hash is 0 because this is the first edge between the two ends.
        EXPECT_EQ(e.id, c.from + "->" + c.to + "#0");
        EXPECT_EQ(e.payload, c.payload);
        EXPECT_FALSE(e.label);
        EXPECT_EQ(e.line, EdgeLine::solid);
        EXPECT_EQ(e.arrow, ArrowKind::filled);
        EXPECT_EQ(e.tailArrow, c.tail);
        // Ends that were not declared become nodes labelled with their own id, including ids with
        // spaces such as "Web App".
        EXPECT_EQ(findArchitectureNode(d, c.from)->label, c.from);
    }
    // An edge needs text on both sides of the arrow, and lines that begin with # or %% are
    // comments.
    for (const char* ignored : {"-> b", "a ->", "just words", "# a -> b", "%% a -> b"})
        EXPECT_TRUE(parseArchitecture(ignored).edges.empty()) << ignored;
}

TEST(ArchitectureParser, AppliesDescriptionsAndHintsAfterTheLoop) {
    // The descriptions and hints come before the things they name, so they can only be attached
    // once all lines are read. The id "data" belongs to a group and to a node on purpose, to show
    // which one each kind of line picks: the description goes to the group and the hint to the
    // node.
    const Diagram d = parseArchitecture(R"(architecture
desc api: Public entry
desc data: Storage
desc nothing: dropped
desc api
hint web->api: [Login](docs/login.md)
hint web->api: [Other]("Inline text")
hint api: [API]("Serves requests")
hint data: [Data](data.md)
hint ghost: [G](g.md)
hint api: not a hint
group data Data
node data Data node
web -> api
web -> api)");
    EXPECT_EQ(findArchitectureNode(d, "api")->caption, "Public entry");
    EXPECT_EQ(d.groups[0].caption, "Storage");
    EXPECT_FALSE(findArchitectureNode(d, "data")->caption);
    ASSERT_TRUE(d.edges[0].hint);
    // Two hint lines name this edge. The first gives the title "Login" and the target, and the
    // second adds its text without replacing the title.
    EXPECT_EQ(d.edges[0].hint->title, "Login");
    EXPECT_EQ(d.edges[0].hint->text, "Inline text");
    EXPECT_EQ(d.edges[0].hint->target, "docs/login.md");
    // Both edges join web to api, and the hint goes to the first of them.
    EXPECT_FALSE(d.edges[1].hint);
    ASSERT_TRUE(findArchitectureNode(d, "api")->hint);
    EXPECT_EQ(findArchitectureNode(d, "api")->hint->text, "Serves requests");
    ASSERT_TRUE(findArchitectureNode(d, "data")->hint);
    EXPECT_FALSE(d.groups[0].hint);
}

// One line per element, in model order: nodes, groups, edges.
std::string summary(const Diagram& d) {
    std::string out;
    for (const Node& n : d.nodes)
        out += "node " + n.id + " '" + n.label + "'" + (n.shape == NodeShape::start ? " dot" : "") +
               (n.groupID ? " in " + *n.groupID : "") + "\n";
    for (const Group& g : d.groups) {
        out += "group " + g.id + " '" + g.label + "'" + (g.parent ? " in " + *g.parent : "");
        for (const std::string& id : g.nodeIDs) out += " " + id;
        out += "\n";
    }
    // Arrow kinds other than none and filled show as "?", so an unexpected one makes the
    // comparison fail. The tail mark is written before the head mark: "<-->" gives ">>", "-->"
    // gives "->" and "<--" gives ">-".
    auto mark = [](ArrowKind a) { return a == ArrowKind::none ? "-" : a == ArrowKind::filled ? ">" : "?"; };
    for (const Edge& e : d.edges)
        out += "edge " + e.from + " " + mark(e.tailArrow) + mark(e.arrow) + " " + e.to +
               (e.payload ? " : " + *e.payload : "") + "\n";
    return out;
}

TEST(ArchitectureParser, ReadsTheBracketedForm) {
    struct Case {
        const char* name;
        const char* lines; // after the header "architecture-beta"
        const char* want;
    };
    // Unlike the plain form, a service may name a group that is declared further down. An unknown
    // group, or a group placed in itself, just leaves the element without a parent. An edge line
    // that cannot be read adds nothing, not even nodes for its ends, so the last three cases
    // expect an empty summary.
    const Case cases[] = {
        {"serviceWithIconAndTitle", "service db(database)[Database]", "node db 'Database'\n"},
        {"serviceWithoutTitle", "service db(database)", "node db 'db'\n"},
        {"titleCleanedUp", "service q[\"Queue<br/>async\"]", "node q 'Queue\nasync'\n"},
        {"serviceInGroup", "group api(cloud)[API]\nservice db(database)[Database] in api",
         "node db 'Database' in api\ngroup api 'API' db\n"},
        {"groupDeclaredLater", "service db(database)[Database] in api\ngroup api(cloud)[API]",
         "node db 'Database' in api\ngroup api 'API' db\n"},
        {"unknownGroup", "service db[Database] in nowhere", "node db 'Database'\n"},
        {"nestedGroup", "group outer[Outer]\ngroup inner(cloud)[Inner Ring] in outer",
         "group outer 'Outer'\ngroup inner 'Inner Ring' in outer\n"},
        {"groupInItself", "group g[G] in g", "group g 'G'\n"},
        {"junction", "group g[G]\njunction j in g", "node j '' dot in g\ngroup g 'G' j\n"},
        {"plainEdge", "a:R -- L:b", "node a 'a'\nnode b 'b'\nedge a -- b\n"},
        {"arrowEdge", "a:r --> l:b", "node a 'a'\nnode b 'b'\nedge a -> b\n"},
        {"twoWayEdge", "a:T <--> B:b", "node a 'a'\nnode b 'b'\nedge a >> b\n"},
        {"edgeWithoutSides", "a--b", "node a 'a'\nnode b 'b'\nedge a -- b\n"},
        {"edgeFromGroup", "group g[G]\nservice s[S] in g\ng{group}:B -- T:c",
         "node s 'S' in g\nnode c 'c'\ngroup g 'G' s\nedge g -- c\n"},
        {"groupEndOfNoGroup", "x{group}:R --> L:y", "node x 'x'\nnode y 'y'\nedge x -> y\n"},
        {"plainLinesStillRead", "service db Postgres\nweb -> db : SQL",
         "node db 'Postgres'\nnode web 'web'\nedge web -> db : SQL\n"},
        {"oneWayBack", "a:R <-- L:b", "node a 'a'\nnode b 'b'\nedge a >- b\n"},
        {"titledEdge", "a:R -[calls]- L:b", "node a 'a'\nnode b 'b'\nedge a -- b : calls\n"},
        {"titledArrows", "a:R <-[sync<br/>data]-> L:b", "node a 'a'\nnode b 'b'\nedge a >> b : sync\ndata\n"},
        {"titleWithDashes", "a:B -[read-only]-> T:b", "node a 'a'\nnode b 'b'\nedge a -> b : read-only\n"},
        {"emptyTitle", "a:R -[]- L:b", "node a 'a'\nnode b 'b'\nedge a -- b\n"},
        {"unclosedTitle", "a:R -[calls L:b", ""},
        {"singleDash", "a:R - L:b", ""},
        {"sideOnTheWrongEnd", "R:a -- b:L", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summary(parseArchitecture(std::string("architecture-beta\n") + c.lines)), c.want) << c.name;
    // The plain map keeps its own reading of the same lines.
    EXPECT_EQ(summary(parseArchitecture(
                  "architecture\ngroup api(cloud)[API]\nservice db(database)[Database] in api\n"
                  "db:L -- R:api")),
              "node db(database)[Database] 'in api'\ngroup api(cloud)[API] 'api(cloud)[API]'\n");
}

TEST(ArchitectureParser, EdgesKeepTheSidesTheyLeaveAndEnterBy) {
    using S = std::optional<EdgeSide>;
    using B = std::optional<std::string>;
    struct Case {
        const char* name;
        const char* lines; // after the header "architecture-beta"
        S tail, head;
        // Holds the service that was written at an end when the edge itself was attached to that
        // service's group. Unset when the end was not replaced.
        B tailBeside, headBeside;
    };
    // The side letters work in either case, and each end may leave its side out. In "groupEnds"
    // the edge joins g and h, while s and t are remembered as the services it runs beside. In the
    // last case x has no group, so nothing was replaced and nothing is remembered.
    const Case cases[] = {
        {"rightToLeft", "a:R -- L:b", EdgeSide::right, EdgeSide::left, {}, {}},
        {"topToBottom", "a:T --> B:b", EdgeSide::top, EdgeSide::bottom, {}, {}},
        {"lowerCase", "a:l <--> r:b", EdgeSide::left, EdgeSide::right, {}, {}},
        {"aCorner", "a:B -[x]- L:b", EdgeSide::bottom, EdgeSide::left, {}, {}},
        {"noSides", "a -- b", {}, {}, {}, {}},
        {"oneSide", "a:R -- b", EdgeSide::right, {}, {}, {}},
        {"groupEnds",
         "group g[G]\ngroup h[H]\nservice s[S] in g\nservice t[T] in h\ns{group}:B --> T:t{group}",
         EdgeSide::bottom, EdgeSide::top, "s", "t"},
        {"groupEndOfNoGroup", "x{group}:R --> L:y", EdgeSide::right, EdgeSide::left, {}, {}},
    };
    for (const auto& c : cases) {
        const Diagram d = parseArchitecture(std::string("architecture-beta\n") + c.lines);
        ASSERT_EQ(d.edges.size(), 1u) << c.name;
        const Edge& e = d.edges[0];
        EXPECT_EQ(e.tailSide, c.tail) << c.name;
        EXPECT_EQ(e.headSide, c.head) << c.name;
        EXPECT_EQ(e.tailBeside, c.tailBeside) << c.name;
        EXPECT_EQ(e.headBeside, c.headBeside) << c.name;
    }
}

TEST(ArchitectureParser, ReadsABracketedExampleThroughTheDispatch) {
    // Uses indented lines and a blank one, which must not affect the reading. The last edge names
    // the group "store" directly, so its end stays "store".
    const Diagram d = parseDiagramBody(toLines(R"(architecture-beta
    group api(cloud)[API]
    group store(disk)[Store] in api

    service db(database)[Database] in store
    service disk1(disk)[Storage] in store
    service server(server)[Server] in api
    junction hub in api

    db:L -- R:server
    disk1:T --> B:hub
    hub:L <--> R:server
    store{group}:B -- T:server)"));
    EXPECT_EQ(d.kind, DiagramKind::architecture);
    // A group lists its direct nodes only: store shows its parent "api" on its own line but is not
    // among the members of api.
    EXPECT_EQ(summary(d), "node db 'Database' in store\n"
                          "node disk1 'Storage' in store\n"
                          "node server 'Server' in api\n"
                          "node hub '' dot in api\n"
                          "group api 'API' server hub\n"
                          "group store 'Store' in api db disk1\n"
                          "edge db -- server\n"
                          "edge disk1 -> hub\n"
                          "edge hub >> server\n"
                          "edge store -- server\n");
}

TEST(ArchitectureParser, IsReachedThroughTheDispatch) {
    // A comment line stands before the header, so the dispatch has to look past it to choose the
    // parser.
    const Diagram d = parseDiagramBody(toLines("%% map\narchitecture TB\nservice a A"));
    EXPECT_EQ(d.kind, DiagramKind::architecture);
    EXPECT_EQ(d.direction, Direction::topToBottom);
    EXPECT_EQ(d.nodes.size(), 1u);
    // The other headers must still reach their own parsers. The at(0) call throws if the edge is
    // missing, where plain indexing would be undefined.
    EXPECT_EQ(parseDiagramBody(toLines("graph LR\na --> b")).kind, DiagramKind::flowchart);
    EXPECT_EQ(parseDiagramBody(toLines("erDiagram\na ||--|{ b : x")).edges.at(0).headCardinality,
              ERCardinality::oneOrMany);
    EXPECT_EQ(parseDiagramBody(toLines("classDiagram\nclass A")).kind, DiagramKind::classDiagram);
    EXPECT_EQ(parseDiagramBody(toLines("stateDiagram-v2\n[*] --> A")).kind, DiagramKind::state);
}

} // namespace
} // namespace tarlo
