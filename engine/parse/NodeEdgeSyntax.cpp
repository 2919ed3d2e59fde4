/*
 * Turns the text of nodes, links and style lists into ids, labels, shapes and styles, and finds
 * tokens in a statement without being misled by quotes or brackets. A node token loses its outer
 * semicolons and class suffix first, is then tried as a property form, next against the bracket
 * shapes in a fixed order, and is otherwise a bare name. Inline link labels are rewritten to the
 * piped form, so a link reader has one form to handle. Searches step through characters with
 * CharIndex, but the ranges they return are byte offsets into the text passed in. Nothing here
 * keeps parsing state between calls.
 */
#include "engine/parse/NodeEdgeSyntax.h"

#include "engine/model/DocBlock.h"
#include "engine/parse/CharIndex.h"
#include "engine/text/CharacterClass.h"
#include "engine/text/RegexCache.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <array>

namespace tarlo {

namespace {

// Order decides the reading, since parseNodeShapeAndLabel takes the first shape whose closer ends
// the token and whose opener occurs in it. Longer brackets stand before the shorter ones they
// contain: with rounded ahead of circle, «A((x))» would become a rounded box labelled «(x)». The
// asymmetric shape is last because it shares «]» with the rectangle: tried earlier, it would cut
// «A[a>b]» at the «>» and give the id «A[a».
constexpr std::array<NodeShape, 14> kRecognitionOrder = {
    NodeShape::doubleCircle, NodeShape::stadium,      NodeShape::subroutine,    NodeShape::cylinder,
    NodeShape::circle,       NodeShape::hexagon,      NodeShape::parallelogram, NodeShape::parallelogramAlt,
    NodeShape::trapezoid,    NodeShape::trapezoidAlt, NodeShape::rectangle,     NodeShape::rounded,
    NodeShape::diamond,      NodeShape::asymmetric,
};

// Index of the first character at or after k that reads token; count() when there is none.
size_t findFrom(const CharIndex& chars, size_t k, std::string_view token, size_t tokenChars) {
    for (; k < chars.count(); ++k)
        if (chars.matches(k, token, tokenChars)) return k;
    return chars.count();
}

bool isClassNameCharacter(std::string_view ch) {
    if (ch == "_" || ch == "-") return true;
    // Only the first code point decides, so marks that follow it within the same character are not
    // tested.
    const std::u32string cps = toUtf32(ch);
    if (cps.empty()) return false;
    return isLetterOrNumber(cps.front());
}

// The run of spaces and tabs at the end of s.
std::string_view trailingSpacesAndTabs(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    // A view into s, valid only as long as the text behind s.
    return s.substr(n);
}

// Appends piece to out and carries the quote and bracket state over it.
void appendScanned(std::string& out, NestingState& state, std::string_view piece) {
    const CharIndex chars(piece);
    for (size_t k = 0; k < chars.count(); ++k) state.step(chars, k);
    out.append(piece);
}

// One inline-label pass: every match outside quotes and brackets becomes head + label + "|".
// The inside test looks at the text as rewritten so far; carrying its state along the output
// keeps a long line linear instead of rescanning it from the start for every match. Every match
// ends with the literal close, so the search stops at its last occurrence: an opening with no
// close after it would otherwise be tried against the whole rest of a long line.
std::string rewriteInlineLabels(std::string_view text, std::string_view pattern, std::string_view close,
                                std::string_view head) {
    const size_t lastClose = text.rfind(close);
    // Without a closing token no match is possible, so the text goes back unchanged and the regex
    // is never fetched.
    if (lastClose == std::string_view::npos) return std::string(text);
    // A prefix of text, so match offsets found in it are equally valid in text itself.
    const std::string_view searched = text.substr(0, lastClose + close.size());
    const RegexPtr re = RegexCache::regex(pattern);
    if (!re) return std::string(text);
    std::string out;
    out.reserve(text.size());
    NestingState state;
    size_t pos = 0;
    while (pos < text.size()) {
        const auto m = pos < searched.size() ? re->search(searched, pos) : std::nullopt;
        // Group 1 is the label and must have taken part. An empty match would leave pos where it
        // is and loop forever, so it ends the pass too.
        if (!m || !m->has(1) || m->end(0) <= m->begin(0)) break;
        // The text before the match has to be scanned first: the test below asks whether the match
        // begins inside a quote or bracket opened earlier.
        appendScanned(out, state, text.substr(pos, m->begin(0) - pos));
        if (!state.topLevel()) {
            // Inside quotes or brackets the whole match is copied as written, so an arrow in a
            // label such as «A["x -- y --> z"]» stays text.
            appendScanned(out, state, m->str(text, 0));
        } else {
            std::string replacement(head);
            replacement += m->str(text, 1);
            replacement += '|';
            appendScanned(out, state, replacement);
        }
        // Matches never overlap, and what was just written is not searched again in this pass.
        pos = m->end(0);
    }
    // The tail needs no scanning, as no later match will ask for the state.
    if (pos < text.size()) out.append(text.substr(pos));
    return out;
}

// The shape names of the «id@{ shape: ..., label: "..." }» form and their aliases, lower-cased.
constexpr std::pair<std::string_view, NodeShape> kShapeNames[] = {
    {"rect", NodeShape::rectangle},
    {"rectangle", NodeShape::rectangle},
    {"proc", NodeShape::rectangle},
    {"process", NodeShape::rectangle},
    {"squarerect", NodeShape::rectangle},
    {"rounded", NodeShape::rounded},
    {"event", NodeShape::rounded},
    {"roundedrect", NodeShape::rounded},
    {"stadium", NodeShape::stadium},
    {"pill", NodeShape::stadium},
    {"terminal", NodeShape::stadium},
    {"fr-rect", NodeShape::subroutine},
    {"subproc", NodeShape::subroutine},
    {"subprocess", NodeShape::subroutine},
    {"subroutine", NodeShape::subroutine},
    {"framed-rectangle", NodeShape::subroutine},
    {"cyl", NodeShape::cylinder},
    {"cylinder", NodeShape::cylinder},
    {"db", NodeShape::cylinder},
    {"database", NodeShape::cylinder},
    {"circle", NodeShape::circle},
    {"circ", NodeShape::circle},
    {"diam", NodeShape::diamond},
    {"diamond", NodeShape::diamond},
    {"decision", NodeShape::diamond},
    {"question", NodeShape::diamond},
    {"hex", NodeShape::hexagon},
    {"hexagon", NodeShape::hexagon},
    {"prepare", NodeShape::hexagon},
    {"lean-r", NodeShape::parallelogram},
    {"lean-right", NodeShape::parallelogram},
    {"in-out", NodeShape::parallelogram},
    {"lean_right", NodeShape::parallelogram},
    {"lean-l", NodeShape::parallelogramAlt},
    {"lean-left", NodeShape::parallelogramAlt},
    {"out-in", NodeShape::parallelogramAlt},
    {"lean_left", NodeShape::parallelogramAlt},
    {"trap-b", NodeShape::trapezoid},
    {"trapezoid", NodeShape::trapezoid},
    {"trapezoid-bottom", NodeShape::trapezoid},
    {"priority", NodeShape::trapezoid},
    {"trap-t", NodeShape::trapezoidAlt},
    {"trapezoid-top", NodeShape::trapezoidAlt},
    {"inv-trapezoid", NodeShape::trapezoidAlt},
    {"manual", NodeShape::trapezoidAlt},
    {"inv_trapezoid", NodeShape::trapezoidAlt},
    {"dbl-circ", NodeShape::doubleCircle},
    {"double-circle", NodeShape::doubleCircle},
    {"doublecircle", NodeShape::doubleCircle},
    {"odd", NodeShape::asymmetric},
    {"rect_left_inv_arrow", NodeShape::asymmetric},
    {"text", NodeShape::textBlock},
    {"notch-rect", NodeShape::notchedRectangle},
    {"notched-rectangle", NodeShape::notchedRectangle},
    {"card", NodeShape::notchedRectangle},
    {"lin-rect", NodeShape::linedRectangle},
    {"lined-rectangle", NodeShape::linedRectangle},
    {"lin-proc", NodeShape::linedRectangle},
    {"lined-process", NodeShape::linedRectangle},
    {"shaded-process", NodeShape::linedRectangle},
    {"sm-circ", NodeShape::smallCircle},
    {"small-circle", NodeShape::smallCircle},
    {"start", NodeShape::smallCircle},
    {"fr-circ", NodeShape::end},
    {"framed-circle", NodeShape::end},
    {"stop", NodeShape::end},
    {"f-circ", NodeShape::start},
    {"filled-circle", NodeShape::start},
    {"junction", NodeShape::start},
    {"fork", NodeShape::bar},
    {"join", NodeShape::bar},
    {"hourglass", NodeShape::hourglass},
    {"collate", NodeShape::hourglass},
    {"brace", NodeShape::braceLeft},
    {"brace-l", NodeShape::braceLeft},
    {"comment", NodeShape::braceLeft},
    {"brace-r", NodeShape::braceRight},
    {"braces", NodeShape::braces},
    {"bolt", NodeShape::bolt},
    {"com-link", NodeShape::bolt},
    {"lightning-bolt", NodeShape::bolt},
    {"doc", NodeShape::document},
    {"document", NodeShape::document},
    {"delay", NodeShape::delay},
    {"half-rounded-rectangle", NodeShape::delay},
    {"h-cyl", NodeShape::horizontalCylinder},
    {"das", NodeShape::horizontalCylinder},
    {"horizontal-cylinder", NodeShape::horizontalCylinder},
    {"lin-cyl", NodeShape::linedCylinder},
    {"disk", NodeShape::linedCylinder},
    {"lined-cylinder", NodeShape::linedCylinder},
    {"curv-trap", NodeShape::curvedTrapezoid},
    {"curved-trapezoid", NodeShape::curvedTrapezoid},
    {"display", NodeShape::curvedTrapezoid},
    {"div-rect", NodeShape::dividedRectangle},
    {"div-proc", NodeShape::dividedRectangle},
    {"divided-rectangle", NodeShape::dividedRectangle},
    {"divided-process", NodeShape::dividedRectangle},
    {"tri", NodeShape::triangle},
    {"extract", NodeShape::triangle},
    {"triangle", NodeShape::triangle},
    {"win-pane", NodeShape::windowPane},
    {"internal-storage", NodeShape::windowPane},
    {"window-pane", NodeShape::windowPane},
    {"lin-doc", NodeShape::linedDocument},
    {"lined-document", NodeShape::linedDocument},
    {"notch-pent", NodeShape::notchedPentagon},
    {"loop-limit", NodeShape::notchedPentagon},
    {"notched-pentagon", NodeShape::notchedPentagon},
    {"flip-tri", NodeShape::flippedTriangle},
    {"manual-file", NodeShape::flippedTriangle},
    {"flipped-triangle", NodeShape::flippedTriangle},
    {"sl-rect", NodeShape::slopedRectangle},
    {"manual-input", NodeShape::slopedRectangle},
    {"sloped-rectangle", NodeShape::slopedRectangle},
    {"docs", NodeShape::stackedDocument},
    {"documents", NodeShape::stackedDocument},
    {"st-doc", NodeShape::stackedDocument},
    {"stacked-document", NodeShape::stackedDocument},
    {"st-rect", NodeShape::stackedRectangle},
    {"procs", NodeShape::stackedRectangle},
    {"processes", NodeShape::stackedRectangle},
    {"stacked-rectangle", NodeShape::stackedRectangle},
    {"flag", NodeShape::flag},
    {"paper-tape", NodeShape::flag},
    {"bow-rect", NodeShape::bowTieRectangle},
    {"stored-data", NodeShape::bowTieRectangle},
    {"bow-tie-rectangle", NodeShape::bowTieRectangle},
    {"cross-circ", NodeShape::crossedCircle},
    {"summary", NodeShape::crossedCircle},
    {"crossed-circle", NodeShape::crossedCircle},
    {"tag-doc", NodeShape::taggedDocument},
    {"tagged-document", NodeShape::taggedDocument},
    {"tag-rect", NodeShape::taggedRectangle},
    {"tag-proc", NodeShape::taggedRectangle},
    {"tagged-rectangle", NodeShape::taggedRectangle},
    {"tagged-process", NodeShape::taggedRectangle},
    {"datastore", NodeShape::datastore},
    {"data-store", NodeShape::datastore},
};

// «'x'», «"x"» and «x» all give the text x.
std::string propertyText(std::string_view value) {
    const std::string t = trim(value);
    // Only single quotes come off here. Double quotes stay for the callers: unquote removes them,
    // while parseBracketLabel needs the opening one to recognise a quoted label and its backticks.
    // The size test keeps a lone quote from counting as both ends.
    if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') return t.substr(1, t.size() - 2);
    return t;
}

// Reads «id@{ shape: diam, label: "Ok?" }»: the shape (a plain box when the name is unknown) and
// the label. An icon is drawn as its name; an image is never fetched and leaves only the label.
std::optional<NodeSpec> readPropertyNode(std::string_view token) {
    const auto at = topLevelRange("@{", token);
    // With «}» as the last character, the opener's «{» must lie before it, so the body length
    // computed below cannot wrap around.
    if (!at || token.empty() || token.back() != '}') return std::nullopt;
    NodeSpec spec;
    spec.id = trim(token.substr(0, at->start));
    // A form without an id is refused here, and the caller goes on to try the bracket shapes.
    if (spec.id.empty()) return std::nullopt;
    spec.shape = NodeShape::rectangle;
    // Set even when no shape is given, so MindMapParser::ensureNode lets this form replace the
    // label and shape of a topic that already exists.
    spec.hasExplicitShape = true;
    std::string icon, form;
    bool iconOnTop = false;
    // propertyList has lower-cased the keys, so plain comparison is enough. When a key is repeated
    // the later value wins, and keys not tested below are passed over without a note.
    for (const auto& [key, value] : propertyList(token.substr(at->end, token.size() - 1 - at->end))) {
        if (key == "shape") {
            // Table rows are lower-case and matched whole, so the name is unquoted and lowered
            // first.
            const std::string name = lowercased(unquote(propertyText(value)));
            const auto* known = std::find_if(std::begin(kShapeNames), std::end(kShapeNames),
                                             [&](const auto& row) { return row.first == name; });
            if (known != std::end(kShapeNames))
                spec.shape = known->second;
            else
                spec.notDrawn.push_back("the shape `" + name +
                                        "` is not one Tarlo knows; the node is drawn as a box");
        } else if (key == "label") {
            // The added «}» serves as the closing bracket that parseBracketLabel cuts at. It cuts
            // at the last one, so an unquoted value «a}b» survives whole; without the addition it
            // would be cut to «a».
            const BracketLabel read = parseBracketLabel(propertyText(value) + "}", "}");
            spec.label = cleanLabel(read.label);
            spec.labelIsMarkdown = read.isMarkdown;
        } else if (key == "icon") {
            icon = unquote(propertyText(value));
            spec.notDrawn.push_back("the icon `" + icon + "` is read; Tarlo draws its name, not its picture");
        } else if (key == "img") {
            spec.notDrawn.push_back("an image is read; Tarlo never fetches one and draws only the label");
        } else if (key == "pos") {
            // With the value «t» the label takes the first line and the icon's name the line below
            // it; otherwise the name comes first.
            iconOnTop = unquote(propertyText(value)) == "t";
        } else if (key == "form") {
            form = unquote(propertyText(value));
        }
    }
    // An icon's background form gives its outline; its name stands where its picture would.
    if (!icon.empty()) {
        // Applied after the loop, so a form wins over a shape whichever was written first. Other
        // forms leave the shape as it was read.
        spec.shape = form == "circle"    ? NodeShape::circle
                     : form == "rounded" ? NodeShape::rounded
                                         : spec.shape;
        // For the icon «bell» and the label «Alarm» this gives «bell», a line break, «Alarm», or
        // the reverse with pos «t». Without a label the name stands alone, which also keeps the id
        // from being used below.
        spec.label = spec.label.empty() ? icon
                     : iconOnTop        ? spec.label + "\n" + icon
                                        : icon + "\n" + spec.label;
    }
    // A node is never left without text to draw: the id stands in when neither a label nor an icon
    // gave any.
    if (spec.label.empty()) spec.label = spec.id;
    return spec;
}

} // namespace

// Splits the body at commas outside double quotes, then each piece at its first colon. «shape:
// diam, label: "a, b"» gives shape with «diam» and label with «"a, b"», the quotes kept for the
// caller to interpret. Keys come back unquoted and lower-cased; order and duplicates are
// preserved.
std::vector<std::pair<std::string, std::string>> propertyList(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> out;
    auto take = [&](std::string_view piece) {
        // Only the first colon separates, so a value may hold more: «icon: fa:bell» has the value
        // «fa:bell». A piece without a colon is dropped, which also covers an empty body or a
        // trailing comma.
        const size_t colon = piece.find(':');
        if (colon == std::string_view::npos) return;
        out.emplace_back(lowercased(unquote(trim(piece.substr(0, colon)))), trim(piece.substr(colon + 1)));
    };
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        // A doubled quote flips the flag twice and leaves it unchanged, in step with
        // parseBracketLabel, which reads the pair as one literal quote.
        if (body[i] == '"') quoted = !quoted;
        if (body[i] == ',' && !quoted) {
            take(body.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece has no comma after it, so the loop never takes it.
    take(body.substr(start));
    return out;
}

// Gives the opening and closing text of a shape. Parallelograms and trapezoids share their
// openers, so only the closer tells them apart: «[/x/]» is a parallelogram and «[/x\]» a
// trapezoid.
ShapeBrackets brackets(NodeShape shape) {
    switch (shape) {
    case NodeShape::rectangle: return {"[", "]"};
    case NodeShape::rounded: return {"(", ")"};
    case NodeShape::stadium: return {"([", "])"};
    case NodeShape::subroutine: return {"[[", "]]"};
    case NodeShape::cylinder: return {"[(", ")]"};
    case NodeShape::circle: return {"((", "))"};
    case NodeShape::diamond: return {"{", "}"};
    case NodeShape::hexagon: return {"{{", "}}"};
    case NodeShape::asymmetric: return {">", "]"};
    case NodeShape::parallelogram: return {"[/", "/]"};
    case NodeShape::parallelogramAlt: return {"[\\", "\\]"};
    case NodeShape::trapezoid: return {"[/", "\\]"};
    case NodeShape::trapezoidAlt: return {"[\\", "/]"};
    case NodeShape::doubleCircle: return {"(((", ")))"};
    // Shapes reachable only by name in the property form have no brackets of their own and get
    // those of a plain box.
    default: return {"[", "]"};
    }
}

std::span<const NodeShape> bracketRecognitionOrder() {
    // The span points at a constant with static storage, so callers may keep it.
    return kRecognitionOrder;
}

// Finds the first token at or after the byte offset from that lies outside quotes and brackets.
// Nesting starts cleared at from, so a bracket opened before that point is not known here; from
// should itself be a top-level position.
std::optional<TextRange> topLevelRange(std::string_view token, std::string_view text, size_t from) {
    if (token.empty()) return std::nullopt;
    const CharIndex chars(text);
    const size_t tokenChars = charCount(token);
    NestingState state;
    for (size_t k = chars.indexAt(from); k < chars.count(); ++k) {
        // Tested before the character is stepped over, so a token that itself begins with a
        // bracket or quote can still be found at the outer level.
        if (state.topLevel() && chars.matches(k, token, tokenChars))
            return TextRange{chars.offset(k), chars.offset(k) + token.size()};
        state.step(chars, k);
    }
    return std::nullopt;
}

// Finds the earliest top-level position where one of the tokens reads, and the longest token
// there. With «--» and «-->» as tokens, «A --> B» matches both at byte 2; «-->» wins with the
// range 2 to 5. Tokens of equal length go to the one listed first, because only a strictly longer
// one replaces the best.
std::optional<TokenMatch> firstMatch(std::span<const std::string_view> tokens, std::string_view text) {
    std::vector<size_t> lengths;
    lengths.reserve(tokens.size());
    for (auto token : tokens) lengths.push_back(charCount(token));
    const CharIndex chars(text);
    NestingState state;
    // Every token's own search starts cleared at the start, so they share one scan: the first
    // top-level position where any token reads is the earliest occurrence.
    for (size_t k = 0; k < chars.count(); ++k) {
        if (state.topLevel()) {
            std::optional<size_t> best;
            for (size_t i = 0; i < tokens.size(); ++i)
                if (chars.matches(k, tokens[i], lengths[i]) && (!best || lengths[i] > lengths[*best]))
                    best = i;
            if (best)
                return TokenMatch{
                    {chars.offset(k), chars.offset(k) + tokens[*best].size()}, *best, tokens[*best]};
        }
        state.step(chars, k);
    }
    return std::nullopt;
}

std::optional<TokenMatch> firstMatch(std::initializer_list<std::string_view> tokens, std::string_view text) {
    return firstMatch(std::span<const std::string_view>(tokens.begin(), tokens.size()), text);
}

// Finds the last occurrence and, unlike topLevelRange, pays no attention to quotes or brackets.
// Callers use it for closers and class suffixes, which are sought from the end of the token.
std::optional<TextRange> lastRange(std::string_view token, std::string_view text) {
    if (token.empty() || text.empty()) return std::nullopt;
    const CharIndex chars(text);
    const size_t tokenChars = charCount(token);
    // Keeps the unsigned subtraction below from wrapping around.
    if (tokenChars > chars.count()) return std::nullopt;
    // Starts at the last place the token still fits and includes index 0. With 5 characters and a
    // token of 2, k is first 3, then 2, 1 and 0.
    for (size_t k = chars.count() - tokenChars + 1; k-- > 0;)
        if (chars.matches(k, token, tokenChars))
            return TextRange{chars.offset(k), chars.offset(k) + token.size()};
    return std::nullopt;
}

// Judges by the characters before position only, so the position of an opening bracket itself
// counts as outside. Each call rescans from the start, which is why rewriteInlineLabels carries
// its own state instead of calling this for every match.
bool isInsideQuotesOrBrackets(std::string_view text, size_t position) {
    const CharIndex chars(text);
    NestingState state;
    const size_t end = chars.indexAt(position);
    for (size_t k = 0; k < end; ++k) state.step(chars, k);
    return !state.topLevel();
}

// Takes the text after a shape's opening bracket, closer included, and gives the label and whether
// it is Markdown. A quoted label ends at its first undoubled quote and whatever follows is
// ignored, so brackets inside the quotes do no harm: «"a ""b"""]» gives «a "b"».
BracketLabel parseBracketLabel(std::string_view remainder, std::string_view closing) {
    const std::string s = trim(remainder);
    const CharIndex chars(s);
    if (chars.count() > 0 && chars.is(0, '"')) {
        std::string quoted;
        for (size_t k = 1; k < chars.count(); ++k) {
            if (!chars.is(k, '"')) {
                quoted.append(chars.at(k));
            } else if (k + 1 < chars.count() && chars.is(k + 1, '"')) {
                quoted += '"';
                // Steps over the second quote of the pair, which would otherwise be read as the
                // end of the label.
                ++k;
            } else {
                const CharIndex q(quoted);
                // Backticks just inside the quotes mark the label as Markdown and are removed.
                // More than one character is required, so a single backtick is not taken for both
                // ends.
                if (q.count() > 1 && q.is(0, '`') && q.is(q.count() - 1, '`'))
                    return {std::string(quoted.substr(1, quoted.size() - 2)), true};
                return {quoted, false};
            }
        }
    }
    // Reached by unquoted labels and by a quote that never closes, whose partly collected text is
    // dropped in favour of the raw remainder. Cutting at the last closer keeps inner brackets:
    // «f[0]]» closed by «]» gives «f[0]». With no closer the whole remainder is the label.
    const auto last = lastRange(closing, remainder);
    return {trim(remainder.substr(0, last ? last->start : remainder.size())), false};
}

std::string cleanLabel(std::string_view text) {
    const std::string broken = RegexCache::replace(
        "<br\\s*/?>", true, unquote(text), [](const std::vector<std::string>&) { return std::string("\n"); });
    // Codes are decoded after the breaks are replaced, so «#lt;br#gt;» ends up as the visible text
    // «<br>» and not as a line break.
    return decodeEntityCodes(broken);
}

std::string decodeEntityCodes(std::string_view text) {
    if (text.find('#') == std::string_view::npos) return std::string(text);
    return RegexCache::replace("#([a-z]+|[0-9]{1,7});", true, text, [](const std::vector<std::string>& g) {
        static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
            {"quot", "\""}, {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"apos", "'"}, {"nbsp", "\u00a0"},
        };
        const std::string& code = g[1];
        if (code[0] >= '0' && code[0] <= '9') {
            // The pattern admits at most seven digits, so the value stays below ten million and
            // std::stoul cannot overflow. «#35;» becomes «#».
            const unsigned long value = std::stoul(code);
            // No NUL, no surrogate halves, nothing past the last code point.
            if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return g[0];
            return toUtf8(static_cast<char32_t>(value));
        }
        for (const auto& [name, value] : kNamed)
            if (lowercased(code) == name) return std::string(value);
        // An unknown name keeps its hash and semicolon, so text that merely looks like a code is
        // not lost.
        return g[0];
    });
}

// Reads one node token into id, label, shape and class. The steps depend on their order: the class
// suffix has to go before the shapes are tried, because a shape is recognised by a closer at the
// very end of the token. An empty token yields an empty id and label, which
// MindMapParser::ensureNode treats as naming nothing.
NodeSpec parseNodeShapeAndLabel(std::string_view rawToken) {
    NodeSpec spec;
    const std::string trimmed = trim(rawToken);
    std::string token;
    {
        const CharIndex chars(trimmed);
        size_t first = 0, last = chars.count();
        while (first < last && chars.is(first, ';')) ++first;
        while (last > first && chars.is(last - 1, ';')) --last;
        token = trimmed.substr(chars.offset(first), chars.offset(last) - chars.offset(first));
    }

    // The suffix counts only if everything after the last «:::» is a class name. In «A[x:::y]» the
    // rest is «y]», whose bracket is no name character, so the colons stay part of the label.
    if (const auto suffix = lastRange(":::", token)) {
        const std::string_view name = std::string_view(token).substr(suffix->end);
        const CharIndex chars(name);
        bool valid = chars.count() > 0;
        for (size_t k = 0; valid && k < chars.count(); ++k) valid = isClassNameCharacter(chars.at(k));
        if (valid) {
            // Copied before token is reassigned, since name is a view into token.
            spec.className = std::string(name);
            token = trim(std::string_view(token).substr(0, suffix->start));
        }
    }

    // Must come before the bracket shapes: «id@{...}» also ends in «}» and would otherwise be read
    // as a diamond with the id «id@».
    if (auto property = readPropertyNode(token)) {
        property->className = std::move(spec.className);
        return *property;
    }
    const CharIndex chars(token);
    for (NodeShape shape : kRecognitionOrder) {
        const auto [opening, closing] = brackets(shape);
        const size_t closeChars = charCount(closing);
        if (closeChars > chars.count() || !chars.matches(chars.count() - closeChars, closing, closeChars))
            continue;
        // The first opener ends the id, while the label is cut at the last closer, so «A[x [y]]»
        // gives the id «A» and the label «x [y]». A closer without its opener is no match, and the
        // next shape is tried.
        const size_t open = findFrom(chars, 0, opening, charCount(opening));
        if (open == chars.count()) continue;
        const std::string_view tokenView(token);
        spec.id = trim(tokenView.substr(0, chars.offset(open)));
        const BracketLabel read =
            parseBracketLabel(tokenView.substr(chars.offset(open) + opening.size()), closing);
        const std::string label = cleanLabel(read.label);
        // Id and label fill in for each other: «[Text]» has the id «Text», and «A[]» is labelled
        // «A».
        if (spec.id.empty()) spec.id = label;
        spec.label = label.empty() ? spec.id : label;
        spec.shape = shape;
        spec.hasExplicitShape = true;
        spec.labelIsMarkdown = read.isMarkdown;
        return spec;
    }
    // A bare name is only unquoted here and hasExplicitShape is not set. MindMapParser::ensureNode
    // checks that flag to clean the label itself and choose its own default shape.
    spec.id = unquote(token);
    spec.label = spec.id;
    return spec;
}

// Moves a label written inside a link behind its arrow: «A -- yes --> B» becomes «A -->|yes| B»,
// and «A -. yes .-> B» becomes «A -.->|yes| B». The passes run in turn, each on the output of the
// one before, and leave quoted or bracketed text alone.
std::string normalizeEdgeLabels(std::string_view statement) {
    // An opening "--" is never the tail of a longer link («A --- B --> C» is two links).
    std::string text = rewriteInlineLabels(statement, "(?<![-=.<])--\\s+(.+?)\\s*-->", "-->", "-->|");
    // «A--text-->B»: a label written right after the dashes, unless they are a head («--x», «--o»).
    text = rewriteInlineLabels(text, "(?<![-=.<])--([^\\s\\-xo>.=|][^|]*?)\\s*-->", "-->", "-->|");
    // Runs after the arrow passes. On «A -- yes --> B --- C» it would otherwise match from the
    // first dashes to the «---» and take «yes --> B» as the label.
    text = rewriteInlineLabels(text, "(?<![-=.<])--\\s+(.+?)\\s+---", "---", "---|");
    text = rewriteInlineLabels(text, "(?<![-=.<])==\\s+(.+?)\\s+==>", "==>", "==>|");
    return rewriteInlineLabels(text, "(?<![-=.<])-\\.\\s+(.+?)\\s+\\.->", ".->", "-.->|");
}

std::vector<std::string> undrawnStyleProperties(std::string_view text) {
    // These are the keys that parseStyleProperties stores. The two lists must change together, or
    // a property would be reported as undrawn while it is used, or ignored without a note.
    static constexpr std::string_view kDrawn[] = {"fill", "stroke", "color", "stroke-width",
                                                  "stroke-dasharray"};
    std::vector<std::string> out;
    for (std::string_view piece : split(text, ',')) {
        const size_t colon = piece.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string key = lowercased(trim(piece.substr(0, colon)));
        if (key.empty() || std::find(std::begin(kDrawn), std::end(kDrawn), key) != std::end(kDrawn)) continue;
        out.push_back("`" + key + "` is read; Tarlo does not draw it");
    }
    return out;
}

// Reads comma-separated «key:value» pairs into a style. Unknown keys, pieces without a value and
// widths that are not numbers leave the style untouched; a repeated key takes its last usable
// value.
NodeStyle parseStyleProperties(std::string_view text) {
    NodeStyle style;
    for (std::string_view piece : split(text, ',')) {
        const auto parts = split(piece, ':', true, 1);
        if (parts.size() != 2) continue;
        const std::string key = lowercased(trim(parts[0]));
        const std::string value = trim(parts[1]);
        if (value.empty()) continue;
        if (key == "fill") {
            style.fill = value;
        } else if (key == "stroke") {
            style.stroke = value;
        } else if (key == "color") {
            style.color = value;
        } else if (key == "stroke-dasharray") {
            style.strokeDashArray = value;
        } else if (key == "stroke-width") {
            std::string number = lowercased(value);
            // Units are removed before parsing, so «2px» and «2PX» both give 2; the value was
            // lower-cased for this.
            for (size_t at; (at = number.find("px")) != std::string::npos;) number.erase(at, 2);
            // Finite widths only: an "inf" or "nan" width could not be written out as JSON.
            if (const auto width = parseDecimal(trim(number))) style.strokeWidth = *width;
        }
    }
    return style;
}

// Gives a copy of lines with one label replaced, keeping the indent, the spacing before the colon
// and everything from the colon on: «Beta» turns «  Alpha  : 40» into «  Beta  : 40». The position
// selects an entry of lineIndexes, which in turn names the line. Nothing comes back when either
// index is out of range, the label is unusable or the edit would change nothing.
std::optional<std::vector<std::string>> replaceLineLabel(const std::vector<std::string>& lines,
                                                         const std::vector<size_t>& lineIndexes,
                                                         size_t position, std::string_view newLabel) {
    if (position >= lineIndexes.size()) return std::nullopt;
    const std::string label = trim(newLabel);
    // A colon in the new label would become the line's first one and move the split between label
    // and value.
    if (label.empty() || label.find(':') != std::string::npos) return std::nullopt;
    const size_t index = lineIndexes[position];
    if (index >= lines.size()) return std::nullopt;
    const std::string& line = lines[index];
    const std::string indent = leadingWhitespace(line);
    const std::string_view rest = std::string_view(line).substr(indent.size());
    std::string replaced = indent + label;
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        const std::string_view head = rest.substr(0, colon);
        if (canonicallyEqual(trim(head), label)) return std::nullopt;
        replaced.append(trailingSpacesAndTabs(head));
        replaced.append(rest.substr(colon));
    } else {
        if (canonicallyEqual(trim(rest), label)) return std::nullopt;
        // Without a colon the whole line after the indent is the label, and only its trailing
        // spaces and tabs are carried over.
        replaced.append(trailingSpacesAndTabs(rest));
    }
    // Copied only once every check has passed, so a refused edit costs no copy and the caller's
    // lines are never touched.
    std::vector<std::string> result = lines;
    result[index] = std::move(replaced);
    return result;
}

} // namespace tarlo
