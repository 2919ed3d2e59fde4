#pragma once
// The diagrams of one document in a scrolling column: each laid out once with the layout
// constants, drawn into a cached image when first seen, scaled down to fit the column's width.

#include "app/theme/ColorScheme.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/LaidOutDiagram.h"
#include "engine/layout/LayoutConfig.h"
#include "engine/model/Diagram.h"

#include <QImage>
#include <QScrollArea>

#include <vector>

namespace tarlo {

class DiagramColumn : public QScrollArea {
    Q_OBJECT
public:
    DiagramColumn(const std::vector<Diagram>& diagrams, TarloTheme theme, const LayoutConfig& config,
                  QWidget* parent = nullptr);

    // Drops the drawn images, so the next paint uses the current appearance.
    void redraw();
    // The number of diagrams drawn so far (for tests and the first-frame figure).
    int drawnCount() const;

signals:
    // Emitted once, after the first paint that drew a diagram.
    void firstFrameDrawn();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class DiagramColumnCanvas;
    struct Entry {
        Diagram diagram;
        LaidOutDiagram laid;
        QImage image;                        // cached drawing at the current width
        double top = 0, titleHeight = 0, scale = 1;
    };
    void relayout();
    void paintColumn(QPainter& painter, const QRect& exposed);

    std::vector<Entry> entries_;
    TarloTheme theme_;
    QWidget* canvas_;
    double width_ = 0;
    bool announced_ = false;
};

} // namespace tarlo
