// Quitting waits for every pending document write.
#include "ShellTestSupport.h"

#include "app/document/DocumentBuffer.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentViewStandIn.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/TarloApp.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace tarlo {
namespace {

std::string contents(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

TEST(QuitRoutine, EndsOnlyAfterAutosavesAndEditWritesLanded) {
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::unique_ptr<DocWindow>> windows;
    for (const char* name : {"one.tarlo.md", "two.tarlo.md", "three.tarlo.md"}) {
        paths << test::writeFile(dir, name, test::kFlowDoc);
        windows.push_back(std::make_unique<DocWindow>(paths.back()));
    }
    auto buffer = [&](int i) { return windows[static_cast<size_t>(i)]->content()->documentView()->buffer(); };
    const std::string typed = std::string(test::kFlowDoc) + "\nTyped.\n";
    buffer(0)->editorTextDidChange(typed);
    buffer(1)->editorTextDidChange(typed + "Two.\n");
    buffer(2)->applyNamedChange([](const std::string& base) { return std::optional(base + "\nEdited.\n"); }, "Edit",
                                [] { return false; }, buffer(2)->undoStack());

    QuitRoutine::shared().addFlusher(flushDocumentWrites);
    std::vector<std::string> atEnd;
    QObject::connect(&QuitRoutine::shared(), &QuitRoutine::aboutToEnd, [&] {
        for (const QString& p : paths) atEnd.push_back(contents(p));
    });
    QEventLoop loop;
    QTimer::singleShot(0, [] { QuitRoutine::shared().requestQuit(); });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a hang fails below, not forever
    loop.exec();

    ASSERT_EQ(atEnd.size(), 3u);
    EXPECT_EQ(atEnd[0], typed);
    EXPECT_EQ(atEnd[1], typed + "Two.\n");
    EXPECT_EQ(atEnd[2], std::string(test::kFlowDoc) + "\nEdited.\n");
}

} // namespace
} // namespace tarlo
