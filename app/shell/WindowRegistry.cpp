#include "app/shell/WindowRegistry.h"

#include "app/devtools/LayoutTunerPanel.h"
#include "app/shell/AcknowledgementsWindow.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentViewStandIn.h"
#include "app/shell/ExternalOpenCoordinator.h"
#include "app/shell/LauncherWindow.h"

#include <QApplication>
#include <QDir>

namespace tarlo {

void bringToFront(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

WindowRegistry& WindowRegistry::shared() {
    static WindowRegistry* registry = new WindowRegistry; // lives as long as the application
    return *registry;
}

WindowRegistry::WindowRegistry() {
    connect(&ExternalOpenCoordinator::shared(), &ExternalOpenCoordinator::pendingChanged, this,
            &WindowRegistry::drainExternalOpens, Qt::QueuedConnection);
}

QMainWindow* WindowRegistry::openLauncher() {
    if (!launcher_) launcher_ = new LauncherWindow;
    bringToFront(launcher_);
    return launcher_;
}

QMainWindow* WindowRegistry::openAcknowledgements() {
    if (!acknowledgements_) acknowledgements_ = new AcknowledgementsWindow;
    bringToFront(acknowledgements_);
    return acknowledgements_;
}

QWidget* WindowRegistry::openLayoutTuner() {
    if (!tuner_) {
        tuner_ = new LayoutTunerPanel(&sharedLayoutTuner());
        tuner_->setAttribute(Qt::WA_DeleteOnClose);
        tuner_->setWindowTitle("Layout Tuning");
        tuner_->resize(310, 680);
    }
    bringToFront(tuner_);
    return tuner_;
}

DocWindow* WindowRegistry::openDoc(const QString& given) {
    QString path = QDir::cleanPath(QDir::current().absoluteFilePath(given));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* doc = qobject_cast<DocWindow*>(w); doc && (doc->openedPath() == path || doc->windowFilePath() == path)) {
            bringToFront(doc);
            return doc;
        }
    auto* doc = new DocWindow(path);
    bringToFront(doc);
    return doc;
}

bool WindowRegistry::bringDocumentWindowToFront(const QString& path) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible() && !w->windowFilePath().isEmpty() && w->windowFilePath() == path) {
            bringToFront(w);
            return true;
        }
    return false;
}

void WindowRegistry::drainExternalOpens() {
    QStringList paths = ExternalOpenCoordinator::shared().take();
    for (const QString& path : paths) openDoc(path);
}

QList<QMainWindow*> WindowRegistry::windows() const {
    QList<QMainWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) out << m;
    return out;
}

} // namespace tarlo
