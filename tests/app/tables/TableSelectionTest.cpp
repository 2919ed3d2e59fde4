// The selection rules over the drawn grid, the page coordinator, and the checkbox buffer.
#include "app/tables/TableSelection.h"
#include "app/tables/TableCheckboxes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

using Cells = std::set<TableCellTarget>;

// The span is counted by position in the drawn lists, while the returned cells keep their source
// indices. From row 3 to row 2 covers drawn positions 0 to 2, so source rows 3, 0 and 2 are in and
// row 1, drawn last, is out. An end whose row or column is not drawn empties the result.
TEST(TableSelection, RectanglesSpanDrawnRowsAndColumns) {
    // Drawn order after a descending sort: source rows 3, 0, 2, 1; column 1 hidden.
    const std::vector<int64_t> rows{3, 0, 2, 1}, columns{0, 2};
    const struct {
        const char* name;
        TableCellTarget from, to;
        Cells expected;
    } cases[] = {
        {"a cell to itself", {2, 0}, {2, 0}, {{2, 0}}},
        {"drawn first to third row", {3, 0}, {2, 0}, {{3, 0}, {0, 0}, {2, 0}}},
        {"across a hidden column", {0, 0}, {0, 2}, {{0, 0}, {0, 2}}},
        {"anchor row filtered out", {5, 0}, {2, 0}, {}},
        {"anchor column hidden", {0, 1}, {2, 2}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkdownTableSelection::rectangle(c.from, c.to, rows, columns), c.expected) << c.name;
}

TEST(TableSelection, DisplayOrderPutsUndrawnLastAndIsStable) {
    // Row 2 is drawn before row 0 and column 1 before column 0, which gives {2, 0}, {0, 1}, {0,
    // 0}. Row 9 is undrawn and follows them, yet its cells still go by column. {7, 5} and {8, 5}
    // are undrawn both ways, so they tie and keep their input order.
    const std::vector<int64_t> rows{2, 0}, columns{1, 0};
    std::vector<TableCellTarget> in{{9, 0}, {0, 0}, {9, 1}, {2, 0}, {0, 1}, {7, 5}, {8, 5}};
    std::vector<TableCellTarget> expected{{2, 0}, {0, 1}, {0, 0}, {9, 1}, {9, 0}, {7, 5}, {8, 5}};
    EXPECT_EQ(sortedInDisplayOrder(in, rows, columns), expected);
}

TEST(TableSelection, PruneKeepsDrawnCellsAndMovesLostActiveAndAnchor) {
    MarkdownTableSelection s{{{0, 0}, {1, 0}, {2, 0}}, TableCellTarget{1, 0}, TableCellTarget{1, 0}};
    MarkdownTableSelection sorted = s;
    sorted.prune({2, 1, 0}, {0});
    EXPECT_EQ(sorted, s) << "a sort keeps everything";
    MarkdownTableSelection filtered = s;
    // Row 1 held both the active cell and the anchor. They move to {2, 0}, the first remaining
    // cell in drawn order; source order would have picked {0, 0}.
    filtered.prune({2, 0}, {0});
    EXPECT_EQ(filtered,
              (MarkdownTableSelection{{{0, 0}, {2, 0}}, TableCellTarget{2, 0}, TableCellTarget{2, 0}}));
    MarkdownTableSelection gone = s;
    gone.prune({5}, {0});
    EXPECT_EQ(gone, MarkdownTableSelection{});
}

TEST(TableSelection, GeometryHitsAndFrames) {
    // Widths 50, 0 and 30 put the column edges at 0, 50, 50 and 80. Hits and frames speak of
    // source rows, so y = 20 starts row 1, the second one drawn.
    MarkdownTableGeometry g{{4, 1}, {0, 1, 2}, {50, 0, 30}, 20};
    QRectF bounds(0, 0, 80, 40);
    EXPECT_EQ(g.cell({49.9, 5}, bounds), (TableCellTarget{4, 0}));
    EXPECT_EQ(g.cell({50, 5}, bounds), (TableCellTarget{4, 2}))
        << "the right edge belongs to the next column; width 0 takes no hits";
    EXPECT_EQ(g.cell({10, 20}, bounds), (TableCellTarget{1, 0}));
    EXPECT_EQ(g.cell({10, 40}, bounds), std::nullopt) << "the bottom edge is on no cell";
    EXPECT_EQ(g.cellFrame({1, 2}), QRectF(50, 20, 30, 20));
    EXPECT_EQ(g.cellFrame({3, 2}), std::nullopt);
}

TEST(TableSelection, OneTableOfAPageHoldsTheSelectionAndOnlyChangesSignal) {
    MarkdownTableSelectionCoordinator c;
    QSignalSpy spy(&c, &MarkdownTableSelectionCoordinator::changed);
    QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    MarkdownTableSelection one{{{0, 0}}, TableCellTarget{0, 0}, TableCellTarget{0, 0}};
    c.setSelection(one, a);
    c.setSelection(one, a);
    EXPECT_EQ(spy.count(), 1) << "storing the same selection notifies nobody";
    c.setSelection({}, b);
    EXPECT_EQ(spy.count(), 1) << "an empty selection of another table changes nothing";
    EXPECT_EQ(c.selection(a), one);
    // Giving b the selection takes it from a in the same step with a single signal: the count goes
    // from 1 to 2 here, then to 3 when b is cleared.
    c.setSelection(one, b);
    EXPECT_EQ(c.selection(a), MarkdownTableSelection{});
    EXPECT_EQ(c.selection(b), one);
    c.setSelection({{}, TableCellTarget{0, 0}, std::nullopt}, b);
    EXPECT_EQ(c.selection(b), MarkdownTableSelection{}) << "the carried active cell is not kept";
    EXPECT_EQ(c.selection(a), MarkdownTableSelection{}) << "the earlier table's selection does not come back";
    EXPECT_EQ(spy.count(), 3);
}

TEST(TableCheckboxBuffer, WishesFlightAndReconcile) {
    const TableCellTarget a{0, 0}, b{0, 1}, c{1, 0};
    MarkdownTableCheckboxBuffer buf;
    buf.reconcile({{a, false}, {b, false}, {c, true}});
    buf.setDesired(true, a);
    buf.setDesired(false, a);
    EXPECT_FALSE(buf.hasUnsentChanges()) << "toggling back withdraws the wish";

    buf.setDesired(true, c); // already so: nothing
    buf.setDesired(false, c);
    buf.setDesired(true, b);
    buf.setDesired(true, a);
    // The wishes were made in the order c, b, a, but the batch comes out in cell order. Taking it
    // puts the changes in flight, so a second take finds nothing.
    auto batch = buf.takeChangesToSend();
    EXPECT_EQ(batch, (std::vector<MarkdownTableCheckboxChange>{{a, true}, {b, true}, {c, false}}));
    EXPECT_TRUE(buf.takeChangesToSend().empty());

    // A stale re-layout keeps what was sent; a newer wish waits while one is in flight.
    buf.reconcile({{a, false}, {b, false}, {c, true}});
    EXPECT_EQ(buf.state(a), true);
    buf.setDesired(false, b);
    EXPECT_FALSE(buf.hasUnsentChanges());
    EXPECT_EQ(buf.state(b), false);
    // The source now shows the values that were sent, which ends the flight. The wish for a is met
    // and its entry goes; b wants false against a source of true, so it can be sent again.
    buf.reconcile({{a, true}, {b, true}, {c, false}});
    EXPECT_TRUE(buf.hasUnsentChanges()) << "b's newer wish goes once the first value arrived";
    EXPECT_EQ(buf.takeChangesToSend(), (std::vector<MarkdownTableCheckboxChange>{{b, false}}));
    EXPECT_EQ(buf.desiredStates.count(a), 0u);

    // A cell that leaves the list, or is discarded, drops its entries.
    buf.reconcile({{a, true}, {c, false}});
    EXPECT_EQ(buf.state(b), std::nullopt);
    buf.setDesired(false, a);
    buf.discard({a});
    EXPECT_EQ(buf.state(a), true);
    buf.setDesired(true, TableCellTarget{9, 9});
    EXPECT_FALSE(buf.hasUnsentChanges()) << "a cell without a source state is ignored";
}

} // namespace
} // namespace tarlo
