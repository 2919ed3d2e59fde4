/*
 * Exercises the document column, first its layout arithmetic without any widget, then live columns
 * fed with parsed Markdown. A live test shows the column, sizes its viewport and sets a document;
 * after that the cards, their frames and the scroll bar have to agree. Frames count from a
 * document origin 96 below the top of the scene, so 96 is added or taken off wherever they meet
 * the scroll bar. Styling, measuring and publishing finish later and are polled with waitFor,
 * while whatever is checked directly must hold as soon as the call returns. The last test covers
 * the menu that switches documents.
 */
#include "app/canvas/DocumentColumn.h"
#include "CanvasTestSupport.h"
#include "app/canvas/ColumnLayout.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocSwitcher.h"
#include "app/canvas/DocumentScrollController.h"
#include "app/canvas/HeadingOutline.h"
#include "app/canvas/ImageCard.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CommentStore.h"
#include "engine/Tarlo.h"

#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <limits>

namespace tarlo {
namespace {

namespace L = ColumnLayout;

// A view whose viewport (the area the column lays out in) has the given size.
void resizeViewport(DocumentColumn& column, int width, int height) {
    // What the widget has beyond its viewport at this moment, such as a frame or scroll bars.
    // Added back below, it gives the asked size to the viewport and not to the widget, which
    // matters where a test tells 1251 from 1252.
    QSize chrome = column.size() - column.viewport()->size();
    column.resize(width + chrome.width(), height + chrome.height());
    // Lets events posted by the resize run before the caller reads the layout.
    QCoreApplication::processEvents();
}

TEST(ColumnLayout, WidthsAndOutlineRoom) {
    // The column is the view less 80 and stops at 0: 600 gives 520, while 60 and 80 both give 0.
    // An image follows the column up to 660, but a column of 0 gives the full 660 and not an image
    // without width.
    struct Width {
        double view, column, image;
    } widths[] = {{600, 520, 520}, {1000, 920, 660}, {60, 0, 660}, {80, 0, 660}};
    for (const Width& w : widths) {
        EXPECT_EQ(L::columnWidth(w.view), w.column) << w.view;
        EXPECT_EQ(L::imageWidth(L::columnWidth(w.view)), w.image) << w.view;
    }
    // The first row meets the smallest accepted width, height and number of headings at once. The
    // next three rows each miss one of them, and in the last only the flag forbids an outline that
    // has ample room.
    struct Room {
        const char* name;
        bool allowed;
        size_t headings;
        QSizeF view;
        bool shown;
    } rooms[] = {
        {"just wide and tall enough", true, 2, {1252, 244}, true},
        {"a point too narrow", true, 2, {1251, 244}, false},
        {"a point too short", true, 2, {1252, 243}, false},
        {"one heading", true, 1, {2000, 1000}, false},
        {"not allowed", false, 5, {2000, 1000}, false},
    };
    for (const Room& r : rooms) EXPECT_EQ(L::showsOutline(r.allowed, r.headings, r.view), r.shown) << r.name;
    // At 244, the least height that still shows an outline, it is 160 tall. A view of 2000 gets
    // 440, so a tall window does not stretch it to the full side.
    EXPECT_EQ(L::outlineHeight(244), 160);
    EXPECT_EQ(L::outlineHeight(2000), 440);

    // The scale is the column over the natural width, 520 / 1000 = 0.52, and stops at 1, so a
    // diagram 400 wide stays as it is in a column of 500. A column of 0 gives 1, since a scale of
    // 0 would leave nothing to draw.
    struct Fit {
        QSizeF natural;
        double column, scale;
    } fits[] = {{{1000, 400}, 520, 0.52}, {{1000, 400}, 500, 0.5}, {{400, 300}, 500, 1}, {{1000, 400}, 0, 1}};
    for (const Fit& f : fits) EXPECT_DOUBLE_EQ(L::fitScale(f.natural, f.column), f.scale) << f.column;
    EXPECT_EQ(QSizeF(1000, 400) * L::fitScale({1000, 400}, 520), QSizeF(520, 208));
}

TEST(ColumnLayout, HeadingsBelongToTheProseLinesTheyStandOn) {
    // The parser's own lines, in LF and CRLF files alike.
    using V = std::vector<HeadingRange>;
    for (const char* eol : {"\n", "\r\n"}) {
        std::string text;
        // These lines parse into four blocks: prose up to the fence, the diagram, the image, and
        // prose again. Two headings stand in the first block and one in the last.
        for (const char* line : {"# One", "intro", "## Two", "", "```mermaid", "flowchart LR", "a-->b", "```",
                                 "", "![a](a.png)", "", "# Three"})
            text += std::string(line) + eol;
        TarloDocument doc = Tarlo::parse(text);
        DocHeadings found = headingsByBlock(doc.blocks);
        ASSERT_EQ(found.list.size(), 3u) << int(eol[0]);
        // Each pair is a range into found.list whose end is not included: block 0 holds headings 0
        // and 1, block 3 holds heading 2. The diagram and the image have empty ranges, and the
        // line endings must not shift any of it.
        EXPECT_EQ(found.byBlock, (V{{0, 2}, {0, 0}, {0, 0}, {2, 3}})) << int(eol[0]);
        EXPECT_EQ(found.list, documentHeadings(doc));
        EXPECT_EQ(L::blockHoldingHeading(found.byBlock, found.list, found.list[1].id), 0);
        EXPECT_EQ(L::blockHoldingHeading(found.byBlock, found.list, found.list[2].id), 3);
    }
    // A heading no block holds is found in none.
    std::vector<DocHeading> headings = {{"one-0", 1, "One", 3}, {"gap-1", 1, "Gap", 6}};
    // "gap-1" is in the list at index 1, but the only range that is not empty ends before 1.
    // "none" is not in the list at all. Neither may fall back to some block.
    EXPECT_EQ(L::blockHoldingHeading({{0, 1}, {0, 0}}, headings, "gap-1"), std::nullopt);
    EXPECT_EQ(L::blockHoldingHeading({{0, 1}, {0, 0}}, headings, "none"), std::nullopt);
}

// A long outline finds the row under the pointer by its place, also once scrolled: a click picks
// the row it lands on, a click below the last row picks none.
TEST(HeadingOutline, AClickOnAScrolledLongOutlinePicksTheRowUnderIt) {
    // Far more rows than fit into a height of 300. The levels cycle through 1 to 3, and the
    // emphasis marks in the titles are there for the check of the displayed text.
    auto headings = std::make_shared<std::vector<DocHeading>>();
    for (int i = 0; i < 5000; ++i)
        headings->push_back(
            DocHeading{"h-" + std::to_string(i), 1 + i % 3, "Heading *" + std::to_string(i) + "*", i});
    DocumentColumnOutline outline;
    outline.setHeadings(headings);
    outline.setMaxHeight(300);
    // Sets the width only; the height stays what the outline has after its headings and maximum
    // were given.
    outline.resize(220, outline.height());
    std::vector<std::string> picked;
    outline.onSelect = [&](const std::string& id) { picked.push_back(id); };
    // Negative pixels scroll towards the end. entryRect answers in the widget's own coordinates,
    // so the first row now lies above 0 and the rectangles can be clicked as they are.
    test::wheel(&outline, QPoint(0, -2000), QPoint());
    EXPECT_LT(outline.entryRect("h-0").bottom(), 0);
    // Finds the first row that the upper edge does not cut. The row three further down is clear of
    // that edge, and the assertion on its bottom makes sure that it is also inside the widget,
    // where the click is meant to land.
    int k = 0;
    while (outline.entryRect("h-" + std::to_string(k)).top() < 0) ++k;
    std::string id = "h-" + std::to_string(k + 3);
    QRectF row = outline.entryRect(id);
    ASSERT_LT(row.bottom(), outline.height());
    EXPECT_EQ(outline.entryText(size_t(k + 3)), QString::fromStdString("Heading " + std::to_string(k + 3)));
    test::mouse(&outline, QEvent::MouseButtonPress, row.center());
    // A distance far beyond the content has to stop at the end, with row 4999 in reach. The click
    // 6 below that row must add nothing, so picked ends with exactly two ids.
    test::wheel(&outline, QPoint(0, -1'000'000), QPoint()); // to the end
    QRectF last = outline.entryRect("h-4999");
    test::mouse(&outline, QEvent::MouseButtonPress, last.center());
    test::mouse(&outline, QEvent::MouseButtonPress, QPointF(last.center().x(), last.bottom() + 6));
    EXPECT_EQ(picked, (std::vector<std::string>{id, "h-4999"}));
}

TEST(HeadingOutline, ActiveHeadingIsTheReachedOneWithTheGreatestTop) {
    auto heading = [](const char* id) { return DocHeading{id, 1, id, 1}; };
    std::vector<DocHeading> abc = {heading("a"), heading("b"), heading("c")};
    // Stands for a heading whose top is not known. No offset reaches infinity, so such a heading
    // can be active only as the fallback to the first one.
    const double none = std::numeric_limits<double>::infinity();
    std::vector<double> tops = {0, 400, 900};
    // A heading is reached once its top is at most 110 below the top of the view. With the padding
    // of 96, b at 400 stands at 400 + 96 - 386 = 110 for an offset of 386 and is reached; at 385
    // it stands at 111 and is not. If none is reached the first heading is active, and an empty
    // list gives no value.
    struct Case {
        const char* name;
        std::vector<DocHeading> headings;
        std::vector<double> tops;
        double offset;
        std::optional<std::string> active;
    } cases[] = {
        {"top of the document", abc, tops, 0, "a"},
        {"b a point short of the line", abc, tops, 385, "a"},
        {"b on the line", abc, tops, 386, "b"},
        {"far below", abc, tops, 2000, "c"},
        {"nothing reached yet: the first", abc, {50, 400, none}, 0, "a"},
        {"shared top: the earlier stays", abc, {0, 300, 300}, 1000, "b"},
        {"a heading without a top is only the fallback", abc, {none, 500, none}, 0, "a"},
        {"a heading without a top is never reached", abc, {none, 500, none}, 5000, "b"},
        {"no headings", {}, {}, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(activeHeading(c.offset, c.headings, c.tops, L::activationLine, L::topPadding), c.active)
            << c.name;
    // Each level below the first adds 11, so level 4 gives 3 * 11 = 33. Level 0 is held at 0 and
    // does not turn negative.
    EXPECT_EQ(DocumentColumnOutline::indent(4), 33);
    EXPECT_EQ(DocumentColumnOutline::indent(2), 11);
    EXPECT_EQ(DocumentColumnOutline::indent(1), 0);
    EXPECT_EQ(DocumentColumnOutline::indent(0), 0);
}

// Five labelled nodes in a row, so that the natural width exceeds a column of 520 and the diagram
// has to shrink.
const char* const kWide =
    "```mermaid\nflowchart LR\n"
    "a[Alpha stage] --> b[Beta stage] --> c[Gamma stage] --> d[Delta stage] --> e[Epsilon stage]\n"
    "```\n";
// Small enough to keep its scale of 1. Repeated in the longer documents, it also ends one prose
// block and starts the next, which is what gives them many blocks.
const char* const kNarrow = "```mermaid\nflowchart TD\nx[X] --> y[Y]\n```\n";

TEST(DocumentColumn, StacksCardsCentredAndShrinksWideDiagrams) {
    std::string text = std::string("# Title\n\nSome prose that runs on.\n\n") + kWide + "\n" + kNarrow +
                       "\n![a picture](missing.png)\n";
    DocumentColumn column(true, nullptr);
    column.show();
    resizeViewport(column, 600, 500);
    column.setDocument(Tarlo::parse(text));
    ASSERT_EQ(column.document().blocks.size(), 4u);
    EXPECT_EQ(column.columnWidth(), 520);

    auto* wide = dynamic_cast<DiagramCard*>(column.card(1));
    auto* narrow = dynamic_cast<DiagramCard*>(column.card(2));
    auto* image = dynamic_cast<ImageCard*>(column.card(3));
    ASSERT_TRUE(wide && narrow && image && dynamic_cast<ProseCard*>(column.card(0)));
    // size() is the natural size and does not include the scale; cardFrame() gives the size as
    // placed. The checks below tie the two together.
    QSizeF natural = wide->size();
    ASSERT_GT(natural.width(), 520); // the fixture must be wider than the column
    EXPECT_DOUBLE_EQ(wide->scale(), 520 / natural.width());
    QRectF w = column.cardFrame(1);
    EXPECT_DOUBLE_EQ(w.width(), 520);
    // Height shrinks by the same factor as width, so the diagram keeps its proportions.
    EXPECT_DOUBLE_EQ(w.height(), natural.height() * 520 / natural.width());
    EXPECT_EQ(w.left(), 0);
    EXPECT_EQ(narrow->scale(), 1);                           // never scaled up
    // Centring in 520 puts the middle at 260. The left edge is then rounded to a whole point,
    // which can move the middle by up to half a point, hence the tolerance.
    EXPECT_NEAR(column.cardFrame(2).center().x(), 260, 0.5); // centred, on a whole point
    EXPECT_EQ(column.cardFrame(2).left(), std::round(column.cardFrame(2).left()));
    EXPECT_EQ(column.cardFrame(0).width(), 520); // prose takes the column, up to 692
    EXPECT_LE(image->size().width(), 520);

    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(column.cardFrame(i).top(), column.cardFrame(i - 1).bottom() + 26, 0.5) << i;
    // The scene adds 96 above the first card and 64 below the last, so the end of the document can
    // scroll clear of the lower edge.
    EXPECT_DOUBLE_EQ(column.sceneRect().height(), 96 + column.cardFrame(3).bottom() + 64);
    // Frames are relative to docOrigin(), not to the scene; mixing the two misplaces a card by
    // that origin.
    EXPECT_EQ(column.card(1)->scenePos(), DocumentColumn::docOrigin() + w.topLeft());

    // A prose edit keeps the diagram cards and lays out nothing again (the buffer keeps the
    // diagrams' identities across edits).
    int64_t layouts = DiagramCard::layoutCount();
    TarloDocument edited = Tarlo::parse(std::string("# Title\n\nOther prose.\n\n") + kWide + "\n" + kNarrow +
                                        "\n![a picture](missing.png)\n");
    // Blocks 1 and 2 are the diagrams. The text was parsed afresh, so the ids are carried over by
    // hand: each diagram is copied, given the id it has in the column and put back as a block.
    for (int i : {1, 2}) {
        Diagram d = *edited.blocks[i].diagram();
        d.id = column.document().blocks[i].diagram()->id;
        edited.blocks[i] = DocBlock{d};
    }
    column.setDocument(edited);
    EXPECT_NE(static_cast<ProseCard*>(column.card(0))->text().find("Other"), std::string::npos);
    // Compares pointers: the very same card must survive, not an equal one made in its place.
    EXPECT_EQ(column.card(1), wide);
    EXPECT_EQ(column.card(2), narrow);
    // The counter is shared by the whole class, so a layout made by any diagram card in between
    // would show here.
    EXPECT_EQ(DiagramCard::layoutCount(), layouts);
}

// Eight sections of prose, tall enough to scroll well past each.
std::string sections() {
    std::string text;
    // Every part is one prose block followed by one diagram, so part i is block 2i and its diagram
    // 2i + 1. Tests rely on this when they take block 6 for part 3.
    for (int i = 0; i < 8; ++i) {
        text += "## Part " + std::to_string(i) + "\n\n";
        for (int p = 0; p < 12; ++p)
            text += "A line of prose that fills the section " + std::to_string(p) + ".\n\n";
        text += kNarrow;
        text += "\n";
    }
    return text;
}

TEST(DocumentColumn, OutlineFollowsTheScrollAndJumpsToAHeading) {
    DocumentScrollController scroll;
    DocumentColumn column(true, &scroll);
    column.show();
    // One point below the width at which the outline fits; the resize to 1252 further down crosses
    // that limit with the document already set, so the outline has to appear on a resize alone.
    resizeViewport(column, 1251, 600);
    column.setDocument(Tarlo::parse(sections()));
    EXPECT_EQ(column.outline(), nullptr); // no room beside the column
    EXPECT_EQ(scroll.scrollView(), &column);
    resizeViewport(column, 1252, 600);
    DocumentColumnOutline* outline = column.outline();
    ASSERT_TRUE(outline);
    // QRect::right() is left + width - 1, so one is added to get the real edge, 18 from the side
    // of the viewport.
    EXPECT_EQ(outline->geometry().right() + 1, column.viewport()->width() - 18);
    EXPECT_EQ(outline->y(), 60);
    EXPECT_DOUBLE_EQ(outline->opacity(), DocumentColumnOutline::dimmed);

    // Refers to the list held by the outline. Neither this reference nor the outline pointer may
    // be used after the last resize, which takes the outline away.
    const std::vector<DocHeading>& headings = outline->headings();
    ASSERT_EQ(headings.size(), 8u);
    // Each heading's top is the top of its prose block.
    EXPECT_DOUBLE_EQ(column.headingTops().at(3), column.cardFrame(3 * 2).top());
    ASSERT_TRUE(test::waitFor([&] { return outline->activeID() == headings[0].id; }));

    // A click on the fourth entry brings its block to the top of the view; the active heading follows.
    QRectF entry = outline->entryRect(headings[3].id);
    // The entry's rectangle is already in the outline's coordinates, so its centre can be sent as
    // the click.
    test::mouse(outline, QEvent::MouseButtonPress, entry.center());
    // Where the block stands once the prose above it is styled (it may be, while the jump runs).
    ASSERT_TRUE(test::waitFor([&] {
        // The scroll bar counts from the top of the scene and in whole points, so the target is
        // the block's top plus 96, rounded. The frame is read anew at each poll because it can
        // still move.
        return column.verticalScrollBar()->value() == int(std::lround(96 + column.cardFrame(6).top()));
    }));
    ASSERT_TRUE(test::waitFor([&] { return outline->activeID() == headings[3].id; }));

    // The block is reached once its top is 110 below the top of the view, not a point before.
    double reached = std::ceil(column.cardFrame(6).top() - 14);
    scroll.scrollToY(reached - 1);
    EXPECT_EQ(outline->activeID(), headings[2].id);
    scroll.scrollToY(reached);
    EXPECT_EQ(outline->activeID(), headings[3].id);

    // Without room the outline goes and leaves the handle's slot empty.
    resizeViewport(column, 900, 600);
    EXPECT_EQ(column.outline(), nullptr);
    // A callback left behind would still be called on later scrolling, with no outline to serve.
    EXPECT_FALSE(scroll.onScroll);
}

TEST(DocumentColumn, ALongDocumentStylesWhatIsShownAndTheRestOnWorkersWithoutMovingTheView) {
    std::string text;
    for (int i = 0; i < 120; ++i) {
        text += "## Part " + std::to_string(i) + "\n\n";
        for (int p = 0; p < 6; ++p)
            text += "A line of prose, *long enough* to wrap once the column is narrow " + std::to_string(p) +
                    " and then some more words to make it so.\n\n";
        text += kNarrow;
        text += "\n";
    }
    DocumentColumn column(false, nullptr);
    column.show();
    resizeViewport(column, 800, 400);
    column.setDocument(Tarlo::parse(text));
    // Null for a diagram block, so callers test the result first. card() is expected to answer for
    // blocks far below as well, where liveCard() can give null.
    auto prose = [&](size_t i) { return dynamic_cast<ProseCard*>(column.card(int(i))); };
    size_t n = column.document().blocks.size();
    // The document ends with a diagram at n - 1, which makes n - 2 the last prose block.
    ASSERT_TRUE(prose(0) && prose(n - 2));
    EXPECT_FALSE(prose(0)->stylingHeld()) << "what the view shows is styled at once";
    EXPECT_TRUE(prose(n - 2)->stylingHeld()) << "the end waits for a worker";

    // Half way down: the shown prose is styled here, the prose above it settles on workers, and
    // the card at the top of the view stays where the view shows it.
    QScrollBar* bar = column.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    // Finds the first block that does not end above the view. The scroll value less 96 is the
    // view's top edge in document coordinates, and the bound on top keeps the index inside the
    // document.
    size_t top = 0;
    while (top + 1 < n && column.cardFrame(int(top)).bottom() < bar->value() - 96) ++top;
    ASSERT_TRUE(test::waitFor([&] { return prose(top) ? !prose(top)->stylingHeld() : true; }));
    // How far the top edge of the view reaches into that card. It is taken only after the card
    // itself is styled, since its own change of height would alter the distance; from here on only
    // other cards can disturb it.
    double into = bar->value() - 96 - column.cardFrame(int(top)).top();
    // Waits until no prose card is held any more. The cards above have then taken their final
    // heights, which is what would push the view away if the column did not correct the scroll
    // value.
    ASSERT_TRUE(test::waitFor([&] {
        for (size_t i = 0; i < n; ++i)
            if (prose(i) && prose(i)->stylingHeld()) return false;
        return true;
    }));
    QCoreApplication::processEvents();
    // The scroll value is a whole number while frames need not be, so up to one point of
    // difference is allowed.
    EXPECT_NEAR(bar->value() - 96 - column.cardFrame(int(top)).top(), into, 1);
}

// Held, the column places its blocks at their slots' sizes, makes no card and publishes nothing;
// released, it makes and styles what the view shows and publishes every block's frame.
TEST(DocumentColumn, HeldStylingPlacesTheBlocksAndLeavesTheCardsForTheRelease) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "## Part " + std::to_string(i) + "\n\nSome prose.\n\n" + kNarrow + "\n";
    DocumentColumn column(false, nullptr);
    column.show();
    resizeViewport(column, 800, 400);
    // Must come before setDocument, or the cards in view would be made at once and there would be
    // nothing left to hold.
    column.holdStyling();
    column.setDocument(Tarlo::parse(text));
    const size_t n = column.document().blocks.size();
    QCoreApplication::processEvents(); // a publish scheduled meanwhile waits for the release too
    // Asks liveCard() and not card(), because the point is whether a card exists already.
    for (size_t i = 0; i < n; ++i) EXPECT_FALSE(column.liveCard(int(i))) << i;
    EXPECT_TRUE(column.cardFrames().outer().empty());
    // 400 is the height of the viewport, so the last block ends beyond the first screen although
    // no card has been made.
    EXPECT_GT(column.cardFrame(int(n - 1)).bottom(), 400) << "the blocks are placed";

    column.releaseStyling();
    // Read right after the release: the card in view must exist and be styled by then, while the
    // frames may be published later and are waited for.
    auto* first = dynamic_cast<ProseCard*>(column.liveCard(0));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->stylingHeld());
    ASSERT_TRUE(test::waitFor([&] { return column.cardFrames().outer().size() == n; }));
}

TEST(DocumentColumn, ATableFarFromTheViewGetsItsLayerWhenItIsFirstDrawn) {
    // Every round gives a line of prose and a table, so tables are the odd blocks: card 1 is the
    // first of them and the last block is the farthest. Tables are held by DiagramCard as well.
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "Rows " + std::to_string(i) + ".\n\n| Item | Qty |\n|---|--:|\n| a | 1 |\n| b | 2 |\n\n";
    DocumentColumn column(false, nullptr);
    column.show();
    resizeViewport(column, 800, 400);
    column.setDocument(Tarlo::parse(text));
    int last = int(column.document().blocks.size()) - 1;
    auto* first = dynamic_cast<DiagramCard*>(column.card(1));
    auto* far = dynamic_cast<DiagramCard*>(column.card(last));
    ASSERT_TRUE(first && far);
    ASSERT_TRUE(test::waitFor([&] { return first->tableView() != nullptr; })) << "a table in view";
    EXPECT_EQ(far->tableView(), nullptr) << "one far below waits";
    QRectF frame = column.cardFrame(last);
    column.verticalScrollBar()->setValue(column.verticalScrollBar()->maximum());
    // Asks for a repaint, because the layer comes with drawing and scrolling alone is not relied
    // on to draw the far table.
    column.viewport()->update();
    ASSERT_TRUE(test::waitFor([&] { return far->tableView() != nullptr; }));
    // Only the size is compared, so the card may shift as blocks above it settle, but it may not
    // grow or shrink.
    EXPECT_EQ(column.cardFrame(last).size(), frame.size()) << "the layer leaves the card's size";
}

TEST(DocumentColumn, FramesReachTheStoreOnlyWhenTheyChange) {
    CommentStore store;
    DocumentColumn column(false, nullptr);
    // Connected before the document is set, so the count covers every publish.
    QSignalSpy frames(&column.cardFrames(), &CardFrames::outerChanged);
    column.show();
    resizeViewport(column, 800, 400);
    column.setCommentStore(&store);
    column.setDocument(Tarlo::parse(std::string("Prose.\n\n") + kNarrow));
    ASSERT_TRUE(test::waitFor([&] { return store.outerFrames().size() == 2; }));
    // Frames are keyed by the index of the block; 1 is the diagram.
    EXPECT_EQ(store.outerFrames().at(1), column.cardFrame(1));
    int changes = frames.count();
    column.setDocument(Tarlo::parse(std::string("Prose.\n\n") + kNarrow)); // the same layout again
    // A publish is scheduled and not made inside setDocument. Without this pause the count would
    // be compared before a needless signal had a chance to arrive.
    QTest::qWait(20);
    EXPECT_EQ(frames.count(), changes);
}

// A long column keeps a card only for blocks near the view or carrying a comment; the rest is a
// size measured on workers, which the card made once the view arrives takes without moving.
TEST(DocumentColumn, ProseFarFromTheViewHasNoCardButItsMeasuredSize) {
    // Prose and images alternate, so the block after a paragraph is its image. With 150 pairs the
    // last paragraph is block 298 and last + 1 is the image at 299.
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "Paragraph " + std::to_string(i) +
                " has *some* words, enough of them to wrap at least once " +
                "in a narrow column, and then a few more words.\n\n![figure](figure.png)\n\n";
    CommentStore store;
    DocumentColumn column(false, nullptr);
    column.show();
    resizeViewport(column, 800, 400);
    column.setCommentStore(&store);
    TarloDocument document = Tarlo::parse(text);
    column.setDocument(document);
    int last = -1, commented = -1;
    for (size_t i = 0; i < document.blocks.size(); ++i)
        if (const auto* p = document.blocks[i].prose()) {
            last = int(i);
            if (p->text.view().find("Paragraph 144 ") != std::string_view::npos) commented = int(i);
        }
    ASSERT_GT(commented, 0);
    // The anchor is the quoted text with what stands before and after it, as displayed: the source
    // has emphasis marks around "some", the anchor has none. Resolving it against the document
    // then ties the comment to its block, which must have a card right after.
    store.addComment(ProseAnchor{"Paragraph 144 has", "", " some"}, QPointF(), commented);
    store.resolveAnchors(document);

    EXPECT_NE(column.liveCard(0), nullptr) << "in view";
    EXPECT_EQ(column.liveCard(last), nullptr) << "far below";
    EXPECT_NE(column.liveCard(commented), nullptr) << "commented on";
    EXPECT_EQ(column.liveCard(last + 1), nullptr) << "an image far below has no card";
    EXPECT_FALSE(column.cardFrame(last + 1).isEmpty()) << "but its size";
    // A viewport of 800 gives a column of 720, wider than prose may be, so the maximum for prose
    // decides. Measuring at another width would wrap differently and give another height.
    double width = std::min(column.columnWidth(), L::proseMaxWidth);
    std::string_view lastText = document.blocks[size_t(last)].prose()->text.view();
    std::optional<QSizeF> measured = ProseCard::measure(lastText, ColorScheme::light, width);
    ASSERT_TRUE(measured);
    // The block starts at a provisional size, and workers replace it with the measured one. The
    // limit is generous because many blocks may be measured before the last.
    ASSERT_TRUE(test::waitFor([&] { return column.cardFrame(last).size() == *measured; }, 30'000));
    EXPECT_EQ(column.liveCard(last), nullptr) << "measured without a card";

    QScrollBar* bar = column.verticalScrollBar();
    bar->setValue(bar->maximum());
    // Taken right after the jump and compared again once the card is there, so a card that laid
    // its text out differently would show as a move.
    QRectF frame = column.cardFrame(last);
    ASSERT_TRUE(test::waitFor([&] { return column.liveCard(last) != nullptr; }));
    auto* card = dynamic_cast<ProseCard*>(column.liveCard(last));
    ASSERT_TRUE(card && card->document());
    EXPECT_EQ(card->size(), frame.size()) << "the card takes the measured size";
    EXPECT_EQ(column.cardFrame(last), frame) << "nothing moved";
    EXPECT_TRUE(test::waitFor([&] {
        auto* image = dynamic_cast<ImageCard*>(column.liveCard(last + 1));
        return image && image->isVisible() && image->size() == column.cardFrame(last + 1).size();
    })) << "made and shown in its place once the view is near";
    EXPECT_TRUE(test::waitFor([&] { return column.liveCard(0) == nullptr; })) << "the view left the top";
    bar->setValue(0);
    EXPECT_TRUE(test::waitFor([&] { return column.liveCard(last) == nullptr; })) << "and then the end";
    // With the view back at the top this block is far away again, so its comment is what keeps the
    // card.
    EXPECT_NE(column.liveCard(commented), nullptr) << "the commented block keeps its card";
}

TEST(DocumentColumn, ScrollRunDrivesTheColumn) {
    DocumentScrollController scroll;
    DocumentColumn column(false, &scroll);
    column.show();
    resizeViewport(column, 800, 400);
    column.setDocument(Tarlo::parse(sections()));
    std::vector<double> offsets;
    // The column was made without an outline, so the slot that an outline would use is free for
    // the test to record offsets.
    scroll.onScroll = [&](double y) { offsets.push_back(y); };
    ASSERT_TRUE(scroll.startPerformanceRun(2000, 0.3));
    ASSERT_TRUE(test::waitFor([&] { return !scroll.isPerformanceScrollRunning(); }, 10000));
    ASSERT_TRUE(scroll.latestPerformanceResult());
    // A full run ends where the lower edge of the view meets the end of the scene: scene height
    // less viewport height.
    EXPECT_NEAR(scroll.latestPerformanceResult()->maximumScrollOffset,
                column.sceneRect().height() - column.viewport()->height(), 1);
    // max_element returns the end iterator for an empty vector, which must not be dereferenced, so
    // this has to stop the test first.
    ASSERT_FALSE(offsets.empty());
    EXPECT_GT(*std::max_element(offsets.begin(), offsets.end()), 300);
}

TEST(DocSwitcher, ListsTheDocumentsAndWritesTheChoice) {
    auto ref = [](const char* path) { return TarloDocRef::fromPath(path); };
    DocSwitcher switcher;
    std::optional<std::string> selection;
    switcher.select = [&](const std::string& path) { selection = path; };
    // The row text comes from the file name with its ending removed, "plan.tarlo.md" and "plan.md"
    // alike, while the button shows the title passed on its own.
    switcher.setDocuments("/w/a/notes.md", "notes",
                          {ref("/w/a/notes.md"), ref("/w/a/plan.tarlo.md"), ref("/w/b/plan.md")});
    EXPECT_EQ(switcher.text(), "notes");
    QList<QAction*> rows = switcher.menu()->actions();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1]->text(), "plan");
    EXPECT_EQ(rows[2]->text(), "plan"); // same name, told apart by position
    // The icon marks the row whose path equals the open one; names would not do, as two rows share
    // theirs.
    EXPECT_FALSE(rows[0]->icon().isNull());
    EXPECT_TRUE(rows[1]->icon().isNull() && rows[2]->icon().isNull());
    rows[2]->trigger();
    ASSERT_TRUE(test::waitFor([&] { return selection.has_value(); }));
    EXPECT_EQ(*selection, "/w/b/plan.md");
    // Cleared so that the next wait cannot be met by the earlier choice.
    selection.reset();
    switcher.menu()->actions()[0]->trigger(); // the open document selects itself again
    ASSERT_TRUE(test::waitFor([&] { return selection.has_value(); }));
    EXPECT_EQ(*selection, "/w/a/notes.md");

    // The open path is not in the list, so no row is marked. With an empty list further down the
    // menu has no rows, yet the button keeps its title.
    switcher.setDocuments("/w/elsewhere.md", "elsewhere", {ref("/w/a/notes.md")});
    EXPECT_TRUE(switcher.menu()->actions()[0]->icon().isNull());
    switcher.setDocuments("/w/a/notes.md", "notes", {});
    EXPECT_TRUE(switcher.menu()->actions().isEmpty());
    EXPECT_EQ(switcher.text(), "notes");
}

} // namespace
} // namespace tarlo
