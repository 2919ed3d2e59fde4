/*
 * Saves two environment variables while its members are initialised, points them into a fresh
 * temporary directory, and puts the old values back on destruction.
 */
#pragma once
// A temporary HOME and XDG_DATA_HOME for one test, restored (and removed) afterwards.

#include <QSettings>
#include <QTemporaryDir>
#include <string>

struct TempHome {
    QTemporaryDir dir;
    QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME");
    TempHome() {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    }
    ~TempHome() {
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
    }
    // The argument is appended as it stands, so it needs its own leading slash.
    std::string path(const std::string& rest = "") const { return dir.path().toStdString() + rest; }
    QSettings settings() const { return QSettings(dir.path() + "/settings.ini", QSettings::IniFormat); }
};
