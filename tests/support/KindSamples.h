/*
 * Holds one table of sample texts and the two helpers a test needs to use it. A test asks
 * kindSample for the row of a keyword, then wraps the row's valid or broken text with fenced to
 * get a Markdown code block it can open. The table is built once and handed out by reference, so
 * the rows and the pointers to them stay good for the rest of the run. A keyword without a row
 * yields null, which the caller has to check before reading the sample.
 */
#pragma once
// One small valid text and one broken text for every reader of a diagram language, for the
// tables that open every kind on every surface. The tables walk the dispatch table's readers and
// look their texts up here by keyword, so a reader added there without a sample fails them.

#include "engine/model/Diagram.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarlo::testing {

// The rows in kindSamples fill these fields by position, so a field added or moved here has to be
// added or moved in the rows too.
struct KindSample {
    const char* keyword; // the first keyword of its reader's row
    DiagramKind kind;
    // Decides how the block is read: the diff row uses diff, while the other rows use mermaid and
    // leave the kind to the header line of the text.
    const char* fence; // the fence's info string
    const char* valid;
    // A selection, not a full list: the er row leaves out its label "places" and the radar row its
    // third axis, "range". Nor does a word have to stand in the source, as the info row expects
    // "Tarlo" from a text that holds only its header.
    std::vector<std::string> words; // words of the valid text its drawing shows
    // Null in the diff row, which has no broken text. Test it before passing it to fenced, because
    // a std::string may not be built from a null pointer.
    const char* broken;             // a text whose every line but its header is unreadable
};

// The static local is built on the first call and never changed afterwards, so callers may keep
// references and pointers into it. Every text in it ends with a line break, as fenced requires.
inline const std::vector<KindSample>& kindSamples() {
    static const std::vector<KindSample> samples = {
        {"sequencediagram",
         DiagramKind::sequence,
         "mermaid",
         "sequenceDiagram\n  Alice->>Bob: Hello\n",
         {"Alice", "Bob", "Hello"},
         "sequenceDiagram\n  Alice->>: Hello\n"},
        {"zenuml",
         DiagramKind::sequence,
         "mermaid",
         "zenuml\n  Client->Server.login() {\n    return token\n  }\n",
         {"Client", "Server", "login()", "token"},
         "zenuml\n  ->: nothing\n"},
        {"flowchart",
         DiagramKind::flowchart,
         "mermaid",
         "flowchart LR\n  start[Start] --> finish[Finish]\n",
         {"Start", "Finish"},
         "flowchart LR\n  a -->\n"},
        {"classdiagram",
         DiagramKind::classDiagram,
         "mermaid",
         "classDiagram\n  class Animal {\n    +name\n  }\n",
         {"Animal", "name"},
         "classDiagram\n  Animal <|-- \n"},
        {"erdiagram",
         DiagramKind::er,
         "mermaid",
         "erDiagram\n  CUSTOMER ||--o{ ORDER : places\n",
         {"CUSTOMER", "ORDER"},
         "erDiagram\n  CUSTOMER ||--o{ ORDER\n"},
        {"statediagram",
         DiagramKind::state,
         "mermaid",
         "stateDiagram-v2\n  Idle --> Running\n",
         {"Idle", "Running"},
         "stateDiagram-v2\n  Idle -->\n"},
        {"architecture",
         DiagramKind::architecture,
         "mermaid",
         "architecture-beta\n  service api(server)[Gateway]\n  service db(database)[Store]\n  api:R -- "
         "L:db\n",
         {"Gateway", "Store"},
         "architecture-beta\n  api:R -- \n"},
        {"gantt",
         DiagramKind::gantt,
         "mermaid",
         "gantt\n  dateFormat YYYY-MM-DD\n  Design : d1, 2024-01-01, 3d\n",
         {"Design"},
         "gantt\n  ???\n"},
        {"conceptmap",
         DiagramKind::conceptMap,
         "mermaid",
         "conceptmap\n  Tea\n    Leaves\n",
         {"Tea", "Leaves"},
         "conceptmap\n  ((\n"},
        {"mindmap",
         DiagramKind::mindMap,
         "mermaid",
         "mindmap\n  Garden\n    Roses\n",
         {"Garden", "Roses"},
         "mindmap\n  ((\n"},
        {"xychart",
         DiagramKind::xychart,
         "mermaid",
         "xychart-beta\n  x-axis [jan, feb]\n  bar [3, 5]\n",
         {"jan", "feb"},
         "xychart-beta\n  bar [\n"},
        {"pie",
         DiagramKind::pie,
         "mermaid",
         "pie\n  \"Apples\" : 3\n  \"Pears\" : 2\n",
         {"Apples", "Pears"},
         "pie\n  Apples 3\n"},
        {"treemap",
         DiagramKind::treemap,
         "mermaid",
         "treemap-beta\n\"Fruit\"\n  \"Apples\": 3\n  \"Pears\": 2\n",
         {"Apples", "Pears"},
         "treemap-beta\n  \"Apples: 3\n"},
        {"timeline",
         DiagramKind::timeline,
         "mermaid",
         "timeline\n  2020 : Founded\n  2021 : Grew\n",
         {"Founded", "Grew"},
         "timeline\n  : :\n"},
        {"journey",
         DiagramKind::journey,
         "mermaid",
         "journey\n  section Morning\n    Make tea: 5: Me\n",
         {"Make tea"},
         "journey\n  Make tea\n"},
        {"quadrant",
         DiagramKind::quadrant,
         "mermaid",
         "quadrantChart\n  Alpha: [0.3, 0.6]\n",
         {"Alpha"},
         "quadrantChart\n  Alpha: [\n"},
        {"gitgraph",
         DiagramKind::gitGraph,
         "mermaid",
         "gitGraph\n  commit id: \"first\"\n  branch feature\n  commit\n",
         {"feature"},
         "gitGraph\n  commitx\n"},
        {"requirementdiagram",
         DiagramKind::requirement,
         "mermaid",
         "requirementDiagram\n  requirement speed {\n    id: 1\n  }\n",
         {"speed"},
         "requirementDiagram\n  requirement {\n"},
        {"sankey",
         DiagramKind::sankey,
         "mermaid",
         "sankey-beta\n  Coal,Power,30\n",
         {"Coal", "Power"},
         "sankey-beta\n  Coal;Power\n"},
        {"packet",
         DiagramKind::packet,
         "mermaid",
         "packet-beta\n  0-15: \"Source Port\"\n",
         {"Source Port"},
         "packet-beta\n  zero: \"Port\"\n"},
        {"c4context",
         DiagramKind::c4,
         "mermaid",
         "C4Context\n  Person(user, \"Customer\")\n",
         {"Customer"},
         "C4Context\n  Person(\n"},
        {"kanban",
         DiagramKind::kanban,
         "mermaid",
         "kanban\n  todo[To do]\n    task[Write tests]\n",
         {"To do", "Write tests"},
         "kanban\n  ]\n"},
        {"radar",
         DiagramKind::radar,
         "mermaid",
         "radar-beta\n  axis speed, power, range\n  curve a{1, 2, 3}\n",
         {"speed", "power"},
         "radar-beta\n  axis\n"},
        {"block",
         DiagramKind::block,
         "mermaid",
         "block-beta\n  columns 2\n  left right\n",
         {"left", "right"},
         "block-beta\n  a --> \n"},
        {"treeview",
         DiagramKind::treeView,
         "mermaid",
         "treeView-beta\n    \"packages\"\n        \"mermaid\"\n        \"parser\"\n",
         {"packages", "mermaid", "parser"},
         "treeView-beta\n    \"packages\n"},
        {"info", DiagramKind::info, "mermaid", "info\n", {"Tarlo"}, "info\n  what version\n"},
        {"",
         DiagramKind::diff,
         "diff",
         "--- a/f.txt\n+++ b/f.txt\n@@ -1 +1 @@\n-old line\n+new line\n",
         {"old line", "new line"},
         nullptr},
    };
    return samples;
}

// Compares the characters, not the pointers, because one side is a string_view. The match is exact
// and case-sensitive: "flowchart" finds its row, "Flowchart" finds nothing. An empty keyword finds
// the diff row, whereas "diff" returns null, since that word is the row's fence and not its
// keyword.
inline const KindSample* kindSample(std::string_view keyword) {
    for (const KindSample& s : kindSamples())
        if (s.keyword == keyword) return &s;
    return nullptr;
}

// Adds a line break after the info string but none after the body, so the body must end with its
// own. The fence "mermaid" with the body "info\n" closes on a line by itself; without that last
// break the closing backticks would land on the text's last line and the block would stay open.
inline std::string fenced(const char* fence, const std::string& body) {
    return std::string("```") + fence + "\n" + body + "```\n";
}

} // namespace tarlo::testing
