/*
 * Runs one test body in two roles, in two processes. The parent saves a list of open workspaces to
 * a settings file in a temporary home, then starts its own executable again with environment
 * variables that select the child role. The child prints the ids it would restore and kills
 * itself; the parent checks that output, then acts as the next start on the same file.
 */
#include "TempHome.h"
#include "app/workspace/TarloProject.h"
#include "app/workspace/WorkspaceSession.h"

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tarlo;

// Run as a child process, this test restores and then dies by SIGKILL, as a crash right after
// reopening windows would; run normally, it drives that child and starts again after it.
TEST(WorkspaceSession, ARunKilledSoonAfterRestoringRestoresNothingNext) {
    if (qEnvironmentVariableIsSet("TARLO_SESSION_CHILD")) {
        QSettings settings(qEnvironmentVariable("TARLO_SESSION_CHILD"), QSettings::IniFormat);
        WorkspaceSession session(settings);
        std::vector<TarloProject> projects;
        for (const QString& id : qEnvironmentVariable("TARLO_SESSION_IDS").split(',')) {
            projects.push_back(TarloProject::make("w", {}));
            // make() has already given the project an id, so it is replaced by the parent's id to
            // match the saved list.
            projects.back().id = id.toStdString();
        }
        for (const std::string& id : session.idsToRestore(projects)) std::printf("%s\n", id.c_str());
        // SIGKILL skips the normal flush at exit, so ids still in the stdout buffer would never
        // reach the parent.
        std::fflush(stdout);
        std::raise(SIGKILL);
    }
    TempHome home;
    std::string a = TarloProject::make("A", {}).id, b = TarloProject::make("B", {}).id;
    std::string deleted = TarloProject::make("C", {}).id;
    // The temporary QSettings is destroyed at the end of this statement, which writes the list to
    // disk before the child reads it.
    home.settings().setValue("tarlo.openWorkspaces",
                             QStringList{QString::fromStdString(b), "junk", QString::fromStdString(a),
                                         QString::fromStdString(deleted)});
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARLO_SESSION_CHILD", home.dir.path() + "/settings.ini");
    // The ids go over as a,b while the saved list has b before a, so the output shows which order
    // wins.
    env.insert("TARLO_SESSION_IDS", QString::fromStdString(a + "," + b));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=WorkspaceSession.ARunKilledSoonAfterRestoringRestoresNothingNext"});
    ASSERT_TRUE(child.waitForFinished(30'000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    std::string restored = child.readAllStandardOutput().toStdString();
    EXPECT_NE(restored.find("\n" + b + "\n" + a + "\n"), std::string::npos) << restored;
    EXPECT_EQ(restored.find(deleted), std::string::npos);

    QSettings settings = home.settings();
    EXPECT_TRUE(settings.value("tarlo.restoreUnsettled").toBool()) << "the guard outlived the killed run";
    WorkspaceSession next(settings);
    TarloProject pa = TarloProject::make("A", {}), pb = TarloProject::make("B", {});
    pa.id = a;
    pb.id = b;
    EXPECT_TRUE(next.idsToRestore({pa, pb}).empty());
    EXPECT_FALSE(home.settings().contains("tarlo.restoreUnsettled"));
}
