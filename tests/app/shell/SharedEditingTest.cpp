// A document edited in the app while another program writes the same file: through a real
// document window, the source pane and prose editing change only the bytes typed, undo gives back
// only texts the document held, outside writes are never overwritten unasked, and nothing typed
// is dropped when the window closes or the app quits.
#include "../canvas/CanvasTestSupport.h"
#include "ShellTestSupport.h"

#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentSession.h"
#include "app/document/TypingStep.h"
#include "app/editors/ProseTextView.h"
#include "app/editors/SourceTextMirror.h"
#include "app/editors/TarloEditorPane.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/SidePane.h"
#include "app/shell/WindowRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace tarlo {
namespace {

std::string bytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Another program's write: whole file, in place.
void writeOutside(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
}

// Another program's write through a temporary file renamed over the document.
void renameOutside(const QString& path, const std::string& text) {
    std::string temporary = path.toStdString() + ".tmp~";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    std::rename(temporary.c_str(), path.toStdString().c_str());
}

const std::string flowDoc =
    "# Plan\n\nSome prose here.\n\n```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n```\n";

class SharedEditing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        EditorPaneLayout::shared().setWidth(std::nullopt);
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
        qputenv("SHELL", "/bin/sh");
        TypingStep::mergeWindowMs = 1000;
    }
    void TearDown() override {
        test::deleteTopLevelWindows();
        setAlertPrompt(nullptr);
    }
    DocWindow* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        w->show();
        EXPECT_TRUE(test::waitFor([&] { return view(w) && view(w)->buffer()->document(); }, 5000));
        return w;
    }
    static DocumentView* view(DocWindow* w) { return w->content()->documentView(); }
    static TarloEditorPane* openPane(DocWindow* w) {
        DocumentView* v = view(w);
        if (!v->sidePane()) v->toggleEditor();
        TarloEditorPane* pane = v->sidePane() ? v->sidePane()->editor() : nullptr;
        if (pane) pane->setFocus();
        return pane;
    }
    // Writes settled: nothing waits for autosave, no write runs, and the buffer has seen the file.
    static bool settled(DocWindow* w, const QString& path) {
        DocumentBuffer* b = view(w)->buffer();
        return test::waitFor(
            [&] {
                return !b->writesPending() && (b->diskText() == bytes(path) || b->paneWritesHeld() ||
                                               (b->paneOpen() && b->editorText() != b->diskText()));
            },
            8000);
    }
    // The canvas card whose prose holds text.
    static ProseCard* proseCard(DocWindow* w, const std::string& text) {
        DocumentCanvas* canvas = view(w)->documentCanvas();
        for (int i = 0; canvas && canvas->card(i); ++i)
            if (auto* p = dynamic_cast<ProseCard*>(canvas->card(i));
                p && p->text().find(text) != std::string::npos)
                return p;
        return nullptr;
    }
    // Opens the card's editor with word selected.
    static void editWord(ProseCard* card, const std::string& word) {
        const std::string& text = card->text();
        size_t at = text.find(word);
        int line =
            at == std::string::npos ? 1 : 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
        card->beginEditing(line, QString::fromStdString(word));
    }
    static void typeAt(TarloEditorPane* pane, int position, const QString& text) {
        QTextCursor c = pane->textCursor();
        c.setPosition(position);
        pane->setTextCursor(c);
        QTest::keyClicks(pane, text);
    }
    QTemporaryDir dir;
    QStringList alerts;
};

TEST_F(SharedEditing, UndoInAFreshPaneNeverEmptiesTheFile) {
    QString path = test::writeFile(dir, "plan.tarlo.md", flowDoc);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    for (int i = 0; i < 3; ++i) QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settled(w, path));
    EXPECT_EQ(bytes(path), flowDoc);
    EXPECT_EQ(pane->toPlainText().toStdString(), flowDoc);

    // Typing undone and redone: only the texts the document held, once each.
    typeAt(pane, 0, "abc");
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == "abc" + flowDoc; }, 5000)) << bytes(path);
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pane->toPlainText().toStdString(), flowDoc);
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == flowDoc; }, 5000)) << bytes(path);
    QTest::keyClick(pane, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(pane->toPlainText().toStdString(), "abc" + flowDoc);
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == "abc" + flowDoc; }, 5000)) << bytes(path);
}

TEST_F(SharedEditing, ACanvasEditUndoneFromThePaneGoesBackOnceOnly) {
    QString path = test::writeFile(dir, "plan.tarlo.md", flowDoc);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    const Diagram& diagram = view(w)->buffer()->document()->diagrams().front();
    view(w)->session()->channel()->send(canvas_edit::NodePinned{diagram.bodyStartLine, "a", {40, 60}});
    ASSERT_NE(pane->toPlainText().toStdString(), flowDoc);
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) != flowDoc; }, 5000));
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == flowDoc; }, 5000)) << bytes(path);
    ASSERT_TRUE(settled(w, path));
    EXPECT_EQ(bytes(path), flowDoc);
}

TEST_F(SharedEditing, AnOpenPaneTakesOutsideWritesOrRefusesToOverwriteThem) {
    QString path = test::writeFile(dir, "plan.tarlo.md", flowDoc);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);

    // No typing waits: the pane shows the outside text at once and typing adds to it.
    std::string appended = flowDoc + "Appended outside.\n";
    writeOutside(path, appended);
    ASSERT_TRUE(test::waitFor([&] { return pane->toPlainText().toStdString() == appended; }, 5000));
    typeAt(pane, 0, "x");
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == "x" + appended; }, 5000)) << bytes(path);
    ASSERT_TRUE(settled(w, path));

    // Typing waits: the outside line stays on disk, the typing in the pane, and the user is told.
    typeAt(pane, 1, "y");
    std::string rewritten = "x# Plan, rewritten outside\n" + appended.substr(appended.find('\n', 1) + 1);
    writeOutside(path, rewritten);
    ASSERT_TRUE(test::waitFor([&] { return !alerts.isEmpty(); }, 5000));
    EXPECT_TRUE(alerts.front().contains("changed outside Tarlo")) << alerts.front().toStdString();
    EXPECT_EQ(bytes(path), rewritten);
    EXPECT_EQ(pane->toPlainText().toStdString(), "xy" + appended);
    // More typing is not written over it either.
    typeAt(pane, 2, "z");
    ASSERT_TRUE(test::waitFor([&] { return alerts.size() >= 2; }, 5000));
    EXPECT_EQ(bytes(path), rewritten);
    EXPECT_EQ(view(w)->buffer()->unwrittenText(), "xyz" + appended);
    // The pane opened again starts from the file.
    view(w)->toggleEditor();
    pane = openPane(w);
    EXPECT_EQ(pane->toPlainText().toStdString(), rewritten);
}

TEST_F(SharedEditing, PaneAndProseEditsChangeOnlyTheBytesTyped) {
    // NBSP, U+2028, U+2029, U+FDD0, a NUL, a tab, a lone CR and mixed CR LF / LF lines.
    const std::string head = "# Odd\r\n\r\n";
    const std::string prose = "Keep\xC2\xA0this\xE2\x80\xA8line and word here.\r\n";
    const std::string rest = std::string("\r\nMore\xE2\x80\xA9text\xEF\xB7\x90 with") + '\0' +
                             "nul\tand tab\rlone\n\n" + "```mermaid\r\nflowchart LR\n  a --> b\r\n```\n";
    const std::string original = head + prose + rest;
    QString path = test::writeFile(dir, "odd.tarlo.md", original);
    DocWindow* w = open(path);

    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    typeAt(pane, 2, "!"); // "# !Odd"
    std::string typed = original;
    typed.insert(2, "!");
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == typed; }, 5000)) << bytes(path);
    view(w)->toggleEditor();
    ASSERT_TRUE(settled(w, path));

    ProseCard* card = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (card = proseCard(w, "word")) != nullptr; }, 5000));
    editWord(card, "word");
    ASSERT_TRUE(card->editor());
    QTest::keyClicks(card->editor(), "WORD");
    QTest::keyClick(card->editor(), Qt::Key_Return, Qt::ControlModifier);
    std::string expected = typed;
    expected.replace(expected.find("word"), 4, "WORD");
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == expected; }, 5000)) << bytes(path);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

TEST_F(SharedEditing, AFileWithALoneCRSavesWithoutAFalseConflict) {
    const std::string original = "# Mac\rold line\nnew line\n";
    QString path = test::writeFile(dir, "mac.tarlo.md", original);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    typeAt(pane, int(pane->toPlainText().indexOf("new")), "a ");
    ASSERT_TRUE(test::waitFor([&] { return bytes(path) == "# Mac\rold line\na new line\n"; }, 5000))
        << bytes(path);
    ASSERT_TRUE(settled(w, path));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

TEST_F(SharedEditing, AnOpenProseEditIsCommittedWhenTheWindowClosesOrTheAppQuits) {
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "close");
        QString path = test::writeFile(dir, quit ? "q.tarlo.md" : "c.tarlo.md", flowDoc);
        DocWindow* w = open(path);
        ProseCard* card = nullptr;
        ASSERT_TRUE(test::waitFor([&] { return (card = proseCard(w, "prose")) != nullptr; }, 5000));
        editWord(card, "prose");
        ASSERT_TRUE(card->editor());
        QTest::keyClicks(card->editor(), "typed words");
        std::string expected = flowDoc;
        expected.replace(expected.find("prose"), 5, "typed words");
        if (quit)
            emit QuitRoutine::shared().aboutToFlush();
        else
            delete w;
        EXPECT_TRUE(test::waitFor([&] { return bytes(path) == expected; }, 5000)) << bytes(path);
        test::deleteTopLevelWindows();
    }
}

// Random interleavings of everything that writes the file: after every step no outside write is
// missing, the file is never empty and the bytes nobody touched are as they were.
TEST_F(SharedEditing, RandomInterleavingsLoseNoOutsideWrite) {
    const std::string sentinel = "Untouched:\xC2\xA0x\xE2\x80\xA8y\tz\rw\r\n\r\n";
    const std::string original =
        sentinel + "Prose: edit me.\n\n```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n```\n\n";
    int steps = qEnvironmentVariableIntValue("TARLO_INTERLEAVE_STEPS");
    if (steps <= 0) steps = 14;
    // Every step waits until its typing is written: a short pause saves the wait, not a check.
    DocumentBuffer::setAutosaveDelay(50);
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        QString path = test::writeFile(dir, QString("r%1.tarlo.md").arg(seed), original);
        DocWindow* w = open(path);
        std::vector<std::string> markers;
        int counter = 0;
        for (int step = 0; step < steps; ++step) {
            int what = int(random() % 9);
            SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(what));
            std::string marker = "m" + std::to_string(seed) + "-" + std::to_string(++counter);
            DocumentView* v = view(w);
            switch (what) {
            case 0: { // typing in the pane, below the untouched lines
                TarloEditorPane* pane = openPane(w);
                ASSERT_TRUE(pane);
                // After "Prose: ", so the prose step still finds its line.
                int at = int(SourceTextMirror::displayOf(QString::fromStdString(sentinel)).size()) + 7 +
                         int(random() % 8);
                typeAt(pane, std::min(at, pane->document()->characterCount() - 1),
                       QString::fromStdString(" t" + marker));
                break;
            }
            case 1: // undo and redo from the pane
                if (TarloEditorPane* pane = openPane(w)) {
                    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
                    if (random() % 2) QTest::keyClick(pane, Qt::Key_Y, Qt::ControlModifier);
                }
                break;
            case 2: { // a node dragged on the canvas
                if (!v->buffer()->document() || v->buffer()->document()->diagrams().empty()) break;
                const Diagram& d = v->buffer()->document()->diagrams().front();
                v->session()->channel()->send(canvas_edit::NodePinned{
                    d.bodyStartLine, "a", {double(random() % 300), double(random() % 300)}});
                break;
            }
            case 3: { // an outside append
                ASSERT_TRUE(settled(w, path));
                writeOutside(path, bytes(path) + "outside " + marker + "\n");
                markers.push_back(marker);
                break;
            }
            case 4: { // an outside replace by rename
                ASSERT_TRUE(settled(w, path));
                renameOutside(path, bytes(path) + "renamed " + marker + "\n");
                markers.push_back(marker);
                break;
            }
            case 5: { // deleted and made again
                ASSERT_TRUE(settled(w, path));
                std::string text = bytes(path) + "recreated " + marker + "\n";
                std::remove(path.toStdString().c_str());
                writeOutside(path, text);
                markers.push_back(marker);
                break;
            }
            case 6: // the pane closed or opened
                v->toggleEditor();
                break;
            case 7: // the window closed and opened again
                delete w;
                w = open(path);
                break;
            case 8: // a prose edit in place
                if (ProseCard* card = proseCard(w, "Prose:")) {
                    editWord(card, "Prose:");
                    if (card->editor()) card->editor()->moveCursor(QTextCursor::StartOfLine);
                    if (!card->editor()) break;
                    QTest::keyClicks(card->editor(), QString::fromStdString("p" + marker));
                    QTest::keyClick(card->editor(), Qt::Key_Return, Qt::ControlModifier);
                }
                break;
            }
            ASSERT_TRUE(settled(w, path)) << bytes(path);
            // The watcher may still bring an outside write in: the checks hold either way.
            std::string now = bytes(path);
            ASSERT_FALSE(now.empty());
            ASSERT_EQ(now.substr(0, sentinel.size()), sentinel);
            for (const std::string& m : markers)
                ASSERT_NE(now.find(m), std::string::npos) << m << "\n" << now;
        }
        ASSERT_TRUE(settled(w, path));
        for (const std::string& m : markers) EXPECT_NE(bytes(path).find(m), std::string::npos) << m;
        delete w;
    }
}

} // namespace
} // namespace tarlo
