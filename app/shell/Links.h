#pragma once
// The app's fixed web addresses and the one place links leave the app: web and mail links go
// to the browser, Markdown documents open in a "doc" window, and programs are never launched.

#include <QUrl>

class QWidget;

namespace tarlo {

QUrl websiteURL();
QUrl docsURL();
QUrl feedbackURL();

// Opens url as the user expects; says so in an alert when it refuses.
void openExternalLink(QWidget* parent, const QUrl& url);

// A link clicked in a document: a relative one is resolved against the document's folder
// (sourceDir; without one it is refused), then openExternalLink decides.
void handleDocumentLink(QWidget* parent, const QUrl& url, const QString& sourceDir);
// Opens a linked file: a Markdown document in its window (an open one comes forward instead),
// anything else as openExternalLink does.
void openLinkedDocument(QWidget* parent, const QString& path);

} // namespace tarlo
