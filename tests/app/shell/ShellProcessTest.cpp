// The real `tarlo` driven from outside: a temporary HOME, config and runtime folder, real
// sockets and signals, offscreen, without TARLO_TESTING.
#include "app/cli/ControlChannel.h"
#include "app/shell/ControlServer.h"
#include "engine/text/Json.h"

#include "../../support/RealApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {
namespace {

using testing::RealApp;
using testing::Result;

// With no app started the client has to fail by itself: exit code 1, the reason on stderr and
// nothing on stdout, so a script reading stdout never takes an error for a reply.
TEST_F(RealApp, ClientWithoutAnApp) {
    Result state = run({"state"});
    EXPECT_EQ(state.exit, 1);
    EXPECT_EQ(state.err, "tarlo: Tarlo isn't running (no control port). Open the app and try again.\n");
    EXPECT_EQ(state.out, "");
    // The missing argument is reported here and not the missing app, so the client checks its
    // arguments before it looks for a socket. Asking with -h prints the same usage on stdout with
    // exit code 0.
    Result focus = run({"focus"});
    EXPECT_EQ(focus.exit, 1);
    EXPECT_EQ(focus.err,
              "tarlo: usage:\n  tarlo focus <nodeId|groupId> [--zoom N] [--no-pulse]  centre on a node or "
              "group and pulse a highlight\n");
    Result help = run({"focus", "-h"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_EQ(help.out,
              "tarlo focus <nodeId|groupId> [--zoom N] [--no-pulse]  centre on a node or group and pulse a "
              "highlight\n");
}

TEST_F(RealApp, OneInstanceAnswersOverItsSocket) {
    QProcess* app = start({a});
    Result second = run({b});
    EXPECT_EQ(second.exit, 0) << second.err;
    // Well under the 5 s connection limit even on a loaded test machine: a hand-off never waits it out.
    EXPECT_LT(second.ms, 3000);
    // The hand-off may return before the window has changed, so the state is polled until it names
    // b.
    EXPECT_TRUE(waitFor([&] { return readJson(ask(R"({"cmd":"state"})"))["document"]["name"] == "b"; }));

    EXPECT_EQ(readJson(ask("xyz"))["error"], "malformed request");
    EXPECT_EQ(readJson(ask(R"({"cmd":"bogus"})"))["error"], "unknown command 'bogus'");
    // The request is well-formed JSON with a known command, and its argument alone is 70 * 1024 =
    // 71680 bytes, so its size is the only reason left to refuse it.
    std::string big = R"({"cmd":"goto","arg":")" + std::string(70 * 1024, 'x') + "\"}";
    EXPECT_EQ(readJson(ask(big))["error"], "request too large");

    // Each document was opened loose, so a names the other by its path.
    Result gotoA = run({"goto", a});
    EXPECT_EQ(gotoA.exit, 0) << gotoA.err;
    Json switched = readJson(gotoA.out);
    EXPECT_EQ(switched["switched"], "a");
    Result state = run({"state"});
    EXPECT_EQ(state.exit, 0) << state.err;
    Json s = readJson(state.out);
    EXPECT_EQ(s["document"]["title"], "Plan A");
    ASSERT_EQ(s["diagrams"].size(), 1u);
    EXPECT_EQ(s["diagrams"][0]["nodes"][0]["id"], "parse");
    EXPECT_LT(state.ms, 3000);

    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(testing::patientMs(5000)));
    // A process killed by an uncaught SIGTERM would show as CrashExit. NormalExit with code 0
    // means that the app caught the signal and quit in order.
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
}

TEST_F(RealApp, SocketIsTheUsersAlone) {
    start({a});
    struct stat st {};
    ASSERT_EQ(::stat(socket().c_str(), &st), 0);
    // 077 keeps the group and other bits only: a mode of 0600 gives 0, while 0660 would give 060
    // and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);
    QString setpriv = QStandardPaths::findExecutable("setpriv"), python = "/usr/bin/python3";
    // Only root can start a process under another uid. The mode check above has already run when
    // the rest is skipped.
    if (::getuid() != 0 || setpriv.isEmpty() || !QFileInfo(python).isExecutable())
        GTEST_SKIP() << "needs root, setpriv and python3";
    // Even with the folder and socket opened to everyone, the peer's uid is checked.
    ::chmod(root.path().toUtf8().constData(), 0755);
    ::chmod(runtime().toUtf8().constData(), 0777);
    ::chmod(socket().c_str(), 0777);
    // The connect stands outside Python's try, so a connection refused by file permissions ends in
    // a traceback and an empty stdout, which fails the check. b'' is printed only after a
    // successful connect, when the app closes the connection, resets it or stays silent for 5 s.
    QProcess nobody;
    nobody.start(
        setpriv,
        {"--reuid=65534", "--regid=65534", "--clear-groups", python, "-c",
         "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.settimeout(5)\ns.connect(sys.argv[1])\ntry:\n"
         " s.sendall(b'{\"cmd\":\"state\"}\\n')\n r=s.recv(100)\nexcept OSError:\n r=b''\nprint(repr(r))",
         QString::fromStdString(socket())});
    ASSERT_TRUE(nobody.waitForFinished(10000));
    EXPECT_EQ(nobody.readAllStandardOutput().trimmed(), "b''") << nobody.readAllStandardError().toStdString();
    // The owner is still answered after the foreign client was turned away.
    EXPECT_NE(ask(R"({"cmd":"state"})"), "");
}

TEST_F(RealApp, NextStartTakesTheNameAfterAKill) {
    QProcess* first = start({a});
    // QProcess::kill sends SIGKILL, which the app can't catch, so it has no chance to remove its
    // socket file.
    first->kill();
    first->waitForFinished(5000);
    // Without the leftover file the rest would test an ordinary first start, hence the assertion.
    ASSERT_TRUE(QFile::exists(QString::fromStdString(socket())));
    EXPECT_EQ(ask(R"({"cmd":"state"})"), "");
    start({b});
    EXPECT_EQ(readJson(ask(R"({"cmd":"state"})"))["document"]["name"], "b");
}

// Connections the app is done with: refused, hung up or never connected.
size_t hungUp(const std::vector<ControlChannel::Connection>& flood) {
    // A poll with timeout 0 only samples the present state, so callers repeat this until enough
    // connections are gone. POLLRDHUP has to be requested in events, while POLLHUP and POLLERR are
    // reported unasked.
    std::vector<pollfd> fds;
    for (const ControlChannel::Connection& c : flood) fds.push_back({c.fd, POLLRDHUP, 0});
    ::poll(fds.data(), fds.size(), 0);
    return static_cast<size_t>(std::count_if(fds.begin(), fds.end(), [](const pollfd& p) {
        // poll skips negative descriptors and leaves their revents at 0, so a connection that
        // never came about has to be counted by its fd.
        return p.fd < 0 || (p.revents & (POLLHUP | POLLRDHUP | POLLERR));
    }));
}

// Open-file limits as a desktop sets them; the app lifts its soft limit to the hard one.
TEST_F(RealApp, AFloodOfConnectionsNeverLosesTheInstance) {
    // Static storage lets the captureless lambda passed to start read the limit. It is set anew
    // before each start.
    static rlimit lowered{};
    struct Case {
        const char* name;
        rlimit limit;
        rlim_t expectedSoft;
    };
    // Each rlimit is the soft limit, then the hard one. From {256, 4096} the app can lift itself
    // to 4096; from {192, 192} there is nothing to gain and it stays at 192.
    const Case cases[] = {
        {"soft limit below the hard one", {256, 4096}, 4096},
        {"hard limit low as well", {192, 192}, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lowered = c.limit;
        QProcess* app = start({a}, env, [] { ::setrlimit(RLIMIT_NOFILE, &lowered); });
        // An answer shows that start-up is far enough along for the raised limit to be read from
        // /proc.
        ASSERT_TRUE(waitFor([&] { return ask(R"({"cmd":"state"})").find("\"ok\"") != std::string::npos; }));
        QFile limits(QString("/proc/%1/limits").arg(app->processId()));
        ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
        QByteArray line;
        for (const QByteArray& l : limits.readAll().split('\n'))
            if (l.startsWith("Max open files")) line = l;
        // The line reads "Max open files", then the soft limit, the hard limit and the unit. Split
        // at single spaces, the words take indexes 0 to 2 and the soft limit index 3.
        EXPECT_EQ(line.simplified().split(' ').value(3).toULongLong(), c.expectedSoft) << line.toStdString();

        // Far more connections than descriptors, all held open at once.
        std::vector<ControlChannel::Connection> flood;
        for (int i = 0; i < 600; ++i) flood.push_back(ControlChannel::connectTo(socket()));
        // Held until the app has been through them all: all but the few it serves are refused.
        EXPECT_TRUE(waitFor([&] { return hungUp(flood) + ControlServer::kMaxConnections >= flood.size(); }))
            << hungUp(flood);
        flood.clear();
        Result state;
        // The app may need a moment to notice that the flood is gone, so the client is run again
        // until it succeeds. The last result is kept for the failure message.
        EXPECT_TRUE(waitFor([&] { return (state = run({"state"})).exit == 0; }, 8000)) << state.err;
        Result second = run({b});
        EXPECT_EQ(second.exit, 0) << second.err;
        EXPECT_TRUE(waitFor([&] { return readJson(ask(R"({"cmd":"state"})"))["document"]["name"] == "b"; }));
        ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
        // The app has to be gone before the next case, or the next start would hand its file to
        // this one and never run under its own limits.
        ASSERT_TRUE(app->waitForFinished(testing::patientMs(5000)));
    }
}

TEST_F(RealApp, ARuntimeFolderOthersCanEnterGetsAPrivateSubfolder) {
    // With 0755 other users can enter the runtime folder, so the app may not put its socket there
    // directly.
    ASSERT_EQ(::chmod(runtime().toUtf8().constData(), 0755), 0);
    start({a}, env);
    EXPECT_TRUE(waitFor([&] { return run({"state"}).exit == 0; }));
    QString sub = runtime() + QString("/tarlo-%1").arg(::getuid());
    struct stat st {};
    ASSERT_EQ(::stat(sub.toUtf8().constData(), &st), 0);
    // All nine permission bits are compared, so a subfolder that is too strict for its owner fails
    // as well as one that is too open.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFile::exists(sub + "/app.tarlo.control"));
    // A second start hands over to this one through the subfolder.
    Result second = run({b});
    EXPECT_EQ(second.exit, 0) << second.err;
    EXPECT_TRUE(waitFor([&] {
        Result state = run({"state"});
        // The exit code is tested first, so the output of a failed try is never parsed.
        return state.exit == 0 && readJson(state.out)["document"]["name"] == "b";
    }));
}

TEST_F(RealApp, ARuntimeFolderOfAnotherUserIsNamedOnce) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
    ASSERT_EQ(::chown(runtime().toUtf8().constData(), 65534, 65534), 0);
    QProcess* app = start({a}, env);
    // False means that the app is still running after two seconds: without a usable runtime folder
    // it gives up its control socket, not the whole start. The client below therefore finds
    // nothing to talk to.
    EXPECT_FALSE(app->waitForFinished(2000));
    Result state = run({"state"});
    EXPECT_EQ(state.exit, 1);
    app->terminate();
    ASSERT_TRUE(app->waitForFinished(testing::patientMs(5000)));
    QString err = app->readAllStandardError();
    // Stderr is read after the exit, so the count covers the whole run and a message repeated at
    // quit would show.
    EXPECT_EQ(err.count("belongs to another user"), 1) << err.toStdString();
}

TEST_F(RealApp, AnUnusableSettingsFileIsSetAside) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        const char* why;
    };
    // 6 << 20 is 6291456 bytes, well over the 4 MB named in the message. Opening a FIFO for
    // reading blocks until a writer comes, so an app that simply opened its settings would hang.
    const Case cases[] = {
        {"oversized junk",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(6 << 20, '\x01'));
         },
         "larger than 4 MB"},
        {"a FIFO", [](const QString& p) { ::mkfifo(p.toUtf8().constData(), 0600); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString settings = root.filePath("config/tarlo/tarlo.conf");
        QDir().mkpath(QFileInfo(settings).absolutePath());
        QFile::remove(settings);
        // A file set aside in the previous case would satisfy the existence check below without
        // the app doing anything.
        QFile::remove(settings + ".unreadable");
        c.make(settings);
        QElapsedTimer clock;
        clock.start();
        QProcess* app = start({a});
        // This bound catches a start that is held up by the FIFO or by reading the junk.
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_TRUE(QFileInfo::exists(settings + ".unreadable"));
        app->terminate();
        ASSERT_TRUE(app->waitForFinished(testing::patientMs(5000)));
        EXPECT_TRUE(QString(app->readAllStandardError()).contains(c.why));
    }
}

TEST_F(RealApp, TestRunIgnoresToolWords) {
    // The local name hides the testing namespace only until the end of this test; the qualified
    // call below still finds the namespace, because a name before :: is looked up among scopes and
    // types alone.
    QProcessEnvironment testing = env;
    testing.insert("TARLO_TESTING", "1");
    QProcess* app = start({"render", a}, testing);
    // It catches SIGTERM once its quit routine is installed; a stop sent sooner would kill it.
    auto catchesTerm = [&] {
        QFile status(QString("/proc/%1/status").arg(app->processId()));
        if (!status.open(QIODevice::ReadOnly)) return false;
        // SigCgt is a hexadecimal mask of the caught signals in which signal n has bit n - 1.
        // SIGTERM is 15, so bit 14 (0x4000) is tested. mid(7) drops the "SigCgt:" label.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        return false;
    };
    ASSERT_TRUE(waitFor(catchesTerm));
    EXPECT_FALSE(app->waitForFinished(1500)); // the launcher is open
    // With "render" taken as a command there would be an assets folder and an early exit. Neither
    // happens, and a test run opens no control socket either.
    EXPECT_FALSE(QDir(root.filePath("docs/assets")).exists());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(socket())));
    app->terminate();
    EXPECT_TRUE(app->waitForFinished(testing::patientMs(5000)));
    EXPECT_EQ(app->exitCode(), 0);
}

TEST_F(RealApp, InstallCliTwice) {
    QProcessEnvironment into = env;
    // The launcher goes to the temporary folder, so the test leaves the user's own command folder
    // alone.
    into.insert("TARLO_CLI_DIR", root.filePath("bin"));
    QString launcher = root.filePath("bin/tarlo");
    Result first = run({"install-cli"}, into);
    EXPECT_EQ(first.exit, 0) << first.err;
    EXPECT_EQ(first.out, "installed " + launcher.toStdString() + "\n");
    EXPECT_TRUE(QFileInfo(launcher).isExecutable());
    Result second = run({"install-cli"}, into);
    // The second run recognises its own earlier file and says so in place of "installed".
    EXPECT_EQ(second.out, launcher.toStdString() + " is already installed and up to date\n");
    Result extra = run({"install-cli", "x"}, into);
    EXPECT_EQ(extra.exit, 1);
    EXPECT_EQ(extra.err, "tarlo: unknown option x — install-cli takes no arguments\n");
}

// Without a display a first word that names no file can only be a mistyped command.
TEST_F(RealApp, UnknownWordWithoutADisplaySaysSo) {
    QProcessEnvironment bare = env;
    // The fixture's environment names a Qt platform. Without it the client has no display to open
    // a window on and has to explain the word itself.
    bare.remove("QT_QPA_PLATFORM");
    Result r = run({"Render", "doc"}, bare);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "tarlo: no such file or command 'Render'; did you mean 'render'?\n");
    EXPECT_EQ(r.out, "");
}

// perf-scroll shows the column for its run, then the view the window had: here the canvas.
TEST_F(RealApp, PerfScrollRestoresTheViewItFound) {
    // 300 paragraphs make the document far taller than a window, so there is something to scroll.
    std::string text = "# Long\n\n";
    for (int i = 0; i < 300; ++i)
        text += "A paragraph of prose to scroll past, number " + std::to_string(i) + ".\n\n";
    QString doc = write("long.tarlo.md", text);
    start({doc});
    auto state = [&] { return readJson(ask(R"({"cmd":"state"})")); };
    ASSERT_TRUE(waitFor([&] { return state()["document"]["name"] == "long"; }));
    EXPECT_EQ(state()["documentScroll"]["ready"], false); // the canvas: no column
    Result r = run({"perf-scroll", "--duration", "0.3"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // The measurement is read from the app's state, which may follow the command's own exit, so it
    // is polled.
    ASSERT_TRUE(waitFor([&] { return !state()["documentScroll"]["latestPerformance"].is_null(); }))
        << writeJson(state());
    EXPECT_TRUE(waitFor([&] { return state()["documentScroll"]["ready"] == false; })) << writeJson(state());
}

// goto on a file no window covers opens a workspace around its repository, once; a SIGTERM keeps
// the open workspaces, and the next start reopens them.
TEST_F(RealApp, GotoOpensAWorkspaceOnceAndTheNextStartRestoresIt) {
    // Both repositories lie outside the folder of the window that is open.
    QDir away(root.filePath("away"));
    // The .git folders mark where each repository begins. The workspace should be named after that
    // folder, "repo", and not after "docs", which holds the file.
    for (const char* repo : {"repo/.git", "repo/docs", "other/.git"}) away.mkpath(repo);
    auto put = [&](const QString& name) {
        QFile f(away.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("# Doc\n");
        return f.fileName();
    };
    QString fresh = put("repo/docs/new.md");
    QString second = put("other/x.tarlo.md");
    QProcess* app = start({a});
    auto records = [&] {
        return QDir(root.filePath("data/tarlo/Projects"))
            .entryList({"*.tarloproject.json"}, QDir::Files)
            .size();
    };

    Result opened = run({"goto", fresh});
    ASSERT_EQ(opened.exit, 0) << opened.err;
    Json reply = readJson(opened.out);
    EXPECT_EQ(reply["opened"], "repo");
    // The reply carries the path with links resolved, so the expected one is made canonical too;
    // the temporary folder may itself lie behind a link.
    EXPECT_EQ(reply["path"], QFileInfo(fresh).canonicalFilePath().toStdString());
    const auto afterFirst = records(); // with the library's first, migrated record
    Json again;
    // The workspace's window may still be coming up when the first goto returns, so goto is
    // repeated until it reports a switch.
    ASSERT_TRUE(waitFor([&] {
        again = readJson(run({"goto", fresh}).out);
        return again.contains("switched");
    })) << writeJson(again);
    EXPECT_EQ(again["switched"], "new");
    EXPECT_EQ(records(), afterFirst) << "the workspace is reused";
    Result other = run({"goto", second});
    EXPECT_EQ(readJson(other.out)["opened"], "other") << other.out << other.err;

    // With the workspace of the document the app was started on.
    QSettings settings(root.filePath("config/tarlo/tarlo.conf"), QSettings::IniFormat);
    // The app writes this file from another process, and sync rereads it. The three entries are
    // the workspace of document a, "repo" and "other".
    ASSERT_TRUE(waitFor([&] {
        settings.sync();
        return settings.value("tarlo.openWorkspaces").toStringList().size() == 3;
    }));
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(testing::patientMs(5000)));
    settings.sync();
    // Quitting closes the windows too, and that must not be recorded as the user closing the
    // workspaces.
    EXPECT_EQ(settings.value("tarlo.openWorkspaces").toStringList().size(), 3) << "kept through the quit";

    start({});
    EXPECT_TRUE(waitFor([&] { return readJson(ask(R"({"cmd":"state"})"))["ok"] == true; }))
        << "a restored workspace window answers";
}

// `tarlo myproj`, quit, `tarlo`: the folder's workspace is recorded, and the next start reopens
// it and shows its document.
TEST_F(RealApp, AFolderFromTheCommandLineComesBackAtTheNextStart) {
    QProcess* app = start({root.filePath("docs")});
    QSettings settings(root.filePath("config/tarlo/tarlo.conf"), QSettings::IniFormat);
    ASSERT_TRUE(waitFor([&] {
        settings.sync();
        return settings.value("tarlo.openWorkspaces").toStringList().size() == 1;
    }));
    // The settings hold only ids. Each id is the base name of the project record that stores the
    // workspace's name and folders.
    QString id = settings.value("tarlo.openWorkspaces").toStringList().front();
    QFile record(root.filePath("data/tarlo/Projects/" + id + ".tarloproject.json"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    Json saved = readJson(record.readAll().toStdString());
    EXPECT_EQ(saved["name"], "docs");
    EXPECT_EQ(saved["folders"],
              Json::array({QFileInfo(root.filePath("docs")).canonicalFilePath().toStdString()}));
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(testing::patientMs(5000)));

    // No argument is passed, so the document can only come from the recorded workspace.
    start({});
    EXPECT_TRUE(waitFor([&] { return readJson(ask(R"({"cmd":"state"})"))["document"]["name"] == "a"; }))
        << "the restored workspace shows its first document";
}

} // namespace
} // namespace tarlo
