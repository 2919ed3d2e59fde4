#include "engine/layout/kinds/SankeyLayout.h"

#include "engine/text/Text.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>

namespace tarlo::DiagramLayout {

namespace {

constexpr double kLabelGap = 6;    // between a bar and its name
constexpr double kBandRoom = 48;   // at least this much of every band shows beside the names
constexpr double kNodeGap = 10;    // between two nodes of a column
constexpr double kNameHeight = 15; // one line of a name, and of the value under it
constexpr double kMinColumnGap = 96;

struct Graph {
    std::vector<std::string> names;
    std::vector<std::vector<size_t>> out, in; // link indices
    std::vector<double> inflow, outflow;
    std::vector<size_t> from, to; // each link's nodes
};

Graph graphOf(const std::vector<SankeyLink>& links) {
    Graph g;
    std::unordered_map<std::string, size_t> index;
    auto node = [&](const std::string& name) {
        auto [it, added] = index.try_emplace(name, g.names.size());
        if (added) {
            g.names.push_back(name);
            g.out.emplace_back();
            g.in.emplace_back();
            g.inflow.push_back(0);
            g.outflow.push_back(0);
        }
        return it->second;
    };
    for (size_t l = 0; l < links.size(); ++l) {
        const size_t s = node(links[l].source), t = node(links[l].target);
        g.from.push_back(s);
        g.to.push_back(t);
        if (s == t) continue; // a flow into itself has nowhere to go
        g.out[s].push_back(l);
        g.in[t].push_back(l);
        g.outflow[s] += links[l].value;
        g.inflow[t] += links[l].value;
    }
    return g;
}

// Each node's column: one past its furthest source. A cycle is broken where it is first met, in
// the order the nodes were named; nodes that send nothing on go to the last column.
std::vector<size_t> columnsOf(const Graph& g) {
    const size_t n = g.names.size();
    std::vector<size_t> depth(n, 0), waiting(n);
    std::vector<bool> done(n, false);
    for (size_t i = 0; i < n; ++i) waiting[i] = g.in[i].size();
    std::deque<size_t> ready;
    for (size_t i = 0; i < n; ++i)
        if (waiting[i] == 0) ready.push_back(i);
    size_t next = 0; // the first node not yet placed, for breaking a cycle
    for (size_t placed = 0; placed < n; ++placed) {
        if (ready.empty()) {
            while (done[next]) ++next;
            ready.push_back(next);
        }
        const size_t s = ready.front();
        ready.pop_front();
        if (done[s]) {
            --placed;
            continue;
        }
        done[s] = true;
        for (size_t l : g.out[s]) {
            const size_t t = g.to[l];
            if (done[t]) continue;
            depth[t] = std::max(depth[t], depth[s] + 1);
            if (--waiting[t] == 0) ready.push_back(t);
        }
    }
    const size_t last = n == 0 ? 0 : *std::max_element(depth.begin(), depth.end());
    for (size_t i = 0; i < n; ++i)
        if (g.out[i].empty()) depth[i] = last;
    return depth;
}

} // namespace

LaidOutDiagram layoutSankey(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram out;
    out.kind = DiagramKind::sankey;
    out.title = diagram.title;
    const SankeyData data = diagram.sankey.value_or(SankeyData{});
    const std::vector<SankeyLink>& links = data.links;
    const Graph g = graphOf(links);
    const size_t n = g.names.size();
    LaidOutSankey laid;
    laid.linkColor = data.linkColor;
    laid.showValues = data.showValues;
    if (n == 0) {
        out.bounds = {{0, 0}, {240, 80}};
        out.sankeyLayout = std::move(laid);
        return out;
    }
    const std::vector<size_t> column = columnsOf(g);
    const size_t columns = *std::max_element(column.begin(), column.end()) + 1;

    // A flow that skips columns passes each on a way of its own, stacked with the nodes there, so
    // that it never runs under a node it does not touch. Entries 0..n-1 are the nodes, the rest
    // these ways; each way follows the entry before it on its flow.
    struct Way {
        size_t link, column, before;
    };
    std::vector<Way> ways;
    std::vector<std::vector<size_t>> waysOf(links.size()); // entry indices, left to right
    for (size_t l = 0; l < links.size(); ++l) {
        const size_t s = g.from[l], t = g.to[l];
        if (s == t || column[t] <= column[s] + 1) continue;
        size_t before = s;
        for (size_t c = column[s] + 1; c < column[t]; ++c) {
            ways.push_back({l, c, before});
            before = n + ways.size() - 1;
            waysOf[l].push_back(before);
        }
    }
    const size_t entries = n + ways.size();
    auto columnOf = [&](size_t e) { return e < n ? column[e] : ways[e - n].column; };
    // The entry a flow arrives from, and the one it leaves to.
    auto arrivesFrom = [&](size_t l) { return waysOf[l].empty() ? g.from[l] : waysOf[l].back(); };
    auto leavesTo = [&](size_t l) { return waysOf[l].empty() ? g.to[l] : waysOf[l].front(); };

    std::vector<std::vector<size_t>> members(columns);
    for (size_t e = 0; e < entries; ++e) members[columnOf(e)].push_back(e);

    std::vector<double> value(entries);
    for (size_t i = 0; i < n; ++i) value[i] = std::max(g.inflow[i], g.outflow[i]);
    for (size_t w = 0; w < ways.size(); ++w) value[n + w] = links[ways[w].link].value;
    double fullest = 0;
    for (const auto& col : members) {
        double sum = 0;
        for (size_t e : col) sum += value[e];
        fullest = std::max(fullest, sum);
    }
    const double scale = fullest > 0 ? kSankeyColumnHeight / fullest : 0;

    // Names are as wide as the measurer says; the widest of a column spaces it from the next.
    std::vector<double> labelWidth(n);
    std::vector<double> columnLabel(columns, 0);
    for (size_t i = 0; i < n; ++i) {
        double w = context.measurer.size(g.names[i], MeasuredFont::nodeCaption).width;
        if (data.showValues)
            w = std::max(w, context.measurer.size(formatNumber(value[i]), MeasuredFont::nodeCaption).width);
        labelWidth[i] = w;
        columnLabel[column[i]] = std::max(columnLabel[column[i]], w);
    }
    double gap = kMinColumnGap;
    for (double w : columnLabel) gap = std::max(gap, kLabelGap + w + kBandRoom);

    // Columns left to right; an entry sits by the weighted middle of what flows into it, so bands
    // cross little. Column heights differ, so each is centred on the tallest.
    const double labelHeight = data.showValues ? 2 * kNameHeight : kNameHeight;
    std::vector<double> centre(entries, 0);
    std::vector<double> columnHeight(columns, 0);
    std::vector<Rect> frame(entries);
    for (size_t c = 0; c < columns; ++c) {
        std::vector<std::pair<double, size_t>> keyed;
        for (size_t e : members[c]) {
            double weight = 0, sum = 0;
            if (e >= n) {
                weight = 1;
                sum = centre[ways[e - n].before];
            } else {
                for (size_t l : g.in[e]) {
                    const size_t before = arrivesFrom(l);
                    if (columnOf(before) >= c) continue;
                    weight += links[l].value;
                    sum += links[l].value * centre[before];
                }
            }
            keyed.emplace_back(weight > 0 ? sum / weight : std::numeric_limits<double>::infinity(), e);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        double y = 0;
        const double x = static_cast<double>(c) * (kSankeyNodeWidth + gap);
        members[c].clear();
        for (const auto& [key, e] : keyed) {
            const double h = std::max(1.0, value[e] * scale), slot = e < n ? std::max(h, labelHeight) : h;
            frame[e] = {{x, y + (slot - h) / 2}, {kSankeyNodeWidth, h}};
            centre[e] = y + slot / 2;
            y += slot + kNodeGap;
            members[c].push_back(e);
        }
        columnHeight[c] = y - kNodeGap;
    }
    const double height = *std::max_element(columnHeight.begin(), columnHeight.end());
    for (size_t c = 0; c < columns; ++c) {
        const double shift = (height - columnHeight[c]) / 2;
        for (size_t e : members[c]) {
            frame[e].origin.y += shift;
            centre[e] += shift;
        }
    }
    laid.nodes.resize(n);
    for (size_t i = 0; i < n; ++i)
        laid.nodes[i] = {g.names[i],
                         value[i],
                         frame[i],
                         static_cast<int64_t>(i),
                         {frame[i].origin.x + kSankeyNodeWidth + kLabelGap, centre[i]}};

    // Bands leave a bar in the order of where they go next and reach one in the order of where
    // they come from, each stacked under the last.
    std::vector<double> fromY(links.size()), toY(links.size());
    for (size_t i = 0; i < n; ++i) {
        auto stack = [&](std::vector<size_t> ls, bool outgoing) {
            auto other = [&](size_t l) { return centre[outgoing ? leavesTo(l) : arrivesFrom(l)]; };
            std::stable_sort(ls.begin(), ls.end(), [&](size_t a, size_t b) { return other(a) < other(b); });
            double y = frame[i].origin.y;
            for (size_t l : ls) {
                const double w = links[l].value * scale;
                (outgoing ? fromY : toY)[l] = y + w / 2;
                y += w;
            }
        };
        stack(g.out[i], true);
        stack(g.in[i], false);
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t l : g.out[i]) {
            const size_t t = g.to[l];
            LaidOutSankeyLink link{static_cast<int64_t>(i),
                                   static_cast<int64_t>(t),
                                   links[l].value,
                                   {frame[i].origin.x + kSankeyNodeWidth, fromY[l]},
                                   {frame[t].origin.x, toY[l]},
                                   links[l].value * scale};
            for (size_t e : waysOf[l]) {
                if (!link.via) link.via.emplace();
                link.via->push_back({frame[e].origin.x, centre[e]});
                link.via->push_back({frame[e].origin.x + kSankeyNodeWidth, centre[e]});
            }
            laid.links.push_back(std::move(link));
        }
    std::stable_sort(
        laid.links.begin(), laid.links.end(),
        [](const LaidOutSankeyLink& a, const LaidOutSankeyLink& b) { return a.width > b.width; });

    double right = 0;
    for (size_t i = 0; i < n; ++i) right = std::max(right, laid.nodes[i].labelAt.x + labelWidth[i]);
    out.bounds = {{0, 0}, {std::ceil(right), std::ceil(height)}};
    out.sankeyLayout = std::move(laid);
    return out;
}

} // namespace tarlo::DiagramLayout
