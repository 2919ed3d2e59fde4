/*
 * Shows the workspace as a filterable list and turns clicks, keys, menus, drags and in-place
 * renaming into calls on the store. Store signals and the filter field lead to refresh, which has
 * buildSidebarRows produce the rows and resets the list model only when they were rebuilt. The
 * model, delegate and list keep no rows of their own but ask the view by row number, so a number
 * or row reference holds only until the next rebuild; work that may run later carries a path or
 * row id instead. The selection, the name being edited and the targeted section are kept by path
 * and painted through look.
 */
#include "app/navigation/SidebarView.h"

#include "app/navigation/SidebarRowPainter.h"
#include "app/theme/ThemeEditorPopover.h"
#include "app/workspace/FileSystem.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/TreeBuilder.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDrag>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace tarlo {

Q_LOGGING_CATEGORY(lcFilesystem, "app.tarlo.filesystem")

namespace {

bool startsWith(const std::string& s, std::string_view prefix) {
    // compare takes at most prefix.size() characters, so a string shorter than the prefix is
    // simply unequal.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A path in the log as a salted hash: entries of one run can be matched, the path not read.
QString maskedPath(const std::string& path) {
    // Made once, at the first use in a run, so equal paths hash alike within that run and
    // differently in the next.
    static const QByteArray salt = [] {
        QByteArray bytes(16, '\0');
        // fillRange counts 32-bit words: 4 words fill the 16 bytes.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
        return bytes;
    }();
    QByteArray digest =
        QCryptographicHash::hash(salt + QByteArray::fromStdString(path), QCryptographicHash::Sha256);
    // 22 base64 characters of 6 bits each keep 132 of the digest's 256 bits, enough to tell paths
    // apart in a log.
    return QStringLiteral("<mask.hash: '%1'>").arg(QString::fromLatin1(digest.toBase64().left(22)));
}

std::string trimmedName(const QString& text) {
    // A name of blanks alone becomes empty, which commitNameEdit treats as no name given.
    return text.trimmed().toStdString();
}

QString curlyQuoted(const std::string& name) {
    return QStringLiteral("“") + QString::fromStdString(name) + QStringLiteral("”");
}

} // namespace

// The rows as a list model; the row after the last one holds the trailing item when there is one.
class SidebarRowModel : public QAbstractListModel {
  public:
    explicit SidebarRowModel(SidebarView* view) : QAbstractListModel(view), view_(view) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: rows have no children, so a valid parent gives 0.
        return parent.isValid() ? 0 : static_cast<int>(view_->rows().size()) + (hasTrailing ? 1 : 0);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // The trailing row has no SidebarRow behind it, so it must be turned away before rows() is
        // indexed. The flags and the delegate do the same.
        if (!index.isValid() || index.row() >= static_cast<int>(view_->rows().size())) return {};
        const SidebarRow& row = view_->rows()[index.row()];
        // The delegate paints from the view's rows; this text serves what Qt asks for by itself,
        // such as finding a row by typing.
        if (role == Qt::DisplayRole) return QString::fromStdString(row.title);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(view_->rows().size()))
            return Qt::ItemIsEnabled;
        const SidebarRow& row = view_->rows()[index.row()];
        if (row.kind == SidebarRow::Kind::leaf)
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
        return Qt::ItemIsEnabled;
    }
    void reset(bool trailing) {
        // A reset also clears the list's current index and removes its index widgets. That is why
        // refresh avoids it for unchanged rows, handleKey sets the current row again and
        // placeTrailing checks for its widget.
        beginResetModel();
        hasTrailing = trailing;
        endResetModel();
    }
    bool hasTrailing = false;

  private:
    SidebarView* view_;
};

class SidebarRowDelegate : public QStyledItemDelegate {
  public:
    explicit SidebarRowDelegate(SidebarView* view) : QStyledItemDelegate(view), view_(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        int r = index.row();
        const QPalette& palette = view_->palette();
        if (r >= static_cast<int>(view_->rows().size())) {
            // The add-folder row is a real widget laid over the item, so only the "No matches"
            // note is painted here.
            if (view_->trailingText() == QStringLiteral("No matches"))
                paintSidebarNote(*painter, option.rect, 0, view_->trailingText(), palette, true);
            return;
        }
        const SidebarRow& row = view_->rows()[r];
        if (row.kind == SidebarRow::Kind::emptyFolder) {
            paintSidebarNote(*painter, option.rect, row.depth, view_->emptyFolderNote(r), palette, false);
            return;
        }
        painter->setFont(option.font);
        paintSidebarRow(*painter, option.rect, view_->look(r), palette);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The list is told that its items have uniform sizes, so notes and the trailing row must
        // have this height too.
        return QSize(240, kSidebarRowHeight);
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (!event || index.row() >= static_cast<int>(view_->rows().size())) return false;
        QString help = sidebarRowHelp(option.rect, view_->look(index.row()), event->pos());
        // A tip left from another part of the row is hidden, and true tells the list that the
        // event is dealt with.
        if (help.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(event->globalPos(), help, view);
        return true;
    }

  private:
    SidebarView* view_;
};

// The list: document paths leave as plain text; plain text dropped on a section's row moves
// those documents there; right-click shows the row's menu.
class SidebarListView : public QListView {
  public:
    explicit SidebarListView(SidebarView* sidebar) : QListView(sidebar), sidebar_(sidebar) {
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setSelectionMode(QAbstractItemView::NoSelection);
        setUniformItemSizes(true);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setMouseTracking(true);
    }

  protected:
    // The list selects nothing itself (the sidebar paints the selection), so the item view would
    // never start a drag: a document row starts its own once the mouse moves far enough.
    void mousePressEvent(QMouseEvent* event) override {
        // Stays -1 for other buttons and for a press below the rows, so neither can start a drag.
        dragRow_ = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
        dragFrom_ = event->position().toPoint();
        QListView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if ((event->buttons() & Qt::LeftButton) && dragRow_ >= 0 &&
            (event->position().toPoint() - dragFrom_).manhattanLength() >=
                QApplication::startDragDistance()) {
            // Cleared before the drag begins, so one press starts at most one drag.
            int row = std::exchange(dragRow_, -1);
            dragDocument(row);
            return;
        }
        QListView::mouseMoveEvent(event);
    }
    void startDrag(Qt::DropActions) override { dragDocument(currentIndex().row()); }
    void dragDocument(int r) {
        if (r < 0 || r >= static_cast<int>(sidebar_->rows().size())) return;
        const SidebarRow& row = sidebar_->rows()[r];
        if (row.kind != SidebarRow::Kind::leaf) return;
        // The path is copied into the mime data before exec, which runs an event loop: a drop back
        // on this list can rebuild the rows and leave row dangling.
        auto* mime = new QMimeData;
        mime->setText(QString::fromUtf8(row.path().data(), static_cast<qsizetype>(row.path().size())));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    }
    // Rows of a workspace section take plain text; other rows, and files from outside, are left
    // to the window.
    int dropRow(const QDropEvent* event) const {
        const QMimeData* mime = event->mimeData();
        // Files dragged from a file manager carry URLs, often with text beside them, so text alone
        // is not enough to tell.
        if (!mime || !mime->hasText() || mime->hasUrls()) return -1;
        int r = indexAt(event->position().toPoint()).row();
        if (r < 0 || r >= static_cast<int>(sidebar_->rows().size())) return -1;
        const SidebarRow& row = sidebar_->rows()[r];
        return row.sectionID && row.dropDir ? r : -1;
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        const QMimeData* mime = event->mimeData();
        // Decided by the payload alone, since the pointer may enter over a row that takes nothing
        // and move on to one that does. An ignored enter would keep the move events from coming.
        if (mime && mime->hasText() && !mime->hasUrls())
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        int r = dropRow(event);
        if (r < 0) {
            sidebar_->setTargetedSection(std::nullopt);
            event->ignore();
            return;
        }
        // dropRow has checked that this row has a section, so the pointer can be followed.
        sidebar_->setTargetedSection(*sidebar_->rows()[r].sectionID);
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent* event) override {
        sidebar_->setTargetedSection(std::nullopt);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override {
        int r = dropRow(event);
        // The highlight goes first, whatever becomes of the drop. This only repaints, so r still
        // names the same row.
        sidebar_->setTargetedSection(std::nullopt);
        if (r < 0) {
            event->ignore();
            return;
        }
        if (sidebar_->dropOnRow(r, event->mimeData()->text())) {
            // Set outright because the file is moved even when the keys held down propose a copy.
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The keypad modifier is let through so that Enter on the keypad works like Return;
        // combinations with Shift or Ctrl stay with the list view.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)
            if (sidebar_->handleKey(event->key())) return event->accept();
        QListView::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        int r = indexAt(event->pos()).row();
        // Off the rows r is -1, for which contextMenu gives null. exec returns once the menu has
        // closed, and the menu is then deleted here.
        if (std::unique_ptr<QMenu> menu = sidebar_->contextMenu(r)) menu->exec(event->globalPos());
    }
    void scrollContentsBy(int dx, int dy) override {
        // The base class goes first, so that the name field is placed by the rows' new positions.
        QListView::scrollContentsBy(dx, dy);
        sidebar_->placeNameField();
    }
    void resizeEvent(QResizeEvent* event) override {
        QListView::resizeEvent(event);
        sidebar_->placeNameField();
        sidebar_->placeTrailing();
    }

  private:
    SidebarView* sidebar_;
    int dragRow_ = -1;
    QPoint dragFrom_;
};

SidebarView::SidebarView(RepoStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setMinimumWidth(240);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 4, 8, 4);
    newButton_ = new QToolButton(this);
    newButton_->setText(QStringLiteral("+"));
    newButton_->setAutoRaise(true);
    newButton_->setToolTip(QStringLiteral("New Tarlo diagram"));
    connect(newButton_, &QToolButton::clicked, this, &SidebarView::newDiagram);
    top->addStretch();
    top->addWidget(newButton_);
    layout->addLayout(top);

    list_ = new SidebarListView(this);
    model_ = new SidebarRowModel(this);
    list_->setModel(model_);
    list_->setItemDelegate(new SidebarRowDelegate(this));
    layout->addWidget(list_, 1);
    textMatchesTitle_ = new QLabel(QStringLiteral("In document text"), this);
    textMatchesTitle_->setContentsMargins(10, 4, 8, 2);
    textMatchesTitle_->setForegroundRole(QPalette::PlaceholderText);
    textMatchesTitle_->hide();
    layout->addWidget(textMatchesTitle_);
    textMatches_ = new QListWidget(this);
    textMatches_->setFrameShape(QFrame::NoFrame);
    textMatches_->viewport()->setAutoFillBackground(false); // on the sidebar's own background
    textMatches_->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; padding-left: 12px; }"));
    textMatches_->setMaximumHeight(160);
    textMatches_->hide();
    layout->addWidget(textMatches_);
    connect(textMatches_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString().toStdString()); });
    textSearch_ = new QTimer(this);
    textSearch_->setSingleShot(true);
    // Each edit starts the wait anew: keys at 0, 100 and 200 ms lead to one search at 450 ms, so
    // files are not read for each letter.
    textSearch_->setInterval(250);
    connect(textSearch_, &QTimer::timeout, this, &SidebarView::searchText);

    // A child of the viewport and in no layout, so it lies over the rows; refresh gives it its
    // size.
    scanning_ = new QLabel(QStringLiteral("Scanning…"), list_->viewport());
    scanning_->setAlignment(Qt::AlignCenter);
    scanning_->hide();

    // Also a child of the viewport: placeNameField lays it over the title of the row being
    // renamed.
    nameField_ = new QLineEdit(list_->viewport());
    nameField_->setFrame(false);
    nameField_->setPlaceholderText(QStringLiteral("Name"));
    nameField_->hide();
    nameField_->installEventFilter(this);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(8, 6, 8, 6);
    foot->setSpacing(8);
    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(QStringLiteral("Filter"));
    filter_->setClearButtonEnabled(true);
    glass_ = filter_->addAction(QIcon(), QLineEdit::LeadingPosition);
    paintGlass();
    // The rows follow each keystroke at once; the search through file contents waits for the
    // timer.
    connect(filter_, &QLineEdit::textChanged, this, &SidebarView::refresh);
    connect(filter_, &QLineEdit::textChanged, this, [this] { textSearch_->start(); });
    // Return in the filter goes to the first document it shows.
    connect(filter_, &QLineEdit::returnPressed, this, [this] {
        for (size_t i = 0; i < rows_->size(); ++i)
            if ((*rows_)[i].kind == SidebarRow::Kind::leaf) {
                list_->setFocus(Qt::ShortcutFocusReason);
                // Making the row current usually chooses its document through currentChanged. That
                // signal stays silent when the row is current already, so choose is called as
                // well; a second call with the same path does nothing.
                list_->setCurrentIndex(model_->index(static_cast<int>(i)));
                choose(std::string((*rows_)[i].path()));
                return;
            }
    });
    typeButton_ = new QToolButton(this);
    typeButton_->setAutoRaise(true);
    typeButton_->setText(QStringLiteral("Types ▾"));
    typeButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    typeButton_->setToolTip(QStringLiteral("Choose which file types the sidebar lists"));
    typeButton_->setPopupMode(QToolButton::InstantPopup);
    // The button's text already ends in an arrow, so the style's own is hidden.
    typeButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* types = new QMenu(typeButton_);
    // syncTypeMenu matches these checkable actions to the store's settings by position, so the
    // order here and there must stay the same.
    QAction* showTarlo = types->addAction(QStringLiteral("Show *.tarlo.md"));
    QAction* showMarkdown = types->addAction(QStringLiteral("Show *.md"));
    types->addSeparator();
    QAction* showEmpty = types->addAction(QStringLiteral("Show empty folders"));
    for (QAction* a : {showTarlo, showMarkdown, showEmpty}) a->setCheckable(true);
    connect(showTarlo, &QAction::toggled, this, [this](bool on) { store_.setShowTarlo(on); });
    connect(showMarkdown, &QAction::toggled, this, [this](bool on) { store_.setShowMarkdown(on); });
    connect(showEmpty, &QAction::toggled, this, [this](bool on) { store_.setShowEmptyFolders(on); });
    typeButton_->setMenu(types);
    types->installEventFilter(this);
    foot->addWidget(filter_, 1);
    foot->addWidget(typeButton_);
    layout->addLayout(foot);
    syncTypeMenu();

    // Clicks act on release, through this signal. The handler below ignores a current row changed
    // while a mouse button is down; otherwise pressing on a document to drag it would choose it
    // too.
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { rowActivated(index.row()); });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Arrow keys move through the documents as clicks do; headers are passed over.
                if (!current.isValid() || current.row() >= static_cast<int>(rows_->size())) return;
                const SidebarRow& row = (*rows_)[current.row()];
                if (row.kind == SidebarRow::Kind::leaf && QApplication::mouseButtons() == Qt::NoButton)
                    choose(std::string(row.path()));
            });

    for (auto signal : {&RepoStore::sidebarTreeRevisionChanged, &RepoStore::pinnedPathsChanged,
                        &RepoStore::looseFilesChanged, &RepoStore::docsChanged, &RepoStore::isScanningChanged,
                        &RepoStore::unseenPathsChanged})
        connect(&store_, signal, this, &SidebarView::refresh);
    // Repository details are not part of the rows, so it is enough to forget them and repaint;
    // look fetches them again for the rows it paints.
    connect(&store_, &RepoStore::gitStateRevisionChanged, this, [this] {
        repos_.clear();
        list_->viewport()->update();
    });
    connect(&store_, &RepoStore::filtersChanged, this, &SidebarView::syncTypeMenu);
    // Comes last because it uses the widgets made above, among them the list, the filter, the name
    // field and the scanning label.
    refresh();
}

SidebarView::~SidebarView() {
    // Closed first, so its pending colours are written before it goes.
    if (themeEditor_) {
        themeEditor_->close();
        // Closing a window with WA_DeleteOnClose only schedules its deletion, so the editor is
        // deleted here at once, while the view's members still exist.
        delete themeEditor_.data();
    }
}

// The filter field's magnifying glass, in the secondary ink of the current palette.
void SidebarView::paintGlass() {
    QPixmap glass(14, 14);
    glass.fill(Qt::transparent);
    QPainter p(&glass);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::WindowText);
    // The secondary ink is the text colour at 55 percent opacity.
    ink.setAlphaF(0.55f);
    p.setPen(QPen(ink, 1.4));
    p.drawEllipse(QRectF(2, 2, 7, 7));
    p.drawLine(QPointF(8, 8), QPointF(12, 12));
    // The painter has to let go of the pixmap before the icon takes a copy of it.
    p.end();
    glass_->setIcon(QIcon(glass));
}

void SidebarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is a fixed picture that does not follow the palette by itself. A palette change can
    // arrive before the constructor has made the action, hence the test.
    if (event->type() == QEvent::PaletteChange && glass_) paintGlass();
}

void SidebarView::syncTypeMenu() {
    QList<QAction*> actions = typeButton_->menu()->actions();
    bool values[] = {store_.showTarlo(), store_.showMarkdown(), store_.showEmptyFolders()};
    int i = 0;
    for (QAction* a : actions) {
        // Separators do not use up a value, so values[2] goes to the third checkable action
        // although it is the fourth entry.
        if (a->isSeparator()) continue;
        // Without this, setting the check mark would emit toggled and write the value back to the
        // store it came from.
        QSignalBlocker quiet(a);
        a->setChecked(values[i++]);
    }
}

void SidebarView::refresh() {
    std::string filter = sidebarFilterText(filter_->text().toStdString());
    const std::vector<RootGroup>& all = store_.rootGroups();
    std::vector<TarloDocRef> loose = store_.looseDocs();
    // The loose documents are a copy and are pruned here, because the builder lists them as it
    // gets them.
    if (!filter.empty())
        std::erase_if(loose, [&](const TarloDocRef& d) { return !localizedContains(d.name, filter); });
    // The builder prunes the whole trees (and the pinned nodes) by the filter as it walks them.
    static const std::set<std::string> none;
    // While a filter is set the builder gets an empty collapse set, so matches inside closed
    // folders show. collapsed_ itself is not replaced and applies again once the filter is
    // cleared. The lambda runs only when the rows are rebuilt.
    buildSidebarRows(
        all, store_.pinnedPaths(), filter.empty() ? collapsed_ : none, store_.sidebarTreeRevision(),
        kPinnedKey, filter, [&] { return pinnedNodes(all); }, cache_, loose);

    // Counts, for each folder shown as empty, the Markdown files the current setting hides. With
    // Markdown shown the map stays empty and the rows say "No diagrams found".
    hiddenMarkdown_.clear();
    if (!store_.showMarkdown())
        for (const SidebarRow& row : *rows_)
            if (row.kind == SidebarRow::Kind::emptyFolder)
                hiddenMarkdown_.emplace(std::string(row.path()), 0);
    if (!hiddenMarkdown_.empty())
        for (const TarloDocRef& doc : store_.docs())
            if (doc.kind == DocKind::markdown)
                for (auto& [folder, count] : hiddenMarkdown_)
                    if (isWithin(doc.path, folder)) ++count;

    Trailing trailing = Trailing::none;
    // With a workspace, or a scan under way, the extra row appears only for a filter that leaves
    // no rows at all; without either it offers to add a folder.
    if (!all.empty() || store_.isScanning())
        trailing = !filter.empty() && rows_->empty() ? Trailing::noMatches : Trailing::none;
    else
        trailing = Trailing::addFolder;
    newButton_->setEnabled(!all.empty());
    // Shown only until the scan has found its first document, since the label covers the list.
    scanning_->setVisible(store_.isScanning() && store_.docs().empty());

    // A rebuilt list replaces the rows; an unchanged one is only repainted.
    if (cache_.cachedRows.data() != shownRowsData_ || cache_.cachedRows.size() != shownRowsSize_ ||
        trailing != trailing_) {
        trailing_ = trailing;
        // Forgotten with the old rows, so the repository details of the folders now shown are read
        // afresh.
        repos_.clear();
        // Must precede placeTrailing, which needs an index for the row after the last one; the
        // model has such a row only once it knows of the trailing item.
        model_->reset(trailing_ != Trailing::none);
        shownRowsData_ = cache_.cachedRows.data();
        shownRowsSize_ = cache_.cachedRows.size();
        placeTrailing();
    }
    // Done even when the rows are unchanged, since beginning or ending an edit alters where the
    // field belongs without touching them.
    placeNameField();
    scanning_->setGeometry(list_->viewport()->rect());
    list_->viewport()->update();
}

// The store's pinned nodes, found without copying the trees around them: a pinned document by
// its path, anything else as the first node with that id in the groups.
std::vector<TarloTreeNode> SidebarView::pinnedNodes(const std::vector<RootGroup>& groups) const {
    std::vector<TarloTreeNode> pinned;
    for (const std::string& path : store_.pinnedPaths()) {
        // A pinned document is found in the store and becomes a node of its own. A path that is
        // neither a known document nor a node in the groups gives no row.
        if (std::optional<TarloDocRef> doc = store_.doc(path)) {
            pinned.push_back(TarloTreeNode{doc->path, doc->name, *doc, std::nullopt});
            continue;
        }
        for (const RootGroup& group : groups)
            if (const TarloTreeNode* node = RepoStore::findNode(path, group.nodes)) {
                pinned.push_back(*node);
                // The first group that has the node is enough; going on could pin a folder twice
                // when two groups contain it.
                break;
            }
    }
    // The paths form a set and so come in path order; the section is shown by name instead.
    sortNodesByName(pinned);
    return pinned;
}

int SidebarView::rowIndex(const std::string& id) const {
    // Returns -1 when a rebuild has taken the row away, so callers must be ready for that.
    for (size_t i = 0; i < rows_->size(); ++i)
        if ((*rows_)[i].id == id) return static_cast<int>(i);
    return -1;
}

const std::optional<GitRepo::Info>& SidebarView::repoFor(const std::string& folder) const {
    auto it = repos_.find(folder);
    // Fills the cache from a const method, because look runs on each repaint. A folder without a
    // repository is remembered as well and is not looked up again until repos_ is cleared.
    if (it == repos_.end()) it = repos_.emplace(folder, GitRepo::info(folder)).first;
    return it->second;
}

SidebarRowLook SidebarView::look(int index) const {
    SidebarRowLook look;
    // An index past the rows, such as the trailing item's, gives a default look.
    if (index < 0 || index >= static_cast<int>(rows_->size())) return look;
    const SidebarRow& row = (*rows_)[index];
    look.title = row.title;
    look.depth = row.depth;
    std::string path(row.path());
    // Marks the header and the rows under it alike, so a drag over one row lights up its whole
    // section.
    look.isTargeted = targetedSectionID_ && row.sectionID && *row.sectionID == *targetedSectionID_;
    switch (row.kind) {
    case SidebarRow::Kind::root:
    case SidebarRow::Kind::folder:
        look.symbol = SidebarRowLook::Symbol::folder;
        look.isExpanded = row.isExpanded;
        look.isPinned = row.kind == SidebarRow::Kind::folder && store_.pinnedPaths().count(path);
        look.repo = repoFor(path);
        // Only a closed folder carries the dot; in an open one the unseen documents show it
        // themselves.
        look.showsUnseenDot = !row.isExpanded && store_.hasUnseenChanges(path);
        if (row.kind == SidebarRow::Kind::root) look.help = path;
        break;
    case SidebarRow::Kind::leaf:
        look.symbol = row.docKind == DocKind::tarlo ? SidebarRowLook::Symbol::tarloDocument
                                                    : SidebarRowLook::Symbol::markdownDocument;
        look.isPinned = store_.pinnedPaths().count(path);
        look.isUnseen = store_.unseenPaths().count(path);
        // Compared by path, so a pinned document is marked in the pinned section and in its tree
        // at once.
        look.isSelected = selection_ && *selection_ == path;
        // The pinned row is left out because nameFieldRow never puts the field there.
        look.isEditing = editingDocID_ && *editingDocID_ == path && !startsWith(row.id, "pinned:");
        break;
    case SidebarRow::Kind::pinnedHeader:
        look.symbol = SidebarRowLook::Symbol::star;
        look.isExpanded = row.isExpanded;
        break;
    case SidebarRow::Kind::emptyFolder: break;
    }
    return look;
}

// The shown documents whose text holds the filter (case aside) and whose names do not, in the
// store's order; each file read once per search, at most a few megabytes of it.
void SidebarView::searchText() {
    // Old results go first, so a filter that is too short or matches nothing leaves the list empty
    // and hidden.
    textMatches_->clear();
    std::string filter = sidebarFilterText(filter_->text().toStdString());
    QString needle = QString::fromStdString(filter);
    // A single character would match nearly every file, so the search begins at two.
    if (needle.size() >= 2) {
        constexpr size_t kMaxBytes = size_t{4} << 20;
        for (const TarloDocRef& doc : store_.docs()) {
            // The store's list also holds documents of the types switched off in the menu; those
            // are passed over.
            if (!(doc.kind == DocKind::tarlo ? store_.showTarlo() : store_.showMarkdown())) continue;
            // A document whose name matches already has a row above.
            if (localizedContains(doc.name, filter)) continue;
            std::string text;
            try {
                text = readRepositoryFile(doc.path, kMaxBytes);
            } catch (const std::exception&) {
                // A file that cannot be read is passed over and the search goes on with the next.
                continue;
            }
            if (!QString::fromUtf8(text.data(), qsizetype(text.size())).contains(needle, Qt::CaseInsensitive))
                continue;
            auto* item = new QListWidgetItem(QString::fromStdString(doc.name), textMatches_);
            item->setData(Qt::UserRole, QString::fromStdString(doc.path));
            item->setToolTip(QString::fromStdString(doc.path));
        }
    }
    bool any = textMatches_->count() > 0;
    textMatchesTitle_->setVisible(any);
    textMatches_->setVisible(any);
}

int SidebarView::hiddenMarkdownCount(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_->size())) return 0;
    const SidebarRow& row = (*rows_)[index];
    // Other kinds of row count as 0, so rowActivated can ask about a header too without mistaking
    // it for a note.
    if (row.kind != SidebarRow::Kind::emptyFolder) return 0;
    auto it = hiddenMarkdown_.find(row.path());
    return it == hiddenMarkdown_.end() ? 0 : it->second;
}

QString SidebarView::emptyFolderNote(int index) const {
    int hidden = hiddenMarkdownCount(index);
    if (hidden == 0) return QStringLiteral("No diagrams found");
    return hidden == 1 ? QStringLiteral("1 Markdown file hidden — Show")
                       : QStringLiteral("%1 Markdown files hidden — Show").arg(hidden);
}

QString SidebarView::trailingText() const {
    switch (trailing_) {
    // The delegate compares trailingText with these very words to decide whether to paint the
    // note, so the two must be changed together.
    case Trailing::noMatches: return QStringLiteral("No matches");
    case Trailing::addFolder: return QStringLiteral("Add folder to workspace");
    case Trailing::none: break;
    }
    return {};
}

void SidebarView::setSelection(std::optional<std::string> path) {
    // Emits nothing, unlike choose, so a handler of selectionChosen can call this without setting
    // off another round.
    if (selection_ == path) return;
    selection_ = std::move(path);
    list_->viewport()->update();
}

void SidebarView::choose(std::optional<std::string> path) {
    if (selection_ == path) return;
    // Stored before the signal goes out: a handler that sets the same path again finds nothing to
    // do. Clearing the selection is reported as an empty string.
    selection_ = path;
    list_->viewport()->update();
    emit selectionChosen(path ? QString::fromStdString(*path) : QString());
}

void SidebarView::rowActivated(int index) {
    if (index < 0 || index >= static_cast<int>(rows_->size())) return;
    // The order matters: a placeholder row has no collapse key, so a click on it shows the hidden
    // Markdown files when there are some and otherwise does nothing.
    const SidebarRow& row = (*rows_)[index];
    if (row.kind == SidebarRow::Kind::leaf)
        choose(std::string(row.path()));
    else if (hiddenMarkdownCount(index) > 0)
        store_.setShowMarkdown(true);
    else if (row.collapseKey)
        toggle(*row.collapseKey);
}

bool SidebarView::handleKey(int key) {
    // Looked up anew, so a selection whose document has left the store counts as none. F2 and
    // Delete act on this selection, Return on the list's current row.
    std::optional<TarloDocRef> selected = selection_ ? store_.doc(*selection_) : std::nullopt;
    switch (key) {
    case Qt::Key_F2:
        if (selected) beginNameEdit(selected->path, false);
        // Taken even with nothing selected, so that the list view does not act on the key itself.
        return true;
    case Qt::Key_Delete:
        if (selected) moveToTrash(*selected);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        int index = list_->currentIndex().row();
        if (index < 0 || index >= static_cast<int>(rows_->size())) return true;
        // A copy, because rowActivated can rebuild the rows, and both the kind and the id are
        // needed afterwards.
        SidebarRow row = (*rows_)[index];
        rowActivated(index);
        if (row.kind == SidebarRow::Kind::leaf) {
            emit openChosen(QString::fromUtf8(row.path().data(), qsizetype(row.path().size())));
        } else if (int at = rowIndex(row.id); at >= 0) {
            // Folding rebuilds the rows: the keyboard stays on the header.
            list_->setCurrentIndex(model_->index(at));
        }
        return true;
    }
    default: return false;
    }
}

void SidebarView::toggle(const std::string& key) {
    // The set holds what is closed, so a folder seen for the first time is open. key may belong to
    // a row that refresh frees, so it must not be used after that call.
    if (!collapsed_.erase(key)) collapsed_.insert(key);
    refresh();
}

void SidebarView::setTargetedSection(std::optional<std::string> section) {
    // Called for each mouse move of a drag, so an unchanged section must not cause a repaint.
    if (targetedSectionID_ == section) return;
    targetedSectionID_ = std::move(section);
    list_->viewport()->update();
}

// ---- context menus

std::unique_ptr<QMenu> SidebarView::contextMenu(int index) {
    if (index < 0 || index >= static_cast<int>(rows_->size())) return nullptr;
    const SidebarRow& row = (*rows_)[index];
    std::string path(row.path());
    // Owned by the caller alone: a menu kept past the sidebar must not be deleted twice.
    auto menu = std::make_unique<QMenu>();
    // These two helpers run within this call and may capture by reference. The menu's actions run
    // later, when the rows may have changed, so they capture copies.
    auto fileItems = [&] {
        if (fileMenu_) fileMenu_(*menu, QString::fromStdString(path));
    };
    auto themeItem = [&] {
        if (!row.themeFolder) return;
        // The row is found again by its id when the action is chosen; if it has gone,
        // showThemeEditor gets -1 and returns.
        std::string id = row.id;
        menu->addAction(QStringLiteral("Edit theme colors…"), this,
                        [this, id] { showThemeEditor(rowIndex(id)); });
    };
    bool pinned = store_.pinnedPaths().count(path) != 0;
    QString pinText = pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to top");
    switch (row.kind) {
    case SidebarRow::Kind::root:
        menu->addAction(QStringLiteral("Remove folder"), this, [this, path] { store_.removeFolder(path); });
        themeItem();
        menu->addSeparator();
        fileItems();
        break;
    case SidebarRow::Kind::folder:
        menu->addAction(pinText, this, [this, path] { store_.togglePin(path); });
        themeItem();
        menu->addSeparator();
        fileItems();
        break;
    case SidebarRow::Kind::leaf: {
        std::optional<TarloDocRef> found = store_.doc(path);
        // A row can outlast its document for a moment; without the document there is no menu.
        if (!found) return nullptr;
        TarloDocRef doc = *found;
        menu->addAction(QStringLiteral("Rename"), this,
                        [this, path = doc.path] { beginNameEdit(path, false); });
        // A loose file has no place in the workspace tree, so its menu offers removal where others
        // offer pinning. Removal takes it off the list, while "Move to Trash" below is for the
        // file itself.
        if (startsWith(row.id, "loose:")) {
            menu->addAction(QStringLiteral("Remove from Workspace"), this, [this, path = doc.path] {
                // Let go first, so that the selection does not name a file the store is about to
                // forget.
                if (selection_ == path) choose(std::nullopt);
                store_.removeLooseFile(path);
            });
        } else {
            menu->addAction(pinText, this, [this, path = doc.path] { store_.togglePin(path); });
        }
        menu->addSeparator();
        fileItems();
        menu->addSeparator();
        QAction* trash =
            menu->addAction(QStringLiteral("Move to Trash"), this, [this, doc] { moveToTrash(doc); });
        trash->setIcon(QIcon::fromTheme(QStringLiteral("user-trash")));
        break;
    }
    case SidebarRow::Kind::pinnedHeader:
    case SidebarRow::Kind::emptyFolder: return nullptr;
    }
    return menu;
}

// A tool window rather than a popup: a popup would close under the colour dialog it opens.
void SidebarView::showThemeEditor(int index) {
    if (index < 0 || index >= static_cast<int>(rows_->size())) return;
    const SidebarRow& row = (*rows_)[index];
    if (!row.themeFolder) return;
    // Only one editor is open at a time.
    if (themeEditor_) themeEditor_->close();
    auto* editor = new ThemeEditorPopover(*row.themeFolder, this);
    editor->setWindowFlags(Qt::Tool);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowTitle(QStringLiteral("Theme"));
    QRect rect = list_->visualRect(model_->index(index));
    QPoint at = list_->viewport()->mapToGlobal(QPoint(rect.right(), rect.top()));
    if (QScreen* screen = list_->screen()) {
        QRect area = screen->availableGeometry();
        // Settles the editor's size, which the limits below are worked out from.
        editor->adjustSize();
        // The editor opens at the row's right end and moves left if it would leave the screen:
        // with the area's right edge at 1919 and a width of 300, x is at most 1619.
        at.setX(std::min(at.x(), area.right() - editor->width()));
        // For an editor taller than the screen the upper limit would fall below the lower one,
        // which std::clamp does not allow; the max holds it at the top edge.
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - editor->height())));
    }
    editor->move(at);
    editor->show();
    editor->raise();
    themeEditor_ = editor;
}

// ---- name edit

void SidebarView::beginNameEdit(const std::string& path, bool asNew) {
    std::optional<TarloDocRef> doc = store_.doc(path);
    if (!doc) return;
    nameField_->setText(QString::fromStdString(doc->name));
    // Remembers that the document was made for this edit: cancelling, or leaving the name empty,
    // then asks the store to delete it again.
    newlyCreatedID_ = asNew ? std::optional<std::string>(path) : std::nullopt;
    editingDocID_ = path;
    // A new diagram's row may lie below the visible rows: the field opens where it can be seen.
    if (int row = nameFieldRow(); row >= 0)
        list_->scrollTo(model_->index(row), QAbstractItemView::EnsureVisible);
    placeNameField();
    list_->viewport()->update();
    // Focus is taken on the next turn of the event loop, after the menu or click that began the
    // edit has finished with it. By then the edit may have ended or moved to another document,
    // hence the test.
    QTimer::singleShot(0, this, [this, path] {
        if (editingDocID_ != path || !nameField_->isVisible()) return;
        nameField_->setFocus(Qt::OtherFocusReason);
        nameField_->selectAll();
    });
}

void SidebarView::commitNameEdit() {
    std::optional<TarloDocRef> doc = store_.doc(editingDocID_);
    // Reached without an edit, or when the document has left the store meanwhile: the edit just
    // ends.
    if (!editingDocID_ || !doc) {
        editingDocID_.reset();
        newlyCreatedID_.reset();
        placeNameField();
        return;
    }
    std::string name = trimmedName(nameField_->text());
    // Must be worked out before the two ids are cleared.
    bool isNew = newlyCreatedID_ == editingDocID_;
    // Cleared before the field is hidden and the store is called: either can come back here
    // through a lost focus or a refresh, and must find no edit to commit again.
    editingDocID_.reset();
    newlyCreatedID_.reset();
    placeNameField();
    if (!name.empty()) {
        // A name another file has is refused with that reason, not turned into "name 2".
        std::string base = cleanDocumentBaseName(name);
        std::string target = doc->parentDirPath + "/" + base + doc->fileSuffix;
        // An unchanged name gives the document's own path, which exists of course; leaving it out
        // keeps a plain Return from being refused.
        if (!base.empty() && target != doc->path && entryExists(target)) {
            failed("rename refused for", doc->path,
                   QStringLiteral("Couldn’t rename ") + curlyQuoted(doc->name) + QStringLiteral(": ") +
                       curlyQuoted(base + doc->fileSuffix) +
                       QStringLiteral(" already exists in this folder. Choose another name."));
        } else if (std::optional<std::string> renamed = store_.rename(*doc, name)) {
            // Renaming changes the path, so the selection has to follow it.
            choose(*renamed);
        } else {
            failed(
                "rename failed for", doc->path,
                QStringLiteral("Couldn’t rename ") + curlyQuoted(doc->name) +
                    QStringLiteral(". The file may be in use, or a file with that name may already exist."));
        }
    } else if (isNew) {
        store_.deleteDocument(doc->path);
        // A new diagram written to meanwhile is kept by the store; it stays selected then.
        if (!store_.doc(doc->path)) choose(std::nullopt);
    }
    list_->viewport()->update();
}

void SidebarView::cancelNameEdit() {
    if (editingDocID_ && editingDocID_ == newlyCreatedID_ && store_.doc(editingDocID_)) {
        std::string path = *editingDocID_;
        // As in commitNameEdit, the edit ends before the store is called, which may refresh the
        // list. path is copied first because the id is cleared here.
        editingDocID_.reset();
        newlyCreatedID_.reset();
        store_.deleteDocument(path);
        if (!store_.doc(path)) choose(std::nullopt);
    }
    editingDocID_.reset();
    newlyCreatedID_.reset();
    placeNameField();
    list_->viewport()->update();
}

// The field sits in the document's row in its tree or among the loose files, never in the
// pinned section; with that row not shown (a collapsed folder) it waits, hidden.
int SidebarView::nameFieldRow() const {
    if (editingDocID_)
        for (size_t i = 0; i < rows_->size(); ++i) {
            const SidebarRow& row = (*rows_)[i];
            if (row.kind == SidebarRow::Kind::leaf && row.path() == *editingDocID_ &&
                !startsWith(row.id, "pinned:"))
                return static_cast<int>(i);
        }
    return -1;
}

void SidebarView::placeNameField() {
    int at = nameFieldRow();
    if (at < 0) {
        if (nameField_->isVisible()) {
            // Read before hiding, since a hidden field no longer has the focus.
            bool hadFocus = nameField_->hasFocus();
            // Hiding a focused field sends FocusOut at once, and the flag keeps eventFilter from
            // taking that as a commit. editingDocID_ is left as it is, so the field and its text
            // come back when the row is shown again.
            hidingNameField_ = true;
            nameField_->hide();
            hidingNameField_ = false;
            if (hadFocus) list_->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    QRect rect = list_->visualRect(model_->index(at));
    nameField_->setGeometry(sidebarTitleRect(rect, (*rows_)[at].depth));
    if (!nameField_->isVisible()) nameField_->show();
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    // The button sits at the window's foot: its menu opens above it, on the screen the button is on.
    if (event->type() == QEvent::Show && watched == typeButton_->menu()) {
        auto* menu = typeButton_->menu();
        QSize size = menu->sizeHint();
        // Lines up the right edges and sets the menu's foot on the button's top: a button 60 wide
        // and a menu of 180 by 100 give an offset of -120, -100.
        QPoint at = typeButton_->mapToGlobal(QPoint(typeButton_->width() - size.width(), -size.height()));
        if (QScreen* screen = typeButton_->screen()) {
            QRect area = screen->availableGeometry();
            // QRect::right() is the last column inside, hence the 1. The max keeps the limits in
            // order for a menu wider than the screen.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
        }
        menu->move(at);
        // The menu still has to receive its own show event.
        return false;
    }
    if (watched == nameField_) {
        // 0 for events that are not key presses, so none of the key tests below holds for them.
        int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
        if (key == Qt::Key_Escape) {
            cancelNameEdit();
            return true;
        }
        // Taken here, so it never goes on to the list, where Return opens a row.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commitNameEdit();
            return true;
        }
        // Losing focus commits, unless the field is only being hidden with its row.
        if (event->type() == QEvent::FocusOut && !hidingNameField_ && editingDocID_) {
            // Waits a turn, as the focus may come straight back to the field. If the edit has
            // ended by then, commitNameEdit finds no document to rename and only tidies up.
            QTimer::singleShot(0, this, [this] {
                if (!nameField_->hasFocus()) commitNameEdit();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- actions

void SidebarView::newDiagram() {
    std::optional<std::string> folder = store_.newDiagramFolder(selection_);
    if (!folder) return;
    std::optional<std::string> created = store_.createUntitledDiagram(*folder);
    if (!created) return;
    // Chosen before the edit begins, so the new diagram is the selected document while its name is
    // typed; committing or cancelling moves or clears that selection.
    choose(*created);
    beginNameEdit(*created, true);
}

void SidebarView::moveToTrash(const TarloDocRef& doc) {
    bool wasSelected = selection_ == doc.path;
    // Deselected before the file moves, so that listeners can let go of it; when the move fails
    // the selection is put back at the end.
    if (wasSelected) choose(std::nullopt);
    if (std::optional<TrashedDocument> trashed = store_.moveToTrash(doc.path)) {
        if (onTrashed_) onTrashed_(*trashed, wasSelected);
        return;
    }
    failed("move to Trash failed for", doc.path,
           QStringLiteral("Couldn’t move ") + curlyQuoted(doc.name) + QStringLiteral(" to the Trash."));
    if (wasSelected) choose(doc.path);
}

void SidebarView::failed(const char* what, const std::string& path, const QString& message) {
    // The log gets the hashed path, while the message for the user names the document in plain
    // text.
    qCCritical(lcFilesystem).noquote() << what << maskedPath(path);
    const QString title = QStringLiteral("Couldn’t Complete Action");
    // A handler set from outside takes the place of the dialog, which would block until it is
    // closed.
    if (showAlert_) {
        showAlert_(title, message);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, this);
    box.addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box.exec();
}

bool SidebarView::dropOnRow(int index, const QString& text) {
    if (index < 0 || index >= static_cast<int>(rows_->size())) return false;
    const SidebarRow& row = (*rows_)[index];
    if (!row.sectionID || !row.dropDir) return false;
    // A copy, because each move can make the store refresh the rows, after which row no longer
    // points at anything.
    std::string dropDir = *row.dropDir;
    bool handled = false;
    // One path to a line. Lines that name no known document are skipped, so dropping arbitrary
    // text changes nothing.
    const QStringList items = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        std::string path = item.toStdString();
        std::optional<TarloDocRef> doc;
        for (const TarloDocRef& d : store_.docs())
            if (d.path == path) doc = d;
        if (!doc)
            for (const TarloDocRef& d : store_.looseDocs())
                if (d.path == path) doc = d;
        if (!doc) continue;
        // Noted first: the window may let go of a selection whose file has just moved.
        bool wasSelected = selection_ == path;
        // The result is the new path, since a moved document is known by another one; the
        // selection follows it below.
        std::optional<std::string> moved = store_.move(*doc, dropDir);
        if (!moved) continue;
        if (wasSelected) choose(*moved);
        handled = true;
    }
    // True as soon as one document has moved: of three lines with one unknown path, two moves are
    // enough for the drop to be accepted.
    return handled;
}

void SidebarView::addFolder() {
    // The chooser may answer after the sidebar has gone, so the callback holds a guarded pointer.
    // An answer without a folder means the choice was cancelled.
    auto done = [self = QPointer<SidebarView>(this)](std::optional<std::string> folder) {
        if (self && folder) self->store_.addFolder(*folder);
    };
    if (chooseFolder_) {
        chooseFolder_(window(), done);
        return;
    }
    QString folder = QFileDialog::getExistingDirectory(window(), QStringLiteral("Add Folder"));
    done(folder.isEmpty() ? std::nullopt : std::optional<std::string>(folder.toStdString()));
}

// The add-folder button rides in the row after the last one.
void SidebarView::placeTrailing() {
    if (trailing_ != Trailing::addFolder) {
        // Deleted later rather than at once, because the refresh that leads here can be set off by
        // a click on the button inside this very widget.
        if (trailingWidget_) trailingWidget_->deleteLater();
        trailingWidget_ = nullptr;
        return;
    }
    QModelIndex index = model_->index(static_cast<int>(rows_->size()));
    // Called on each resize too, when the widget is normally still in place. After a model reset
    // the list has dropped it, and a new one is made.
    if (!trailingWidget_ || list_->indexWidget(index) != trailingWidget_) {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        auto* button = new QPushButton(QStringLiteral("Add folder to workspace"), holder);
        button->setFlat(true);
        button->setIcon(QIcon::fromTheme(QStringLiteral("folder-new")));
        connect(button, &QPushButton::clicked, this, &SidebarView::addFolder);
        row->addStretch();
        row->addWidget(button);
        row->addStretch();
        // From here on the list owns the holder and keeps it on the item's rectangle as the list
        // scrolls.
        list_->setIndexWidget(index, holder);
        trailingWidget_ = holder;
    }
}

} // namespace tarlo
