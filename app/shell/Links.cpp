/*
 * Decides what becomes of a link by testing its scheme first and then the file it names. Links
 * clicked in documents are turned into absolute URLs by handleDocumentLink and join the others in
 * openExternalLink, which shows, refuses, asks or hands over. The page override and the desktop
 * opener are process-wide values kept in function-local statics, so a replacement holds for later
 * calls from every window.
 */
#include "app/shell/Links.h"

#include "app/navigation/ApplicationRegistry.h"
#include "app/shell/DocumentRouting.h"
#include "app/shell/Notices.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/WorkspacePaths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace tarlo {

namespace {

std::optional<LinkPages>& pagesOverride() {
    static std::optional<LinkPages> pages;
    return pages;
}

bool openWithDesktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

DesktopOpener& desktopOpener() {
    static DesktopOpener opener = openWithDesktop;
    return opener;
}

// Empty text gives an empty QUrl, which the Help menu reads as no page to offer.
QUrl configured(const char* text) {
    return *text ? QUrl(QString::fromUtf8(text), QUrl::StrictMode) : QUrl();
}

} // namespace

LinkPages configuredLinkPages() {
    return {configured(TARLO_DOCS_URL), configured(TARLO_FEEDBACK_URL)};
}

QUrl docsURL() {
    return pagesOverride() ? pagesOverride()->docs : configuredLinkPages().docs;
}

QUrl feedbackURL() {
    return pagesOverride() ? pagesOverride()->feedback : configuredLinkPages().feedback;
}

void setLinkPages(std::optional<LinkPages> pages) {
    pagesOverride() = std::move(pages);
}

void setDesktopOpener(DesktopOpener opener) {
    // An empty std::function would throw when called, so none puts the default opener back in its
    // place.
    desktopOpener() = opener ? std::move(opener) : DesktopOpener(openWithDesktop);
}

bool isProgramFile(const QFileInfo& file) {
    // Folders usually carry the execute bit too, hence the folder test. A desktop entry counts by
    // its suffix alone, in any case and without that bit.
    return !file.isDir() &&
           (file.isExecutable() || file.suffix().compare("desktop", Qt::CaseInsensitive) == 0);
}

bool opensOnlyWhenConfirmed(const QFileInfo& file) {
    // An existing "photo.png" without the execute bit gives true; "notes.md", a folder or a
    // missing file gives false.
    return file.exists() && !file.isDir() && !isDocumentFileName(file.fileName().toStdString()) &&
           !isProgramFile(file);
}

void openExternalLink(QWidget* parent, const QUrl& url) {
    QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        desktopOpener()(url);
        return;
    }
    if (!url.isLocalFile()) {
        showAlert(parent, "Can't Open Link", "Tarlo opens only web, mail and local file links.");
        return;
    }
    QFileInfo file(url.toLocalFile());
    // An executable file with a document's name is shown as a document, because this test comes
    // before the one for programs.
    if (file.isFile() && isDocumentFileName(file.fileName().toStdString())) {
        routeDocument(canonicalPath(file.absoluteFilePath().toStdString()), agentOfWindow(parent),
                      OutsideDocument::looseWindow);
        return;
    }
    // A folder, or a document that is missing: a window of its own says what is there.
    if (file.isDir() || isDocumentFileName(file.fileName().toStdString())) {
        WindowRegistry::shared().openDoc(file.absoluteFilePath());
        return;
    }
    // A link in a document must not run a program, directly or through a desktop entry.
    if (isProgramFile(file)) {
        showAlert(parent, "Can't Open Link",
                  "“" + file.fileName() +
                      "” is a program or launcher; Tarlo doesn't run programs from links.");
        return;
    }
    if (!file.exists()) {
        showAlert(parent, "Can't Open Link", "“" + file.fileName() + "” doesn't exist.");
        return;
    }
    // The desktop hands any other file to whatever program its type is paired with (a script's
    // interpreter, a jar's runtime), so a file named by someone else's document is opened only
    // when the user says so.
    std::optional<DesktopApplication> application =
        systemApplicationRegistry().applicationsFor(file.absoluteFilePath()).defaultApplication;
    QString with =
        application ? "“" + application->name + "”" : QString("the program your desktop pairs with it");
    if (!confirm(parent, "Open “" + file.fileName() + "”?",
                 "“" + file.fileName() + "” is not a Markdown document. Opening it hands it to " + with +
                     ", which may run it.\n\n" + file.absoluteFilePath(),
                 "Open"))
        return;
    desktopOpener()(url);
}

void handleDocumentLink(QWidget* parent, const QUrl& url, const QString& sourceDir) {
    // "#intro" or "?x" is not part of the file's name; without them the URL handed on names just
    // the file.
    if (url.isLocalFile())
        return openExternalLink(parent, url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery));
    if (!url.scheme().isEmpty()) return openExternalLink(parent, url);
    QString path = url.path(); // decoded: "s%20one.md" names "s one.md"
    // A bare "#intro" has an empty path and ends here too.
    if (path.isEmpty() || sourceDir.isEmpty()) {
        showAlert(parent, "Can't Open Link", "The link “" + url.toString() + "” names no file.");
        return;
    }
    // With sourceDir "/w/docs", "../a.md" becomes "/w/a.md"; an absolute path ignores sourceDir.
    openExternalLink(parent, QUrl::fromLocalFile(QDir::cleanPath(QDir(sourceDir).absoluteFilePath(path))));
}

void openLinkedDocument(QWidget* parent, const QString& path) {
    openExternalLink(parent, QUrl::fromLocalFile(path));
}

} // namespace tarlo
