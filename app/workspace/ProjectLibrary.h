#pragma once
// Every workspace record, one file each in the projects folder; read once at creation,
// written on every save. Main thread only; failures are silent.

#include "app/workspace/TarloProject.h"

#include <QObject>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace tarlo {

class ProjectLibrary final : public QObject {
    Q_OBJECT
  public:
    // Loads the folder; when it holds no record, migrates the old single-workspace settings, if
    // there are any.
    explicit ProjectLibrary(QSettings& settings, QObject* parent = nullptr);

    // "tarlo.projectsDirectory" when set, else the default.
    static std::string projectsDirectory(const QSettings& settings);
    static std::string defaultProjectsDirectory();
    // Newest first by last use, stably.
    static void sortProjects(std::vector<TarloProject>& projects);

    const std::vector<TarloProject>& projects() const { return projects_; }
    const std::string& directory() const { return directory_; }

    void load();
    void save(const TarloProject& project);
    void write(const TarloProject& project) const;
    void remove(const std::string& id); // "delete"
    std::optional<TarloProject> project(const std::string& id) const;
    void markOpened(const std::string& id);
    // The most recently used workspace with a folder holding the path.
    std::optional<TarloProject> projectContaining(const std::string& path) const;
    // The most recently used workspace that lists the file among its loose documents.
    std::optional<TarloProject> projectListing(const std::string& path) const;
    std::string uniqueProjectName(const std::string& base) const;
    TarloProject createProject(std::string name, std::vector<std::string> folders);
    // Makes the "Default" workspace from the old settings; without any, does nothing.
    void migrateLegacySettings();

  signals:
    void projectsChanged();
    // After remove(): what is kept elsewhere under the workspace's id can go with it.
    void projectRemoved(const std::string& id);

  private:
    void setProjects(std::vector<TarloProject> projects);

    QSettings& settings_;
    std::string directory_;
    std::vector<TarloProject> projects_;
};

// The base, or the base, a space and the smallest n >= 2 not yet taken (exact comparison).
std::string uniqueName(const std::string& base, const std::vector<std::string>& names);

} // namespace tarlo
