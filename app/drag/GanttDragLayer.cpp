/*
 * Turns sideways drags on gantt bars into moves and resizes of whole days. A handle number packs a
 * bar's index together with the part grabbed, and partOf unpacks it for the cursor, the hover
 * line, the drag and the drop. Draw and release convert the same translation with the same day
 * width, so the ghost shows the days that will be reported. A new layout drops the hover and ends
 * a drag whose bar index no longer exists.
 */
#include "app/drag/GanttDragLayer.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "app/diagram/QtGeometry.h"
#include "app/drag/LabelOccurrence.h"
#include "app/drag/LivePreview.h"
#include "engine/parse/MarkdownScanner.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarlo {

namespace {

constexpr int kParts = 3; // per bar: the move handle, then the leading and trailing ends
constexpr double kEndWidth = 8;
constexpr double kMaxDays = 1e6;

// Tasks of status vert are handled like milestones throughout: they have no ends to drag, their
// position is taken from the centre, and their ghost is a diamond.
bool isMilestone(const GanttBar& bar) {
    return bar.task.status == GanttTaskStatus::milestone || bar.task.status == GanttTaskStatus::vert;
}

// At least 4 wide around the bar's centre, so that a very thin bar can still be caught.
QRectF moveArea(const GanttBar& bar) {
    QRectF f = qrect(bar.barFrame);
    double w = std::max(4.0, f.width());
    return QRectF(f.center().x() - w / 2, f.top(), w, f.height());
}

// The area straddles the bar's edge, half inside and half outside: a bar from 100 to 150 has its
// trailing end between 146 and 154.
QRectF endArea(const GanttBar& bar, GanttEditor::ResizeEdge edge) {
    QRectF f = qrect(bar.barFrame);
    double x = edge == GanttEditor::ResizeEdge::leading ? f.left() : f.right();
    return QRectF(x - kEndWidth / 2, f.top(), kEndWidth, f.height());
}

QPainterPath diamond(const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(r.center().x(), r.bottom());
    path.lineTo(r.left(), r.center().y());
    path.closeSubpath();
    return path;
}

} // namespace

GanttDragLayer::GanttDragLayer(QGraphicsItem* parent) : DragLayer(parent) {}

double GanttDragLayer::dayWidth(const std::vector<GanttBar>& bars) {
    if (bars.empty()) return 28;
    // A milestone is placed by its centre, other bars by their left edge. Comparing these anchors
    // lets the two sorts be mixed when measuring the distance between start days.
    auto anchor = [](const GanttBar& b) {
        return isMilestone(b) ? b.barFrame.origin.x + b.barFrame.size.width / 2 : b.barFrame.origin.x;
    };
    const GanttBar& first = bars.front();
    for (size_t i = 1; i < bars.size(); ++i) {
        if (bars[i].task.startDay == first.task.startDay) continue;
        // Distance between anchors over distance in days: starts on day 0 at x 40 and day 5 at x
        // 180 give 140 / 5 = 28. Only the first bar with a different start day is tried; if its
        // result is zero or not finite, the bar widths decide.
        double d = (anchor(bars[i]) - anchor(first)) /
                   static_cast<double>(bars[i].task.startDay - first.task.startDay);
        if (d != 0 && std::isfinite(d)) return std::abs(d);
        break;
    }
    // A bar is drawn its days wide less 2, but never under 6: a 6-wide bar tells no day width.
    for (const GanttBar& b : bars) {
        if (isMilestone(b) || b.task.startDay >= b.task.endDay) continue;
        double w = b.barFrame.size.width + 2;
        // Adding back the gap of 2 turns a bar 82 wide over 3 days into 84 / 3 = 28. The first bar
        // that has a length settles the result, even if that means the default.
        return w > 8 ? w / static_cast<double>(b.task.endDay - b.task.startDay) : 28;
    }
    return 28;
}

std::optional<Date> GanttDragLayer::epochOf(const std::string& rawSource) {
    // Fenced longer than any backtick run in the body, so no body line can close the fence.
    std::vector<Diagram> diagrams = MarkdownScanner::parse(previewDocument(bodyLines(rawSource))).diagrams();
    if (diagrams.empty()) return std::nullopt;
    return diagrams.front().ganttEpoch;
}

int64_t GanttDragLayer::wholeDays(double translation, double dayWidth) {
    // Written as a negated comparison so that a day width of NaN is refused along with zero and
    // negative ones.
    if (!(dayWidth > 0) || !std::isfinite(translation)) return 0;
    // The clamp comes before the cast, because converting a double out of the integer's range is
    // undefined. At 28 points a day, a pull of 45 rounds to 2 days and one of 13 to 0.
    return static_cast<int64_t>(std::round(std::clamp(translation / dayWidth, -kMaxDays, kMaxDays)));
}

std::string GanttDragLayer::dateLabel(const std::optional<Date>& epoch, int64_t day) {
    using namespace std::chrono;
    std::string fallback = "day " + std::to_string(day);
    if (!epoch || !std::isfinite(epoch->secondsSinceReferenceDate)) return fallback;
    // The first and last days the chrono calendar can express, counted from 1970. The sum is
    // tested against them before it becomes a date, since a year outside that range cannot be
    // represented.
    static const int64_t first = sys_days(year::min() / January / 1).time_since_epoch().count();
    static const int64_t last = sys_days(year::max() / December / 31).time_since_epoch().count();
    int64_t at = 0;
    // The addition is checked because day may be any 64-bit value. With an epoch of 30 January,
    // day 3 reads "Feb 2".
    if (__builtin_add_overflow(static_cast<int64_t>(epoch->day().time_since_epoch().count()), day, &at) ||
        at < first || at > last)
        return fallback;
    year_month_day date{sys_days(days(at))};
    if (!date.ok()) return fallback;
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return std::string(months[static_cast<unsigned>(date.month()) - 1]) + ' ' +
           std::to_string(static_cast<unsigned>(date.day()));
}

std::string GanttDragLayer::durationLabel(int64_t days) {
    // 14 days read "2w" and 10 read "10d"; the lower bound keeps zero as "0d" instead of "0w".
    if (days >= 1 && days % 7 == 0) return std::to_string(days / 7) + "w";
    return std::to_string(days) + "d";
}

// Computes the snapped bar from the total days dragged, not from the previous ghost, so nothing
// accumulates during a drag. Dragging right lengthens a bar by its trailing end and shortens it by
// its leading one.
GanttDragLayer::Ghost GanttDragLayer::ghost(const GanttBar& bar, std::optional<GanttEditor::ResizeEdge> edge,
                                            int64_t days, double dw, const std::optional<Date>& epoch) {
    QRectF f = qrect(bar.barFrame);
    int64_t length = std::max<int64_t>(0, bar.task.endDay - bar.task.startDay);
    if (!edge) {
        return {f.translated(static_cast<double>(days) * dw, 0), dateLabel(epoch, bar.task.startDay + days)};
    }
    if (*edge == GanttEditor::ResizeEdge::trailing) {
        // A bar cannot be shrunk below one day. Its width follows the chart's own rule, days times
        // day width less 2 and at least 6, so the ghost matches a drawn bar.
        int64_t n = std::max<int64_t>(1, length + days);
        double w = std::max(6.0, static_cast<double>(n) * dw - 2);
        return {QRectF(f.left(), f.top(), w, f.height()), durationLabel(n)};
    }
    // The leading end moves; the bar's right end stays where it is.
    int64_t n = std::max<int64_t>(1, length - days);
    double w = std::max(6.0, static_cast<double>(n) * dw - 2);
    // For a task from day 3 to day 8 pulled in by 2, n is 3, the left edge moves 2 day widths and
    // the readout gives day 5 and "3d". Pulled in by 9, n stops at 1 and the edge at 4 day widths.
    return {QRectF(f.left() + static_cast<double>(length - n) * dw, f.top(), w, f.height()),
            dateLabel(epoch, bar.task.endDay - n) + " \u00b7 " + durationLabel(n)};
}

int64_t GanttDragLayer::taskOccurrence(size_t index) const {
    return earlierWithLabel(laid_.bars, static_cast<int64_t>(index),
                            [](const GanttBar& b) -> const std::string& { return b.task.title; });
}

void GanttDragLayer::setLaid(const LaidOutDiagram& laid) {
    DragLayer::setLaid(laid);
    // Reading the epoch parses the whole source, so it is repeated only when the source changes.
    // The flag is needed because a source equal to the initial value of epochSource_ would
    // otherwise never be read.
    if (!epochRead_ || epochSource_ != laid.rawSource) {
        epochSource_ = laid.rawSource;
        epoch_ = epochOf(laid.rawSource);
        epochRead_ = true;
    }
    // Handles numbered for the old bars mean nothing now.
    hovered_.reset();
    if (pressed_ && partOf(*pressed_).bar >= laid_.bars.size()) abandon();
}

// Undoes the numbering made in handleAt: handle 14 is bar 14 / 3 = 4 with remainder 2, its
// trailing end. Remainder 0 leaves edge empty, which means a move.
GanttDragLayer::Part GanttDragLayer::partOf(int handle) {
    Part part{static_cast<size_t>(handle / kParts), std::nullopt};
    if (handle % kParts == 1) part.edge = GanttEditor::ResizeEdge::leading;
    if (handle % kParts == 2) part.edge = GanttEditor::ResizeEdge::trailing;
    return part;
}

std::optional<GanttDragLayer::Part> GanttDragLayer::pressedPart() const {
    if (!pressed_) return std::nullopt;
    Part part = partOf(*pressed_);
    if (part.bar >= laid_.bars.size()) return std::nullopt;
    return part;
}

std::optional<HandleHit> GanttDragLayer::handleAt(QPointF p) const {
    // Later bars lie on top, and a bar's ends on top of its body.
    for (size_t i = laid_.bars.size(); i-- > 0;) {
        const GanttBar& bar = laid_.bars[i];
        int base = static_cast<int>(i) * kParts;
        // Ends exist only when someone listens for resizes. The trailing end is tested first, so
        // it wins on a bar so narrow that the two end areas overlap.
        if (onTaskResized && !isMilestone(bar)) {
            if (endArea(bar, GanttEditor::ResizeEdge::trailing).contains(p))
                return HandleHit{base + 2, true, false};
            if (endArea(bar, GanttEditor::ResizeEdge::leading).contains(p))
                return HandleHit{base + 1, true, false};
        }
        if (onTaskMoved && moveArea(bar).contains(p)) return HandleHit{base, true, false};
    }
    return std::nullopt;
}

Qt::CursorShape GanttDragLayer::cursor(const HandleHit& hit) const {
    return partOf(hit.handle).edge ? Qt::SizeHorCursor : Qt::OpenHandCursor;
}

void GanttDragLayer::press(const HandleHit& hit, QPointF p) {
    pressed_ = hit.handle;
    tracker_.press({p.x(), p.y()}, threshold);
}

void GanttDragLayer::moveTo(QPointF p) {
    std::optional<Part> part = pressedPart();
    if (!part || !tracker_.move({p.x(), p.y()})) return;
    replaceDrag(active_, ActiveDrag{laid_.bars[part->bar].id, tracker_.translation()}, {});
}

void GanttDragLayer::release(QPointF p) {
    // Takes in the final pointer position first, so the reported days belong to the point of
    // release.
    moveTo(p);
    std::optional<Part> part = pressedPart();
    if (!part || !tracker_.dragging()) return abandon();
    const GanttBar& bar = laid_.bars[part->bar];
    int64_t days = wholeDays(tracker_.translation().x, dayWidth(laid_.bars));
    std::string title = bar.task.title;
    int64_t occurrence = taskOccurrence(part->bar);
    // Copies: a report rebuilds the card's layers and may replace these callbacks.
    auto moved = onTaskMoved;
    auto resized = onTaskResized;
    // All that is reported has been worked out above, because this resets the tracker and the
    // reports may replace the layout. The bar reference must not be used after them.
    abandon();
    // A drag that snaps back to its starting day changes nothing and is not reported.
    if (days == 0) return;
    if (!part->edge && moved) moved(title, occurrence, days);
    if (part->edge && resized) resized(title, occurrence, *part->edge, days);
}

void GanttDragLayer::abandon() {
    pressed_.reset();
    tracker_.reset();
    replaceDrag(active_, std::nullopt, {});
}

void GanttDragLayer::hover(std::optional<QPointF> p) {
    std::optional<int> over;
    if (p)
        if (auto hit = handleAt(*p); hit && partOf(hit->handle).edge) over = hit->handle;
    // Pointer moves within the same end leave the tooltip and the drawing alone. The body of a bar
    // counts as no hover at all.
    if (over == hovered_) return;
    hovered_ = over;
    // The scene shows the tooltip of the topmost item under the pointer that has one.
    setToolTip(over ? QStringLiteral("Drag to resize duration") : QString());
    update();
}

std::set<std::string> GanttDragLayer::hiddenIDs() const {
    if (!active_) return {};
    return {active_->id};
}

void GanttDragLayer::draw(QPainter& p) {
    const Appearance& a = appearance();
    // A press that has not yet become a drag has no active_, so it draws neither the ghost nor the
    // thicker end line.
    std::optional<Part> pressed = active_ ? pressedPart() : std::nullopt;
    // The end under the pointer, and the end being dragged, show as a thin accent line.
    auto endLine = [&](int handle, bool active) {
        Part part = partOf(handle);
        if (!part.edge || part.bar >= laid_.bars.size()) return;
        QRectF area = endArea(laid_.bars[part.bar], *part.edge);
        double w = active ? 2 : 1;
        p.fillRect(QRectF(area.center().x() - w / 2, area.top(), w, area.height()), withAlpha(a.accent, 0.9));
    };
    // Skipped for the end being dragged, which gets its own line of width 2 just below.
    if (hovered_ && !(pressed && *pressed_ == *hovered_)) endLine(*hovered_, false);
    if (pressed && pressed->edge) endLine(*pressed_, true);
    if (!pressed) return;

    const GanttBar& bar = laid_.bars[pressed->bar];
    double dw = dayWidth(laid_.bars);
    Ghost g = ghost(bar, pressed->edge, wholeDays(tracker_.translation().x, dw), dw, epoch_);
    QRectF r = g.rect;
    // Grown to at least 1 each way about its centre, so that an empty frame still leaves something
    // to see.
    QRectF shape(r.center().x() - std::max(1.0, r.width()) / 2,
                 r.center().y() - std::max(1.0, r.height()) / 2, std::max(1.0, r.width()),
                 std::max(1.0, r.height()));
    if (isMilestone(bar)) {
        p.fillPath(diamond(shape), withAlpha(a.accent, 0.9));
    } else {
        QPainterPath path;
        path.addRoundedRect(shape, 4, 4);
        p.fillPath(path, withAlpha(a.accent, 0.9));
        p.strokePath(path, linePen(withAlpha(Qt::white, 0.55), 1));
    }

    // The readout floats just above the ghost on a rounded plate.
    QFont font = diagramFont(11, FontWeight::medium);
    double tw = lineWidth(g.readout, font), th = 14;
    // The plate is 20 high, 14 of text and 3 of padding on either side, and centred 14 above the
    // ghost. It covers the stretch from 24 to 4 above the ghost's top.
    QRectF plate(r.center().x() - (tw + 12) / 2, r.top() - 14 - (th + 6) / 2, tw + 12, th + 6);
    QPainterPath back;
    back.addRoundedRect(plate, 5, 5);
    p.fillPath(back, withAlpha(a.controlBackground, 0.94));
    p.strokePath(back, linePen(withAlpha(a.separator, 0.6), 0.5));
    drawTextLine(p, plate.adjusted(6, 3, -6, -3), g.readout, font, a.primary, Qt::AlignHCenter);
}

} // namespace tarlo
