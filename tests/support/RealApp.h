/*
 * Gives each test a private home and runs the built program in it as separate processes. SetUp
 * creates the folders, the environment and two documents; run then executes a command to its end,
 * while start leaves an app running that ask can reach through its control socket. Both use the
 * same environment unless a test passes another, which is how commands and app share one runtime
 * folder. TearDown kills whatever start left behind.
 */
#pragma once
// The real `tarlo` driven from outside, as a user would: a temporary HOME, config and runtime
// folder, offscreen, without TARLO_TESTING; the apps a test starts are killed when it ends.

#include "Waiting.h"
#include "app/cli/ControlChannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarlo::testing {

struct Result {
    int exit = -1;
    std::string out, err;
    qint64 ms = 0;
};

class RealApp : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* sub : {"home", "config", "data", "run", "docs"}) QDir(root.path()).mkpath(sub);
        // The XDG rules require the runtime folder to be accessible to its owner alone.
        QFile::setPermissions(runtime(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        // Dropped from the inherited environment so the child doesn't get the display or session
        // bus of whoever runs the tests.
        for (const char* name :
             {"TARLO_TESTING", "TARLO_WINDOW", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(name);
        env.insert("HOME", root.filePath("home"));
        env.insert("XDG_CONFIG_HOME", root.filePath("config"));
        env.insert("XDG_DATA_HOME", root.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        a = write("a.tarlo.md",
                  "---\ntitle: Plan A\n---\n```mermaid\nflowchart LR\nparse[Parse] --> draw[Draw]\n```\n");
        b = write("b.md", "# B\n\n```mermaid\nflowchart TD\nx[Start] --> y[End]\n```\n");
    }
    void TearDown() override {
        for (auto& p : apps)
            if (p->state() != QProcess::NotRunning) {
                // Waiting after the kill lets the process end before the temporary folder is
                // deleted.
                p->kill();
                p->waitForFinished(5000);
            }
    }

    QString runtime() const { return root.filePath("run"); }
    std::string socket() const { return (runtime() + "/app.tarlo.control").toStdString(); }
    QString write(const QString& name, const std::string& text) {
        QFile f(root.filePath("docs/" + name));
        f.open(QIODevice::WriteOnly);
        f.write(text.data(), static_cast<qint64>(text.size()));
        return f.fileName();
    }

    // Blocks until the command ends or the limit passes; the measured time includes starting the
    // process.
    Result run(const QStringList& args, const QProcessEnvironment& environment) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.setWorkingDirectory(root.filePath("docs"));
        QElapsedTimer timer;
        timer.start();
        p.start(TARLO_BINARY, args);
        p.waitForFinished(patientMs(15000));
        // A crash gives -1, which keeps it apart from an ordinary exit code.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString(),
                timer.elapsed()};
    }
    Result run(const QStringList& args) { return run(args, env); }

    // Starts the app and waits until its control socket answers.
    QProcess* start(const QStringList& args, const QProcessEnvironment& environment,
                    std::function<void()> inChild = {}) {
        // Stored before it starts so TearDown can find it, and held by pointer so the returned
        // address survives growth of the vector.
        apps.push_back(std::make_unique<QProcess>());
        QProcess* p = apps.back().get();
        // Runs in the child between fork and exec, so it must be set before start.
        if (inChild) p->setChildProcessModifier(inChild);
        p->setProcessEnvironment(environment);
        p->setWorkingDirectory(root.filePath("docs"));
        p->start(TARLO_BINARY, args);
        // Waits only for the process to be launched; the overload below also polls the socket.
        p->waitForStarted();
        return p;
    }
    QProcess* start(const QStringList& args) {
        QProcess* p = start(args, env);
        EXPECT_TRUE(waitFor([&] { return ask(R"({"cmd":"state"})").find("\"ok\"") != std::string::npos; }))
            << "the app never answered";
        return p;
    }

    // One raw request line; the reply line, or "" when none came.
    std::string ask(const std::string& line) {
        ControlChannel::Connection c = ControlChannel::connectTo(socket());
        std::string why;
        return ControlChannel::exchange(c, line, why).value_or("");
    }

    // Checks before the first sleep, so a condition that already holds costs no delay. The sleep
    // runs no Qt event loop, so the condition must look for itself.
    static bool waitFor(const std::function<bool()>& ready, int ms = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (!ready()) {
            if (timer.elapsed() > testing::patientMs(ms)) return false;
            QThread::msleep(30);
        }
        return true;
    }

    // Declared before apps, so it is destroyed after them.
    QTemporaryDir root;
    QProcessEnvironment env;
    QString a, b;
    std::vector<std::unique_ptr<QProcess>> apps;
};

} // namespace tarlo::testing
