// Installing as a packager would: the build goes into a temporary prefix; a fresh process that
// sees that prefix's data finds the document type and the app for it, the desktop entry
// validates, and its Exec line starts the installed app on the document.
#include "../../support/Waiting.h"
#include "app/navigation/ApplicationRegistry.h"
#include "app/navigation/FileContextMenu.h"
#include "engine/text/Json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

#include <csignal>

namespace tarlo {
namespace {

// The install test's child: for each path in TARLO_MENU_PROBE (":"-separated), one line with
// the file's type, its ancestors and the file menu's titles. It runs in a process of its own so
// that the file types it sees are those of the prefix the parent installed.
class MenuProbe : public ::testing::Test {
  public:
    void TestBody() override {
        // Paths are joined with ':', so a path that itself held a colon would be split in two.
        // Empty pieces are dropped, so a stray separator adds no line.
        for (const QString& path : qEnvironmentVariable("TARLO_MENU_PROBE").split(u':', Qt::SkipEmptyParts)) {
            QMimeType type = QMimeDatabase().mimeTypeForFile(path);
            QMenu menu;
            addFileContextMenu(menu, path, systemApplicationRegistry());
            QStringList items;
            for (QAction* a : menu.actions()) {
                items << a->text();
                // Items of a submenu get two leading spaces, which lets the parent tell "Open
                // With" from what lies inside it without a nested format.
                if (a->menu())
                    for (QAction* inner : a->menu()->actions()) items << "  " + inner->text();
            }
            // Five tab-separated fields: the marker "probe", the file name, the type, its
            // ancestors joined with commas, the titles joined with '|'. The marker sets these
            // lines apart from what GoogleTest prints on the same output.
            std::cout << "probe\t" << QFileInfo(path).fileName().toStdString() << '\t'
                      << type.name().toStdString() << '\t' << type.allAncestors().join(',').toStdString()
                      << '\t' << items.join('|').toStdString() << std::endl;
        }
    }
};

// Runs during static initialisation, because a test has to be registered before the runner starts.
// In an ordinary run the variable is empty, so the probe doesn't exist there and can't print or
// fail. The flag itself is never read; it is only there to make the lambda run.
[[maybe_unused]] const bool probeRegistered = [] {
    if (qEnvironmentVariableIsEmpty("TARLO_MENU_PROBE")) return false;
    ::testing::RegisterTest("InstalledMenuProbe", "Print", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new MenuProbe; });
    return true;
}();

// The result of one finished process. An exit of -1 stands for a process that crashed or was
// killed, so a comparison with 0 covers those too.
struct Outcome {
    int exit = -1;
    QString out, err;
};

// Runs a program to its end and collects both outputs. The child gets exactly the given
// environment, which is what keeps it inside the test's temporary folders.
Outcome run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            int ms = 120000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // After a timeout the process is killed and waited for a second time, so that it has ended
    // before its status is read. A killed process doesn't count as a normal exit and is reported
    // as -1.
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Creates the folders above the file as well, and returns the path so that a call can initialise
// the variable that names the document. The file is closed when the function returns, so other
// processes see its whole text.
QString write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

TEST(DesktopInstall, FileManagersOpenDocumentsInTheInstalledApp) {
    // A machine without these desktop tools skips the test instead of failing it. Only
    // desktop-file-validate is started directly below.
    for (const char* tool : {"update-mime-database", "update-desktop-database", "desktop-file-validate"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString prefix = root.filePath("prefix");
    // One folder for each place the environment below points to, plus "docs" for the documents.
    // The prefix isn't among them: creating it is left to the install step.
    for (const char* sub : {"home", "config", "etc", "data", "run", "docs"}) QDir(root.path()).mkpath(sub);
    // The XDG base directory rules want the runtime folder to be accessible to its owner alone, so
    // the mode is set to 0700.
    QFile::setPermissions(root.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Starts from the real environment and takes out what would leak in from the session running
    // the test. DESTDIR, for one, would make CMake put the files below another root than the
    // prefix, and LC_ALL or LANGUAGE could change the language of titles and messages.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DESTDIR", "TARLO_TESTING", "TARLO_WINDOW", "DISPLAY", "WAYLAND_DISPLAY",
                             "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "LC_ALL", "LANGUAGE"})
        env.remove(name);
    env.insert("HOME", root.filePath("home"));
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", root.filePath("etc"));
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    // Lets Qt programs start without a display, since DISPLAY and WAYLAND_DISPLAY were removed
    // above.
    env.insert("QT_QPA_PLATFORM", "offscreen");

    // The install itself, using the CMake program and build folder that the build passes in as
    // macros. It is an ASSERT because nothing below means anything without the installed files.
    Outcome install = run(TARLO_CMAKE, {"--install", TARLO_BUILD_DIR, "--prefix", prefix}, env);
    ASSERT_EQ(install.exit, 0) << install.out.toStdString() << install.err.toStdString();
    for (const char* program : {"tarlo", "tarlo-app", "tarlo-draw", "tarlo-tool"})
        EXPECT_TRUE(QFileInfo(prefix + "/bin/" + program).isExecutable()) << program;
    const QString entry = prefix + "/share/applications/app.tarlo.desktop";
    for (const QString& installed : {entry, prefix + "/share/mime/packages/app.tarlo.xml",
                                     prefix + "/share/icons/hicolor/scalable/apps/app.tarlo.svg",
                                     prefix + "/share/icons/hicolor/48x48/apps/app.tarlo.png"})
        EXPECT_TRUE(QFileInfo(installed).isFile()) << installed.toStdString();
    // Nothing chooses defaults for the user.
    EXPECT_TRUE(QDir(prefix).entryList({"mimeapps.list"}, QDir::Files).isEmpty());
    // A default chosen during the install would be written to mimeapps.list in the user's
    // configuration folder, which XDG_CONFIG_HOME has placed here.
    EXPECT_FALSE(QFileInfo::exists(root.filePath("config/mimeapps.list")));

    Outcome valid = run("desktop-file-validate", {entry}, env);
    EXPECT_EQ(valid.exit, 0) << valid.out.toStdString() << valid.err.toStdString();
    // Docks group the app's windows (WM_CLASS "tarlo", the application name) with its entry.
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    // The file is split into lines so that the whole line has to match; a longer class name that
    // merely begins with "tarlo" wouldn't pass.
    EXPECT_TRUE(QString::fromUtf8(desktop.readAll()).split(u'\n').contains("StartupWMClass=tarlo"));

    // The installed data, as a file manager's process sees it.
    const QString notes = write(root.filePath("docs/notes.tarlo.md"), "# Notes\n\nPlain prose.\n");
    // The contrasting document: an ordinary Markdown name, which must keep its general type and
    // not be claimed by the app.
    const QString readme = write(root.filePath("docs/readme.md"), "# Readme\n");
    QProcessEnvironment probeEnv = env;
    // The installed prefix is searched first and /usr/share after it, so the new type is seen
    // together with the system's own types and applications.
    probeEnv.insert("XDG_DATA_DIRS", prefix + "/share:/usr/share");
    probeEnv.insert("TARLO_MENU_PROBE", notes + ":" + readme);
    probeEnv.insert("TARLO_TESTING", "1");
    // Starts this same test program again with only the probe selected. A new process is needed
    // because the type database and the application list depend on the environment it starts with.
    Outcome probe = run(QFileInfo("/proc/self/exe").canonicalFilePath(),
                        {"--gtest_filter=InstalledMenuProbe.*"}, probeEnv);
    ASSERT_EQ(probe.exit, 0) << probe.out.toStdString() << probe.err.toStdString();
    // Keyed by file name, field 1 of a probe line. For "readme.md" the value is the whole split
    // line, so index 2 is the type, 3 the ancestors and 4 the menu. Other output of the child is
    // passed over.
    std::map<QString, QStringList> lines;
    for (const QString& line : probe.out.split(u'\n'))
        if (line.startsWith("probe\t")) lines[line.section(u'\t', 1, 1)] = line.split(u'\t');
    // Guards the indexing below. A filter that selects no test can still exit with 0, and a
    // missing key would give an empty list, where n[2] is out of range.
    ASSERT_EQ(lines.size(), 2u) << probe.out.toStdString();
    const QStringList& n = lines["notes.tarlo.md"];
    EXPECT_EQ(n[2], "text/x-tarlo");
    EXPECT_TRUE(n[3].split(u',').contains("text/markdown")) << n[3].toStdString();
    // Only the beginning is compared, since applications from /usr/share may follow. The two
    // spaces before "Tarlo (default)" are the probe's mark for an item inside "Open With".
    EXPECT_TRUE(n[4].startsWith("Open in Tarlo|Open With|  Tarlo (default)|")) << n[4].toStdString();
    const QStringList& r = lines["readme.md"];
    EXPECT_EQ(r[2], "text/markdown");
    // The document type descends from text/markdown, but that must not work backwards: for plain
    // Markdown the app appears nowhere in the menu.
    EXPECT_FALSE(r[4].contains("Tarlo")) << r[4].toStdString();

    // The entry's Exec line, expanded for the document, starts the installed app on it.
    QString exec;
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    for (const QString& line : QString::fromUtf8(entryFile.readAll()).split(u'\n'))
        if (line.startsWith("Exec=")) exec = line.mid(5);
    // The expansion yields the program followed by the document's path. It is asserted in full
    // because the next step takes the first element off and starts it.
    QStringList argv = desktopExecArguments(exec, {notes});
    ASSERT_EQ(argv, (QStringList{prefix + "/bin/tarlo", notes}));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(root.filePath("docs"));
    // The arguments are passed by reference, so QProcess sees the list after takeFirst has removed
    // the program: {tarlo, notes} starts tarlo with just {notes}.
    app.start(argv.takeFirst(), argv);
    ASSERT_TRUE(app.waitForStarted());
    QString named;
    QElapsedTimer timer;
    timer.start();
    // The app needs time to open the document, so its state is asked for again and again, about
    // 100 ms apart, until it names a path or the time is up. The query uses the same environment
    // as the app, so both share the same home and runtime folders.
    while (timer.elapsed() < ::tarlo::testing::patientMs(20000)) {
        Outcome state = run(prefix + "/bin/tarlo", {"state"}, env, 10000);
        // A failed query isn't an error here: the app may simply not be ready to answer yet.
        if (state.exit == 0) {
            Json reply = readJson(state.out.toStdString());
            // A reply without a document, or with a path that isn't text, leaves the name empty
            // and the loop goes on.
            if (reply.contains("document") && reply["document"]["path"].is_string())
                named = QString::fromStdString(reply["document"]["path"].get<std::string>());
            if (!named.isEmpty()) break;
        }
        QThread::msleep(100);
    }
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link. If the loop ran out of time the name is empty and can't match.
    EXPECT_EQ(QFileInfo(named).canonicalFilePath(), QFileInfo(notes).canonicalFilePath());
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    // The app gets five seconds to end on SIGTERM and is then killed, so that it is gone before
    // the temporary folder it uses is deleted.
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished();
    }
}

} // namespace
} // namespace tarlo
