/*
 * Turns painting code into SVG text or a PDF. For SVG, a QPainter drives SvgEngine, which appends
 * markup to one byte array as the calls arrive: begin writes the header, updateState caches the
 * painter's state, the draw methods write elements from that cache, and end adds the links and the
 * closing tag. Because output is only appended, whatever an element refers to, such as a clip or
 * gradient, is written before its own tag is begun. PDF pages go through QPdfWriter instead, with
 * a page layout set for each.
 */
#include "app/diagram/VectorWriter.h"

#include "app/diagram/EngineDevice.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPixmap>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarlo {

namespace {

// Hundredths of a unit: finer than any screen or printer shows at the scales written.
QByteArray num(double v) {
    // NaN and infinity are written as 0, since neither is a number SVG can read.
    double r = std::isfinite(v) ? std::round(v * 100) / 100 : 0;
    if (r == 0) r = 0; // no "-0"
    // Two decimals are written first, so the trimming of zeros stops at the point at the latest:
    // 100 goes from "100.00" to "100." to "100", and 12.5 becomes "12.5".
    QByteArray s = QByteArray::number(r, 'f', 2);
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
    return s;
}

// Text as XML character data or an attribute value. Characters XML cannot carry at all (C0
// controls, unpaired surrogates, U+FFFE/U+FFFF) become U+FFFD, so no label can end the text,
// open an element or make the document unreadable.
void appendEscaped(QByteArray& out, QStringView text) {
    // toUcs4 joins surrogate pairs into one code point, so an emoji is handled as a single
    // character and passes the surrogate test below.
    for (char32_t c : text.toUcs4()) {
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'': out += "&apos;"; continue;
        // Tabs and line breaks go out as references because an XML parser turns literal ones
        // inside an attribute value into spaces.
        case '\t': out += "&#9;"; continue;
        case '\n': out += "&#10;"; continue;
        case '\r': out += "&#13;"; continue;
        default: break;
        }
        if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF)
            c = 0xFFFD;
        out += QString::fromUcs4(&c, 1).toUtf8();
    }
}

// Drops the alpha, which SVG takes in a separate attribute; see alpha().
QByteArray colorText(const QColor& c) {
    return c.name(QColor::HexRgb).toLatin1();
}

// Needs at least two elements after the move, so a line from a point to itself stays a line and is
// not taken for a closed outline.
bool isClosed(const QPainterPath& path, int first, int last) {
    return last > first + 1 && QPointF(path.elementAt(first)) == QPointF(path.elementAt(last));
}

// Path data; a subpath that ends where it began is closed, so its corner is joined as Qt joins it.
QByteArray pathData(const QPainterPath& path) {
    // A triangle 0,0 to 10,0 to 10,5 and back to 0,0 comes out as "M0 0L10 0L10 5Z": the Z stands
    // in for the last line, which it draws itself.
    QByteArray d;
    const int n = path.elementCount();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            start = i;
            d += "M" + num(e.x) + " " + num(e.y);
        } else if (e.isLineTo()) {
            bool last = i + 1 == n || path.elementAt(i + 1).isMoveTo();
            d += last && isClosed(path, start, i) ? QByteArray("Z") : "L" + num(e.x) + " " + num(e.y);
        } else if (e.isCurveTo() && i + 2 < n) {
            // Qt stores a cubic curve as three elements: the first control point, the second, and
            // the end point. Skipping two leaves i on the end point, which is what the closing
            // test compares with the start. Unlike a line, a closing curve has to be written out
            // before its Z.
            QPainterPath::Element c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
            d += "C" + num(e.x) + " " + num(e.y) + " " + num(c2.x) + " " + num(c2.y) + " " + num(to.x) + " " +
                 num(to.y);
            i += 2;
            bool last = i + 1 == n || path.elementAt(i + 1).isMoveTo();
            if (last && isClosed(path, start, i)) d += "Z";
        }
    }
    return d;
}

// A transform that keeps shapes (translation, uniform scale, rotation): geometry mapped through
// it stays exact with the stroke width scaled by its factor.
bool keepsShapes(const QTransform& t) {
    // Equal m11 and m22 with opposite m12 and m21 means rotation and one scale factor. A quarter
    // turn (0, 1, -1, 0) passes; a mirror (-1, 0, 0, 1) or a scale of 2 by 1 does not.
    return t.type() <= QTransform::TxRotate && std::abs(t.m11() - t.m22()) < 1e-9 &&
           std::abs(t.m12() + t.m21()) < 1e-9;
}

QByteArray matrix(const QTransform& t) {
    return " transform=\"matrix(" + num(t.m11()) + " " + num(t.m12()) + " " + num(t.m21()) + " " +
           num(t.m22()) + " " + num(t.dx()) + " " + num(t.dy()) + ")\"";
}

// Checked here again, whoever built the link: only these schemes may leave the document.
bool isWebAddress(const QString& address) {
    return address.startsWith("http://", Qt::CaseInsensitive) ||
           address.startsWith("https://", Qt::CaseInsensitive);
}

// The painter hands over transforms, clips, gradients and opacity unemulated because the engine
// claims all features. Rectangles, lines and ellipses have no override here; the base class turns
// them into drawPath or drawPolygon calls. The output array and the links are held by reference,
// so both must outlive the engine.
class SvgEngine : public QPaintEngine {
  public:
    SvgEngine(QByteArray& out, QSize size, const SvgDescription& description,
              const std::vector<SvgLink>& links)
        : QPaintEngine(AllFeatures), out_(out), size_(size), description_(description), links_(links) {}

    // The viewBox repeats the width and height, so one user unit is one pixel and device
    // coordinates can be written as they are.
    bool begin(QPaintDevice*) override {
        const bool described = !description_.title.isEmpty() || !description_.description.isEmpty();
        out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                "version=\"1.1\" width=\"" +
                num(size_.width()) + "\" height=\"" + num(size_.height()) + "\" viewBox=\"0 0 " +
                num(size_.width()) + " " + num(size_.height()) + "\"" + (described ? " role=\"img\"" : "") +
                ">\n";
        // First in the document, where assistive tools take the drawing's name from.
        for (const auto& [element, text] :
             {std::pair{"title", description_.title}, std::pair{"desc", description_.description}}) {
            if (text.isEmpty()) continue;
            out_ += QByteArray("<") + element + ">";
            appendEscaped(out_, text);
            out_ += QByteArray("</") + element + ">\n";
        }
        return true;
    }
    // The clip group is closed first, so the link areas are not cut by the last clip.
    bool end() override {
        closeGroup();
        // Last, so each lies over what it opens; both attributes, for SVG 1.1 and SVG 2 viewers.
        for (const SvgLink& link : links_) {
            // Links with another scheme, such as mailto, or without an area are left out. The
            // rectangle is filled at zero opacity rather than with "none", because an unfilled
            // shape would take no clicks.
            if (!isWebAddress(link.address) || link.area.isEmpty()) continue;
            QByteArray address;
            appendEscaped(address, link.address);
            out_ += "<a xlink:href=\"" + address + "\" href=\"" + address + "\"><rect x=\"" +
                    num(link.area.x()) + "\" y=\"" + num(link.area.y()) + "\" width=\"" +
                    num(link.area.width()) + "\" height=\"" + num(link.area.height()) +
                    "\" fill=\"#000\" fill-opacity=\"0\"/></a>\n";
        }
        out_ += "</svg>\n";
        return true;
    }
    Type type() const override { return User; }

    // Only the flagged parts are fresh in the state; the others keep their value from an earlier
    // call.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen) pen_ = state.pen();
        if (flags & DirtyBrush) brush_ = state.brush();
        if (flags & DirtyTransform) transform_ = state.transform();
        if (flags & DirtyOpacity) opacity_ = state.opacity();
        // The painter composes every clip set since the last save into one, in its coordinates.
        if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
            // The clip is mapped to device coordinates at once, so later transform changes do not
            // move it and its group needs no transform of its own.
            QPainter* p = painter();
            clip_.reset();
            if (p && p->hasClipping()) clip_ = p->transform().map(p->clipPath());
        }
    }

    void drawPath(const QPainterPath& path) override { shape(path, true); }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count < 1) return;
        QPainterPath path;
        path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i) path.lineTo(points[i]);
        // Returning to the first point lets pathData recognise the outline as closed and end it
        // with Z. Two points stay an open line.
        if (mode != PolylineMode && count > 2 && points[0] != points[count - 1]) path.lineTo(points[0]);
        shape(path, mode != PolylineMode);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        QList<QPointF> list;
        list.reserve(count);
        for (int i = 0; i < count; ++i) list.push_back(points[i]);
        drawPolygon(list.data(), count, mode);
    }

    // Underlines and strike-outs reach here as lines the painter draws itself.
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        if (item.text().isEmpty() || pen_.style() == Qt::NoPen) return;
        useClip();
        const QFont font = item.font();
        // A translation or an even, positive scale is folded into the numbers: at scale 2 a
        // 12-pixel font is written as size 24 at the mapped point. Any other transform goes into a
        // matrix attribute, and position and size then stay unscaled, or they would be scaled
        // twice.
        const bool upright = transform_.type() <= QTransform::TxScale && transform_.m11() > 0 &&
                             std::abs(transform_.m11() - transform_.m22()) < 1e-9;
        const double factor = upright ? transform_.m11() : 1;
        const QPointF p = upright ? transform_.map(at) : at;
        const double size = (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF()) * factor;
        out_ += "<text x=\"" + num(p.x()) + "\" y=\"" + num(p.y()) + "\"";
        if (!upright) out_ += matrix(transform_);
        out_ += " font-family=\"";
        appendEscaped(out_, familyList(font, item.text()));
        out_ += "\" font-size=\"" + num(size) + "\"";
        if (font.weight() != QFont::Normal)
            out_ += " font-weight=\"" + QByteArray::number(font.weight()) + "\"";
        if (font.italic()) out_ += " font-style=\"italic\"";
        out_ += " fill=\"" + colorText(pen_.color()) + "\"" + alpha("fill-opacity", pen_.color());
        // The run's advance as measured here, so a viewer whose font differs a little still
        // keeps the text inside its box.
        if (item.width() > 0)
            out_ += " textLength=\"" + num(item.width() * factor) + "\" lengthAdjust=\"spacingAndGlyphs\"";
        // Without this, viewers may collapse runs of spaces and trim the ends.
        out_ += " xml:space=\"preserve\">";
        appendEscaped(out_, item.text());
        out_ += "</text>\n";
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags) override {
        if (image.isNull() || r.isEmpty()) return;
        useClip();
        // A fractional source rectangle is widened to whole pixels before the copy.
        QImage part = sr == QRectF(image.rect()) ? image : image.copy(sr.toAlignedRect());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Encoding comes before any markup is written, so a failure here leaves no half-finished
        // element.
        if (!part.save(&buffer, "PNG")) return;
        // Uneven scales are folded in too, as preserveAspectRatio "none" stretches the picture to
        // its box: under a scale of 2 by 1, a 10 by 10 rectangle at 5,5 becomes 20 by 10 at 10,5.
        const bool axisAligned = transform_.type() <= QTransform::TxScale;
        QRectF box = axisAligned ? transform_.mapRect(r) : r;
        out_ += "<image x=\"" + num(box.x()) + "\" y=\"" + num(box.y()) + "\" width=\"" + num(box.width()) +
                "\" height=\"" + num(box.height()) + "\" preserveAspectRatio=\"none\"";
        if (!axisAligned) out_ += matrix(transform_);
        if (opacity_ < 1) out_ += " opacity=\"" + num(opacity_) + "\"";
        out_ += " xlink:href=\"data:image/png;base64," + png.toBase64() + "\"/>\n";
    }
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& sr) override {
        drawImage(r, pixmap.toImage(), sr, Qt::AutoColor);
    }

  private:
    // The font's families for this run, then a generic one. An emoji font is named only for a run
    // that may hold emoji: some viewers would otherwise take its digits and signs.
    static QString familyList(const QFont& font, const QString& text) {
        QStringList families = font.families();
        if (families.isEmpty()) families = {font.family()};
        // Digits and plain letters lie below 0x2000 and do not count, while an arrow (U+2192), a
        // surrogate or the variation selector U+FE0F does. So "42" in Noto Sans with Noto Color
        // Emoji gets only 'Noto Sans' and the generic family.
        const bool mayHoldEmoji = std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x2000 &&
                   (c.isSurrogate() || c.unicode() < 0x3000 || c.unicode() == 0xFE0F);
        });
        QStringList quoted;
        for (const QString& f : families) {
            // A name holding an apostrophe would end its own quotes in the list, so it is skipped.
            if (f.isEmpty() || f.contains('\'') || (!mayHoldEmoji && f.contains("Emoji"))) continue;
            quoted << (f.contains(' ') ? "'" + f + "'" : f);
        }
        const bool mono = font.fixedPitch() || font.styleHint() == QFont::Monospace ||
                          font.styleHint() == QFont::TypeWriter || families.front().contains("Mono");
        quoted << (mono ? "monospace" : "sans-serif");
        return quoted.join(", ");
    }

    // The painter's opacity is multiplied in here: a half-transparent colour at opacity 0.5 gives
    // 0.25. Full opacity is SVG's default and is left out.
    QByteArray alpha(const char* attribute, const QColor& c) const {
        double a = c.alphaF() * opacity_;
        return a < 1 ? " " + QByteArray(attribute) + "=\"" + num(a) + "\"" : QByteArray();
    }

    void shape(const QPainterPath& path, bool fills) {
        const bool filled = fills && brush_.style() != Qt::NoBrush && brush_.color().alpha() > 0;
        const bool stroked = pen_.style() != Qt::NoPen && pen_.color().alpha() > 0;
        if ((!filled && !stroked) || path.isEmpty()) return;
        useClip();
        // Either the points are mapped here and stroke() scales the width, or both stay as they
        // are and the matrix attribute does the work.
        const bool mapped = keepsShapes(transform_);
        // Has to run before the path tag is begun, because a gradient appends its definition to
        // the output at this point.
        const QByteArray paint = filled ? fillPaint(mapped) : QByteArray();
        out_ += "<path d=\"" + pathData(mapped ? transform_.map(path) : path) + "\"";
        if (!mapped) out_ += matrix(transform_);
        if (filled) {
            out_ += paint;
            if (path.fillRule() == Qt::OddEvenFill) out_ += " fill-rule=\"evenodd\"";
        } else {
            out_ += " fill=\"none\"";
        }
        if (stroked) stroke(mapped);
        out_ += "/>\n";
    }

    // The fill attributes of the brush; a linear gradient is written as a definition first.
    QByteArray fillPaint(bool mapped) {
        const QGradient* gradient = brush_.gradient();
        if (!gradient || gradient->type() != QGradient::LinearGradient)
            return " fill=\"" + colorText(brush_.color()) + "\"" + alpha("fill-opacity", brush_.color());
        const auto* linear = static_cast<const QLinearGradient*>(gradient);
        QPointF a = linear->start(), b = linear->finalStop();
        // The gradient's ends are in the same coordinates as the path that uses it, so they are
        // mapped exactly when the path is.
        if (mapped) a = transform_.map(a), b = transform_.map(b);
        const QByteArray id = "g" + QByteArray::number(++gradientCount_);
        out_ += "<linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" + num(a.x()) +
                "\" y1=\"" + num(a.y()) + "\" x2=\"" + num(b.x()) + "\" y2=\"" + num(b.y()) + "\">";
        for (const auto& [at, color] : linear->stops())
            out_ += "<stop offset=\"" + num(at) + "\" stop-color=\"" + colorText(color) + "\"" +
                    alpha("stop-opacity", color) + "/>";
        out_ += "</linearGradient>\n";
        return " fill=\"url(#" + id + ")\"";
    }

    void stroke(bool mapped) {
        // The determinant of an even scale is the factor squared, with or without rotation: scale
        // 2 gives 4, so the factor is 2 and a 1.5 pen is drawn 3 wide.
        const double factor = mapped ? std::sqrt(std::abs(transform_.determinant())) : 1;
        const bool cosmetic = pen_.isCosmetic();
        // A zero width is Qt's one-pixel cosmetic line; dashes count in widths, at least one pixel.
        const double width = pen_.widthF() > 0 ? pen_.widthF() : 1;
        const double drawn = cosmetic ? width : width * factor;
        out_ += " stroke=\"" + colorText(pen_.color()) + "\"" + alpha("stroke-opacity", pen_.color()) +
                " stroke-width=\"" + num(drawn) + "\"";
        // The matrix attribute would scale the line as well; this keeps a cosmetic pen at its own
        // width.
        if (cosmetic && !mapped) out_ += " vector-effect=\"non-scaling-stroke\"";
        switch (pen_.capStyle()) {
        case Qt::SquareCap: out_ += " stroke-linecap=\"square\""; break;
        case Qt::RoundCap: out_ += " stroke-linecap=\"round\""; break;
        default: break; // butt, the default
        }
        switch (pen_.joinStyle()) {
        case Qt::RoundJoin: out_ += " stroke-linejoin=\"round\""; break;
        case Qt::BevelJoin: out_ += " stroke-linejoin=\"bevel\""; break;
        // Miter is SVG's default join, so only the limit is written. Qt's default of 2 becomes 4,
        // and the floor is 1 because SVG allows nothing smaller.
        default:
            // Qt counts the limit from the join's centre in widths; SVG across the whole miter.
            out_ += " stroke-miterlimit=\"" + num(std::max(1.0, 2 * pen_.miterLimit())) + "\"";
            break;
        }
        if (pen_.style() != Qt::SolidLine) {
            // A pattern of 5, 4 on a pen 1 wide at factor 2 becomes "10 8". A pen 0.5 wide still
            // counts its dashes in units of 1 before scaling.
            const double unit = cosmetic ? std::max(width, 1.0) : std::max(width, 1.0) * factor;
            QByteArray dashes;
            for (qreal d : pen_.dashPattern()) dashes += (dashes.isEmpty() ? "" : " ") + num(d * unit);
            if (!dashes.isEmpty()) out_ += " stroke-dasharray=\"" + dashes + "\"";
            if (pen_.dashOffset() != 0)
                out_ += " stroke-dashoffset=\"" + num(pen_.dashOffset() * unit) + "\"";
        }
    }

    // Opens the group of the current clip, closing the previous one when it differs.
    void useClip() {
        // Consecutive draws under an equal clip share one group. This has to be called before an
        // element is begun, since it may write a closing tag, a definition and a new group.
        if (clip_ == openClip_) return;
        closeGroup();
        if (!clip_) return;
        const QByteArray id = "c" + QByteArray::number(++clipCount_);
        out_ += "<clipPath id=\"" + id + "\"><path d=\"" + pathData(*clip_) + "\"" +
                (clip_->fillRule() == Qt::OddEvenFill ? " clip-rule=\"evenodd\"" : "") + "/></clipPath>\n";
        out_ += "<g clip-path=\"url(#" + id + ")\">\n";
        openClip_ = clip_;
    }
    // Does nothing when no group is open, so useClip and end can both call it freely.
    void closeGroup() {
        if (openClip_) out_ += "</g>\n";
        openClip_.reset();
    }

    QByteArray& out_;
    QSize size_;
    SvgDescription description_;
    const std::vector<SvgLink>& links_;
    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    double opacity_ = 1;
    // clip_ is the clip the painter wants now, openClip_ the one whose group is open in the
    // output; they are brought together only when something is drawn.
    std::optional<QPainterPath> clip_, openClip_; // device coordinates
    int clipCount_ = 0;
    int gradientCount_ = 0;
};

// An exact match keeps Qt from replacing the size with a standard one close to it, and the empty
// margins put the origin at the page's corner.
QPageLayout pageLayout(QSize size) {
    return QPageLayout(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF());
}

} // namespace

QByteArray paintSvg(QSize size, const PaintPage& paint, const SvgDescription& description,
                    const std::vector<SvgLink>& links) {
    QByteArray out;
    // An empty size is raised to 1 by 1, so the device and the viewBox have an area.
    const QSize page = size.expandedTo(QSize(1, 1));
    EngineDevice<SvgEngine> device(page, out, page, description, links);
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter);
    // Ending the painter writes the links and the closing svg tag, so it must come before the
    // array is returned.
    painter.end();
    return out;
}

QByteArray paintPdf(const std::vector<PdfPage>& pages, const QString& title) {
    QByteArray out;
    if (pages.empty()) return out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72); // one unit is one point, as one unit is one pixel in the images
    writer.setTitle(title);
    writer.setCreator("Tarlo");
    // The first page starts when the painter opens on the writer, so its layout must be set by
    // then. Later pages get theirs just before newPage.
    writer.setPageLayout(pageLayout(pages.front().size));
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(pageLayout(pages[i].size));
            writer.newPage();
        }
        // Keeps one page's pen, clip and transform from carrying over to the next, since all pages
        // share the painter.
        painter.save();
        pages[i].paint(painter);
        painter.restore();
    }
    // The writer completes the document when painting ends; before that the buffer holds only part
    // of it.
    painter.end();
    return out;
}

} // namespace tarlo
