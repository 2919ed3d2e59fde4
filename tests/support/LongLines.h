/*
 * Builds diagram texts of a chosen size in which nearly all the bytes sit on a single line. Each
 * generator takes a byte count, grows a filler with mixed or items, and puts it where its language
 * expects a label, a list or a chain. The result is a list of lines without line breaks, so the
 * caller joins them as it needs. The count governs the filler alone, and the header and the
 * wrapping around it come on top.
 */
#pragma once
// Bodies of every diagram kind whose whole content stands on one long line, as a stranger can
// write them in a pull request: one generator per kind, grown to any number of bytes.

#include <functional>
#include <string>
#include <vector>

namespace tarlo::longlines {

// A run of text that holds every character a line scanner tracks: brackets, quotes, separators.
inline std::string mixed(size_t bytes) {
    // The unit is 19 bytes long and is only ever appended whole, so its brackets and quotes stay
    // paired. The result reaches the requested size and may pass it by up to 18 bytes: 20 gives
    // two units, 38 bytes, and 0 gives an empty string.
    static const std::string unit = "w[x] \"y\" (z), {v}; ";
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) out += unit;
    return out;
}

// Numbered items joined by a separator until the line holds bytes.
inline std::string items(size_t bytes, const std::string& prefix, const std::string& separator,
                         const std::string& suffix = "") {
    // The size is tested before each item, so the last one is always complete and no separator
    // trails. With 10 bytes, prefix "n" and separator " --> " the length goes 2, 9, 16 and the
    // result is "n0 --> n1 --> n2".
    std::string out;
    // Room for the last item running past the size; a longer one merely makes the string grow
    // again.
    out.reserve(bytes + 64);
    for (size_t i = 0; out.size() < bytes; ++i) {
        if (i > 0) out += separator;
        out += prefix + std::to_string(i) + suffix;
    }
    return out;
}

// The name tells the rows apart, as some kinds have several. Nothing is generated until body is
// called with a size.
struct LongBody {
    const char* name;
    std::function<std::vector<std::string>(size_t)> body;
};

inline std::vector<LongBody> longBodies() {
    return {
        {"flowchartChain",
         [](size_t n) {
             return std::vector<std::string>{"flowchart LR", items(n, "n", " --> ")};
         }},
        {"flowchartLabel",
         [](size_t n) {
             // The filler brings its own quotes and brackets, so the label's closing quote is far
             // from the first quote met inside it.
             return std::vector<std::string>{"flowchart LR", "a[\"" + mixed(n) + "\"] --> b"};
         }},
        {"flowchartAmpersands",
         [](size_t n) {
             // Each name left of the arrow gets its own edge to z, so one line yields as many
             // edges as it has names.
             return std::vector<std::string>{"flowchart LR", items(n, "n", " & ") + " --> z"};
         }},
        {"sequence",
         [](size_t n) {
             return std::vector<std::string>{"sequenceDiagram", "A->>B: " + mixed(n)};
         }},
        {"classDiagram",
         [](size_t n) {
             return std::vector<std::string>{"classDiagram", "A : +m(" + mixed(n) + ")"};
         }},
        {"erDiagram",
         [](size_t n) {
             return std::vector<std::string>{"erDiagram", "A ||--o{ B : \"" + mixed(n) + "\""};
         }},
        {"state",
         [](size_t n) {
             return std::vector<std::string>{"stateDiagram-v2", "s1 --> s2 : " + mixed(n)};
         }},
        {"architecture",
         [](size_t n) {
             return std::vector<std::string>{"architecture-beta", "service a(server)[" + mixed(n) + "]"};
         }},
        {"gantt",
         [](size_t n) {
             return std::vector<std::string>{"gantt", "section " + mixed(n)};
         }},
        {"mindmap",
         [](size_t n) {
             return std::vector<std::string>{"mindmap", "root((" + mixed(n) + "))"};
         }},
        {"conceptmap",
         [](size_t n) {
             return std::vector<std::string>{"conceptmap", items(n, "c", " --> ")};
         }},
        {"xychart",
         [](size_t n) {
             return std::vector<std::string>{"xychart-beta", "bar [" + items(n, "", ", ") + "]"};
         }},
        {"pie",
         [](size_t n) {
             return std::vector<std::string>{"pie", "\"" + mixed(n) + "\" : 1"};
         }},
        {"treemap",
         [](size_t n) {
             return std::vector<std::string>{"treemap-beta", "\"" + mixed(n) + "\": 1"};
         }},
        {"timeline",
         [](size_t n) {
             return std::vector<std::string>{"timeline", "2020 : " + items(n, "e", " : ")};
         }},
        {"journey",
         [](size_t n) {
             return std::vector<std::string>{"journey", "section s", "t: 5: " + items(n, "A", ", ")};
         }},
        {"quadrant",
         [](size_t n) {
             return std::vector<std::string>{"quadrantChart", "x-axis " + mixed(n)};
         }},
        {"gitGraph",
         [](size_t n) {
             return std::vector<std::string>{"gitGraph", "commit id: \"" + mixed(n) + "\""};
         }},
        {"requirement",
         [](size_t n) {
             return std::vector<std::string>{"requirementDiagram", "a - satisfies -> " + mixed(n)};
         }},
        {"sankey",
         [](size_t n) {
             // Quoted because the filler contains commas, which would otherwise split the row into
             // more than three fields.
             return std::vector<std::string>{"sankey-beta", "\"" + mixed(n) + "\",b,1"};
         }},
        {"packet",
         [](size_t n) {
             return std::vector<std::string>{"packet-beta", "0-10: \"" + mixed(n) + "\""};
         }},
        {"c4",
         [](size_t n) {
             return std::vector<std::string>{"C4Context", "Person(a, \"" + mixed(n) + "\")"};
         }},
        {"kanban",
         [](size_t n) {
             return std::vector<std::string>{"kanban", "todo[" + mixed(n) + "]"};
         }},
        {"radarAxes",
         [](size_t n) {
             return std::vector<std::string>{"radar-beta", "axis " + items(n, "a", ", ")};
         }},
        {"radarCurve",
         [](size_t n) {
             // Only two axes are declared, so the curve carries far more values than there are
             // axes once the size grows.
             return std::vector<std::string>{"radar-beta", "axis a, b",
                                             "curve c{" + items(n, "", ", ") + "}"};
         }},
        {"blocks",
         [](size_t n) {
             return std::vector<std::string>{"block-beta", items(n, "b", " ")};
         }},
        {"blocksLabelled",
         [](size_t n) {
             // The label holds a space, the same character that separates the blocks, so the line
             // can't be divided at spaces alone.
             return std::vector<std::string>{"block-beta", items(n, "b", " ", "[\"x y\"]")};
         }},
        {"initDirective",
         [](size_t n) {
             // Prefix and suffix together form entries such as "k0": 1, each with a distinct key.
             // The directive comes before the header, so the kind is only named on the second
             // line.
             return std::vector<std::string>{"%%{init: {" + items(n, "\"k", ", ", "\": 1") + "}}%%", "pie",
                                             "\"a\" : 1"};
         }},
    };
}

} // namespace tarlo::longlines
