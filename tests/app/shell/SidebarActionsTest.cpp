// What the sidebar of a real window does with keys: Delete moves the shown document to the Trash
// (files and info, as the desktop's Trash keeps them) with a notice whose Undo puts it back, and
// a letter typed while the sidebar or a text field has the keyboard goes there, never to the
// window's single-letter shortcuts.
#include "ShellTestSupport.h"

#include "app/navigation/SidebarView.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/RepoStore.h"

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

using test::readBytes;

// Fixture with a window open on one of two documents, its sidebar visible and both settings and
// Trash redirected into a temporary directory. Tests give a sidebar widget the focus, send it
// keys, then look at the files, the notice bar and the collected alerts.
class SidebarActions : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
        qputenv("SHELL", "/bin/sh");
        a = test::writeFile(dir, "docs/alpha.tarlo.md", "# Alpha\n");
        // The carriage returns are there so that a round trip through the Trash that altered line
        // endings would fail the byte comparison.
        c = test::writeFile(dir, "docs/cache.tarlo.md", "# Cache\r\nBytes kept exactly.\r\n");
        window = WindowRegistry::shared().openDoc(a);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        if (!window->content()->isSidebarVisible()) window->content()->toggleSidebar();
        // The listing can arrive after the window shows. Waiting here lets the tests rely on a
        // valid row for the second document.
        ASSERT_TRUE(test::waitFor([&] { return rowOf(c) >= 0 && view(); }, 5000));
    }
    void TearDown() override {
        // Windows go first, so an alert raised while they close still reaches this fixture's list;
        // only then is the prompt, which holds a pointer to the fixture, taken away.
        test::deleteTopLevelWindows();
        setAlertPrompt(nullptr);
    }
    SidebarView* sidebar() const { return window->content()->sidebar(); }
    DocumentView* view() const { return window->content()->documentView(); }
    // Finds a row by looking for the path inside its id, as the id may hold more than the path.
    // Gives -1 while the document is not listed.
    int rowOf(const QString& path) const {
        const std::vector<SidebarRow>& rows = sidebar()->rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id.find(path.toStdString()) != std::string::npos) return int(i);
        return -1;
    }
    QString trash(const QString& rest) const { return dir.filePath("data/Trash/" + rest); }

    // Must stay ahead of dataHome, whose initialiser asks it for a path: members are initialised
    // in the order they are declared.
    QTemporaryDir dir;
    // The Trash a trashed document goes to.
    test::ScopedEnv dataHome{"XDG_DATA_HOME", dir.filePath("data")};
    QStringList alerts;
    QString a, c;
    // Not owned here; TearDown deletes it along with the other top-level windows.
    DocWindow* window = nullptr;
};

TEST_F(SidebarActions, DeleteMovesToTheTrashWithANoticeWhoseUndoPutsItBack) {
    const std::string bytes = readBytes(c);
    const QString sidecar = test::writeFile(dir, "docs/cache.tarlo.comments.json", "[]");
    // Emitting the list's signal stands in for a click on the row. The wait that follows matters
    // because Delete acts on the shown document.
    emit sidebar()->selectionChosen(c);
    ASSERT_TRUE(test::waitFor([&] { return view() && view()->path() == c.toStdString(); }, 5000));
    sidebar()->list()->setFocus();
    QTest::keyClick(sidebar()->list(), Qt::Key_Delete);

    // No wait is needed before these checks: the move has to be finished when the key press
    // returns.
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_FALSE(QFile::exists(sidecar)) << "its comments go with it";
    EXPECT_EQ(readBytes(trash("files/cache.tarlo.md")), bytes);
    EXPECT_TRUE(QFile::exists(trash("info/cache.tarlo.md.trashinfo")));
    EXPECT_TRUE(QFile::exists(trash("files/cache.tarlo.comments.json")));
    NoticeBar* notice = window->content()->noticeBar();
    EXPECT_EQ(notice->text(), "Moved “cache.tarlo.md” to the Trash.");
    ASSERT_TRUE(notice->action("Undo"));

    notice->action("Undo")->click();
    EXPECT_TRUE(notice->text().isEmpty());
    EXPECT_EQ(readBytes(c), bytes);
    EXPECT_TRUE(QFile::exists(sidecar));
    // Neither half of the Trash may keep a leftover, so hidden entries are counted as well.
    EXPECT_TRUE(QDir(trash("files")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QDir(trash("info")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    ASSERT_TRUE(test::waitFor([&] { return rowOf(c) >= 0; }, 5000)) << "listed again";
    EXPECT_TRUE(view() && view()->path() == c.toStdString()) << "shown again, as before the Delete";
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("|").toStdString();
}

TEST_F(SidebarActions, AnUndoThatCannotPutItBackSaysSoAndOverwritesNothing) {
    emit sidebar()->selectionChosen(c);
    sidebar()->list()->setFocus();
    QTest::keyClick(sidebar()->list(), Qt::Key_Delete);
    ASSERT_FALSE(QFile::exists(c));
    // Occupies the old path between Delete and Undo, so that putting the document back would
    // destroy another file.
    test::writeFile(dir, "docs/cache.tarlo.md", "A new file took its place.\n");
    window->content()->noticeBar()->action("Undo")->click();
    EXPECT_EQ(readBytes(c), "A new file took its place.\n");
    EXPECT_TRUE(QFile::exists(trash("files/cache.tarlo.md"))) << "still in the Trash";
    // The failure is told exactly once, and the Delete itself raised no alert.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.front().contains("could not be put back")) << alerts.front().toStdString();
}

// Each case names a widget, whether "c" should enter comment mode there, and a check that the
// widget used the letter. The list case compares rows, which means something only because SetUp
// made sure the document is listed: a missing row and an invalid index are both -1. For the canvas
// the mode itself is the evidence, so its check is simply true.
TEST_F(SidebarActions, ALetterGoesToWhatHasTheKeyboardNotToTheCommentShortcut) {
    struct Case {
        const char* name;
        // A function rather than a pointer, so the widget is looked up when its case runs.
        std::function<QWidget*()> focus;
        bool commentMode;
        std::function<bool()> tookTheLetter;
    } cases[] = {
        {"the sidebar's list", [&] { return sidebar()->list(); }, false,
         // Its type-ahead: the row the letter starts is the current one.
         [&] { return sidebar()->list()->currentIndex().row() == rowOf(c); }},
        {"the sidebar's filter field", [&] { return sidebar()->filterField(); }, false,
         [&] { return sidebar()->filterField()->text() == "c"; }},
        {"the canvas", [&] { return view()->canvasView(); }, true, [] { return true; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every case starts with the mode off, so what is seen afterwards comes from this key
        // alone.
        view()->setCommentMode(false);
        QWidget* target = k.focus();
        ASSERT_TRUE(target);
        target->setFocus();
        ASSERT_TRUE(test::waitFor([&] { return target->hasFocus(); }, 5000));
        QTest::keyClick(target, Qt::Key_C);
        EXPECT_EQ(view()->commentMode(), k.commentMode);
        EXPECT_TRUE(k.tookTheLetter());
    }
}

} // namespace
} // namespace tarlo
