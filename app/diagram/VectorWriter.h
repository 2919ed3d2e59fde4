#pragma once
// Vector documents painted through QPainter: the drawing code that paints images paints these too.
// SVG is written by our own paint engine, so the document is exactly what was painted (clips
// included), holds no script, title or outside reference, and every text is escaped; PDF goes
// through QPdfWriter, which embeds subsets of the fonts used.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace tarlo {

using PaintPage = std::function<void(QPainter&)>;

// An SVG document size units wide and high (one viewBox, device units), painted by paint.
QByteArray paintSvg(QSize size, const PaintPage& paint);

struct PdfPage {
    QSize size; // points
    PaintPage paint;
};
// A PDF of the pages in order, each its own size, titled title.
QByteArray paintPdf(const std::vector<PdfPage>& pages, const QString& title);

} // namespace tarlo
