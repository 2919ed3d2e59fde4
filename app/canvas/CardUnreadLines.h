#pragma once
// The lines a diagram card reports under its drawing: those its reader could not read and those
// it reads and does not draw. Reporting them reads the body again, which costs a diagram quick to
// lay out little: a larger one is read on a worker, so opening many never stalls the main thread.

#include "app/canvas/CardNotices.h"
#include "engine/model/Diagram.h"

#include <QSizeF>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QGraphicsItem;

namespace tarlo {

class CardUnreadLines {
  public:
    // The badge is a child of card, made when first needed; made runs as it is.
    CardUnreadLines(QGraphicsItem* card, std::function<void(UnreadLinesBadge*)> made);
    ~CardUnreadLines();
    CardUnreadLines(const CardUnreadLines&) = delete;
    CardUnreadLines& operator=(const CardUnreadLines&) = delete;

    // Finds the lines of the diagram (none while not shown: an image shows none of them).
    void find(const std::shared_ptr<const Diagram>& diagram, bool shown);
    const std::vector<UnreadLinesBadge::Line>& lines() const { return lines_; }
    // On the card's bottom edge at the left, half over the card: clear of the drawing and the
    // header.
    void place(QSizeF cardSize);
    UnreadLinesBadge* badge();
    void setScheme(ColorScheme scheme);
    void setOnReveal(std::function<void(int64_t line)> onReveal);

    // The reports of a body, by document line.
    static std::vector<UnreadLinesBadge::Line> linesOf(const Diagram& diagram);

  private:
    void show(std::vector<UnreadLinesBadge::Line> lines);

    QGraphicsItem* card_;
    std::function<void(UnreadLinesBadge*)> made_;
    UnreadLinesBadge* badge_ = nullptr;
    std::vector<UnreadLinesBadge::Line> lines_;
    std::shared_ptr<const Diagram> from_; // the diagram the lines were asked of
    ColorScheme scheme_ = ColorScheme::light;
    std::function<void(int64_t line)> onReveal_;
    QSizeF cardSize_;
    // The ticket of the reading wanted: a worker's of an older body is dropped.
    std::shared_ptr<std::atomic<uint64_t>> wanted_ = std::make_shared<std::atomic<uint64_t>>(0);
};

} // namespace tarlo
