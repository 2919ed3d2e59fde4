#pragma once
// The app's web pages and the one place links leave the app: web and mail links go to the
// browser, Markdown documents are shown where DocumentRouting says (the same window when its
// workspace holds them), folders open in a "doc" window, programs are never launched, and any
// other file goes to the desktop's opener only once the user agrees.

#include <QUrl>

#include <functional>
#include <optional>

class QFileInfo;
class QWidget;

namespace tarlo {

// The documentation and feedback pages this build was configured with; empty when none, and
// then the items that lead there are left out.
struct LinkPages {
    QUrl docs, feedback;
};
LinkPages configuredLinkPages();
QUrl docsURL();
QUrl feedbackURL();
// Tests stand in pages of their own; nothing: the configured ones again.
void setLinkPages(std::optional<LinkPages> pages);

// Hands a URL to the desktop (browser, mail program, a file's default application); tests record
// (none: the desktop again).
using DesktopOpener = std::function<bool(const QUrl& url)>;
void setDesktopOpener(DesktopOpener opener);

// A program or a desktop launcher: links never open one.
bool isProgramFile(const QFileInfo& file);
// Whether opening the file hands it to the desktop only once the user agrees (anything but a
// folder, a Markdown document, a program or nothing at all).
bool opensOnlyWhenConfirmed(const QFileInfo& file);

// Opens url as the user expects; says so in an alert when it refuses.
void openExternalLink(QWidget* parent, const QUrl& url);

// A link clicked in a document: a relative one is resolved against the document's folder
// (sourceDir; without one it is refused), then openExternalLink decides.
void handleDocumentLink(QWidget* parent, const QUrl& url, const QString& sourceDir);
// Opens a linked file as openExternalLink does.
void openLinkedDocument(QWidget* parent, const QString& path);

} // namespace tarlo
