/*
 * Draws a fixed catalogue of node, colour, edge and note samples as one tall sheet. sections()
 * builds it as titled sections of grids, whose cells each carry a caption, a slot size and a
 * closure that draws the sample. walk() steps through them from top to bottom and serves both
 * height() and paint(), so the measured height and the painted sheet follow the same arithmetic.
 * The catalogue is built anew on every walk, and painting takes two walks, as the background needs
 * the height first.
 */
#include "app/diagram/NodeGalleryView.h"

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/KindText.h"
#include "app/diagram/NodeView.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/parse/C4Parser.h"

#include <QPainter>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tarlo {

namespace {

// Between cells and between rows; from a slot down to its caption; and the caption's own box.
constexpr double kGap = 16, kCaptionGap = 6, kCaptionHeight = 14;

// The closure owns its sample by value, so a cell stays valid after the locals of sections() are
// gone. The slot is known without drawing, which is what lets a sheet be measured without a
// painter.
struct Cell {
    std::string caption;
    QSizeF slot;
    // Draws the sample centred in slot (painter origin at the slot's top-left).
    std::function<void(QPainter&, const TarloTheme&, const Appearance&, QSizeF)> draw;
};

// Cells fill rows from left to right, and the last row may be short. columns must be at least 1:
// with 0, walk would never get past the first row of a grid that has cells.
struct Grid {
    int columns;
    std::vector<Cell> cells;
};

// One title can cover several grids, so samples with different slot sizes can use different column
// counts.
struct Section {
    std::string title;
    std::vector<Grid> grids;
};

// Fixed sizes, chosen without measuring the label; a shape not listed gets 128 x 60. A triangle's
// 150 reaches 5 past each side of the default 140 slot, which the 7 that walk leaves on either
// side of a slot takes in.
QSizeF sampleNodeSize(NodeShape shape) {
    switch (shape) {
    case NodeShape::circle:
    case NodeShape::diamond:
    case NodeShape::doubleCircle:
    case NodeShape::crossedCircle:
    case NodeShape::hourglass:
    case NodeShape::bolt: return {78, 78};
    case NodeShape::smallCircle: return {16, 16};
    case NodeShape::triangle:
    case NodeShape::flippedTriangle: return {150, 70};
    case NodeShape::hexagon: return {116, 66};
    case NodeShape::actor: return {66, 74};
    case NodeShape::start:
    case NodeShape::end: return {26, 26};
    case NodeShape::bar: return {72, 8};
    default: return {128, 60};
    }
}

// Takes the sample's size and the slot apart: the size is neither checked against the slot nor
// scaled to it, so a caller must pick a slot that holds the node.
Cell nodeCell(std::string caption, Node node, QSizeF size, QSizeF slot = {140, 92}) {
    return {
        std::move(caption), slot,
        [node = std::move(node), size](QPainter& p, const TarloTheme& theme, const Appearance& a, QSizeF s) {
            // Centres the node: 128 x 60 in a 140 x 92 slot starts at (6, 16).
            QRectF frame((s.width() - size.width()) / 2, (s.height() - size.height()) / 2, size.width(),
                         size.height());
            drawNode(p, node, frame, theme, a);
        }};
}

// The shape's raw value serves as id, label and caption at once, so a sample is labelled with its
// own name.
Cell shapeCell(NodeShape shape) {
    std::string name(rawValue(shape));
    return nodeCell(name, Node::make(name, name, shape), sampleNodeSize(shape));
}

// A node that takes the size the engine gives its label and members.
Cell idealNodeCell(std::string caption, Node node) {
    // Measured here, before node is moved into the cell. Longer labels or more members make the
    // node larger while its slot stays 160 x 124.
    Size size = LayoutMetrics::nodeSize(node, CachingTextMeasurer());
    return nodeCell(std::move(caption), std::move(node), QSizeF(size.width, size.height), {160, 124});
}

// A diagram laid out by the engine, shrunk (never enlarged) to fit its slot.
Cell diagramCell(std::string caption, Diagram diagram, QSizeF slot) {
    return {
        std::move(caption), slot,
        [diagram = std::move(diagram)](QPainter& p, const TarloTheme& theme, const Appearance& a, QSizeF s) {
            // The layout runs only when the cell is drawn, so a walk that just measures lays out
            // no diagram.
            LaidOutDiagram laid = DiagramLayout::layout(diagram, LayoutConfig{}, CachingTextMeasurer());
            double w = laid.bounds.size.width, h = laid.bounds.size.height;
            // A side of 1 or less counts as 1, which avoids a division by zero for an empty
            // layout.
            double fx = w <= 1 ? s.width() : s.width() / w, fy = h <= 1 ? s.height() : s.height() / h;
            // A 464 x 96 layout in a 232 x 96 slot gets min(0.5, 1, 1) = 0.5. It is drawn 232 x
            // 48, and the translation below moves it down by 24.
            double scale = std::min({fx, fy, 1.0});
            p.save();
            // Before the scaling, so the offset is in the slot's units and is not shrunk along
            // with the diagram.
            p.translate((s.width() - w * scale) / 2, (s.height() - h * scale) / 2);
            p.scale(scale, scale);
            drawDiagram(p, laid, theme, a);
            p.restore();
        }};
}

// Only the head has to be chosen; the rest defaults to a plain solid edge. Diagrams with two edges
// pass orders 0 and 1 to tell their sequence.
Edge edge(std::string from, std::string to, ArrowKind head, ArrowKind tail = ArrowKind::none,
          EdgeLine line = EdgeLine::solid, std::optional<std::string> label = std::nullopt,
          int64_t order = 0) {
    Edge e = Edge::make(std::move(from), std::move(to), order);
    e.arrow = head;
    e.tailArrow = tail;
    e.line = line;
    e.label = std::move(label);
    return e;
}

Diagram flowchart(Direction direction, std::vector<Node> nodes, std::vector<Edge> edges) {
    Diagram d = Diagram::blank(DiagramKind::flowchart, "");
    d.direction = direction;
    d.nodes = std::move(nodes);
    d.edges = std::move(edges);
    return d;
}

Node rounded(std::string id, std::optional<std::string> label = std::nullopt,
             NodeShape shape = NodeShape::rounded) {
    return Node::make(std::move(id), std::move(label), shape);
}

// The nodes are fixed as A and B, so the edge passed in must name these two.
Diagram pair(Edge e) {
    return flowchart(Direction::leftToRight, {rounded("A"), rounded("B")}, {std::move(e)});
}

// Each participant's id is also its label. Messages and notes refer to participants by these ids.
Diagram sequence(std::vector<std::string> participants, std::vector<Edge> messages,
                 std::vector<Note> notes = {}) {
    Diagram d = Diagram::blank(DiagramKind::sequence, "");
    for (std::string& id : participants) d.nodes.push_back(Node::make(id, id, NodeShape::participant));
    d.edges = std::move(messages);
    d.notes = std::move(notes);
    return d;
}

// Built once and shared by the fill, stroke and text colour sections: 18 names, so six rows of
// three in each. A name added here adds a cell to all three sections.
const std::vector<const char*>& paletteColorNames() {
    static const std::vector<const char*> names{"red",  "orange", "yellow", "green",   "mint",      "teal",
                                                "cyan", "blue",   "indigo", "purple",  "pink",      "brown",
                                                "gray", "black",  "white",  "primary", "secondary", "accent"};
    return names;
}

// The callback gets the style and the colour name and sets just the property its section shows.
// The name is the node's label too. The nodes can share one id because each is drawn alone, not as
// part of a diagram.
std::vector<Cell> colorCells(const std::function<void(NodeStyle&, const std::string&)>& style) {
    std::vector<Cell> cells;
    for (const char* name : paletteColorNames()) {
        Node n = rounded("rounded", name);
        style(n.style, name);
        cells.push_back(nodeCell(name, std::move(n), {120, 52}));
    }
    return cells;
}

// The order of the push_back calls is the order on the sheet.
std::vector<Section> sections() {
    std::vector<Section> out;
    std::vector<Cell> shapes;
    for (NodeShape s : {NodeShape::rectangle, NodeShape::rounded, NodeShape::stadium, NodeShape::subroutine,
                        NodeShape::cylinder, NodeShape::circle, NodeShape::diamond, NodeShape::hexagon,
                        NodeShape::asymmetric, NodeShape::parallelogram, NodeShape::parallelogramAlt,
                        NodeShape::trapezoid, NodeShape::trapezoidAlt, NodeShape::doubleCircle})
        shapes.push_back(shapeCell(s));
    // The block arrows in one narrow row: the gallery is near the tallest image there may be.
    std::vector<Cell> blockArrows;
    // The captions are short because a cell here is only 62 + 14 = 76 wide. Six of them with five
    // gaps of 16 take 536, close to the 494 of three default cells.
    const std::pair<const char*, NodeShape> arrowShapes[] = {
        {"(right)", NodeShape::blockArrowRight},  {"(left)", NodeShape::blockArrowLeft},
        {"(x)", NodeShape::blockArrowHorizontal}, {"(up)", NodeShape::blockArrowUp},
        {"(down)", NodeShape::blockArrowDown},    {"(y)", NodeShape::blockArrowVertical}};
    for (const auto& [caption, s] : arrowShapes) {
        // Arrows along the x axis lie flat at 58 x 34 and the others stand at 34 x 58, so one 62 x
        // 64 slot holds both.
        const bool across = s == NodeShape::blockArrowRight || s == NodeShape::blockArrowLeft ||
                            s == NodeShape::blockArrowHorizontal;
        blockArrows.push_back(nodeCell(caption, Node::make(std::string(rawValue(s)), "", s),
                                       across ? QSizeF(58, 34) : QSizeF(34, 58), {62, 64}));
    }
    out.push_back({"Flowchart shapes; block arrows", {{3, std::move(shapes)}, {6, std::move(blockArrows)}}});

    std::vector<Cell> symbols;
    // Picked by predicate rather than listed by hand: a new shape that isPartOutline accepts shows
    // up here by itself, and makes the sheet taller.
    for (NodeShape s : allCases<NodeShape>())
        if (isPartOutline(s)) symbols.push_back(shapeCell(s));
    out.push_back({"Flowchart process symbols  (A@{ shape: \u2026 })", {{3, std::move(symbols)}}});

    std::vector<Cell> domain;
    for (NodeShape s : {NodeShape::actor, NodeShape::participant, NodeShape::stateNode, NodeShape::start,
                        NodeShape::end, NodeShape::bar})
        domain.push_back(shapeCell(s));
    Node account = Node::make("classBox", "Account", NodeShape::classBox);
    account.members = {"+ balance: Int", "+ deposit()", "- audit()"};
    Node user = Node::make("entity", "USER", NodeShape::entity);
    user.members = {"string  email", "int  id", "bool  active"};
    // A requirement has no shape of its own here: it is an entity box with a stereotype added.
    Node requirement = Node::make("requirement", "login", NodeShape::entity);
    requirement.stereotype = "Functional Requirement";
    requirement.members = {"Id: 1.1", "Text: users sign in", "Risk: High", "Verification: Test"};
    // A C4 person as its reader makes it, with its fill and texts.
    const Node person =
        C4Parser::parse({"C4Context", "Person(customer, \"Customer\", \"Pays bills\")"}).nodes.at(0);
    // Two grids under one title: the fixed-size shapes in three columns, then the nodes sized by
    // the engine in two, as their slots are 160 wide.
    out.push_back({"Domain shapes",
                   {{3, std::move(domain)},
                    {2,
                     {idealNodeCell("classBox", account), idealNodeCell("entity", user),
                      idealNodeCell("requirement", requirement), idealNodeCell("person", person)}}}});

    out.push_back({"Fill colors  (style fill=\u2026)",
                   {{3, colorCells([](NodeStyle& s, const std::string& n) { s.fill = n; })}}});
    out.push_back(
        {"Stroke colors  (style stroke=\u2026)", {{3, colorCells([](NodeStyle& s, const std::string& n) {
                                                       s.stroke = n;
                                                       // The same width in all 18 cells, so only the colour
                                                       // differs between them.
                                                       s.strokeWidth = 2;
                                                   })}}});
    out.push_back({"Text colors  (style color=\u2026)",
                   {{3, colorCells([](NodeStyle& s, const std::string& n) { s.color = n; })}}});

    // A style left empty shows the defaults, as the first sample below does.
    auto styled = [](const char* caption, const char* label, NodeStyle style) {
        Node n = rounded("rounded", label);
        n.style = std::move(style);
        return nodeCell(caption, std::move(n), {120, 52});
    };
    // The NodeStyle values go by position (fill first, stroke second, width fourth, dash pattern
    // fifth), so reordering that struct's fields would change these samples.
    out.push_back(
        {"Stroke styles",
         {{3,
           {styled("default 1.5", "solid", {}), styled("thick", "thick", NodeStyle{{}, "blue", {}, 4, {}}),
            styled("dashed", "dashed", NodeStyle{{}, "purple", {}, {}, "5 4"}),
            styled("fill + derived border", "teal fill", NodeStyle{"teal", {}, {}, {}, {}})}}}});

    // The line lambda below captures this by reference, but diagramCell copies it into the cell,
    // so nothing refers to it once sections() has returned.
    const QSizeF wide(232, 96);
    std::vector<Cell> arrows;
    const std::pair<const char*, ArrowKind> heads[] = {
        {"filled  -->", ArrowKind::filled}, {"open", ArrowKind::open},        {"async  -)", ArrowKind::async},
        {"circle  --o", ArrowKind::circle}, {"cross  --x", ArrowKind::cross}, {"none  ---", ArrowKind::none}};
    // The tail keeps its default of none, so each cell shows one head at B.
    for (const auto& [caption, head] : heads)
        arrows.push_back(diagramCell(caption, pair(edge("A", "B", head)), wide));
    arrows.push_back(
        diagramCell("bidirectional  <-->", pair(edge("A", "B", ArrowKind::filled, ArrowKind::filled)), wide));
    // The edge still runs from A to B, so A stays the source; only the ends swap, with the tip at
    // the tail.
    arrows.push_back(
        diagramCell("reverse  <--", pair(edge("A", "B", ArrowKind::none, ArrowKind::filled)), wide));
    out.push_back({"Arrows & arrowheads", {{2, std::move(arrows)}}});

    // Label, payload and stroke are independent, and an empty {} leaves one unset, so each call
    // below shows just what its caption names.
    auto line = [&](const char* caption, EdgeLine l, std::optional<std::string> label,
                    std::optional<std::string> payload, std::optional<std::string> stroke) {
        Edge e = edge("A", "B", ArrowKind::filled, ArrowKind::none, l, std::move(label));
        e.payload = std::move(payload);
        e.style.stroke = std::move(stroke);
        return diagramCell(caption, pair(std::move(e)), wide);
    };
    out.push_back(
        {"Edge lines, labels & colors",
         {{2,
           {line("solid", EdgeLine::solid, {}, {}, {}), line("dashed  -.->", EdgeLine::dashed, {}, {}, {}),
            line("thick  ==>", EdgeLine::thick, {}, {}, {}), line("label", EdgeLine::solid, "yes", {}, {}),
            line("payload", EdgeLine::solid, {}, "JSON", {}),
            line("color red", EdgeLine::solid, {}, {}, "red"),
            line("color blue", EdgeLine::solid, {}, {}, "blue"),
            line("color green", EdgeLine::solid, "ok", {}, "green")}}}});

    const QSizeF tall(210, 232);
    // The same two nodes as pair() but stacked, so the slot is taller than it is wide.
    auto vertical = [&](const char* caption, Edge e) {
        return diagramCell(
            caption, flowchart(Direction::topToBottom, {rounded("A"), rounded("B")}, {std::move(e)}), tall);
    };
    // The branch sample is built by hand, as it needs three nodes and two edges; orders 0 and 1
    // put "yes" before "no".
    out.push_back(
        {"Vertical edges & labels  (TB)",
         {{2,
           {vertical("label", edge("A", "B", ArrowKind::filled, ArrowKind::none, EdgeLine::solid, "yes")),
            vertical("bidirectional",
                     edge("A", "B", ArrowKind::filled, ArrowKind::filled, EdgeLine::solid, "sync")),
            vertical("dashed + label",
                     edge("A", "B", ArrowKind::filled, ArrowKind::none, EdgeLine::dashed, "maybe")),
            diagramCell(
                "diamond branch",
                flowchart(Direction::topToBottom,
                          {rounded("D", "ok?", NodeShape::diamond), rounded("Y", "Yes"), rounded("N", "No")},
                          {edge("D", "Y", ArrowKind::filled, ArrowKind::none, EdgeLine::solid, "yes", 0),
                           edge("D", "N", ArrowKind::filled, ArrowKind::none, EdgeLine::solid, "no", 1)}),
                tall)}}}});

    // A self-loop is an edge with the same id at both ends, so it needs only one participant. In
    // the second sample orders 0 and 1 put the response after the request.
    out.push_back({"Sequence messages & self-loop",
                   {{2,
                     {diagramCell("self-loop  A->>A",
                                  sequence({"A"}, {edge("A", "A", ArrowKind::filled, ArrowKind::none,
                                                        EdgeLine::solid, "retry")}),
                                  {240, 210}),
                      diagramCell("request / response",
                                  sequence({"A", "B"}, {edge("A", "B", ArrowKind::filled, ArrowKind::none,
                                                             EdgeLine::solid, "request", 0),
                                                        edge("B", "A", ArrowKind::filled, ArrowKind::none,
                                                             EdgeLine::dashed, "response", 1)}),
                                  {240, 210})}}}});

    // The participants and the message are the same in each sample, so only the note's text,
    // placement and ids vary.
    auto noted = [&](const char* caption, const char* text, NotePlacement placement,
                     std::vector<std::string> ids) {
        Note note{"note", text, std::move(ids), placement, 1};
        return diagramCell(
            caption,
            sequence({"A", "B"},
                     {edge("A", "B", ArrowKind::filled, ArrowKind::none, EdgeLine::solid, "msg", 0)},
                     {std::move(note)}),
            {232, 150});
    };
    // A note over several participants lists all their ids; one at a side names the single
    // participant it stands beside.
    out.push_back({"Notes",
                   {{2,
                     {noted("note over A,B", "spans both", NotePlacement::over, {"A", "B"}),
                      noted("note left of A", "a note", NotePlacement::leftOf, {"A"}),
                      noted("note right of B", "a note", NotePlacement::rightOf, {"B"})}}}});
    return out;
}

// Walks the sheet top to bottom, painting when p is given; returns the height.
double walk(double width, QPainter* p, const TarloTheme* theme, const Appearance* a) {
    // theme and a are read only where p is set, so a measuring walk may pass null for all three.
    // Cells neither wrap nor shrink to width: the widest grid, 536, with a margin of 20 on each
    // side needs 576.
    QFont heading = diagramFont(16, FontWeight::bold), title = diagramFont(13, FontWeight::semibold),
          caption = diagramFont(10, FontWeight::regular, true);
    double y = 20;
    if (p) drawTextLine(*p, QRectF(20, y, width - 40, 20), "Tarlo node & color gallery", heading, a->primary);
    // The heading's height and a space below it: y is now 48, so the first section title starts at
    // 68 and its cells at 96.
    y += 20 + 8;
    for (const Section& s : sections()) {
        double top = y + 20;
        if (p) drawTextLine(*p, QRectF(20, top, width - 40, 16), s.title, title, a->primary);
        top += 16 + 12;
        for (const Grid& g : s.grids) {
            // Stops at the first row that would start past the last cell. Fourteen cells in three
            // columns make five rows, the last holding cells 12 and 13; a grid without cells makes
            // none.
            for (size_t row = 0; row * static_cast<size_t>(g.columns) < g.cells.size(); ++row) {
                double x = 20, rowHeight = 0;
                for (size_t i = row * static_cast<size_t>(g.columns);
                     i < std::min(g.cells.size(), (row + 1) * static_cast<size_t>(g.columns)); ++i) {
                    const Cell& c = g.cells[i];
                    // 7 on each side of the slot, matched by the translation below. The caption
                    // may use the full width.
                    double cellWidth = c.slot.width() + 14;
                    if (p) {
                        // Gives the sample its own origin, and the restore drops any painter state
                        // it leaves behind, so the caption is placed in sheet coordinates again.
                        p->save();
                        p->translate(x + 7, top);
                        c.draw(*p, *theme, *a, c.slot);
                        p->restore();
                        // Long captions shrink to 70 % before they are cut.
                        QFont f = caption;
                        double natural = lineWidth(c.caption, f);
                        // A caption 200 wide in a 154 cell is set at 7.7. One 300 wide would need
                        // 5.1, stays at 7, and drawTextLine shortens it.
                        if (natural > cellWidth) f.setPointSizeF(std::max(7.0, 10 * cellWidth / natural));
                        drawTextLine(
                            *p, QRectF(x, top + c.slot.height() + kCaptionGap, cellWidth, kCaptionHeight),
                            c.caption, f, a->secondary, Qt::AlignHCenter);
                    }
                    x += cellWidth + kGap;
                    // The tallest cell sets the row: with default slots 92 + 6 + 14 = 112, and the
                    // gap makes the next row start 128 lower.
                    rowHeight = std::max(rowHeight, c.slot.height() + kCaptionGap + kCaptionHeight);
                }
                top += rowHeight + kGap;
            }
            // Swaps the gap after the last row, 16, for the 12 between grids.
            top += 12 - kGap;
        }
        // Takes that 12 off again after the last grid and adds the section's own space. The next
        // title starts 48 below the last captions, and the sheet ends 28 below them.
        y = top - 12 + 20 + 8;
    }
    return y;
}

} // namespace

// The result does not depend on width, which walk uses only for the boxes of the heading and the
// titles.
double NodeGalleryView::height() const {
    return walk(width, nullptr, nullptr, nullptr);
}

void NodeGalleryView::paint(QPainter& p, const TarloTheme& theme, const Appearance& a) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The background goes first, as everything walk paints lies on top of it. The save and restore
    // around it all keep the render hints from reaching the caller's later drawing.
    p.fillRect(QRectF(0, 0, width, height()), a.textBackground);
    walk(width, &p, &theme, &a);
    p.restore();
}

} // namespace tarlo
