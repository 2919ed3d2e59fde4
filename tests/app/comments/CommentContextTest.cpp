/*
 * Checks the text that stands for comments when they are copied: a file and line, a label for what
 * the pin points at, then the number and the comment's words. The first two tests take the label
 * pieces alone, the quote shortener and the target describer. The other two parse and lay out a
 * real document, report card frames to a store, and compare whole lines. A position becomes a line
 * number only through those frames, so they must be reported before a pin can resolve to more than
 * the file name.
 */
#include "app/comments/CommentContext.h"
#include "OwnAuthors.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/layout/records/LayoutConfig.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

const char* kChart = "```mermaid\nflowchart LR\ngateway[API Gateway]\ngateway --> orders\n```\n";

// A prose card at offset 0 and the chart's card at offset 1, as the canvas reports them.
struct Page {
    TarloDocument doc;
    LaidOutDiagram laidOut;
    QRectF chartFrame;
    HeuristicTextMeasurer measurer;
    // The store is given this member's address, so the page must outlive the store's use of it,
    // and a later `set` here reaches the store without another `report`. Mutable because `report`
    // is const.
    mutable CardFrames cardFrames;
    explicit Page(const std::string& paragraph) {
        doc = Tarlo::parse("---\ntitle: Checkout\n---\n\n" + paragraph + "\n\n" + kChart);
        // Block 1 must be the diagram: `at` throws if the paragraph passed in parses to more than
        // one block.
        laidOut = DiagramLayout::layout(*doc.blocks.at(1).diagram(), LayoutConfig::defaults(), measurer);
        chartFrame = QRectF(0, 200, laidOut.bounds.size.width, laidOut.bounds.size.height);
    }
    void report(CommentStore& store) const {
        FrameMap frames{{0, QRectF(0, 0, 400, 100)}, {1, chartFrame}};
        cardFrames.set(frames, frames);
        store.setCardFrames(&cardFrames);
    }
    // Centre of the node, moved from the diagram's own coordinates to the canvas by the card's top
    // left. An unknown id gives the origin, which lies on the prose card.
    QPointF onNode(const std::string& id) const {
        for (const LaidOutNode& n : laidOut.nodes)
            if (n.id == id)
                return chartFrame.topLeft() + QPointF(n.frame.origin.x + n.frame.size.width / 2,
                                                      n.frame.origin.y + n.frame.size.height / 2);
        return {};
    }
    QPointF onEdge() const {
        const std::vector<Point>& path = laidOut.edges.at(0).path;
        // The two points around the middle of the path: 1 and 2 of four, 0 and 1 of two. The path
        // needs at least two points, or the unsigned index wraps.
        Point a = path[path.size() / 2 - 1], b = path[path.size() / 2];
        return chartFrame.topLeft() + QPointF((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
};

} // namespace

// The limit is 60 characters as a reader counts them, applied after whitespace is collapsed and
// trimmed. 59 x's plus an e with a combining accent are 61 code points but 60 characters, so
// nothing is cut.
TEST(CommentContext, ShortQuote) {
    std::string sixty(60, 'x');
    struct Case {
        const char* name;
        std::string quote, expected;
    } cases[] = {
        {"whitespace collapsed", "  a\t\tb\n\u2003c  ", "a b c"},
        {"only whitespace", " \n ", ""},
        {"exactly 60 characters", sixty, sixty},
        {"61 characters", sixty + "y", sixty + "…"},
        {"counted as user-perceived characters", std::string(59, 'x') + "e\u0301",
         std::string(59, 'x') + "e\u0301"},
        {"the cut keeps a space", std::string(59, 'x') + " yz", std::string(59, 'x') + " …"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortQuote(c.quote), c.expected) << c.name;
}

// Node labels come from the laid-out nodes, row labels from the table. Row targets count from 0
// but print from 1 when there is no first cell to quote, so 1 gives "row 2" and 5 gives "row 6". A
// note's text stays out of its label, and quotes inside a label are not escaped.
TEST(CommentContext, Labels) {
    Diagram table = Diagram::blank(DiagramKind::table, "");
    table.table = TableData{{}, {{"alpha", "1"}, {"", "2"}}};
    LaidOutDiagram laid;
    laid.nodes.push_back(LaidOutNode{"a", Node{.id = "a", .label = "Alpha"}});
    laid.nodes.push_back(LaidOutNode{"same", Node{.id = "same", .label = "same"}});
    laid.nodes.push_back(LaidOutNode{"empty", Node{.id = "empty", .label = ""}});
    struct Case {
        const char* name;
        SourceTarget target;
        std::string expected;
    } cases[] = {
        {"node with a label", {SourceTarget::Node{"a"}}, "[a \"Alpha\"]"},
        {"node labelled as its id", {SourceTarget::Node{"same"}}, "[same]"},
        {"node with an empty label", {SourceTarget::Node{"empty"}}, "[empty \"\"]"},
        {"node not laid out", {SourceTarget::Node{"ghost"}}, "[ghost]"},
        {"edge", {SourceTarget::Edge{"a", "b", 3}}, "[a->b]"},
        {"group", {SourceTarget::Group{"g"}}, "[group g]"},
        {"note", {SourceTarget::Note{"secret"}}, "[note]"},
        {"row by first cell", {SourceTarget::TableRow{0}}, "[row \"alpha\"]"},
        {"row with empty first cell", {SourceTarget::TableRow{1}}, "[row 2]"},
        {"row beyond the table", {SourceTarget::TableRow{5}}, "[row 6]"},
        {"frame with label",
         {SourceTarget::SequenceFrame{"loop", "each \"item\""}},
         "[loop \"each \"item\"\"]"},
        {"frame without label", {SourceTarget::SequenceFrame{"alt", ""}}, "[alt]"},
        {"phase", {SourceTarget::PhaseBand{"Beta"}}, "[phase \"Beta\"]"},
        {"whole diagram", {SourceTarget::WholeDiagram{}}, "[table]"},
    };
    for (const Case& c : cases) EXPECT_EQ(describeSourceTarget(c.target, laid, table), c.expected) << c.name;
}

TEST(CommentContext, WorkedExample) {
    const std::string quote =
        "The payment service retries every\nfailed charge three times before it gives up.";
    Page rewritten("Payments are retried once\nand then given up.");
    CommentStore store;
    rewritten.report(store);
    store.setText("  Rename to Edge Gateway?  ",
                  store.addComment(rewritten.onNode("gateway"), PointAnchorPolicy::containingCard).id);
    store.setText("Should this call be async?",
                  store.addComment(rewritten.onEdge(), PointAnchorPolicy::containingCard).id);
    // The point lies inside the prose card's 400 by 100 frame. The quote's line break prints as a
    // space, and its 60th character is the space after "times", which is why one stands before the
    // ellipsis.
    store.setText("Is this still true?", store.addComment(ProseAnchor{quote, "", ""}, QPointF(200, 50)).id);
    store.resolveAnchors(rewritten.doc);
    EXPECT_EQ(::tarlo::testing::withoutOwnAuthors(
                  contextText(store, rewritten.doc.blocks, "checkout.tarlo.md", &rewritten.measurer)),
              "checkout.tarlo.md:10 [gateway \"API Gateway\"] (#1) :: Rename to Edge Gateway?\n"
              "checkout.tarlo.md:11 [gateway->orders] (#2) :: Should this call be async?\n"
              "checkout.tarlo.md:5 [prose orphaned \"The payment service retries every failed charge three "
              "times …\"] (#3) :: Is this still true?");

    // Resolving again against a document that holds the quote clears the orphaned state, so it is
    // not permanent. The store still uses the first page's frames; `intact` reports none. A
    // context line carries neither the number nor the comment's text.
    Page intact(quote);
    store.resolveAnchors(intact.doc);
    EXPECT_EQ(
        contextLine(store, store.comments()[2], intact.doc.blocks, "checkout.tarlo.md", &intact.measurer),
        "checkout.tarlo.md:5 [prose \"The payment service retries every failed charge three times …\"]");
}

TEST(CommentContext, WhereNothingIsFound) {
    Page page("Some prose.");
    CommentStore store;
    // Added before any frames are reported. This same copy is passed to each call below, so the
    // changing results come from the frames alone.
    Comment free = store.addComment(QPointF(5, 5), PointAnchorPolicy::containingCard);
    EXPECT_EQ(contextLine(store, free, page.doc.blocks, "a.md", &page.measurer), "a.md")
        << "no card frames at all";
    page.report(store);
    EXPECT_EQ(contextLine(store, free, page.doc.blocks, "a.md", &page.measurer), "a.md:5 [prose]");
    // Beyond every card, to the lower right. The chart is the nearer card and, laid out left to
    // right, has "orders" at its far end; that node is named only on the arrow line, 10.
    QPointF far = page.chartFrame.bottomRight() + QPointF(5000, 5000);
    LocatedTarget nearest = locateTarget(store, page.doc.blocks, far, &page.measurer);
    EXPECT_EQ(nearest.label, "[orders]") << "a far pin lands on the nearest card, beside its last node";
    EXPECT_EQ(nearest.line, 10);
    // The frame contains the point (5, 5), but the document has just blocks 0 and 1, so offset 7
    // matches none and the file name stands alone. The outer frames are kept as they were.
    page.cardFrames.set({{7, QRectF(0, 0, 10, 10)}}, page.cardFrames.outer());
    EXPECT_EQ(contextLine(store, free, page.doc.blocks, "a.md", &page.measurer), "a.md")
        << "a stale block offset";
    // Unlike a quote, the comment's own text keeps its line break when copied.
    store.setText("line one\nline two", free.id);
    page.cardFrames.set({}, page.cardFrames.outer());
    EXPECT_EQ(
        ::tarlo::testing::withoutOwnAuthors(contextText(store, page.doc.blocks, "a.md", &page.measurer)),
        "a.md (#1) :: line one\nline two");
}
