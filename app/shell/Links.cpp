#include "app/shell/Links.h"

#include "app/cli/RenderCLI.h"
#include "app/shell/Notices.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/WorkspacePaths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace tarlo {

QUrl websiteURL() {
    return QUrl("https://tarlo.app");
}

QUrl docsURL() {
    return QUrl("https://docs.tarlo.app");
}

QUrl feedbackURL() {
    return QUrl("https://docs.tarlo.app/feedback");
}

void openExternalLink(QWidget* parent, const QUrl& url) {
    QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        QDesktopServices::openUrl(url);
        return;
    }
    if (!url.isLocalFile()) {
        showAlert(parent, "Can't Open Link", "Tarlo opens only web, mail and local file links.");
        return;
    }
    QFileInfo file(url.toLocalFile());
    if (file.isDir() || isDocumentFileName(file.fileName().toStdString())) {
        WindowRegistry::shared().openDoc(file.absoluteFilePath());
        return;
    }
    // A link in a document must not run a program, directly or through a desktop entry.
    if (file.isExecutable() || file.suffix().compare("desktop", Qt::CaseInsensitive) == 0) {
        showAlert(parent, "Can't Open Link",
                  "“" + file.fileName() +
                      "” is a program or launcher; Tarlo doesn't run programs from links.");
        return;
    }
    QDesktopServices::openUrl(url);
}

void handleDocumentLink(QWidget* parent, const QUrl& url, const QString& sourceDir) {
    if (url.isLocalFile())
        return openExternalLink(parent, url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery));
    if (!url.scheme().isEmpty()) return openExternalLink(parent, url);
    QString path = url.path(); // decoded: "s%20one.md" names "s one.md"
    if (path.isEmpty() || sourceDir.isEmpty()) {
        showAlert(parent, "Can't Open Link", "The link “" + url.toString() + "” names no file.");
        return;
    }
    openExternalLink(parent, QUrl::fromLocalFile(QDir::cleanPath(QDir(sourceDir).absoluteFilePath(path))));
}

void openLinkedDocument(QWidget* parent, const QString& path) {
    if (isDocumentFileName(QFileInfo(path).fileName().toStdString())) {
        WindowRegistry::shared().openDoc(path);
        return;
    }
    openExternalLink(parent, QUrl::fromLocalFile(path));
}

} // namespace tarlo
