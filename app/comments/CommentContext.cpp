/*
 * Turns comments into plain-text lines that say where each one points. contextText walks the
 * comments by number and gets each line from contextLine, which calls locateComment. That tries
 * the quoted text first, then the lost states, then the element the comment was placed on, and
 * falls back to locateTarget, which looks at what lies under the pin. The result travels as a
 * LocatedTarget, whose missing line or empty label simply drops out of the finished text. Block
 * offsets from the store index the blocks passed in, so both must describe the same document.
 */
#include "app/comments/CommentContext.h"

#include "app/comments/CommentSidecar.h"
#include "app/comments/Overloaded.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/records/LayoutConfig.h"
#include "engine/text/Text.h"

#include <unicode/uchar.h>

namespace tarlo {

namespace {

// Counted in graphemes, not bytes, so an accented letter or a joined emoji counts once and is
// never cut in half.
constexpr size_t kQuoteLength = 60;

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

std::string shortQuote(std::string_view quote) {
    std::string collapsed;
    bool pendingSpace = false;
    for (char32_t c : toUtf32(quote)) {
        if (u_isUWhiteSpace(UChar32(c))) {
            // The space is only noted here and written before the next visible character, so
            // leading and trailing whitespace vanish: "  a \n b " gives "a b".
            pendingSpace = !collapsed.empty();
            continue;
        }
        if (pendingSpace) collapsed += ' ';
        pendingSpace = false;
        collapsed += toUtf8(c);
    }
    // Measured after collapsing. Exactly 60 graphemes come back whole; 61 become the first 60 plus
    // the ellipsis.
    if (graphemeCount(collapsed) <= kQuoteLength) return collapsed;
    return std::string(graphemePrefix(collapsed, kQuoteLength)) + "…";
}

std::string describeSourceTarget(const SourceTarget& target, const LaidOutDiagram& laidOut,
                                 const Diagram& diagram) {
    // Each kind of target needs its own lambda here; a kind without one does not compile.
    return std::visit(
        Overloaded{
            [&](const SourceTarget::Node& n) {
                // The id stands in until the layout supplies a label, so a node that isn't found,
                // or whose label equals its id, reads [A] and others read [A "Start"].
                std::string label = n.id;
                for (const LaidOutNode& node : laidOut.nodes)
                    if (node.node.id == n.id) {
                        label = node.node.label;
                        break;
                    }
                return label == n.id ? "[" + n.id + "]" : "[" + n.id + " " + inQuotes(label) + "]";
            },
            [](const SourceTarget::Edge& e) { return "[" + e.from + "->" + e.to + "]"; },
            [](const SourceTarget::Group& g) { return "[group " + g.id + "]"; },
            [](const SourceTarget::Note&) { return std::string("[note]"); },
            [](const SourceTarget::GanttTask& t) { return "[task " + inQuotes(t.title) + "]"; },
            [&](const SourceTarget::TableRow& r) {
                // Rows are named by their first cell. Without a table, with an index out of range
                // or with an empty first cell, the number is used instead, counted from 1: index 2
                // gives [row 3].
                if (diagram.table && r.index >= 0 && size_t(r.index) < diagram.table->rows.size()) {
                    const auto& row = diagram.table->rows[size_t(r.index)];
                    if (!row.empty() && !row[0].empty()) return "[row " + inQuotes(row[0]) + "]";
                }
                return "[row " + std::to_string(r.index + 1) + "]";
            },
            [](const SourceTarget::TimelinePeriod& p) { return "[period " + inQuotes(p.label) + "]"; },
            [](const SourceTarget::JourneyStep& s) { return "[step " + inQuotes(s.label) + "]"; },
            [](const SourceTarget::SequenceFrame& f) {
                return f.label && !f.label->empty() ? "[" + f.keyword + " " + inQuotes(*f.label) + "]"
                                                    : "[" + f.keyword + "]";
            },
            [](const SourceTarget::PhaseBand& b) { return "[phase " + inQuotes(b.label) + "]"; },
            [&](const SourceTarget::WholeDiagram&) {
                return "[" + std::string(rawValue(diagram.kind)) + "]";
            },
        },
        target.value);
}

LocatedTarget locateTarget(const CommentStore& store, const std::vector<DocBlock>& blocks, QPointF point,
                           const TextMeasuring* measurer) {
    std::optional<int64_t> offset = store.cardOffset(point);
    // No card under the point, or an offset outside the blocks, gives neither line nor label.
    if (!offset || *offset < 0 || size_t(*offset) >= blocks.size()) return {};
    const DocBlock& block = blocks[size_t(*offset)];
    // Lines count from 1; zero or less is taken as no line.
    auto lineOf = [](int64_t line) { return line >= 1 ? std::optional<int64_t>(line) : std::nullopt; };
    if (const DocBlock::Prose* prose = block.prose())
        return {lineOf(prose->line),
                startsWith(trimWithLineBreaks(prose->text), "```") ? "[code]" : "[prose]"};
    if (const DocBlock::Image* image = block.image()) return {lineOf(image->line), "[image]"};
    // Whatever is neither prose nor image is taken to be a diagram, so a new kind of block needs
    // its branch above this.
    const Diagram& diagram = *block.diagram();
    if (auto frame = store.frames().find(*offset); frame != store.frames().end()) {
        // A layout with the built-in constants (the cards' tuned ones may differ per user), made
        // once per diagram by the store, not once per comment.
        std::optional<LaidOutDiagram> own;
        // Held here so that the reference below stays valid until the return.
        if (measurer) own = DiagramLayout::layout(diagram, LayoutConfig::defaults(), *measurer);
        const LaidOutDiagram& laidOut = own ? *own : store.layoutOf(diagram);
        // The drawing may be scaled to fit (the column): its own units are the layout's.
        double scale = store.cardScale(*offset);
        // From canvas to layout units: with the frame's left at 50 and a scale of 0.5, x = 250
        // becomes 400.
        Point local{(point.x() - frame->second.left()) / scale, (point.y() - frame->second.top()) / scale};
        // Asked before the general hit test; a column header gets its own label but the line of
        // the whole diagram.
        if (std::optional<std::string> column = tableHeaderAt(laidOut, local))
            return {store.sourceLineOf(SourceTarget{SourceTarget::WholeDiagram{}}, diagram),
                    "[column " + inQuotes(*column) + "]"};
        if (std::optional<SourceTarget> hit = Tarlo::hitTest(laidOut, local))
            return {store.sourceLineOf(*hit, diagram), describeSourceTarget(*hit, laidOut, diagram)};
    }
    // Reached when the diagram has no frame or the point hits nothing in it.
    return {store.sourceLineOf(SourceTarget{SourceTarget::WholeDiagram{}}, diagram),
            "[" + std::string(rawValue(diagram.kind)) + "]"};
}

LocatedTarget locateComment(const CommentStore& store, const Comment& comment,
                            const std::vector<DocBlock>& blocks, const TextMeasuring* measurer) {
    if (comment.anchor) {
        std::string q = inQuotes(shortQuote(comment.anchor->quote));
        auto it = store.resolutions().find(comment.id);
        // Without a resolution both flags stay false and the label says orphaned; ambiguous wins
        // if both are set. In all three cases the line is that of whatever lies under the pin, not
        // the quote's.
        bool ambiguous = false, changed = false;
        if (it != store.resolutions().end()) {
            if (const auto* resolved = it->second.resolved())
                return {resolved->sourceLines.first, "[prose " + q + "]"};
            ambiguous = it->second.orphaned()->ambiguous;
            changed = it->second.orphaned()->changed;
        }
        // Ambiguous: the quote stands in several places alike; none is named. Changed: its own
        // occurrence is gone, and a look-alike is not it.
        return {locateTarget(store, blocks, comment.point, measurer).line,
                (ambiguous ? "[prose ambiguous "
                 : changed ? "[quoted text changed: "
                           : "[prose orphaned ") +
                    q + "]"};
    }
    if (comment.isAmbiguous()) return {std::nullopt, "[block ambiguous: identical copies]"};
    if (comment.isDetached()) return {std::nullopt, "[block removed]"};
    // The block is still there, only its element is gone, so the diagram's line can be given. This
    // branch relies on lostElement implying that the block and the placed element are set.
    if (comment.lostElement()) {
        int64_t offset = comment.block->blockOffset;
        std::optional<int64_t> line;
        // An offset past the end, or a block that is no longer a diagram, leaves out the line but
        // keeps the label.
        if (offset < int64_t(blocks.size()))
            if (const Diagram* d = blocks[size_t(offset)].diagram())
                line = store.sourceLineOf(SourceTarget{SourceTarget::WholeDiagram{}}, *d);
        std::string was = comment.placedOn->element->label;
        // The stored label may carry its own brackets; they come off so that [A "Start"] reads
        // [element removed: A "Start"].
        if (was.size() >= 2 && was.front() == '[' && was.back() == ']') was = was.substr(1, was.size() - 2);
        // Ambiguous: two siblings look alike now; neither is named.
        return {line, (comment.placedOn->elementAmbiguous ? "[element ambiguous: " : "[element removed: ") +
                          was + "]"};
    }
    // Found by element rather than by point, so the pin's position plays no part.
    if (std::optional<PlacedElement> placed = store.placedElement(comment))
        return {store.sourceLineOf(placed->target, *placed->diagram),
                describeSourceTarget(placed->target, *placed->laidOut, *placed->diagram)};
    // For a comment on a block, the point is worked out again from its place within that block;
    // the stored point serves only if that fails.
    QPointF pin = comment.point;
    if (comment.block)
        if (auto anchored = store.anchoredPoint(comment.block->blockOffset, comment.block->unitPoint))
            pin = *anchored;
    // Dropped on the bare canvas: on no card, so named after none (the nearest is often the title).
    // The column's cards stand elsewhere than the canvas's: a canvas point says nothing there.
    if (!comment.block && (store.framesOfColumn() || (!store.frames().empty() && !store.cardContaining(pin))))
        return {};
    return locateTarget(store, blocks, pin, measurer);
}

std::string contextLine(const CommentStore& store, const Comment& comment,
                        const std::vector<DocBlock>& blocks, const std::string& fileName,
                        const TextMeasuring* measurer) {
    // Placed on a document that shares this one's sidecar: its blocks and text are not these.
    if (!store.placedHere(comment)) return comment.placedOn->document + " [other document]";
    return contextLine(fileName, locateComment(store, comment, blocks, measurer));
}

std::string contextLine(const std::string& fileName, const LocatedTarget& target) {
    // A lost block is named without a line: the line it had is gone.
    return (target.line ? fileName + ":" + std::to_string(*target.line) : fileName) +
           (target.label.empty() ? "" : " " + target.label);
}

std::string contextText(const CommentStore& store, const std::vector<DocBlock>& blocks,
                        const std::string& fileName, const TextMeasuring* measurer) {
    std::vector<Comment> comments = store.comments();
    // Sorts the local vector, leaving the store's order alone.
    sortByNumber(comments);
    std::string text;
    for (const Comment& c : comments) {
        if (!store.shown(c)) continue; // resolved, while those are hidden
        // Written before every shown comment but the first, so hidden ones leave no blank lines
        // and the text has no trailing line feed.
        if (!text.empty()) text += '\n';
        std::string number = "#" + std::to_string(c.number);
        // The comment's own author and time, as each reply's.
        std::string by = c.author.empty() ? "" : " by " + c.author;
        // The time follows the author after a comma, or stands alone after "at": (#3 by Ann,
        // <time>) or (#3 at <time>).
        std::string at = c.time.empty() ? "" : (by.empty() ? " at " : ", ") + c.time;
        text += contextLine(store, c, blocks, fileName, measurer) + " (" + number + by + at +
                (c.resolved ? ", resolved" : "") + ") :: " + trimWithLineBreaks(c.text);
        // Replies follow their comment, indented, each with who wrote it and when.
        for (const CommentReply& r : c.replies) {
            // A reply has no number of its own and is listed under its comment's, as in "#3 reply
            // by Ann".
            std::string by = r.author.empty() ? "" : " by " + r.author;
            std::string at = r.time.empty() ? "" : (by.empty() ? " at " : ", ") + r.time;
            text += "\n  (" + number + " reply" + by + at + ") :: " + trimWithLineBreaks(r.text);
        }
    }
    return text;
}

} // namespace tarlo
