// Two starts of the app racing for the control socket: a real second process against this one.
#include "app/shell/ControlServer.h"
#include "../../support/Waiting.h"
#include "app/cli/ControlChannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarlo {
namespace {

// Whether the process has the file open.
bool holdsOpen(qint64 pid, const QString& file) {
    for (const QFileInfo& fd :
         QDir(QString("/proc/%1/fd").arg(pid)).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == file) return true;
    return false;
}

TEST(ControlServerStart, ASecondStartWaitsForTheFirstAndHandsOver) {
    QTemporaryDir root;
    for (const char* sub : {"home", "config", "run"}) QDir(root.path()).mkpath(sub);
    QString runtime = root.filePath("run");
    ::chmod(runtime.toUtf8().constData(), 0700);
    std::string socket = (runtime + "/app.tarlo.control").toStdString();
    QString doc = root.filePath("b.md");
    QFile f(doc);
    f.open(QIODevice::WriteOnly);
    f.write("# B\n");
    f.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"TARLO_TESTING", "TARLO_WINDOW", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
    env.insert("HOME", root.filePath("home"));
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess second;
    second.setProcessEnvironment(env);

    std::vector<std::string> requests;
    ControlServer server([&](const std::string& request) {
        requests.push_back(request);
        return std::string(R"({"ok":true})");
    });
    // This start pauses between its probe and its listen, the moment a racing start would slip
    // in; the other start begins then and reaches the lock before this one listens.
    bool reachedLock = false;
    ControlServer::setStartPause([&] {
        second.start(TARLO_BINARY, {doc});
        second.waitForStarted();
        QString lock = QString::fromStdString(ControlChannel::startLockPath(socket));
        QElapsedTimer clock;
        clock.start();
        while (!(reachedLock = holdsOpen(second.processId(), lock)) &&
               clock.elapsed() < ::tarlo::testing::patientMs(15000) && second.state() == QProcess::Running)
            QThread::msleep(10);
    });
    ASSERT_TRUE(server.start(socket));
    ControlServer::setStartPause(nullptr);
    EXPECT_TRUE(reachedLock);

    // Once it may go on it finds this instance and hands its file over instead of listening.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 15000))
        << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("\"cmd\":\"open\""), std::string::npos) << requests[0];
    EXPECT_EQ(ControlChannel::connectTo(socket).result, ControlChannel::ConnectResult::connected);
}

} // namespace
} // namespace tarlo
