// A window switched to another document, by every path that switches: the source pane shows the
// new file's exact bytes and only typing reaches it, an open prose edit lands in the file it was
// typed in, and the new document is placed as opening it fresh places it.
#include "ShellTestSupport.h"

#include "app/canvas/CanvasController.h"
#include "app/canvas/DocSwitcher.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/document/DocumentBuffer.h"
#include "app/editors/ProseTextView.h"
#include "app/editors/TarloEditorPane.h"
#include "app/navigation/SidebarView.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/SidePane.h"
#include "app/shell/WindowAgent.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/RepoStore.h"

#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarlo {
namespace {

using test::readBytes;

const std::string docA = "# A\n\nFirst prose of a.\n\n```mermaid\nflowchart LR\n  a1 --> a2\n```\n";
const std::string docB = "# B\r\n\r\nProse of b.\r\n\r\n```mermaid\nflowchart TD\n  b1 --> b2\n```\n";

class DocumentSwitch : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        EditorPaneLayout::shared().setWidth(std::nullopt);
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
        qputenv("SHELL", "/bin/sh");
    }
    void TearDown() override {
        test::deleteTopLevelWindows();
        setAlertPrompt(nullptr);
    }
    DocWindow* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        w->resize(1000, 720);
        w->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view(w) && view(w)->buffer()->document(); }, 5000));
        return w;
    }
    static DocumentView* view(DocWindow* w) { return w->content()->documentView(); }
    // Switches the window to path the way the named path does.
    static void switchTo(DocWindow* w, const std::string& how, const QString& path) {
        // The window lists the folder's documents once its first scan is done.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w->content()->store().doc(path.toStdString()).has_value(); }, 5000));
        if (how == "switcher") {
            w->findChild<DocSwitcher*>()->select(path.toStdString());
        } else if (how == "sidebar") {
            emit w->content()->sidebar()->selectionChosen(path);
        } else if (how == "goto") {
            w->content()->agent().select(path.toStdString());
        }
    }
    QTemporaryDir dir;
    QStringList alerts;
};

TEST_F(DocumentSwitch, TheOpenSourcePaneShowsTheNewFilesBytesAndOnlyTypingReachesIt) {
    for (const char* how : {"switcher", "sidebar", "goto"}) {
        SCOPED_TRACE(how);
        QString a = test::writeFile(dir, "a.tarlo.md", docA);
        QString b = test::writeFile(dir, "b.tarlo.md", docB);
        DocWindow* w = open(a);
        view(w)->toggleEditor();
        ASSERT_TRUE(view(w)->sidePane());
        switchTo(w, how, b);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view(w)->path() == b.toStdString(); }, 5000));
        ASSERT_TRUE(view(w)->sidePane()) << "the pane stays open";
        TarloEditorPane* pane = view(w)->sidePane()->editor();
        // At once, without waiting: never blank, never the old document.
        EXPECT_EQ(view(w)->buffer()->editorText(), docB);
        EXPECT_EQ(pane->toPlainText(), QString::fromStdString(docB).replace("\r\n", "\n"));
        EXPECT_EQ(view(w)->undoStack()->count(), 0);

        pane->setFocus();
        QTextCursor c = pane->textCursor();
        c.setPosition(0);
        pane->setTextCursor(c);
        QTest::keyClick(pane, Qt::Key_X);
        ASSERT_TRUE(QTest::qWaitFor([&] { return readBytes(b) == "x" + docB; }, 5000)) << readBytes(b);
        EXPECT_EQ(readBytes(a), docA);
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return readBytes(b) == docB; }, 5000)) << readBytes(b);
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        QTest::qWait(50);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view(w)->buffer()->writesPending(); }, 5000));
        EXPECT_EQ(readBytes(b), docB) << "undo goes no further than the new document's text";
        EXPECT_EQ(readBytes(a), docA);
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
        test::deleteTopLevelWindows();
    }
}

TEST_F(DocumentSwitch, AnOpenProseEditLandsInTheFileItWasTypedIn) {
    QString a = test::writeFile(dir, "a.tarlo.md", docA);
    QString b = test::writeFile(dir, "b.tarlo.md", docB);
    DocWindow* w = open(a);
    ProseCard* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            DocumentCanvas* canvas = view(w)->documentCanvas();
            for (int i = 0; canvas && canvas->card(i); ++i)
                if (auto* p = dynamic_cast<ProseCard*>(canvas->card(i));
                    p && p->text().find("First") != std::string::npos)
                    card = p;
            return card != nullptr;
        },
        5000));
    const std::string& text = card->text();
    card->beginEditing(1 + int(std::count(text.begin(), text.begin() + long(text.find("First")), '\n')),
                       "First");
    ASSERT_TRUE(card->editor());
    QTest::keyClicks(card->editor(), "Edited");
    switchTo(w, "switcher", b);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return readBytes(a).find("Edited prose of a.") != std::string::npos; }, 5000))
        << readBytes(a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(w)->path() == b.toStdString(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view(w)->buffer()->writesPending(); }, 5000));
    EXPECT_EQ(readBytes(b), docB);
}

TEST_F(DocumentSwitch, TheNewDocumentIsPlacedAsOpeningItFreshPlacesIt) {
    std::string wide = "# Wide\n\n```mermaid\nflowchart LR\n";
    for (char c = 'a'; c < 'z'; ++c)
        wide += std::string("  n") + c + "[Node " + c + "] --> n" + char(c + 1) + "\n";
    wide += "```\n";
    QString a = test::writeFile(dir, "a.tarlo.md", docA);
    QString b = test::writeFile(dir, "wide.tarlo.md", wide);
    auto placed = [](DocWindow* w) {
        CanvasController* camera = view(w)->camera();
        EXPECT_TRUE(QTest::qWaitFor([&] { return camera->didFit() && view(w)->documentCanvas(); }, 5000));
        QTest::qWait(200); // later layout passes must not move it either
        return std::pair(camera->scale(), camera->offset());
    };
    DocWindow* fresh = open(b);
    auto [freshScale, freshOffset] = placed(fresh);
    delete fresh;
    DocWindow* w = open(a);
    placed(w);
    switchTo(w, "switcher", b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(w)->path() == b.toStdString(); }, 5000));
    auto [scale, offset] = placed(w);
    EXPECT_NEAR(scale, freshScale, 0.001);
    EXPECT_NEAR(offset.x(), freshOffset.x(), 1.0);
    EXPECT_NEAR(offset.y(), freshOffset.y(), 1.0);
}

} // namespace
} // namespace tarlo
