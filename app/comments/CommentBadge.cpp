#include "app/comments/CommentBadge.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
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

// Past this many device pixels per unit the badge is drawn as it is: few pins fit on the screen.
constexpr double kMostCachedScale = 16;

QFont numberFont() {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

// One digit of the number, white, in device pixels, with its baseline ascent pixels below the
// image's top and pad pixels of room on its left.
struct Digit {
    QImage image;
    double advance = 0; // device pixels
};

// The badge drawn once per look and device scale (in steps of 1/32): the disc kCommentPinExtent
// around its centre, and the ten digits. Thousands of pins otherwise cost five antialiased
// ellipses and a text layout each; an image drawn unscaled is a plain blend. Images, not pixmaps:
// documents are also drawn off the main thread.
struct BadgeLook {
    QImage disc[2]; // attached, detached
    Digit digits[10];
    double ascent = 0, height = 0, pad = 0; // device pixels
};

std::shared_ptr<const BadgeLook> makeLook(double resolution) {
    auto look = std::make_shared<BadgeLook>();
    int side = int(std::ceil(2 * kCommentPinExtent * resolution));
    for (bool detached : {false, true}) {
        QImage& disc = look->disc[detached];
        disc = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        disc.fill(Qt::transparent);
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(resolution, resolution);
        paintDisc(painter, QPointF(side / 2.0 / resolution, side / 2.0 / resolution), detached);
    }
    QFont font = numberFont();
    QFontMetricsF metrics(font);
    look->ascent = metrics.ascent() * resolution;
    look->height = metrics.height() * resolution;
    look->pad = 2;
    for (int d = 0; d < 10; ++d) {
        QString text(QChar(u'0' + d));
        Digit& digit = look->digits[d];
        digit.advance = metrics.horizontalAdvance(text) * resolution;
        digit.image = QImage(int(std::ceil(digit.advance + 2 * look->pad)), int(std::ceil(look->height)),
                             QImage::Format_ARGB32_Premultiplied);
        digit.image.fill(Qt::transparent);
        QPainter painter(&digit.image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.translate(look->pad, 0);
        painter.scale(resolution, resolution);
        painter.drawText(QPointF(0, metrics.ascent()), text);
    }
    return look;
}

std::shared_ptr<const BadgeLook> badgeLook(double scale) {
    int step = std::max(1, int(std::lround(scale * 32)));
    static std::mutex mutex;
    static auto* cache = new std::map<int, std::shared_ptr<const BadgeLook>>; // never freed: images only
    std::lock_guard lock(mutex);
    std::shared_ptr<const BadgeLook>& look = (*cache)[step];
    if (!look) look = makeLook(step / 32.0);
    std::shared_ptr<const BadgeLook> out = look;
    if (cache->size() > 64) cache->clear(); // zoomed through many scales
    return out;
}

// The badge as it is, for transforms the cached images cannot follow.
void paintBadgeDirectly(QPainter& painter, QPointF center, int64_t number, bool detached) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintDisc(painter, center, detached);
    painter.setFont(numberFont());
    painter.setPen(Qt::white);
    constexpr double r = kCommentBadgeSide / 2;
    painter.drawText(QRectF(center.x() - r, center.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
                     QString::number(number));
    painter.restore();
}

} // namespace

// A pin is a few unscaled images put on whole device pixels: the disc, then the number's digits
// centred on it. The painter's state is left as it was without saving it, which costs more than
// the drawing.
void paintCommentBadge(QPainter& painter, QPointF center, int64_t number, bool detached) {
    // To the painter's device origin, without the offset of a widget inside its window, which the
    // painter adds to whatever it draws.
    const QTransform t = painter.combinedTransform();
    const double dpr = painter.device()->devicePixelRatio();
    const double scale = std::sqrt(std::abs(t.determinant())) * dpr;
    if (t.isRotating() || !(scale > 0) || scale > kMostCachedScale || number < 0 ||
        painter.window() != painter.viewport())
        return paintBadgeDirectly(painter, center, number, detached);
    std::shared_ptr<const BadgeLook> look = badgeLook(scale);
    const QPointF at = t.map(center) * dpr; // device pixels
    const QImage& disc = look->disc[detached];

    char digits[24];
    int count = 0;
    for (uint64_t n = uint64_t(number); count == 0 || n > 0; n /= 10) digits[count++] = char(n % 10);
    double width = 0;
    for (int i = 0; i < count; ++i) width += look->digits[int(digits[i])].advance;

    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter.drawImage(
        QPointF(std::round(at.x() - disc.width() / 2.0), std::round(at.y() - disc.height() / 2.0)), disc);
    double x = at.x() - width / 2;
    const double top = std::round(at.y() - look->height / 2);
    for (int i = count; i-- > 0;) {
        const Digit& d = look->digits[int(digits[i])];
        painter.drawImage(QPointF(std::round(x - look->pad), top), d.image);
        x += d.advance;
    }
    painter.setWorldTransform(world);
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
