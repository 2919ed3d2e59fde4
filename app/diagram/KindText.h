#pragma once
// Text boxes of the kind views: one line elided at the tail, or N wrapped lines, aligned in a
// frame or centred on a point; and the one-line placeholder of an empty view.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <string_view>

class QPainter;

namespace tarlo {

// One line in rect, elided at the tail when wider, vertically centred; alignment is
// Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight.
void drawTextLine(QPainter& painter, const QRectF& rect, std::string_view text, const QFont& font,
                  const QColor& color, int alignment = Qt::AlignLeft);

// Up to maxLines lines (0: any) wrapped at width, the block centred on centre, lines aligned by
// alignment; the last kept line is elided when text remains. Wraps as drawText does.
void drawTextBlock(QPainter& painter, QPointF centre, double width, std::string_view text, const QFont& font,
                   const QColor& color, int alignment = Qt::AlignHCenter, int maxLines = 0);

// Lines already broken (measuredLines) drawn as drawTextBlock draws its lines, never re-wrapped.
void drawLineBlock(QPainter& painter, QPointF centre, double width, const QString& lines, const QFont& font,
                   const QColor& color, int alignment = Qt::AlignHCenter);

// The natural width of one line.
double lineWidth(std::string_view text, const QFont& font);

// The grey one-line text of a view with nothing to show: at the top-left padded by 20, or
// centred in bounds.
void drawPlaceholder(QPainter& painter, const QRectF& bounds, std::string_view text, const QColor& color,
                     bool centred = false);

} // namespace tarlo
