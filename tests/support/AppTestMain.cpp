// Test entry for app tests: a QApplication on the offscreen platform, so painting and fonts work,
// and a home of its own, so no test reads or writes the user's settings, workspaces or caches.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TARLO_TESTING", "1");
    QTemporaryDir home(QDir::tempPath() + "/tarlo-test-home-XXXXXX");
    if (!home.isValid()) return 2;
    const QString root = home.path();
    for (const char* dir : {"config", "data", "cache", "state", "run"}) QDir(root).mkpath(dir);
    QFile::setPermissions(root + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    qputenv("XDG_STATE_HOME", (root + "/state").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/run").toUtf8());
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
