// Comment highlights on prose cards follow the comment store at once, without a re-parse, and
// take the colour scheme's yellow.
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CommentStore.h"
#include "app/editors/ProseTextMap.h"
#include "app/theme/Appearance.h"
#include "engine/Tarlo.h"

#include <QGraphicsRectItem>
#include <QImage>
#include <QPainter>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// The fence stands between the two paragraphs so that they land on separate prose cards, reached
// below at offsets 0 and 2.
const std::string kDiagram = "```mermaid\nflowchart LR\nA --> B\n```\n\n";
const std::string kText = "The retry budget is shared.\n\n" + kDiagram + "Another paragraph.\n";

// Ties a store and a canvas to one parsed document. The canvas is given pointers to `root` and
// `store`, so both are declared before it: members are destroyed in reverse order, and the canvas
// has to go first.
struct Shown {
    CommentStore store;
    QGraphicsRectItem root;
    DocumentCanvas canvas{&root, nullptr};
    TarloDocument document = Tarlo::parse(kText);

    explicit Shown(ColorScheme scheme) {
        CardEnvironment env;
        env.scheme = scheme;
        canvas.setEnvironment(env);
        canvas.setCommentStore(&store);
        store.resolveAnchors(document);
        canvas.setDocument(document);
    }
    // Null when the card at that offset is not a `ProseCard`; `image` dereferences the result, so
    // pass it prose offsets only.
    ProseCard* card(int offset) { return dynamic_cast<ProseCard*>(canvas.card(offset)); }
    // Calls `paint` directly, with no scene or view, so a pixel's coordinates are the card's own.
    // A new `QImage` holds uninitialised pixels, hence the fill before painting.
    QImage image(int offset) {
        ProseCard* c = card(offset);
        QImage image(c->size().toSize(), QImage::Format_RGB32);
        image.fill(Appearance::of(ColorScheme::light).textBackground);
        QPainter painter(&image);
        c->paint(&painter, nullptr, nullptr);
        return image;
    }
};

// `setDocument` is not called again after the constructor, so each change seen on a card has to
// come from the store.
TEST(ProseHighlights, FollowTheStoreAtOnce) {
    Shown shown(ColorScheme::light);
    ASSERT_TRUE(shown.card(0)->highlights().empty());
    Comment c = shown.store.addComment(ProseAnchor{"retry budget", "The ", " is shared."}, QPointF());
    ASSERT_EQ(shown.card(0)->highlights().size(), 1u) << "added";
    EXPECT_EQ(shown.card(0)->highlights()[0].quote, "retry budget");
    EXPECT_TRUE(shown.card(2)->highlights().empty()) << "only the quote's card";

    // The quote moves to the other paragraph: the store re-anchors, both cards follow.
    TarloDocument moved = Tarlo::parse("Another paragraph.\n\n" + kDiagram + "The retry budget is shared.\n");
    // Only the store is given `moved`; the canvas still shows the first text. What is counted on
    // card 2 is therefore the highlight entry handed to it, not words found in its own paragraph.
    shown.store.resolveAnchors(moved);
    EXPECT_TRUE(shown.card(0)->highlights().empty()) << "re-anchored";
    EXPECT_EQ(shown.card(2)->highlights().size(), 1u) << "re-anchored";
    // Brings the quote back to card 0. Otherwise that card would be empty already, and the check
    // after the removal would prove nothing.
    shown.store.resolveAnchors(shown.document);

    shown.store.remove(c.id);
    EXPECT_TRUE(shown.card(0)->highlights().empty()) << "deleted";
    shown.store.addComment(ProseAnchor{"retry budget", "The ", " is shared."}, QPointF());
    shown.store.removeAll();
    EXPECT_TRUE(shown.card(0)->highlights().empty()) << "cleared";
}

// Between glyphs the highlight is the scheme's yellow at 0.28 over the card.
TEST(ProseHighlights, TakeTheSchemesYellow) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Shown shown(scheme);
        // Taken before the comment exists, this image supplies the base colour for the blend, so
        // the test needs no fixed background value.
        QImage plain = shown.image(0);
        shown.store.addComment(ProseAnchor{"retry budget", "The ", " is shared."}, QPointF());
        QImage lit = shown.image(0);
        // The space inside the quote: no glyph there.
        QTextCursor space = shown.card(0)->document()->find(" budget");
        ASSERT_FALSE(space.isNull());
        // The search text begins with the space, so one character from the selection's start is
        // just that gap. The bounds are in the text document's coordinates, and the padding shifts
        // them to the card's.
        QRectF box =
            proseRangeBounds(*shown.card(0)->document(), space.selectionStart(), space.selectionStart() + 1)
                .translated(ProseCard::padding, ProseCard::padding);
        QPoint at = box.center().toPoint();
        QColor under(plain.pixel(at)), over(lit.pixel(at));
        QColor yellow = Appearance::of(scheme).yellow;
        // For example, a base of 250 under a yellow component of 200 gives 180 + 56 = 236. The
        // tolerance of 3 leaves room for rounding in the painter.
        auto blend = [](int base, int top) { return 0.72 * base + 0.28 * top; };
        EXPECT_NEAR(over.red(), blend(under.red(), yellow.red()), 3) << int(scheme);
        EXPECT_NEAR(over.green(), blend(under.green(), yellow.green()), 3) << int(scheme);
        EXPECT_NEAR(over.blue(), blend(under.blue(), yellow.blue()), 3) << int(scheme);
    }
}

// A quote that stands twice in its paragraph stays highlighted where it was selected when the text
// after the paragraph changes, though the context stored with it no longer stands there whole.
TEST(ProseHighlights, StayOnTheOccurrenceTheyWereMadeOn) {
    // Both occurrences directly follow "waits for ", so the nearest words before them do not tell
    // them apart. After the first comes a comma, after the second the paragraph's full stop.
    const std::string kTwin = "A call that fails waits for a retry, and the call after it waits for a retry.";
    auto text = [&](const std::string& next) { return kTwin + "\n\n" + next + "\n\n" + kDiagram; };
    Shown shown(ColorScheme::light);
    TarloDocument before = Tarlo::parse(text("Then the budget is spent."));
    shown.store.resolveAnchors(before);
    shown.canvas.setDocument(before);
    ProseCard* card = shown.card(0);
    ASSERT_TRUE(card);
    QTextCursor first = card->document()->find("a retry");
    QTextCursor second = card->document()->find("a retry", first.selectionEnd());
    ASSERT_FALSE(second.isNull());
    // The anchor is built from the second occurrence's range in the shown text, so its prefix and
    // suffix are those the map yields rather than hand-written ones.
    std::optional<ProseSelection> chosen =
        ProseTextMap(*card->document()).selection(second.selectionStart(), second.selectionEnd());
    ASSERT_TRUE(chosen);
    // The space inside each "a retry": lit under the second only.
    auto lit = [&](const QTextCursor& at) {
        QTextCursor space = shown.card(0)->document()->find(" ", at.selectionStart());
        QRectF box =
            proseRangeBounds(*shown.card(0)->document(), space.selectionStart(), space.selectionEnd())
                .translated(ProseCard::padding, ProseCard::padding);
        // Yellow over the light card: blue falls well below red.
        QColor c(shown.image(0).pixel(box.center().toPoint()));
        return c.red() - c.blue() > 20;
    };
    // Also shows that the colour threshold in `lit` does not fire on the bare card.
    ASSERT_FALSE(lit(first) || lit(second)) << "nothing lit yet";
    shown.store.addComment(
        ProseAnchor{chosen->quote.toStdString(), chosen->prefix.toStdString(), chosen->suffix.toStdString()},
        QPointF(), 0);

    ASSERT_TRUE(lit(second) && !lit(first)) << "made on the second";

    // The first text changes only the end of the following sentence; the second replaces that
    // paragraph with a list. The same comment goes through both in turn, without being added
    // again.
    for (const char* next : {"Then the budget is gone for good.", "- a list now follows"}) {
        TarloDocument after = Tarlo::parse(text(next));
        shown.store.resolveAnchors(after);
        shown.canvas.setDocument(after);
        // The old cursors belong to the text shown before `setDocument`, so both occurrences are
        // searched for again.
        first = shown.card(0)->document()->find("a retry");
        second = shown.card(0)->document()->find("a retry", first.selectionEnd());
        EXPECT_TRUE(lit(second)) << next;
        EXPECT_FALSE(lit(first)) << next;
    }
}

} // namespace
} // namespace tarlo
