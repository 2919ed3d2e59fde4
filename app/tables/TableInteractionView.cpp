/*
 * Adds the live part of a laid-out table over its static drawing: hover, selection, an in-place
 * editor, task boxes, resizing, sorting, filtering and hiding. setTable takes the table and the
 * callbacks its owner offers, and rebuild derives the rows, columns and widths that hit testing
 * and painting share. Handlers change view state through changeView, or ask the owner through a
 * callback to change the source; the table's text is not modified here, and an edit shows when
 * setTable is called again. A callback may replace the table or destroy this item, so many methods
 * hold a QPointer to themselves.
 */
#include "app/tables/TableInteractionView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/TaskCheckbox.h"
#include "app/tables/TableInlineText.h"
#include "app/theme/Appearance.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarlo {

// These lower-case names are also the values passed to onCellColorChange. The menu capitalises
// only its titles, and lower-cases the cell's current colour before comparing.
const char* const MarkdownTableInteractionView::cellColorChoices[13] = {
    "red",  "orange", "yellow", "green", "mint",  "teal", "cyan",
    "blue", "indigo", "purple", "pink",  "brown", "gray"};

namespace {

// The column handle is centred on a column's right edge, so half of it lies over the next column.
// The corner and the restore button are squares with the other two sides.
constexpr double kHandleWidth = 10, kCornerHit = 18, kRestoreSide = 21;

// Texts shown in buttons and menus are plain: "&" is a character, not a mnemonic.
QString plainLabel(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Goes through the shared cache of parsed texts, so a label that is still cached is not parsed
// again.
QString inlinePlain(const std::string& markdown) {
    return MarkdownTableInlineText::attributed(markdown).text;
}

} // namespace

MarkdownTableInteractionView::MarkdownTableInteractionView(QGraphicsItem* parent) : QGraphicsObject(parent) {
    // The key handlers need the focus flag. Buttons other than left and right are not taken by
    // this item.
    setFlag(ItemIsFocusable);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
}

MarkdownTableInteractionView::~MarkdownTableInteractionView() {
    if (flushTimer_) flushTimer_->stop(); // wishes not yet delivered are not delivered
    // The popups are top-level widgets without a parent, so they do not go with the table by
    // themselves. Deleting them later lets a click handler of theirs that is still running return
    // first.
    if (headerMenu_) headerMenu_->deleteLater();
    if (restoreMenu_) restoreMenu_->deleteLater();
}

// A page holds thousands of tables and few are ever touched: the timer, the animations and the
// table's own selection are made when first used.
QVariantAnimation* MarkdownTableInteractionView::ease(QVariantAnimation*& animation, int ms) {
    // The caller's pointer is filled on first use, and the duration counts only then. Both ends
    // start at 0, so an animation made but not yet run reads the same as one that was never made.
    if (animation) return animation;
    animation = new QVariantAnimation(this);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(0.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    return animation;
}

double MarkdownTableInteractionView::eased(const QVariantAnimation* animation) {
    return animation ? animation->currentValue().toDouble() : 0.0;
}

QTimer* MarkdownTableInteractionView::flushTimer() {
    if (!flushTimer_) {
        flushTimer_ = new QTimer(this);
        flushTimer_->setSingleShot(true);
        flushTimer_->setInterval(flushInterval_);
        connect(flushTimer_, &QTimer::timeout, this, &MarkdownTableInteractionView::flushCheckboxChanges);
    }
    return flushTimer_;
}

MarkdownTableSelectionCoordinator* MarkdownTableInteractionView::localCoordinator() {
    // Made by the first setSelection on a table without a page coordinator, not by reading the
    // selection.
    if (!localCoordinator_) {
        localCoordinator_ = new MarkdownTableSelectionCoordinator(this);
        connect(localCoordinator_, &MarkdownTableSelectionCoordinator::changed, this, [this] { update(); });
    }
    return localCoordinator_;
}

void MarkdownTableInteractionView::setCoordinator(MarkdownTableSelectionCoordinator* coordinator) {
    if (pageCoordinator_ == coordinator) return;
    // Without this, changes in the old coordinator would go on repainting this table. A selection
    // held by the local coordinator is not copied to the new one.
    if (pageCoordinator_) disconnect(pageCoordinator_, nullptr, this, nullptr);
    pageCoordinator_ = coordinator;
    if (coordinator)
        connect(coordinator, &MarkdownTableSelectionCoordinator::changed, this, [this] { update(); });
    update();
}

void MarkdownTableInteractionView::setColorScheme(ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

MarkdownTableSelection MarkdownTableInteractionView::selection() const {
    // The selection comes back by value: callers change their copy and hand it to setSelection. A
    // table with neither coordinator reads as having nothing selected, and none is made for the
    // question.
    if (pageCoordinator_) return pageCoordinator_->selection(tableID_);
    return localCoordinator_ ? localCoordinator_->selection(tableID_) : MarkdownTableSelection{};
}

void MarkdownTableInteractionView::setSelection(const MarkdownTableSelection& selection) {
    MarkdownTableSelectionCoordinator* c = pageCoordinator_ ? pageCoordinator_.data() : localCoordinator();
    c->setSelection(selection, tableID_);
}

void MarkdownTableInteractionView::setTable(const LaidOutTable& table, TableEditActions actions) {
    // Compared here because table_ is replaced below.
    bool widthsChanged = hasTable_ && table.columnWidths != table_.columnWidths;
    // The generation moves only when the table differs. applyCheckboxChanges reads it before and
    // after a write to learn whether the owner answered with a new table.
    if (!hasTable_ || !(table == table_)) ++tableGeneration_;
    table_ = table;
    hasTable_ = true;
    actions_ = std::move(actions);
    // After a drag the live widths stay in force until the laid-out widths change, so the columns
    // do not jump back while the new widths are on their way. During a drag, when the start widths
    // are held, they are kept even then.
    if (widthsChanged && !resizeStartWidths_) state_.liveWidths.reset();
    state_.liveCheckboxes = selectionEnabled();
    state_.ghostRow = bool(actions_.onRowAppend);
    // A new row that is still being typed could not be stored once appending is withdrawn, so its
    // editor is closed without a commit.
    if (editing_ && editing_->isPendingInsert && !actions_.onRowAppend) cancelEditing();
    rebuild();
    // Open popups show names and values taken from the table, so they are filled again. Filling
    // also closes the header popup when its column no longer exists.
    if (headerMenu_) fillHeaderMenu();
    if (restoreMenu_) fillHiddenColumnsMenu();
}

void MarkdownTableInteractionView::rebuild() {
    prepareGeometryChange();
    // The old rows, columns and ghost position must be read before geometry_ changes, since the
    // position counts the old rows. It also includes any slide still running, so a second change
    // continues from where the row is drawn.
    std::vector<int64_t> oldRows = geometry_.rows, oldColumns = geometry_.visibleColumns;
    bool wasBuilt = built_;
    double ghostWasAt = shownGhostRowRect().top();
    built_ = true;
    widths_ = effectiveWidths(table_, state_);
    geometry_.visibleColumns = visibleColumns(table_, state_);
    // The list holds source row numbers in display order: with {2, 0, 1}, source row 2 is drawn on
    // top. Cell targets name source rows, and a position in this list gives the height at which a
    // row is drawn.
    geometry_.rows.clear();
    for (size_t r : displayedRows(*table_.data, state_.query))
        geometry_.rows.push_back(static_cast<int64_t>(r));
    geometry_.columnWidths = widths_;
    geometry_.rowHeight = table_.rowHeight;
    if (state_.ghostRow && wasBuilt && oldRows.size() != geometry_.rows.size()) {
        // From where it is drawn now to its new place.
        double from = ghostWasAt - ghostRowRect().top();
        // With rows 30 high, one more row puts the resting place 30 lower, so the slide runs from
        // -30 to 0.
        QVariantAnimation* slide = ease(ghostSlide_, ghostSlideMs);
        slide->stop();
        slide->setStartValue(from);
        slide->setEndValue(0.0);
        slide->start();
    }
    // The selection is pruned against what is now displayed. An empty one is left alone, so a
    // table nobody has touched gets no coordinator of its own here.
    if (oldRows != geometry_.rows || oldColumns != geometry_.visibleColumns) {
        MarkdownTableSelection s = selection();
        if (!s.cells.empty()) {
            s.prune(geometry_.rows, geometry_.visibleColumns);
            setSelection(s);
        }
    }

    // Task checkboxes, only where cells can be edited.
    checkboxFrames_.clear();
    // Without live checkboxes this map stays empty, and reconcile then drops all wishes and sent
    // entries.
    std::map<TableCellTarget, bool> sources;
    if (state_.liveCheckboxes) {
        QFont font = diagramFont(12.5);
        QFontMetricsF metrics(font);
        double left = 0;
        for (int64_t column : geometry_.visibleColumns) {
            double width = widths_[size_t(column)];
            ColumnAlignment alignment = table_.data->columns[size_t(column)].alignment;
            for (size_t i = 0; i < geometry_.rows.size(); ++i) {
                int64_t row = geometry_.rows[i];
                const auto& cells = table_.data->rows[size_t(row)];
                // A row may hold fewer cells than the table has columns.
                if (size_t(column) >= cells.size()) continue;
                auto box = TableTaskCheckbox::parse(cells[size_t(column)]);
                if (!box) continue;
                // Labels repeat from layout to layout: their widths are kept.
                auto known = labelWidths_.find(box->label);
                if (known == labelWidths_.end()) {
                    QString label = inlinePlain(box->label);
                    // A label 40 wide gives a content width of 60. Centred in a column from 100 to
                    // 220, that puts x at 160 - 30 = 130 and the box's click frame from 128 to
                    // 146.
                    double w = label.isEmpty() ? 14 : metrics.horizontalAdvance(label) + 20;
                    // Past 4096 labels the whole cache is emptied, before the insertion, so known
                    // refers to an entry that stays. The label alone can be the key because the
                    // font is fixed above.
                    if (labelWidths_.size() > 4096) labelWidths_.clear();
                    known = labelWidths_.emplace(box->label, w).first;
                }
                double content = known->second;
                QRectF frame(left, table_.headerHeight + double(i) * table_.rowHeight, width,
                             table_.rowHeight);
                double x = alignment == ColumnAlignment::center  ? frame.center().x() - content / 2
                           : alignment == ColumnAlignment::right ? frame.right() - horizontalPadding - content
                                                                 : frame.left() + horizontalPadding;
                TableCellTarget target{row, column};
                checkboxFrames_.emplace_hint(checkboxFrames_.end(), target,
                                             QRectF(x - 2, frame.center().y() - 9, 18, 18));
                sources.emplace_hint(sources.end(), target, box->isChecked);
            }
            left += width;
        }
    }
    buffer_.reconcile(std::move(sources));
    // Needed for a box toggled again while its first change was in flight: reconcile has just made
    // the later wish sendable. A timer already running is not restarted, so repeated layouts
    // cannot keep postponing the batch.
    if (buffer_.hasUnsentChanges() && !(flushTimer_ && flushTimer_->isActive())) scheduleFlush();
    // Moves the editor along with its cell, or hides it when the cell has no place on screen.
    if (editing_) showEditor();
    update();
}

void MarkdownTableInteractionView::changeView() {
    // Callers change the sort, filter, hidden columns or live widths in state_ first and then come
    // here. The geometry is already the new one when the signal goes out.
    rebuild();
    emit viewStateChanged();
}

QSizeF MarkdownTableInteractionView::gridSize() const {
    // widths_ is indexed by source column, so hidden columns have entries too and must be left out
    // of this sum.
    double width = 0;
    for (int64_t c : geometry_.visibleColumns) width += widths_[size_t(c)];
    return {width, table_.headerHeight +
                       table_.rowHeight *
                           double(drawnRowCount(geometry_.rows.size(), table_.data->rows.size(), state_))};
}

QSizeF MarkdownTableInteractionView::frameSize() const {
    // Unlike gridSize, this adds the entries of hidden columns as well.
    double width = 0;
    for (double w : widths_) width += w;
    return {width, gridSize().height()};
}

QRectF MarkdownTableInteractionView::boundingRect() const {
    QSizeF grid = gridSize();
    // The last column's handle reaches half its width past the grid. Without the extra strip that
    // half would get no mouse events.
    return QRectF(0, 0, grid.width() + kHandleWidth / 2, grid.height());
}

std::optional<QRectF> MarkdownTableInteractionView::cellRect(TableCellTarget target) const {
    auto r = geometry_.cellFrame(target);
    // cellFrame counts from the top of the body, so the header's height is added to get item
    // coordinates.
    if (!r) return std::nullopt;
    return r->translated(0, table_.headerHeight);
}

QRectF MarkdownTableInteractionView::headerCellRect(int64_t column) const {
    double x = 0;
    // A hidden or unknown column gives a null rectangle, which columnHandleRect and editorRect
    // take as having no place.
    for (int64_t c : geometry_.visibleColumns) {
        if (c == column) return QRectF(x, 0, widths_[size_t(c)], table_.headerHeight);
        x += widths_[size_t(c)];
    }
    return {};
}

QRectF MarkdownTableInteractionView::ghostRowRect() const {
    if (!state_.ghostRow) return {};
    // The resting place, one row below the last displayed one. Clicks and hovering are tested
    // against it, while painting uses shownGhostRowRect, which adds the slide.
    return QRectF(0, table_.headerHeight + table_.rowHeight * double(geometry_.rows.size()),
                  gridSize().width(), table_.rowHeight);
}

QRectF MarkdownTableInteractionView::cornerHandleRect() const {
    // Without a callback to take the widths there is no handle, and a null rectangle contains no
    // point.
    if (!actions_.onColumnWidthsChange) return {};
    QSizeF grid = gridSize();
    return QRectF(grid.width() - kCornerHit, grid.height() - kCornerHit, kCornerHit, kCornerHit);
}

QRectF MarkdownTableInteractionView::columnHandleRect(int64_t column) const {
    if (!actions_.onColumnWidthsChange) return {};
    QRectF cell = headerCellRect(column);
    if (cell.isNull()) return {};
    return QRectF(cell.right() - kHandleWidth / 2, 0, kHandleWidth, table_.headerHeight);
}

QRectF MarkdownTableInteractionView::restoreButtonRect() const {
    if (state_.hiddenColumns.empty()) return {};
    return QRectF(gridSize().width() - 4 - kRestoreSide, 4, kRestoreSide, kRestoreSide);
}

std::optional<TableCellTarget> MarkdownTableInteractionView::bodyCell(QPointF at) const {
    QPointF body = at - QPointF(0, table_.headerHeight);
    // The bounds end with the last displayed row, so a point on the ghost row is no cell.
    QRectF bounds(0, 0, gridSize().width(), table_.rowHeight * double(geometry_.rows.size()));
    return geometry_.cell(body, bounds);
}

std::string MarkdownTableInteractionView::cellText(int64_t row, int64_t column) const {
    // Missing cells and indexes past the table read as empty text. A pending insert relies on
    // this, since its row number lies one past the last row.
    if (row < 0 || column < 0 || size_t(row) >= table_.data->rows.size()) return {};
    const auto& cells = table_.data->rows[size_t(row)];
    return size_t(column) < cells.size() ? cells[size_t(column)] : std::string();
}

// ---- Painting: hover, selection, checkboxes and handles over the card's static drawing.

void MarkdownTableInteractionView::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    // The order of drawing matters: the ghost row and the hover tints lie under the selection, and
    // the boxes, the handles and the restore button come on top.
    const Appearance& a = Appearance::of(scheme_);
    // Used to skip cells and boxes outside the area being repainted. Without clipping, or with an
    // empty clip, everything is drawn.
    QRectF exposed = p->clipBoundingRect();
    bool clipped = p->hasClipping() && !exposed.isEmpty();
    MarkdownTableSelection s = selection();
    if (state_.ghostRow) {
        QSizeF grid = gridSize();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(), grid), 6, 6);
        drawGhostRow(*p, shownGhostRowRect(), shape, ghostHoverTint(), a);
    }
    // Two cells are tinted because the one just left fades while the new one grows. Selected cells
    // have a fill of their own, and an open editor suppresses the tint.
    if (!editing_)
        for (const auto& cell : {fadingCell_, hoveredCell_})
            if (cell && !s.cells.count(*cell))
                if (auto r = cellRect(*cell)) p->fillRect(*r, withAlpha(a.accent, 0.055 * hoverTint(*cell)));
    for (TableCellTarget t : s.cells) {
        auto r = cellRect(t);
        if (!r || (clipped && !exposed.intersects(*r))) continue;
        p->fillRect(*r, withAlpha(a.accent, 0.08));
        p->setPen(QPen(withAlpha(a.accent, s.activeCell == t ? 0.78 : 0.48), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r->adjusted(1, 1, -1, -1));
    }
    // The boxes show what the user asked for, before the source says so.
    for (const auto& [target, frame] : checkboxFrames_) {
        if (clipped && !exposed.intersects(frame)) continue;
        drawTaskCheckbox(*p, buffer_.state(target).value_or(false), frame.center(), a);
    }
    if (actions_.onColumnWidthsChange) {
        // The value -1 stands for the corner grip, so only 0 and above name a column.
        if (hoveredHandle_ && *hoveredHandle_ >= 0) {
            QRectF h = columnHandleRect(*hoveredHandle_);
            double w = resize_ == Resize::column ? 2 : 1;
            p->fillRect(QRectF(h.center().x() - w / 2, 0, w, h.height()), withAlpha(a.accent, 0.9));
        }
        QRectF corner = cornerHandleRect();
        QRectF grip(corner.right() - 4 - 9, corner.bottom() - 4 - 9, 9, 9);
        bool hot = (hoveredHandle_ && *hoveredHandle_ == -1) || resize_ == Resize::corner;
        p->setPen(QPen(hot ? a.accent : withAlpha(a.secondary, 0.55), 1, Qt::SolidLine, Qt::RoundCap));
        p->drawLine(grip.topLeft() + QPointF(2, 8), grip.topLeft() + QPointF(8, 2));
        p->drawLine(grip.topLeft() + QPointF(5, 8), grip.topLeft() + QPointF(8, 5));
    }
    if (!state_.hiddenColumns.empty()) {
        QRectF b = restoreButtonRect();
        QPainterPath shape;
        shape.addRoundedRect(b, 5, 5);
        p->fillPath(shape, a.textBackground);
        p->setPen(QPen(withAlpha(a.secondary, 0.25), 1));
        p->drawPath(shape);
        // Three panes: the columns that can come back.
        p->setPen(QPen(a.secondary, 1.2));
        QRectF icon = b.adjusted(5, 6, -5, -6);
        p->drawRect(icon);
        for (int i = 1; i < 3; ++i)
            p->drawLine(QPointF(icon.left() + icon.width() * i / 3, icon.top()),
                        QPointF(icon.left() + icon.width() * i / 3, icon.bottom()));
    }
}

// ---- Mouse.

void MarkdownTableInteractionView::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    press(event, 1);
}

void MarkdownTableInteractionView::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    // Qt delivers the second press of a double click as this event instead of a press. The pair
    // therefore runs through press twice, first with count 1 and then with count 2.
    press(event, 2);
}

void MarkdownTableInteractionView::press(QGraphicsSceneMouseEvent* event, int clickCount) {
    // The tests below run in a fixed order and the first hit wins. Handles come before header
    // cells and boxes before cell selection, because each lies over the other. A press that is
    // ignored goes on to the items beneath.
    QPointF at = event->pos();
    if (event->button() == Qt::RightButton) {
        // The menu itself comes from the context menu event.
        if (contextMenuEnabled() && bodyCell(at)) return event->accept();
        return event->ignore();
    }
    if (event->button() != Qt::LeftButton) return event->ignore();
    if (actions_.onColumnWidthsChange) {
        // The corner beats a column handle, and among column handles the leftmost hit wins.
        resize_ = Resize::none;
        if (cornerHandleRect().contains(at)) resize_ = Resize::corner;
        for (int64_t c : geometry_.visibleColumns)
            if (resize_ == Resize::none && columnHandleRect(c).contains(at)) {
                resize_ = Resize::column;
                resizeColumn_ = c;
            }
        if (resize_ != Resize::none) {
            // A press alone changes no width. The move handler measures the drag from this point.
            resizePressAt_ = at;
            resizeMoved_ = false;
            return event->accept();
        }
    }
    if (restoreButtonRect().contains(at)) {
        if (restoreMenu_)
            restoreMenu_->close();
        else
            openHiddenColumnsMenu();
        return event->accept();
    }
    if (at.y() >= 0 && at.y() < table_.headerHeight && at.x() < gridSize().width()) {
        for (int64_t c : geometry_.visibleColumns)
            if (headerCellRect(c).contains(at)) {
                if (openHeaderColumn_ == c && headerMenu_)
                    headerMenu_->close();
                else
                    openHeaderMenu(c);
                return event->accept();
            }
    }
    if (state_.ghostRow && ghostRowRect().contains(at)) {
        // Finds the column under the pointer. With widths 80 and 120, x = 95 misses the span from
        // 0 to 80 and falls into 80 to 200, the second column. The last visible column is the
        // fallback.
        double x = at.x(), edge = 0;
        int64_t column = geometry_.visibleColumns.empty() ? 0 : geometry_.visibleColumns.back();
        for (int64_t c : geometry_.visibleColumns) {
            if (x >= edge && x < edge + widths_[size_t(c)]) {
                column = c;
                break;
            }
            edge += widths_[size_t(c)];
        }
        beginPendingInsert(column);
        return event->accept();
    }
    auto cell = bodyCell(at);
    if (!cell) return event->ignore();
    // Ctrl+click follows the cell's first link; a plain click selects and edits as ever.
    if (actions_.onLinkOpen && (event->modifiers() & Qt::ControlModifier) && clickCount == 1) {
        std::vector<std::string> links =
            MarkdownTableInlineText::linkDestinations(cellText(cell->sourceRow, cell->column));
        // A cell without links falls through, so Ctrl+click there still adds the cell to the
        // selection or takes it out.
        if (!links.empty()) {
            actions_.onLinkOpen(links.front());
            return event->accept();
        }
    }
    if (state_.liveCheckboxes)
        for (const auto& [target, frame] : checkboxFrames_)
            if (frame.contains(at)) {
                // A click on a box toggles it and selects just its cell, whatever Shift or Ctrl
                // say.
                checkboxClicked(target);
                return event->accept();
            }
    if (!selectionEnabled()) return event->ignore();
    event->accept();
    setFocus(Qt::MouseFocusReason);
    MarkdownTableSelection s = selection();
    // Kept for a Ctrl drag, which adds its rectangle to what was selected before this press.
    selectionBeforeDrag_ = s;
    dragOrigin_ = *cell;
    dragModifiers_ = event->modifiers();
    bool displayed = geometry_.displays(*cell);
    const auto& rows = geometry_.rows;
    const auto& columns = geometry_.visibleColumns;
    if (event->modifiers() & Qt::ShiftModifier) {
        dragAnchor_ = s.anchorCell ? s.anchorCell : s.activeCell ? s.activeCell : cell;
        if (displayed) {
            // The anchor stays while the clicked cell becomes active, so a further Shift+click
            // pivots on the same cell. An anchor that is no longer displayed gives way to the
            // active cell, and that one to the clicked cell.
            TableCellTarget anchor = s.anchorCell && geometry_.displays(*s.anchorCell)   ? *s.anchorCell
                                     : s.activeCell && geometry_.displays(*s.activeCell) ? *s.activeCell
                                                                                         : *cell;
            s.cells = MarkdownTableSelection::rectangle(anchor, *cell, rows, columns);
            s.activeCell = *cell;
            s.anchorCell = anchor;
        }
    } else {
        dragAnchor_ = *cell;
        if (displayed) {
            if (event->modifiers() & Qt::ControlModifier) {
                if (s.cells.count(*cell)) {
                    s.cells.erase(*cell);
                    // With nothing left selected there is no active cell or anchor either. If only
                    // the active cell was taken out, the selection's first cell takes over, so the
                    // arrow keys keep a starting point.
                    if (s.cells.empty()) {
                        s.activeCell.reset();
                        s.anchorCell.reset();
                    } else if (s.activeCell == *cell) {
                        s.activeCell = s.anchorCell = s.first(rows, columns);
                    }
                } else {
                    s.cells.insert(*cell);
                    s.activeCell = s.anchorCell = *cell;
                }
            } else {
                s.cells = {*cell};
                s.activeCell = s.anchorCell = *cell;
            }
        }
    }
    setSelection(s);
    if (clickCount >= 2) beginEditing(*cell);
}

void MarkdownTableInteractionView::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (resize_ != Resize::none) {
        QPointF translation = event->pos() - resizePressAt_;
        // Movement of less than one unit still counts as a click. Once that is passed, smaller
        // offsets count as well, so a drag can return to where it began.
        if (!resizeMoved_ && QLineF(QPointF(), translation).length() < 1) return;
        resizeMoved_ = true;
        resizeTo(translation);
        return;
    }
    if (!selectionEnabled() || !dragOrigin_) return;
    auto cell = bodyCell(event->pos());
    if (!cell) return;
    TableCellTarget anchor =
        (dragModifiers_ & Qt::ShiftModifier) && dragAnchor_ ? *dragAnchor_ : *dragOrigin_;
    MarkdownTableSelection s = selection();
    if (geometry_.displays(anchor) && geometry_.displays(*cell)) {
        // The set is built anew at each move, with Ctrl from the selection before the press, so
        // cells the pointer has left again drop out.
        std::set<TableCellTarget> cells;
        if (dragModifiers_ & Qt::ControlModifier) cells = selectionBeforeDrag_.cells;
        auto rect =
            MarkdownTableSelection::rectangle(anchor, *cell, geometry_.rows, geometry_.visibleColumns);
        cells.insert(rect.begin(), rect.end());
        s.cells = std::move(cells);
        s.activeCell = *cell;
        s.anchorCell = anchor;
    }
    setSelection(s);
}

void MarkdownTableInteractionView::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {
    // press returns before setting the drag fields when it starts a resize, so there is nothing
    // else to clear here.
    if (resize_ != Resize::none) return endResize();
    dragOrigin_.reset();
    dragAnchor_.reset();
    selectionBeforeDrag_ = {};
    dragModifiers_ = {};
}

void MarkdownTableInteractionView::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    QPointF at = event->pos();
    // Holds the column under the pointer, or -1 for the corner, which wins over column handles as
    // it does in press.
    std::optional<int64_t> handle;
    if (actions_.onColumnWidthsChange) {
        if (cornerHandleRect().contains(at)) handle = -1;
        for (int64_t c : geometry_.visibleColumns)
            if (!handle && columnHandleRect(c).contains(at)) handle = c;
    }
    if (handle != hoveredHandle_) {
        hoveredHandle_ = handle;
        update();
    }
    if (handle)
        setCursor(Qt::SizeHorCursor);
    else
        setCursor(Qt::ArrowCursor);
    bool ghost = state_.ghostRow && ghostRowRect().contains(at);
    setGhostHovered(ghost);
    std::optional<TableCellTarget> cell;
    if (selectionEnabled() || contextMenuEnabled()) cell = bodyCell(at);
    setHoveredCell(cell);
    QString tip;
    if (handle)
        tip = *handle < 0 ? QStringLiteral("Drag to resize table") : QStringLiteral("Drag to resize column");
    else if (restoreButtonRect().contains(at))
        tip = QStringLiteral("Show hidden columns");
    else if (ghost)
        tip = QStringLiteral("Click to add a row");
    else if (cell)
        tip = contextMenuEnabled()
                  ? QStringLiteral("Click to select \u2022 Return to edit \u2022 Right-click for cell "
                                   "and row actions")
                  : QStringLiteral("Click to select \u2022 Return to edit");
    // This runs on each move of the pointer, so the tip is touched only when its text changes.
    if (tip != toolTip()) setToolTip(tip);
}

void MarkdownTableInteractionView::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    setHoveredCell(std::nullopt);
    hoveredHandle_.reset();
    setGhostHovered(false);
    unsetCursor();
    update();
}

// ---- Keys.

void MarkdownTableInteractionView::keyPressEvent(QKeyEvent* event) {
    if (!selectionEnabled()) return event->ignore();
    MarkdownTableSelection s = selection();
    bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (s.activeCell) beginEditing(*s.activeCell);
        return event->accept();
    case Qt::Key_Space:
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return event->ignore();
        {
            std::vector<TableCellTarget> tasks;
            // Selected cells without a box are left out, so Space acts on the task cells of a
            // mixed selection.
            for (TableCellTarget t : sortedInDisplayOrder({s.cells.begin(), s.cells.end()}, geometry_.rows,
                                                          geometry_.visibleColumns))
                if (checkboxFrames_.count(t)) tasks.push_back(t);
            toggleTaskCheckboxes(tasks);
        }
        return event->accept();
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (!s.cells.empty()) {
            auto cells = sortedInDisplayOrder({s.cells.begin(), s.cells.end()}, geometry_.rows,
                                              geometry_.visibleColumns);
            // The wishes go first, otherwise a waiting toggle would still be shown and sent for a
            // cell that is being emptied.
            buffer_.discard(cells);
            update();
            clearCells(cells);
        }
        return event->accept();
    case Qt::Key_Left: moveSelection(0, -1, shift); return event->accept();
    case Qt::Key_Right: moveSelection(0, 1, shift); return event->accept();
    case Qt::Key_Down: moveSelection(1, 0, shift); return event->accept();
    case Qt::Key_Up: moveSelection(-1, 0, shift); return event->accept();
    case Qt::Key_Menu:
        if (contextMenuEnabled() && s.activeCell)
            if (auto r = cellRect(*s.activeCell)) {
                // There is no pointer position to use, so the menu opens at the middle of the
                // cell. contextMenuEvent swallows the keyboard event that the same key produces,
                // else a second menu could follow.
                showMenu(makeContextMenu(*s.activeCell), screenPoint(r->center()));
                return event->accept();
            }
        return event->ignore();
    default: return event->ignore();
    }
}

void MarkdownTableInteractionView::moveSelection(int rowDelta, int columnDelta, bool extending) {
    MarkdownTableSelection s = selection();
    const auto& rows = geometry_.rows;
    const auto& columns = geometry_.visibleColumns;
    if (!rows.empty() && !columns.empty()) {
        // Steps count display positions, not source rows: with rows {3, 0, 2}, Down from source
        // row 3 goes to row 0. The start is displayed in either case, so both position lookups
        // below find a value.
        TableCellTarget start = s.activeCell && geometry_.displays(*s.activeCell)
                                    ? *s.activeCell
                                    : TableCellTarget{rows[0], columns[0]};
        auto i = int64_t(*geometry_.rowPosition(start.sourceRow)) + rowDelta;
        auto j = int64_t(*geometry_.columnPosition(start.column)) + columnDelta;
        // A step past the edge stays on it: from position 4 of 5 rows, 4 + 1 is held at 4.
        i = std::clamp<int64_t>(i, 0, int64_t(rows.size()) - 1);
        j = std::clamp<int64_t>(j, 0, int64_t(columns.size()) - 1);
        TableCellTarget next{rows[size_t(i)], columns[size_t(j)]};
        if (extending) {
            // The anchor stays put while the active cell moves, so Shift with the arrows grows or
            // shrinks the rectangle around it.
            TableCellTarget anchor =
                s.anchorCell && geometry_.displays(*s.anchorCell) ? *s.anchorCell : start;
            s.cells = MarkdownTableSelection::rectangle(anchor, next, rows, columns);
            s.activeCell = next;
            s.anchorCell = anchor;
        } else {
            s.cells = {next};
            s.activeCell = s.anchorCell = next;
        }
    }
    setSelection(s);
}

// A hover change eases out: the new cell's tint grows while the old one's fades.
void MarkdownTableInteractionView::setHoveredCell(std::optional<TableCellTarget> cell) {
    if (cell == hoveredCell_) return;
    // One animation serves both cells: hoverTint gives the new one t and the old one 1 - t, so at
    // 0.25 they have 0.25 and 0.75. A cell still fading from an earlier change loses its tint at
    // once.
    fadingCell_ = hoveredCell_;
    hoveredCell_ = cell;
    QVariantAnimation* fade = ease(hoverFade_, hoverFadeMs);
    fade->stop();
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start();
    update();
}

void MarkdownTableInteractionView::setGhostHovered(bool hovered) {
    if (hovered == ghostHovered_) return;
    ghostHovered_ = hovered;
    // The fade starts from the tint shown now, so a pointer that leaves at 0.4 fades from 0.4 to 0
    // without a jump.
    double now = ghostHoverTint();
    QVariantAnimation* fade = ease(ghostFade_, hoverFadeMs);
    fade->stop();
    fade->setStartValue(now);
    fade->setEndValue(hovered ? 1.0 : 0.0);
    fade->start();
    update();
}

double MarkdownTableInteractionView::hoverTint(TableCellTarget target) const {
    double t = eased(hoverFade_);
    if (hoveredCell_ == target) return t;
    if (fadingCell_ == target) return 1 - t;
    return 0;
}

double MarkdownTableInteractionView::ghostHoverTint() const {
    return eased(ghostFade_);
}

QRectF MarkdownTableInteractionView::shownGhostRowRect() const {
    QRectF r = ghostRowRect();
    if (r.isNull()) return r;
    // The offset is negative while the row sinks to a lower place, positive while it rises, and 0
    // at rest.
    return r.translated(0, eased(ghostSlide_));
}

// ---- Context menu.

void MarkdownTableInteractionView::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    if (event->reason() == QGraphicsSceneContextMenuEvent::Keyboard) {
        if (hasFocus()) return event->accept(); // the Menu key was handled as a key
        return event->ignore();
    }
    auto cell = contextMenuEnabled() ? bodyCell(event->pos()) : std::nullopt;
    if (!cell) return event->ignore();
    event->accept();
    setHoveredCell(cell);
    if (selectionEnabled()) {
        setFocus(Qt::MouseFocusReason);
        MarkdownTableSelection s = selection();
        // A right click inside the selection leaves it alone; outside it, the clicked cell becomes
        // the selection. The menu's entries act on the clicked cell or its row, not on the whole
        // selection.
        if (!s.cells.count(*cell) && geometry_.displays(*cell)) {
            s.cells = {*cell};
            s.activeCell = s.anchorCell = *cell;
            setSelection(s);
        }
    }
    QMenu* menu = makeContextMenu(*cell);
    // This menu is never shown, so it would not be deleted by closing and has to be deleted here.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    showMenu(menu, event->screenPos());
}

void MarkdownTableInteractionView::showMenu(QMenu* menu, QPoint screen) {
    // The menu has no parent and popup returns at once, so deletion on close is what frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(screen);
}

QMenu* MarkdownTableInteractionView::makeContextMenu(TableCellTarget target) {
    auto* menu = new QMenu();
    // The menu can outlive this item, and actions_ can be replaced while it is open. Each handler
    // therefore checks both again when it runs.
    QPointer<MarkdownTableInteractionView> self(this);
    if (actions_.onLinkOpen) {
        std::vector<std::string> links =
            MarkdownTableInlineText::linkDestinations(cellText(target.sourceRow, target.column));
        for (const std::string& link : links) {
            QString title = links.size() == 1 ? QStringLiteral("Open Link")
                                              : QStringLiteral("Open “%1”").arg(QString::fromStdString(link));
            QObject::connect(menu->addAction(title), &QAction::triggered, menu, [self, link] {
                if (self && self->actions_.onLinkOpen) self->actions_.onLinkOpen(link);
            });
        }
    }
    if (actions_.onCellColorChange) {
        QMenu* colors = menu->addMenu(QStringLiteral("Cell Color"));
        colors->setTitle(QStringLiteral("Cell Color"));
        // Where several overrides name the same cell, the last one gets the check mark.
        // Lower-casing lets "Red" match the choice "red".
        std::optional<std::string> current;
        for (const TableCellOverride& o : table_.cellOverrides)
            if (o.row == target.sourceRow && o.column == target.column) {
                std::string lower = o.color;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char ch) { return char(std::tolower(ch)); });
                current = lower;
            }
        auto add = [&](const QString& title, std::optional<std::string> choice, bool checked) {
            QAction* action = colors->addAction(title);
            action->setCheckable(true);
            action->setChecked(checked);
            QObject::connect(action, &QAction::triggered, menu, [self, target, choice] {
                if (!self) return;
                // An open edit is written before the colour changes. That write may end in this
                // item's destruction, hence the second check of self.
                self->commitEditing(true);
                if (self && self->actions_.onCellColorChange)
                    self->actions_.onCellColorChange(target.sourceRow, target.column, choice);
            });
        };
        // "Automatic" passes no value at all and is checked when the cell has no override, while
        // "none" is a value like the colour names.
        add(QStringLiteral("Automatic"), std::nullopt, !current);
        add(QStringLiteral("No Color"), std::string("none"), current == "none");
        colors->addSeparator();
        for (const char* name : cellColorChoices) {
            QString title = QString::fromLatin1(name);
            title[0] = title[0].toUpper();
            add(title, std::string(name), current == name);
        }
    }
    if (actions_.onRowInsert) {
        if (!menu->isEmpty()) menu->addSeparator();
        // The loop value doubles as the offset: for source row 4, above passes 4 and below passes
        // 5. Both are positions in the source, also when the table is shown sorted.
        for (int below : {0, 1}) {
            QObject::connect(
                menu->addAction(below ? QStringLiteral("Insert Below") : QStringLiteral("Insert Above")),
                &QAction::triggered, menu, [self, target, below] {
                    if (!self) return;
                    self->commitEditing(true);
                    if (!self) return;
                    // The hovered cell is kept by row number, which may mean another row after the
                    // insert.
                    self->setHoveredCell(std::nullopt);
                    if (self->actions_.onRowInsert) self->actions_.onRowInsert(target.sourceRow + below);
                });
        }
    }
    if (actions_.onRowDelete) {
        if (!menu->isEmpty()) menu->addSeparator();
        QObject::connect(menu->addAction(QStringLiteral("Delete Row")), &QAction::triggered, menu,
                         [self, target] {
                             if (!self) return;
                             // An edit in the row being deleted is dropped with it. An edit in
                             // another row is committed first, before the row numbers change.
                             if (self->editing_ && self->editing_->sourceRow == target.sourceRow)
                                 self->cancelEditing();
                             else
                                 self->commitEditing(true);
                             if (!self) return;
                             self->setHoveredCell(std::nullopt);
                             if (self->actions_.onRowDelete) self->actions_.onRowDelete(target.sourceRow);
                         });
    }
    return menu;
}

// ---- Cells and checkboxes.

void MarkdownTableInteractionView::clearCells(const std::vector<TableCellTarget>& cells) {
    if (!actions_.onCellEdit) return;
    QPointer<MarkdownTableInteractionView> self(this);
    // The open edit is committed first, so the texts read below already include it when the owner
    // has answered with a new table.
    commitEditing(true);
    if (!self) return;
    std::vector<TableCellEdit> edits;
    // Cells that are already empty are left out and the rest go in one call. With nothing left
    // there is no call.
    for (TableCellTarget t : cells)
        if (!cellText(t.sourceRow, t.column).empty()) edits.push_back({t.sourceRow, t.column, ""});
    if (!edits.empty()) actions_.onCellEdit(edits);
}

void MarkdownTableInteractionView::toggleTaskCheckboxes(const std::vector<TableCellTarget>& cells) {
    if (cells.empty()) return;
    for (TableCellTarget t : cells) {
        // Each box flips from what is shown for it, so a mixed selection swaps its marks instead
        // of ending up alike. Cells that have no box in the source are passed over.
        if (!buffer_.sourceStates.count(t)) continue;
        buffer_.setDesired(!buffer_.state(t).value_or(false), t);
    }
    update();
    scheduleFlush();
}

void MarkdownTableInteractionView::checkboxClicked(TableCellTarget target) {
    if (geometry_.displays(target)) {
        MarkdownTableSelection s;
        s.cells = {target};
        s.activeCell = s.anchorCell = target;
        setSelection(s);
    }
    // state gives a waiting wish before the source, so a second click before the batch leaves
    // takes the first one back and nothing is sent.
    buffer_.setDesired(!buffer_.state(target).value_or(false), target);
    update();
    scheduleFlush();
    setFocus(Qt::MouseFocusReason);
}

void MarkdownTableInteractionView::scheduleFlush() {
    flushTimer()->start(); // a restart: a burst leaves as one batch after its last toggle
}

void MarkdownTableInteractionView::setFlushMilliseconds(int milliseconds) {
    // Kept for a timer that does not exist yet: flushTimer reads the value when it makes one.
    flushInterval_ = milliseconds;
    if (flushTimer_) flushTimer_->setInterval(milliseconds);
}

void MarkdownTableInteractionView::flushCheckboxChanges() {
    // beginEditing calls this directly, ahead of the timer, so a waiting timer is stopped.
    if (flushTimer_) flushTimer_->stop();
    // Taking the changes marks them as sent, so a toggle made during the write waits for a later
    // batch.
    auto changes = buffer_.takeChangesToSend();
    if (!changes.empty()) applyCheckboxChanges(changes);
}

void MarkdownTableInteractionView::applyCheckboxChanges(
    const std::vector<MarkdownTableCheckboxChange>& changes) {
    std::vector<TableCellTarget> targets;
    for (const auto& c : changes) targets.push_back(c.target);
    // With nobody to write the changes, the wishes are withdrawn and the boxes go back to the
    // source.
    if (!actions_.onCellEdit) {
        buffer_.discard(targets);
        return update();
    }
    QPointer<MarkdownTableInteractionView> self(this);
    commitEditing(true);
    if (!self) return;
    std::vector<TableCellEdit> edits;
    // The cell text is read here, after the commit, so the mark is put into the text as it now
    // stands. A cell for which setChecked gives nothing is left out.
    for (const auto& c : changes)
        if (auto text =
                TableTaskCheckbox::setChecked(c.isChecked, cellText(c.target.sourceRow, c.target.column)))
            edits.push_back({c.target.sourceRow, c.target.column, *text});
    // Taken after commitEditing, whose own write may already have brought a new table. Only one
    // that arrives during the write below should count as the answer.
    uint64_t generation = tableGeneration_;
    if (!edits.empty()) actions_.onCellEdit(edits);
    if (!self) return;
    // The edit arrives while it is sent; when none came it was refused or failed to write, and
    // the boxes go back to what the source says.
    if (tableGeneration_ == generation) {
        buffer_.discard(targets);
        update();
    }
}

// ---- The in-place editor.

void MarkdownTableInteractionView::beginEditing(TableCellTarget target) {
    if (!geometry_.displays(target)) return;
    // Waiting toggles go out before the cell's text is taken as the draft. The state read next is
    // what the user sees, even where the source has not followed yet.
    flushCheckboxChanges();
    std::optional<bool> box = buffer_.state(target);
    QPointer<MarkdownTableInteractionView> self(this);
    if (editing_) commitEditing(false);
    // Committing the earlier edit may have brought a table in which the target is no longer
    // displayed.
    if (!self || !geometry_.displays(target)) return;
    editing_ = EditCell{target.sourceRow, target.column, false};
    // The source text is remembered, not the draft, because commitEditing compares it with the
    // cell to notice a reload. Where the draft's box differs from the source, closing the editor
    // unchanged still writes the box.
    editBeganWith_ = cellText(target.sourceRow, target.column);
    std::string draft = editBeganWith_;
    if (box)
        if (auto rewritten = TableTaskCheckbox::setChecked(*box, draft)) draft = *rewritten;
    // showEditor makes the line edit on first use, so the text can only be set afterwards.
    showEditor();
    editor_->setText(QString::fromStdString(draft));
}

void MarkdownTableInteractionView::beginPendingInsert(int64_t column) {
    if (!actions_.onRowAppend) return;
    QPointer<MarkdownTableInteractionView> self(this);
    // This is the step to another column of the row being added. The commit appends the row if
    // something was typed, and the row number and draftAppended_ are kept. Once the row has been
    // appended, later texts go out as edits of that row instead of a second append.
    if (editing_ && editing_->isPendingInsert) {
        int64_t row = editing_->sourceRow;
        commitEditing(false);
        if (!self) return;
        editing_ = EditCell{row, column, true};
    } else {
        // An ordinary edit is committed first, so its text is not lost.
        if (editing_) commitEditing(false);
        if (!self) return;
        // One past the last source row: with 5 rows, numbered 0 to 4, this is 5, the number a row
        // appended at the end will have.
        editing_ = EditCell{int64_t(table_.data->rows.size()), column, true};
        draftAppended_ = false;
    }
    editBeganWith_ = cellText(editing_->sourceRow, column);
    showEditor();
    editor_->clear();
}

std::optional<QRectF> MarkdownTableInteractionView::editorRect() const {
    if (!editing_) return std::nullopt;
    QRectF header = headerCellRect(editing_->column);
    // With its column hidden the editor has no place.
    if (header.isNull()) return std::nullopt;
    double y;
    // A new row that has been appended and is displayed is found by its position like any other.
    // Until then its editor sits below the last row, in the ghost row's place.
    if (auto i = geometry_.rowPosition(editing_->sourceRow))
        y = double(*i) * table_.rowHeight;
    else if (editing_->isPendingInsert)
        y = double(geometry_.rows.size()) * table_.rowHeight;
    else
        return std::nullopt;
    return QRectF(header.left(), table_.headerHeight + y, header.width(), table_.rowHeight);
}

void MarkdownTableInteractionView::showEditor() {
    auto rect = editorRect();
    // The cell is not displayed: its column is hidden, or its row is filtered out or gone.
    if (!rect) {
        if (editorProxy_) editorProxy_->hide();
        return;
    }
    if (!editor_) {
        // Made once and reused for later edits. From setWidget on, the proxy owns the line edit.
        editor_ = new QLineEdit();
        editor_->setFrame(false);
        editor_->setMinimumSize(0, 0);
        editor_->installEventFilter(this);
        connect(editor_, &QLineEdit::returnPressed, this, [this] { commitEditing(true); });
        editorProxy_ = new QGraphicsProxyWidget(this);
        editorProxy_->setWidget(editor_);
    }
    const Appearance& a = Appearance::of(scheme_);
    // A card unit is one logical pixel; a widget's points are not.
    QFont font = diagramFont(12.5);
    font.setPixelSize(13);
    editor_->setFont(font);
    editor_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 2px solid %3; "
                                          "padding: 0 8px; }")
                               .arg(a.textBackground.name(), a.primary.name(), a.accent.name()));
    // With a minimum of its own the proxy could be held taller or wider than the cell by the line
    // edit's size hint.
    editorProxy_->setMinimumSize(0, 0);
    editorProxy_->setGeometry(*rect);
    editorProxy_->show();
    QPointer<MarkdownTableInteractionView> self(this);
    // The focus is set on the next turn of the event loop, once the click or key that opened the
    // editor has been dealt with. The edit may be over by then, so it is checked again.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->editing_ || !self->editor_) return;
        self->editorProxy_->setFocus();
        self->editor_->setFocus();
    });
}

bool MarkdownTableInteractionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && editing_) {
        if (event->type() == QEvent::KeyPress) {
            int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                cancelEditing();
                return true;
            }
            // Taken here: the line edit leaves Return unaccepted, and the table would begin
            // editing the cell again.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commitEditing(true);
                return true;
            }
        }
        // Moving the focus elsewhere commits the edit. Switching to another window, or opening a
        // popup such as the field's own menu, leaves it open. The table does not ask for the focus
        // back, since the user has just moved it.
        if (event->type() == QEvent::FocusOut) {
            auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) commitEditing(false);
        }
    }
    return QGraphicsObject::eventFilter(watched, event);
}

void MarkdownTableInteractionView::commitEditing(bool returnFocus) {
    if (!editing_) return;
    // Copied because editing_ is cleared before the editor is hidden. Hiding takes the focus away,
    // and the event filter would commit a second time if an edit still seemed open.
    EditCell cell = *editing_;
    std::string text = editor_ ? editor_->text().toStdString() : std::string();
    editing_.reset();
    if (editorProxy_) editorProxy_->hide();
    if (returnFocus) requestFocus();
    if (cell.isPendingInsert && !draftAppended_) {
        // Blank text appends no row. Any other text goes out as typed, with its outer spaces.
        QString trimmed = QString::fromStdString(text).trimmed();
        if (trimmed.isEmpty() || !actions_.onRowAppend) return;
        // Set before the call, because the owner may replace the table or destroy this item during
        // it. Nothing of this object is touched afterwards.
        draftAppended_ = true;
        actions_.onRowAppend(cell.column, text);
        return;
    }
    std::string now = cellText(cell.sourceRow, cell.column);
    // A reload that changed or shifted the cell meanwhile: the edit would land on other text.
    if (now != editBeganWith_) return;
    // Text left as it was writes nothing.
    if (text == now || !actions_.onCellEdit) return;
    actions_.onCellEdit({TableCellEdit{cell.sourceRow, cell.column, text}});
}

void MarkdownTableInteractionView::cancelEditing() {
    // Cleared before hiding, as in commitEditing, so that the loss of focus does not commit the
    // text being dropped.
    editing_.reset();
    if (editorProxy_) editorProxy_->hide();
    requestFocus();
}

void MarkdownTableInteractionView::requestFocus() {
    QPointer<MarkdownTableInteractionView> self(this);
    // Deferred like the editor's focus. With no cell selected the table does not take the focus.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->selection().cells.empty()) self->setFocus(Qt::OtherFocusReason);
    });
}

// ---- Resizing.

void MarkdownTableInteractionView::resizeTo(QPointF translation) {
    // Taken at the first move and held until release. Each step is computed from these widths and
    // the whole drag, so earlier clamping leaves no trace: within the limits, 120 dragged by 30
    // gives 150, and back to 10 gives 130.
    if (!resizeStartWidths_) resizeStartWidths_ = widths_;
    const std::vector<double>& start = *resizeStartWidths_;
    double dx = translation.x();
    std::vector<double> live = start;
    if (resize_ == Resize::column) {
        if (resizeColumn_ < 0 || size_t(resizeColumn_) >= start.size()) return;
        live[size_t(resizeColumn_)] =
            std::min(std::max(start[size_t(resizeColumn_)] + dx, minColumnWidth), maxColumnWidth);
    } else {
        double sum = 0;
        size_t n = geometry_.visibleColumns.size();
        for (int64_t c : geometry_.visibleColumns) sum += start[size_t(c)];
        if (n == 0 || sum <= 0) return;
        // The visible columns share one factor: 100 and 200 dragged 60 wider give 360 / 300 = 1.2,
        // so 120 and 240. The total is kept from going below n minimum widths, however far left
        // the drag goes. Hidden columns keep their start widths.
        double scale = std::max(double(n) * minColumnWidth, sum + dx) / sum;
        for (int64_t c : geometry_.visibleColumns)
            live[size_t(c)] = std::min(std::max(start[size_t(c)] * scale, minColumnWidth), maxColumnWidth);
    }
    state_.liveWidths = std::move(live);
    changeView();
}

void MarkdownTableInteractionView::endResize() {
    std::optional<std::vector<double>> start = std::move(resizeStartWidths_);
    // Moving from an optional leaves it holding a value, so the reset is needed. setTable takes
    // held start widths as a sign that a drag is still going on.
    resizeStartWidths_.reset();
    resize_ = Resize::none;
    update();
    // A drag that ends where it began (vertical only, or there and back) writes nothing.
    if (!state_.liveWidths || !start || *state_.liveWidths == *start) return;
    // The widths of all columns are passed, not just the changed one. liveWidths stays set until
    // setTable sees the laid-out widths change.
    if (actions_.onColumnWidthsChange) actions_.onColumnWidthsChange(*state_.liveWidths);
}

// ---- Popups.

QPoint MarkdownTableInteractionView::screenPoint(QPointF local) const {
    // Without a view there is no screen position and the result is 0, 0. With several views the
    // first one is used.
    if (!scene() || scene()->views().isEmpty()) return QPoint();
    QGraphicsView* view = scene()->views().front();
    return view->viewport()->mapToGlobal(view->mapFromScene(mapToScene(local)));
}

namespace {

// A popup frame that lays its content out anew when asked, deleting the old content later (a
// button of it may be running its own click).
QFrame* newPopup() {
    auto* frame = new QFrame(nullptr, Qt::Popup);
    // The frame has no parent, so deletion on close is what frees it.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    return frame;
}

QWidget* freshContent(QFrame* frame) {
    QLayout* layout = frame->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once because the deletion waits for the event loop, and the old content
            // would otherwise remain visible beside the new.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto* content = new QWidget(frame);
    layout->addWidget(content);
    return content;
}

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The format is set before the text, so a column name that looks like HTML is shown as its
    // characters.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPointSizeF(12);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

} // namespace

void MarkdownTableInteractionView::openHeaderMenu(int64_t column) {
    if (headerMenu_) headerMenu_->close();
    openHeaderColumn_ = column;
    QFrame* frame = newPopup();
    headerMenu_ = frame;
    QPointer<MarkdownTableInteractionView> self(this);
    // The deletion of a closed popup is deferred, so it can come after a new one is stored.
    // headerMenu_ is then not null and the new column is kept; only the end of the current popup
    // clears it.
    connect(frame, &QObject::destroyed, this, [self, frame] {
        if (self && self->headerMenu_.isNull()) self->openHeaderColumn_.reset();
        (void)frame;
    });
    // Filled before it is moved and shown, so it opens at its proper size.
    fillHeaderMenu();
    QRectF cell = headerCellRect(column);
    frame->move(screenPoint(cell.bottomLeft()));
    frame->show();
}

void MarkdownTableInteractionView::fillHeaderMenu() {
    if (!headerMenu_ || !openHeaderColumn_) return;
    int64_t c = *openHeaderColumn_;
    // A new table may have fewer columns than when the popup was opened.
    if (c < 0 || size_t(c) >= table_.data->columns.size()) {
        headerMenu_->close();
        return;
    }
    auto column = size_t(c);
    // The content is rebuilt whole on each call, so the buttons and ticks follow state_ without
    // being updated one by one.
    QWidget* content = freshContent(headerMenu_);
    content->setFixedWidth(220);
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(8);
    box->addWidget(titleLabel(inlinePlain(table_.data->columns[column].name), content));

    auto* sortRow = new QHBoxLayout();
    sortRow->setSpacing(6);
    auto sortButton = [&](const QString& title, bool ascending) {
        auto* b = new QPushButton(title, content);
        // The handler refills the popup that holds its own button. That works because freshContent
        // leaves the old button alive until the event loop runs again.
        connect(b, &QPushButton::clicked, this, [this, column, ascending] {
            state_.query.sortColumn = column;
            state_.query.sortAscending = ascending;
            changeView();
            fillHeaderMenu();
        });
        sortRow->addWidget(b);
    };
    sortButton(QStringLiteral("Sort \u2191"), true);
    sortButton(QStringLiteral("Sort \u2193"), false);
    if (state_.query.sortColumn == column) {
        auto* clear = new QToolButton(content);
        clear->setText(QStringLiteral("\u2715"));
        clear->setToolTip(QStringLiteral("Clear sort"));
        connect(clear, &QToolButton::clicked, this, [this] {
            state_.query.sortColumn.reset();
            changeView();
            fillHeaderMenu();
        });
        sortRow->addWidget(clear);
    }
    sortRow->addStretch();
    box->addLayout(sortRow);

    // Taken from the table's data, not from the displayed rows, so values that are filtered out
    // can still be ticked again. A single value leaves nothing to choose, and more than 50 get no
    // list.
    std::vector<std::string> values = distinctValues(*table_.data, column);
    if (values.size() >= 2 && values.size() <= 50) {
        auto* line = new QFrame(content);
        line->setFrameShape(QFrame::HLine);
        box->addWidget(line);
        auto* filterRow = new QHBoxLayout();
        auto* label = new QLabel(QStringLiteral("Filter"), content);
        label->setTextFormat(Qt::PlainText);
        filterRow->addWidget(label);
        filterRow->addStretch();
        auto* all = new QPushButton(QStringLiteral("All"), content);
        auto* none = new QPushButton(QStringLiteral("None"), content);
        connect(all, &QPushButton::clicked, this, [this, column] {
            // No entry means that all values are shown, whereas the empty set stored by the other
            // button means that none are.
            state_.query.filters.erase(column);
            changeView();
            fillHeaderMenu();
        });
        connect(none, &QPushButton::clicked, this, [this, column] {
            state_.query.filters[column] = {};
            changeView();
            fillHeaderMenu();
        });
        filterRow->addWidget(all);
        filterRow->addWidget(none);
        box->addLayout(filterRow);
        auto* scroll = new QScrollArea(content);
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(200);
        auto* list = new QWidget(scroll);
        auto* listBox = new QVBoxLayout(list);
        listBox->setSpacing(2);
        listBox->setContentsMargins(0, 0, 0, 0);
        auto entry = state_.query.filters.find(column);
        for (const std::string& value : values) {
            auto* check = new QCheckBox(value.empty() ? QStringLiteral("(empty)") : plainLabel(value), list);
            check->setChecked(entry == state_.query.filters.end() || entry->second.count(value));
            // Without a filter the click starts from the full set. With values a, b and c,
            // unticking b stores {a, c}. Ticking it again makes the set full and removes the
            // entry, so a value that turns up later is not left unticked.
            connect(check, &QCheckBox::clicked, this, [this, column, value, values] {
                std::set<std::string> full(values.begin(), values.end());
                auto it = state_.query.filters.find(column);
                std::set<std::string> set = it != state_.query.filters.end() ? it->second : full;
                if (set.count(value))
                    set.erase(value);
                else
                    set.insert(value);
                if (set == full)
                    state_.query.filters.erase(column);
                else
                    state_.query.filters[column] = set;
                changeView();
                fillHeaderMenu();
            });
            listBox->addWidget(check);
        }
        scroll->setWidget(list);
        box->addWidget(scroll);
    }
    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    box->addWidget(line);
    auto* hide = new QPushButton(QStringLiteral("Hide column"), content);
    // One column has to stay visible. The handler checks again, since the number may have changed
    // after the button was made.
    hide->setEnabled(geometry_.visibleColumns.size() >= 2);
    connect(hide, &QPushButton::clicked, this, [this, column] {
        if (geometry_.visibleColumns.size() < 2) return;
        state_.hiddenColumns.insert(column);
        // The popup is closed and its column forgotten before the rebuild, because that column no
        // longer has a header cell to belong to.
        if (headerMenu_) headerMenu_->close();
        openHeaderColumn_.reset();
        changeView();
        if (restoreMenu_) fillHiddenColumnsMenu();
    });
    box->addWidget(hide);
    content->show();
    // Refilling an open popup can change its height, as when the clear button or the value list
    // comes or goes.
    headerMenu_->adjustSize();
}

void MarkdownTableInteractionView::openHiddenColumnsMenu() {
    if (restoreMenu_) restoreMenu_->close();
    QFrame* frame = newPopup();
    restoreMenu_ = frame;
    fillHiddenColumnsMenu();
    QRectF b = restoreButtonRect();
    frame->move(screenPoint(b.bottomLeft()));
    frame->show();
}

void MarkdownTableInteractionView::fillHiddenColumnsMenu() {
    if (!restoreMenu_) return;
    // With the last hidden column brought back there is nothing left to list.
    if (state_.hiddenColumns.empty()) {
        restoreMenu_->close();
        return;
    }
    QWidget* content = freshContent(restoreMenu_);
    content->setMinimumWidth(160);
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(6);
    box->addWidget(titleLabel(QStringLiteral("Hidden columns"), content));
    for (size_t c : state_.hiddenColumns) {
        // An index past the columns (the table lost some since) has no name to show.
        if (c >= table_.data->columns.size()) continue;
        auto* b = new QPushButton(plainLabel(table_.data->columns[c].name), content);
        connect(b, &QPushButton::clicked, this, [this, c] {
            state_.hiddenColumns.erase(c);
            changeView();
            fillHiddenColumnsMenu();
        });
        box->addWidget(b);
    }
    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    box->addWidget(line);
    auto* all = new QPushButton(QStringLiteral("Show all"), content);
    connect(all, &QPushButton::clicked, this, [this] {
        state_.hiddenColumns.clear();
        // Closed instead of refilled, since the list is now empty.
        if (restoreMenu_) restoreMenu_->close();
        changeView();
    });
    box->addWidget(all);
    content->show();
    restoreMenu_->adjustSize();
}

} // namespace tarlo
