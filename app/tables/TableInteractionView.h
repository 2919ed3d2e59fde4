#pragma once
// The interactive layer of a table card, laid over its static drawing (which stays the image a
// card saves): header cells open their sort, filter and hide popups, column and corner handles
// resize with live widths, and the rows take selection by mouse and keys, task checkbox clicks,
// in-place cell editing, a cell and row menu and the "Add row" ghost row. Every change leaves
// through a callback in source rows and columns; events the layer does not take reach the card.

#include "app/diagram/CanvasSpacebarConsumer.h"
#include "app/document/CanvasEdit.h"
#include "app/tables/TableCheckboxes.h"
#include "app/tables/TableSelection.h"
#include "app/tables/TableView.h"
#include "app/theme/ColorScheme.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QFrame>
#include <QGraphicsObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

class QGraphicsProxyWidget;
class QLineEdit;
class QMenu;
class QTimer;
class QVariantAnimation;

namespace tarlo {

struct TableEditActions {
    std::function<void(const std::vector<TableCellEdit>&)> onCellEdit;
    std::function<void(int64_t row, int64_t column, const std::optional<std::string>& color)>
        onCellColorChange;
    std::function<void(const std::vector<double>& widths)> onColumnWidthsChange;
    std::function<void(int64_t column, const std::string& value)> onRowAppend;
    std::function<void(int64_t row)> onRowInsert;
    std::function<void(int64_t row)> onRowDelete;
    // Follows a link of a cell (its destination as written): Ctrl+click and the cell's menu.
    std::function<void(const std::string& destination)> onLinkOpen;
};

class MarkdownTableInteractionView : public QGraphicsObject, public CanvasSpacebarConsumer {
    Q_OBJECT
  public:
    static constexpr double horizontalPadding = 12;
    static constexpr double minColumnWidth = 48, maxColumnWidth = 1200;
    static constexpr int flushMilliseconds = 75;
    static const char* const cellColorChoices[13];

    explicit MarkdownTableInteractionView(QGraphicsItem* parent = nullptr);
    ~MarkdownTableInteractionView() override;

    // A new layout keeps sort, filters, hidden columns and live widths (the latter until the
    // laid-out widths change), and the checkbox wishes the source does not show yet.
    void setTable(const LaidOutTable& table, TableEditActions actions);
    // The page's coordinator; null: one of the table's own.
    void setCoordinator(MarkdownTableSelectionCoordinator* coordinator);
    void setColorScheme(ColorScheme scheme);

    const TableViewState& viewState() const { return state_; }
    const MarkdownTableGeometry& geometry() const { return geometry_; }
    // The grid: header, rows and ghost row, over the visible columns.
    QSizeF gridSize() const;
    // The width of all columns, hidden ones included, and the grid's height.
    QSizeF frameSize() const;
    MarkdownTableSelection selection() const;
    std::optional<TableCellTarget> hoveredCell() const { return hoveredCell_; }
    // Hover changes ease out over 0.12 s: how far the hover tint of a cell (0 to 1) and of the
    // ghost row has come.
    static constexpr int hoverFadeMs = 120, ghostSlideMs = 150;
    double hoverTint(TableCellTarget target) const;
    double ghostHoverTint() const;
    // After rows come or go the ghost row slides to its new place over 0.15 s: where it is
    // drawn now (ghostRowRect() is where it goes).
    QRectF shownGhostRowRect() const;
    std::optional<bool> checkboxState(TableCellTarget target) const { return buffer_.state(target); }
    const std::map<TableCellTarget, QRectF>& checkboxFrames() const { return checkboxFrames_; }
    bool selectionEnabled() const { return bool(actions_.onCellEdit); }
    bool contextMenuEnabled() const {
        return actions_.onCellColorChange || actions_.onRowInsert || actions_.onRowDelete ||
               actions_.onLinkOpen;
    }

    // The cell's rectangle in this item's coordinates (below the header).
    std::optional<QRectF> cellRect(TableCellTarget target) const;
    QRectF headerCellRect(int64_t column) const;
    QRectF ghostRowRect() const;
    QRectF cornerHandleRect() const;
    QRectF columnHandleRect(int64_t column) const;
    QRectF restoreButtonRect() const;

    // Editing.
    QLineEdit* editor() const { return editor_; }
    void beginEditing(TableCellTarget target);
    void beginPendingInsert(int64_t column);
    void commitEditing(bool returnFocus);
    void cancelEditing();
    // The cell's menu (Cell Color, Insert Above, Insert Below, Delete Row), owned by the caller.
    QMenu* makeContextMenu(TableCellTarget target);
    // The popups; null while closed.
    QFrame* headerMenu() const { return headerMenu_; }
    QFrame* hiddenColumnsMenu() const { return restoreMenu_; }
    void openHeaderMenu(int64_t column);
    void openHiddenColumnsMenu();
    // Delivers pending checkbox changes now.
    void flushCheckboxChanges();
    // The pause after the last toggle (flushMilliseconds unless a test sets another); a pause
    // already running starts again with the new length.
    void setFlushMilliseconds(int milliseconds);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  signals:
    // The static drawing changed (sort, filter, hidden columns, widths): the card redraws.
    void viewStateChanged();

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct EditCell {
        int64_t sourceRow = 0;
        int64_t column = 0;
        bool isPendingInsert = false;
        bool operator==(const EditCell&) const = default;
    };
    enum class Resize { none, column, corner };

    QVariantAnimation* ease(QVariantAnimation*& animation, int ms);
    static double eased(const QVariantAnimation* animation); // 0 before the first run
    QTimer* flushTimer();
    MarkdownTableSelectionCoordinator* localCoordinator();
    void rebuild();
    void changeView(); // state_ changed: rebuild, tell the card
    void setHoveredCell(std::optional<TableCellTarget> cell);
    void setGhostHovered(bool hovered);
    void press(QGraphicsSceneMouseEvent* event, int clickCount);
    std::optional<TableCellTarget> bodyCell(QPointF at) const;
    void setSelection(const MarkdownTableSelection& selection);
    void moveSelection(int rowDelta, int columnDelta, bool extending);
    void clearCells(const std::vector<TableCellTarget>& cells);
    void toggleTaskCheckboxes(const std::vector<TableCellTarget>& cells);
    void checkboxClicked(TableCellTarget target);
    void applyCheckboxChanges(const std::vector<MarkdownTableCheckboxChange>& changes);
    void scheduleFlush();
    void requestFocus();
    std::string cellText(int64_t row, int64_t column) const;
    std::optional<QRectF> editorRect() const;
    void showEditor();
    void resizeTo(QPointF translation);
    void endResize();
    void showMenu(QMenu* menu, QPoint screen);
    void fillHeaderMenu();
    void fillHiddenColumnsMenu();
    QPoint screenPoint(QPointF local) const;

    LaidOutTable table_;
    bool hasTable_ = false;
    bool built_ = false;
    TableEditActions actions_;
    TableViewState state_;
    MarkdownTableGeometry geometry_;
    std::vector<double> widths_; // effective, by source column
    ColorScheme scheme_ = ColorScheme::light;

    QPointer<MarkdownTableSelectionCoordinator> pageCoordinator_;
    MarkdownTableSelectionCoordinator* localCoordinator_ = nullptr;
    QUuid tableID_ = QUuid::createUuid();

    std::optional<TableCellTarget> hoveredCell_;
    std::optional<TableCellTarget> dragOrigin_, dragAnchor_;
    MarkdownTableSelection selectionBeforeDrag_;
    Qt::KeyboardModifiers dragModifiers_;
    bool ghostHovered_ = false;
    std::optional<TableCellTarget> fadingCell_; // the cell the hover left, fading out
    QVariantAnimation* hoverFade_ = nullptr;
    QVariantAnimation* ghostFade_ = nullptr;
    QVariantAnimation* ghostSlide_ = nullptr; // the ghost row's offset from its place, toward 0

    MarkdownTableCheckboxBuffer buffer_;
    std::map<TableCellTarget, QRectF> checkboxFrames_;
    std::unordered_map<std::string, double> labelWidths_; // a box's content width by its label
    QTimer* flushTimer_ = nullptr;
    int flushInterval_ = flushMilliseconds;
    uint64_t tableGeneration_ = 0;

    std::optional<EditCell> editing_;
    std::string editBeganWith_; // the cell's text when its edit began
    bool draftAppended_ = false;
    QGraphicsProxyWidget* editorProxy_ = nullptr;
    QLineEdit* editor_ = nullptr;

    Resize resize_ = Resize::none;
    int64_t resizeColumn_ = -1;
    std::optional<int64_t> hoveredHandle_; // -1: the corner
    QPointF resizePressAt_;
    bool resizeMoved_ = false;
    std::optional<std::vector<double>> resizeStartWidths_;

    std::optional<int64_t> openHeaderColumn_;
    QPointer<QFrame> headerMenu_, restoreMenu_;
};

} // namespace tarlo
