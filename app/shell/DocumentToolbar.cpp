/*
 * Fills the toolbar with actions that mirror the state of one DocumentView. Nothing is updated
 * item by item: refresh() drops every action and builds the row again, and it runs on signals from
 * the view, its comment store and the settings. A click changes the view, the store or a setting,
 * and the signal that follows brings the new icons and tooltips. The side pane is known only
 * through the paneOpen callback and no signal of it is connected here, so a pane that opens or
 * closes needs a refresh() call from outside. A palette change only redraws icons on the existing
 * actions.
 */
#include "app/shell/DocumentToolbar.h"

#include "app/comments/CommentContext.h"
#include "app/comments/CommentStore.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/SettingsWatch.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <filesystem>

namespace tarlo {

namespace {

// Kept as an int in a property of each action, so that the icon can be drawn again in another
// colour.
enum class Icon {
    play,
    eye,
    eyeSlash,
    grid,
    page,
    spacer,
    bubble,
    bubbleFilled,
    copy,
    trash,
    code,
    terminal,
    check
};

// The toolbar's icons, drawn as line art at 16 points in the palette's text colour.
QIcon makeIcon(Icon icon, const QColor& color) {
    const int side = 16;
    // Twice the pixels with a device ratio of 2: the coordinates below run from 0 to 16 while the
    // lines stay sharp on dense screens.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (icon) {
    case Icon::play: {
        QPainterPath path;
        path.moveTo(4, 2.5);
        path.lineTo(13, 8);
        path.lineTo(4, 13.5);
        path.closeSubpath();
        p.setBrush(color);
        p.drawPath(path);
        break;
    }
    case Icon::eye:
    case Icon::eyeSlash: {
        QPainterPath path;
        path.moveTo(1.5, 8);
        // A curve reaches only halfway to its control point: from y 8 towards 1 the upper lid
        // peaks at 4.5, and the lower one mirrors it at 11.5.
        path.quadTo(8, 1, 14.5, 8);
        path.quadTo(8, 15, 1.5, 8);
        p.drawPath(path);
        p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
        if (icon == Icon::eyeSlash) p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
        break;
    }
    case Icon::grid:
        p.setBrush(color);
        // Centres fall at 3.5, 8 and 12.5 both ways, which keeps the dots symmetric about the
        // middle of the icon.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) p.drawEllipse(QPointF(3.5 + 4.5 * c, 3.5 + 4.5 * r), 1, 1);
        break;
    case Icon::page:
        p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1.5, 1.5);
        for (double y : {5.0, 8.0, 11.0}) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
        break;
    case Icon::bubble:
    case Icon::bubbleFilled: {
        QPainterPath path;
        path.addRoundedRect(QRectF(1.5, 2, 13, 9.5), 4, 4);
        // The tail starts and ends on the bubble's lower edge, at y 2 + 9.5 = 11.5, so it needs no
        // closing line of its own.
        path.moveTo(4.5, 11.5);
        path.lineTo(3.5, 14.5);
        path.lineTo(7.5, 11.5);
        if (icon == Icon::bubbleFilled) p.setBrush(color);
        p.drawPath(path);
        // The plus sign would vanish in a bubble filled with the same colour, so there it is
        // white.
        QColor mark = icon == Icon::bubbleFilled ? QColor(Qt::white) : color;
        p.setPen(QPen(mark, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 4.5), QPointF(8, 9));
        p.drawLine(QPointF(5.75, 6.75), QPointF(10.25, 6.75));
        break;
    }
    case Icon::copy:
        p.drawRoundedRect(QRectF(5, 5, 9, 9.5), 1.5, 1.5);
        // The sheet behind is an open line: only the edges that the front sheet leaves visible are
        // drawn.
        p.drawPolyline(QPolygonF({QPointF(11, 2), QPointF(3.5, 2), QPointF(2, 3.5), QPointF(2, 11)}));
        break;
    case Icon::trash:
        p.drawLine(QPointF(2, 4), QPointF(14, 4));
        p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6, 2), QPointF(10, 2), QPointF(10, 4)}));
        p.drawPolyline(
            QPolygonF({QPointF(3.5, 4), QPointF(4.5, 14.5), QPointF(11.5, 14.5), QPointF(12.5, 4)}));
        break;
    case Icon::code:
        p.drawPolyline(QPolygonF({QPointF(5, 4), QPointF(1.5, 8), QPointF(5, 12)}));
        p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(14.5, 8), QPointF(11, 12)}));
        p.drawLine(QPointF(9.5, 2.5), QPointF(6.5, 13.5));
        break;
    case Icon::terminal:
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(4.5, 6), QPointF(7, 8), QPointF(4.5, 10)}));
        p.drawLine(QPointF(8.5, 10.5), QPointF(11.5, 10.5));
        break;
    case Icon::check: p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6, 12), QPointF(13.5, 4)})); break;
    case Icon::spacer: break;
    }
    return QIcon(pixmap);
}

} // namespace

// The comparison is exact, case included: "Codex" falls through to "claude".
QString terminalAgentName(const QString& raw) {
    if (raw == "codex") return "codex";
    if (raw == "shell") return "Terminal";
    return "claude";
}

// The property under which an action carries its Icon value. Separators have none, which is how
// the palette redraw skips them.
constexpr const char* kIconProperty = "tarloIcon";

// The bar is the parent, so this object goes with it and bar_ stays valid for as long as the
// object is in use. A change to any setting refreshes the items; until a view is set, that leaves
// the bar without them.
DocumentToolbar::DocumentToolbar(QToolBar* bar) : QObject(bar), bar_(bar) {
    connect(&SettingsWatch::shared(), &SettingsWatch::changed, this, [this] { refresh(); });
    bar_->installEventFilter(this);
}

// Swaps icons in place instead of rebuilding, so the actions, their shortcuts and their checked
// state are kept. It returns false so that the bar still handles the event itself.
bool DocumentToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_ && event->type() == QEvent::PaletteChange) {
        QColor color = bar_->palette().color(QPalette::WindowText);
        for (QAction* a : items_)
            if (QVariant icon = a->property(kIconProperty); icon.isValid())
                a->setIcon(makeIcon(Icon(icon.toInt()), color));
    }
    return false;
}

void DocumentToolbar::setView(DocumentView* view) {
    if (view_) disconnect(view_, nullptr, this, nullptr);
    view_ = view;
    if (view_) {
        connect(view_, &DocumentView::documentChanged, this, &DocumentToolbar::refresh);
        connect(view_, &DocumentView::viewModeChanged, this, &DocumentToolbar::refresh);
        connect(view_, &DocumentView::commentModeChanged, this, &DocumentToolbar::refresh);
        // The copy, clear and resolved items depend on the comments, so the store's signals are
        // needed beside the view's own.
        connect(view_->commentStore(), &CommentStore::commentsChanged, this, &DocumentToolbar::refresh);
        connect(view_->commentStore(), &CommentStore::showsResolvedChanged, this, &DocumentToolbar::refresh);
    }
    refresh();
}

// Matches by prefix, so "Add comment" finds "Add comment (C)"; the first match in bar order wins.
// The pointer is good only until the next refresh(), which discards the actions.
QAction* DocumentToolbar::action(const QString& tooltipStart) const {
    for (QAction* a : items_)
        if (!a->toolTip().isEmpty() && a->toolTip().startsWith(tooltipStart)) return a;
    return nullptr;
}

std::vector<QString> DocumentToolbar::shownItems() const {
    std::vector<QString> out;
    for (QAction* a : items_) out.push_back(a->toolTip());
    return out;
}

void DocumentToolbar::refresh() {
    for (QAction* a : items_) {
        bar_->removeAction(a);
        // Deleted later rather than now, because refresh() can run inside the triggered signal of
        // one of these very actions, as when a click toggles comment mode.
        a->deleteLater();
    }
    items_.clear();
    DocumentView* view = view_;
    // Checked after the old items are gone, so a null or deleted view leaves none behind.
    if (!view) return;
    QColor color = bar_->palette().color(QPalette::WindowText);
    // Creates an action, tags it with its icon for later redraws and records it in items_. An
    // action added to the bar without being recorded would survive the next refresh and pile up.
    auto add = [&](Icon icon, const QString& tip, std::function<void()> run) {
        QAction* a = bar_->addAction(makeIcon(icon, color), QString());
        a->setProperty(kIconProperty, int(icon));
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        items_.push_back(a);
        return a;
    };
    // The actions can outlive the view, so their callbacks hold a guarded pointer and do nothing
    // once it is null.
    QPointer<DocumentView> v(view);
    std::shared_ptr<const TarloDocument> doc = view->document();

    QAction* present = add(Icon::play, "Present full screen", [v] {
        if (v) v->setPresentingIndex(0);
    });
    present->setEnabled(doc && doc->hasDiagram());

    bool hints = SettingsWatch::flag(kHintsVisibleSetting, true);
    // The eye shows the present state while the tooltip names what a click does. The click reads
    // the setting afresh and writes its opposite, so it doesn't rely on the value captured when
    // the item was built.
    add(hints ? Icon::eye : Icon::eyeSlash, hints ? "Hide hints & comments" : "Show hints & comments", [] {
        SettingsWatch::shared().setValue(kHintsVisibleSetting,
                                         !SettingsWatch::flag(kHintsVisibleSetting, true));
    });

    if (view->hasCanvas()) {
        bool asDocument = view->isDocumentView();
        // Here the icon shows the mode a click leads to, unlike the eye above.
        add(asDocument ? Icon::grid : Icon::page, asDocument ? "View as canvas" : "View as document", [v] {
            if (v) v->setDocumentView(!v->isDocumentView());
        });
    }

    QAction* spacer = bar_->addSeparator();
    items_.push_back(spacer);

    bool comment = view->commentMode();
    QAction* commenting = add(comment ? Icon::bubbleFilled : Icon::bubble,
                              comment ? "Stop adding comments (C)" : "Add comment (C)", [v] {
                                  if (v) v->toggleCommentMode();
                              });
    commenting->setCheckable(true);
    // Setting the check from code emits toggled, not triggered, so building the item doesn't
    // switch comment mode.
    commenting->setChecked(comment);

    if (!view->commentStore()->comments().empty()) {
        QAction* copy = add(Icon::copy, "Copy comments to clipboard (Ctrl+.)", [this] { copyComments(); });
        // The shortcut belongs to the action, so the keys work only while there are comments to
        // copy.
        copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
        copy->setShortcutContext(Qt::WindowShortcut);
        add(Icon::trash, "Clear all comments", [this] { clearComments(); });
    }
    // Resolved comments are kept and hidden until asked for.
    CommentStore* store = view->commentStore();
    if (std::ranges::any_of(store->comments(), [](const Comment& c) { return c.resolved; })) {
        bool shows = store->showsResolved();
        add(Icon::check, shows ? "Hide resolved comments" : "Show resolved comments",
            [store = QPointer(store)] {
                if (store) store->setShowsResolved(!store->showsResolved());
            });
    }

    // With no paneOpen callback set, the pane counts as closed and both buttons show. The toggle
    // callbacks are looked up at click time, so they may be assigned after the items are built.
    if (!(paneOpen && paneOpen())) {
        add(Icon::code, "Edit source side-by-side (Ctrl+])", [this] {
            if (toggleEditor) toggleEditor();
        });
        QString agent = terminalAgentName(SettingsWatch::value(kTerminalAgentSetting, "clod").toString());
        add(Icon::terminal, "Open " + agent + " in a terminal", [this] {
            if (toggleTerminal) toggleTerminal();
        });
    }
}

// The text is built from the store's comments and the document's blocks, with the bare file name
// rather than the full path; without a parsed document the clipboard is left alone.
void DocumentToolbar::copyComments() {
    if (!view_ || !view_->document()) return;
    std::string name = std::filesystem::path(view_->path()).filename().string();
    std::string text = contextText(*view_->commentStore(), view_->document()->blocks, name);
    if (!text.empty()) text += '\n'; // pasted into a prompt or a file, the last line is whole
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

void DocumentToolbar::clearComments() {
    if (!view_) return;
    CommentStore* store = view_->commentStore();
    size_t n = store->comments().size();
    // The button repeats the count so the reader sees how much goes: "Clear 1 Comment", "Clear 3
    // Comments". Nothing is removed unless confirm() returns true.
    QString button = "Clear " + QString::number(n) + " Comment" + (n == 1 ? "" : "s");
    if (confirm(bar_->window(), "Clear all comments?",
                "This permanently removes every comment from this document.", button))
        store->removeAll();
}

} // namespace tarlo
