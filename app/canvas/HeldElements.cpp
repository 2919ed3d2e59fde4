#include "app/canvas/HeldElements.h"

#include "app/canvas/CardLayout.h"
#include "app/diagram/EdgeGeometry.h"
#include "engine/edit/TarloEdit.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/DragSolver.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/model/DiagramLimits.h"
#include "engine/model/LayoutKey.h"
#include "engine/text/Text.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace tarlo {

// The layout with every held element moved so its frame centres on its drop point; edges with a
// moved end are re-routed (never drawn detached) with their labels kept at their fraction, and
// dropped labels sit at their dropped offsets.
LaidOutDiagram heldLayout(LaidOutDiagram laid, const std::map<std::string, Point>& overrides,
                          const std::map<std::string, Point>& labelOffsets) {
    std::map<std::string, Rect> before, after;
    auto move = [&](const std::string& id, Rect& frame) {
        auto it = overrides.find(id);
        if (it == overrides.end()) return;
        before[id] = frame;
        frame.origin = Point{it->second.x - frame.size.width / 2, it->second.y - frame.size.height / 2};
        after[id] = frame;
    };
    for (LaidOutNode& n : laid.nodes) move(n.id, n.frame);
    for (LaidOutGroup& g : laid.groups) move(g.id, g.frame);
    // A held group carries its members along (those not held themselves).
    for (const LaidOutGroup& g : laid.groups) {
        auto b = before.find(g.id);
        if (b == before.end()) continue;
        Point by{g.frame.origin.x - b->second.origin.x, g.frame.origin.y - b->second.origin.y};
        for (LaidOutNode& n : laid.nodes) {
            if (overrides.count(n.id) ||
                std::find(g.group.nodeIDs.begin(), g.group.nodeIDs.end(), n.id) == g.group.nodeIDs.end())
                continue;
            n.frame.origin.x += by.x;
            n.frame.origin.y += by.y;
            after[n.id] = n.frame;
        }
    }
    if (!after.empty()) {
        std::map<std::string, Rect> frames;
        for (const LaidOutNode& n : laid.nodes) frames[n.id] = n.frame;
        for (LaidOutEdge& e : laid.edges) {
            bool fromMoved = after.count(e.edge.from) > 0, toMoved = after.count(e.edge.to) > 0;
            if ((!fromMoved && !toMoved) || e.edge.from == e.edge.to || e.path.size() < 2) continue;
            auto f = frames.find(e.edge.from), t = frames.find(e.edge.to);
            if (f == frames.end() || t == frames.end()) continue;
            std::optional<double> fraction;
            if (e.labelPoint) fraction = LayoutMetrics::arcFraction(*e.labelPoint, e.path, 96);
            EdgePathGeometry routed = edgeEndpointsAvoidingNodes(e, f->second, t->second);
            e.path = routed.points;
            e.curved = routed.curved;
            e.headTrim.reset();
            e.tailTrim.reset();
            if (fraction) e.labelPoint = LayoutMetrics::point(e.path, std::clamp(*fraction, 0.0, 1.0));
        }
    }
    for (LaidOutEdge& e : laid.edges) {
        auto o = labelOffsets.find(e.id);
        if (o == labelOffsets.end() || !e.labelPoint) continue;
        e.labelPoint = Point{e.labelPoint->x + o->second.x, e.labelPoint->y + o->second.y};
    }
    return laid;
}

namespace {

// What a drop's "pos" line will read back as: the stored position rounded as it is written.
// Empty when the line would not move anything (unknown id, a place outside the canvas).
std::optional<Diagram> withStoredPosition(Diagram diagram, const std::string& id, Point solved) {
    if (id.empty() || id.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    std::optional<double> x = parseDecimal(TarloEdit::formatCoordinate(solved.x));
    std::optional<double> y = parseDecimal(TarloEdit::formatCoordinate(solved.y));
    if (!x || !y || !isSaneCoordinate(*x) || !isSaneCoordinate(*y)) return std::nullopt;
    for (Node& node : diagram.nodes)
        if (node.id == id) return node.position = Point{*x, *y}, diagram;
    for (Group& group : diagram.groups)
        if (group.id == id) return group.position = Point{*x, *y}, diagram;
    return std::nullopt;
}

} // namespace

struct HeldElements::Prelaid {
    Diagram key;
    LayoutConfig config;
    LaidOutDiagram laid;
};

HeldElements::HeldElements(Hooks hooks) : hooks_(std::move(hooks)) {}

HeldElements::~HeldElements() = default;

void HeldElements::hold(const std::string& id, Point drop) {
    overrides_[id] = drop;
    pendingClear_.insert(id);
    hooks_.changed();
    hooks_.redraw();
}

void HeldElements::sendHeld(const CanvasEdit& edit, const std::string& id, Point drop) {
    hold(id, drop);
    sendHolding(edit, id);
}

// The edit's new diagram arrives while it is sent.
void HeldElements::sendHolding(const CanvasEdit& edit, const std::string& id) {
    QPointer<HeldElements> self(this);
    hooks_.send(edit);
    if (!self || !pendingClear_.count(id)) return;
    if (landing_ && landing_->id == id) landing_.reset(); // nothing moved
    overrides_.erase(id);
    pendingClear_.erase(id);
    hooks_.changed();
    hooks_.redraw();
}

// The diagram the drop's edit is expected to publish, laid out on the solving worker.
std::shared_ptr<HeldElements::Prelaid> HeldElements::layOutDrop(const Diagram& diagram, const std::string& id,
                                                                Point solved, const LayoutConfig& config,
                                                                const TextMeasuring& measurer) {
    if (diagramTooLarge(diagram)) return nullptr;
    std::optional<Diagram> moved = withStoredPosition(diagram, id, solved);
    if (!moved) return nullptr;
    Diagram key = layoutKey(std::move(*moved));
    if (key == layoutKey(diagram)) return nullptr; // nothing moves, nothing arrives
    LaidOutDiagram laid = CardLayout::layOut(key, config, measurer);
    return std::make_shared<Prelaid>(Prelaid{std::move(key), config, std::move(laid)});
}

// Solved on a worker (layout is thread-safe): the element stays at its drop point meanwhile.
void HeldElements::dropNode(const std::string& id, Point drop, const Diagram& diagram,
                            const LayoutConfig& config) {
    hold(id, drop);
    uint64_t ticket = ++dropTickets_[id];
    inFlight_.insert(id);
    QThreadPool::globalInstance()->start([self = QPointer<HeldElements>(this), id, drop, diagram, config,
                                          ticket, line = diagram.bodyStartLine] {
        CachingTextMeasurer measurer;
        Point solved = DiagramLayout::solveDragPosition(id, drop, diagram, config, measurer);
        std::shared_ptr<Prelaid> prelaid = layOutDrop(diagram, id, solved, config, measurer);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, ticket, line, solved, prelaid] {
                if (self) self->finishDrop(id, ticket, line, solved, prelaid);
            },
            Qt::QueuedConnection);
    });
}

void HeldElements::finishDrop(const std::string& id, uint64_t ticket, int64_t bodyStartLine, Point solved,
                              std::shared_ptr<Prelaid> prelaid) {
    if (dropTickets_[id] != ticket) return; // a newer drop of this element is solving
    inFlight_.erase(id);
    QPointer<HeldElements> self(this);
    prelaid_ = std::move(prelaid);
    sendHolding(canvas_edit::NodePinned{bodyStartLine, id, solved}, id);
    if (self) prelaid_.reset(); // only the edit's own arrival may use it
}

void HeldElements::holdSolving(const std::string& id, Point drop, QPointF at) {
    hold(id, drop);
    inFlight_.insert(id);
    landing_ = Landing{id, at};
}

void HeldElements::dropLabel(const std::string& id, Point offset, const std::function<void()>& send) {
    QPointer<HeldElements> self(this);
    labelOffsets_[id] = offset;
    pendingLabels_.insert(id);
    hooks_.changed();
    hooks_.redraw();
    send();
    if (!self || !pendingLabels_.count(id)) return;
    labelOffsets_.erase(id);
    pendingLabels_.erase(id);
    hooks_.changed();
    hooks_.redraw();
}

// The worker's layout stands in for a layout of key when it was made from the same key and
// constants: layouts depend on nothing else, so the drawing is the one a layout here would make.
std::optional<LaidOutDiagram> HeldElements::takePrelaid(const Diagram& key, const LayoutConfig& config) {
    if (!prelaid_ || !(prelaid_->config == config) || !(prelaid_->key == key)) return std::nullopt;
    std::optional<LaidOutDiagram> laid = std::move(prelaid_->laid);
    prelaid_.reset();
    return laid;
}

std::optional<QPointF> HeldElements::takeLandingShift(const LaidOutDiagram* laid,
                                                      const std::function<QPointF(QPointF)>& toCanvas) {
    if (!landing_ || pendingClear_.count(landing_->id) || !laid) return std::nullopt;
    Landing landing = *landing_;
    landing_.reset();
    for (const LaidOutNode& n : laid->nodes)
        if (n.id == landing.id)
            return toCanvas(QPointF(n.frame.origin.x + n.frame.size.width / 2,
                                    n.frame.origin.y + n.frame.size.height / 2)) -
                   landing.at;
    return std::nullopt;
}

void HeldElements::clearPending() {
    bool changed = false;
    for (auto it = pendingClear_.begin(); it != pendingClear_.end();) {
        if (inFlight_.count(*it)) {
            ++it;
            continue;
        }
        overrides_.erase(*it);
        it = pendingClear_.erase(it);
        changed = true;
    }
    for (const std::string& id : pendingLabels_) labelOffsets_.erase(id);
    changed = changed || !pendingLabels_.empty();
    pendingLabels_.clear();
    if (!changed) return;
    hooks_.changed();
    hooks_.redraw();
}

} // namespace tarlo
