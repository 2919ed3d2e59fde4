/*
 * Fills a menu with actions that hand one path to an ApplicationRegistry. addFileContextMenu asks
 * for the default and the candidates once, while the menu is being built, and the actions then
 * work from copies. "Other…" differs: it fetches the full list when triggered and passes it to the
 * chooser, which is the installed replacement or, when that is empty, the modal dialog here.
 */
#include "app/navigation/FileContextMenu.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarlo {

namespace {

// A menu title shows "&" as a mnemonic mark unless it is doubled.
QString menuTitle(const QString& text) {
    // An application named "R&D" becomes "R&&D"; passed as it is, the title would read "RD" with
    // the D as its shortcut.
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

std::optional<DesktopApplication> chooseInDialog(QWidget* parent, const QString& message,
                                                 const std::vector<DesktopApplication>& applications) {
    QDialog dialog(parent);
    dialog.setWindowTitle("Open With");
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(message, &dialog);
    // The message holds a file name, and a QLabel left to detect the format could render a name
    // such as "<b>x</b>.txt" as rich text.
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto* list = new QListWidget(&dialog);
    // Rows keep the order of applications and the list is not sorted, so row n stands for
    // applications[n]; the return below depends on that.
    for (const DesktopApplication& app : applications) list->addItem(app.name);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, &dialog);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    open->setText("Open");
    open->setEnabled(false);
    layout->addWidget(buttons);
    // Only a highlighted row counts: the focus frame alone does not choose.
    QObject::connect(list, &QListWidget::itemSelectionChanged, open,
                     [open, list] { open->setEnabled(!list->selectedItems().isEmpty()); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.resize(420, 480);
    // A double click accepts as well as the Open button, so the selection is tested again before
    // front() needs an item.
    if (dialog.exec() != QDialog::Accepted || list->selectedItems().isEmpty()) return std::nullopt;
    return applications[static_cast<size_t>(list->row(list->selectedItems().front()))];
}

// Empty until setApplicationChooser fills it. The local static is built on first use, so it is
// ready whichever caller comes first.
ApplicationChooser& chooser() {
    static ApplicationChooser current;
    return current;
}

// Entries listed twice under paths that differ only until cleaned count once.
QString entryKey(const DesktopApplication& app) {
    // Works on the text alone: "/usr/share//applications/a.desktop" and
    // "/usr/share/applications/./a.desktop" share a key, but symbolic links are not resolved.
    return QDir::cleanPath(app.entryPath);
}

} // namespace

QString applicationChooserMessage(const QString& path) {
    return QString::fromUtf8("Choose an application to open \u201C") + QFileInfo(path).fileName() +
           QString::fromUtf8("\u201D.");
}

void setApplicationChooser(ApplicationChooser replacement) {
    // Menus already built follow the change too, since "Other…" reads chooser() when it is
    // triggered.
    chooser() = std::move(replacement);
}

void addFileContextMenu(QMenu& menu, const QString& path, ApplicationRegistry& registry) {
    FileApplications apps = registry.applicationsFor(path);
    // The actions run after this function has returned, so they hold this address; the registry
    // must outlive the menu.
    ApplicationRegistry* reg = &registry;
    const std::optional<DesktopApplication> preferred = apps.defaultApplication;

    if (preferred) {
        QObject::connect(menu.addAction(menuTitle("Open in " + preferred->name)), &QAction::triggered, &menu,
                         [reg, app = *preferred, path] { reg->openWith(app, path); });
    } else {
        QObject::connect(menu.addAction("Open"), &QAction::triggered, &menu,
                         [reg, path] { reg->openDefault(path); });
    }

    QMenu* with = menu.addMenu("Open With");
    QStringList seen;
    for (const DesktopApplication& app : apps.candidates) {
        QString key = entryKey(app);
        // The first of several equal entries wins, which keeps the registry's order.
        if (seen.contains(key)) continue;
        seen << key;
        QString title = app.name;
        if (preferred && entryKey(*preferred) == key) title += " (default)";
        QObject::connect(with->addAction(menuTitle(title)), &QAction::triggered, &menu,
                         [reg, app, path] { reg->openWith(app, path); });
    }
    if (!seen.isEmpty()) with->addSeparator();
    // Becomes null if the widget is destroyed first, so the chooser gets no parent, not a dangling
    // pointer.
    QPointer<QWidget> owner = menu.parentWidget();
    QObject::connect(with->addAction("Other…"), &QAction::triggered, &menu, [reg, path, owner] {
        QString message = applicationChooserMessage(path);
        std::vector<DesktopApplication> all = reg->allApplications();
        std::optional<DesktopApplication> picked =
            chooser() ? chooser()(owner, message, all) : chooseInDialog(owner, message, all);
        if (picked) reg->openWith(*picked, path);
    });

    menu.addSeparator();
    QObject::connect(menu.addAction("Open Containing Folder"), &QAction::triggered, &menu,
                     [reg, path] { reg->reveal(path); });
}

} // namespace tarlo
