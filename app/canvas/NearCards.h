#pragma once
// The cards of a document's blocks by offset, for a host that keeps blocks far from the view as a
// size only: a block that keeps its key keeps its card across re-parses; a block without a card
// (prose, table, diagram or image) has a slot, estimated until measured on workers, and gets its
// card when the view nears it, something uses it or a comment is placed on it. The canvas and the
// reading column differ only in the hooks: where a card sits, the widths it is laid out at, what
// else it is handed.

#include "app/canvas/BlockMeasuring.h"
#include "app/canvas/CardEnvironment.h"
#include "engine/model/DocBlock.h"
#include "engine/model/TarloDocument.h"
#include "engine/parse/IdentityTracker.h"

#include <QMarginsF>
#include <QPointer>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class QGraphicsItem;
class QObject;

namespace tarlo {

class CanvasCard;
class CommentStore;

class NearCards {
  public:
    // The size of a block without a card: estimated until measured.
    struct Slot {
        QSizeF size;
        bool measured = false;
    };
    struct Host {
        QObject* owner;      // parents the measuring
        QGraphicsItem* root; // the cards' parent
        const CardEnvironment* env;
        bool hideMade = false;      // a card made waits hidden until the host shows it
        bool draggingIsUse = false; // a card under a drag stays
        // Hands the block's content, hooks and drag to its card.
        std::function<void(CanvasCard*, size_t)> fill;
        // Puts a card just made where its block sits, and listens to it.
        std::function<void(CanvasCard*, size_t)> place;
        // The width a prose card is laid out at.
        std::function<double()> width;
        // The width an image card is laid out at.
        std::function<double()> imageWidth;
        // Lets go of a card no block shows any more.
        std::function<void(CanvasCard*)> retire;
        // Sizes measured on workers changed a slot.
        std::function<void()> remeasured;
    };

    explicit NearCards(Host host);
    NearCards(const NearCards&) = delete; // the measuring calls back into this one
    NearCards& operator=(const NearCards&) = delete;

    size_t size() const { return cards_.size(); }
    bool empty() const { return cards_.empty(); }
    // The block's card; null while it has none.
    CanvasCard* operator[](size_t i) const { return cards_[i]; }
    auto begin() const { return cards_.begin(); }
    auto end() const { return cards_.end(); }
    const Slot& slot(size_t i) const { return slots_[i]; }
    // The card's size, or the slot's.
    QSizeF sizeOf(size_t i) const;
    // Where the card's content lies within it: a diagram's drawing, below its header.
    QRectF innerOf(size_t i) const;

    // Takes a new document's blocks, with their index. A block that keeps its key keeps its card; with lazy,
    // a block without one gets the slot it had, or one estimated (prose at width); make gives the rest a
    // card. Every card is filled; those no block kept are retired.
    void assign(std::shared_ptr<const TarloDocument> document, const DocumentIndex& index, bool lazy,
                double width, const std::function<CanvasCard*(size_t)>& make);
    // A card for a block that has none, keeping the slot's size when it was measured.
    CanvasCard* make(size_t i);
    // Whether a card made since last asked took another size than its slot had: what lies below
    // it moves.
    bool takeResized() { return std::exchange(resized_, false); }
    // Makes the cards of blocks near the view or commented on; shows the cards near it or in use
    // and hides the rest; with release, lets go of the cards no longer near, used or commented on.
    // Whether it made a card.
    bool showNear(const std::function<bool(size_t)>& isNear, bool release);
    // Measures the slot of a block without a card here, now; whether it could.
    bool measureNow(size_t i);
    // Whether the blocks the store's comments are placed on changed.
    bool updateCommented(const CommentStore* store);
    // The size a block without a card was measured at here.
    void setMeasured(size_t i, QSizeF size);
    // Sizes measured at another width stand in as estimates until measured again.
    void forgetMeasured();
    // Sizes of tables, diagrams and images measured with other layout constants or another
    // folder stand in as estimates until measured again (on workers once they were started).
    void forgetMeasuredFigures();
    // Styles the held prose cards on workers and measures the slots not yet measured there; a card
    // made from now on follows them.
    void styleInBackground(double width);
    // Measures the slots not yet measured, on workers (prose at width).
    void measureInBackground(double width);
    // Deletes every card still there.
    void destroyCards();

  private:
    void release(size_t i);
    bool inUse(const CanvasCard* card) const;
    void takeMeasured(const BlockMeasuring::Sizes& sizes);
    BlockMeasuring::Setting setting(double proseWidth) const;
    QMarginsF chromeAt(size_t i) const;

    Host host_;
    std::shared_ptr<const TarloDocument> document_ = std::make_shared<const TarloDocument>();
    IdentityTracker ids_;
    std::vector<CanvasCard*> cards_; // by block offset; null: none now
    std::vector<Slot> slots_;        // by block offset
    // Around a diagram's content, its header and padding, by block offset in order: found once
    // for every layout of a long document's thousands of frames, and kept apart from the slots,
    // as most blocks are prose.
    std::vector<std::pair<size_t, QMarginsF>> chromes_;
    std::vector<int64_t> blockIDs_;                // by block offset
    std::map<int64_t, QPointer<CanvasCard>> byID_; // the scene may go first and take the cards
    std::set<int64_t> commented_;                  // offsets of blocks a comment is placed on
    BlockMeasuring* measuring_;
    bool backgroundStarted_ = false; // held prose went to the workers once
    bool resized_ = false;
};

} // namespace tarlo
