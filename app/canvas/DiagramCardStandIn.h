#pragma once
// A diagram drawn as a card until the interactive diagram card lands: the title above the
// drawing, laid out once per diagram and layout constants (a prose edit elsewhere, or a move of
// the card, lays out nothing), drawn from the zoom-step images of CachedCard.

#include "app/canvas/CachedCard.h"
#include "engine/layout/LaidOutDiagram.h"
#include "engine/model/Diagram.h"

#include <optional>
#include <string>

namespace tarlo {

class DiagramCardStandIn : public CachedCard {
    Q_OBJECT
public:
    static constexpr double padding = 16;

    DiagramCardStandIn(int blockOffset, QGraphicsItem* parent = nullptr);

    // Lays the diagram out again only when it or the constants changed.
    void setDiagram(const Diagram& diagram);
    const Diagram& diagram() const { return diagram_; }
    const std::optional<LaidOutDiagram>& laidOut() const { return laid_; }
    // Why the card shows a line of text in place of a drawing (too large, nothing to draw).
    const std::optional<std::string>& notice() const { return unavailable_; }

    QSizeF size() const override { return size_; }
    QRectF innerRect() const override { return inner_; }
    void setEnvironment(const CardEnvironment& env) override;
    void setAvailableWidth(double) override {} // diagrams keep their natural size

    // Layouts made since the process started (each a "layout" interval).
    static int64_t layoutCount();

protected:
    void drawContent(QPainter& painter) const override;

private:
    void relayout();
    void measure();

    Diagram diagram_;
    bool hasDiagram_ = false;
    CardEnvironment env_;
    std::optional<LaidOutDiagram> laid_;
    std::optional<std::string> unavailable_; // why the diagram is not drawn
    Diagram laidDiagram_;                     // what laid_ was made from, lines and position cleared
    std::optional<LayoutConfig> laidConfig_;
    QSizeF size_;
    QRectF inner_;
};

} // namespace tarlo
