// Quitting waits for every pending document write.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/document/DocumentBuffer.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/TarloApp.h"
#include "app/workspace/WorkspacePaths.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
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
    buffer(2)->applyNamedChange([](const std::string& base) { return std::optional(base + "\nEdited.\n"); },
                                "Edit", [] { return false; }, buffer(2)->undoStack());

    QuitRoutine::shared().addFlusher(flushDocumentWrites);
    std::vector<std::string> atEnd;
    QObject context; // the connection ends with the test
    QObject::connect(&QuitRoutine::shared(), &QuitRoutine::aboutToEnd, &context, [&] {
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

// Once the quit has written every text, work still running on a worker (a huge layout, a
// paragraph being styled) is not waited for: the app may end without it. Before the quit, or
// with none running, nothing is cut short.
TEST(QuitRoutine, WorkersStillRunningAfterTheWritesAreNotWaitedFor) {
    QuitRoutine& quit = QuitRoutine::shared();
    EXPECT_FALSE(quit.workersOutlastQuit(0)) << "no quit asked for";

    std::atomic<bool> release = false, started = false;
    QThreadPool::globalInstance()->start([&] {
        started = true;
        while (!release) QThread::msleep(5);
    });
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return started.load(); }, 5000));
    EXPECT_FALSE(quit.workersOutlastQuit(0)) << "no quit asked for, though a worker runs";

    QEventLoop loop;
    QObject context; // the connection ends with the test
    QObject::connect(&quit, &QuitRoutine::aboutToEnd, &context, [&] { loop.quit(); });
    QTimer::singleShot(0, [&] { quit.requestQuit(); });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a hang fails below, not forever
    loop.exec();
    ASSERT_TRUE(quit.isQuitting());
    EXPECT_TRUE(quit.workersOutlastQuit(100)) << "a worker still runs";

    release = true;
    EXPECT_FALSE(quit.workersOutlastQuit(10000)) << "the worker finished within the grace";
}

// The terminal that started the app closing (SIGHUP) ends it as Quit does: typing is written.
TEST(QuitRoutine, SighupWritesWaitingTypingBeforeTheEnd) {
    QTemporaryDir dir;
    QString path = test::writeFile(dir, "hup.tarlo.md", test::kFlowDoc);
    DocWindow window(path);
    QuitRoutine::shared().install();
    QuitRoutine::shared().addFlusher(flushDocumentWrites);
    const std::string typed = std::string(test::kFlowDoc) + "\nTyped.\n";
    window.content()->documentView()->buffer()->editorTextDidChange(typed);
    std::string atEnd;
    QObject context; // the connection ends with the test
    QObject::connect(&QuitRoutine::shared(), &QuitRoutine::aboutToEnd, &context,
                     [&] { atEnd = contents(path); });
    QEventLoop loop;
    QTimer::singleShot(0, [] { ::raise(SIGHUP); });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a hang fails below, not forever
    loop.exec();
    EXPECT_EQ(atEnd, typed);
}

// Started with the hang-up ignored (nohup), the app keeps it ignored: the terminal closing
// ends nothing.
TEST(QuitRoutine, AHangUpIgnoredAtStartStaysIgnored) {
    auto hangUpHandler = [] {
        struct sigaction now {};
        ::sigaction(SIGHUP, nullptr, &now);
        return now.sa_handler;
    };
    ::signal(SIGHUP, SIG_IGN);
    QuitRoutine::shared().install();
    EXPECT_EQ(hangUpHandler(), SIG_IGN);
    ::raise(SIGHUP);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QuitRoutine::shared().isQuitting());
    QuitRoutine::shared().reset();
    EXPECT_EQ(hangUpHandler(), SIG_IGN) << "put back as it was found";
    ::signal(SIGHUP, SIG_DFL);
}

// A save that fails says so in the window's notice strip, which takes no keystroke and holds
// nothing up: later writes and a SIGTERM go on, and the text that never reached the file is
// kept in a recovery copy.
TEST(QuitRoutine, AFailedSaveHoldsNothingUpAndSigtermKeepsTheUnsavedText) {
    QTemporaryDir dir, data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QString path = test::writeFile(dir, "plan.tarlo.md", test::kFlowDoc);
    QString other = test::writeFile(dir, "other.tarlo.md", test::kFlowDoc);
    DocWindow window(path), second(other);
    window.show();
    QuitRoutine::shared().install();
    QuitRoutine::shared().addFlusher(flushDocumentWrites);
    ::chmod(path.toUtf8().constData(), 0444);
    const std::string moved = std::string(test::kFlowDoc) + "\nMoved.\n";
    window.content()->documentView()->buffer()->applyNamedChange(
        [&](const std::string&) { return std::optional(moved); }, "Move", [] { return false; }, nullptr);
    NoticeBar* notice = window.content()->documentView()->noticeBar();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !notice->text().isEmpty(); }, 5000));
    EXPECT_TRUE(notice->text().contains("the file is read-only. Your text is kept in "))
        << notice->text().toStdString();
    EXPECT_FALSE(QApplication::activeModalWidget());

    // With the notice shown, another document's write still lands.
    const std::string edited = std::string(test::kFlowDoc) + "\nEdited.\n";
    second.content()->documentView()->buffer()->applyNamedChange(
        [&](const std::string&) { return std::optional(edited); }, "Edit", [] { return false; }, nullptr);
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return contents(other) == edited; }, 5000));

    bool ended = false;
    QObject context; // the connection ends with the test
    QObject::connect(&QuitRoutine::shared(), &QuitRoutine::aboutToEnd, &context, [&] { ended = true; });
    QEventLoop loop;
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a hang fails below, not forever
    loop.exec();
    EXPECT_TRUE(ended);
    EXPECT_EQ(contents(path), test::kFlowDoc);
    QString recovered = QString::fromStdString(recoveredCopiesFolder());
    EXPECT_TRUE(recovered.startsWith(data.path()));
    QStringList kept = QDir(recovered).entryList({"*plan.tarlo.md"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(contents(recovered + "/" + kept[0]), moved);
}

// The last window closing ends the app: the text its failed save left goes to a copy, although
// the window is gone before the app's end.
TEST(QuitRoutine, ClosingTheLastWindowKeepsTheTextOfAFailedSave) {
    QTemporaryDir dir, data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QString path = test::writeFile(dir, "plan.tarlo.md", test::kFlowDoc);
    auto* window = new DocWindow(path);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QuitRoutine::shared().install();
    QuitRoutine::shared().addFlusher(flushDocumentWrites);
    ::chmod(path.toUtf8().constData(), 0444);
    const std::string moved = std::string(test::kFlowDoc) + "\nMoved.\n";
    window->content()->documentView()->buffer()->applyNamedChange(
        [&](const std::string&) { return std::optional(moved); }, "Move", [] { return false; }, nullptr);
    NoticeBar* notice = window->content()->documentView()->noticeBar();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !notice->text().isEmpty(); }, 5000));

    bool ended = false;
    QObject context; // the connection ends with the test
    QObject::connect(&QuitRoutine::shared(), &QuitRoutine::aboutToEnd, &context, [&] { ended = true; });
    QEventLoop loop;
    // As the last window closing does: the quit starts while the window goes.
    QTimer::singleShot(0, window, [window] {
        window->close();
        QuitRoutine::shared().requestQuit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a hang fails below, not forever
    loop.exec();
    EXPECT_TRUE(ended);
    EXPECT_EQ(contents(path), test::kFlowDoc);
    QString recovered = QString::fromStdString(recoveredCopiesFolder());
    QStringList kept = QDir(recovered).entryList({"*plan.tarlo.md"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(contents(recovered + "/" + kept[0]), moved);
}

} // namespace
} // namespace tarlo
