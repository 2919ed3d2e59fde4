/*
 * Remembers which workspaces are open so that a later launch can reopen them. The constructor
 * copies the stored list into savedIDs_ before this run's first persist overwrites it with
 * openIDs_, which starts empty. idsToRestore then offers the saved ones once and sets a flag that
 * a timer or an orderly quit removes; a launch that still finds the flag skips its restore.
 */
#include "app/workspace/WorkspaceSession.h"

#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <algorithm>

namespace tarlo {

namespace {

constexpr const char* kOpenWorkspaces = "tarlo.openWorkspaces";
constexpr const char* kRestoreUnsettled = "tarlo.restoreUnsettled";
constexpr int kRestoreGuardMs = 10'000;

} // namespace

WorkspaceSession::WorkspaceSession(QSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    QVariant stored = settings_.value(kOpenWorkspaces);
    QStringList list;
    if (stored.typeId() == QMetaType::QString)
        list << stored.toString(); // a one-element list
    else if (stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QVariantList) {
        for (const QVariant& e : stored.toList()) {
            if (e.typeId() != QMetaType::QString) {
                // One element that is not a string voids the whole list.
                list.clear();
                break;
            }
            list << e.toString();
        }
    }
    for (const QString& s : list) {
        QUuid uuid = QUuid::fromString(s);
        // idsToRestore compares ids exactly, so they are brought to one form, upper case without
        // braces. Text that is no UUID gives a null one and is dropped.
        if (!uuid.isNull()) savedIDs_.push_back(uuid.toString(QUuid::WithoutBraces).toUpper().toStdString());
    }
}

WorkspaceSession& WorkspaceSession::shared() {
    static QSettings settings;
    static WorkspaceSession* session = new WorkspaceSession(settings);
    return *session;
}

void WorkspaceSession::registerWorkspace(const std::string& id) {
    if (std::find(openIDs_.begin(), openIDs_.end(), id) != openIDs_.end()) return;
    openIDs_.push_back(id);
    persist();
}

void WorkspaceSession::unregisterWorkspace(const std::string& id) {
    openIDs_.erase(std::remove(openIDs_.begin(), openIDs_.end(), id), openIDs_.end());
    persist();
}

void WorkspaceSession::persist() {
    QStringList list;
    for (const std::string& id : openIDs_) list << QString::fromStdString(id);
    settings_.setValue(kOpenWorkspaces, list);
    // Written through at once: a crash right after must still find the list.
    settings_.sync();
}

// savedIDs_, hasRestored_ and the stored settings keep their values.
void WorkspaceSession::reset() {
    openIDs_.clear();
    isTerminating_ = false;
}

void WorkspaceSession::markTerminating() {
    isTerminating_ = true;
    // Without this, quitting within the guard time would make the next launch skip its restore.
    settings_.remove(kRestoreUnsettled);
    persist();
}

std::vector<std::string> WorkspaceSession::idsToRestore(const std::vector<TarloProject>& projects) {
    if (hasRestored_) return {};
    // Set before the flag is looked at, so a skipped restore uses up the one attempt too.
    hasRestored_ = true;
    if (settings_.value(kRestoreUnsettled, false).toBool()) {
        clearRestoreFlag();
        return {};
    }
    std::vector<std::string> kept;
    for (const std::string& id : savedIDs_)
        if (std::any_of(projects.begin(), projects.end(), [&](const TarloProject& p) { return p.id == id; }))
            kept.push_back(id);
    if (kept.empty()) return kept;
    settings_.setValue(kRestoreUnsettled, true);
    // Written before the caller gets the ids, so a crash while reopening leaves the flag behind.
    settings_.sync();
    QTimer::singleShot(kRestoreGuardMs, this, [this] { clearRestoreFlag(); });
    return kept;
}

void WorkspaceSession::clearRestoreFlag() {
    settings_.remove(kRestoreUnsettled);
    settings_.sync();
}

} // namespace tarlo
