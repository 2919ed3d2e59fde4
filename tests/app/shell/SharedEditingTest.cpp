// A document edited in the app while another program writes the same file: through a real
// document window, the source pane and prose editing change only the bytes typed, undo gives back
// only texts the document held, outside writes are never overwritten unasked, and nothing typed
// is dropped when the window closes or the app quits.
#include "../../support/PiecewiseWriter.h"
#include "../canvas/CanvasTestSupport.h"
#include "ShellTestSupport.h"

#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentSession.h"
#include "app/document/DocumentWriteChain.h"
#include "app/document/RecoveryCopy.h"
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
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/text/Text.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace tarlo {
namespace {

using test::readBytes;
using testing::PiecewiseWriter;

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
                return !b->writesPending() && (b->diskText() == readBytes(path) || b->paneWritesHeld() ||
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
        std::string_view text = card->text();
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
    EXPECT_EQ(readBytes(path), flowDoc);
    EXPECT_EQ(pane->toPlainText().toStdString(), flowDoc);

    // Typing undone and redone: only the texts the document held, once each.
    typeAt(pane, 0, "abc");
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == "abc" + flowDoc; }, 5000)) << readBytes(path);
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pane->toPlainText().toStdString(), flowDoc);
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == flowDoc; }, 5000)) << readBytes(path);
    QTest::keyClick(pane, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(pane->toPlainText().toStdString(), "abc" + flowDoc);
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == "abc" + flowDoc; }, 5000)) << readBytes(path);
}

TEST_F(SharedEditing, ACanvasEditUndoneFromThePaneGoesBackOnceOnly) {
    QString path = test::writeFile(dir, "plan.tarlo.md", flowDoc);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    Diagram diagram = view(w)->buffer()->document()->diagrams().front();
    view(w)->session()->channel()->send(canvas_edit::NodePinned{diagram.bodyStartLine, "a", {40, 60}});
    ASSERT_NE(pane->toPlainText().toStdString(), flowDoc);
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) != flowDoc; }, 5000));
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == flowDoc; }, 5000)) << readBytes(path);
    ASSERT_TRUE(settled(w, path));
    EXPECT_EQ(readBytes(path), flowDoc);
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
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == "x" + appended; }, 5000)) << readBytes(path);
    ASSERT_TRUE(settled(w, path));

    // Typing waits and the outside change touches the typed line: the outside line stays on disk,
    // the typing in the pane, and the user is told in the notice strip, not by an alert.
    typeAt(pane, 1, "y");
    std::string rewritten = "x# Plan, rewritten outside\n" + appended.substr(appended.find('\n', 1) + 1);
    writeOutside(path, rewritten);
    NoticeBar* notice = view(w)->noticeBar();
    ASSERT_TRUE(test::waitFor([&] { return !notice->text().isEmpty(); }, 5000));
    EXPECT_TRUE(notice->text().contains("changed outside Tarlo")) << notice->text().toStdString();
    ASSERT_TRUE(view(w)->buffer()->heldCopy());
    EXPECT_TRUE(notice->text().contains(*view(w)->buffer()->heldCopy())) << "it names where the copy is";
    EXPECT_EQ(readBytes(path), rewritten);
    EXPECT_EQ(pane->toPlainText().toStdString(), "xy" + appended);
    // More typing goes on in the pane, into the copy, and never over the file; no alert takes it.
    typeAt(pane, 2, "z");
    EXPECT_TRUE(
        test::waitFor([&] { return readBytes(*view(w)->buffer()->heldCopy()) == "xyz" + appended; }, 5000));
    EXPECT_EQ(readBytes(path), rewritten);
    EXPECT_EQ(view(w)->buffer()->unwrittenText(), "xyz" + appended);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
    EXPECT_FALSE(QApplication::activeModalWidget());
    // The pane opened again still holds the typing.
    view(w)->toggleEditor();
    pane = openPane(w);
    EXPECT_EQ(pane->toPlainText().toStdString(), "xyz" + appended);
    // Taken: it is written over the outside line it met, the hold's notice goes, and the strip
    // names where the outside text it replaced is kept.
    notice->action("Keep Mine")->click();
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == "xyz" + appended; }, 5000)) << readBytes(path);
    EXPECT_FALSE(view(w)->buffer()->paneWritesHeld());
    EXPECT_TRUE(test::waitFor([&] { return !notice->action("Keep Mine"); }, 5000));
    ASSERT_TRUE(test::waitFor([&] { return notice->text().contains(" kept in "); }, 5000));
    EXPECT_EQ(readBytes(notice->text().mid(notice->text().lastIndexOf(" kept in ") + 9).chopped(1)),
              rewritten);
}

// The file briefly gone (a rename-replace, a checkout, deleted and made again) while typing
// waits: no conflict, nothing dropped; the typing lands once the file is back.
TEST_F(SharedEditing, TypingWhileTheFileIsBrieflyGoneLandsOnceItIsBack) {
    const struct {
        const char* name;
        bool deleted;
        std::string agentLine;
    } cases[] = {
        {"moved away and back", false, ""},
        {"deleted and made again", true, ""},
        {"back with a line the agent added", false, "Agent line.\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = test::writeFile(dir, QString("gone%1.tarlo.md").arg(++n), flowDoc);
        DocWindow* w = open(path);
        TarloEditorPane* pane = openPane(w);
        ASSERT_TRUE(pane);
        typeAt(pane, 0, "typed ");
        std::string away = path.toStdString() + ".away";
        if (c.deleted)
            std::remove(path.toStdString().c_str());
        else
            std::rename(path.toStdString().c_str(), away.c_str());
        ASSERT_TRUE(test::waitFor([&] { return view(w)->buffer()->waitingForFile(); }, 5000));
        QTest::keyClicks(pane, "more ");
        // The typing has been taken for saving and is held while the file is gone.
        ASSERT_TRUE(test::waitFor([&] { return !view(w)->buffer()->writesPending(); }, 5000));
        EXPECT_FALSE(QFile::exists(path)) << "nothing creates the file meanwhile";
        if (c.deleted) {
            writeOutside(path, flowDoc + c.agentLine);
        } else {
            if (!c.agentLine.empty()) writeOutside(QString::fromStdString(away), flowDoc + c.agentLine);
            std::rename(away.c_str(), path.toStdString().c_str());
        }
        const std::string expected = "typed more " + flowDoc + c.agentLine;
        ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == expected; }, 8000)) << readBytes(path);
        EXPECT_EQ(pane->toPlainText().toStdString(), expected);
        EXPECT_FALSE(view(w)->buffer()->paneWritesHeld());
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
        delete w;
    }
}

// Held text is never dropped by closing the window: it stays in its named copy, and a second
// document of the same file name gets a copy of its own.
TEST_F(SharedEditing, HeldTextOfAClosedWindowStaysInItsOwnCopy) {
    std::vector<QString> copies;
    for (const char* folder : {"a", "b"}) {
        QDir(dir.path()).mkpath(folder);
        QString path = test::writeFile(dir, QString(folder) + "/notes.tarlo.md", flowDoc);
        DocWindow* w = open(path);
        TarloEditorPane* pane = openPane(w);
        ASSERT_TRUE(pane);
        typeAt(pane, 2, QString("mine-") + folder + " ");
        writeOutside(path, "# Plan rewritten by the agent\n" + flowDoc.substr(flowDoc.find('\n') + 1));
        ASSERT_TRUE(test::waitFor([&] { return view(w)->buffer()->paneWritesHeld(); }, 5000));
        ASSERT_TRUE(view(w)->buffer()->heldCopy());
        copies.push_back(*view(w)->buffer()->heldCopy());
        delete w;
        EXPECT_NE(readBytes(copies.back()).find(std::string("mine-") + folder), std::string::npos);
        EXPECT_EQ(readBytes(path).find("mine-"), std::string::npos);
    }
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_NE(readBytes(copies[0]).find("mine-a"), std::string::npos) << "the second copy replaced the first";
}

// Held text discarded: the pane and the canvas show the file's text, and the next prose edit
// is written without a false "changed" refusal.
TEST_F(SharedEditing, AfterUsingTheFilesTextTheCanvasShowsItAndEditsLand) {
    QString path = test::writeFile(dir, "u.tarlo.md", flowDoc);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    typeAt(pane, int(pane->toPlainText().indexOf("prose")), "held ");
    std::string agent = flowDoc;
    agent.replace(agent.find("Some prose here."), 16, "Agent prose now.");
    writeOutside(path, agent);
    ASSERT_TRUE(test::waitFor([&] { return view(w)->buffer()->paneWritesHeld(); }, 5000));
    ASSERT_TRUE(test::waitFor([&] { return view(w)->noticeBar()->action("Use File") != nullptr; }, 5000));
    view(w)->noticeBar()->action("Use File")->click();
    EXPECT_EQ(pane->toPlainText().toStdString(), agent);
    view(w)->toggleEditor(); // closed
    ProseCard* card = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (card = proseCard(w, "Agent prose now.")) != nullptr; }, 5000));
    editWord(card, "now");
    ASSERT_TRUE(card->editor());
    QTest::keyClicks(card->editor(), "here");
    QTest::keyClick(card->editor(), Qt::Key_Return, Qt::ControlModifier);
    std::string expected = agent;
    expected.replace(expected.find("now."), 3, "here");
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == expected; }, 5000)) << readBytes(path);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

// Steady typing without a pause is written every couple of seconds, not only after a pause.
TEST_F(SharedEditing, SteadyTypingIsWrittenWithoutAPause) {
    QString path = test::writeFile(dir, "steady.tarlo.md", flowDoc);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    typeAt(pane, 0, "");
    bool writtenWhileTyping = false;
    QElapsedTimer typing;
    typing.start();
    // Typing a key every 150 ms never pauses long enough for the pause autosave; the deadline is
    // for a loaded machine, where each write takes longer.
    while (typing.elapsed() < testing::patientMs(3500) && !writtenWhileTyping) {
        QTest::keyClick(pane, Qt::Key_A);
        QTest::qWait(150); // well below the pause autosave waits for
        writtenWhileTyping = readBytes(path).starts_with("aaa");
    }
    EXPECT_TRUE(writtenWhileTyping);
}

// A leading byte-order mark and every other byte nobody typed stay through pane typing.
TEST_F(SharedEditing, PaneTypingKeepsALeadingByteOrderMark) {
    const std::string original = "\xEF\xBB\xBF" + flowDoc;
    QString path = test::writeFile(dir, "bom.tarlo.md", original);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    typeAt(pane, int(pane->toPlainText().indexOf("Plan")), "My ");
    std::string expected = original;
    expected.insert(expected.find("Plan"), "My ");
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == expected; }, 5000)) << readBytes(path);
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
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == typed; }, 5000)) << readBytes(path);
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
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == expected; }, 5000)) << readBytes(path);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

TEST_F(SharedEditing, AFileWithALoneCRSavesWithoutAFalseConflict) {
    const std::string original = "# Mac\rold line\nnew line\n";
    QString path = test::writeFile(dir, "mac.tarlo.md", original);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    typeAt(pane, int(pane->toPlainText().indexOf("new")), "a ");
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == "# Mac\rold line\na new line\n"; }, 5000))
        << readBytes(path);
    ASSERT_TRUE(settled(w, path));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

TEST_F(SharedEditing, AnOpenProseEditIsCommittedWhenTheWindowClosesOrTheAppQuits) {
    // With an agent's change to another paragraph of the same run meanwhile (a line added at the
    // top too), the edit lands in its own paragraph and the agent's change stays.
    const std::string doc =
        "# Plan\n\nFirst paragraph.\n\nSome prose here.\n\n```mermaid\nflowchart LR\n  a --> b\n```\n";
    for (bool agent : {false, true})
        for (bool quit : {false, true}) {
            SCOPED_TRACE(std::string(quit ? "quit" : "close") + (agent ? ", agent changed the run" : ""));
            QString path =
                test::writeFile(dir, QString("%1%2.tarlo.md").arg(quit ? "q" : "c").arg(agent), doc);
            DocWindow* w = open(path);
            ProseCard* card = nullptr;
            ASSERT_TRUE(test::waitFor([&] { return (card = proseCard(w, "prose")) != nullptr; }, 5000));
            editWord(card, "prose");
            ASSERT_TRUE(card->editor());
            QTest::keyClicks(card->editor(), "typed words");
            std::string onDisk = doc;
            if (agent) {
                onDisk = "Agent line at the top.\n\n" + doc;
                onDisk.replace(onDisk.find("First paragraph."), 16, "First paragraph, changed by the agent.");
                writeOutside(path, onDisk);
                ASSERT_TRUE(test::waitFor([&] { return view(w)->buffer()->diskText() == onDisk; }, 5000));
            }
            std::string expected = onDisk;
            expected.replace(expected.find("prose here"), 5, "typed words");
            if (quit)
                emit QuitRoutine::shared().aboutToFlush();
            else
                delete w;
            EXPECT_TRUE(test::waitFor([&] { return readBytes(path) == expected; }, 5000)) << readBytes(path);
            EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
            test::deleteTopLevelWindows();
        }
}

// "Keep Mine" after a conflict: the user's lines replace the outside lines they met, and every
// other outside change stays, whether it came in the same write or later; the held pane shows a
// later one too, and the file's text before is kept in a copy.
TEST_F(SharedEditing, KeepMineKeepsEveryOutsideChangeAwayFromTheUsersLines) {
    for (bool later : {false, true}) {
        SCOPED_TRACE(later ? "appended after the conflict" : "appended in the same write");
        QString path = test::writeFile(dir, QString("keep%1.tarlo.md").arg(later), flowDoc);
        DocWindow* w = open(path);
        TarloEditorPane* pane = openPane(w);
        ASSERT_TRUE(pane);
        typeAt(pane, int(pane->toPlainText().indexOf("prose")), "mine ");
        std::string agent = flowDoc;
        agent.replace(agent.find("Some prose here."), 16, "Agent prose now.");
        const std::string appended = "Appended by the agent.\n";
        writeOutside(path, later ? agent : agent + appended);
        std::string mine = flowDoc;
        mine.insert(mine.find("prose"), "mine ");
        ASSERT_TRUE(test::waitFor([&] { return view(w)->buffer()->paneWritesHeld(); }, 8000));
        if (later) {
            writeOutside(path, agent + appended);
            ASSERT_TRUE(
                test::waitFor([&] { return pane->toPlainText().contains("Appended by the agent."); }, 8000));
        }
        ASSERT_TRUE(
            test::waitFor([&] { return view(w)->noticeBar()->action("Keep Mine") != nullptr; }, 5000));
        view(w)->noticeBar()->action("Keep Mine")->click();
        ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == mine + appended; }, 8000))
            << readBytes(path);
        EXPECT_EQ(pane->toPlainText().toStdString(), mine + appended);
        // The strip names the copy of the outside lines replaced.
        ASSERT_TRUE(test::waitFor([&] { return view(w)->noticeBar()->text().contains(" kept in "); }, 5000));
        QString notice = view(w)->noticeBar()->text();
        QString copy = notice.mid(notice.lastIndexOf(" kept in ") + 9).chopped(1);
        EXPECT_NE(readBytes(copy).find("Agent prose now."), std::string::npos) << notice.toStdString();
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
        ASSERT_TRUE(settled(w, path));
        delete w;
        // Opened again, the strip names that copy for what it holds; the held copy, whose text
        // the file holds now, is not named as unsaved.
        w = open(path);
        NoticeBar* strip = view(w)->noticeBar();
        ASSERT_TRUE(test::waitFor([&] { return strip->text().contains(copy); }, 5000))
            << strip->text().toStdString();
        EXPECT_TRUE(strip->text().startsWith("The text of keep")) << strip->text().toStdString();
        EXPECT_TRUE(strip->text().contains("that your lines replaced")) << strip->text().toStdString();
        EXPECT_FALSE(strip->text().contains("unsaved")) << strip->text().toStdString();
        EXPECT_FALSE(strip->text().contains("more copies")) << strip->text().toStdString();
        delete w;
    }
}

// Typing that waits for a file moved away keeps waiting when the source pane is closed, and
// lands once the file is back.
TEST_F(SharedEditing, TypingThatWaitsForAMissingFileSurvivesClosingThePane) {
    QString path = test::writeFile(dir, "waits.tarlo.md", flowDoc);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    std::string away = path.toStdString() + ".away";
    std::rename(path.toStdString().c_str(), away.c_str());
    typeAt(pane, 0, "typed ");
    ASSERT_TRUE(test::waitFor([&] { return view(w)->buffer()->waitingForFile(); }, 5000));
    ASSERT_TRUE(test::waitFor([&] { return !view(w)->buffer()->writesPending(); }, 5000));
    // While it waits, the typing is also in a copy the strip names.
    const std::optional<QString> copy = view(w)->buffer()->unwritten().copy;
    ASSERT_TRUE(copy);
    EXPECT_EQ(readBytes(*copy), "typed " + flowDoc);
    EXPECT_TRUE(test::waitFor([&] { return view(w)->noticeBar()->text().contains(*copy); }, 5000))
        << view(w)->noticeBar()->text().toStdString();
    view(w)->toggleEditor();
    ASSERT_FALSE(view(w)->sidePane());
    std::rename(away.c_str(), path.toStdString().c_str());
    EXPECT_TRUE(test::waitFor([&] { return readBytes(path) == "typed " + flowDoc; }, 8000))
        << readBytes(path);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

// Typing whose save failed is kept in a copy when the window closes, and opening the document
// again names that copy.
TEST_F(SharedEditing, TextOfAFailedSaveIsKeptWhenTheWindowClosesAndNamedOnOpen) {
    QString path = test::writeFile(dir, "failed.tarlo.md", flowDoc);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    setDocumentFileWriter(
        [](const std::string&, std::string_view) { throw std::runtime_error("Permission denied"); });
    typeAt(pane, 0, "unsaved ");
    // A slow machine may save the typing in two failed writes; the copy follows to the last.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return view(w)->noticeBar()->text().contains("Permission denied") &&
                   !view(w)->buffer()->writesPending();
        },
        5000));
    // The strip names the copy the text is kept in at once.
    std::vector<QString> kept = newerRecoveryCopies(path.toStdString());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(view(w)->noticeBar()->text().contains(" kept in " + kept.front()))
        << view(w)->noticeBar()->text().toStdString();
    EXPECT_EQ(readBytes(kept.front()), "unsaved " + flowDoc);
    delete w;
    std::vector<QString> copies;
    // The close hands the text to the write queue; its copy is made once that write fails. The
    // writer fails until the queue is done, however late the write runs.
    ASSERT_TRUE(
        test::waitFor([&] { return !(copies = newerRecoveryCopies(path.toStdString())).empty(); }, 8000));
    ASSERT_TRUE(test::waitFor([] { return DocumentWriteChain::busyChains() == 0; }));
    setDocumentFileWriter(nullptr);
    EXPECT_EQ(readBytes(copies.front()), "unsaved " + flowDoc);
    EXPECT_EQ(readBytes(path), flowDoc);
    w = open(path);
    EXPECT_TRUE(test::waitFor([&] { return view(w)->noticeBar()->text().contains(copies.front()); }, 5000))
        << view(w)->noticeBar()->text().toStdString();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

// A program writing the document in small pieces for long while the user types: the strip says
// the file is being written by another program and names the copy the typing is kept in; once
// the program is done the file is its text plus exactly the typing, and the strip clears.
TEST_F(SharedEditing, TheStripSaysWhileAnotherProgramWritesTheFile) {
    std::string before = "# Notes\n\nFirst paragraph.\n\n";
    for (int i = 0; i < 3000; ++i) before += "line " + std::to_string(i) + " of the first version.\n";
    std::string after = before;
    for (int i = 0; i < 6000; ++i) after += "line " + std::to_string(i) + " streamed by the program.\n";
    QString path = test::writeFile(dir, "streamed.tarlo.md", before);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(settled(w, path));
    PiecewiseWriter::Plan plan;
    plan.minPiece = plan.maxPiece = 4096;
    plan.minPauseMs = plan.maxPauseMs = 30;
    plan.holdAfterPieces = 2; // midway until the strip has been looked at, however slow the app
    PiecewiseWriter writer(path.toStdString(), after, plan);
    ASSERT_TRUE(test::waitFor([&] { return writer.holding(); }, 5000));
    typeAt(pane, 7, " typed");
    NoticeBar* strip = view(w)->noticeBar();
    ASSERT_TRUE(
        test::waitFor([&] { return strip->text().contains("is being written by another program"); }, 5000))
        << strip->text().toStdString();
    const std::optional<QString> copy = view(w)->buffer()->busyCopy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(strip->text().contains(*copy)) << strip->text().toStdString();
    EXPECT_TRUE(strip->text().contains("saved when it is done")) << strip->text().toStdString();
    EXPECT_NE(readBytes(*copy).find("# Notes typed"), std::string::npos);
    writer.go();
    ASSERT_TRUE(test::waitFor([&] { return writer.done(); }, 60000));
    const std::string expected = "# Notes typed" + after.substr(7);
    EXPECT_TRUE(test::waitFor([&] { return readBytes(path) == expected; }, 10000))
        << readBytes(path).size() << " bytes, expected " << expected.size();
    EXPECT_TRUE(test::waitFor([&] { return !strip->text().contains("another program"); }, 5000));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

// Every copy of a document's text the user has not opened or dismissed is named when the
// document opens, also when the file was written after the copy was kept; the strip opens a copy
// in a window of its own, and a copy opened or dismissed is not named again.
TEST_F(SharedEditing, TheStripNamesEveryUnseenCopyAndOpensOrDismissesIt) {
    QString path = test::writeFile(dir, "copies.tarlo.md", flowDoc);
    std::optional<QString> first = keepRecoveryCopy(path.toStdString(), "first kept text\n");
    ASSERT_TRUE(first);
    std::optional<QString> second = keepRecoveryCopy(path.toStdString(), "second kept text\n");
    ASSERT_TRUE(second);
    // An agent appends after the copies were kept: the file is newer than both.
    writeOutside(path, flowDoc + "Appended later.\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(
        file.setFileTime(QFileInfo(*second).lastModified().addSecs(30), QFileDevice::FileModificationTime));
    file.close();
    for (const char* choice : {"Open Copy", "Dismiss"}) {
        SCOPED_TRACE(choice);
        DocWindow* w = open(path);
        NoticeBar* strip = view(w)->noticeBar();
        ASSERT_TRUE(test::waitFor([&] { return strip->action(choice) != nullptr; }, 5000))
            << strip->text().toStdString();
        QString named = strip->text().contains(*first) ? *first : *second;
        ASSERT_TRUE(strip->text().contains(named)) << strip->text().toStdString();
        strip->action(choice)->click();
        if (std::string(choice) == "Open Copy") {
            QPlainTextEdit* shown = nullptr;
            ASSERT_TRUE(test::waitFor(
                [&] {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (top->objectName() == "recoveryCopyWindow" && top->isVisible())
                            shown = qobject_cast<QPlainTextEdit*>(top);
                    return shown != nullptr;
                },
                5000));
            EXPECT_EQ(shown->toPlainText().toStdString(), readBytes(named));
            EXPECT_TRUE(shown->isReadOnly());
            shown->close();
        }
        // The other copy is named next; the one seen is not.
        EXPECT_FALSE(strip->text().contains(named)) << strip->text().toStdString();
        delete w;
        w = open(path);
        EXPECT_FALSE(view(w)->noticeBar()->text().contains(named))
            << view(w)->noticeBar()->text().toStdString();
        delete w;
    }
    EXPECT_TRUE(unseenRecoveryCopies(path.toStdString()).empty());
    // Seen copies stay on disk.
    EXPECT_EQ(readBytes(*first), "first kept text\n");
}

// Switching away from a document with held text opens no modal: the window's strip names the
// copy, and keys typed next reach the pane of the document now shown.
TEST_F(SharedEditing, SwitchingAwayFromHeldTextTellsInTheStripNotInAModal) {
    QString path = test::writeFile(dir, "held.tarlo.md", flowDoc);
    QString other = test::writeFile(dir, "next.tarlo.md", flowDoc);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    typeAt(pane, 2, "mine ");
    writeOutside(path, "# Plan rewritten by the agent\n" + flowDoc.substr(flowDoc.find('\n') + 1));
    ASSERT_TRUE(test::waitFor([&] { return view(w)->buffer()->paneWritesHeld(); }, 8000));
    QString copy = *view(w)->buffer()->heldCopy();
    ASSERT_TRUE(
        test::waitFor([&] { return w->content()->store().doc(other.toStdString()).has_value(); }, 5000));
    w->content()->select(other.toStdString());
    ASSERT_TRUE(test::waitFor([&] { return view(w)->path() == other.toStdString(); }, 5000));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
    EXPECT_TRUE(test::waitFor([&] { return view(w)->noticeBar()->text().contains(copy); }, 5000));
    EXPECT_NE(readBytes(copy).find("mine "), std::string::npos);
    pane = openPane(w);
    ASSERT_TRUE(pane);
    typeAt(pane, 0, "next ");
    EXPECT_TRUE(test::waitFor([&] { return readBytes(other) == "next " + flowDoc; }, 5000))
        << readBytes(other);
}

// Random interleavings of everything that writes the file and everything the user does: after
// every step no outside write is missing, the file is never empty, the bytes nobody touched are
// as they were, and everything the user typed is in the file, in the pane or in a named copy.
// A program that truncates the file and pauses before writing (`slow-tool > doc`) is not done:
// the pane never shows the empty file, and typing meanwhile lands where it was typed, beside every
// byte the program wrote.
TEST_F(SharedEditing, APausingWriterIsWaitedForAndTypingLandsWhereTyped) {
    std::string before = "# Notes\n\nFirst paragraph.\n\n";
    for (int i = 0; i < 16000; ++i) before += "filler " + std::to_string(i) + " of the first version.\n";
    const std::string after = before + "Appended by the program.\n";
    QString path = test::writeFile(dir, "big.tarlo.md", before);
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(settled(w, path));
    // Quiet well before the pause ends: only the open file tells that the program is not done.
    DocumentQuiet::setIntervalMs(100);
    auto restore = qScopeGuard([] { DocumentQuiet::setIntervalMs(DocumentQuiet::defaultIntervalMs); });
    PiecewiseWriter::Plan plan;
    plan.minPauseMs = plan.maxPauseMs = 100;
    plan.holdAfterPieces = 0; // the program's pause lasts until the typing is in
    plan.truncateFirst = true;
    PiecewiseWriter writer(path.toStdString(), after, plan);
    ASSERT_TRUE(test::waitFor([&] { return writer.holding(); }, 5000));
    // In the program's pause, once the empty file has looked quiet for the interval.
    bool emptied = false;
    ASSERT_TRUE(test::waitFor(
        [&] {
            emptied = emptied || pane->toPlainText().isEmpty();
            return DocumentQuiet::msUntilQuiet(path.toStdString()) == 0;
        },
        5000));
    QTextCursor c = pane->textCursor();
    c.setPosition(7);
    pane->setTextCursor(c);
    QTest::keyClicks(pane, " typed", Qt::NoModifier, 20);
    // The program goes on only once the typing's write has started to wait for it.
    const int64_t writes = view(w)->buffer()->diskWriteGeneration();
    ASSERT_TRUE(test::waitFor(
        [&] {
            emptied = emptied || pane->toPlainText().isEmpty();
            return view(w)->buffer()->diskWriteGeneration() > writes;
        },
        5000));
    writer.go();
    ASSERT_TRUE(test::waitFor(
        [&] {
            emptied = emptied || pane->toPlainText().isEmpty();
            return writer.done();
        },
        60000));
    EXPECT_FALSE(emptied) << "the pane showed the file the program had not written yet";
    const std::string expected = "# Notes typed" + after.substr(7);
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == expected; }, 10000))
        << readBytes(path).substr(0, 40) << " of " << readBytes(path).size() << " bytes";
    EXPECT_TRUE(test::waitFor([&] { return view(w)->buffer()->editorText() == expected; }, 5000));
    EXPECT_FALSE(view(w)->buffer()->paneWritesHeld());
}

TEST_F(SharedEditing, RandomInterleavingsLoseNoOutsideWrite) {
    const std::string sentinel = "Untouched:\xC2\xA0x\xE2\x80\xA8y\tz\rw\r\n\r\n";
    const std::string original =
        sentinel + "Prose: edit me.\nAgent notes: none.\n\n```mermaid\nflowchart LR\n  a[Alpha] "
                   "--> b[Beta]\n```\n\n";
    int steps = qEnvironmentVariableIntValue("TARLO_INTERLEAVE_STEPS");
    if (steps <= 0) steps = 16;
    // Every step waits until its typing is written: a short pause saves the wait, not a check.
    DocumentBuffer::setAutosaveDelay(50);
    const QString recovered = QString::fromStdString(recoveredCopiesFolder());
    auto copies = [&] {
        std::string all;
        for (const QString& name : QDir(recovered).entryList(QDir::Files))
            all += readBytes(recovered + "/" + name);
        return all;
    };
    // TARLO_INTERLEAVE_SEED runs one seed alone, to replay a failure.
    std::vector<unsigned> seeds{1u, 2u, 3u};
    if (int one = qEnvironmentVariableIntValue("TARLO_INTERLEAVE_SEED"); one > 0) seeds = {unsigned(one)};
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        QString path = test::writeFile(dir, QString("r%1.tarlo.md").arg(seed), original);
        QString other = test::writeFile(dir, QString("other%1.tarlo.md").arg(seed), flowDoc);
        DocWindow* w = open(path);
        std::vector<std::string> markers, typed;
        int counter = 0;
        auto typeMarker = [&](const std::string& marker) -> ::testing::AssertionResult {
            TarloEditorPane* pane = openPane(w);
            if (!pane) return ::testing::AssertionFailure() << "no source pane";
            // After "Prose:", so the prose step still finds its line.
            QString shown = pane->toPlainText();
            int line = int(shown.indexOf("Prose:"));
            if (line < 0)
                return ::testing::AssertionFailure() << "the pane shows no \"Prose:\" line:\n"
                                                     << shown.toStdString() << "\nthe buffer's text:\n"
                                                     << view(w)->buffer()->editorText() << "\nthe file:\n"
                                                     << readBytes(path);
            // Right after it, so no earlier marker is split by a later one.
            typeAt(pane, line + 6, QString::fromStdString(" t" + marker));
            // What follows it, too: one marker may begin another (a step types m and mb).
            typed.push_back("t" + marker + " ");
            return ::testing::AssertionSuccess();
        };
        auto outsideMarker = [&](const std::string& marker) { markers.push_back(marker); };
        // Outside text the user's lines replaced ("Keep Mine"): it must be in a copy instead.
        std::vector<std::string> overruled;
        // A hold left as it is, or taken or discarded, sometimes after a later outside change.
        auto resolveHold = [&](const std::string& marker) {
            DocumentBuffer* b = view(w)->buffer();
            if (!b->paneWritesHeld()) return;
            if (random() % 2) {
                ASSERT_TRUE(settled(w, path));
                writeOutside(path, readBytes(path) + "later " + marker + "L\n");
                outsideMarker("later " + marker + "L");
                ASSERT_TRUE(test::waitFor(
                    [&] {
                        return !b->paneWritesHeld() ||
                               b->editorText().find(marker + "L") != std::string::npos;
                    },
                    8000));
            }
            const std::array<const char*, 3> choices{nullptr, "Use File", "Keep Mine"};
            const char* choice = choices[random() % 3];
            if (!choice || !b->paneWritesHeld()) return;
            ASSERT_TRUE(test::waitFor([&] { return view(w)->noticeBar()->action(choice) != nullptr; }, 5000));
            view(w)->noticeBar()->action(choice)->click();
            if (std::string(choice) == "Keep Mine") {
                std::string result = b->editorText();
                std::erase_if(markers, [&](const std::string& m) {
                    if (result.find(m) != std::string::npos) return false;
                    overruled.push_back(m);
                    return true;
                });
            }
        };
        for (int step = 0; step < steps; ++step) {
            int what = int(random() % 24);
            // Every seed meets each long-running program, and undo beside an agent, at least once.
            if (step >= 4 && step < 10) what = 14 + step;
            SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(what));
            // Of one width, and checked with the words written around it, so that no marker is
            // found inside another one or inside the user's typing of it.
            char number[16];
            std::snprintf(number, sizeof number, "%04d", ++counter);
            std::string marker = "m" + std::to_string(seed) + "-" + number;
            DocumentView* v = view(w);
            switch (what) {
            case 0: // typing in the pane, below the untouched lines
                ASSERT_TRUE(typeMarker(marker));
                break;
            case 1: // undo and redo from the pane
                if (TarloEditorPane* pane = openPane(w)) {
                    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
                    if (random() % 2) QTest::keyClick(pane, Qt::Key_Y, Qt::ControlModifier);
                    // Typing the user undid is the user's to drop.
                    std::string shown = v->buffer()->editorText();
                    std::erase_if(typed,
                                  [&](const std::string& t) { return shown.find(t) == std::string::npos; });
                }
                break;
            case 2: { // a node dragged on the canvas
                if (!v->buffer()->document() || v->buffer()->document()->diagrams().empty()) break;
                Diagram d = v->buffer()->document()->diagrams().front();
                v->session()->channel()->send(canvas_edit::NodePinned{
                    d.bodyStartLine, "a", {double(random() % 300), double(random() % 300)}});
                break;
            }
            case 3: { // an outside append
                ASSERT_TRUE(settled(w, path));
                writeOutside(path, readBytes(path) + "outside " + marker + "\n");
                outsideMarker("outside " + marker);
                break;
            }
            case 4: { // an outside replace by rename
                ASSERT_TRUE(settled(w, path));
                renameOutside(path, readBytes(path) + "renamed " + marker + "\n");
                outsideMarker("renamed " + marker);
                break;
            }
            case 5: { // deleted and made again
                ASSERT_TRUE(settled(w, path));
                std::string text = readBytes(path) + "recreated " + marker + "\n";
                std::remove(path.toStdString().c_str());
                writeOutside(path, text);
                outsideMarker("recreated " + marker);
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
                    typed.push_back("p" + marker);
                }
                break;
            case 9: { // typing while the file is moved away and back
                ASSERT_TRUE(typeMarker(marker));
                std::string away = path.toStdString() + ".away";
                std::rename(path.toStdString().c_str(), away.c_str());
                QTest::qWait(int(random() % 300));
                std::rename(away.c_str(), path.toStdString().c_str());
                break;
            }
            case 10: { // typing while the file is deleted and made again by the agent
                ASSERT_TRUE(typeMarker(marker));
                std::string text = readBytes(path) + "recreated " + marker + "\n";
                std::remove(path.toStdString().c_str());
                QTest::qWait(int(random() % 300));
                writeOutside(path, text);
                outsideMarker("recreated " + marker);
                break;
            }
            case 11: // typing while the agent prepends a line
                ASSERT_TRUE(typeMarker(marker));
                writeOutside(path, "prepended " + marker + "\n\n" + readBytes(path));
                outsideMarker("prepended " + marker);
                break;
            case 12: { // typing while the agent rewrites the line next to it
                ASSERT_TRUE(typeMarker(marker));
                std::string text = readBytes(path);
                size_t at = text.find("Agent notes:");
                if (at == std::string::npos) break;
                // The agent's earlier words on the line stay: only this step's are checked.
                text.replace(at, 12, "Agent notes: " + marker);
                writeOutside(path, text);
                outsideMarker(" " + marker + " ");
                break;
            }
            case 13: { // typing while the agent rewrites the very line typed in: a conflict
                ASSERT_TRUE(typeMarker(marker));
                std::string text = readBytes(path);
                size_t at = text.find("Prose:");
                if (at == std::string::npos) break;
                text.replace(at, 6, "Prose: rewritten " + marker);
                writeOutside(path, text);
                outsideMarker("rewritten " + marker);
                ASSERT_TRUE(settled(w, path));
                resolveHold(marker);
                break;
            }
            case 14: // the window switched to another document and back
                // The window lists the folder's documents once its scan is done.
                ASSERT_TRUE(test::waitFor(
                    [&] { return w->content()->store().doc(other.toStdString()).has_value(); }, 5000));
                w->content()->select(other.toStdString());
                ASSERT_TRUE(test::waitFor([&] { return view(w)->path() == other.toStdString(); }, 5000));
                w->content()->select(path.toStdString());
                ASSERT_TRUE(test::waitFor(
                    [&] { return view(w)->path() == path.toStdString() && view(w)->buffer()->document(); },
                    5000))
                    << view(w)->path() << " shown, "
                    << view(w)->buffer()->loadError().value_or("no load error").toStdString();
                break;
            case 16: { // another program writes a new version in place in pieces while the user types
                ASSERT_TRUE(settled(w, path));
                std::string text;
                // The program drops the filler of its own last version.
                const std::string before = readBytes(path);
                for (std::string_view line : split(std::string_view(before), '\n', false))
                    if (!line.starts_with("filler ")) text += std::string(line) + "\n";
                text.pop_back();
                text += "piecewise " + marker + "\n";
                PiecewiseWriter::Plan plan;
                plan.minPiece = plan.maxPiece = 4096 + random() % (256 * 1024 - 4096);
                plan.minPauseMs = 20, plan.maxPauseMs = 500;
                plan.truncateFirst = random() % 2;
                // Sometimes the program pauses longer than the quiet interval before it writes.
                plan.firstPauseMs = random() % 3 ? 0 : int(1200 + random() % 600);
                plan.seed = unsigned(random());
                const size_t size = text.size() + plan.minPiece * (1 + random() % 5);
                for (int i = 0; text.size() < size; ++i) text += "filler " + std::to_string(i) + "\n";
                PiecewiseWriter writer(path.toStdString(), text, plan);
                outsideMarker("piecewise " + marker);
                if (random() % 2) {
                    ASSERT_TRUE(typeMarker(marker));
                }
                ASSERT_TRUE(test::waitFor([&] { return writer.done(); }, 60000));
                if (random() % 2) {
                    ASSERT_TRUE(typeMarker(marker + "w"));
                }
                break;
            }
            case 17: // a prose edit whose paragraph the agent rewrites meanwhile
                if (ProseCard* card = proseCard(w, "Prose:")) {
                    editWord(card, "Prose:");
                    if (!card->editor()) break;
                    card->editor()->moveCursor(QTextCursor::StartOfLine);
                    QTest::keyClicks(card->editor(), QString::fromStdString("p" + marker + " "));
                    typed.push_back("p" + marker);
                    ASSERT_TRUE(settled(w, path));
                    std::string text = readBytes(path);
                    size_t at = text.find("Prose:");
                    if (at == std::string::npos) break;
                    text.replace(at, 6, "Prose: rewritten " + marker);
                    writeOutside(path, text);
                    outsideMarker("rewritten " + marker);
                    // Committed before or after the window has read the agent's text.
                    if (random() % 2) {
                        ASSERT_TRUE(test::waitFor([&] { return v->buffer()->diskText() == text; }, 8000));
                    }
                    if (card->editor()) QTest::keyClick(card->editor(), Qt::Key_Return, Qt::ControlModifier);
                    ASSERT_TRUE(settled(w, path));
                    resolveHold(marker);
                }
                break;
            case 18: { // a program holds the file open to append, pausing and idle, for long
                ASSERT_TRUE(settled(w, path));
                // Scaled fortyfold: a second of quiet is 25 ms, a holder of 40-120 s 1-3 s.
                DocumentQuiet::setIntervalMs(25);
                auto restore =
                    qScopeGuard([] { DocumentQuiet::setIntervalMs(DocumentQuiet::defaultIntervalMs); });
                int fd = ::open(path.toStdString().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                auto close = qScopeGuard([&] { ::close(fd); });
                QElapsedTimer held;
                held.start();
                const int holdMs = 1000 + int(random() % 2000);
                for (int line = 0; held.elapsed() < holdMs; ++line) {
                    std::string text = "held " + marker + "-" + std::to_string(line) + "\n";
                    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
                    outsideMarker("held " + marker + "-" + std::to_string(line) + "\n");
                    if (random() % 2) {
                        ASSERT_TRUE(typeMarker(marker + "-" + std::to_string(line)));
                    }
                    // The program's own pace: a line now and then, or a long idle stretch.
                    QTest::qWait(int(random() % 3 ? 10 + random() % 100 : 200 + random() % 400));
                }
                break;
            }
            case 19: { // a program rewrites the file in small pieces for long (pausing between them)
                ASSERT_TRUE(settled(w, path));
                std::string text;
                const std::string before = readBytes(path);
                for (std::string_view line : split(std::string_view(before), '\n', false))
                    if (!line.starts_with("filler ") && !line.starts_with("bulk "))
                        text += std::string(line) + "\n";
                text.pop_back();
                text += "long " + marker + "\n";
                PiecewiseWriter::Plan plan;
                plan.minPiece = plan.maxPiece = 1024 + random() % 4096;
                plan.minPauseMs = 10, plan.maxPauseMs = 60;
                plan.truncateFirst = random() % 2;
                plan.seed = unsigned(random());
                // 1-4 s of writing, pausing far more often than the quiet interval is long.
                const size_t pieces = 30 + random() % 90;
                for (int i = 0; text.size() < pieces * plan.minPiece; ++i)
                    text += "filler " + std::to_string(i) + " of a long write\n";
                PiecewiseWriter writer(path.toStdString(), text, plan);
                outsideMarker("long " + marker);
                ASSERT_TRUE(
                    test::waitFor([&] { return writer.piecesWritten() >= 3 || writer.done(); }, 5000));
                ASSERT_TRUE(typeMarker(marker));
                ASSERT_TRUE(test::waitFor([&] { return writer.done(); }, 60000));
                break;
            }
            case 20: { // an outside edit of 2,000-20,000 lines away from the typing
                ASSERT_TRUE(typeMarker(marker));
                std::string text;
                const std::string before = readBytes(path);
                for (std::string_view line : split(std::string_view(before), '\n', false))
                    if (!line.starts_with("bulk ")) text += std::string(line) + "\n";
                text.pop_back();
                const int lines = 2000 + int(random() % 18000);
                for (int i = 0; i < lines; ++i)
                    text += "bulk " + std::to_string(i) + " " + std::to_string(random() % 1000) + "\n";
                text += "bulked " + marker + "\n";
                writeOutside(path, text);
                outsideMarker("bulked " + marker + "\n");
                // Then the agent takes those lines out again, while the user types once more.
                ASSERT_TRUE(settled(w, path));
                ASSERT_TRUE(typeMarker(marker + "b"));
                std::string without;
                const std::string bulked = readBytes(path);
                for (std::string_view line : split(std::string_view(bulked), '\n', false))
                    if (!line.starts_with("bulk ")) without += std::string(line) + "\n";
                without.pop_back();
                writeOutside(path, without);
                break;
            }
            case 21:   // a redirect that truncates and pauses: `{ cat p1; sleep 15; cat p2; } > doc`
            case 22: { // a script's `open(doc, "r+")` that writes, pauses and writes on at its offset
                ASSERT_TRUE(settled(w, path));
                // Scaled fortyfold: a second of quiet is 25 ms, a pause of 8-40 s 0.2-1 s.
                DocumentQuiet::setIntervalMs(25);
                auto restore =
                    qScopeGuard([] { DocumentQuiet::setIntervalMs(DocumentQuiet::defaultIntervalMs); });
                const std::string one = readBytes(path) + "paused " + marker + " one\n";
                const std::string two = "paused " + marker + " two\n";
                int fd = ::open(path.toStdString().c_str(),
                                (what == 21 ? O_WRONLY | O_TRUNC : O_RDWR) | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                auto close = qScopeGuard([&] { ::close(fd); });
                ASSERT_EQ(::write(fd, one.data(), one.size()), ssize_t(one.size()));
                outsideMarker("paused " + marker + " one\n");
                outsideMarker("paused " + marker + " two\n");
                if (random() % 2) {
                    ASSERT_TRUE(typeMarker(marker));
                }
                QTest::qWait(200 + int(random() % 800)); // the program's own pause
                ASSERT_EQ(::write(fd, two.data(), two.size()), ssize_t(two.size()));
                break;
            }
            case 23: { // typing undone and redone while an agent writes another line
                ASSERT_TRUE(typeMarker(marker));
                ASSERT_TRUE(settled(w, path));
                writeOutside(path, readBytes(path) + "beside " + marker + "\n");
                outsideMarker("beside " + marker + "\n");
                DocumentBuffer* b = v->buffer();
                ASSERT_TRUE(test::waitFor(
                    [&] { return b->editorText().find("beside " + marker) != std::string::npos; }, 8000));
                TarloEditorPane* pane = openPane(w);
                ASSERT_TRUE(pane);
                const bool redo = random() % 2;
                QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
                if (redo) QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                // The agent's line met none of the typing: undo and redo go through.
                EXPECT_EQ(b->editorText().find("t" + marker) != std::string::npos, redo) << b->editorText();
                std::string shown = b->editorText();
                std::erase_if(typed,
                              [&](const std::string& t) { return shown.find(t) == std::string::npos; });
                break;
            }
            case 15: { // the app quits (its writes and copies), then opens the document again
                emit QuitRoutine::shared().aboutToFlush();
                for (QFuture<void>& f : DocumentBuffer::flushAllPendingWrites())
                    ASSERT_TRUE(test::waitFor([&] { return f.isFinished(); }, 8000));
                delete w;
                w = open(path);
                break;
            }
            }
            ASSERT_TRUE(settled(w, path)) << readBytes(path);
            // The watcher may still bring an outside write in: the checks hold either way.
            std::string now = readBytes(path);
            ASSERT_FALSE(now.empty());
            ASSERT_NE(now.find(sentinel), std::string::npos);
            for (const std::string& m : markers)
                ASSERT_NE(now.find(m), std::string::npos) << m << "\n" << now;
            std::string kept = now + view(w)->buffer()->editorText() + copies();
            for (const std::string& m : overruled) ASSERT_NE(kept.find(m), std::string::npos) << m;
            for (const std::string& t : typed) ASSERT_NE(kept.find(t), std::string::npos) << t << "\n" << now;
        }
        ASSERT_TRUE(settled(w, path));
        for (const std::string& m : markers) EXPECT_NE(readBytes(path).find(m), std::string::npos) << m;
        delete w;
    }
}

// Typed through the pane: a read-only file's strip stays until a save works, then goes; a link
// another program swaps in for the file is never written through, and the strip says so and
// where the typing is kept.
TEST_F(SharedEditing, AFailureStripGoesOnceASaveWorksAndALinkSwapIsSaid) {
    QString path = test::writeFile(dir, "strip.tarlo.md", flowDoc);
    const std::string file = path.toStdString();
    DocWindow* w = open(path);
    TarloEditorPane* pane = openPane(w);
    ASSERT_TRUE(pane);
    NoticeBar* notice = view(w)->noticeBar();
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    typeAt(pane, 0, "a");
    ASSERT_TRUE(
        test::waitFor([&] { return notice->isVisible() && notice->text().contains("read-only"); }, 5000))
        << notice->text().toStdString();
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    typeAt(pane, 1, "b");
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == "ab" + flowDoc; }, 5000)) << readBytes(path);
    EXPECT_TRUE(test::waitFor([&] { return !notice->isVisible(); }, 5000)) << notice->text().toStdString();

    QTemporaryDir elsewhere;
    const std::string outside = elsewhere.path().toStdString() + "/outside.md";
    writeOutside(QString::fromStdString(outside), "ab" + flowDoc);
    const std::string swap = dir.path().toStdString() + "/swap";
    ASSERT_EQ(::symlink(outside.c_str(), swap.c_str()), 0);
    ASSERT_EQ(::rename(swap.c_str(), file.c_str()), 0);
    typeAt(pane, 2, "c");
    ASSERT_TRUE(test::waitFor([&] { return notice->isVisible() && notice->text().contains("link"); }, 5000));
    EXPECT_TRUE(notice->text().contains("replaced by a link to " + QString::fromStdString(outside)))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains("Your text is kept in ")) << notice->text().toStdString();
    EXPECT_EQ(readBytes(QString::fromStdString(outside)), "ab" + flowDoc) << "nothing written through";
    QString copy = notice->text().section("Your text is kept in ", 1);
    copy.chop(1); // the full stop
    EXPECT_NE(readBytes(copy).find("abc"), std::string::npos) << copy.toStdString();
}

} // namespace
} // namespace tarlo
