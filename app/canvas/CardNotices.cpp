/*
 * Turns the reader's line reports into a capsule on the card that counts them and a menu that
 * lists them, and draws note bubbles that fade away. Reports are first merged by linesOf; setLines
 * then stores the result and sizes the capsule, and the label, painting and menu all read those
 * stored lines. The drag notes depend on two flags shared by the whole process, so a note handed
 * out for one card is not handed out again for another until the flags are reset.
 */
#include "app/canvas/CardNotices.h"

#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"
#include "engine/text/Text.h"

#include <QCursor>
#include <QFontMetricsF>

#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

// In pixels: the items paint straight onto the view, not into the cards' 72-dpi images.
const QFont& badgeFont() {
    // Built at the first call, not at program start, since Qt wants its application object to
    // exist before fonts are made.
    static const QFont font = widgetFont(diagramFont(11, FontWeight::medium));
    return font;
}

const QFont& noteFont() {
    static const QFont font = widgetFont(diagramFont(12));
    return font;
}

constexpr double kBadgeInset = 9;    // text from the capsule's ends
constexpr double kNoteInset = 10;    // text from the bubble's edges
constexpr double kNoteWidth = 260;   // the longest a note's line grows
constexpr size_t kShownLetters = 60; // of a listed line

} // namespace

std::vector<UnreadLinesBadge::Line> UnreadLinesBadge::linesOf(const LineReports& reports,
                                                              const std::vector<std::string>& body,
                                                              int64_t firstLine) {
    std::vector<Line> lines;
    for (const LineReport& report : reports) {
        // A report past the body's end has no text to show, and indexing with it would read out of
        // range.
        if (report.line >= body.size()) continue;
        const int64_t number = firstLine + static_cast<int64_t>(report.line);
        auto same = std::find_if(lines.begin(), lines.end(),
                                 [&](const Line& l) { return l.number == number && l.kind == report.kind; });
        if (same == lines.end()) {
            lines.push_back({number, body[report.line], report.kind, report.message, report.drawn});
            continue;
        }
        if (!report.message.empty()) same->message += (same->message.empty() ? "" : "; ") + report.message;
        // One report that says the line was not drawn outweighs the others.
        same->drawn = same->drawn && report.drawn;
    }
    return lines;
}

UnreadLinesBadge::UnreadLinesBadge(QGraphicsItem* parent) : QGraphicsObject(parent) {
    setZValue(1);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::PointingHandCursor);
    // Stays hidden until setLines is given at least one line.
    hide();
}

size_t UnreadLinesBadge::count(LineReportKind kind) const {
    return size_t(std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.kind == kind; }));
}

// Two unread lines and one not drawn give "2 lines not read, 1 not drawn". With no lines at all it
// reads "0 lines not read", which is never seen because setLines hides the badge then.
QString UnreadLinesBadge::label() const {
    const size_t unread = count(LineReportKind::unread), notDrawn = count(LineReportKind::notDrawn);
    auto lines = [](size_t n) {
        return n == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(n);
    };
    if (notDrawn == 0) return lines(unread) + " not read";
    if (unread == 0) return lines(notDrawn) + " not drawn";
    return lines(unread) + QStringLiteral(" not read, %1 not drawn").arg(notDrawn);
}

void UnreadLinesBadge::setLines(std::vector<Line> lines) {
    if (lines == lines_) return;
    // Must come before the width changes: the scene indexes the item by boundingRect, which reads
    // width_.
    prepareGeometryChange();
    lines_ = std::move(lines);
    // Measured after lines_ is replaced, because label() counts from it.
    width_ = std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(label())) + 2 * kBadgeInset;
    const bool someDrawn = std::any_of(lines_.begin(), lines_.end(), [](const Line& l) { return l.drawn; });
    setToolTip(count(LineReportKind::unread) == 0
                   ? "Lines Tarlo reads and does not draw \u2014 click to list them"
               : someDrawn ? "Lines Tarlo could not read in full \u2014 click to list them"
                           : "Lines Tarlo could not read draw nothing \u2014 click to list them");
    setVisible(!lines_.empty());
    update();
}

void UnreadLinesBadge::setScheme(ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

QRectF UnreadLinesBadge::boundingRect() const {
    return QRectF(0, 0, width_, height);
}

void UnreadLinesBadge::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    const Appearance& a = Appearance::of(scheme_);
    // Half a pixel in, so the one-pixel outline, centred on this rectangle, stays within the
    // bounding rectangle.
    QRectF r = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    // Lines read and not drawn alone are told more quietly than lines not read.
    const bool quiet = count(LineReportKind::unread) == 0;
    const QColor edge = quiet ? a.tertiary : a.orange;
    QColor fill = edge;
    fill.setAlphaF(quiet ? 0.1f : 0.16f);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Opaque first, so an edge it straddles does not show through.
    p->setPen(Qt::NoPen);
    p->setBrush(a.windowBackground);
    p->drawRoundedRect(r, height / 2, height / 2);
    p->setBrush(fill);
    p->setPen(QPen(edge, 1));
    p->drawRoundedRect(r, height / 2, height / 2);
    p->restore();
    p->setFont(badgeFont());
    p->setPen(quiet ? a.secondary : a.primary);
    p->drawText(boundingRect(), Qt::AlignCenter, label());
}

// With a null parent the caller has to see to the menu's deletion, as mouseReleaseEvent does.
QMenu* UnreadLinesBadge::menu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    const bool someDrawn = std::any_of(lines_.begin(), lines_.end(), [](const Line& l) { return l.drawn; });
    for (const auto& [kind, section] :
         {std::pair{LineReportKind::unread, someDrawn ? "Not read in full" : "Not read, so not drawn"},
          std::pair{LineReportKind::notDrawn, "Read, not drawn"}}) {
        if (count(kind) == 0) continue;
        menu->addSection(section);
        for (const Line& line : lines_) {
            if (line.kind != kind) continue;
            std::string text = trim(line.text);
            // A text of 60 graphemes is kept whole; one of 61 is cut to 59 and an ellipsis, so 60
            // are shown at most. Counting graphemes keeps a cut from splitting a character made of
            // several code points.
            if (graphemeCount(text) > kShownLetters)
                text = std::string(graphemePrefix(text, kShownLetters - 1)) + "\u2026";
            // The source text is filled in last, so a "%1" or "%2" within it is not taken for a
            // placeholder.
            QString title = QStringLiteral("Line %1:  %2").arg(line.number).arg(QString::fromStdString(text));
            if (!line.message.empty())
                title += QString::fromStdString(std::string("  \u2014 ") +
                                                (kind == LineReportKind::unread ? "expected " : "") +
                                                line.message);
            QAction* action = menu->addAction(title);
            int64_t number = line.number;
            // The action holds copies of the callback and the number, so it does not depend on the
            // badge's lines, which may be replaced while the menu is open.
            if (onReveal_)
                QObject::connect(action, &QAction::triggered, menu,
                                 [reveal = onReveal_, number] { reveal(number); });
            else
                action->setEnabled(false);
        }
    }
    return menu;
}

// Accepting the press also makes the badge the mouse grabber, so the release arrives here even
// when the pointer has moved off it.
void UnreadLinesBadge::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    event->accept(); // a press here never drags the card
}

void UnreadLinesBadge::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // Letting go outside the badge cancels the click.
    if (!boundingRect().contains(event->pos())) return;
    QMenu* list = menu(nullptr);
    // popup returns at once while the menu stays open, so this parentless menu has to delete
    // itself when it closes.
    list->setAttribute(Qt::WA_DeleteOnClose);
    list->popup(event->screenPos());
}

CardNoteBubble::CardNoteBubble(const QString& text, ColorScheme scheme, QGraphicsItem* parent)
    : QGraphicsObject(parent), text_(text), scheme_(scheme), fade_(new QVariantAnimation(this)) {
    // Wrapped at 260 pixels with a height limit too large to matter, which leaves the height to
    // the text. The bubble adds 10 on each side, so text 200 by 30 makes a bubble 220 by 50.
    textSize_ =
        QFontMetricsF(noteFont()).boundingRect(QRectF(0, 0, kNoteWidth, 1e6), Qt::TextWordWrap, text_).size();
    setZValue(1000);
    // Clicks pass through to whatever lies under the bubble.
    setAcceptedMouseButtons(Qt::NoButton);
    fade_->setDuration(fadeMs);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setOpacity(v.toDouble()); });
    // Deferred, because the animation sending this signal is a child of the bubble and would
    // otherwise be destroyed while still emitting.
    connect(fade_, &QVariantAnimation::finished, this, &QObject::deleteLater);
    // The animation is the timer's context: if the bubble goes early, its child goes too and the
    // pending start is dropped. Left alone, the bubble lasts 6000 + 400 ms.
    QTimer::singleShot(shownMs, fade_, [fade = fade_] { fade->start(); });
}

QRectF CardNoteBubble::boundingRect() const {
    return QRectF(QPointF(), textSize_ + QSizeF(2 * kNoteInset, 2 * kNoteInset));
}

void CardNoteBubble::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    const Appearance& a = Appearance::of(scheme_);
    QRectF r = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = a.secondary;
    border.setAlphaF(0.3f);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(border, 1));
    p->setBrush(a.controlBackground);
    p->drawRoundedRect(r, 8, 8);
    p->restore();
    p->setFont(noteFont());
    p->setPen(a.primary);
    // This rectangle is exactly textSize_, and the font and word wrap match those it was measured
    // with; a change to one side only would wrap the lines differently and cut them off.
    p->drawText(boundingRect().adjusted(kNoteInset, kNoteInset, -kNoteInset, -kNoteInset),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

namespace {

bool canvasEditOffNoted = false; // once a run of the app
bool viewOnlyKindNoted = false;  // likewise

} // namespace

// The two notes need opposite values of moves, so at most one can be due in a call. Handing a note
// out marks it as shown. The view-only flag is shared by all kinds: after one kind's note, another
// kind's is not given either.
QString DragNotes::take(bool textEdits, bool moves, const QString& viewOnlyNote) {
    if (textEdits && !moves && !canvasEditOffNoted) {
        canvasEditOffNoted = true;
        return canvasEditOff;
    }
    if (moves && !viewOnlyNote.isEmpty() && !viewOnlyKindNoted) {
        viewOnlyKindNoted = true;
        return viewOnlyNote;
    }
    return {};
}

// True once take has returned the note, whether or not a bubble was made from it.
bool DragNotes::canvasEditOffShown() {
    return canvasEditOffNoted;
}

void DragNotes::resetForTesting() {
    canvasEditOffNoted = false;
    viewOnlyKindNoted = false;
}

} // namespace tarlo
