#pragma once
// What a card's gestures dropped, shown where it was dropped until the edited diagram arrives:
// held nodes and groups, dropped edge labels, and node drops whose stored position a worker
// solves (and lays out, so the edit's arrival swaps drawings instead of laying out here).

#include "app/document/CanvasEdit.h"
#include "engine/layout/measure/TextMeasuring.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutConfig.h"
#include "engine/model/Diagram.h"

#include <QObject>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tarlo {

// laid with every held element centred on its drop point (a held group carries its members),
// the edges with a moved end re-routed with their labels at their fraction, and dropped labels
// at their offsets.
LaidOutDiagram heldLayout(LaidOutDiagram laid, const std::map<std::string, Point>& overrides,
                          const std::map<std::string, Point>& labelOffsets);

class HeldElements : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<void(const CanvasEdit&)> send; // may replace the card's diagram, or end the card
        std::function<void()> changed;               // what is held or where
        std::function<void()> redraw;
    };
    explicit HeldElements(Hooks hooks);
    ~HeldElements() override;

    // Elements shown at their drop point, by id, and dropped labels' offsets, by edge id.
    const std::map<std::string, Point>& overrides() const { return overrides_; }
    const std::map<std::string, Point>& labelOffsets() const { return labelOffsets_; }
    bool empty() const { return overrides_.empty() && labelOffsets_.empty(); }
    bool hasPrelaid() const { return prelaid_ != nullptr; }
    int solvesInFlight() const { return static_cast<int>(inFlight_.size()); }

    // Holds the element at drop while edit is sent; when no diagram came back (nothing changed,
    // the edit was refused, no channel) it goes back to its laid-out place at once.
    void sendHeld(const CanvasEdit& edit, const std::string& id, Point drop);
    // A node or group dropped: held while a worker solves its stored position, the latest drop of
    // an element winning.
    void dropNode(const std::string& id, Point drop, const Diagram& diagram, const LayoutConfig& config);
    // A reparent drop, held while its layer solves it; at is the drop point in the canvas
    // content's units, against which takeLandingShift measures.
    void holdSolving(const std::string& id, Point drop, QPointF at);
    void solved(const std::string& id) { inFlight_.erase(id); }
    // A dropped edge label, kept at its offset while send sends its edit.
    void dropLabel(const std::string& id, Point offset, const std::function<void()>& send);
    // The diagram arrived: held elements go back to their laid-out place, except those whose
    // drop is still solving.
    void clearPending();
    // The worker's layout of the drop's edited diagram, when it was made from key and config.
    std::optional<LaidOutDiagram> takePrelaid(const Diagram& key, const LayoutConfig& config);
    // Once a node dropped into or out of a group is laid out at its new place: how far that place
    // lies from the drop point, taken once. toCanvas maps a point of the drawing.
    std::optional<QPointF> takeLandingShift(const LaidOutDiagram* laid,
                                            const std::function<QPointF(QPointF)>& toCanvas);

  private:
    struct Prelaid;
    void hold(const std::string& id, Point drop);
    void sendHolding(const CanvasEdit& edit, const std::string& id);
    void finishDrop(const std::string& id, uint64_t ticket, int64_t bodyStartLine, Point solved,
                    std::shared_ptr<Prelaid> prelaid);
    static std::shared_ptr<Prelaid> layOutDrop(const Diagram& diagram, const std::string& id, Point solved,
                                               const LayoutConfig& config, const TextMeasuring& measurer);

    Hooks hooks_;
    std::map<std::string, Point> overrides_;
    std::set<std::string> pendingClear_;
    std::map<std::string, uint64_t> dropTickets_; // the latest drop of each id wins
    std::set<std::string> inFlight_;
    struct Landing {
        std::string id;
        QPointF at;
    };
    std::optional<Landing> landing_;
    std::shared_ptr<Prelaid> prelaid_; // while the drop's edit is sent
    std::map<std::string, Point> labelOffsets_;
    std::set<std::string> pendingLabels_;
};

} // namespace tarlo
