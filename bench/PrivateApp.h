#pragma once
// The environment an app process starts in for a benchmark: its own home and runtime folder
// under root, offscreen, with no display or session bus of the machine's.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace tarlo::bench {

inline QProcessEnvironment privateAppEnvironment(const QTemporaryDir& root) {
    QDir(root.path()).mkpath("run");
    QFile::setPermissions(root.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* n : {"TARLO_TESTING", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(n);
    env.insert("HOME", root.path());
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

} // namespace tarlo::bench
