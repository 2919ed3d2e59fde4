/*
 * Records what drawDiagram paints instead of producing pixels. recordDiagram runs the normal
 * drawing through a QPainter whose paint engine turns each call into a DrawnPrimitive. The engine
 * first receives state changes through updateState and then applies the stored pen, brush,
 * transform and opacity to the shapes, lines and text that follow. Shapes also carry the part of
 * their bounding box that they leave uncovered, which tells, for example, a diamond from a
 * rectangle of the same size.
 */
#include "app/diagram/DisplayList.h"

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/EngineDevice.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

#include <cmath>

namespace tarlo {

namespace {

// Shoelace formula: the cross products of neighbouring corners add up to twice the signed area.
// The modulo joins the last corner to the first, and the absolute value makes the winding
// direction irrelevant. A 2 by 3 rectangle sums to 12 and gives 6; an empty polygon gives 0.
double polygonArea(const QPolygonF& polygon) {
    double twice = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

// The area a path covers; flattened at sixteen times its size so curves lose almost nothing.
double coveredArea(const QPainterPath& path) {
    constexpr double kZoom = 16;
    double covered = 0;
    // simplified() removes overlaps within the path first, so an area covered twice is counted
    // once.
    for (const QPolygonF& polygon :
         QTransform::fromScale(kZoom, kZoom).map(path).simplified().toFillPolygons())
        covered += polygonArea(polygon);
    // Scaling lengths by 16 scales areas by 256, which is divided out here.
    return covered / (kZoom * kZoom);
}

// Takes every call QPainter makes and keeps it as a primitive in untransformed diagram points.
class RecordingEngine : public QPaintEngine {
  public:
    // Claiming all features makes QPainter pass transforms, opacity and the like on as state
    // rather than emulate them, which is why the methods below apply them themselves. The list is
    // held by reference and must outlive the engine.
    explicit RecordingEngine(std::vector<DrawnPrimitive>& out) : QPaintEngine(AllFeatures), out_(out) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    // Only the flagged parts of the state are taken over; the others keep their last value. Clips
    // are not tracked, so a primitive is recorded with its full box even where a clip would hide
    // part of it.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyPen) pen_ = state.pen();
        if (state.state() & DirtyBrush) brush_ = state.brush();
        if (state.state() & DirtyTransform) transform_ = state.transform();
        if (state.state() & DirtyOpacity) opacity_ = state.opacity();
    }

    void drawPath(const QPainterPath& path) override {
        // An unfilled path still counts as a shape when it closes on itself, such as the outline
        // of a rounded panel. It then has a stroke but no fill.
        if (brush_.style() != Qt::NoBrush || endsWhereItBegins(path)) {
            drawPathShape(path);
            return;
        }
        add(DrawnPrimitive::Kind::line, transform_.map(path).boundingRect(), 0, false);
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPolygonF polygon = transform_.map(QPolygonF(QList<QPointF>(points, points + count)));
        bool shape = mode != PolylineMode;
        QRectF box = polygon.boundingRect();
        add(shape ? DrawnPrimitive::Kind::shape : DrawnPrimitive::Kind::line, box,
            shape ? box.width() * box.height() - polygonArea(polygon) : 0, shape);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        QList<QPointF> list;
        for (int i = 0; i < count; ++i) list.push_back(points[i]);
        drawPolygon(list.data(), count, mode);
    }

    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            // The mapped corners are used rather than a mapped rectangle, so a rotated rectangle
            // reports the box corners it leaves free. Without rotation or shear the loss is 0.
            QPolygonF polygon = transform_.map(path).toFillPolygon();
            QRectF box = polygon.boundingRect();
            add(DrawnPrimitive::Kind::shape, box, box.width() * box.height() - polygonArea(polygon), true);
        }
    }

    void drawEllipse(const QRectF& rect) override {
        QPainterPath path;
        path.addEllipse(rect);
        drawPathShape(path);
    }

    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            QLineF line = transform_.map(lines[i]);
            // A line running left or up would give a negative width or height, so the box is
            // normalised.
            add(DrawnPrimitive::Kind::line, QRectF(line.p1(), line.p2()).normalized(), 0, false);
        }
    }

    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        DrawnPrimitive t;
        t.kind = DrawnPrimitive::Kind::text;
        QPointF p = transform_.map(at);
        // The square root of the determinant is the length scale of a uniform transform: doubling
        // gives a determinant of 4 and a scale of 2, while pure rotation gives 1.
        double scale = std::sqrt(std::abs(transform_.determinant()));
        // The given point is on the baseline, so the box starts one scaled ascent above it.
        t.box = QRectF(p.x(), p.y() - item.ascent() * scale, item.width() * scale,
                       (item.ascent() + item.descent()) * scale);
        t.text = item.text();
        QFont font = item.font();
        t.size = font.pointSizeF() * scale;
        t.weight = font.weight();
        t.italic = font.italic();
        t.fill = faded(pen_.color());
        out_.push_back(std::move(t));
    }

    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { image(r); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        image(r);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap&, const QPointF&) override { image(r); }

  private:
    // True as soon as one subpath ends within 0.01 of its own start. A subpath ends at the last
    // element or just before the next move, and a lone move does not count.
    static bool endsWhereItBegins(const QPainterPath& path) {
        QPointF start;
        for (int i = 0; i < path.elementCount(); ++i) {
            QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo()) start = e;
            bool last = i + 1 == path.elementCount() || path.elementAt(i + 1).isMoveTo();
            if (last && i > 0 && !e.isMoveTo() && QLineF(start, e).length() < 0.01) return true;
        }
        return false;
    }

    void drawPathShape(const QPainterPath& path) {
        QPainterPath mapped = transform_.map(path);
        QRectF box = mapped.boundingRect();
        add(DrawnPrimitive::Kind::shape, box, box.width() * box.height() - coveredArea(mapped), true);
    }

    void image(const QRectF& r) {
        DrawnPrimitive i;
        i.kind = DrawnPrimitive::Kind::image;
        i.box = transform_.mapRect(r);
        out_.push_back(std::move(i));
    }

    QColor faded(QColor c) const {
        c.setAlphaF(static_cast<float>(c.alphaF() * opacity_));
        return c;
    }

    // Builds a shape or line from the current pen and brush. The box is that of the geometry
    // alone, without the width of the stroke. Something with neither fill nor stroke is dropped,
    // since it leaves no mark.
    void add(DrawnPrimitive::Kind kind, const QRectF& box, double loss, bool fills) {
        DrawnPrimitive d;
        d.kind = kind;
        d.box = box;
        d.loss = loss;
        if (fills && brush_.style() != Qt::NoBrush) d.fill = faded(brush_.color());
        if (pen_.style() != Qt::NoPen && pen_.widthF() > 0) {
            double scale = std::sqrt(std::abs(transform_.determinant()));
            d.stroke = faded(pen_.color());
            d.strokeWidth = pen_.widthF() * scale;
            if (pen_.style() != Qt::SolidLine)
                for (qreal dash : pen_.dashPattern()) d.dashes.push_back(dash * d.strokeWidth);
        }
        if (d.fill || d.stroke) out_.push_back(std::move(d));
    }

    std::vector<DrawnPrimitive>& out_;
    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    double opacity_ = 1;
};

} // namespace

std::vector<DrawnPrimitive> recordDiagram(const LaidOutDiagram& laid, const TarloTheme& theme,
                                          const Appearance& appearance) {
    std::vector<DrawnPrimitive> out;
    // Fractional sizes round up and an empty layout still gets a device of 1 by 1.
    QSize size(std::max(1, static_cast<int>(std::ceil(laid.bounds.size.width))),
               std::max(1, static_cast<int>(std::ceil(laid.bounds.size.height))));
    EngineDevice<RecordingEngine> device(size, out);
    QPainter painter(&device);
    drawDiagram(painter, laid, theme, appearance);
    painter.end();
    return out;
}

} // namespace tarlo
