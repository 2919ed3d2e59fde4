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

// The About panel: version and credits.
void showAboutPanel(QWidget* parent);

} // namespace tarlo
