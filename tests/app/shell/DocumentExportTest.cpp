// File > Export on a document window: each choice writes its files into the one folder asked for
// the first time, through the tool's own commands, and the window says where they went.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/document/DocumentBuffer.h"
#include "app/editors/TarloEditorPane.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentExport.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/SidePane.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Searches the window's whole object tree, so an item can be triggered without opening its menu.
// The text must match exactly; the first match wins, and null means there is none.
QAction* menuItem(QWidget* window, const QString& text) {
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

// Hidden bars are skipped, so an old message cannot be mistaken for the current one. With no bar
// showing, the result is an empty string. A widget counts as visible only when its window is
// shown, so call show() first.
QString shownNotice(QWidget* window) {
    QStringList texts;
    for (NoticeBar* bar : window->findChildren<NoticeBar*>())
        if (bar->isVisible())
            for (QLabel* label : bar->findChildren<QLabel*>()) texts << label->text();
    return texts.join(' ');
}

TEST(DocumentExport, EachChoiceWritesIntoTheFolderAskedForOnce) {
    QTemporaryDir dir;
    test::useTemporarySettings(dir);
    QString doc = test::writeFile(dir, "docs/plan.tarlo.md",
                                  std::string(test::kFlowDoc) + "\n## Second\n\n```mermaid\nflowchart TD\n"
                                                                "  a --> b\n```\n");
    // Only a path: the test never creates this folder, so the export has to. On the first pass the
    // clean-up loop below simply finds nothing to list.
    QString out = dir.filePath("exports");
    int asked = 0;
    setExportFolderPanel([&](QWidget*, const std::string& proposed) -> std::optional<std::string> {
        ++asked;
        EXPECT_EQ(proposed, dir.filePath("docs/assets").toStdString()) << "beside the document at first";
        return out.toStdString();
    });
    DocWindow window(doc);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.content()->documentView() != nullptr; }));

    // The diagram choices expect two files, one for the diagram added under "Second" and one for
    // the diagram in kFlowDoc. The document and page choices expect one.
    struct Case {
        const char* item;
        const char* suffix;
        int files;
        QByteArray starts; // the format's first bytes, or a part every such file holds
    } cases[] = {
        {"Diagrams as PNG", ".png", 2, "\x89PNG"}, {"Diagrams as SVG", ".svg", 2, "<svg"},
        {"Diagrams as PDF", ".pdf", 2, "%PDF"},    {"Document as PDF", ".pdf", 1, "%PDF"},
        {"Page as HTML", ".html", 1, "tarlo-doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Both PDF choices write the same suffix. Without this clearing, "Document as PDF" would
        // count its own file plus the two diagram PDFs, three instead of one.
        for (const QString& name : QDir(out).entryList(QDir::Files)) QFile::remove(QDir(out).filePath(name));
        QAction* item = menuItem(&window, c.item);
        ASSERT_TRUE(item);
        item->trigger();
        // The window goes on while the tool writes; the strip says so, then says where.
        EXPECT_TRUE(shownNotice(&window).startsWith("Exporting ")) << shownNotice(&window).toStdString();
        // Waits for the progress text to go, whatever replaces it, so a failed export reaches the
        // checks below and shows its message there.
        ASSERT_TRUE(testing::waitUntil([&] { return !shownNotice(&window).startsWith("Exporting "); }));
        QStringList written = QDir(out).entryList({QString("*") + c.suffix}, QDir::Files);
        EXPECT_EQ(written.size(), c.files) << written.join(", ").toStdString();
        for (const QString& name : written) {
            QByteArray bytes = QByteArray::fromStdString(test::readBytes(QDir(out).filePath(name)));
            // Looks anywhere in the file, not just at the start, because the HTML marker need not
            // come first and an SVG may open with an XML declaration.
            EXPECT_TRUE(bytes.contains(c.starts)) << name.toStdString();
        }
        QString notice = shownNotice(&window);
        EXPECT_TRUE(notice.contains(out)) << notice.toStdString();
        if (c.files == 1) {
            EXPECT_TRUE(notice.contains(written.value(0))) << notice.toStdString();
        }
    }
    EXPECT_EQ(asked, 1) << "the folder is chosen once";
    // The hook outlives this test, while the lambda above holds references to asked, dir and out.
    // It is replaced before those locals go away.
    setExportFolderPanel([](QWidget*, const std::string&) { return std::optional<std::string>(); });
}

// Export writes what the window shows: typing still waiting for autosave is in the output.
TEST(DocumentExport, TypingJustBeforeExportIsExported) {
    QTemporaryDir dir;
    test::useTemporarySettings(dir);
    QString doc = test::writeFile(dir, "typed.tarlo.md", test::kFlowDoc);
    QString out = dir.filePath("exports");
    setExportFolderPanel([&](QWidget*, const std::string&) { return std::optional(out.toStdString()); });
    // Autosave would not come for a minute: only Export writes the typing.
    DocumentBuffer::setAutosaveDelay(60000);
    DocWindow window(doc);
    window.show();
    // The view can exist before its buffer has a document, so both are waited for before the
    // editor is opened.
    ASSERT_TRUE(testing::waitUntil([&] {
        DocumentView* v = window.content()->documentView();
        return v && v->buffer()->document();
    }));
    DocumentView* view = window.content()->documentView();
    view->toggleEditor();
    TarloEditorPane* pane = view->sidePane() ? view->sidePane()->editor() : nullptr;
    ASSERT_TRUE(pane);
    pane->setFocus();
    QTextCursor cursor = pane->textCursor();
    // The offset of "# A" plus its three characters puts the cursor right behind the heading, so
    // typing " Ultramarine" gives "# A Ultramarine".
    cursor.setPosition(int(pane->toPlainText().indexOf("# A") + 3));
    pane->setTextCursor(cursor);
    QTest::keyClicks(pane, " Ultramarine");
    ASSERT_TRUE(pane->toPlainText().contains("# A Ultramarine"));

    menuItem(&window, "Page as HTML")->trigger();
    // Waits for the success text itself. A failed export times out here and prints the notice that
    // was shown instead.
    ASSERT_TRUE(testing::waitUntil([&] { return shownNotice(&window).startsWith("Exported "); }))
        << shownNotice(&window).toStdString();
    const std::string page = test::readBytes(QDir(out).filePath("typed.html"));
    EXPECT_NE(page.find("Ultramarine"), std::string::npos);
    // The source file holds the typing too: with autosave a minute away, it was the export that
    // saved the buffer.
    EXPECT_NE(test::readBytes(doc).find("# A Ultramarine"), std::string::npos);
    // The delay is a static setting shared by later tests, and the folder hook refers to the local
    // out, so both are put back.
    DocumentBuffer::setAutosaveDelay(DocumentBuffer::defaultAutosaveDelayMs);
    setExportFolderPanel([](QWidget*, const std::string&) { return std::optional<std::string>(); });
}

// What goes wrong is said in the window, never as files half written.
TEST(DocumentExport, AFailureIsSaidWithTheToolsWords) {
    QTemporaryDir dir;
    // Called directly, with no window. The source was never created, so the export has to report
    // an error and list no written files.
    ExportResult result = exportDocument(dir.filePath("gone.tarlo.md").toStdString(),
                                         ExportChoice::diagramsPNG, dir.filePath("out").toStdString());
    EXPECT_TRUE(result.written.empty());
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(exportReport(result, dir.filePath("out").toStdString()).startsWith("Export failed: "));
}

} // namespace
} // namespace tarlo
