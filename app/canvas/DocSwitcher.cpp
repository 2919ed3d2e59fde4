#include "app/canvas/DocSwitcher.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>

namespace tarlo {

DocSwitcher::DocSwitcher(QWidget* parent) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup); // shows the menu indicator
    setIcon(QIcon::fromTheme("view-list-details", style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setContentsMargins(4, 0, 4, 0);
    setMenu(new QMenu(this));
    rebuildMenu();
}

void DocSwitcher::setDocuments(std::string currentID, const QString& currentName,
                               std::vector<TarloDocRef> docs) {
    currentID_ = std::move(currentID);
    docs_ = std::move(docs);
    setText(currentName);
    rebuildMenu();
}

void DocSwitcher::rebuildMenu() {
    QMenu* m = menu();
    m->clear();
    static const QIcon check =
        QIcon::fromTheme("object-select", QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton));
    // Rows go by position: two documents may share a name.
    for (const TarloDocRef& doc : docs_) {
        QAction* row = m->addAction(QString::fromStdString(doc.name));
        if (doc.path == currentID_) row->setIcon(check);
        // Queued: the selection rebuilds this menu, which must not delete the row while it fires.
        connect(
            row, &QAction::triggered, this,
            [this, path = doc.path] {
                if (select) select(path);
            },
            Qt::QueuedConnection);
    }
}

} // namespace tarlo
