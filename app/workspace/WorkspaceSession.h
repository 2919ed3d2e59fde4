#pragma once
// The workspaces whose windows are open, remembered in the settings after every change so the
// next launch can reopen them; a guard flag stops reopening after a run that died within 10 s
// of a restore. Main thread only.

#include "app/workspace/TarloProject.h"

#include <QObject>
#include <string>
#include <vector>

class QSettings;

namespace tarlo {

class WorkspaceSession final : public QObject {
    Q_OBJECT
  public:
    explicit WorkspaceSession(QSettings& settings, QObject* parent = nullptr);
    static WorkspaceSession& shared();

    void registerWorkspace(const std::string& id);
    void unregisterWorkspace(const std::string& id);
    void persist();
    void markTerminating();
    // The saved workspaces that still exist, in saved order; at most once per process.
    std::vector<std::string> idsToRestore(const std::vector<TarloProject>& projects);

    const std::vector<std::string>& openIDs() const { return openIDs_; }
    const std::vector<std::string>& savedIDs() const { return savedIDs_; }
    bool isTerminating() const { return isTerminating_; }
    // Tests only: no workspace open and no quit under way, as at launch.
    void reset();

  private:
    void clearRestoreFlag();

    QSettings& settings_;
    std::vector<std::string> openIDs_;
    std::vector<std::string> savedIDs_;
    bool isTerminating_ = false;
    bool hasRestored_ = false;
};

} // namespace tarlo
