#include "app/diagram/DiagramExport.h"

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/ImageMemory.h"
#include "app/diagram/VectorWriter.h"
#include "app/theme/Appearance.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/model/DiagramLimits.h"
#include "engine/parse/UnsupportedNotice.h"

#include <QPainter>

#include <cmath>

namespace tarlo::DiagramExport {

namespace {

constexpr double kPadding = 28;
constexpr double kSpacing = 12;

bool present(const std::optional<std::string>& s) {
    return s && !s->empty();
}

struct TitleBlock {
    std::optional<std::string> title, subtitle;
    QSizeF titleSize, subtitleSize;
    QFont titleFont = measuredFont(MeasuredFont::diagramTitle);
    QFont subtitleFont = measuredFont(MeasuredFont::diagramSubtitle);

    explicit TitleBlock(const Diagram& d) {
        if (present(d.title)) {
            title = d.title;
            titleSize = textSize(*title, titleFont);
        }
        if (present(d.subtitle)) {
            subtitle = d.subtitle;
            subtitleSize = textSize(*subtitle, subtitleFont);
        }
    }
    bool empty() const { return !title && !subtitle; }
    double width() const { return std::max(titleSize.width(), subtitleSize.width()); }
    double height() const { return titleSize.height() + subtitleSize.height() + (title && subtitle ? 2 : 0); }
    void draw(QPainter& p, QPointF at, const Appearance& a) const {
        if (title)
            drawText(p, QRectF(at, QSizeF(titleSize.width() + 1, titleSize.height())), *title, titleFont,
                     a.primary, Qt::AlignLeft | Qt::AlignTop, 1);
        if (subtitle) {
            double y = at.y() + (title ? titleSize.height() + 2 : 0);
            drawText(p, QRectF(QPointF(at.x(), y), QSizeF(subtitleSize.width() + 1, subtitleSize.height())),
                     *subtitle, subtitleFont, a.tertiary, Qt::AlignLeft | Qt::AlignTop, 1);
        }
    }
};

// The export view of a diagram: its layout, the title block above it and the size they take.
struct Framed {
    LaidOutDiagram laid;
    TitleBlock titleBlock;
    double titleHeight = 0, width = 0, height = 0;

    void paint(QPainter& p, const TarloTheme& theme, const Appearance& appearance) const {
        if (!titleBlock.empty()) titleBlock.draw(p, QPointF(kPadding, kPadding), appearance);
        p.translate(kPadding, kPadding + titleHeight);
        drawDiagram(p, laid, theme, appearance, KindSettings::read());
    }
};

// The addresses a click on a drawn element opens, over the element's frame in device units: a
// node's link, a class's link, which the class diagram keeps as its hint's target, a gantt task's
// link and a kanban ticket's.
std::vector<SvgLink> links(const Framed& f, double scale) {
    std::vector<SvgLink> out;
    const QTransform toDevice =
        QTransform::fromScale(scale, scale).translate(kPadding, kPadding + f.titleHeight);
    auto add = [&](const Rect& r, const std::string& address) {
        out.push_back({toDevice.mapRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height)),
                       QString::fromStdString(address)});
    };
    for (const LaidOutNode& n : f.laid.nodes) {
        std::optional<std::string> address = n.node.link;
        if (!address && f.laid.kind == DiagramKind::classDiagram && n.node.hint)
            address = n.node.hint->target;
        if (!address) continue;
        add(n.frame, *address);
    }
    for (const GanttBar& bar : f.laid.bars)
        if (bar.task.link) add(bar.barFrame, *bar.task.link);
    // A kanban card's ticket, on the left half of the card's foot.
    if (f.laid.kanbanLayout)
        for (const LaidOutKanbanCard& c : f.laid.kanbanLayout->cards)
            if (c.link && c.metaFrame)
                add({c.metaFrame->origin, {c.metaFrame->size.width / 2, c.metaFrame->size.height}}, *c.link);
    return out;
}

Framed frame(const Diagram& diagram, double scale, const std::optional<LaidOutDiagram>& given) {
    DiagramKind kind = given ? given->kind : diagram.kind;
    if (!canDrawDiagramKind(kind))
        throw ExportError("drawing " + std::string(rawValue(kind)) +
                          " diagrams is not available in this build");
    if (!(scale > 0) || !std::isfinite(scale)) throw ExportError("invalid image scale");
    if (auto why = diagramTooLarge(diagram); why && !given) throw ExportError(*why);
    Framed f{given ? *given : DiagramLayout::layout(diagram, LayoutConfig{}, CachingTextMeasurer()),
             TitleBlock(diagram)};
    // Drawn as the card that says so, as every surface does.
    if (drawsNothing(f.laid)) f.laid.bounds = {{0, 0}, {kNoticeWidth, kNoticeHeight}};
    f.titleHeight = f.titleBlock.empty() ? 0 : f.titleBlock.height() + kSpacing;
    f.width = std::max(f.laid.bounds.size.width, f.titleBlock.width()) + 2 * kPadding;
    f.height = f.titleHeight + f.laid.bounds.size.height + 2 * kPadding;
    return f;
}

// Throws ExportError when the drawing at scale is past limit, or its edges too long to draw, or
// so small it shows nothing: one check for every output, raster or vector.
void checkDrawable(const Framed& framed, double scale, const ImageLimit& limit) {
    const double width = framed.width, height = framed.height;
    checkImageSize(width, height, scale, limit);
    // A scale that shrinks the drawing below one pixel gives an image of nothing but margin.
    double contentWide = width - 2 * kPadding, contentHigh = height - 2 * kPadding;
    if ((contentWide > 0 && contentWide * scale < 1) || (contentHigh > 0 && contentHigh * scale < 1))
        throw ExportError("the scale is too small: the drawing would be smaller than one pixel");
    double line = 0;
    for (const LaidOutEdge& edge : framed.laid.edges)
        for (size_t i = 1; i < edge.path.size(); ++i)
            line += std::hypot(edge.path[i].x - edge.path[i - 1].x, edge.path[i].y - edge.path[i - 1].y);
    if (line * scale > kMaxLinePixels)
        throw ExportError("the edges are too long to draw (" +
                              std::to_string(std::lround(line * scale / 1e6)) + " million pixels of line)",
                          kMaxLinePixels / line);
}

} // namespace

QImage render(const Diagram& diagram, const TarloTheme& theme, const std::string& /*sourceDir*/,
              ColorScheme scheme, double scale, const std::optional<LaidOutDiagram>& given,
              const ImageLimit& limit) {
    const Framed framed = frame(diagram, scale, given);
    const double width = framed.width, height = framed.height;
    double pixelsWide = std::ceil(width * scale), pixelsHigh = std::ceil(height * scale);
    checkDrawable(framed, scale, limit);
    const Appearance& appearance = Appearance::of(scheme);
    // The background covers every pixel, so the image is opaque and encoders skip the alpha.
    QImage image =
        prefaultedImage(static_cast<int>(pixelsWide), static_cast<int>(pixelsHigh), QImage::Format_RGB32);
    if (image.isNull()) throw ExportError("could not allocate the image");
    prepareDiagramImage(image);
    image.fill(appearance.textBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    framed.paint(painter, theme, appearance);
    painter.end();
    return image;
}

QByteArray renderVector(const Diagram& diagram, const TarloTheme& theme, ColorScheme scheme, double scale,
                        OutputFormat format, const std::string& title,
                        const std::optional<LaidOutDiagram>& given) {
    const Framed framed = frame(diagram, scale, given);
    checkDrawable(framed, scale, imageLimit(format));
    // Whole units, as the image has whole pixels: the drawing sits on the same grid.
    const QSize size(static_cast<int>(std::ceil(framed.width * scale)),
                     static_cast<int>(std::ceil(framed.height * scale)));
    const Appearance& appearance = Appearance::of(scheme);
    auto paint = [&](QPainter& painter) {
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), appearance.textBackground);
        painter.scale(scale, scale);
        framed.paint(painter, theme, appearance);
    };
    const SvgDescription description{QString::fromStdString(diagram.accTitle.value_or("")),
                                     QString::fromStdString(diagram.accDescription.value_or(""))};
    QByteArray bytes = format == OutputFormat::pdf ? paintPdf({{size, paint}}, QString::fromStdString(title))
                                                   : paintSvg(size, paint, description, links(framed, scale));
    if (bytes.isEmpty()) throw ExportError("could not write the " + std::string(formatName(format)));
    return bytes;
}

} // namespace tarlo::DiagramExport
