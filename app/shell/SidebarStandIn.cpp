/*
 * Lists the store's documents, each row carrying its path as user data, and emits that path when
 * the current row changes.
 */
#include "app/shell/SidebarStandIn.h"

#include "app/workspace/RepoStore.h"

#include <QSignalBlocker>

namespace tarlo {

SidebarStandIn::SidebarStandIn(const RepoStore& store, QWidget* parent) : QListWidget(parent), store_(store) {
    setFrameShape(QFrame::NoFrame);
    setMinimumWidth(180);
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) emit documentChosen(item->data(Qt::UserRole).toString().toStdString());
    });
}

void SidebarStandIn::reload(const std::string& selected) {
    // Silences currentItemChanged during the rebuild, so clearing the rows and marking the
    // selected one don't come back as the user choosing a document.
    QSignalBlocker quiet(this);
    clear();
    for (const TarloDocRef& d : store_.docs()) {
        auto* item = new QListWidgetItem(QString::fromStdString(d.name), this);
        item->setData(Qt::UserRole, QString::fromStdString(d.path));
        item->setToolTip(QString::fromStdString(d.path));
        if (d.path == selected) setCurrentItem(item);
    }
}

} // namespace tarlo
