/*
 * Queues paths from outside until someone takes them; append stores them unchecked, so vetting
 * with localPath comes before.
 */
#include "app/shell/ExternalOpenCoordinator.h"

#include <QDir>
#include <QUrl>

namespace tarlo {

ExternalOpenCoordinator& ExternalOpenCoordinator::shared() {
    static ExternalOpenCoordinator instance;
    return instance;
}

void ExternalOpenCoordinator::append(const QStringList& paths) {
    pending_ += paths;
    emit pendingChanged();
}

QStringList ExternalOpenCoordinator::take() {
    QStringList taken;
    // Emptied before the signal, so a slot that calls take() again gets nothing and the recursion
    // ends.
    taken.swap(pending_);
    if (!taken.isEmpty()) emit pendingChanged();
    return taken;
}

std::optional<QString> ExternalOpenCoordinator::localPath(const QString& given) {
    QString path = given;
    if (given.startsWith("file:", Qt::CaseInsensitive)) {
        QUrl url(given, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty()) return std::nullopt;
        path = url.toLocalFile();
    }
    if (!path.startsWith('/') || path.contains(QChar(0))) return std::nullopt;
    // Turns "/a/../b//c" into "/b/c".
    return QDir::cleanPath(path);
}

} // namespace tarlo
