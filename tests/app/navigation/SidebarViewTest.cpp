/*
 * Drives the sidebar with synthetic clicks, keys, menus and drags, and checks the rows, selection,
 * alerts and files that result. Each test starts with a Home, which redirects the environment and
 * writes two documents, and then puts a RepoStore on a folder in it. Some tests lay a bare
 * SidebarView over the store; those that open, undo or drop documents use a ContentView, which
 * joins the sidebar to the document view. Scans, focus changes and many writes finish in later
 * turns of the event loop, so the tests wait for them with a time limit before going on.
 */
#include "app/navigation/SidebarView.h"
#include "../../support/Waiting.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentSession.h"
#include "app/navigation/SidebarRowPainter.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocumentView.h"
#include "app/workspace/DirectoryWatcher.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"

#include "../shell/ShellTestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUndoGroup>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tarlo;

namespace {

// A temporary HOME and XDG folders (the Trash lives there), settings and a workspace folder "n".
struct Home {
    QTemporaryDir dir;
    // Keyed by the address of the literal, not its text. That is enough because the destructor
    // walks the map and looks nothing up by name.
    std::map<const char*, QByteArray> saved;
    std::string n;
    Home() {
        for (const char* var :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
            saved[var] = qgetenv(var);
            // Each variable gets a folder of its own name. That is why the trashed file is later
            // looked for under XDG_DATA_HOME/Trash/files.
            qputenv(var, (dir.path() + "/" + var).toUtf8());
            QDir().mkpath(dir.path() + "/" + var);
        }
        test::useTemporarySettings(dir);
        // The temporary folder may lie behind a symbolic link, and row ids are compared as text,
        // so the path is made canonical first. "/n" is added afterwards because the folder does
        // not exist until the first put.
        n = canonicalPath(dir.path().toStdString()) + "/n";
        put("/specs/api.tarlo.md", "# API\n");
        put("/readme.tarlo.md", "# Read me\n");
    }
    // The order matters. Windows go first, among them the ContentViews the tests create with new
    // and never delete. Then the pool and the cache writes finish while the variables still point
    // into the temporary folder, and only after that are the old values restored. The folder
    // itself is removed last, when the members are destroyed.
    ~Home() {
        test::deleteTopLevelWindows();
        QThreadPool::globalInstance()->waitForDone();
        RepoStore::waitForScanCacheWrites();
        for (auto& [var, value] : saved) qputenv(var, value);
    }
    void put(const std::string& rest, const std::string& text) {
        // rest is appended to n as it stands, so it has to begin with a slash. "/../loose.md"
        // lands beside n, outside the scanned folder.
        createDirectories(std::filesystem::path(n + rest).parent_path().string());
        writeFileAtomically(n + rest, text);
    }
};

void scan(RepoStore& store) {
    // Needs a folder with at least one document: with none, docs() stays empty and the wait fails
    // after 5000 ms.
    store.rescan();
    ASSERT_TRUE(
        ::tarlo::testing::waitUntil([&] { return !store.isScanning() && !store.docs().empty(); }, 5000));
}

// Clicks the centre of a row.
void clickRow(SidebarView& sidebar, const std::string& id, Qt::MouseButton button = Qt::LeftButton) {
    int row = sidebar.rowIndex(id);
    ASSERT_GE(row, 0) << id;
    // visualRect answers in viewport coordinates, so the click is sent to the viewport and not to
    // the list around it.
    QRect rect = sidebar.list()->visualRect(sidebar.list()->model()->index(row, 0));
    QTest::mouseClick(sidebar.list()->viewport(), button, {}, rect.center());
}

// Runs action shortly, while a modal loop (a menu, a dialog, a drag) is running; never once
// context is gone.
void whileModal(QObject* context, std::function<void()> action) {
    // Has to be called before the step that opens the menu or dialog, because that step returns
    // only when the modal loop ends. The timer then fires inside that loop.
    QTimer::singleShot(50, context, std::move(action));
}

QStringList texts(const QMenu& menu) {
    QStringList out;
    // Separators are written as a dash so that a comparison also checks where the groups of
    // entries divide.
    for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

QAction* actionNamed(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

// A file system whose renames fail: the Trash refuses.
struct RefusingFileSystem : FileSystem {
    // Reports an error number without touching the disk, so the file is still in place when the
    // sidebar handles the refusal.
    int renameNoReplace(const std::string&, const std::string&) override { return EACCES; }
};

// The children a widget gains.
struct ChildWatch : QObject {
    // A QPointer turns null when its object is deleted, so a child that is already gone can be
    // told from one still alive.
    std::vector<QPointer<QObject>> added;
    bool eventFilter(QObject*, QEvent* event) override {
        // ChildAdded can arrive while the child is still being constructed, when its final type is
        // not yet known. The pointer is only stored here, and the cast to QDrag comes later.
        if (event->type() == QEvent::ChildAdded)
            added.emplace_back(static_cast<QChildEvent*>(event)->child());
        return false;
    }
};

struct Alerts {
    std::vector<std::pair<QString, QString>> shown;
    // The hook captures this object, so it has to stay in place while the sidebar can still raise
    // an alert. The list grows through a whole test, which is why a second alert is expected at
    // index 1.
    SidebarView::ShowAlert hook() {
        return [this](const QString& title, const QString& message) { shown.emplace_back(title, message); };
    }
};

} // namespace

// A new diagram's row below the visible rows: the list scrolls so its name field shows whole.
TEST(SidebarView, ANewDiagramsNameFieldIsScrolledIntoView) {
    Home home;
    // Two padded digits, a00 to a39, make the order by name equal the order by number. Forty rows
    // are far more than a window 360 pixels high can show.
    for (int i = 0; i < 40; ++i)
        home.put(QString("/a%1.tarlo.md").arg(i, 2, 10, QChar('0')).toStdString(), "# A\n");
    QUndoGroup undo;
    auto* content = new ContentView(std::make_unique<RepoStore>(home.n), std::nullopt, false, &undo);
    content->resize(900, 360);
    content->show();
    // hasFocus is true only in the active window, so the test activates the window itself before
    // it waits for the name field.
    QApplication::setActiveWindow(content);
    SidebarView& sidebar = *content->sidebar();
    std::string first = "main:" + home.n + "/a00.tarlo.md";
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar.rowIndex(first) >= 0; }, 5000));
    clickRow(sidebar, first); // the top row: the new one sorts after the forty
    // Starting from 0 lets the last check, a value above 0, prove that the list scrolled because
    // of the new row.
    ASSERT_EQ(sidebar.list()->verticalScrollBar()->value(), 0);
    QTest::mouseClick(sidebar.newButton(), Qt::LeftButton);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar.nameField()->hasFocus(); }, 2000));
    EXPECT_EQ(sidebar.nameField()->text(), "Untitled");
    QRect field = sidebar.nameField()->geometry();
    EXPECT_TRUE(sidebar.list()->viewport()->rect().contains(field))
        << field.top() << ".." << field.bottom() << " in 0.." << sidebar.list()->viewport()->height();
    EXPECT_GT(sidebar.list()->verticalScrollBar()->value(), 0);
}

TEST(SidebarView, NewDiagramRenameThemeColoursAndDropThroughTheWindow) {
    Home home;
    QUndoGroup undo;
    auto* content = new ContentView(std::make_unique<RepoStore>(home.n), std::nullopt, false, &undo);
    content->resize(1100, 760);
    content->show();
    QApplication::setActiveWindow(content);
    SidebarView& sidebar = *content->sidebar();
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return sidebar.rowIndex("main:" + home.n + "/readme.tarlo.md") >= 0; }, 5000));

    clickRow(sidebar, "main:" + home.n + "/readme.tarlo.md");
    ASSERT_EQ(content->currentPath(), home.n + "/readme.tarlo.md");

    QTest::mouseClick(sidebar.newButton(), Qt::LeftButton);
    std::string untitled = home.n + "/Untitled.tarlo.md";
    // The file is made before a name is typed, and Return renames it. Afterwards Untitled.tarlo.md
    // is gone and Roadmap.tarlo.md has 0 bytes.
    EXPECT_TRUE(fileExists(untitled));
    EXPECT_EQ(sidebar.nameField()->text(), "Untitled");
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar.nameField()->hasFocus(); }, 10000));
    // The keys replace "Untitled" only if the field opens with its text selected. Otherwise the
    // name would be a mixture of both.
    QTest::keyClicks(sidebar.nameField(), "Roadmap");
    QTest::keyClick(sidebar.nameField(), Qt::Key_Return);
    std::string roadmap = home.n + "/Roadmap.tarlo.md";
    ASSERT_TRUE(fileExists(roadmap));
    EXPECT_EQ(std::filesystem::file_size(roadmap), 0u);
    EXPECT_FALSE(fileExists(untitled));
    EXPECT_EQ(sidebar.selection(), roadmap);
    EXPECT_EQ(content->currentPath(), roadmap);
    ASSERT_TRUE(content->documentView());
    EXPECT_EQ(content->documentView()->path(), roadmap);
    EXPECT_FALSE(sidebar.editingDocID());

    // The root header's menu opens the theme editor; picking red writes the palette file.
    int root = sidebar.rowIndex("root:" + home.n);
    QRect header = sidebar.list()->visualRect(sidebar.list()->model()->index(root, 0));
    bool chose = false;
    // Scheduled ahead of the right click, since sending that event returns only once the menu has
    // closed. By then chose has its final value.
    whileModal(&sidebar, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        if (QAction* edit = actionNamed(*menu, "Edit theme colors…")) {
            chose = true;
            edit->trigger();
        }
        // Closes the menu even when the entry is missing, or its loop would keep the test from
        // going on. The check of chose then reports the failure.
        menu->close();
    });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, header.center(),
                                 sidebar.list()->viewport()->mapToGlobal(header.center()));
    QApplication::sendEvent(sidebar.list()->viewport(), &rightClick);
    ASSERT_TRUE(chose);
    ThemeEditorPopover* editor = sidebar.themeEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    // A popup would close as soon as the user turned to another window. A tool window can stay
    // open beside the colour dialog, which the check after the dialog confirms.
    EXPECT_TRUE(editor->windowFlags().testFlag(Qt::Tool));
    QLabel* redLabel = nullptr;
    for (QLabel* l : editor->findChildren<QLabel*>())
        if (l->text() == "red") redLabel = l;
    ASSERT_TRUE(redLabel);
    // The button is found by position: same parent as the "red" label, ending left of it, and with
    // centres less than 6 pixels apart in height.
    QToolButton* well = nullptr;
    for (QToolButton* b : editor->findChildren<QToolButton*>())
        if (b->parentWidget() == redLabel->parentWidget() &&
            b->geometry().right() < redLabel->geometry().left() &&
            std::abs(b->geometry().center().y() - redLabel->geometry().center().y()) < 6)
            well = b;
    ASSERT_TRUE(well);
    // The click on the button blocks while the colour dialog runs, so the answer to the dialog is
    // scheduled first.
    whileModal(editor, [] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->setCurrentColor(QColor(255, 0, 0));
        dialog->accept();
    });
    QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible()) << "the editor outlives its colour dialog";
    std::string config = home.n + "/tarlo.config";
    // The file is read only once it exists. The newline in the search text demands a line that
    // begins with "red", and the digits after "#" are left open.
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return fileExists(config) && readUtf8File(config).find("\nred = #") != std::string::npos; },
        10000))
        << (fileExists(config) ? readUtf8File(config) : "no file");

    // The selected document dropped on the specs folder moves there and stays selected.
    int specs = sidebar.rowIndex("main:" + home.n + "/specs");
    QRect target = sidebar.list()->visualRect(sidebar.list()->model()->index(specs, 0));
    // The payload is the document's path as plain text, the same form in which a document row
    // offers its own drag.
    QMimeData mime;
    mime.setText(QString::fromStdString(roadmap));
    // The application hands a drop to the widget that took the drag's entry.
    QDragEnterEvent enter(target.center(), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(sidebar.list()->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(target.center()), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(sidebar.list()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    std::string moved = home.n + "/specs/Roadmap.tarlo.md";
    EXPECT_TRUE(fileExists(moved));
    EXPECT_FALSE(fileExists(roadmap));
    EXPECT_EQ(sidebar.selection(), moved);
    EXPECT_EQ(content->currentPath(), moved);

    // The window's row menus hand the document to other applications.
    std::unique_ptr<QMenu> menu = sidebar.contextMenu(sidebar.rowIndex("main:" + moved));
    ASSERT_TRUE(menu);
    QStringList items = texts(*menu);
    EXPECT_TRUE(items.contains("Open With") && items.contains("Open Containing Folder"))
        << items.join(" | ").toStdString();
}

TEST(SidebarView, FailedRenameAndTrashShowTheirAlertsAndAbandonedDiagramsGo) {
    Home home;
    RepoStore store(home.n);
    scan(store);
    SidebarView sidebar(store);
    Alerts alerts;
    sidebar.setShowAlert(alerts.hook());
    std::vector<QString> chosen;
    // Records each choice in order; a cleared selection arrives as an empty path.
    QObject::connect(&sidebar, &SidebarView::selectionChosen, [&](const QString& p) { chosen.push_back(p); });
    sidebar.resize(300, 500);
    sidebar.show();
    QApplication::setActiveWindow(&sidebar);
    std::string readme = home.n + "/readme.tarlo.md";
    sidebar.setSelection(readme);

    // Renaming to a bare suffix: the store refuses, the alert names the old name.
    std::unique_ptr<QMenu> menu = sidebar.contextMenu(sidebar.rowIndex("main:" + readme));
    ASSERT_TRUE(menu);
    actionNamed(*menu, "Rename")->trigger();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar.nameField()->hasFocus(); }, 10000));
    sidebar.nameField()->setText(".tarlo.md");
    QTest::keyClick(sidebar.nameField(), Qt::Key_Return);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].first, "Couldn’t Complete Action");
    EXPECT_EQ(alerts.shown[0].second,
              "Couldn’t rename “readme”. The file may be in use, or a file with that name "
              "may already exist.");
    EXPECT_TRUE(fileExists(readme));
    EXPECT_EQ(sidebar.selection(), readme);

    // A refused Trash: cleared while trying, then selected again, with the alert.
    RefusingFileSystem refusing;
    store.setFileSystem(refusing);
    // Forgets the earlier choices, so the comparison below sees only what the refused Trash
    // causes: an empty path first, then the document's path again.
    chosen.clear();
    menu = sidebar.contextMenu(sidebar.rowIndex("main:" + readme));
    actionNamed(*menu, "Move to Trash")->trigger();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].second, "Couldn’t move “readme” to the Trash.");
    EXPECT_EQ(chosen, (std::vector<QString>{QString(), QString::fromStdString(readme)}));
    EXPECT_EQ(sidebar.selection(), readme);
    EXPECT_TRUE(fileExists(readme));
    // Done before the steps below create and delete files. It also has to happen while refusing
    // exists, which is declared after store and so is destroyed before it.
    store.setFileSystem(FileSystem::real());

    // Escape on a new "Untitled" deletes it and clears the selection.
    sidebar.newDiagram();
    std::string untitled = home.n + "/Untitled.tarlo.md";
    ASSERT_TRUE(fileExists(untitled));
    EXPECT_EQ(sidebar.selection(), untitled);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar.nameField()->hasFocus(); }, 10000));
    QTest::keyClick(sidebar.nameField(), Qt::Key_Escape);
    EXPECT_FALSE(fileExists(untitled));
    EXPECT_EQ(sidebar.selection(), std::nullopt);
    EXPECT_EQ(sidebar.rowIndex("main:" + untitled), -1);

    // One written to meanwhile is kept by the store, and stays selected.
    sidebar.newDiagram();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar.nameField()->hasFocus(); }, 10000));
    // The new diagram has 0 bytes until now. Text written by someone else while the name field is
    // open has to survive Escape, unlike the untouched file above.
    writeFileAtomically(untitled, "# Notes typed elsewhere\n");
    QTest::keyClick(sidebar.nameField(), Qt::Key_Escape);
    EXPECT_TRUE(fileExists(untitled));
    EXPECT_EQ(sidebar.selection(), untitled);

    // Return with only spaces on a new diagram deletes it too.
    sidebar.newDiagram();
    // The kept file still holds the name "Untitled", so the next new diagram gets the number 2.
    std::string second = home.n + "/Untitled 2.tarlo.md";
    ASSERT_TRUE(fileExists(second));
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar.nameField()->hasFocus(); }, 10000));
    sidebar.nameField()->setText("   ");
    QTest::keyClick(sidebar.nameField(), Qt::Key_Return);
    EXPECT_FALSE(fileExists(second));
    EXPECT_EQ(sidebar.selection(), std::nullopt);
    EXPECT_EQ(alerts.shown.size(), 2u) << "abandoning a diagram shows nothing";
}

TEST(SidebarView, RowMenusEmbedTheFileMenuAtItsPlace) {
    Home home;
    // Lies one level above n, where the scan does not reach, so it is listed only because
    // addLooseFile names it.
    home.put("/../loose.md", "# Loose\n");
    RepoStore store(home.n);
    scan(store);
    std::string loose = canonicalPath(home.n + "/..") + "/loose.md";
    store.addLooseFile(loose);
    // Makes the folder's menu offer "Unpin" and brings up the "pinned" header, whose lack of a
    // menu is checked after the loop.
    store.togglePin(home.n + "/specs");
    SidebarView sidebar(store);
    std::vector<QString> hookPaths;
    // Adds one recognizable entry, so the expected lists show where the hook's part goes: last for
    // folders, before "Move to Trash" for documents. The recorded paths show that it runs once for
    // each menu.
    sidebar.setFileContextMenu([&](QMenu& menu, const QString& path) {
        hookPaths.push_back(path);
        menu.addAction("Open in A");
    });
    struct Case {
        const char* name;
        std::string row;
        QStringList items;
        std::string hookPath;
    } cases[] = {
        {"workspace folder",
         "root:" + home.n,
         {"Remove folder", "Edit theme colors…", "—", "Open in A"},
         home.n},
        {"pinned folder",
         "main:" + home.n + "/specs",
         {"Unpin", "Edit theme colors…", "—", "Open in A"},
         home.n + "/specs"},
        {"document",
         "main:" + home.n + "/readme.tarlo.md",
         {"Rename", "Pin to top", "—", "Open in A", "—", "Move to Trash"},
         home.n + "/readme.tarlo.md"},
        {"loose file",
         "loose:" + loose,
         {"Rename", "Remove from Workspace", "—", "Open in A", "—", "Move to Trash"},
         loose},
    };
    for (const Case& c : cases) {
        hookPaths.clear();
        int row = sidebar.rowIndex(c.row);
        ASSERT_GE(row, 0) << c.name;
        std::unique_ptr<QMenu> menu = sidebar.contextMenu(row);
        ASSERT_TRUE(menu) << c.name;
        EXPECT_EQ(texts(*menu), c.items) << c.name;
        EXPECT_EQ(hookPaths, std::vector<QString>{QString::fromStdString(c.hookPath)}) << c.name;
    }
    EXPECT_FALSE(sidebar.contextMenu(sidebar.rowIndex("pinned"))) << "the pinned header has no menu";

    // A document row drags its path as plain text.
    sidebar.resize(300, 500);
    sidebar.show();
    ChildWatch drags;
    // Watches the list, which becomes the parent of the drag, although the mouse events below go
    // to its viewport.
    sidebar.list()->installEventFilter(&drags);
    int readme = sidebar.rowIndex("main:" + home.n + "/readme.tarlo.md");
    QPoint from = sidebar.list()->visualRect(sidebar.list()->model()->index(readme, 0)).center();
    QTest::mousePress(sidebar.list()->viewport(), Qt::LeftButton, {}, from);
    // A move is caused by no button, so the held one is given in the last button argument. Without
    // it this would be plain hovering. Thirty pixels exceed Qt's default distance for starting a
    // drag, 10 pixels.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 30)),
                     QPointF(sidebar.list()->viewport()->mapToGlobal(from + QPoint(0, 30))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(sidebar.list()->viewport(), &move);
    QTest::mouseRelease(sidebar.list()->viewport(), Qt::LeftButton, {}, from + QPoint(0, 30));
    // Without a drag service offscreen the drag ends at once; its object lives until the next turn.
    QDrag* drag = nullptr;
    // Entries whose object is gone are null, and qobject_cast passes null through, so only a
    // living QDrag is picked.
    for (const QPointer<QObject>& child : drags.added)
        if (auto* d = qobject_cast<QDrag*>(child.data())) drag = d;
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->mimeData()->text(), QString::fromStdString(home.n + "/readme.tarlo.md"));
    EXPECT_FALSE(sidebar.dropOnRow(sidebar.rowIndex("loose:" + loose), QString::fromStdString(loose)))
        << "loose rows take no drops";
}

TEST(SidebarView, EmptyWorkspaceFilterAndFileTypeMenu) {
    Home home;
    // A project without folders, and a callback that discards whatever the store wants saved.
    RepoStore empty(TarloProject::make("Empty", {}), [](const TarloProject&) {});
    SidebarView none(empty);
    EXPECT_EQ(none.trailingText(), "Add folder to workspace");
    EXPECT_FALSE(none.newButton()->isEnabled());
    int asked = 0;
    // Stands in for the folder dialog and answers before it returns, so the new scan root can be
    // checked right after addFolder.
    none.setChooseFolder([&](QWidget*, std::function<void(std::optional<std::string>)> done) {
        ++asked;
        done(home.n);
    });
    none.addFolder();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(empty.normalizedScanRoots(), std::vector<std::string>{home.n});

    RepoStore store(home.n);
    scan(store);
    SidebarView sidebar(store);
    EXPECT_TRUE(sidebar.newButton()->isEnabled());
    sidebar.filterField()->setText("nothing like it");
    EXPECT_TRUE(sidebar.rows().empty());
    EXPECT_EQ(sidebar.trailingText(), "No matches");
    // The blanks are dropped and case is ignored, so only specs/api.tarlo.md matches. Its folder
    // and the root stay as the way to it.
    sidebar.filterField()->setText("  API ");
    std::vector<std::string> ids;
    for (const SidebarRow& r : sidebar.rows()) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"root:" + home.n, "main:" + home.n + "/specs",
                                             "main:" + home.n + "/specs/api.tarlo.md"}));
    // readme.tarlo.md is filtered out but lies directly in n, so drops still go to n. Worked out
    // from the visible rows alone, the folder would be n/tarlo.
    ASSERT_TRUE(sidebar.rows()[0].dropDir);
    EXPECT_EQ(*sidebar.rows()[0].dropDir, home.n) << "the drop folder comes from the whole tree";
    sidebar.filterField()->clear();

    QList<QAction*> types = sidebar.typeMenuButton()->menu()->actions();
    ASSERT_EQ(types.size(), 4);
    EXPECT_EQ(types[0]->text(), "Show *.tarlo.md");
    // The entry is a switch that is on at first; triggering it hides the documents of that type at
    // once.
    types[0]->trigger();
    EXPECT_FALSE(store.showTarlo());
    EXPECT_EQ(sidebar.rowIndex("main:" + home.n + "/readme.tarlo.md"), -1);
}

// A folder of plain Markdown files is listed as it stands; hidden, its row says how many are hidden
// instead of "No diagrams found", and a click on that row lists them again.
TEST(SidebarView, ListsMarkdownByDefaultAndCountsTheHiddenOnes) {
    Home home;
    home.put("/docs/a.md", "# A\n");
    home.put("/docs/b.md", "# B\n\nRetries need idempotency keys.\n");
    home.put("/docs/deep/c.MD", "# C\n");
    // Creates a folder with nothing to list. It is the counterpart of docs, where a.md, b.md and
    // deep/c.MD make the three hidden files, the last showing that the suffix is matched in either
    // case.
    home.put("/none/.keep", "");
    std::string docs = home.n + "/docs", none = home.n + "/none";
    RepoStore store(TarloProject::make("Docs", {docs, none}), [](const TarloProject&) {});
    scan(store);
    SidebarView sidebar(store);
    EXPECT_TRUE(store.showMarkdown());
    EXPECT_GE(sidebar.rowIndex("main:" + docs + "/a.md"), 0);
    EXPECT_GE(sidebar.rowIndex("main:" + docs + "/deep/c.MD"), 0);

    store.setShowMarkdown(false);
    EXPECT_EQ(sidebar.rowIndex("main:" + docs + "/a.md"), -1);
    int hidden = -1, empty = -1;
    for (size_t i = 0; i < sidebar.rows().size(); ++i) {
        const SidebarRow& row = sidebar.rows()[i];
        // With Markdown hidden, both roots have an empty-folder row. The row's path tells which
        // root it stands for.
        if (row.kind != SidebarRow::Kind::emptyFolder) continue;
        (row.path() == docs ? hidden : empty) = static_cast<int>(i);
    }
    ASSERT_GE(hidden, 0);
    ASSERT_GE(empty, 0);
    EXPECT_EQ(sidebar.emptyFolderNote(hidden), "3 Markdown files hidden — Show");
    EXPECT_EQ(sidebar.emptyFolderNote(empty), "No diagrams found") << "nothing hidden there";

    QRect rect = sidebar.list()->visualRect(sidebar.list()->model()->index(hidden, 0));
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(store.showMarkdown());
    EXPECT_GE(sidebar.rowIndex("main:" + docs + "/b.md"), 0);
    EXPECT_EQ(sidebar.typeMenuButton()->text(), "Types ▾");

    // The filter finds text too, under the names.
    sidebar.filterField()->setText("IDEMPOTENCY");
    sidebar.searchText();
    ASSERT_EQ(sidebar.textMatches()->count(), 1);
    EXPECT_EQ(sidebar.textMatches()->item(0)->text(), "b");
    sidebar.filterField()->setText("a");
    sidebar.searchText();
    EXPECT_EQ(sidebar.textMatches()->count(), 0) << "too short a filter reads no text";
}

TEST(SidebarView, HeaderBadgesUnseenMarksAndWhereTheNameFieldGoes) {
    Home home;
    // This one file is enough for n to show as a repository. The branch is the part after
    // "refs/heads/", here "main".
    home.put("/.git/HEAD", "ref: refs/heads/main\n");
    home.put("/specs/deep/inner.tarlo.md", "# Inner\n");
    RepoStore store(home.n);
    scan(store);
    std::string api = home.n + "/specs/api.tarlo.md";
    // A pinned document has two rows, "pinned:" and "main:" followed by the same path. The
    // renaming steps below depend on telling them apart.
    store.togglePin(api);
    store.markUnseen({home.n + "/specs/deep/inner.tarlo.md"});
    SidebarView sidebar(store);
    sidebar.resize(300, 500);
    sidebar.show();

    int root = sidebar.rowIndex("root:" + home.n);
    SidebarRowLook header = sidebar.look(root);
    ASSERT_TRUE(header.repo);
    EXPECT_EQ(header.repo->branch, "main");
    EXPECT_EQ(header.help, home.n) << "a workspace folder's help is its path";
    QRect rect = sidebar.list()->visualRect(sidebar.list()->model()->index(root, 0));
    // The badge sits at the trailing edge, left of the padding.
    QPoint badge(rect.right() - 12, rect.center().y());
    // The help depends on the point asked about. Over the badge it is "Git repository: n — on
    // main", not the folder path that the row itself carries.
    EXPECT_EQ(sidebarRowHelp(rect, header, badge),
              QString::fromStdString("Git repository: " + std::filesystem::path(home.n).filename().string() +
                                     " — on main"));

    std::string specs = home.n + "/specs";
    EXPECT_FALSE(sidebar.look(sidebar.rowIndex("main:" + specs)).showsUnseenDot) << "expanded: no dot";
    EXPECT_TRUE(sidebar.look(sidebar.rowIndex("main:" + home.n + "/specs/deep/inner.tarlo.md")).isUnseen);
    // toggle takes the folder's path, not a row id. The unseen document lies two levels down, in
    // specs/deep, so the dot has to count deeper folders too.
    sidebar.toggle(specs);
    EXPECT_TRUE(sidebar.look(sidebar.rowIndex("main:" + specs)).showsUnseenDot)
        << "collapsed over an unseen one";
    EXPECT_EQ(sidebar.rowIndex("main:" + api), -1);
    store.setActiveDocPath(home.n + "/specs/deep/inner.tarlo.md");
    EXPECT_FALSE(sidebar.look(sidebar.rowIndex("main:" + specs)).showsUnseenDot) << "viewed: the dot goes";

    // Renaming from the pinned row edits the tree's row, which waits while its folder is collapsed.
    sidebar.beginNameEdit(api, false);
    EXPECT_FALSE(sidebar.look(sidebar.rowIndex("pinned:" + api)).isEditing);
    EXPECT_FALSE(sidebar.nameField()->isVisible());
    // Expanding the folder brings back the row that is being edited, and only then does the name
    // field have a place to appear.
    sidebar.toggle(specs);
    EXPECT_TRUE(sidebar.look(sidebar.rowIndex("main:" + api)).isEditing);
    EXPECT_TRUE(sidebar.nameField()->isVisible());
    EXPECT_EQ(sidebar.nameField()->text(), "api");
    sidebar.cancelNameEdit();
    EXPECT_TRUE(fileExists(api)) << "cancelling a rename of an existing document keeps it";

    // While the first scan runs with nothing known yet, "Scanning…" shows over the list.
    RepoStore fresh(home.n);
    SidebarView scanning(fresh);
    fresh.rescan();
    // This sidebar is never shown, so isVisible would be false in either state. isHidden tells
    // whether the label itself has been hidden. It is read before the event loop runs again, while
    // the scan is still under way.
    EXPECT_FALSE(scanning.scanningLabel()->isHidden());
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !fresh.isScanning(); }, 5000));
    EXPECT_TRUE(scanning.scanningLabel()->isHidden());
}

TEST(SidebarView, ClosingTheWindowWritesTheColoursStillWaiting) {
    Home home;
    RepoStore store(home.n);
    scan(store);
    // Held by a pointer so that the test can destroy the sidebar while the store lives on, and
    // then look at the disk.
    auto sidebar = std::make_unique<SidebarView>(store);
    sidebar->show();
    std::unique_ptr<QMenu> menu = sidebar->contextMenu(sidebar->rowIndex("main:" + home.n + "/specs"));
    ASSERT_TRUE(menu);
    actionNamed(*menu, "Edit theme colors…")->trigger();
    ASSERT_TRUE(sidebar->themeEditor());
    sidebar->themeEditor()->setColor("blue", QColor(0x12, 0x34, 0xab));
    std::string config = home.n + "/specs/tarlo.config";
    // No events are processed since setColor, so a delayed write cannot have happened yet.
    EXPECT_FALSE(fileExists(config)) << "written only after a pause";
    // Destroying the sidebar has to write the waiting colour at once. The three components 0x12,
    // 0x34 and 0xab appear in the file as "#1234AB", in capitals.
    sidebar.reset();
    ASSERT_TRUE(fileExists(config));
    EXPECT_NE(readUtf8File(config).find("blue = #1234AB"), std::string::npos) << readUtf8File(config);
}

TEST(SidebarView, AnEditWrittenFromTheWorkspaceWindowStaysUndoable) {
    Home home;
    QUndoGroup undo;
    auto* content = new ContentView(std::make_unique<RepoStore>(home.n), std::nullopt, false, &undo);
    content->resize(1100, 760);
    content->show();
    std::string readme = home.n + "/readme.tarlo.md";
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return content->sidebar()->rowIndex("main:" + readme) >= 0; }, 5000));
    clickRow(*content->sidebar(), "main:" + readme);
    DocumentView* view = content->documentView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return view->session()->document() != nullptr; }, 5000));
    const RepoStore& store = content->store();
    // The watcher has to be running before the edit is written. Otherwise the store could miss the
    // write, and the test would not show that noticing it leaves the view alone.
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return store.directoryWatcher() && store.directoryWatcher()->ready() && !store.isScanning(); },
        10000));
    // Appends to "# Read me\n", which gives "# Read me\n\nMore.\n" on disk. The change is recorded
    // on the session's own undo stack, which the window's undo group reaches.
    view->session()->buffer()->applyNamedChange([](const std::string& base) { return base + "\nMore.\n"; },
                                                "Edit", [] { return false; }, view->session()->undoStack());
    ASSERT_TRUE(
        ::tarlo::testing::waitUntil([&] { return readUtf8File(readme) == "# Read me\n\nMore.\n"; }, 5000));
    // The store notices the write: a document made after it is listed once the store has read
    // both.
    home.put("/marker.tarlo.md", "# Marker\n");
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return store.doc(home.n + "/marker.tarlo.md").has_value(); }, 10000));
    // Lets handlers that the scan has queued run first, so a view they might replace would show in
    // the next check.
    QCoreApplication::processEvents();
    // Compares the pointers. A new view for the same path would have the same text but not the
    // undo step that the next lines need.
    EXPECT_EQ(content->documentView(), view) << "the view showing the document is kept";
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return readUtf8File(readme) == "# Read me\n"; }, 5000));
}

// The keys of a Linux file list on the sidebar's rows: F2 renames (a taken name is refused with
// its reason), Delete moves to the Trash, Return opens a document or folds a folder, and Return
// in the filter goes to the first document it shows.
TEST(SidebarView, FileKeysRenameTrashAndOpen) {
    Home home;
    // Serves twice: as the name already taken when notes is renamed, and as the document the
    // filter finds at the end.
    home.put("/plan.tarlo.md", "# Plan\n");
    QUndoGroup undo;
    auto* content = new ContentView(std::make_unique<RepoStore>(home.n), std::nullopt, false, &undo);
    content->resize(1100, 760);
    content->show();
    QApplication::setActiveWindow(content);
    SidebarView& sidebar = *content->sidebar();
    Alerts alerts;
    sidebar.setShowAlert(alerts.hook());
    std::string readme = home.n + "/readme.tarlo.md", api = home.n + "/specs/api.tarlo.md";
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar.rowIndex("main:" + readme) >= 0; }, 5000));
    clickRow(sidebar, "main:" + readme);
    QListView* list = sidebar.list();
    // The file keys belong to the list, so it needs the focus. The same is done again after each
    // rename, which leaves the name field in use.
    list->setFocus();

    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar.nameField()->hasFocus(); }, 10000));
    EXPECT_EQ(sidebar.nameField()->text(), "readme");
    sidebar.nameField()->setText("notes");
    QTest::keyClick(sidebar.nameField(), Qt::Key_Return);
    std::string notes = home.n + "/notes.tarlo.md";
    ASSERT_TRUE(fileExists(notes));
    EXPECT_EQ(sidebar.selection(), notes);

    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar.nameField()->hasFocus(); }, 10000));
    sidebar.nameField()->setText("plan");
    QTest::keyClick(sidebar.nameField(), Qt::Key_Return);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].second,
              "Couldn’t rename “notes”: “plan.tarlo.md” already exists in this folder. Choose another name.");
    EXPECT_TRUE(fileExists(notes)) << "nothing renamed";
    EXPECT_FALSE(fileExists(home.n + "/plan 2.tarlo.md"));

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_FALSE(fileExists(notes));
    EXPECT_TRUE(fileExists(home.dir.path().toStdString() + "/XDG_DATA_HOME/Trash/files/notes.tarlo.md"));
    EXPECT_EQ(sidebar.selection(), std::nullopt);

    int folder = sidebar.rowIndex("main:" + home.n + "/specs");
    ASSERT_GE(folder, 0);
    // Moves the keyboard's row without a click, so whatever happens next comes from Return alone.
    list->setCurrentIndex(list->model()->index(folder, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_LT(sidebar.rowIndex("main:" + api), 0) << "folded";
    QTest::keyClick(list, Qt::Key_Return);
    // Folding and unfolding change the rows, so the index is looked up afresh and not kept from
    // before.
    int row = sidebar.rowIndex("main:" + api);
    ASSERT_GE(row, 0) << "unfolded";
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(content->currentPath(), api);
    ASSERT_TRUE(content->documentView());
    EXPECT_EQ(content->documentView()->path(), api);

    QLineEdit* filter = sidebar.filterField();
    QTest::keyClicks(filter, "plan");
    // The root's header is still the first row above plan. Return has to pass over it and open the
    // first row that is a document.
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_EQ(sidebar.selection(), home.n + "/plan.tarlo.md");
    EXPECT_EQ(content->currentPath(), home.n + "/plan.tarlo.md");
}
