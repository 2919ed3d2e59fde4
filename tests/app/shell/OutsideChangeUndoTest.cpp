// Another program's change to an open document: Ctrl+Z leaves it alone, Edit ▸ "Undo Change by …"
// takes it back on purpose (and refuses, saying why, where later edits met its lines), and Undo is
// offered only when it would change the document. Through a real window and real file writes.
#include "../canvas/CanvasTestSupport.h"
#include "ShellTestSupport.h"

#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentWriteChain.h"
#include "app/editors/TarloEditorPane.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/shell/SidePane.h"
#include "app/shell/WindowRegistry.h"

#include <QAction>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace tarlo {
namespace {

using test::readBytes;

const std::string doc = "# Plan\n\nFirst line.\n\nSecond line.\n";

void writeOutside(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
}

class OutsideChangeUndo : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        setAlertPrompt([](QWidget*, const QString&, const QString&) {});
        qputenv("SHELL", "/bin/sh");
        DocumentQuiet::setIntervalMs(100);
        path = test::writeFile(dir, "plan.tarlo.md", doc);
        window = WindowRegistry::shared().openDoc(path);
        window->show();
        ASSERT_TRUE(test::waitFor([&] { return view() && buffer()->document(); }, 5000));
        menus = window->findChild<MenuModel*>();
        ASSERT_TRUE(menus);
    }
    void TearDown() override {
        test::deleteTopLevelWindows();
        setAlertPrompt(nullptr);
        DocumentQuiet::setIntervalMs(DocumentQuiet::defaultIntervalMs);
    }
    DocumentView* view() const { return window->content()->documentView(); }
    DocumentBuffer* buffer() const { return view()->buffer(); }
    TarloEditorPane* openPane() {
        if (!view()->sidePane()) view()->toggleEditor();
        TarloEditorPane* pane = view()->sidePane() ? view()->sidePane()->editor() : nullptr;
        if (pane) pane->setFocus();
        return pane;
    }
    // Types text at the end of the line holding anchor, and waits until the file holds it.
    void typeAfter(TarloEditorPane* pane, const std::string& anchor, const QString& text) {
        std::string shown = pane->toPlainText().toStdString();
        QTextCursor c = pane->textCursor();
        c.setPosition(int(shown.find(anchor) + anchor.size()));
        pane->setTextCursor(c);
        QTest::keyClicks(pane, text);
        std::string typed = pane->toPlainText().toStdString();
        ASSERT_TRUE(
            test::waitFor([&] { return readBytes(path) == typed && !buffer()->writesPending(); }, 8000))
            << readBytes(path);
    }
    // An outside write, once the window has taken it in.
    void agentWrites(const std::string& text) {
        size_t before = buffer()->outsideChanges().size();
        writeOutside(path, text);
        ASSERT_TRUE(test::waitFor([&] { return buffer()->outsideChanges().size() > before; }, 8000));
        menus->refresh();
    }
    QAction* undoOutside() const { return menus->undoOutsideAction(); }

    QTemporaryDir dir;
    QString path;
    DocWindow* window = nullptr;
    MenuModel* menus = nullptr;
};

TEST_F(OutsideChangeUndo, CtrlZKeepsTheAgentsEditWhichEditTakesBackByteExact) {
    TarloEditorPane* pane = openPane();
    ASSERT_TRUE(pane);
    typeAfter(pane, "First line.", " Mine.");
    const std::string mine = "# Plan\n\nFirst line. Mine.\n\nSecond line.\n";
    ASSERT_EQ(readBytes(path), mine);
    EXPECT_FALSE(undoOutside()->isEnabled()) << "no outside change yet";

    const std::string agent = "# Plan\n\nFirst line. Mine.\n\nSecond line, by the agent.\nAdded.\n";
    agentWrites(agent);
    ASSERT_TRUE(undoOutside()->isEnabled());
    EXPECT_EQ(undoOutside()->text(), "Undo Change by another program");

    // Ctrl+Z is the user's own: it takes back the typing, the agent's lines stay.
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    const std::string agentOnly = "# Plan\n\nFirst line.\n\nSecond line, by the agent.\nAdded.\n";
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == agentOnly; }, 8000)) << readBytes(path);
    menus->refresh();
    EXPECT_FALSE(menus->action("Undo")->isEnabled()) << "nothing of the user's is left to undo";

    // Taken back on purpose: the bytes before the agent's change, every other byte kept.
    undoOutside()->trigger();
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == doc && !buffer()->writesPending(); }, 8000))
        << readBytes(path);
    menus->refresh();
    EXPECT_FALSE(undoOutside()->isEnabled());

    // And that too is an edit the user can undo.
    QAction* undo = menus->action("Undo");
    ASSERT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo Taking Back Change by another program");
    undo->trigger();
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == agentOnly; }, 8000)) << readBytes(path);
}

TEST_F(OutsideChangeUndo, TakingBackKeepsLaterEditsElsewhereAndRefusesWhereTheyMetItsLines) {
    TarloEditorPane* pane = openPane();
    ASSERT_TRUE(pane);
    agentWrites("# Plan\n\nFirst line.\n\nSecond line, by the agent.\n");
    // A later edit on another line is kept when the agent's change goes.
    typeAfter(pane, "First line.", " Mine.");
    agentWrites("# Plan\n\nFirst line. Mine.\n\nSecond line, by the agent again.\n");
    typeAfter(pane, "agent again.", " Touched.");
    const std::string touched = "# Plan\n\nFirst line. Mine.\n\nSecond line, by the agent again. Touched.\n";
    ASSERT_EQ(readBytes(path), touched);

    // The newest change's line was edited since: refused with a reason, nothing written.
    undoOutside()->trigger();
    NoticeBar* notice = view()->noticeBar();
    ASSERT_TRUE(test::waitFor([&] { return !notice->text().isEmpty(); }, 5000));
    EXPECT_TRUE(notice->text().contains("edited since on the lines it changed"))
        << notice->text().toStdString();
    EXPECT_EQ(readBytes(path), touched);
    menus->refresh();
    EXPECT_TRUE(undoOutside()->isEnabled()) << "kept: undoing the user's edit makes it possible again";

    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(
        test::waitFor([&] { return readBytes(path) != touched && !buffer()->writesPending(); }, 8000));
    undoOutside()->trigger();
    ASSERT_TRUE(test::waitFor(
        [&] {
            return readBytes(path) == "# Plan\n\nFirst line. Mine.\n\nSecond line, by the agent.\n" &&
                   !buffer()->writesPending();
        },
        8000))
        << readBytes(path);
}

TEST_F(OutsideChangeUndo, TheChangeIsNamedAfterTheProgramThatWroteIt) {
    // A program that appends and keeps the file open: the system names it.
    QProcess writer;
    writer.start("/bin/sh", {"-c", "exec 3>>\"$0\"; printf 'Appended.\\n' >&3; exec sleep 60", path});
    ASSERT_TRUE(writer.waitForStarted(::tarlo::testing::patientMs(5000)));
    auto stop = qScopeGuard([&] {
        writer.kill();
        writer.waitForFinished(5000);
    });
    ASSERT_TRUE(test::waitFor([&] { return !buffer()->outsideChanges().empty(); }, 8000));
    menus->refresh();
    EXPECT_EQ(undoOutside()->text(), "Undo Change by sleep");
    undoOutside()->trigger();
    // Taking the line back shortens the file, which is never cut while a program holds it open to
    // add to it: the strip says what the change waits for, and it lands once the file is let go.
    NoticeBar* notice = view()->noticeBar();
    ASSERT_TRUE(test::waitFor([&] { return notice->text().contains("another program (sleep)"); }, 8000))
        << notice->text().toStdString();
    EXPECT_EQ(readBytes(path), doc + "Appended.\n");
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(::tarlo::testing::patientMs(5000)));
    ASSERT_TRUE(test::waitFor([&] { return readBytes(path) == doc; }, 8000)) << readBytes(path);
    EXPECT_TRUE(test::waitFor([&] { return !buffer()->fileBusyWith(); }, 8000));
}

} // namespace
} // namespace tarlo
