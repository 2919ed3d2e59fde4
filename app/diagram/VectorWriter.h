#pragma once
// Vector documents painted through QPainter: the drawing code that paints images paints these too.
// SVG is written by our own paint engine, so the document is exactly what was painted (clips
// included) with only the title and description given for assistive tools, holds no script and
// no outside reference but the http(s) links it is given, and every text is escaped; PDF goes
// through QPdfWriter, which embeds subsets of the fonts used.

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace tarlo {

using PaintPage = std::function<void(QPainter&)>;

// What assistive tools read for a drawing: its name and a longer description (either may be empty).
struct SvgDescription {
    QString title, description;
};

// An area of the drawing (device units) that opens address when clicked.
struct SvgLink {
    QRectF area;
    QString address;
};

// An SVG document size units wide and high (one viewBox, device units), painted by paint, with
// the description as its <title> and <desc> and the links over what is painted; a link whose
// address is not http(s) is left out.
QByteArray paintSvg(QSize size, const PaintPage& paint, const SvgDescription& description = {},
                    const std::vector<SvgLink>& links = {});

struct PdfPage {
    QSize size; // points
    PaintPage paint;
};
// A PDF of the pages in order, each its own size, titled title.
QByteArray paintPdf(const std::vector<PdfPage>& pages, const QString& title);

} // namespace tarlo
