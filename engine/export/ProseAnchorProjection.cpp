/*
 * Turns Markdown into the plain text a reader sees, while keeping track of which source lines each
 * stretch came from. A cmark tree is walked once, and each run of visible text goes to a callback
 * together with its stack of enclosing blocks. The projection appends those runs to one string,
 * noting byte ranges for segments and blocks, and converts them to grapheme offsets only when the
 * string is complete. Input that cannot be parsed is projected as its own raw text, line by line.
 * Looking up source lines later needs only the stored segments, not the tree.
 */
#include "engine/export/ProseAnchorProjection.h"
#include "engine/export/ProseHtml.h"
#include "engine/export/ProseWalk.h"

#include "engine/text/Text.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace tarlo {

namespace {

// A stretch of rendered bytes before it is counted in characters.
struct Piece {
    size_t begin = 0;
    size_t end = 0;
    // Empty for text that stands on no source line of its own, such as the newline put between two
    // blocks.
    std::optional<LineRange> lines{};
};

// Character offsets of byte offsets: a start inside a cluster counts from that cluster, an end
// inside one runs to its end.
struct ByteToChar {
    // Sorted byte offsets of the cluster boundaries. The first must be 0, or start() would give -1
    // for the first byte.
    std::vector<size_t> bounds;
    // With bounds 0, 1, 3, 4, byte 2 lies inside the second cluster: start(2) gives 1 and end(2)
    // gives 2, so the range covers the whole cluster.
    int64_t start(size_t byte) const {
        return static_cast<int64_t>(std::upper_bound(bounds.begin(), bounds.end(), byte) - bounds.begin()) -
               1;
    }
    int64_t end(size_t byte) const {
        return static_cast<int64_t>(std::lower_bound(bounds.begin(), bounds.end(), byte) - bounds.begin());
    }
};

// Boundaries are taken over the whole text, since a cluster can span two pieces: a letter in one
// run and its combining accent in the next are one character, and both segments then include it.
ProseRenderedProjection fromPieces(std::string text, const std::vector<Piece>& pieces,
                                   const std::vector<std::pair<size_t, size_t>>& blocks) {
    ProseRenderedProjection out;
    ByteToChar map{graphemeBoundaries(text)};
    out.segments.reserve(pieces.size());
    for (const Piece& p : pieces) out.segments.push_back({{map.start(p.begin), map.end(p.end)}, p.lines});
    out.blocks.reserve(blocks.size());
    for (auto [begin, end] : blocks) out.blocks.push_back({map.start(begin), map.end(end)});
    // Moved last, because the boundaries above are computed from the text.
    out.text = std::move(text);
    return out;
}

bool isBlock(cmark_node* node) {
    return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
}

std::optional<LineRange> linesOf(cmark_node* node) {
    int first = cmark_node_get_start_line(node);
    // A start line of 0 means cmark recorded no position for the node.
    if (first <= 0) return std::nullopt;
    int last = std::max(first, cmark_node_get_end_line(node));
    return LineRange{first, last};
}

// The lines of a code block's content (a fenced block's fences excluded).
std::optional<LineRange> codeLines(cmark_node* node) {
    std::optional<LineRange> lines = linesOf(node);
    int length = 0, offset = 0;
    char fence = 0;
    if (lines && cmark_node_get_fenced(node, &length, &offset, &fence) && lines->last - lines->first >= 2)
        return LineRange{lines->first + 1, lines->last - 1};
    return lines;
}

} // namespace

ProseRenderedProjection ProseRenderedProjection::plain(std::string_view text) {
    std::vector<Piece> pieces;
    int64_t line = 1;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') continue;
        pieces.push_back({start, i, LineRange{line, line}});
        if (i < text.size()) pieces.push_back({i, i + 1, LineRange{line, line}});
        start = i + 1;
        ++line;
    }
    return fromPieces(std::string(text), pieces, {{0, text.size()}});
}

ProseRenderedProjection ProseRenderedProjection::render(std::string_view markdown) {
    std::string text;
    std::vector<Piece> runs;
    std::vector<std::pair<size_t, size_t>> blocks; // byte ranges
    // Compared by address only, which is sound because the tree stays alive for the whole walk.
    cmark_node* lastBlock = nullptr; // innermost block of the last run: it fixes the whole block list
    cmark_node* lastStyle = nullptr; // innermost element of the last run: equal means same attributes

    bool parsed = walkProse(markdown, [&](const ProseWalkRun& r) {
        cmark_node* block = r.blocks.back();
        if (lastBlock && block != lastBlock) {
            // The old block is closed before the separator is added, so the newline belongs to no
            // block and its segment has no lines.
            blocks.back().second = text.size();
            runs.push_back({text.size(), text.size() + 1, std::nullopt});
            text += '\n';
        } else if (lastBlock && r.style == lastStyle && !runs.empty()) {
            Piece& run = runs.back();
            text += r.chars;
            run.end = text.size();
            if (r.lines)
                run.lines = run.lines ? LineRange{std::min(run.lines->first, r.lines->first),
                                                  std::max(run.lines->last, r.lines->last)}
                                      : r.lines;
            return;
        }
        // Opened with an empty range; the end is filled in when the next block starts or after the
        // walk.
        if (block != lastBlock) blocks.emplace_back(text.size(), text.size());
        runs.push_back({text.size(), text.size() + r.chars.size(), r.lines});
        text += r.chars;
        lastBlock = block;
        lastStyle = r.style;
    });
    // A failed walk returns before its first visit, so nothing collected is lost here.
    if (!parsed) return plain(markdown);
    if (!blocks.empty()) blocks.back().second = text.size();
    return fromPieces(std::move(text), runs, blocks);
}

void attachProseExtensions(cmark_parser* parser) {
    // cmark's extension registry is global to the process, so it is filled once even when several
    // threads parse.
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"})
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, ext);
}

// Returns false, without any visit, when the text is not valid UTF-8 or no tree can be built. The
// tree is freed on return, so a visitor must not keep node pointers after the walk.
bool walkProse(std::string_view markdown, const std::function<void(const ProseWalkRun&)>& visit) {
    if (!isValidUtf8(markdown)) return false;
    using Parser = std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)>;
    using Node = std::unique_ptr<cmark_node, decltype(&cmark_node_free)>;
    Parser parser(cmark_parser_new(CMARK_OPT_SOURCEPOS), &cmark_parser_free);
    if (!parser) return false;
    attachProseExtensions(parser.get());
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    Node root(cmark_parser_finish(parser.get()), &cmark_node_free);
    if (!root) return false;

    auto take = [&](std::string_view chars, const std::vector<cmark_node*>& blocks, cmark_node* node,
                    cmark_node* style, std::optional<LineRange> lines) {
        // Empty text is never visited, so an empty code block adds neither a block nor a separator
        // to the projection.
        if (chars.empty()) return;
        visit(ProseWalkRun{chars, blocks, node, style, lines});
    };

    // The iterator walks without recursion, so deep nesting cannot exhaust the stack.
    std::vector<cmark_node*> blocks;
    cmark_iter* iter = cmark_iter_new(root.get());
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter);
        if (isBlock(node)) {
            // Only blocks with children are pushed. An empty one still gets an exit event, hence
            // the check that the node is on top before popping.
            if (ev == CMARK_EVENT_ENTER && cmark_node_first_child(node))
                blocks.push_back(node);
            else if (ev == CMARK_EVENT_EXIT && !blocks.empty() && blocks.back() == node)
                blocks.pop_back();
            if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK) {
                // Raw HTML shows as the text a browser would show of it.
                std::string text = htmlText(cmark_node_get_literal(node) ? cmark_node_get_literal(node) : "");
                // cmark gives leaf blocks no exit event, so the node is pushed and popped around
                // its single run.
                blocks.push_back(node);
                take(text, blocks, node, node, linesOf(node));
                blocks.pop_back();
            }
            if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK) {
                std::string_view code = cmark_node_get_literal(node) ? cmark_node_get_literal(node) : "";
                // cmark ends a code literal with a newline; keeping it would show an empty line
                // after the code.
                if (!code.empty() && code.back() == '\n') code.remove_suffix(1);
                blocks.push_back(node);
                take(code, blocks, node, node, codeLines(node));
                blocks.pop_back();
            }
            continue;
        }
        if (ev != CMARK_EVENT_ENTER || blocks.empty()) continue;
        cmark_node* parent = cmark_node_parent(node);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT: {
            const char* literal = cmark_node_get_literal(node);
            // The parent is the style, so "a *b* c" gives three runs: plain, emphasised, plain.
            take(literal ? literal : "", blocks, node, parent, linesOf(node));
            break;
        }
        case CMARK_NODE_CODE: {
            const char* literal = cmark_node_get_literal(node);
            // A code span is its own style, which keeps it from merging with the text beside it
            // under the same parent.
            take(literal ? literal : "", blocks, node, node, linesOf(node));
            break;
        }
        case CMARK_NODE_SOFTBREAK: take(" ", blocks, node, parent, std::nullopt); break;
        case CMARK_NODE_LINEBREAK: take("\n", blocks, node, parent, std::nullopt); break;
        case CMARK_NODE_HTML_INLINE: {
            // A "<br>" breaks the line; other tags show only the text between them.
            const char* literal = cmark_node_get_literal(node);
            if (literal && isLineBreakTag(literal)) take("\n", blocks, node, parent, std::nullopt);
            break;
        }
        default: break; // containers render no characters of their own
        }
    }
    cmark_iter_free(iter);
    return true;
}

std::optional<bool> proseTaskChecked(cmark_node* item) {
    if (!item || cmark_node_get_type(item) != CMARK_NODE_ITEM) return std::nullopt;
    const char* type = cmark_node_get_type_string(item);
    // A task item has the ordinary item type and differs only in its type string. No value means
    // not a task, while false means an unticked one.
    if (!type || std::string_view(type) != "tasklist") return std::nullopt;
    return cmark_gfm_extensions_get_tasklist_item_checked(item);
}

LineRange ProseRenderedProjection::sourceLines(CharRange r) const {
    std::optional<LineRange> out;
    for (const Segment& s : segments) {
        if (!s.lines) continue;
        int64_t g = s.range.lower, h = s.range.upper;
        bool touches = r.lower < r.upper ? (g != h && g < r.upper && r.lower < h)
                                         : (r.lower == h || (g <= r.lower && r.lower < h));
        if (!touches) continue;
        out = out ? LineRange{std::min(out->first, s.lines->first), std::max(out->last, s.lines->last)}
                  : *s.lines;
    }
    return out.value_or(LineRange{1, 1});
}

} // namespace tarlo
