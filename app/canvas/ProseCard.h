#pragma once
// A prose block as a card: its Markdown at most 660 wide inside a padding of 16, dragged by the
// pill along its top. Editing needs the text editing surfaces, which this build lacks, so a
// double click says so.

#include "app/canvas/CachedCard.h"

#include <QTextDocument>

#include <functional>
#include <memory>
#include <string>

namespace tarlo {

class ProseCard : public CachedCard {
    Q_OBJECT
public:
    static constexpr double maxTextWidth = 660, padding = 16;
    static constexpr const char* editingNotice = "Editing prose on the canvas is not available in this build";

    explicit ProseCard(int blockOffset, QGraphicsItem* parent = nullptr);

    void setProse(const std::string& text, int64_t line);
    const std::string& text() const { return text_; }
    int64_t line() const { return line_; }

    QSizeF size() const override { return size_; }
    QRectF innerRect() const override { return QRectF(QPointF(), size_); }
    void setEnvironment(const CardEnvironment& env) override;
    void setAvailableWidth(double width) override;

    // Told what cannot be done (a refused edit).
    std::function<void(const QString& message)> onNotice;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void drawContent(QPainter& painter) const override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void rebuild();

    std::string text_;
    int64_t line_ = 0;
    ColorScheme scheme_ = ColorScheme::light;
    double textWidth_ = maxTextWidth;
    std::unique_ptr<QTextDocument> doc_;
    QSizeF size_;
};

} // namespace tarlo
