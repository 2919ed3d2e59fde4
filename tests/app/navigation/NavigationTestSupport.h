#pragma once
// What the launcher and welcome tests share: a library in a temporary folder, services that
// record, and an executable file standing for the installed command-line tool.

#include "app/navigation/LauncherServices.h"
#include "app/workspace/ProjectLibrary.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace tarlo::test {

// A library whose records live in dir/projects, starting empty.
struct TemporaryLibrary {
    explicit TemporaryLibrary(const QTemporaryDir& dir)
        : settings(dir.filePath("library.ini"), QSettings::IniFormat) {
        settings.setValue("tarlo.projectsDirectory", dir.filePath("projects"));
        library = std::make_unique<ProjectLibrary>(settings);
        // A library that finds no record migrates the old settings into one: not wanted here.
        while (!library->projects().empty()) library->remove(library->projects().front().id);
    }
    QSettings settings;
    std::unique_ptr<ProjectLibrary> library;
};

// Records what the launcher asks of the app.
struct RecordingServices {
    std::vector<std::string> opened, openedNew;
    std::vector<QUrl> urls;
    QStringList alerts;
    int installs = 0;
    std::function<void()> onInstall; // what the install does on disk
    std::string repository;
    QUrl docs{"https://docs.example/"}, feedback{"https://docs.example/feedback"};

    LauncherServices services() {
        LauncherServices s;
        s.openWorkspace = [this](const std::string& id) { opened.push_back(id); };
        s.openNewWorkspace = [this](const std::string& id) { openedNew.push_back(id); };
        s.installCLI = [this](QWidget*) {
            ++installs;
            if (onInstall) onInstall();
        };
        s.openURL = [this](QWidget*, const QUrl& url) { urls.push_back(url); };
        s.alert = [this](QWidget*, const QString& title, const QString&) { alerts << title; };
        s.docsURL = docs;
        s.feedbackURL = feedback;
        s.skillsRepository = repository;
        return s;
    }
};

// Points the system-wide launcher's path at dir/bin/tarlo and the home folder (where the per-user
// launcher lives, .local/bin/tarlo) at dir/home for one test.
struct LauncherFolder {
    explicit LauncherFolder(const QTemporaryDir& dir)
        : folder(dir.filePath("bin")), home(dir.filePath("home")), savedHome(qgetenv("HOME")) {
        QDir().mkpath(folder);
        QDir().mkpath(home);
        qputenv("TARLO_CLI_DIR", folder.toUtf8());
        qputenv("HOME", home.toUtf8());
    }
    ~LauncherFolder() {
        qunsetenv("TARLO_CLI_DIR");
        qputenv("HOME", savedHome);
    }
    // Writes the system-wide launcher with or without the executable bits.
    void install(bool executable = true) const { write(folder + "/tarlo", executable); }
    // Writes the per-user launcher, as the app's first start does.
    QString installForUser() const {
        QDir().mkpath(home + "/.local/bin");
        write(home + "/.local/bin/tarlo", true);
        return home + "/.local/bin/tarlo";
    }
    static void write(const QString& path, bool executable) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    : QFile::ReadOwner | QFile::WriteOwner);
    }
    QString folder, home;
    QByteArray savedHome;
};

} // namespace tarlo::test
