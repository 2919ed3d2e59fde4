// The launcher script and its installs.
#include "app/cli/CLIInstaller.h"
#include "../../support/Waiting.h"
#include "app/shell/CLIInstallPrompt.h"
#include "app/shell/Notices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

namespace tarlo {
namespace {

// An apostrophe cannot stand inside single quotes, so the path's quote is closed, an escaped
// apostrophe added and the quote opened again: it's becomes 'it'\''s'. Words named in the case
// pattern run the program in the foreground with its streams kept. The other branch starts it in a
// session of its own with all three streams on /dev/null.
TEST(LauncherScript, QuotesThePathAndHandsEverythingElseToTheApp) {
    std::string script = CLIInstaller::launcherScript("/opt/it's/tarlo");
    EXPECT_NE(script.find("\n    exec '/opt/it'\\''s/tarlo' \"$@\"\n"), std::string::npos) << script;
    EXPECT_TRUE(script.starts_with("#!/bin/sh\ncase \"${1:-}\" in\n  render|export-json|"));
    EXPECT_NE(script.find("|comment|perf-scroll)\n"), std::string::npos);
    EXPECT_NE(script.find("exec setsid -f '/opt/it'\\''s/tarlo' \"$@\" </dev/null >/dev/null 2>&1"),
              std::string::npos);
    EXPECT_TRUE(script.ends_with("esac"));
}

// Alone, the script opens the folder it is run in, but in the home folder (reached through a link
// too) or at "/" it opens the launcher: the program gets no argument, and no workspace of ~ is made.
TEST(LauncherScript, AloneOpensTheFolderButTheLauncherAtHome) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString record = dir.filePath("args");
    QString program = dir.filePath("tarlo");
    QFile fake(program);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(
        ("#!/bin/sh\necho \"$# $*\" > '" + record + ".part' && mv '" + record + ".part' '" + record + "'\n")
            .toUtf8());
    // Closing flushes the script and also lets it run: Linux refuses to execute a file that is
    // still open for writing.
    fake.close();
    ASSERT_TRUE(
        fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QString launcher = dir.filePath("launcher");
    QFile script(launcher);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QByteArray::fromStdString(CLIInstaller::launcherScript(program.toStdString())));
    script.close();
    QDir(dir.path()).mkpath("home/project");
    ASSERT_TRUE(QFile::link(dir.filePath("home"), dir.filePath("linked-home")));
    // The same link-free spelling is used for the cd and for the expected argument, so the result
    // does not depend on how the temporary folder is reached.
    const QString project = QFileInfo(dir.filePath("home/project")).canonicalFilePath();
    const struct {
        QString folder, home, expected;
    } cases[] = {
        {dir.filePath("home"), dir.filePath("home"), "0 "},
        {dir.filePath("home"), dir.filePath("linked-home"), "0 "},
        {"/", dir.filePath("home"), "0 "},
        {project, dir.filePath("home"), "1 " + project},
    };
    for (const auto& c : cases) {
        // Without this, the record of the case before would end the wait at once and be compared
        // with the wrong expectation.
        QFile::remove(record);
        // Running the launcher through sh means that it needs no execute permission here.
        std::string command = "cd '" + c.folder.toStdString() + "' && HOME='" + c.home.toStdString() +
                              "' sh '" + launcher.toStdString() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return QFileInfo::exists(record); }, 20000)) << command;
        QFile got(record);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(got.readAll()).trimmed(), c.expected.trimmed()) << command;
    }
}

// A path goes in double quotes unless it holds a dollar sign, backquote, double quote or
// backslash, which keep a meaning there. Such a path goes in single quotes, with apostrophes
// escaped as in the launcher script.
TEST(LauncherScript, PastedPathsQuoteWhatTheShellWouldExpand) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/tarlo", "\"/opt/tarlo\""},           {"/opt/my app/tarlo", "\"/opt/my app/tarlo\""},
        {"/opt/$HOME/tarlo", "'/opt/$HOME/tarlo'"}, {"/opt/a`b`/tarlo", "'/opt/a`b`/tarlo'"},
        {"/opt/a\"b/tarlo", "'/opt/a\"b/tarlo'"},   {"/opt/a\\b/it's", "'/opt/a\\b/it'\\''s'"},
    };
    for (const auto& [path, quoted] : cases) EXPECT_EQ(CLIInstaller::pasteQuote(path), quoted) << path;
}

TEST(LauncherInstall, FallsBackToPkexecWithAPrivateTemporaryFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid()) << dir.errorString().toStdString();
    QString fake = dir.filePath("pkexec");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 1\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8() + ":" + path);
    qputenv("TARLO_CLI_DIR", "/proc/no-such-folder/bin"); // not writable, not even for root

    QStringList recorded;
    bool privateFolder = false;
    // Replaces the privileged run and keeps its arguments: 1 to 5 are the install command and its
    // options, 6 the temporary source and 7 the destination. The folder's mode has to be read in
    // here, because the temporary copy is gone by the time the install returns. A missing argument
    // 6 reads as an empty string.
    setPrivilegedRunner([&](const QStringList& argv, QString&) {
        recorded = argv;
        struct stat st {};
        QString folder = QFileInfo(argv.value(6)).absolutePath();
        privateFolder = ::stat(folder.toUtf8().constData(), &st) == 0 && (st.st_mode & 0777) == 0700;
        // pkexec exits with 126 when the user dismisses its dialog, hence the "cancelled" wording
        // expected below.
        return 126;
    });
    QStringList alerts;
    setAlertPrompt([&](QWidget*, const QString& title, const QString& text) { alerts << title << text; });
    installWithAdminPrompt(nullptr);
    // The environment is put back ahead of the assertions, as a failing ASSERT leaves the test at
    // once.
    qputenv("PATH", path);
    qunsetenv("TARLO_CLI_DIR");

    ASSERT_EQ(recorded.size(), 8);
    EXPECT_EQ(recorded.mid(1, 5), (QStringList{"/usr/bin/install", "-m", "0755", "-T", "--"}));
    EXPECT_EQ(recorded[7], "/proc/no-such-folder/bin/tarlo");
    EXPECT_TRUE(privateFolder);
    EXPECT_FALSE(QFileInfo::exists(recorded[6])); // the temporary copy is gone
    // Title and text are appended separately, so two strings mean one alert.
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0], "Couldn’t install command line tool");
    EXPECT_TRUE(alerts[1].startsWith("Installation was cancelled.\n\nYou can install it manually:"))
        << alerts[1].toStdString();
}

// The per-user launcher goes into ~/.local/bin even before ~/.local exists; a folder made on
// the way is private; a path that cannot be a folder fails with the reason.
TEST(LauncherInstall, UserLauncherMakesMissingFoldersOrSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string home = dir.filePath("home").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home)));
    // Gives the permission bits, or -1 when the path does not exist, so a missing file cannot pass
    // for one with mode 0.
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };

    std::string launcher = home + "/.local/bin/tarlo";
    // An empty result means success; a failure carries its reason as text.
    EXPECT_EQ(CLIInstaller::writeUserLauncher("#!/bin/sh\n", launcher), std::nullopt);
    EXPECT_EQ(mode(home + "/.local"), 0700);
    EXPECT_EQ(mode(launcher), 0755);
    QFile written(QString::fromStdString(launcher));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "#!/bin/sh\n");

    // A file where a folder should be.
    QFile blocker(dir.filePath("blocked"));
    // An empty regular file is enough: no folder can be made beneath it, whoever runs the test.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::optional<std::string> why = CLIInstaller::writeUserLauncher(
        "#!/bin/sh\n", dir.filePath("blocked/.local/bin/tarlo").toStdString());
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("blocked/.local"), std::string::npos) << *why;
}

} // namespace
} // namespace tarlo
