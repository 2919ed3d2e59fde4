// Comments on a shown document while another program changes it: card comments follow their
// block or say it is gone, and comments on selected prose follow their quote; both as a coding
// agent sees them through the real tool.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "../../support/CommentDocuments.h"
#include "../../support/CommentPlaces.h"

#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CommentBadge.h"
#include "app/comments/CommentElement.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/editors/ProseTextMap.h"
#include "app/shell/ContentView.h"
#include "app/shell/ControlCommands.h"
#include "app/shell/ControlServer.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/WindowAgent.h"
#include "engine/Tarlo.h"
#include "engine/text/Json.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {
namespace {

using test::fence;
using test::kAlpha;
using test::kIntro;
using test::kXray;
// The blank line at the end closes the paragraph, so whatever is appended starts a block of its
// own.
const std::string kRetry = "The retry budget is shared by every call.\n\n";

// Builds one sidecar entry without the enclosing brackets, which callers add. The text is put in
// unescaped, so it must hold no quote or backslash. Block offsets count from 0: in kIntro + kAlpha
// the introduction is 0 and the diagram 1.
std::string cardComment(const char* id, int number, int64_t block, const char* text) {
    return std::string("{\"id\":\"") + id + "\",\"number\":" + std::to_string(number) +
           ",\"point\":[0,0],\"text\":\"" + text + "\",\"block\":{\"blockOffset\":" + std::to_string(block) +
           ",\"unitPoint\":[0.3,0.5]}}";
}

// Writes the file from another process, as an agent in a terminal would (whole, by rename).
void writeFromOutside(const QString& path, const std::string& text) {
    QProcess p;
    // The "sh" after the script fills $0, so the text becomes $1 and the path $2. As a quoted
    // parameter printed with %s, the text may hold quotes, dollar signs or percent signs and still
    // arrive unchanged.
    p.start("/bin/sh", {"-c", "printf %s \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"", "sh",
                        QString::fromStdString(text), path});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0);
}

// Each test gets its own document folder, runtime folder and control server in this process, and
// calls open() to show a window. Document changes come from outside through the file, and results
// are read in three places: the store in memory, the sidecar on disk through saved(), and the real
// tool's replies through runTool().
class CommentsFollow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(runtime.isValid());
        test::useTemporarySettings(dir);
        // A runtime folder in the XDG sense has to belong to its user alone, so group and others
        // get no access.
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        server = std::make_unique<ControlServer>([](const std::string& request) {
            return ControlCommands::handle(request, WindowAgentRegistry::shared());
        });
        // The socket lies in the folder that runTool() passes as XDG_RUNTIME_DIR. The two must
        // agree, or the tool would not reach this server.
        ASSERT_TRUE(server->start((runtime.path() + "/app.tarlo.control").toStdString()));
    }
    void TearDown() override {
        // Pending saves are finished while the window and the temporary folder still exist. The
        // window then goes before the server.
        CommentStore::waitForSaved();
        window.reset();
        server.reset();
    }

    // The sidecar is written before the window is made, so it is there when the document loads.
    // With an empty argument no sidecar file is created.
    void open(const std::string& text, const std::string& sidecar = {}) {
        path = test::writeFile(dir, "p.tarlo.md", text);
        if (!sidecar.empty()) test::writeFile(dir, "p.tarlo.comments.json", sidecar);
        window = std::make_unique<DocWindow>(path);
        window->show();
        // Returns once the cards have frames. The tests use card positions straight away, and
        // before this the view or its canvas may still be null.
        ASSERT_TRUE(::tarlo::testing::waitUntil(
            [&] {
                return view() && view()->documentCanvas() &&
                       !view()->documentCanvas()->cardFrames().outer().empty();
            },
            10000));
    }

    DocumentView* view() const { return window->content()->documentView(); }
    CommentStore* store() const { return view()->commentStore(); }
    InfiniteCanvas* canvas() const { return view()->canvasView(); }
    // Reads the file back and not the store's memory, after letting queued writes finish. A
    // comment that exists in the window alone does not appear here.
    std::vector<Comment> saved() const {
        CommentStore::waitForSaved();
        return readCommentSidecar(CommentStore::sidecarPath(path.toStdString())).comments;
    }
    struct ToolRun {
        int exitCode = -1;
        std::string out, err;
    };
    // Runs the real tool against the window, as an agent in a terminal would.
    ToolRun runTool(const QStringList& words) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tool starts as it would for a user, without the test setting inherited from this
        // process.
        env.remove("TARLO_TESTING");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(TARLO_BINARY, words);
        EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 15000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }
    // The "anchor" of each comment in the real tool's state reply, by number.
    std::vector<std::string> stateAnchors() const {
        // The order of the reply is kept, so expected lists go by comment and not by position in
        // the document.
        Json state = readJson(runTool({"state"}).out);
        std::vector<std::string> anchors;
        for (const Json& c : state["comments"]) anchors.push_back(c["anchor"].get<std::string>());
        return anchors;
    }
    // Waits until the shown document has this many blocks.
    bool shows(size_t blocks) const {
        return ::tarlo::testing::waitUntil(
            [&] { return view()->documentCanvas()->document().blocks.size() == blocks; }, 2000);
    }

    // Members are destroyed in reverse order, so the folders outlast the server and the window
    // that use them.
    QTemporaryDir dir, runtime;
    QString path;
    std::unique_ptr<ControlServer> server;
    std::unique_ptr<DocWindow> window;
};

constexpr const char* kIdA = "6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162";
constexpr const char* kIdX = "C07A5E11-2B3C-4D5E-8F60-718293A4B5C6";

TEST_F(CommentsFollow, ACardCommentStaysOnItsDiagramWhenAnotherIsInsertedAboveAndDetachesWhenItGoes) {
    open(kIntro + kAlpha, "[" + cardComment(kIdA, 1, 1, "Check this") + "]");
    // An anchor reads as file, line, then the element's id and label.
    ASSERT_EQ(stateAnchors(), std::vector<std::string>{"p.tarlo.md:5 [A \"Alpha\"]"});

    // The new diagram takes offset 1 and pushes Alpha to 2. A comment that kept its old offset
    // would now name Xray. Xray's block is five lines long, so Alpha's line goes from 5 to 10.
    writeFromOutside(path, kIntro + kXray + kAlpha);
    ASSERT_TRUE(shows(3));
    EXPECT_EQ(stateAnchors(), std::vector<std::string>{"p.tarlo.md:10 [A \"Alpha\"]"});
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].block->blockOffset, 2) << "the sidecar's offset moved by one";

    // Alpha is gone, though a diagram still stands at offset 1, where the comment began. The
    // comment must not settle on that one: it loses its line number and is marked detached.
    writeFromOutside(path, kIntro + kXray);
    ASSERT_TRUE(shows(2));
    EXPECT_EQ(stateAnchors(), std::vector<std::string>{"p.tarlo.md [block removed]"});
    std::vector<Comment> kept = saved();
    ASSERT_EQ(kept.size(), 1u) << "the sidecar keeps the comment";
    EXPECT_TRUE(kept[0].isDetached());
    EXPECT_EQ(kept[0].text, "Check this");
    // The pin is looked up by the comment's id, which stays the same when the comment is detached.
    CommentPin* pin = view()->canvasPins()->pin(kIdA);
    ASSERT_TRUE(pin);
    EXPECT_TRUE(pin->comment().isDetached()) << "the pin shows it";
}

TEST_F(CommentsFollow, CommentsFollowTheirDiagramsThroughAReorder) {
    open(kIntro + kAlpha + kXray,
         "[" + cardComment(kIdA, 1, 1, "on alpha") + "," + cardComment(kIdX, 2, 2, "on xray") + "]");
    ASSERT_EQ(stateAnchors(),
              (std::vector<std::string>{"p.tarlo.md:5 [A \"Alpha\"]", "p.tarlo.md:10 [X \"Xray\"]"}));
    writeFromOutside(path, kIntro + kXray + kAlpha);
    // The block count is 3 before and after the swap, so the wait is for Alpha's comment to move
    // from offset 1 to 2.
    ASSERT_TRUE(
        ::tarlo::testing::waitUntil([&] { return store()->comments()[0].block->blockOffset == 2; }, 2000));
    // The comments keep their order by number while their lines change places.
    EXPECT_EQ(stateAnchors(),
              (std::vector<std::string>{"p.tarlo.md:10 [A \"Alpha\"]", "p.tarlo.md:5 [X \"Xray\"]"}));
}

// The prose card's image as the screen would show it, painted now, without an event turn.
QImage cardImage(ProseCard* card) {
    QImage image(card->size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    card->paint(&painter, nullptr, nullptr);
    painter.end();
    return image;
}

TEST_F(CommentsFollow, ACommentOnSelectedProseIsPlacedListedFollowsItsQuoteAndGoesWithItsHighlight) {
    open(kRetry + kAlpha);
    auto* card = dynamic_cast<ProseCard*>(view()->documentCanvas()->card(0));
    ASSERT_TRUE(card && card->document());
    QTextCursor found = card->document()->find("retry budget");
    ASSERT_FALSE(found.isNull());
    card->selectRange(found.selectionStart(), found.selectionEnd());
    // The bubble's centre is in the card's own coordinates and is empty when no bubble is shown.
    // It goes through the scene to the viewport before the click.
    std::optional<QPointF> bubble = card->bubbleCentre();
    ASSERT_TRUE(bubble);
    canvas()->viewport()->setFocus();
    QTest::mouseClick(canvas()->viewport(), Qt::LeftButton, {},
                      canvas()->mapFromScene(card->mapToScene(*bubble)));
    CommentEditor* editor = view()->canvasPins()->editor();
    ASSERT_TRUE(editor) << "the new comment's editor opens";
    EXPECT_FALSE(card->bubbleCentre()) << "the bubble goes";
    QTest::keyClicks(editor->field(), "why?");
    editor->hide(); // a click elsewhere

    std::vector<Comment> comments = saved();
    ASSERT_EQ(comments.size(), 1u);
    ASSERT_TRUE(comments[0].anchor);
    EXPECT_EQ(comments[0].anchor->quote, "retry budget");
    // The prefix holds the words before the quote, which here is all of the paragraph's beginning,
    // "The ".
    EXPECT_EQ(comments[0].anchor->prefix, "The ");
    EXPECT_EQ(comments[0].text, "why?");
    // A comment on prose is tied to its quote and carries no block offset, unlike a comment on a
    // card.
    EXPECT_FALSE(comments[0].block);
    EXPECT_EQ(stateAnchors(), std::vector<std::string>{"p.tarlo.md:1 [prose \"retry budget\"]"});
    const std::string id = comments[0].id;
    ASSERT_EQ(card->highlights().size(), 1u) << "the highlight is painted behind the quote";
    // The rectangle is not taken for granted right after the click, so the test waits for it. Its
    // position decides where the pin stands.
    ASSERT_TRUE(
        ::tarlo::testing::waitUntil([&] { return store()->anchoredHighlightRects().count(id) == 1; }));
    QPointF pinBefore = view()->canvasPins()->pin(id)->position();

    writeFromOutside(path, "A new first paragraph.\n\n" + kRetry + kAlpha);
    // Card 0 is looked up again on each poll, so the wait does not rely on the old card object
    // outliving the reload. A search from the end limited to position 0 is a "starts with" test.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] {
        auto* first = dynamic_cast<ProseCard*>(view()->documentCanvas()->card(0));
        return first && first->text().rfind("A new", 0) == 0;
    }));
    auto* moved = dynamic_cast<ProseCard*>(view()->documentCanvas()->card(0));
    ASSERT_EQ(moved->highlights().size(), 1u) << "the highlight follows the quote";
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] {
        return view()->canvasPins()->pin(id)->position().y() > pinBefore.y() + 10;
    })) << "the pin follows the quote";
    EXPECT_EQ(stateAnchors(), std::vector<std::string>{"p.tarlo.md:3 [prose \"retry budget\"]"});

    // Deleting the comment takes the highlight away in the same frame.
    QCoreApplication::processEvents();
    QImage before = cardImage(moved);
    // The rectangle is copied out before the removal, since the store keeps it under the id of the
    // comment that is about to go.
    QRectF quote = store()->anchoredHighlightRects().at(id);
    QPoint inside = quote.center().toPoint();
    store()->remove(id);
    QImage after = cardImage(moved);
    EXPECT_NE(before.pixel(inside), after.pixel(inside));
    EXPECT_TRUE(moved->highlights().empty());
}

// The reading column offers the same bubble: the comment pins beside the column's card.
TEST_F(CommentsFollow, TheColumnCommentsOnSelectedProseToo) {
    open(kRetry + kAlpha);
    view()->setDocumentView(true);
    // Switching to the column does not make its cards at once. Waiting for the frame and for a
    // prose card at index 0 makes the later cast and frame lookup valid.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] {
        return view()->column() && !view()->column()->cardFrames().inner().empty() &&
               dynamic_cast<ProseCard*>(view()->column()->card(0));
    }));
    auto* card = dynamic_cast<ProseCard*>(view()->column()->card(0));
    ASSERT_TRUE(card->document());
    QTextCursor found = card->document()->find("retry budget");
    card->selectRange(found.selectionStart(), found.selectionEnd());
    std::optional<QPointF> bubble = card->bubbleCentre();
    ASSERT_TRUE(bubble);
    QTest::mouseClick(view()->column()->viewport(), Qt::LeftButton, {},
                      view()->column()->mapFromScene(card->mapToScene(*bubble)));
    ASSERT_EQ(store()->comments().size(), 1u);
    const Comment& c = store()->comments()[0];
    ASSERT_TRUE(c.anchor);
    EXPECT_EQ(c.anchor->quote, "retry budget");
    QRectF frame = view()->column()->cardFrames().inner().at(0);
    // The pin stands 24 units to the right of the card's inner frame, so it does not cover the
    // text.
    EXPECT_DOUBLE_EQ(c.point.x(), frame.right() + 24);
    EXPECT_TRUE(view()->columnPins()->pin(c.id)) << "its pin stands in the column";
    EXPECT_EQ(card->highlights().size(), 1u);
}

// In comment mode a click on prose comments on the sentence under it and a drag on the words it
// covers: each is one stored comment whose line quotes its words, and its editor opens beside the
// card, not over it.
TEST_F(CommentsFollow, CommentModeOnProseCommentsOnTheSentenceOrTheWordsDragged) {
    // Two sentences in one paragraph tell a sentence from a block: a click in the second must not
    // take in "Calls are retried."
    open("Calls are retried. The retry budget is shared by every call.\n\n" + kAlpha);
    auto* card = dynamic_cast<ProseCard*>(view()->documentCanvas()->card(0));
    ASSERT_TRUE(card && card->document());
    view()->setCommentMode(true);
    // The viewport point over the middle of a document range of the card's text.
    auto over = [&](const QString& words, bool start) {
        QTextCursor found = card->document()->find(words);
        EXPECT_FALSE(found.isNull()) << words.toStdString();
        QRectF r = proseRangeBounds(*card->document(), found.selectionStart(), found.selectionEnd());
        QPointF at(start ? r.left() + 2 : r.right() - 2, r.center().y());
        return canvas()->mapFromScene(card->mapToScene(at + QPointF(ProseCard::padding, ProseCard::padding)));
    };
    struct Step {
        const char* name;
        QString from, to; // a click when to is empty
        std::string quote;
    } steps[] = {
        {"a click on a word of the second sentence",
         "budget",
         {},
         "The retry budget is shared by every call."},
        {"a drag over two words", "retry", "budget", "retry budget"},
    };
    // Both steps use the same press, move and release. For the click the move ends where the press
    // was, so no distance is covered. The drag runs from the left of "retry" to the right of
    // "budget".
    for (const Step& step : steps) {
        size_t before = store()->comments().size();
        QPoint down = over(step.from, true);
        QPoint up = step.to.isEmpty() ? down : over(step.to, false);
        QTest::mousePress(canvas()->viewport(), Qt::LeftButton, {}, down);
        // The move is built by hand so that it reports the left button as held, which marks it as
        // part of a drag. The button that caused the event is none, as is usual for a move.
        QMouseEvent move(QEvent::MouseMove, QPointF(up), canvas()->viewport()->mapToGlobal(QPointF(up)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas()->viewport(), &move);
        QTest::mouseRelease(canvas()->viewport(), Qt::LeftButton, {}, up);
        ASSERT_EQ(store()->comments().size(), before + 1) << step.name << ": one comment";
        // This reference points into the store's list, so it is read before anything else is added
        // there.
        const Comment& made = store()->comments().back();
        ASSERT_TRUE(made.anchor) << step.name;
        EXPECT_EQ(made.anchor->quote, step.quote) << step.name;
        CommentEditor* editor = view()->canvasPins()->editor();
        ASSERT_TRUE(editor && editor->isVisible()) << step.name << ": its editor opens";
        // The card's corners are mapped to the screen, so that the two rectangles are compared in
        // the same coordinates.
        QRect cardOnScreen(
            canvas()->viewport()->mapToGlobal(canvas()->mapFromScene(card->sceneBoundingRect().topLeft())),
            canvas()->viewport()->mapToGlobal(
                canvas()->mapFromScene(card->sceneBoundingRect().bottomRight())));
        EXPECT_FALSE(editor->geometry().intersects(cardOnScreen)) << step.name << ": beside the card";
        QTest::keyClicks(editor->field(), "why?");
        // Done ends this comment's editing before the next step presses the mouse on the same
        // card.
        editor->doneButton()->click();
    }
    std::vector<Comment> comments = saved();
    ASSERT_EQ(comments.size(), 2u) << "both stored";
    EXPECT_EQ(stateAnchors(),
              (std::vector<std::string>{"p.tarlo.md:1 [prose \"The retry budget is shared by every call.\"]",
                                        "p.tarlo.md:1 [prose \"retry budget\"]"}));
}

// A sidecar the app cannot open (mode 000; simulated as root, whom mode bits do not stop) keeps
// its bytes through a new comment, and the comment's card says why nothing is saved.
TEST_F(CommentsFollow, ASidecarThatCannotBeOpenedKeepsItsBytesAndTheCardSaysWhy) {
    const std::string bytes = "[" + cardComment(kIdA, 1, 1, "Check this") + "]";
    QString sidecar = test::writeFile(dir, "p.tarlo.comments.json", bytes);
    ASSERT_EQ(::chmod(sidecar.toLocal8Bit().constData(), 0), 0);
    // Clears the simulated failure even when an ASSERT leaves the test early, since the setting is
    // global and would reach the tests after this one.
    struct Restore {
        ~Restore() { setSidecarOpenFailureForTesting(0); }
    } restore;
    if (::geteuid() == 0) setSidecarOpenFailureForTesting(EACCES);
    open(kIntro + kAlpha);
    // The simulated failure lasts just as long as the opening. When run as root the sidecar could
    // be opened again from here on, so its bytes survive only if the store remembers that it
    // failed to read them.
    setSidecarOpenFailureForTesting(0);

    store()->addComment(view()->documentCanvas()->cardFrames().outer().at(1).center(),
                        PointAnchorPolicy::containingCard);
    CommentEditor* editor = view()->canvasPins()->editor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->field(), "lost?");
    auto* why = editor->findChild<QLabel*>("readOnlyWarning");
    ASSERT_TRUE(why) << "the card says why";
    EXPECT_TRUE(why->text().contains("p.tarlo.comments.json"));
    EXPECT_TRUE(why->text().contains(QString::fromLocal8Bit(std::strerror(EACCES))));
    // Any write that was queued must have had its chance before the bytes are compared, or the
    // check could pass too early.
    CommentStore::waitForSaved();
    // The file's mode has to be put back for the test itself to be able to read it.
    ASSERT_EQ(::chmod(sidecar.toLocal8Bit().constData(), 0600), 0);
    QFile f(sidecar);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), bytes);
}

// A sidecar that does not decode is kept aside, and the window says once where.
TEST_F(CommentsFollow, AnUndecodableSidecarIsNamedInOneNotice) {
    QStringList alerts;
    // The prompt set below refers to the local list of alerts, so the former prompt must return
    // before that list goes. The guard is declared after the list and is therefore destroyed
    // before it.
    struct Restore {
        AlertPrompt saved = alertPrompt();
        ~Restore() { setAlertPrompt(saved); }
    } restore;
    setAlertPrompt([&](QWidget*, const QString&, const QString& text) { alerts << text; });
    // A merge conflict marker in front of the array makes the file invalid as JSON, though it can
    // be opened and read.
    open(kIntro + kAlpha, "<<<<<<< HEAD\n[]");
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !alerts.isEmpty(); }));
    // A second notice would come in the same turns: let every posted event run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.size(), 1) << alerts.join("|").toStdString();
    EXPECT_TRUE(alerts[0].contains(QString::fromUtf8("\u201Cp.tarlo.comments.json.unreadable\u201D")));
    // The set-aside file has the sidecar's full name with ".unreadable" added, and lies in the
    // same folder.
    EXPECT_TRUE(QFile::exists(dir.filePath("p.tarlo.comments.json.unreadable")));
}

// A chart wide enough that the column scales it down, and a table.
const std::string kWide =
    fence("flowchart LR\nA1[Intake] --> A2[Sorting] --> A3[Checking] --> A4[Packing] --> "
          "A5[Labelling] --> A6[Loading] --> A7[Shipping] --> A8[Delivering]");
const std::string kRows = "| Step | Owner |\n|---|---|\n| Plan | Ann |\n| Build | Bo |\n| Ship | Cy |\n\n";

using test::elementCentre;

// The canvas, Document Mode, and canvas edit on and off name the same elements, and the pins
// stand on them.
TEST_F(CommentsFollow, TheSameCommentNamesTheSameElementInEveryViewAndSetting) {
    open(kIntro + kWide + kRows);
    // Rows count from 0 without the header, so row 1 is "Build" and not "Plan". The chart is block
    // 1 and the table block 2.
    SourceTarget node{SourceTarget::Node{"A6"}}, row{SourceTarget::TableRow{1}};
    Comment onNode = store()->addComment(elementCentre(*store(), 1, node), PointAnchorPolicy::containingCard);
    Comment onRow = store()->addComment(elementCentre(*store(), 2, row), PointAnchorPolicy::containingCard);
    // Leaves no comment focused, so the checks see the pins at rest.
    store()->setFocusedID(std::nullopt);
    // The row is named by its own line: header on 8, separator on 9, "Plan" on 10 and "Build" on
    // 11.
    const std::vector<std::string> expected{"p.tarlo.md:5 [A6 \"Loading\"]", "p.tarlo.md:11 [row \"Build\"]"};
    ASSERT_EQ(stateAnchors(), expected);
    // The expected places are worked out from the store on each call, so they follow the layout of
    // the view being shown. Half a unit is allowed for rounding.
    auto pinsOnTheirElements = [&](CommentLayer* layer) {
        return layer && layer->pin(onNode.id) && layer->pin(onRow.id) &&
               QLineF(layer->pin(onNode.id)->position(), elementCentre(*store(), 1, node)).length() < 0.5 &&
               QLineF(layer->pin(onRow.id)->position(), elementCentre(*store(), 2, row)).length() < 0.5;
    };
    EXPECT_TRUE(pinsOnTheirElements(view()->canvasPins()));

    view()->setDocumentView(true);
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return view()->column() && !view()->column()->cardFrames().outer().empty(); }));
    // Makes sure that scaling is really in play. With a chart that fitted the column, a pin that
    // ignored the scale would pass as well.
    ASSERT_LT(store()->cardScale(1), 1.0) << "the column scales the wide chart down";
    EXPECT_EQ(stateAnchors(), expected) << "Document Mode";
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return pinsOnTheirElements(view()->columnPins()); }));

    view()->setDocumentView(false);
    ASSERT_TRUE(
        ::tarlo::testing::waitUntil([&] { return view()->documentCanvas() && view()->canvasPins(); }));
    // Canvas edit goes on first and then off. The setting has to start off, because each round
    // waits for the table's height to change, and setting the value it already has would change
    // nothing.
    for (bool edit : {true, false}) {
        // The height is taken before the switch. Once it differs, the layout has been redone and
        // the pins can be judged against the new one.
        double tableHeight = view()->documentCanvas()->cardFrames().inner().at(2).height();
        SettingsWatch::shared().setValue(kCanvasEditSetting, edit);
        ASSERT_TRUE(::tarlo::testing::waitUntil([&] {
            return view()->documentCanvas()->cardFrames().inner().at(2).height() != tableHeight;
        })) << "the ghost row changes the table's height";
        EXPECT_EQ(stateAnchors(), expected) << "canvas edit " << edit;
        EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return pinsOnTheirElements(view()->canvasPins()); }))
            << "canvas edit " << edit;
    }
}

// The document changed while no window showed it: a comment on a node is still named after it.
TEST_F(CommentsFollow, ACardCommentNamesItsNodeAfterTheFileChangedWhileClosed) {
    open(kIntro + kAlpha);
    store()->addComment(elementCentre(*store(), 1, SourceTarget{SourceTarget::Node{"B"}}),
                        PointAnchorPolicy::containingCard);
    ASSERT_EQ(stateAnchors(), std::vector<std::string>{"p.tarlo.md:5 [B \"Beta\"]"});
    // The comment must be on disk before the window closes, because the second window knows it
    // from the sidecar alone.
    CommentStore::waitForSaved();
    window.reset();
    // The stored offset 1 now belongs to Xray, and the chart has moved to offset 3. Its text has
    // changed too, with a new node and another direction, so neither the old position nor an exact
    // match of the source finds it. Node B is still there to name.
    test::writeFile(dir, "p.tarlo.md",
                    "# Added\n\n" + kXray + kIntro + fence("flowchart TB\nZ[Zero] --> A[Alpha] --> B[Beta]"));
    window = std::make_unique<DocWindow>(path);
    window->show();
    // A new window may not have its view or canvas yet, so both are tested before shows() uses
    // them.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return view() && view()->documentCanvas() && shows(4); }));
    EXPECT_EQ(stateAnchors(), std::vector<std::string>{"p.tarlo.md:12 [B \"Beta\"]"});
}

// A comment whose sidecar cannot be written (its path is a folder) says so, stays, is tried
// again until it lands, and is kept aside at quit while it has not.
TEST_F(CommentsFollow, ACommentThatCannotBeWrittenSaysSoAndIsKept) {
    open(kIntro + kAlpha);
    QString sidecar = dir.filePath("p.tarlo.comments.json");
    // A folder in the sidecar's place makes the write fail whatever the user's rights, root
    // included.
    ASSERT_TRUE(QDir().mkpath(sidecar));
    Comment c = store()->addComment(view()->documentCanvas()->cardFrames().outer().at(1).center(),
                                    PointAnchorPolicy::containingCard);
    CommentEditor* editor = view()->canvasPins()->editor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->field(), "keep me");
    auto* warning = editor->findChild<QLabel*>("saveFailureWarning");
    ASSERT_TRUE(warning);
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return warning->isVisible(); }, 10000))
        << "the editor says so";
    EXPECT_TRUE(warning->text().contains("p.tarlo.comments.json"));
    ASSERT_TRUE(store()->saveFailure());
    EXPECT_EQ(store()->comments().size(), 1u) << "the comment stays";
    // These are the contents that would have gone to the sidecar, with the typed text already in
    // them.
    std::optional<std::string> unsaved = store()->unsavedBytes();
    ASSERT_TRUE(unsaved) << "what a quit would keep aside";
    EXPECT_NE(unsaved->find("keep me"), std::string::npos);
    // Kept aside as soon as the save failed, not only at quit: a kill meanwhile loses nothing.
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] {
            return store()->unsavedCopy() &&
                   test::readBytes(QString::fromStdString(*store()->unsavedCopy())).find("keep me") !=
                       std::string::npos;
        },
        10000));
    // The path is kept here because the test needs it after the save has worked, to see that the
    // file is gone.
    const QString copy = QString::fromStdString(*store()->unsavedCopy());

    // With the folder away the path can be written again. The test makes no further edit, so the
    // save that follows has to come from the store's own new attempt.
    ASSERT_TRUE(QDir(sidecar).removeRecursively());
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return !store()->saveFailure(); }, 15000)) << "tried again";
    std::vector<Comment> written = saved();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].text, "keep me");
    EXPECT_FALSE(warning->isVisible());
    EXPECT_FALSE(store()->unsavedBytes());
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the copy goes once the sidecar holds its comments";
}

// A comments save that fails shows in the window's notice strip, past Done, until one works; the
// agent deleting a comment meanwhile is told the change is not yet saved.
TEST_F(CommentsFollow, AFailedCommentSaveShowsInTheNoticeStripAndTheReply) {
    open(kIntro + kAlpha);
    // Two comments are made on the same card, at its centre and just inside its corner, so that
    // one is left to be saved after the other is deleted.
    for (QPointF at : {view()->documentCanvas()->cardFrames().outer().at(1).center(),
                       view()->documentCanvas()->cardFrames().outer().at(1).topLeft() + QPointF(4, 4)}) {
        Comment c = store()->addComment(at, PointAnchorPolicy::containingCard);
        store()->setText("note", c.id);
    }
    // The editor is closed first, so the strip has to show the failure with no comment card open.
    view()->canvasPins()->editor()->doneButton()->click();
    // Both comments are on disk before a folder takes the sidecar's place, which leaves the
    // deletion as the change that cannot be saved.
    ASSERT_EQ(saved().size(), 2u);
    QString sidecar = dir.filePath("p.tarlo.comments.json");
    ASSERT_TRUE(QFile::remove(sidecar));
    ASSERT_TRUE(QDir().mkpath(sidecar));

    Json reply = readJson(runTool({"comment", "delete", "1"}).out);
    // The deletion itself worked in the window, so the reply is ok. That it has not reached the
    // disk is told separately, by "saved" and the warning.
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["saved"], false);
    EXPECT_NE(reply["warning"].get<std::string>().find("not yet saved"), std::string::npos);

    NoticeBar* strip = view()->noticeBar();
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return strip->isVisible(); }, 10000))
        << "the window says so";
    EXPECT_TRUE(strip->text().contains("p.tarlo.comments.json"));
    ASSERT_TRUE(QDir(sidecar).removeRecursively());
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return !strip->isVisible(); }, 15000))
        << "until a save works";
    // Once the path is free the file holds the one remaining comment, so the late save wrote the
    // state after the deletion.
    ASSERT_EQ(saved().size(), 1u);
}

// `tarlo comment delete 2` in a hand-merged file where #1 and #2 share an id deletes #2 only.
TEST_F(CommentsFollow, DeletingByNumberDeletesThatCommentOnly) {
    // The first two entries share an id and differ in number. A deletion that looked up number 2
    // and then removed by id would take the first as well, or in its place.
    open(kIntro + kAlpha, "[" + cardComment(kIdA, 1, 1, "first") + "," + cardComment(kIdA, 2, 1, "second") +
                              "," + cardComment(kIdX, 3, 1, "third") + "]");
    ToolRun run = runTool({"comment", "delete", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<Comment> left = saved();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].text, "first");
    EXPECT_EQ(left[1].text, "third");
    // The remaining comments are not renumbered: 3 stays 3 although two are left.
    EXPECT_EQ(left[1].number, 3) << "keeps its id";
}

// Runs `tarlo render --whole-doc` on the document into folder and reads the image back.
QImage renderWholeDocument(const QString& document, const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TARLO_TESTING");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TARLO_BINARY, {"render", document, "--whole-doc", "-o", folder});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList images = QDir(folder).entryList({"*.png"});
    EXPECT_EQ(images.size(), 1);
    return images.isEmpty() ? QImage()
                            : QImage(QDir(folder).filePath(images[0])).convertToFormat(QImage::Format_RGB32);
}

// Renders the document without and then with a sidecar, and sorts the pixels that differ by place.
// The text is the same both times, so a difference can come from the comment alone. Those outside
// the quote and the pin must number zero.
TEST(WholeDocumentRender, DrawsTheProseHighlightAndPinAndNothingElse) {
    QTemporaryDir dir;
    test::useTemporarySettings(dir);
    QString document = test::writeFile(dir, "p.tarlo.md", kRetry + kAlpha);
    // This render has to come before the sidecar is written, or it would show the comment too.
    QImage plain = renderWholeDocument(document, dir.filePath("plain"));
    test::writeFile(
        dir, "p.tarlo.comments.json",
        std::string("[{\"id\":\"") + kIdA +
            "\",\"number\":1,\"point\":[0,0],\"text\":\"why?\","
            "\"anchor\":{\"quote\":\"retry budget\",\"prefix\":\"The \",\"suffix\":\" is shared by\"}}]");
    QImage commented = renderWholeDocument(document, dir.filePath("commented"));
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(plain.size(), commented.size());

    // Where the quote and the pin are, found as the render finds them.
    TarloDocument parsed = Tarlo::parse(kRetry + kAlpha);
    CommentStore comments;
    comments.setComments(readCommentSidecar(CommentStore::sidecarPath(document.toStdString())).comments);
    comments.resolveAnchors(parsed);
    QGraphicsRectItem root;
    // A canvas laid out in this process from the same text and sidecar tells where the quote and
    // the pin belong, without reading positions off the image.
    DocumentCanvas canvas(&root, nullptr);
    CardEnvironment env;
    env.staticRender = true;
    canvas.setEnvironment(env);
    canvas.setCommentStore(&comments);
    canvas.setDocument(parsed);
    ASSERT_EQ(comments.anchoredHighlightRects().count(kIdA), 1u);
    // Two image pixels stand for one canvas unit in each direction, so positions and sizes are
    // both doubled below.
    const double scale = 2;
    // Highlight rectangles are relative to their card, so the card's position is added. The pin's
    // position is used as it is.
    QRectF quote = comments.anchoredHighlightRects().at(kIdA).translated(canvas.card(0)->pos());
    QPointF pin = comments.pinPositions(true).at(kIdA);
    QRectF quoteBox(quote.topLeft() * scale, quote.size() * scale);
    // A square around the pin's centre, reaching two units further than its extent on each side to
    // take in soft edges.
    QRectF pinBox = QRectF(pin - QPointF(kCommentPinExtent + 2, kCommentPinExtent + 2),
                           QSizeF(2 * kCommentPinExtent + 4, 2 * kCommentPinExtent + 4));
    pinBox = QRectF(pinBox.topLeft() * scale, pinBox.size() * scale);

    int insideQuote = 0, insidePin = 0, elsewhere = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == commented.pixel(x, y)) continue;
            QRectF px(x, y, 1, 1);
            // The quote's box is widened by a pixel for edges that fall between pixels. It is
            // tested first, so a pixel lying in both boxes counts for the quote.
            if (quoteBox.adjusted(-1, -1, 1, 1).contains(px))
                ++insideQuote;
            else if (pinBox.contains(px))
                ++insidePin;
            else
                ++elsewhere;
        }
    // More than half of the box must have changed: for one of 200 by 40 pixels, over 4000. A mere
    // outline or underline would not reach that.
    EXPECT_GT(insideQuote, int(quoteBox.width() * quoteBox.height() / 2)) << "the highlight behind the quote";
    // The pin's pixels are counted only when its box lies wholly inside the image, as a pin cut
    // off at the edge could fall short of the number.
    if (QRectF(plain.rect()).contains(pinBox)) {
        EXPECT_GT(insidePin, 100) << "the pin";
    }
    EXPECT_EQ(elsewhere, 0);
}

} // namespace
} // namespace tarlo
