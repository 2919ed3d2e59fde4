// What a diagram card tells beside its drawing: the count of the lines its parser could not read,
// which lists them and shows one in the source, and the one note on a drag while canvas editing
// is off.
#include "CanvasTestSupport.h"

#include "app/canvas/CardNotices.h"
#include "app/canvas/DiagramCard.h"
#include "engine/Tarlo.h"

#include <QAction>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

Diagram flowchart(const std::string& body) {
    return Tarlo::parse("# Plan\n\n```mermaid\nflowchart TD\n" + body + "```\n").diagrams().at(0);
}

// The body of the diagram starts on line 4 of the document.
const std::string kTwoUnread = "  A[Start] --> B{Check\n  B --> C[Done]\n  C -->\n";
// These two are the messages as the reader stores them; the list puts "expected" in front of them
// for a line not read.
const std::string kUnclosed = "every `[`, `(`, `{` and `\"` closed on the same statement";
const std::string kOneSided = "a node on both sides of the arrow, such as `A --> B`";

TEST(UnreadLinesBadge, CountsTheLinesNotReadAndFollowsTheirFixes) {
    const struct {
        const char* name;
        std::string body;
        std::vector<UnreadLinesBadge::Line> lines;
        QString label;
    } cases[] = {
        {"two lines",
         kTwoUnread,
         {{5, "  A[Start] --> B{Check", LineReportKind::unread, kUnclosed},
          {7, "  C -->", LineReportKind::unread, kOneSided}},
         "2 lines not read"},
        {"one fixed",
         "  A[Start] --> B{Check}\n  B --> C[Done]\n  C -->\n",
         {{7, "  C -->", LineReportKind::unread, kOneSided}},
         "1 line not read"},
        {"all read", "  A[Start] --> B{Check}\n  B --> C[Done]\n", {}, ""},
    };
    // The card is in no scene here; a graphics item's visible flag can be read without one.
    DiagramCard card(0);
    for (const auto& c : cases) {
        card.setDiagram(flowchart(c.body));
        EXPECT_EQ(card.unreadBadge()->lines(), c.lines) << c.name;
        EXPECT_EQ(card.unreadBadge()->isVisible(), !c.lines.empty()) << c.name;
        if (!c.lines.empty()) {
            EXPECT_EQ(card.unreadBadge()->label(), c.label) << c.name;
        }
    }
}

// A line read and not drawn is counted and listed apart from a line not read, with what the
// reader said of each; several things said of one line make one entry.
TEST(UnreadLinesBadge, CountsAndListsLinesReadAndNotDrawnApart) {
    const std::string doc = "# Map\n\n```mermaid\narchitecture-beta\n"
                            "  service db(aws:rds)[Database]\n"
                            "  web api\n"
                            "  service disk(aws:s3)[Disk] in nowhere\n```\n";
    DiagramCard card(0);
    card.setDiagram(Tarlo::parse(doc).diagrams().at(0));
    const std::string expected =
        "a `service`, `group`, `desc` or `hint` line, or an edge such as `web -> api`";
    const std::vector<UnreadLinesBadge::Line> want = {
        {5, "  service db(aws:rds)[Database]", LineReportKind::notDrawn,
         "the icon `aws:rds` is read and not drawn; the service is drawn as a plain box"},
        {6, "  web api", LineReportKind::unread, expected},
        {7, "  service disk(aws:s3)[Disk] in nowhere", LineReportKind::notDrawn,
         "the icon `aws:s3` is read and not drawn; the service is drawn as a plain box; `in nowhere` names "
         "no "
         "group here, so it is drawn outside one"},
    };
    EXPECT_EQ(card.unreadBadge()->lines(), want);
    EXPECT_TRUE(card.unreadBadge()->isVisible());
    EXPECT_EQ(card.unreadBadge()->label(), "1 line not read, 2 not drawn");

    // Made without a parent, so the caller owns the menu and the pointer deletes it.
    std::unique_ptr<QMenu> menu(card.unreadBadge()->menu(nullptr));
    QStringList sections, entries;
    // The section titles are the text of separator actions, so separators are collected as
    // headings and the rest as entries.
    for (QAction* a : menu->actions()) (a->isSeparator() ? sections : entries) << a->text();
    EXPECT_EQ(sections, (QStringList{"Not read, so not drawn", "Read, not drawn"}));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], QString::fromStdString("Line 6:  web api  \u2014 expected " + expected));
    EXPECT_EQ(entries[1],
              QString::fromStdString("Line 5:  service db(aws:rds)[Database]  \u2014 " + want[0].message));

    // With every line read, the count tells only what is not drawn.
    card.setDiagram(Tarlo::parse("```mermaid\narchitecture-beta\n  service db(aws:rds)[Database]\n```\n")
                        .diagrams()
                        .at(0));
    EXPECT_EQ(card.unreadBadge()->label(), "1 line not drawn");
    EXPECT_TRUE(card.unreadBadge()->isVisible());
    card.setDiagram(
        Tarlo::parse("```mermaid\narchitecture-beta\n  service db[Database]\n```\n").diagrams().at(0));
    // With the icon gone from the source nothing is left to tell, and the badge hides again.
    EXPECT_FALSE(card.unreadBadge()->isVisible());
}

TEST(UnreadLinesBadge, TheListShowsALineInTheSourceAndAnImageShowsNoCount) {
    DiagramCard card(0);
    card.setDiagram(flowchart(kTwoUnread));
    std::vector<int64_t> revealed;
    // Set before the menu is built, since the menu's actions are what call it.
    card.setOnRevealLine([&](int64_t line) { revealed.push_back(line); });
    std::unique_ptr<QMenu> menu(card.unreadBadge()->menu(nullptr));
    QList<QAction*> lines;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) lines << a;
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1]->text(), QString::fromStdString("Line 7:  C -->  \u2014 expected " + kOneSided));
    // Triggering the action needs no open menu. The callback must get 7, the line in the document,
    // and not the entry's place in the list.
    lines[1]->trigger();
    EXPECT_EQ(revealed, std::vector<int64_t>{7});

    // Without a source to show, the list only tells.
    card.setOnRevealLine(nullptr);
    // The menu is built anew after the callback is cleared, and its entries are then listed but
    // disabled.
    menu.reset(card.unreadBadge()->menu(nullptr));
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }

    CardEnvironment image;
    // The lines are still unread; only the static rendering hides the badge, so the picture
    // carries no count.
    image.staticRender = true;
    card.setEnvironment(image);
    EXPECT_FALSE(card.unreadBadge()->isVisible());
}

// A shown view holding one diagram card with a window's edit channel.
struct NoteFixture {
    // The note's once-a-run flag is shared by all diagram cards, so it is cleared before each
    // fixture; otherwise a note shown in one case would silence the next. The scene owns the root
    // item, and the root owns the card. The edit channel gets a callback that does nothing, as
    // these tests look only at notes.
    explicit NoteFixture(const CanvasEditCapabilities& capabilities, bool commentMode = false,
                         const Diagram& diagram = flowchart("  A[Start] --> B[Done]\n"))
        : view(&scene) {
        DiagramCard::resetCanvasEditNoteForTesting();
        channel.send = [](const CanvasEdit&) {};
        scene.addItem(root);
        card = new DiagramCard(0, root);
        card->setDiagram(diagram);
        card->setEditing(&channel, capabilities, commentMode);
        scene.setSceneRect(-40, -40, card->size().width() + 80, card->size().height() + 80);
        view.resize(int(card->size().width()) + 120, int(card->size().height()) + 120);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Starts in the middle of the card, 30 below its top, and moves twice before the release. The
    // steps of 20 and 40 are in viewport pixels.
    void dragAcross() {
        QPointF from = view.mapFromScene(card->mapToScene(QPointF(card->size().width() / 2, 30)));
        test::drag(view.viewport(), {from, from + QPointF(20, 10), from + QPointF(40, 20)});
    }
    // Searches the whole scene, so a note is found whichever item it hangs on. The pointers hold
    // only until the note goes away, so callers ask again after a drag or a wait.
    std::vector<CardNoteBubble*> notes() const {
        std::vector<CardNoteBubble*> out;
        for (QGraphicsItem* item : scene.items())
            if (auto* note = dynamic_cast<CardNoteBubble*>(item)) out.push_back(note);
        return out;
    }
    QGraphicsScene scene;
    QGraphicsView view;
    QGraphicsRectItem* root = new QGraphicsRectItem;
    CanvasEditChannel channel;
    DiagramCard* card = nullptr;
};

// A note needs three things together: a document window, canvas editing turned off and no comment
// mode. Text-only capabilities stand for editing turned off, while none at all stand for a card
// outside a document window, where there is nothing to turn on.
TEST(CanvasEditNote, TheFirstDragWhileEditingIsOffSaysHowToTurnItOn) {
    const struct {
        const char* name;
        CanvasEditCapabilities capabilities;
        bool commentMode;
        bool noted;
    } cases[] = {
        {"editing off", CanvasEditCapabilities::textOnly(), false, true},
        {"editing on", CanvasEditCapabilities::all(), false, false},
        {"comment mode", CanvasEditCapabilities::textOnly(), true, false},
        {"outside a document window", CanvasEditCapabilities::none(), false, false},
    };
    for (const auto& c : cases) {
        NoteFixture f(c.capabilities, c.commentMode);
        f.dragAcross();
        std::vector<CardNoteBubble*> notes = f.notes();
        // The flag becomes 0 or 1, the exact number of notes expected. The assertion is fatal
        // because notes[0] is read below.
        ASSERT_EQ(notes.size(), size_t(c.noted)) << c.name;
        EXPECT_EQ(DiagramCard::canvasEditNoteShown(), c.noted) << c.name;
        if (!c.noted) continue;
        EXPECT_EQ(notes[0]->text(), DiagramCard::canvasEditNote);
        EXPECT_TRUE(f.view.mapFromScene(notes[0]->sceneBoundingRect())
                        .boundingRect()
                        .intersects(f.view.viewport()->rect()))
            << "the note shows beside the card, in view";
        // Once a run: a second drag adds nothing, and the note goes by itself.
        f.dragAcross();
        EXPECT_EQ(f.notes().size(), 1u);
        // The wait runs the event loop so that the note can expire, and allows 20 seconds for it.
        EXPECT_TRUE(test::waitFor([&] { return f.notes().empty(); }, 20000));
    }
    // Clears the shared flag so that later tests in the same run do not start with the note
    // already used.
    DiagramCard::resetCanvasEditNoteForTesting();
}

TEST(CanvasEditNote, TheFirstDragOnAKindTheCanvasCannotEditSaysSoOnce) {
    const Diagram requirement =
        Tarlo::parse("```mermaid\nrequirementDiagram\nrequirement r {\nid: 1\n}\nelement e {\n}\n"
                     "e - satisfies -> r\n```\n")
            .diagrams()
            .at(0);
    {
        // Editing is on, so the reason the drag does nothing is the kind of diagram, and the note
        // names that kind.
        NoteFixture f(CanvasEditCapabilities::all(), false, requirement);
        f.dragAcross();
        std::vector<CardNoteBubble*> notes = f.notes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0]->text(),
                  "Requirement diagrams can\u2019t be edited on the canvas yet \u2014 edit their source.");
        // This note is remembered apart from the one about turning editing on; showing it must not
        // use up the other.
        EXPECT_FALSE(DiagramCard::canvasEditNoteShown());
        f.dragAcross();
        EXPECT_EQ(f.notes().size(), 1u) << "once a run";
    }
    {
        // With canvas editing off, the drag earns the note that says how to turn it on.
        NoteFixture f(CanvasEditCapabilities::textOnly(), false, requirement);
        // The same diagram now earns the other note: editing being off is considered before the
        // kind. Telling the user only about the kind would hide that editing is off altogether.
        f.dragAcross();
        ASSERT_EQ(f.notes().size(), 1u);
        EXPECT_EQ(f.notes()[0]->text(), DiagramCard::canvasEditNote);
    }
    // Checks the question of which kinds can be edited on the canvas directly, with one kind that
    // has gestures and one that has none.
    EXPECT_TRUE(DiagramCard::hasCanvasGestures(DiagramKind::flowchart));
    EXPECT_FALSE(DiagramCard::hasCanvasGestures(DiagramKind::c4));
    DiagramCard::resetCanvasEditNoteForTesting();
}

} // namespace
} // namespace tarlo
