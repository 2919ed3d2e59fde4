#include "engine/layout/kinds/SequenceLayout.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/LayoutOrderings.h"
#include "engine/layout/measure/TextMetrics.h"
#include "engine/text/RegexCache.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace tarlo::DiagramLayout {

namespace {

constexpr double kHeadGap = 36;     // least clear gap between neighbouring heads
constexpr double kFirstRowGap = 44; // first row below the heads
constexpr double kNoteClearance = 16;
constexpr double kLabelAfterNotes = 6;
constexpr double kLifelineOverhang = 10;
constexpr double kSelfMessageDrop = 26; // room a self message needs when a fragment ends after it
constexpr double kLoopWidth = 64;
constexpr double kLoopHeight = 22;
constexpr double kBandTopGap = 12;
constexpr double kFragmentLabelWrap = 200; // least width a fragment leaves its caption before wrapping it
constexpr double kLabelEndRoom = 20; // between a message label and the columns it joins: a number disc, a bar
constexpr double kBarWidth = 10;
constexpr double kBarNestShift = 5; // each nested bar of a participant sits this far right of the one below
constexpr double kBarOverhang = 6;  // a bar reaches this far above its first row and below its last
constexpr double kNoteFrameInset = 12; // a fragment's bottom below a note written inside it, last
constexpr double kAfterFrameEnd = 25;  // least room below a fragment's bottom before what follows
constexpr double kLeastFramePad = 5;   // least room between a fragment's side and its messages
constexpr double kBoxPad = 10;         // a participant box's room around its heads

// A section divider; its y is decided in the row pass, between what stands above and below it.
struct DividerMark {
    double y;
    std::optional<std::string> label;
};

// The vertical extent the row pass decides for one usable fragment.
struct FragmentRows {
    size_t frame; // index into the diagram's frames
    double top = 0;
    double bottom = 0;
    std::vector<DividerMark> dividers;
    double width = 0;              // decided before the rows, so captions wrap at the drawn width
    std::vector<double> extraRoom; // per section: height its wrapped caption adds
    // Least and greatest x of the notes written inside, before the fit; absent without notes.
    std::optional<std::pair<double, double>> noteSpan{};
};

// One fragment line at a message position: an end, a section divider or an open.
struct Boundary {
    enum Kind { end, divider, open } kind;
    size_t frame;
    size_t section;
    int64_t notesBefore; // notes at this position written before the line
};

using PositionTable = std::unordered_map<int64_t, std::vector<size_t>>;

// What the row pass needs of the columns.
struct Columns {
    std::unordered_map<std::string, double> x;    // id to column centre; a later id replaces
    std::unordered_map<std::string, size_t> head; // id to the first head with it
    std::vector<LaidOutNode> heads;
    std::vector<double> widths;
    double headHeight = 0;
};

// Message labels need room between the columns they join (a self message's beside its loop),
// so a wide label moves the columns right of it apart rather than run over a lifeline.
void widenForLabels(std::vector<double>& centres, const Diagram& diagram,
                    const std::vector<std::optional<Size>>& labels, const std::vector<double>& headRoom) {
    std::unordered_map<std::string, size_t> column;
    for (size_t i = 0; i < diagram.nodes.size(); ++i) column.try_emplace(diagram.nodes[i].id, i);
    for (size_t m = 0; m < diagram.edges.size(); ++m) {
        const Edge& e = diagram.edges[m];
        auto from = column.find(e.from), to = column.find(e.to);
        if ((!labels[m] && headRoom[m] == 0) || from == column.end() || to == column.end()) continue;
        size_t lo = std::min(from->second, to->second), hi = std::max(from->second, to->second);
        double label = labels[m] ? labels[m]->width : 0;
        // A message that creates its receiver ends at the side of the receiver's head.
        double need = label + 2 * kLabelEndRoom + headRoom[m];
        if (lo == hi) {
            if (++hi == centres.size()) continue;
            need = kLoopWidth + 6 + label + kLabelEndRoom;
        }
        // Moving every column from hi on keeps the room already made elsewhere.
        double deficit = need - (centres[hi] - centres[lo]);
        if (deficit > 0)
            for (size_t k = hi; k < centres.size(); ++k) centres[k] += deficit;
    }
}

Columns placeColumns(const Diagram& diagram, const LayoutConfig& config, const TextMeasuring& measurer,
                     const std::vector<std::optional<Size>>& labels,
                     const std::unordered_map<int64_t, std::string>& creates) {
    Columns c;
    c.headHeight = config.seqHeadHeight;
    std::vector<Size> sizes;
    sizes.reserve(diagram.nodes.size());
    for (const Node& node : diagram.nodes) {
        sizes.push_back(LayoutMetrics::nodeSize(node, measurer));
        c.headHeight = std::max(c.headHeight, sizes.back().height);
    }
    std::vector<double> centres(diagram.nodes.size());
    for (size_t i = 0; i < diagram.nodes.size(); ++i) {
        double w = sizes[i].width;
        if (i == 0)
            centres[i] = config.seqLeftMargin + w / 2;
        else
            centres[i] = std::max(centres[i - 1] + config.seqColumnSpacing,
                                  centres[i - 1] + sizes[i - 1].width / 2 + kHeadGap + w / 2);
    }
    std::vector<double> headRoom(diagram.edges.size(), 0);
    std::unordered_map<std::string, size_t> column;
    for (size_t i = 0; i < diagram.nodes.size(); ++i) column.try_emplace(diagram.nodes[i].id, i);
    for (const auto& [order, id] : creates)
        if (auto it = column.find(id); it != column.end())
            headRoom[static_cast<size_t>(order)] = sizes[it->second].width / 2;
    widenForLabels(centres, diagram, labels, headRoom);
    for (size_t i = 0; i < diagram.nodes.size(); ++i) {
        double w = sizes[i].width, centre = centres[i];
        const Node& node = diagram.nodes[i];
        c.heads.push_back({node.id,
                           node,
                           {{centre - w / 2, config.seqTopMargin}, {w, c.headHeight}},
                           std::nullopt,
                           0,
                           std::nullopt,
                           std::nullopt});
        c.widths.push_back(w);
        c.x[node.id] = centre;
        c.head.try_emplace(node.id, i);
    }
    return c;
}

// A note's width, height and x from its anchors (y is 0); nothing when no anchor has a column.
std::optional<Rect> sequenceNoteRect(const Note& note, const Columns& columns,
                                     const TextMeasuring& measurer) {
    std::vector<double> anchors;
    for (const std::string& id : note.nodeIDs) {
        auto it = columns.x.find(id);
        if (it != columns.x.end()) anchors.push_back(it->second);
    }
    if (anchors.empty()) return std::nullopt;
    std::string text = TextMetrics::plainText(note.text);
    auto height = [](double mh) { return std::ceil(std::max(0.0, mh - 16) * 1.35 + 10 + 16); };
    if (note.placement != NotePlacement::over) {
        Size s = measurer.size(text, MeasuredFont::noteBody, 184);
        double x = note.placement == NotePlacement::leftOf ? anchors[0] - 28 - s.width : anchors[0] + 28;
        return Rect{{x, 0}, {s.width, height(s.height)}};
    }
    auto [lo, hi] = std::minmax_element(anchors.begin(), anchors.end());
    double span = *hi - *lo;
    double wrap = span + 60 <= 150 ? 134 : std::min(kSequenceNoteMaxWrap, span + 44);
    Size s = measurer.size(text, MeasuredFont::noteBody, wrap);
    double width = std::max(s.width, span + 28);
    return Rect{{(*lo + *hi) / 2 - width / 2, 0}, {width, height(s.height)}};
}

// Places the notes standing before message position p in lanes below the cursor.
bool placeSequenceNotes(const std::vector<size_t>* noteIndices, const Diagram& diagram,
                        const Columns& columns, const TextMeasuring& measurer, double& cursor, double noteGap,
                        std::vector<LaidOutNote>& out) {
    if (!noteIndices) return false;
    struct Placed {
        size_t note;
        Rect rect;
        size_t lane;
    };
    std::vector<Placed> placed;
    std::vector<std::vector<Rect>> lanes;
    for (size_t n : *noteIndices) {
        auto rect = sequenceNoteRect(diagram.notes[n], columns, measurer);
        if (!rect) continue;
        size_t lane = 0;
        for (; lane < lanes.size(); ++lane) {
            bool clear = std::all_of(lanes[lane].begin(), lanes[lane].end(), [&](const Rect& r) {
                return maxX(*rect) + kNoteClearance <= minX(r) || maxX(r) + kNoteClearance <= minX(*rect);
            });
            if (clear) break;
        }
        if (lane == lanes.size()) lanes.emplace_back();
        lanes[lane].push_back(*rect);
        placed.push_back({n, *rect, lane});
    }
    if (placed.empty()) return false;
    std::vector<double> laneY;
    for (const auto& lane : lanes) {
        laneY.push_back(cursor);
        double tallest = 0;
        for (const Rect& r : lane) tallest = std::max(tallest, r.size.height);
        cursor += tallest + noteGap;
    }
    for (const Placed& p : placed) {
        const Note& note = diagram.notes[p.note];
        std::optional<Rect> anchor;
        for (const std::string& id : note.nodeIDs) {
            auto it = columns.head.find(id);
            if (it == columns.head.end()) continue;
            const Rect& f = columns.heads[it->second].frame;
            anchor = anchor ? unionRect(*anchor, f) : f;
        }
        out.push_back(
            {note.id, note, offsetRect(p.rect, 0, laneY[p.lane]), anchor.value_or(Rect{}), std::nullopt});
    }
    return true;
}

// Order of every laid-out message to the y of its row.
std::unordered_map<int64_t, double> rowTable(const std::vector<LaidOutEdge>& edges) {
    std::unordered_map<int64_t, double> rows;
    for (const LaidOutEdge& e : edges)
        if (!e.path.empty()) rows[e.edge.order] = e.path.front().y;
    return rows;
}

// Shifts the drawing right by the band gutter and lays the phase bands across the rows.
std::vector<LaidOutBand> layoutSequenceBands(const Diagram& diagram, const LayoutConfig& config, Rect& canvas,
                                             std::vector<LaidOutNode>& heads, std::vector<LaidOutNote>& notes,
                                             std::vector<LaidOutEdge>& edges,
                                             std::vector<Lifeline>& lifelines) {
    const double g = config.seqBandGutter;
    for (LaidOutNode& h : heads) h.frame.origin.x += g;
    for (LaidOutNote& n : notes) {
        n.frame.origin.x += g;
        n.anchorFrame.origin.x += g;
        if (n.leaderTo) n.leaderTo->x += g;
    }
    for (LaidOutEdge& e : edges) {
        for (Point& p : e.path) p.x += g;
        if (e.labelPoint) e.labelPoint->x += g;
    }
    for (Lifeline& l : lifelines) {
        l.x += g;
        l.headFrame.origin.x += g;
    }
    canvas.size.width += g;

    auto rows = rowTable(edges);
    double top0 = lifelines.empty() ? minY(canvas) : std::numeric_limits<double>::infinity();
    double bottom0 = lifelines.empty() ? maxY(canvas) : -std::numeric_limits<double>::infinity();
    for (const Lifeline& l : lifelines) {
        top0 = std::min(top0, l.top);
        bottom0 = std::max(bottom0, l.bottom);
    }
    std::vector<const SequenceBand*> usable;
    for (const SequenceBand& b : diagram.sequenceBands)
        if (rows.contains(b.startOrder)) usable.push_back(&b);
    std::stable_sort(usable.begin(), usable.end(), [](const SequenceBand* a, const SequenceBand* b) {
        return a->startOrder < b->startOrder;
    });
    auto boundaryAbove = [&](int64_t s) {
        double row = rows.at(s);
        auto previous = s == std::numeric_limits<int64_t>::min() ? rows.end() : rows.find(s - 1);
        if (previous != rows.end()) return (previous->second + row) / 2;
        return (row - config.seqRowSpacing / 2 + row) / 2;
    };
    std::vector<LaidOutBand> bands;
    for (size_t i = 0; i < usable.size(); ++i) {
        const SequenceBand& b = *usable[i];
        double minY = i == 0 ? top0 + kBandTopGap : boundaryAbove(b.startOrder);
        double maxY = i + 1 == usable.size() ? bottom0 : boundaryAbove(usable[i + 1]->startOrder);
        bands.push_back({b.label, b.caption, b.color, minY, maxY});
    }
    return bands;
}

// How far each message reaches left and right, as the drawing pass lays it out.
std::vector<std::optional<std::pair<double, double>>>
messageSpans(const std::vector<Edge>& messages, const Columns& columns,
             const std::vector<std::optional<Size>>& labels) {
    std::vector<std::optional<std::pair<double, double>>> spans(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const Edge& m = messages[i];
        auto from = columns.x.find(m.from), to = columns.x.find(m.to);
        if (from == columns.x.end() || to == columns.x.end()) continue;
        double fx = from->second, tx = to->second, w = labels[i] ? labels[i]->width : 0;
        if (m.from != m.to)
            spans[i] = {std::min({fx, tx, (fx + tx - w) / 2}), std::max({fx, tx, (fx + tx + w) / 2})};
        else
            spans[i] = {fx, fx + kLoopWidth + (labels[i] ? 6 + w : 0)};
    }
    return spans;
}

// How far a nested fragment's sides move in from its messages' side padding: one nest inset per
// level, but never so far that the frame stops holding the ends of its messages.
double sideInset(int64_t depth, const LayoutConfig& config) {
    double most = std::max(0.0, config.seqFrameSidePad - kLeastFramePad);
    return std::min(static_cast<double>(std::max<int64_t>(0, depth)) * config.seqFrameNestInset, most);
}

// The x extent of the notes written inside each fragment: a note at a fragment's first or
// last message position is inside when written after the fragment's line or before its end.
void spanNotesInFragments(std::vector<FragmentRows>& fragments, const Diagram& diagram,
                          const PositionTable& notesAt, const Columns& columns,
                          const TextMeasuring& measurer) {
    std::unordered_map<size_t, std::optional<Rect>> rects;
    for (FragmentRows& rows : fragments) {
        const SequenceFrame& f = diagram.frames[rows.frame];
        int64_t start = f.sections.front().startEdge, end = f.endEdge;
        auto after = static_cast<size_t>(std::max<int64_t>(0, f.sections.front().notesBefore.value_or(0)));
        auto before = static_cast<size_t>(std::max<int64_t>(0, f.notesBeforeEnd.value_or(0)));
        for (const auto& [p, list] : notesAt) {
            if (p < start || p > end) continue;
            for (size_t i = 0; i < list.size(); ++i) {
                if ((p == start && i < after) || (p == end && i >= before)) continue;
                auto [it, fresh] = rects.try_emplace(list[i]);
                if (fresh) it->second = sequenceNoteRect(diagram.notes[list[i]], columns, measurer);
                if (!it->second) continue;
                double lo = minX(*it->second), hi = maxX(*it->second);
                if (rows.noteSpan)
                    lo = std::min(lo, rows.noteSpan->first), hi = std::max(hi, rows.noteSpan->second);
                rows.noteSpan = {lo, hi};
            }
        }
    }
}

// Sizes each fragment so its captions fit: a caption wider than the frame widens it up to
// kFragmentLabelWrap and then wraps; the extra lines give the header or the divider more room.
void sizeFragmentCaptions(std::vector<FragmentRows>& fragments, const Diagram& diagram,
                          const std::vector<std::optional<std::pair<double, double>>>& spans,
                          const LayoutConfig& config, const TextMeasuring& measurer) {
    struct Extent {
        double left = 0, right = 0;
        bool grown = false;
    };
    std::vector<Extent> extents(fragments.size());
    const double pad = config.seqFrameSidePad;
    auto tabWidth = [&](const SequenceFrame& f) { return fragmentTabWidth(f.kind, measurer); };
    auto least = [&](const std::optional<std::string>& text, double besides) {
        if (!text || text->empty()) return 0.0;
        return besides +
               std::min(measurer.size(*text, MeasuredFont::fragmentLabel).width, kFragmentLabelWrap);
    };
    for (size_t k = 0; k < fragments.size(); ++k) {
        const SequenceFrame& f = diagram.frames[fragments[k].frame];
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        int64_t end = std::min<int64_t>(f.endEdge, static_cast<int64_t>(spans.size()));
        for (int64_t p = std::max<int64_t>(0, f.sections.front().startEdge); p < end; ++p)
            if (spans[p]) lo = std::min(lo, spans[p]->first), hi = std::max(hi, spans[p]->second);
        if (!(lo <= hi)) continue;
        if (const auto& notes = fragments[k].noteSpan)
            lo = std::min(lo, notes->first), hi = std::max(hi, notes->second);
        double nest = sideInset(f.depth, config);
        double natural = std::max(1.0, hi - lo + 2 * pad - 2 * nest);
        double width = std::max(natural, least(f.sections.front().label, tabWidth(f) + 10));
        for (size_t s = 1; s < f.sections.size(); ++s)
            width = std::max(width, least(f.sections[s].label, 12));
        extents[k] = {lo - pad + nest, lo - pad + nest + width, width > natural};
    }
    // A widened fragment widens those around it, keeping the nesting inset.
    std::vector<size_t> deepestFirst(fragments.size());
    for (size_t k = 0; k < deepestFirst.size(); ++k) deepestFirst[k] = k;
    std::stable_sort(deepestFirst.begin(), deepestFirst.end(), [&](size_t a, size_t b) {
        return diagram.frames[fragments[a].frame].depth > diagram.frames[fragments[b].frame].depth;
    });
    for (size_t c : deepestFirst) {
        if (!extents[c].grown) continue;
        const SequenceFrame& child = diagram.frames[fragments[c].frame];
        for (size_t k = 0; k < fragments.size(); ++k) {
            const SequenceFrame& f = diagram.frames[fragments[k].frame];
            if (f.depth >= child.depth || f.sections.front().startEdge > child.sections.front().startEdge ||
                f.endEdge < child.endEdge)
                continue;
            double right = extents[c].right + sideInset(child.depth, config) - sideInset(f.depth, config);
            if (right > extents[k].right) extents[k].right = right, extents[k].grown = true;
        }
    }
    for (size_t k = 0; k < fragments.size(); ++k) {
        const SequenceFrame& f = diagram.frames[fragments[k].frame];
        FragmentRows& rows = fragments[k];
        rows.width = extents[k].right - extents[k].left;
        rows.extraRoom.assign(f.sections.size(), 0);
        for (size_t s = 0; s < f.sections.size(); ++s) {
            const auto& text = f.sections[s].label;
            if (!text || text->empty()) continue;
            double wrap = fragmentCaptionWrap(rows.width, tabWidth(f), s == 0);
            double extra = measurer.size(*text, MeasuredFont::fragmentLabel, wrap).height -
                           measurer.size(*text, MeasuredFont::fragmentLabel).height;
            // A divider sits halfway between its rows, so its caption gets twice its extra lines.
            rows.extraRoom[s] = std::max(0.0, extra) * (s == 0 ? 1 : 2);
        }
    }
}

// The fragment boxes around their messages, with their section dividers.
// dx is how far the fit and the band shift moved the drawing right.
std::vector<LaidOutFrame> layoutSequenceFrames(const Diagram& diagram,
                                               const std::vector<FragmentRows>& fragments,
                                               const std::vector<double>& rowList,
                                               const std::vector<LaidOutEdge>& edges, double dx,
                                               const LayoutConfig& config) {
    std::vector<LaidOutFrame> out;
    if (fragments.empty() || edges.empty()) return out;
    int64_t firstOrder = edges.front().edge.order;
    if (firstOrder < 0 || firstOrder >= static_cast<int64_t>(rowList.size())) return out;
    double dy = (edges.front().path.empty() ? 0 : edges.front().path.front().y) - rowList[firstOrder];

    // Messages by order, so each fragment finds its own with two binary searches.
    std::vector<std::pair<int64_t, size_t>> byOrder;
    byOrder.reserve(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) byOrder.emplace_back(edges[i].edge.order, i);
    std::stable_sort(byOrder.begin(), byOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    for (const FragmentRows& f : fragments) {
        const SequenceFrame& frame = diagram.frames[f.frame];
        int64_t start = frame.sections.front().startEdge;
        auto first = std::lower_bound(byOrder.begin(), byOrder.end(), start,
                                      [](const auto& e, int64_t v) { return e.first < v; });
        auto last = std::lower_bound(first, byOrder.end(), frame.endEdge,
                                     [](const auto& e, int64_t v) { return e.first < v; });
        if (first == last) continue;
        double lo = std::numeric_limits<double>::infinity();
        for (auto it = first; it != last; ++it) {
            const LaidOutEdge& e = edges[it->second];
            for (const Point& p : e.path) lo = std::min(lo, p.x);
            if (e.labelPoint && e.labelSize) lo = std::min(lo, e.labelPoint->x - e.labelSize->width / 2);
        }
        if (f.noteSpan) lo = std::min(lo, f.noteSpan->first + dx);
        double nest = sideInset(frame.depth, config);
        double x = lo - config.seqFrameSidePad + nest;
        double width = std::max(1.0, f.width);
        Rect rect{{x, f.top + dy}, {width, std::max(1.0, f.bottom - f.top)}};
        std::vector<LaidOutFrame::Divider> dividers;
        for (const DividerMark& m : f.dividers) dividers.push_back({m.y + dy, m.label});
        out.push_back({frame.id, frame.kind, frame.sections.front().label, rect, frame.depth,
                       std::move(dividers), frame.color, frame.hint});
    }
    return out;
}

// Activation bars in the row pass's coordinates, and for each participant its bars' indices.
struct Bars {
    std::vector<LaidOutActivation> list;
    std::unordered_map<std::string, std::vector<size_t>> of;

    // Where a message at row y meets participant id's lifeline at x: the side, facing toward, of
    // the innermost bar there; x itself when no bar covers y.
    double meet(const std::string& id, double x, double y, double toward) const {
        auto it = of.find(id);
        if (it == of.end()) return x;
        const LaidOutActivation* inner = nullptr;
        for (size_t i : it->second) {
            const LaidOutActivation& b = list[i];
            if (minY(b.rect) <= y && y <= maxY(b.rect) && (!inner || b.depth >= inner->depth)) inner = &b;
        }
        if (!inner) return x;
        return toward < x ? minX(inner->rect) : maxX(inner->rect);
    }
};

Bars activationBars(const Diagram& diagram, const Columns& columns, const std::vector<double>& rows) {
    Bars bars;
    if (!diagram.activations) return bars;
    const auto count = static_cast<int64_t>(rows.size());
    for (const SequenceActivation& a : *diagram.activations) {
        auto column = columns.x.find(a.nodeID);
        if (column == columns.x.end() || a.startOrder < 0 || a.startOrder >= count) continue;
        int64_t last = std::clamp(a.endOrder, a.startOrder, count - 1);
        const Edge& end = diagram.edges[static_cast<size_t>(last)];
        double left = column->second - kBarWidth / 2 +
                      static_cast<double>(std::max<int64_t>(0, a.depth)) * kBarNestShift;
        double top = rows[static_cast<size_t>(a.startOrder)] - kBarOverhang;
        double bottom =
            rows[static_cast<size_t>(last)] + (end.from == end.to ? kLoopHeight : 0) + kBarOverhang;
        bars.of[a.nodeID].push_back(bars.list.size());
        bars.list.push_back({a.nodeID, {{left, top}, {kBarWidth, bottom - top}}, a.depth});
    }
    return bars;
}

// The tables the steps of one sequence layout fill in, in the order the steps run.
struct SequenceWork {
    const Diagram& diagram;
    const LayoutConfig& config;
    const TextMeasuring& measurer;
    std::vector<std::optional<Size>> labelSizes{};      // per message
    std::unordered_map<int64_t, std::string> creates{}; // message order to the participant it creates
    Columns columns{};
    std::vector<FragmentRows> fragments{};
    std::vector<size_t> fragmentOf{}; // per frame of the diagram: its usable fragment
    std::unordered_map<int64_t, std::vector<Boundary>> boundariesAt{};
    PositionTable notesAt{};
    std::vector<double> rows{}; // per message: its y
    std::vector<LaidOutNote> notes{};
    double cursor = 0; // below the last row
    std::vector<Lifeline> lifelines{};
    Bars bars{};
    std::vector<LaidOutEdge> edges{};
    std::vector<LaidOutSequenceBox> highlights{};
    std::vector<LaidOutGroup> boxes{}; // fitted with the drawing, so a box's title stays on the canvas
};

} // namespace

bool mirrorsParticipants(std::string_view rawSource) {
    // Turned off in the diagram's settings («sequence: mirrorActors: false», as YAML or JSON).
    if (rawSource.find("mirrorActors") == std::string_view::npos) return true;
    const RegexPtr off = RegexCache::regex(R"(mirrorActors["']?\s*:\s*false)");
    return !off || !off->matches(rawSource);
}

std::vector<std::pair<size_t, Rect>> footFrames(const LaidOutDiagram& laid, std::string_view rawSource) {
    std::vector<std::pair<size_t, Rect>> out;
    if (laid.kind != DiagramKind::sequence || !mirrorsParticipants(rawSource)) return out;
    double end = -std::numeric_limits<double>::infinity();
    for (const Lifeline& l : laid.lifelines) end = std::max(end, l.bottom);
    // A destroyed participant's line ends early, with nobody under it.
    for (const Lifeline& l : laid.lifelines)
        if (!l.destroyed && l.bottom >= end - 0.5)
            for (size_t i = 0; i < laid.nodes.size(); ++i)
                if (laid.nodes[i].id == l.id)
                    out.emplace_back(i, Rect{{l.headFrame.origin.x, l.bottom}, l.headFrame.size});
    return out;
}

double sequenceNoteWrap(double frameWidth) {
    return std::min(frameWidth - fontStyle(MeasuredFont::noteBody).padWidth, kSequenceNoteMaxWrap);
}

double fragmentTabWidth(SequenceFrameKind kind, const TextMeasuring& measurer) {
    return measurer.size(rawValue(kind), MeasuredFont::fragmentKeyword).width + 10;
}

double fragmentCaptionWrap(double frameWidth, double tabWidth, bool firstSection) {
    return firstSection ? frameWidth - tabWidth - 10 : frameWidth - 12;
}

namespace {

void measureMessageLabels(SequenceWork& work) {
    work.labelSizes.reserve(work.diagram.edges.size());
    for (const Edge& e : work.diagram.edges)
        work.labelSizes.push_back(LayoutMetrics::edgeLabelSize(e, work.config, work.measurer));
}

// Usable fragments, and at each message position their lines in the order they are written:
// ends (inner first), dividers, opens (outer first), each after the notes written before it.
void collectBoundaries(SequenceWork& work) {
    const Diagram& diagram = work.diagram;
    std::vector<FragmentRows>& fragments = work.fragments;
    std::vector<size_t>& fragmentOf = work.fragmentOf;
    std::unordered_map<int64_t, std::vector<Boundary>>& boundariesAt = work.boundariesAt;
    fragmentOf.resize(diagram.frames.size());
    PositionTable opens, ends;
    std::unordered_map<int64_t, std::vector<std::pair<size_t, size_t>>> dividersAt;
    for (size_t i = 0; i < diagram.frames.size(); ++i) {
        const SequenceFrame& f = diagram.frames[i];
        if (f.sections.empty() || f.sections.front().startEdge >= f.endEdge) continue;
        fragmentOf[i] = fragments.size();
        fragments.push_back({i, 0, 0, {}, 0, {}, std::nullopt});
        opens[f.sections.front().startEdge].push_back(i);
        ends[f.endEdge].push_back(i);
        for (size_t s = 1; s < f.sections.size(); ++s) dividersAt[f.sections[s].startEdge].emplace_back(i, s);
    }
    for (auto& [p, list] : opens) LayoutOrderings::sortFramesByDepthAscending(list, diagram.frames);
    for (auto& [p, list] : ends) LayoutOrderings::sortFramesByDepthDescending(list, diagram.frames);
    for (const auto& [p, list] : ends)
        for (size_t i : list)
            boundariesAt[p].push_back({Boundary::end, i, 0, diagram.frames[i].notesBeforeEnd.value_or(0)});
    for (const auto& [p, list] : dividersAt)
        for (auto [i, s] : list)
            boundariesAt[p].push_back(
                {Boundary::divider, i, s, diagram.frames[i].sections[s].notesBefore.value_or(0)});
    for (const auto& [p, list] : opens)
        for (size_t i : list)
            boundariesAt[p].push_back(
                {Boundary::open, i, 0, diagram.frames[i].sections.front().notesBefore.value_or(0)});
    for (auto& [p, list] : boundariesAt)
        std::stable_sort(list.begin(), list.end(),
                         [](const Boundary& a, const Boundary& b) { return a.notesBefore < b.notesBefore; });
}

// The notes written at each message position, in the order they are written.
void collectNotes(SequenceWork& work) {
    const Diagram& diagram = work.diagram;
    const auto count = static_cast<int64_t>(diagram.edges.size());
    PositionTable& notesAt = work.notesAt;
    for (size_t i = 0; i < diagram.notes.size(); ++i)
        if (diagram.notes[i].order >= 0 && diagram.notes[i].order <= count)
            notesAt[diagram.notes[i].order].push_back(i);
}

// One cursor walks down the messages and decides every y.
void placeRows(SequenceWork& work) {
    const Diagram& diagram = work.diagram;
    const LayoutConfig& config = work.config;
    const TextMeasuring& measurer = work.measurer;
    const std::vector<Edge>& messages = diagram.edges;
    const auto count = static_cast<int64_t>(messages.size());
    const Columns& columns = work.columns;
    const std::vector<std::optional<Size>>& labelSizes = work.labelSizes;
    std::vector<FragmentRows>& fragments = work.fragments;
    const std::vector<size_t>& fragmentOf = work.fragmentOf;
    const auto& boundariesAt = work.boundariesAt;
    const PositionTable& notesAt = work.notesAt;
    std::vector<double>& rows = work.rows;
    std::vector<LaidOutNote>& notes = work.notes;
    double& cursor = work.cursor;
    rows.assign(messages.size(), 0);
    cursor = config.seqTopMargin + columns.headHeight + kFirstRowGap;
    struct PendingDivider {
        size_t fragment;
        double above;
        std::optional<std::string> label;
    };
    for (int64_t p = 0; p <= count; ++p) {
        auto noteList = notesAt.find(p);
        const std::vector<size_t>* here = noteList == notesAt.end() ? nullptr : &noteList->second;
        size_t notesDone = 0;
        bool notesPlaced = false, labelRoom = false;
        std::optional<double> above; // bottom of what a divider here stands below
        if (p > 0) above = rows[static_cast<size_t>(p - 1)];
        double floor = -std::numeric_limits<double>::infinity(); // least bottom of a fragment ending here
        size_t endsHere = 0;
        std::vector<PendingDivider> pending;
        auto settle = [&](double below) {
            for (PendingDivider& d : pending)
                fragments[d.fragment].dividers.push_back({(d.above + below) / 2, std::move(d.label)});
            pending.clear();
        };
        auto placeNotes = [&](int64_t upTo) {
            auto last = static_cast<size_t>(
                std::clamp<int64_t>(upTo, 0, here ? static_cast<int64_t>(here->size()) : 0));
            if (last <= notesDone) return;
            std::vector<size_t> chunk(here->begin() + static_cast<std::ptrdiff_t>(notesDone),
                                      here->begin() + static_cast<std::ptrdiff_t>(last));
            notesDone = last;
            double top = cursor;
            if (!placeSequenceNotes(&chunk, diagram, columns, measurer, cursor, config.seqNoteGap, notes))
                return;
            settle(top);
            above = cursor - config.seqNoteGap;
            floor = *above + kNoteFrameInset;
            notesPlaced = labelRoom = true;
        };
        if (auto it = boundariesAt.find(p); it != boundariesAt.end()) {
            for (const Boundary& b : it->second) {
                placeNotes(b.notesBefore);
                FragmentRows& rowsOf = fragments[fragmentOf[b.frame]];
                if (b.kind == Boundary::end) {
                    if (p == 0) continue;
                    const Edge& previous = messages[static_cast<size_t>(p - 1)];
                    double drop = previous.from == previous.to ? kSelfMessageDrop : 0;
                    rowsOf.bottom =
                        std::max(rows[static_cast<size_t>(p - 1)] + drop + config.seqFrameBottomInset +
                                     static_cast<double>(endsHere++) * config.seqFrameNestInset,
                                 floor);
                    floor = rowsOf.bottom + config.seqFrameNestInset;
                    cursor = std::max(cursor, rowsOf.bottom + kAfterFrameEnd);
                    if (notesPlaced) above = rowsOf.bottom;
                    labelRoom = false;
                } else if (b.kind == Boundary::divider) {
                    cursor += config.seqFrameDividerPad + rowsOf.extraRoom[b.section];
                    if (above)
                        pending.push_back(
                            {fragmentOf[b.frame], *above, diagram.frames[b.frame].sections[b.section].label});
                } else {
                    rowsOf.top = cursor + config.seqFrameTopGap;
                    cursor += config.seqFrameHeaderPad + rowsOf.extraRoom[0];
                    labelRoom = false;
                }
            }
        }
        placeNotes(here ? static_cast<int64_t>(here->size()) : 0);
        if (p == count) break;
        const Edge& message = messages[static_cast<size_t>(p)];
        if (labelRoom && message.from != message.to && labelSizes[static_cast<size_t>(p)])
            cursor += labelSizes[static_cast<size_t>(p)]->height / 2 + config.seqLabelLift + kLabelAfterNotes;
        // A participant made here shows its head on this row, clear of the rows around it.
        const double headHalf = work.creates.contains(p) ? columns.headHeight / 2 : 0;
        cursor += headHalf;
        rows[static_cast<size_t>(p)] = cursor;
        settle(cursor);
        cursor += config.seqRowSpacing + headHalf;
    }
}

// Every participant's lifeline from its head down past the last row, or to where it is destroyed.
void drawLifelines(SequenceWork& work) {
    const Diagram& diagram = work.diagram;
    const LayoutConfig& config = work.config;
    const std::vector<Edge>& messages = diagram.edges;
    const auto count = static_cast<int64_t>(messages.size());
    const Columns& columns = work.columns;
    const std::vector<double>& rows = work.rows;
    const double cursor = work.cursor;
    // A destroyed participant's lifeline ends at the row of the message that destroys it, with a
    // cross unless that message already ends there in one.
    struct LifelineEnd {
        double y;
        bool cross;
    };
    std::unordered_map<std::string, LifelineEnd> lifelineEnds;
    if (diagram.destructions) {
        for (const SequenceDestruction& d : *diagram.destructions) {
            if (d.order < 0 || d.order > count) continue;
            if (d.order == count) {
                lifelineEnds.try_emplace(d.nodeID, LifelineEnd{cursor, true});
                continue;
            }
            const Edge& m = messages[static_cast<size_t>(d.order)];
            bool marked = m.to == d.nodeID && m.from != m.to && m.arrow == ArrowKind::cross;
            lifelineEnds.try_emplace(d.nodeID, LifelineEnd{rows[static_cast<size_t>(d.order)], !marked});
        }
    }

    // A created participant's head stands on the row of the message that creates it.
    std::unordered_map<std::string, double> headTops;
    for (const auto& [order, id] : work.creates)
        headTops.try_emplace(id, rows[static_cast<size_t>(order)] - columns.headHeight / 2);

    std::vector<Lifeline>& lifelines = work.lifelines;
    lifelines.reserve(diagram.nodes.size());
    for (size_t i = 0; i < diagram.nodes.size(); ++i) {
        double x = columns.x.at(diagram.nodes[i].id);
        double w = columns.widths[i];
        auto end = lifelineEnds.find(diagram.nodes[i].id);
        bool ends = end != lifelineEnds.end();
        auto created = headTops.find(diagram.nodes[i].id);
        double headTop = created == headTops.end() ? config.seqTopMargin : created->second;
        work.columns.heads[i].frame.origin.y = headTop;
        lifelines.push_back(
            {diagram.nodes[i].id,
             x,
             headTop + columns.headHeight,
             ends ? std::max(end->second.y, headTop + columns.headHeight) : cursor + kLifelineOverhang,
             {{x - w / 2, headTop}, {w, columns.headHeight}},
             ends && end->second.cross ? std::optional<bool>(true) : std::nullopt});
    }
}

// Each message as a line between the columns it joins (a loop for a self message), ending on the
// activation bars it meets.
void routeMessages(SequenceWork& work) {
    const LayoutConfig& config = work.config;
    const std::vector<Edge>& messages = work.diagram.edges;
    const Columns& columns = work.columns;
    const std::vector<double>& rows = work.rows;
    const std::vector<std::optional<Size>>& labelSizes = work.labelSizes;
    const Bars& bars = work.bars;
    std::vector<LaidOutEdge>& edges = work.edges;
    for (size_t i = 0; i < messages.size(); ++i) {
        const Edge& m = messages[i];
        auto from = columns.x.find(m.from), to = columns.x.find(m.to);
        if (from == columns.x.end() || to == columns.x.end()) continue;
        double fx = from->second, tx = to->second, y = rows[i];
        LaidOutEdge e;
        e.id = m.id;
        e.edge = m;
        // Messages end on the activation bars they meet, not on the lifeline under them.
        if (m.from != m.to) {
            double end = bars.meet(m.to, tx, y, fx);
            if (auto made = work.creates.find(m.order); made != work.creates.end() && made->second == m.to)
                end = tx + (fx < tx ? -1 : 1) * columns.widths[columns.head.at(m.to)] / 2;
            e.path = {{bars.meet(m.from, fx, y, tx), y}, {end, y}};
            e.labelPoint = Point{(fx + tx) / 2, y - config.seqLabelLift};
        } else {
            double back = y + kLoopHeight;
            e.path = {{bars.meet(m.from, fx, y, fx + 1), y},
                      {fx + kLoopWidth, y},
                      {fx + kLoopWidth, back},
                      {bars.meet(m.from, fx, back, fx + 1), back}};
            double half = labelSizes[i] ? labelSizes[i]->width / 2 : 0;
            e.labelPoint = Point{fx + kLoopWidth + 6 + half, y + 11};
        }
        e.labelSize = labelSizes[i];
        edges.push_back(std::move(e));
    }
}

// Which message creates which participant: the one after the create line, when it is sent to it.
void collectCreations(SequenceWork& work) {
    const Diagram& diagram = work.diagram;
    if (!diagram.creations) return;
    for (const SequenceCreation& c : *diagram.creations) {
        if (c.order < 0 || c.order >= static_cast<int64_t>(diagram.edges.size())) continue;
        const Edge& m = diagram.edges[static_cast<size_t>(c.order)];
        if (m.to == c.nodeID && m.from != m.to) work.creates.try_emplace(c.order, c.nodeID);
    }
}

// A highlight behind its messages and notes, inset a little more at each nesting level so the
// one inside stays in view; a box around its participants' columns, its title above their heads.
void placeBackgrounds(SequenceWork& work) {
    const Diagram& diagram = work.diagram;
    if (diagram.highlights) {
        std::unordered_map<std::string, const LaidOutNote*> noteOf;
        for (const LaidOutNote& n : work.notes) noteOf.emplace(n.id, &n);
        for (const SequenceHighlight& h : *diagram.highlights) {
            std::optional<Rect> area;
            auto add = [&](const Rect& r) { area = area ? unionRect(*area, r) : r; };
            for (const LaidOutEdge& e : work.edges) {
                if (e.edge.order < h.startEdge || e.edge.order >= h.endEdge || e.path.empty()) continue;
                for (const Point& p : e.path) add(Rect{{p.x, p.y - 6}, {0, 12}});
                if (e.labelPoint && e.labelSize) add(centeredRect(*e.labelPoint, *e.labelSize));
            }
            for (int64_t n = std::max<int64_t>(0, h.firstNote);
                 n < std::min<int64_t>(h.endNote, static_cast<int64_t>(diagram.notes.size())); ++n)
                if (auto it = noteOf.find(diagram.notes[static_cast<size_t>(n)].id); it != noteOf.end())
                    add(it->second->frame);
            if (!area) continue;
            double pad = std::max(4.0, 16 - 4 * static_cast<double>(std::max<int64_t>(0, h.depth)));
            work.highlights.push_back({std::nullopt,
                                       h.color,
                                       {{minX(*area) - pad, minY(*area) - pad},
                                        {area->size.width + 2 * pad, area->size.height + 2 * pad}}});
        }
    }
    if (diagram.boxes) {
        const Columns& columns = work.columns;
        double bottom = work.cursor + kLifelineOverhang + kBoxPad +
                        (mirrorsParticipants(work.diagram.rawSource) ? columns.headHeight : 0);
        for (size_t i = 0; i < diagram.boxes->size(); ++i) {
            const SequenceBox& b = (*diagram.boxes)[i];
            std::optional<Rect> heads;
            for (const std::string& id : b.nodeIDs)
                if (auto it = columns.head.find(id); it != columns.head.end())
                    heads = heads ? unionRect(*heads, columns.heads[it->second].frame)
                                  : columns.heads[it->second].frame;
            if (!heads) continue;
            double title = b.label ? work.measurer.size(*b.label, MeasuredFont::groupLabel).height + 6 : 0;
            double top = work.config.seqTopMargin - kBoxPad - title;
            LaidOutGroup g;
            g.id = "box:" + std::to_string(i);
            g.group.label = b.label.value_or("");
            g.group.caption = b.color;
            g.frame = {{minX(*heads) - kBoxPad, top}, {heads->size.width + 2 * kBoxPad, bottom - top}};
            work.boxes.push_back(std::move(g));
        }
    }
}

// The drawing moved to the canvas padding, with its bands, fragments and bars.
LaidOutDiagram fitToCanvas(SequenceWork& work) {
    const Diagram& diagram = work.diagram;
    const LayoutConfig& config = work.config;
    Columns& columns = work.columns;
    std::vector<LaidOutEdge>& edges = work.edges;
    std::vector<LaidOutNote>& notes = work.notes;
    std::vector<Lifeline>& lifelines = work.lifelines;
    Bars& bars = work.bars;
    const std::vector<FragmentRows>& fragments = work.fragments;
    const std::vector<double>& rows = work.rows;
    const Point before = columns.heads.empty() ? Point{} : columns.heads.front().frame.origin;
    Rect canvas =
        LayoutMetrics::fitToCanvas(columns.heads, edges, work.boxes, notes, lifelines, config.canvasPad);

    LaidOutDiagram out;
    out.kind = DiagramKind::sequence;
    out.title = diagram.title;
    if (!diagram.sequenceBands.empty())
        out.seqBands = layoutSequenceBands(diagram, config, canvas, columns.heads, notes, edges, lifelines);
    double dx = lifelines.empty() ? 0 : lifelines.front().x - columns.x.at(lifelines.front().id);
    if (!columns.heads.empty()) {
        // The highlights follow the heads through the fit and the band shift.
        Point after = columns.heads.front().frame.origin;
        for (LaidOutSequenceBox& h : work.highlights) {
            h.rect = offsetRect(h.rect, after.x - before.x, after.y - before.y);
            canvas.size.width = std::max(canvas.size.width, maxX(h.rect) + config.canvasPad);
            canvas.size.height = std::max(canvas.size.height, maxY(h.rect) + config.canvasPad);
        }
        if (!work.highlights.empty()) out.highlights = std::move(work.highlights);
    }
    if (!work.boxes.empty()) {
        const double shift = out.seqBands.empty() ? 0 : config.seqBandGutter;
        out.boxes.emplace();
        for (const LaidOutGroup& g : work.boxes) {
            Rect r = offsetRect(g.frame, shift, 0);
            out.boxes->push_back(
                {g.group.label.empty() ? std::nullopt : std::optional(g.group.label), g.group.caption, r});
            canvas.size.width = std::max(canvas.size.width, maxX(r) + config.canvasPad);
        }
    }
    out.frames = layoutSequenceFrames(diagram, fragments, rows, edges, dx, config);
    for (const LaidOutFrame& f : out.frames) {
        canvas.size.width = std::max(canvas.size.width, maxX(f.rect) + config.canvasPad);
        canvas.size.height = std::max(canvas.size.height, maxY(f.rect) + config.canvasPad);
    }
    if (!bars.list.empty() && !columns.heads.empty()) {
        // The bars follow the heads through the fit and the band shift.
        double dy = columns.heads.front().frame.origin.y - before.y;
        for (LaidOutActivation& b : bars.list) {
            b.rect = offsetRect(b.rect, dx, dy);
            canvas.size.width = std::max(canvas.size.width, maxX(b.rect) + config.canvasPad);
        }
        out.activations = std::move(bars.list);
    }
    out.nodes = std::move(columns.heads);
    out.edges = std::move(edges);
    out.notes = std::move(notes);
    out.lifelines = std::move(lifelines);
    // Room for the participants drawn again under their lifelines.
    for (const auto& [node, foot] : footFrames(out, diagram.rawSource))
        canvas.size.height = std::max(canvas.size.height, maxY(foot) + config.canvasPad);
    out.bounds = canvas;
    return out;
}

} // namespace

LaidOutDiagram layoutSequence(const Diagram& diagram, const LayoutContext& context) {
    SequenceWork work{.diagram = diagram, .config = context.config, .measurer = context.measurer};
    phase(context, "measureMessageLabels", [&] { measureMessageLabels(work); });
    phase(context, "collectCreations", [&] { collectCreations(work); });
    phase(context, "placeColumns", [&] {
        work.columns = placeColumns(diagram, work.config, work.measurer, work.labelSizes, work.creates);
    });
    phase(context, "collectBoundaries", [&] { collectBoundaries(work); });
    phase(context, "collectNotes", [&] { collectNotes(work); });
    phase(context, "spanNotesInFragments",
          [&] { spanNotesInFragments(work.fragments, diagram, work.notesAt, work.columns, work.measurer); });
    phase(context, "sizeFragmentCaptions", [&] {
        sizeFragmentCaptions(work.fragments, diagram,
                             messageSpans(diagram.edges, work.columns, work.labelSizes), work.config,
                             work.measurer);
    });
    phase(context, "placeRows", [&] { placeRows(work); });
    phase(context, "drawLifelines", [&] { drawLifelines(work); });
    phase(context, "activationBars", [&] { work.bars = activationBars(diagram, work.columns, work.rows); });
    phase(context, "routeMessages", [&] { routeMessages(work); });
    phase(context, "placeBackgrounds", [&] { placeBackgrounds(work); });
    return phase(context, "fitToCanvas", [&] { return fitToCanvas(work); });
}

} // namespace tarlo::DiagramLayout
