/*
 * Builds a window's menu bar once and afterwards only adjusts it. The items reach the window's
 * workspace, document and file viewer through source_, which may be null, and ask it again each
 * time they are triggered. refresh reads the same source to set what is enabled, ticked and
 * titled; it runs on window activation, before a menu opens, and when a setting or the appearance
 * changes. Undo has its own path, refreshUndo, which also follows the window's undo group. Cut,
 * Copy, Paste and Select All go to whatever text surface focusedTextSurface finds under the
 * keyboard.
 */
#include "app/shell/MenuModel.h"

#include "app/canvas/ProseCard.h"
#include "app/cli/AppFlags.h"
#include "app/document/CanvasEditStep.h"
#include "app/editors/TarloTerminalView.h"
#include "app/navigation/LauncherView.h"
#include "app/navigation/OnboardingController.h"
#include "app/publish/AccountStore.h"
#include "app/publish/PublishConfig.h"
#include "app/publish/PublishMenu.h"
#include "app/shell/AboutPanel.h"
#include "app/shell/AddToWorkspace.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/CLIInstallPrompt.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentExport.h"
#include "app/shell/FocusedValues.h"
#include "app/shell/InitPrompt.h"
#include "app/shell/LauncherWindow.h"
#include "app/shell/Links.h"
#include "app/shell/Notices.h"
#include "app/shell/PasteGuard.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/WindowRegistry.h"
#include "app/shell/WorkspaceWindow.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/RepoStore.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QTextEdit>
#include <QUndoGroup>
#include <QUndoStack>

namespace tarlo {

namespace {

// Every Redo binding of the desktop, and Ctrl+Y, which X11 without a desktop theme leaves out.
QList<QKeySequence> redoKeys() {
    QList<QKeySequence> redo = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redo.contains(QKeySequence(Qt::CTRL | Qt::Key_Y))) redo << QKeySequence(Qt::CTRL | Qt::Key_Y);
    return redo;
}

// The function behind Open…, shared by all windows and replaced through setOpenPanel. A cancelled
// dialog gives an empty list, which Open… takes as nothing to do.
MenuModel::OpenPanel& openPanel() {
    static MenuModel::OpenPanel panel = [](QWidget* parent) {
        QFileDialog dialog(parent);
        configureOpenDialog(dialog);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    return panel;
}

bool setting(const char* key, bool fallback) {
    return QSettings().value(key, fallback).toBool();
}

// Publish ▸ Publishing Service…: the address of the team's service, kept in the settings file.
// A token of the service left behind stays with it: the account signs out.
void choosePublishingService(QWidget* parent) {
    // Tells a cancelled dialog from an emptied field: the first changes nothing, the second
    // removes the service.
    bool ok = false;
    QString text = QInputDialog::getText(parent, "Publishing Service",
                                         "The address of your team's publishing service (tarlo serve),\n"
                                         "for example https://publish.example.com. Leave empty for none.",
                                         QLineEdit::Normal, chosenServiceURL().toString(), &ok)
                       .trimmed();
    if (!ok) return;
    QUrl url(text, QUrl::StrictMode);
    // The address is stored as part of this test: the setter runs only for a usable URL, and its
    // refusal leads to the same warning as an unusable one.
    if (!text.isEmpty() && (!isUsableURL(url) || !setChosenServiceURL(url))) {
        QMessageBox::warning(parent, "Publishing Service", kServerRefused);
        return;
    }
    if (text.isEmpty()) setChosenServiceURL({});
    AccountStore& account = AccountStore::shared();
    // Compared after the new address is stored. Confirming the address the token belongs to keeps
    // the account signed in; a different or emptied one signs it out.
    if (account.isSignedIn() && tokenServiceURL() != chosenServiceURL()) account.signOut();
}

// The Publish menu is rebuilt each time it opens, from the window's document as it is then.
void fillPublishMenu(QMenu* menu, const FocusedValuesSource* source) {
    alertFailedAppSignIns();
    // The actions of the last filling belong to this menu, so clearing deletes them and their
    // connections with them; otherwise each opening would add the items again.
    menu->clear();
    // Should the menu be destroyed before the callback runs, the guarded pointer gives the dialog
    // no parent instead of a dangling one.
    QPointer<QMenu> owner(menu);
    PublishMenuActions actions{[](const QString& text) { QGuiApplication::clipboard()->setText(text); },
                               [](const QUrl& url) { QDesktopServices::openUrl(url); },
                               [owner] { choosePublishingService(owner ? owner->window() : nullptr); }};
    for (const PublishMenuItem& item :
         publishMenuItems(AccountStore::shared(), source ? source->activePublish() : std::nullopt, actions)) {
        // An item without a title stands for a separator.
        if (item.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(item.title);
        a->setEnabled(item.enabled);
        if (item.run) QObject::connect(a, &QAction::triggered, menu, item.run);
    }
}

} // namespace

// A focus inside a canvas is on the view; the field it edits is the embedded widget of the
// scene's focused item (a table cell, a prose card, a label being renamed), or a prose card whose
// rendered text is selected.
QObject* focusedTextSurface(QWidget* window) {
    QWidget* w = QApplication::focusWidget();
    // Focus in another window counts as none, so this window's Edit menu never acts on a field
    // elsewhere.
    if (!w || w->window() != window) return nullptr;
    if (qobject_cast<TarloTerminalView*>(w)) return w;
    // Each pass steps into one canvas. With the focus on a view's viewport, the parent is the
    // view, its focused item is a proxy, and w becomes the field inside it; the next pass finds no
    // view and leaves the loop. The limit allows for canvases embedded in canvases without looping
    // on.
    for (int depth = 0; w && depth < 4; ++depth) {
        auto* view = qobject_cast<QGraphicsView*>(w);
        if (!view && w->parentWidget())
            view = qobject_cast<QGraphicsView*>(w->parentWidget()); // its viewport
        if (!view || !view->scene()) break;
        QGraphicsItem* item = view->scene()->focusItem();
        // Graphics items are not QObjects as such, so dynamic_cast is needed here. It also takes a
        // null item, when nothing in the scene has the focus, and the proxy test below then
        // returns null.
        if (auto* prose = dynamic_cast<ProseCard*>(item)) return prose;
        auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(item);
        if (!proxy || !proxy->widget()) return nullptr;
        // The embedded widget may be a container around the field that has the focus; without such
        // a child the widget itself is tried.
        QWidget* inner = proxy->widget()->focusWidget();
        w = inner ? inner : proxy->widget();
    }
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return w;
    return nullptr;
}

TextSurfaceState textSurfaceState(const QObject* surface) {
    // A read-only field can still be selected in and copied from, but offers neither Cut nor
    // Paste.
    auto field = [](bool editable, bool selection) {
        return TextSurfaceState{true, editable, editable, selection};
    };
    if (auto* line = qobject_cast<const QLineEdit*>(surface))
        return field(!line->isReadOnly(), line->hasSelectedText());
    if (auto* rich = qobject_cast<const QTextEdit*>(surface))
        return field(!rich->isReadOnly(), rich->textCursor().hasSelection());
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(surface))
        return field(!plain->isReadOnly(), plain->textCursor().hasSelection());
    // What the terminal shows cannot be cut; a paste is typed in for the program.
    if (auto* terminal = qobject_cast<const TarloTerminalView*>(surface))
        return {false, false, true, terminal->hasSelection()};
    if (auto* prose = qobject_cast<const ProseCard*>(surface))
        return {false, false, false, prose->hasSelectedText()};
    // Null ends up here as well, since a qobject_cast of null is null.
    return {};
}

void configureOpenDialog(QFileDialog& dialog) {
    dialog.setWindowTitle("Open");
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // One pattern, matched whatever the case of the name (NOTES.MD too).
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setNameFilters({"Markdown documents (*.md)", "All files (*)"});
    dialog.setLabelText(QFileDialog::Accept, "Open");
}

void MenuModel::setOpenPanel(OpenPanel panel) {
    openPanel() = std::move(panel);
}

MenuModel* MenuModel::install(QMainWindow* window, const FocusedValuesSource* source) {
    guardEmptyPastes();
    // The window is the model's QObject parent and deletes it. The source must stay valid for as
    // long as the model can ask it.
    auto* model = new MenuModel(window, source);
    // Has to come before refresh, which uses the actions created here without checking them.
    model->build();
    model->refresh();
    return model;
}

MenuModel::MenuModel(QMainWindow* window, const FocusedValuesSource* source)
    : QObject(window), window_(window), source_(source) {
    // Lets eventFilter see the window being activated, when the focus or the settings may have
    // changed since it was last in front.
    window->installEventFilter(this);
    connect(&AppearanceWatch::shared(), &AppearanceWatch::changed, this, &MenuModel::refresh);
    connect(&SettingsWatch::shared(), &SettingsWatch::changed, this, &MenuModel::refresh);
}

QAction* MenuModel::add(QMenu* menu, const QString& text, std::function<void()> run,
                        const QKeySequence& shortcut) {
    QAction* a = menu->addAction(text);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    // With this as the context, the connection ends with the model. An empty run leaves the item
    // without any effect, as for the updates item.
    if (run) connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    // Kept so that action can find the item by its text.
    actions_ << a;
    return a;
}

void MenuModel::build() {
    QMenuBar* bar = window_->menuBar();
    QWidget* w = window_;

    // As on the Linux desktop: Quit under File, About and the app's own items under Help.
    QMenu* file = bar->addMenu("&File");
    add(
        file, "New Workspace", [] { openNewWorkspaceWindow(createNewWorkspace(sharedProjectLibrary()).id); },
        QKeySequence("Ctrl+N"));
    newTarlo_ = add(
        file, "New Tarlo",
        [this] {
            // Each step may come back empty: no workspace, no folder for the selection, or a
            // diagram that could not be created. The item then stops quietly, and only a diagram
            // that was created gets selected.
            std::optional<ActiveProjectContext> project = source_ ? source_->activeProject() : std::nullopt;
            if (!project || !project->store) return;
            std::optional<std::string> folder = project->store->newDiagramFolder(project->selection);
            if (!folder) return;
            std::optional<std::string> created = project->store->createUntitledDiagram(*folder);
            if (created && project->select) project->select(*created);
        },
        QKeySequence("Ctrl+Shift+N"));
    file->addSeparator();
    add(
        file, "Open…",
        [this, w] {
            // The first call fetches the current panel function, the second runs it with this
            // window as parent.
            QStringList chosen = openPanel()(w);
            if (chosen.isEmpty()) return;
            std::optional<ActiveProjectContext> project = source_ ? source_->activeProject() : std::nullopt;
            // Without a workspace to add them to, the chosen files open in document windows
            // instead.
            if (!project || !project->store) {
                for (const QString& path : chosen) WindowRegistry::shared().openDoc(path);
                return;
            }
            std::vector<std::string> paths;
            for (const QString& path : chosen) paths.push_back(path.toStdString());
            addURLsToWorkspace(
                paths, *project->store, w,
                [select = project->select](const std::string& path) {
                    if (select) select(path);
                },
                [](const std::string& path) {
                    WindowRegistry::shared().openDoc(QString::fromStdString(path));
                });
        },
        QKeySequence("Ctrl+O"));
    addFolder_ = add(file, "Add Folder to Workspace…", [this, w] {
        std::optional<ActiveProjectContext> project = source_ ? source_->activeProject() : std::nullopt;
        if (!project || !project->store) return;
        // The answer arrives through a callback, and the store may be gone by then; the guarded
        // pointer turns that into doing nothing.
        QPointer<RepoStore> store = project->store;
        WorkspacePrompts::current().chooseFolderSheet(w, kAddFolderMessage,
                                                      [store](std::optional<std::string> folder) {
                                                          if (store && folder) store->addFolder(*folder);
                                                      });
    });
    file->addSeparator();
    // Left empty here; rebuildRecent fills it on each refresh.
    recent_ = file->addMenu("Open Recent");
    exportMenu_ =
        addExportMenu(file, w, [this] { return source_ ? source_->activeDocument() : std::nullopt; });
    add(file, "Open Launcher…", [] { WindowRegistry::shared().openLauncher(); });
    file->addSeparator();
    add(
        file, "Close Window", [w] { w->close(); }, QKeySequence("Ctrl+W"));
    add(
        file, "Quit", [] { QuitRoutine::shared().requestQuit(); }, QKeySequence("Ctrl+Q"));

    QMenu* edit = bar->addMenu("&Edit");
    // Stays null for a window that is neither of these two, such as the launcher. Undo and Redo
    // are then shown but disabled.
    QUndoGroup* group = nullptr;
    if (auto* doc = qobject_cast<DocWindow*>(window_)) group = doc->undoGroup();
    if (auto* workspace = qobject_cast<WorkspaceWindow*>(window_)) group = workspace->undoGroup();
    undoGroup_ = group;
    // Not the group's own action: that offers a step whose undo would change nothing.
    undo_ = new QAction("Undo", this);
    // The group's own action keeps its title and enabled state in step with the active stack, so
    // refreshUndo leaves Redo alone.
    redo_ = group ? group->createRedoAction(this) : new QAction("Redo", this);
    undo_->setShortcuts(QKeySequence::Undo);
    redo_->setShortcuts(redoKeys());
    if (group) {
        connect(undo_, &QAction::triggered, group, &QUndoGroup::undo);
        // Three signals are needed. A further step can leave canUndo as it was while the newest
        // step, and so the title, is another one; and switching documents changes the stack
        // itself.
        connect(group, &QUndoGroup::canUndoChanged, this, &MenuModel::refreshUndo);
        connect(group, &QUndoGroup::indexChanged, this, &MenuModel::refreshUndo);
        connect(group, &QUndoGroup::activeStackChanged, this, &MenuModel::refreshUndo);
    }
    refreshUndo();
    // A plain QAction starts out enabled, and nothing is connected to this one.
    if (!group) redo_->setEnabled(false);
    edit->addAction(undo_);
    edit->addAction(redo_);
    // Another program's change is not the user's to Ctrl+Z; it is taken back on purpose.
    undoOutside_ = add(edit, kUndoOutsideTitle.arg("another program"), [this] {
        // The document is looked up at the time of the click, and a callback it doesn't provide
        // makes the item do nothing. The other document items below follow the same pattern.
        if (auto d = source_ ? source_->activeDocument() : std::nullopt; d && d->undoOutsideChange)
            d->undoOutsideChange();
    });
    undoOutside_->setObjectName("undoOutsideChange");
    edit->addSeparator();
    // The pasteboard items act on the text surface that has the keyboard. Their keys are only
    // shown: each surface handles them itself, and a bound shortcut would take them from the
    // canvas and the terminal.
    auto pasteboard = [this, edit](const QString& title, const char* slot, QKeySequence::StandardKey key) {
        QAction* a = add(edit, title, [this, slot] {
            // Pasting nothing does nothing (and a text editor given no data would crash).
            if (qstrcmp(slot, "paste") == 0 && !clipboardHoldsData(QClipboard::Clipboard)) return;
            // The slot is called by its name, so one helper serves line edits, text editors, the
            // terminal and prose cards, which share no base class declaring these slots.
            if (QObject* target = focusedTextSurface(window_)) QMetaObject::invokeMethod(target, slot);
        });
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetShortcut);
        return a;
    };
    cut_ = pasteboard("Cut", "cut", QKeySequence::Cut);
    copy_ = pasteboard("Copy", "copy", QKeySequence::Copy);
    paste_ = pasteboard("Paste", "paste", QKeySequence::Paste);
    selectAll_ = pasteboard("Select All", "selectAll", QKeySequence::SelectAll);
    edit->addSeparator();
    canvasEdit_ = add(edit, "Enable Canvas Edit (Experimental)", [] {
        // Every open window follows at once.
        SettingsWatch::shared().setValue(kCanvasEditSetting, !setting(kCanvasEditSetting, false));
    });
    canvasEdit_->setCheckable(true);
    // member points to one of the callbacks in ActiveDocument, so the three find items share this
    // code and differ only in which callback they test and call.
    auto findItem = [this, edit](const QString& title, auto member, const QKeySequence& key) {
        return add(
            edit, title,
            [this, member] {
                if (auto d = source_ ? source_->activeDocument() : std::nullopt; d && d.value().*member)
                    (d.value().*member)();
            },
            key);
    };
    edit->addSeparator();
    find_ = findItem("Find", &ActiveDocument::find, QKeySequence::Find);
    findNext_ = findItem("Find Next", &ActiveDocument::findNext, QKeySequence(Qt::Key_F3));
    findPrevious_ =
        findItem("Find Previous", &ActiveDocument::findPrevious, QKeySequence(Qt::SHIFT | Qt::Key_F3));
    edit->addSeparator();
    resetCanvas_ = add(edit, "Reset Canvas Position", [this] {
        if (auto d = source_ ? source_->activeDocument() : std::nullopt; d && d->resetCanvasPosition)
            d->resetCanvasPosition();
    });

    QMenu* view = bar->addMenu("&View");
    // As a browser's: the document shown before the one on show, and back again.
    auto historyItem = [this, view](const QString& title, auto member, const QKeySequence& key) {
        return add(
            view, title,
            [this, member] {
                if (auto v = source_ ? source_->activeFileViewer() : std::nullopt; v && v.value().*member)
                    (v.value().*member)();
                // A step through the history changes whether Back and Forward still lead anywhere,
                // and no window activation follows that would update them.
                refresh();
            },
            key);
    };
    back_ = historyItem("Back", &ActiveFileViewer::back, QKeySequence("Alt+Left"));
    forward_ = historyItem("Forward", &ActiveFileViewer::forward, QKeySequence("Alt+Right"));
    view->addSeparator();
    showFileViewer_ = add(
        view, "Show File Viewer",
        [this] {
            if (auto v = source_ ? source_->activeFileViewer() : std::nullopt; v && v->toggle) v->toggle();
        },
        QKeySequence("Ctrl+["));
    showEditor_ = add(
        view, "Show Editor",
        [this] {
            if (auto d = source_ ? source_->activeDocument() : std::nullopt; d && d->toggleEditor)
                d->toggleEditor();
        },
        QKeySequence("Ctrl+]"));
    showTerminal_ = add(
        view, "Show Terminal",
        [this] {
            if (auto d = source_ ? source_->activeDocument() : std::nullopt; d && d->toggleTerminal)
                d->toggleTerminal();
        },
        QKeySequence("Ctrl+`"));
    view->addSeparator();
    auto mode = [this](bool documentView) {
        return [this, documentView] {
            auto d = source_ ? source_->activeDocument() : std::nullopt;
            // Choosing the mode already on show calls nothing: Canvas Mode passes false, which
            // equals isDocumentView while the canvas is shown.
            if (d && d->setDocumentView && d->isDocumentView != documentView)
                d->setDocumentView(documentView);
            // Clicking a checkable item flips its tick by itself. Without this, choosing Canvas
            // Mode while on the canvas would leave it unticked.
            refresh();
        };
    };
    canvasMode_ = add(view, "Canvas Mode", mode(false));
    documentMode_ = add(view, "Document Mode", mode(true));
    view->addSeparator();
    QMenu* zoom = view->addMenu("Zoom");
    fit_ = add(
        zoom, "Fit",
        [this] {
            if (auto d = source_ ? source_->activeDocument() : std::nullopt; d && d->fit) d->fit();
        },
        QKeySequence("Ctrl+0"));
    actualSize_ = add(
        zoom, "100%",
        [this] {
            if (auto d = source_ ? source_->activeDocument() : std::nullopt; d && d->actualSize)
                d->actualSize();
        },
        QKeySequence("Ctrl+1"));
    view->addSeparator();
    lightMode_ = add(view, "Light Mode", [this] {
        // The appearance is written only when it differs; the refresh after it runs either way and
        // restores the tick that a click on the current mode has flipped.
        if (storedAppearance() != AppAppearance::light) AppearanceWatch::shared().set(AppAppearance::light);
        refresh();
    });
    darkMode_ = add(view, "Dark Mode", [this] {
        if (storedAppearance() != AppAppearance::dark) AppearanceWatch::shared().set(AppAppearance::dark);
        refresh();
    });
    // No action group ties the items together, so the two modes and the two appearances exclude
    // each other only through the ticks that refresh sets.
    for (QAction* a :
         {showFileViewer_, showEditor_, showTerminal_, canvasMode_, documentMode_, lightMode_, darkMode_})
        a->setCheckable(true);

    // Decided once, when the window's menus are built. Without developer mode switches_ stays
    // empty, and the loop over it in refresh does nothing.
    if (isDeveloperMode()) {
        QMenu* dev = bar->addMenu("&Developer");
        add(
            dev, "Layout Tuning Panel", [] { WindowRegistry::shared().openLayoutTuner(); },
            QKeySequence("Ctrl+Shift+D"));
        dev->addSeparator();
        // Each switch is written through the settings watch, so every window follows at once.
        auto toggle = [this, dev](const QString& title, const char* key, bool fallback) {
            // key is held as a bare pointer here and in switches_, so it must be a string that
            // outlives the model, as a constant does.
            QAction* a = add(dev, title, [key, fallback] {
                SettingsWatch::shared().setValue(key, !SettingsWatch::flag(key, fallback));
            });
            a->setCheckable(true);
            // The fallback is stored with the key so that tick and click agree on an unset value.
            // The banner switch falls back to true: it starts out ticked, and the first click
            // stores false.
            switches_.push_back({a, key, fallback});
        };
        toggle("Enable Jump to Source", kJumpToSourceSetting, false);
        toggle("Enable Publishing", kPublishMenuSetting, false);
        toggle("Unsupported-Diagram Banner", kUnsupportedBannerSetting, true);
        // Shown whether or not the welcome was completed.
        add(dev, "Show Welcome Screen", [] {
            WindowRegistry::shared().openLauncher();
            OnboardingController::shared().setPresented(true);
        });
        add(dev, "Node Gallery", [] { WindowRegistry::shared().openNodeGallery(); });
    }

    QMenu* publish = bar->addMenu("&Publish");
    // refresh finds the menu by this name to show or hide it, so the two strings must stay the
    // same.
    publish->setObjectName("publishMenu");
    connect(publish, &QMenu::aboutToShow, this, [this, publish] { fillPublishMenu(publish, source_); });

    // Only the pages this build was given.
    QMenu* help = bar->addMenu("&Help");
    // Read once while building, so pages set later with setLinkPages appear only in windows whose
    // menus are built afterwards.
    if (QUrl docs = docsURL(); !docs.isEmpty())
        add(help, "Tarlo Docs", [w, docs] { openExternalLink(w, docs); });
    if (QUrl feedback = feedbackURL(); !feedback.isEmpty())
        add(help, "Send Feedback", [w, feedback] { openExternalLink(w, feedback); });
    if (!help->isEmpty()) help->addSeparator();
    add(help, "Copy Init Prompt", copyInitPrompt);
    add(help, "Install Command Line Tool…", [w] { installWithAdminPrompt(w); });
    // No update framework in this build: the updater can never start a check.
    add(help, "Check for Updates…", {})->setEnabled(false);
    help->addSeparator();
    add(help, "Acknowledgements…", [] { WindowRegistry::shared().openAcknowledgements(); });
    add(help, "About Tarlo", [w] { showAboutPanel(w); });

    // Comes last because it reaches only the menus that exist by now, submenus such as Zoom
    // included. For Publish the filling was connected earlier and therefore runs before the
    // refresh.
    for (QMenu* m : bar->findChildren<QMenu*>()) connect(m, &QMenu::aboutToShow, this, &MenuModel::refresh);
}

void MenuModel::rebuildRecent() {
    recent_->clear();
    ProjectLibrary* library = existingProjectLibrary();
    // Having no library yet is not an error: the submenu stays empty, and refresh disables it.
    if (!library) return;
    for (const TarloProject& project : library->projects()) {
        std::string id = project.id;
        // The name as written: no mnemonic is taken from an ampersand in it.
        QString title = QString::fromStdString(project.name).replace('&', "&&");
        // A project named "R&D" arrives here as "R&&D", which the menu shows as "R&D". The id is
        // captured by value, since project refers into the library's list only for the length of
        // the loop.
        recent_->addAction(title, this, [id] { WindowRegistry::shared().openWorkspace(id); });
    }
}

// Brings every item in line with the present document, workspace, viewer, focus and settings. With
// no source, the values below are empty and the items that depend on them go grey. States can be
// out of date between two refreshes, which is why the items check again when triggered.
void MenuModel::refresh() {
    std::optional<ActiveDocument> d = source_ ? source_->activeDocument() : std::nullopt;
    bool workspace = source_ && source_->activeProject().has_value();
    newTarlo_->setEnabled(workspace);
    addFolder_->setEnabled(workspace);
    rebuildRecent();
    // Read after the rebuild, because it depends on the entries just added.
    recent_->setEnabled(!recent_->actions().isEmpty());
    // A document without a path, for instance one not yet tied to a file, can't be exported from
    // here.
    exportMenu_->setEnabled(d && !d->path.empty());
    std::optional<ActiveFileViewer> v = source_ ? source_->activeFileViewer() : std::nullopt;
    back_->setEnabled(v && v->back);
    forward_->setEnabled(v && v->forward);
    showFileViewer_->setEnabled(v.has_value());
    showFileViewer_->setChecked(v && v->isVisible);
    showEditor_->setEnabled(d.has_value());
    showEditor_->setChecked(d && d->isEditorVisible);
    showTerminal_->setEnabled(d.has_value());
    showTerminal_->setChecked(d && d->isTerminalVisible);
    // A document that offers no way to switch still shows its current mode by the tick, but both
    // items are disabled.
    bool modes = d && d->setDocumentView;
    canvasMode_->setEnabled(modes);
    documentMode_->setEnabled(modes);
    canvasMode_->setChecked(d && !d->isDocumentView);
    documentMode_->setChecked(d && d->isDocumentView);
    fit_->setEnabled(d && d->hasCanvas);
    actualSize_->setEnabled(d && d->hasCanvas);
    resetCanvas_->setEnabled(d && d->resetCanvasPosition);
    // The presence of find decides for all three; each item still tests its own callback when
    // triggered.
    for (QAction* a : {find_, findNext_, findPrevious_}) a->setEnabled(d && d->find);
    undoOutside_->setEnabled(d && d->undoOutsideChange);
    // Filled in from the template each time, so the name of an earlier program doesn't linger. As
    // action compares the current text, a search for this item has to use the name shown at the
    // moment.
    undoOutside_->setText(kUndoOutsideTitle.arg(
        d && d->undoOutsideChange ? d->outsideChangeBy : QStringLiteral("another program")));
    refreshUndo();
    // Looked up anew on each refresh, because the focus may have moved between a field, the
    // terminal and the canvas since the last one.
    QObject* surface = focusedTextSurface(window_);
    TextSurfaceState text = textSurfaceState(surface);
    // The terminal's program takes Ctrl+C and Ctrl+V; the terminal's own keys are shown instead.
    bool terminal = qobject_cast<const TarloTerminalView*>(surface) != nullptr;
    // Ctrl+Z and Ctrl+Y are the program's too: Undo and Redo show no key there.
    undo_->setShortcuts(terminal ? QList<QKeySequence>() : QKeySequence::keyBindings(QKeySequence::Undo));
    redo_->setShortcuts(terminal ? QList<QKeySequence>() : redoKeys());
    // Both cases are set each time, so the usual keys return at the first refresh after the focus
    // has left the terminal.
    cut_->setShortcut(terminal ? QKeySequence() : QKeySequence(QKeySequence::Cut));
    copy_->setShortcut(terminal ? QKeySequence("Ctrl+Shift+C") : QKeySequence(QKeySequence::Copy));
    paste_->setShortcut(terminal ? QKeySequence("Ctrl+Shift+V") : QKeySequence(QKeySequence::Paste));
    selectAll_->setShortcut(terminal ? QKeySequence() : QKeySequence(QKeySequence::SelectAll));
    // Cutting needs both a selection and a field that may be changed; copying, below, needs only
    // the selection.
    cut_->setEnabled(text.editable && text.selection);
    copy_->setEnabled(text.selection);
    paste_->setEnabled(text.pastable);
    selectAll_->setEnabled(text.selectsAll);
    canvasEdit_->setChecked(setting("tarlo.dev.canvasEdit", false));
    // The entry in the menu bar is the menu's own action, so hiding that takes the whole menu away
    // without deleting it.
    if (auto* publish = window_->menuBar()->findChild<QMenu*>("publishMenu"))
        publish->menuAction()->setVisible(setting(kPublishMenuSetting, false));
    for (const Switch& s : switches_) s.action->setChecked(SettingsWatch::flag(s.key, s.fallback));
    AppAppearance appearance = storedAppearance();
    lightMode_->setChecked(appearance == AppAppearance::light);
    darkMode_->setChecked(appearance == AppAppearance::dark);
}

// Offered only when undoing the newest step would change the document (or is no text step).
void MenuModel::refreshUndo() {
    QUndoStack* stack = undoGroup_ ? undoGroup_->activeStack() : nullptr;
    // index counts the steps currently done, so with an index of 3 the newest one is command 2.
    // canUndo rules out an index of 0, which would ask for command -1.
    const QUndoCommand* top = stack && stack->canUndo() ? stack->command(stack->index() - 1) : nullptr;
    // Null both for a step of another kind and when there is no step at all; top tells the two
    // apart in the next line.
    const auto* text = dynamic_cast<const TextUndoStep*>(top);
    bool can = top && (!text || text->undoWouldChange());
    undo_->setEnabled(can);
    // can is true only with a step at hand, so stack is not null where its text is read. A step
    // called "Typing" gives "Undo Typing"; otherwise the plain title returns.
    undo_->setText(can ? QStringLiteral("Undo %1").arg(stack->undoText()) : QStringLiteral("Undo"));
}

QAction* MenuModel::action(const QString& text) const {
    // Compares the text exactly as set, "…" included, and the first match wins.
    for (QAction* a : actions_)
        if (a->text() == text) return a;
    // These two are not made through add and so are missing from actions_. They are found by their
    // plain names even while Undo shows a longer title; any other text gives null.
    return text == "Undo" ? undo_ : text == "Redo" ? redo_ : nullptr;
}

bool MenuModel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowActivate) refresh();
    // The event is only observed; returning true would keep the activation from the window itself.
    return false;
}

} // namespace tarlo
