#include "app/shell/LauncherWindow.h"

#include "app/shell/CLIInstallPrompt.h"
#include "app/shell/MenuModel.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarlo {

LauncherWindow::LauncherWindow(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Tarlo");
    resize(580, 580);
    MenuModel* menus = MenuModel::install(this, nullptr);

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->setSpacing(14);
    layout->addStretch();
    auto* name = new QLabel("Tarlo", body);
    QFont big = name->font();
    big.setPixelSize(34);
    big.setWeight(QFont::DemiBold);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    auto* line = new QLabel("Markdown documents with diagrams, for people and agents.", body);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    layout->addWidget(name);
    layout->addWidget(line);
    layout->addSpacing(18);
    auto* open = new QPushButton("Open…", body);
    open->setDefault(true);
    connect(open, &QPushButton::clicked, menus->action("Open…"), &QAction::trigger);
    auto* install = new QPushButton("Install Command Line Tool…", body);
    connect(install, &QPushButton::clicked, this, [this] { installWithAdminPrompt(this); });
    for (QPushButton* b : {open, install}) {
        b->setMinimumWidth(260);
        layout->addWidget(b, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    setCentralWidget(body);
    setMinimumSize(420, 360);
}

} // namespace tarlo
