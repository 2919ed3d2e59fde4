/*
 * Reads a block diagram line by line into nested grids of cells, while the flowchart parser's
 * state collects the nodes, links and styles. BlockRead holds what the lines share, above all the
 * stack of open grids, whose innermost one takes new cells. A line sets columns, closes a grid,
 * gives styles, draws links or lists blocks, and a listed block is declared as a node before it is
 * placed. After the last line, nodes that stand for composite blocks are dropped, default shapes
 * are set, styles are applied and the results move into the diagram.
 */
#include "engine/parse/BlockParser.h"

#include "engine/model/DiagramLimits.h"
#include "engine/parse/CharIndex.h"
#include "engine/parse/ChartLines.h"
#include "engine/parse/FlowchartParser.h"
#include "engine/text/RegexCache.h"

#include <unordered_set>

namespace tarlo {

using namespace chartlines;

namespace {

// The words are in lower case because arrow() lowercases what it looks up.
struct ArrowDirection {
    std::string_view word;
    NodeShape shape;
};
constexpr ArrowDirection kArrowDirections[] = {
    {"right", NodeShape::blockArrowRight},  {"left", NodeShape::blockArrowLeft},
    {"up", NodeShape::blockArrowUp},        {"down", NodeShape::blockArrowDown},
    {"x", NodeShape::blockArrowHorizontal}, {"y", NodeShape::blockArrowVertical},
};

// «&nbsp;» and the like, written as HTML writes them, in the «#nbsp;» form labels decode.
std::string withEntityCodes(std::string_view text) {
    // The captured part includes the semicolon: `A&nbsp;B` becomes `A#nbsp;B` and `&#35;` becomes
    // `#35;`. An ampersand without a closing semicolon stays as it is.
    static const std::string entity = R"re(&#?([A-Za-z0-9]{1,10};))re";
    std::string out;
    size_t from = 0;
    for (auto m = RegexCache::regex(entity)->search(text); m;
         m = RegexCache::regex(entity)->search(text, from)) {
        // Copies the text between the last match and this one. A match is at least three
        // characters long, so `from` moves forward each time and the loop ends.
        out += text.substr(from, m->begin(0) - from);
        out += '#';
        out += m->str(text, 1);
        from = m->end(0);
    }
    out += text.substr(from);
    return out;
}

// The tokens of a line of blocks: split at the white space outside quotes and brackets.
std::vector<std::string> blockTokens(std::string_view line) {
    // `a["One two"] b:2` gives two tokens, as the space in the quotes does not split. Empty pieces
    // are dropped, so token() gets text with at least one character.
    std::vector<std::string> tokens;
    for (const auto& [from, to] : TopLevelLine(line).pieces(" \t"))
        if (std::string t = trim(line.substr(from, to - from)); !t.empty()) tokens.push_back(std::move(t));
    return tokens;
}

// One body read: the flowchart's node, link and style state, the grids and composite blocks.
struct BlockRead {
    // Grid 0 is the diagram's own and has no group; the grid at index k above 0 belongs to
    // groups[k - 1]. openGroup keeps this by adding one of each.
    FlowchartParseState state;
    BlockData data;
    std::vector<Group> groups;
    std::vector<size_t> open{0}; // the grids still open, innermost last
    std::unordered_set<std::string> placed;
    std::unordered_set<std::string> groupIDs;
    size_t line = 0;
    LineReports* reports = nullptr;
    int64_t anonymous = 0;

    // The reference is good only until another grid is added.
    BlockGrid& grid() { return data.grids[open.back()]; }

    Node* node(const std::string& id) {
        const auto at = state.nodeIndex.find(id);
        return at == state.nodeIndex.end() ? nullptr : &state.nodes[at->second];
    }

    // Without an id the cell is a gap, which may be repeated freely. An id seen before adds no
    // cell, so a block stays where it was first placed.
    void place(std::optional<std::string> id, int64_t width) {
        if (id && !placed.insert(*id).second) return; // a block stands in one place
        if (id && open.size() > 1) {
            // A composite block may have no node of its own, so the pointer can be null; its id is
            // still listed in the enclosing group.
            if (Node* n = node(*id)) n->groupID = grid().id;
            groups[open.back() - 1].nodeIDs.push_back(*id);
        }
        grid().cells.push_back({std::move(id), width});
    }

    void openGroup(std::string id, std::string title, int64_t width) {
        groupIDs.insert(id);
        Group group = Group::make(id, cleanLabel(withEntityCodes(title)));
        if (open.size() > 1) group.parent = grid().id;
        // Placing comes before the new grid is opened, so the composite block takes its cell in
        // the grid around it and not in itself.
        place(id, width);
        groups.push_back(std::move(group));
        data.grids.push_back({std::move(id), std::nullopt, {}});
        open.push_back(data.grids.size() - 1);
    }

    void arrow(const std::string& id, std::string_view text, std::string_view directions, int64_t width) {
        std::vector<std::string> words;
        for (std::string_view w : splitOn(directions, ",")) words.push_back(lowercased(trim(w)));
        const auto* first = std::find_if(std::begin(kArrowDirections), std::end(kArrowDirections),
                                         [&](const ArrowDirection& d) { return d.word == words[0]; });
        // An unknown direction ends the work before anything is declared, so the block is neither
        // made nor placed.
        if (first == std::end(kArrowDirections)) {
            reportUnread(reports, line, "a direction: `right`, `left`, `up`, `down`, `x` or `y`");
            return;
        }
        // Only the first direction sets the shape: `next<["Go"]>(right, down)` points right and
        // the rest is reported.
        if (words.size() > 1)
            reportNotDrawn(reports, line,
                           "the arrow `" + id + "` is drawn pointing `" + std::string(first->word) +
                               "` only");
        FlowchartParser::declareNode(id, true, state);
        if (Node* n = node(id)) {
            n->label = cleanLabel(withEntityCodes(trim(text)));
            n->shape = first->shape;
        }
        // Marks the shape as given, or parse() would turn the arrow into a rectangle at the end.
        state.shapedNodeIDs.insert(id);
        place(id, width);
    }

    void token(std::string_view token) {
        static const std::string widthRe = R"re(^(.+?):(\d{1,6})$)re";
        // «block:id», «block:id:3», «block:id["Title"]:3».
        static const std::string groupRe =
            R"re(^block(?::([^:\s\["]+)(?:\[\s*(?:"([^"]*)"|([^\]"]*))\s*\])?)?(?::(\d{1,6}))?$)re";
        static const std::string arrowRe = R"re(^([^\s<>\[\]()]+)<\[(.*)\]>\(([^()]*)\)$)re";
        // Composite blocks are tested first, since the width pattern would also match the end of
        // `block:id:3`.
        if (const auto g = RegexCache::regex(groupRe)->search(token)) {
            // The pattern allows at most six digits, so the number fits and the parse has a value.
            // The clamp turns a width of 0 into 1 and cuts a large one to the limit.
            const int64_t width =
                g->has(4) ? std::clamp<int64_t>(*parseInt64(g->str(token, 4)), 1, kMaxBlockColumns) : 1;
            const std::string title = g->has(2)   ? std::string(g->str(token, 2))
                                      : g->has(3) ? trim(g->str(token, 3))
                                                  : std::string();
            // A bare `block` gets an id such as `block 1`. An id written after `block:` cannot
            // contain a space, so the two do not clash there.
            openGroup(g->has(1) ? std::string(g->str(token, 1)) : "block " + std::to_string(++anonymous),
                      title, width);
            return;
        }
        int64_t width = 1;
        std::string_view written = token;
        // begin(2) - 1 is the colon before the digits; inside quotes or brackets it belongs to the
        // label. `db:3` gives `db` with width 3. The width has to come off first, because the
        // arrow pattern below must end in `)`.
        if (const auto w = RegexCache::regex(widthRe)->search(token);
            w && !isInsideQuotesOrBrackets(token, w->begin(2) - 1)) {
            width = std::clamp<int64_t>(*parseInt64(w->str(token, 2)), 1, kMaxBlockColumns);
            written = w->str(token, 1);
        }
        if (lowercased(written) == "space") return place(std::nullopt, width);
        if (const auto a = RegexCache::regex(arrowRe)->search(written))
            return arrow(std::string(a->str(written, 1)), a->str(written, 2), a->str(written, 3), width);
        // Bytes from 0x80 up let an id start with a letter outside ASCII. The cast matters because
        // isalnum is undefined for negative values.
        const unsigned char lead = static_cast<unsigned char>(written.front());
        if (!(std::isalnum(lead) || lead == '_' || lead >= 0x80)) {
            reportUnread(reports, line,
                         "a block such as `a`, `b[\"Label\"]` or `c:2`, or a link such as `a --> b`");
            return;
        }
        // The node is declared before place() runs, so place() can find it and write its group on
        // it.
        place(FlowchartParser::declareNode(written, true, state), width);
    }

    // A line of links: its blocks are declared as the flowchart declares them; any named there
    // first takes the next place in the grid open.
    void links(std::string_view t) {
        // Nodes from this index on are new with this line. For `a --> b` with `a` already
        // standing, only `b` gets a cell, one column wide.
        const size_t before = state.nodes.size();
        FlowchartParser::parseStatement(t, state);
        for (size_t n = before; n < state.nodes.size(); ++n)
            if (!groupIDs.contains(state.nodes[n].id)) place(state.nodes[n].id, 1);
    }

    // Has to run after each line that is read, or messages would be reported under a later line.
    // Clearing them keeps them from being reported twice.
    void flush() {
        if (state.unread) reportUnread(reports, line, *state.unread);
        for (std::string& what : state.notDrawn) reportNotDrawn(reports, line, std::move(what));
        state.unread.reset();
        state.notDrawn.clear();
    }
};

} // namespace

Diagram BlockParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::block, lines);
    BlockRead read;
    read.reports = reports;
    // grid() needs this first grid, as the stack of open grids starts with index 0.
    read.data.grids.emplace_back();
    SkippedLines skipped;
    bool headerRead = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        const std::string low = lowercased(t);
        read.line = i;
        // Only the first such line is the header. A later bare `block` goes on to token() and
        // opens a composite block.
        if (!headerRead && (low == "block" || isHeader(low, "block-beta"))) {
            headerRead = true;
            continue;
        }
        KeywordCursor cursor(t);
        std::string missing;
        std::vector<std::string> undrawn;
        if (cursor.take("columns ")) {
            const auto n = parseInt64(cursor.rest());
            if (lowercased(cursor.rest()) == "auto")
                read.grid().columns.reset();
            else if (n && *n >= 1 && *n <= kMaxBlockColumns)
                read.grid().columns = *n;
            else
                reportUnread(reports, i,
                             "a number of columns from 1 to " + std::to_string(kMaxBlockColumns) +
                                 ", or `auto`");
        } else if (low == "end") {
            // Grid 0 is never closed, so the stack does not run empty.
            if (read.open.size() > 1)
                read.open.pop_back();
            else
                reportUnread(reports, i, "a `block` for `end` to close");
        } else if (read.state.styles.readStylingLine(t, "class", nullptr, &missing, &undrawn)) {
            if (!missing.empty()) reportUnread(reports, i, missing);
            for (std::string& what : undrawn) reportNotDrawn(reports, i, std::move(what));
        } else if (FlowchartParser::findEdgeOperator(t)) {
            read.links(t);
        } else {
            // Past the node limit the diagram is refused: reading on would only cost time.
            for (const std::string& token : blockTokens(t)) {
                // Stops only once the count has gone past the limit, so a diagram that is too
                // large does not look like one that just fits.
                if (read.state.nodes.size() > kMaxDiagramNodes) break;
                read.token(token);
            }
        }
        read.flush();
    }
    // A group named in a link is the group, not a block of its own.
    std::erase_if(read.state.nodes, [&](const Node& n) { return read.groupIDs.contains(n.id); });
    // Erasing nodes has shifted the others, so the node index no longer fits and node() must not
    // be used from here on.
    for (Node& n : read.state.nodes)
        if (!read.state.shapedNodeIDs.contains(n.id)) n.shape = NodeShape::rectangle;
    read.state.styles.apply(read.state.nodes);
    // A composite block takes the styles and classes written for its id, as a block does.
    for (Group& g : read.groups)
        if (read.state.styles.own.contains(g.id) || read.state.styles.classOf.contains(g.id))
            g.style = read.state.styles.styleOf(g.id);
    // Groups and grids move over in the order they were built, so the grid after the first still
    // pairs with the first group.
    diagram.nodes = std::move(read.state.nodes);
    diagram.edges = std::move(read.state.edges);
    diagram.groups = std::move(read.groups);
    diagram.block = std::move(read.data);
    return diagram;
}

} // namespace tarlo
