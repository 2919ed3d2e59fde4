#include "app/comments/CommentBadge.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QStaticText>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace tarlo {

namespace {

const QColor kRed(255, 59, 48);
const QColor kDetachedGrey(142, 142, 147);

// A soft shadow: a few widening translucent discs stand in for a blur of radius 3.
void paintShadow(QPainter& painter, QPointF center, double radius) {
    painter.setPen(Qt::NoPen);
    constexpr int steps = 3;
    for (int i = steps; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, int(255 * 0.35 / (steps + 1))));
        painter.drawEllipse(center + QPointF(0, 1), radius + i, radius + i);
    }
}

void strokeRing(QPainter& painter, QPointF center, double radius, const QColor& color, double width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen ring(color, width);
    ring.setCapStyle(Qt::FlatCap);
    ring.setJoinStyle(Qt::MiterJoin);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(center, radius, radius);
    painter.restore();
}

} // namespace

namespace {

// The shadow, the disc and its border.
void paintDisc(QPainter& painter, QPointF center, bool detached) {
    double r = kCommentBadgeSide / 2;
    paintShadow(painter, center, r - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(detached ? kDetachedGrey : kRed);
    painter.drawEllipse(center, r, r);
    QPen border(QColor(255, 255, 255, int(255 * 0.95)), 1.5);
    border.setCapStyle(Qt::FlatCap);
    border.setJoinStyle(Qt::MiterJoin);
    // A broken border: the pin no longer holds on to anything.
    if (detached) border.setDashPattern({2, 2});
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(center, r - 0.75, r - 0.75); // inside the disc's edge
}

// Past this many device pixels per unit the disc is drawn as it is: few pins fit on the screen.
constexpr double kMostCachedScale = 16;

// The disc drawn once per look and device scale (in steps of 1/32), kCommentPinExtent around its
// centre, for pixels of that scale: thousands of pins otherwise cost five antialiased ellipses each,
// and an image drawn unscaled is a plain blend. Images, not pixmaps: documents are also drawn off
// the main thread.
QImage cachedDisc(bool detached, double scale) {
    int step = std::max(1, int(std::lround(scale * 32)));
    double resolution = step / 32.0;
    static std::mutex mutex;
    static std::map<std::pair<bool, int>, QImage> cache;
    std::lock_guard lock(mutex);
    QImage& disc = cache[{detached, step}];
    if (disc.isNull()) {
        int side = int(std::ceil(2 * kCommentPinExtent * resolution));
        disc = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        disc.fill(Qt::transparent);
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(resolution, resolution);
        paintDisc(painter, QPointF(side / 2.0 / resolution, side / 2.0 / resolution), detached);
    }
    QImage out = disc;
    if (cache.size() > 64) cache.clear(); // zoomed through many scales
    return out;
}

QFont numberFont() {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

// The numbers laid out once on the main thread, which paints the pins of every window: a frame of
// thousands of pins lays out no text. Never freed, so the app's end frees no text after its fonts.
const QStaticText* numberText(int64_t number) {
    static auto* texts = new std::unordered_map<int64_t, QStaticText>;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    auto it = texts->find(number);
    if (it != texts->end()) return &it->second;
    if (texts->size() >= 8192) texts->clear(); // numbers seen across many documents
    QStaticText text(QString::number(number));
    text.setTextFormat(Qt::PlainText);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), numberFont());
    return &texts->emplace(number, std::move(text)).first->second;
}

} // namespace

void paintCommentBadge(QPainter& painter, QPointF center, int64_t number, bool detached) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform t = painter.deviceTransform();
    double scale = std::sqrt(std::abs(t.determinant())) * painter.device()->devicePixelRatio();
    if (t.isRotating() || !(scale > 0) || scale > kMostCachedScale) {
        paintDisc(painter, center, detached);
    } else {
        // In the device's own pixels, on whole pixels: the image is drawn unscaled.
        QImage disc = cachedDisc(detached, scale);
        double dpr = painter.device()->devicePixelRatio();
        QPointF at = t.map(center) * dpr;
        QPointF corner(std::round(at.x() - disc.width() / 2.0), std::round(at.y() - disc.height() / 2.0));
        painter.save();
        painter.resetTransform();
        painter.scale(1 / dpr, 1 / dpr);
        painter.drawImage(corner, disc);
        painter.restore();
    }
    static const QFont* font = new QFont(numberFont()); // made once a painter exists, never freed
    painter.setFont(*font);
    painter.setPen(Qt::white);
    if (const QStaticText* text = numberText(number)) {
        QSizeF size = text->size();
        painter.drawStaticText(center - QPointF(size.width() / 2, size.height() / 2), *text);
    } else {
        constexpr double r = kCommentBadgeSide / 2;
        painter.drawText(QRectF(center.x() - r, center.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
                         QString::number(number));
    }
    painter.restore();
}

void paintCommentOpenRing(QPainter& painter, QPointF center) {
    strokeRing(painter, center, 16, QColor(255, 59, 48, int(255 * 0.4)), 4);
}

void paintCommentGhost(QPainter& painter, QPointF center, int64_t number) {
    painter.save();
    painter.setOpacity(painter.opacity() * 0.85);
    paintCommentBadge(painter, center, number);
    painter.restore();
    strokeRing(painter, center, 16.5, QColor(255, 255, 255, int(255 * 0.6)), 1);
}

namespace {

// More pins than this left after dropping those at the same place are thinned by area.
constexpr size_t kDensePins = 2000;

std::vector<size_t> uncovered(const std::vector<QPointF>& centers, std::optional<size_t> keep, double cell) {
    std::unordered_set<uint64_t> taken;
    std::vector<size_t> shown;
    auto key = [&](QPointF p) {
        auto part = [&](double v) {
            return uint64_t(uint32_t(int32_t(std::clamp(std::floor(v / cell), -2e9, 2e9))));
        };
        return part(p.x()) << 32 | part(p.y());
    };
    if (keep && *keep < centers.size()) taken.insert(key(centers[*keep]));
    for (size_t i = centers.size(); i-- > 0;) {
        if (keep && i == *keep) {
            shown.push_back(i);
            continue;
        }
        if (taken.insert(key(centers[i])).second) shown.push_back(i);
    }
    std::reverse(shown.begin(), shown.end());
    return shown;
}

} // namespace

std::vector<size_t> visiblePins(const std::vector<QPointF>& centers, std::optional<size_t> keep) {
    std::vector<size_t> shown = uncovered(centers, keep, 0.5);
    if (shown.size() > kDensePins) shown = uncovered(centers, keep, kCommentBadgeSide / 2);
    return shown;
}

} // namespace tarlo
