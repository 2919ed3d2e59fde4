#pragma once
// The queue of files and folders handed to the app from outside (the command line of this or a
// second `tarlo`), opened one "doc" window each by whoever drains it.

#include <QObject>
#include <QStringList>

#include <optional>
#include <string>

namespace tarlo {

class ExternalOpenCoordinator : public QObject {
    Q_OBJECT
  public:
    static ExternalOpenCoordinator& shared();

    // Local paths not yet opened, oldest first.
    const QStringList& pending() const { return pending_; }
    // Appends paths in order and notifies.
    void append(const QStringList& paths);
    // Takes the whole queue, leaving it empty.
    QStringList take();

    // A local path for an outside open: an absolute path or a file URL, made clean; nothing for
    // anything else (web and other URLs, relative paths), so an outside caller cannot make the
    // app fetch or run anything.
    static std::optional<QString> localPath(const QString& given);

  signals:
    void pendingChanged();

  private:
    QStringList pending_;
};

} // namespace tarlo
