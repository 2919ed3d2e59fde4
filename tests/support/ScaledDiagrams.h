/*
 * Builds Markdown text as test input: scaledKinds() returns a table whose rows pair a name with a
 * function that writes a document from a size n. The variety comes from remainders of the loop
 * counter instead of random numbers, so the same n gives the same text. Rows other than the diff
 * and table ones get their fence from mermaid(). architectureMap() serves two rows that differ in
 * size and in whether a refusal is expected.
 */
#pragma once
// One document per diagram kind holding a diagram of about n statements in that kind's commonest
// shapes, for the checks that every kind lays out and draws in time about linear in its size.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tarlo::testing {

// Rows are filled by position, so the order of the members matters. A row that stops after
// document keeps the empty refusal and so expects to be drawn.
struct ScaledKind {
    const char* name;
    std::function<std::string(int n)> document;
    // Part of the message a diagram this large is refused with, or empty when it is drawn.
    const char* refusal = "";
};

// The body must end in a newline, or the closing fence would join the last statement and leave the
// block open.
inline std::string mermaid(const std::string& body) {
    return "```mermaid\n" + body + "```\n";
}

// An architecture map of groups : services : edges = 1 : 10 : 10, each group inside an earlier
// one, the edges across groups, a third of them from a group's frame.
inline std::string architectureMap(int groups) {
    auto s = [](int i) { return std::to_string(i); };
    // At least one group is assumed here and in the remainders below, so none of them divides by
    // zero.
    const int services = 10 * std::max(groups, 1);
    std::string b = "architecture-beta\n";
    // The parent (g - 1) / 2 makes a binary tree: g1 and g2 lie in g0, g5 in g2. A parent is
    // declared before its children, and the depth grows only with the logarithm of groups.
    for (int g = 0; g < groups; ++g)
        b += "group g" + s(g) + "(cloud)[Group " + s(g) + "]" + (g ? " in g" + s((g - 1) / 2) : "") + "\n";
    for (int i = 0; i < services; ++i)
        b += "service s" + s(i) + "(server)[Service " + s(i) + "] in g" + s(i % std::max(groups, 1)) + "\n";
    for (int i = 0; i < services; ++i) {
        // The factor 37 scatters the targets. With 10 groups and 100 services, i = 1 joins s1 in
        // g1 to s48 in g8, and i = 3 joins the frame of g3 to s22 in g2.
        const std::string to = "L:s" + s((i * 37 + 11) % services);
        b += (i % 3 ? "s" + s(i) : "g" + s(i % std::max(groups, 1)) + "{group}") + ":R --> " + to + "\n";
    }
    return mermaid(b);
}

inline std::vector<ScaledKind> scaledKinds() {
    // The rows capture this helper by copy, because their functions outlive this call; a capture
    // by reference would dangle.
    auto s = [](int i) { return std::to_string(i); };
    return {
        {"flowchart",
         [=](int n) {
             std::string b = "flowchart TD\n";
             for (int i = 0; i < n; ++i) {
                 // Steps link to the next one except each tenth, which goes back to half its
                 // number: n9 returns to n4, n19 to n9. These back edges also tie the chains of
                 // ten together.
                 if (i % 10 == 9)
                     b += "  n" + s(i) + " -->|retry| n" + s(i / 2) + "\n";
                 else if (i % 10 == 4)
                     b += "  n" + s(i) + "{Check " + s(i) + "} --> n" + s(i + 1) + "\n";
                 else
                     b += "  n" + s(i) + "[Step " + s(i) + "] --> n" + s(i + 1) + "\n";
             }
             return mermaid(b);
         }},
        {"sequence",
         [=](int n) {
             std::string b = "sequenceDiagram\n";
             for (int i = 0; i < 8; ++i) b += "  participant P" + s(i) + "\n";
             for (int i = 0; i < n; ++i) {
                 if (i % 50 == 0) b += "  loop Retry " + s(i) + "\n";
                 // The receiver is 2i + 1 places past the sender modulo 8, an odd distance, so no
                 // participant messages itself: i = 5 goes from P5 to P0.
                 b += "  P" + s(i % 8) + "->>P" + s((i * 3 + 1) % 8) + ": request " + s(i) + "\n";
                 if (i % 20 == 10) b += "  Note over P" + s(i % 8) + ": checks the token\n";
                 if (i % 50 == 49) b += "  end\n";
             }
             return mermaid(b);
         }},
        {"class",
         [=](int n) {
             std::string b = "classDiagram\n";
             // A class takes four lines and its relation one, hence the division to keep the text
             // near n lines.
             for (int i = 0; i < n / 4; ++i) {
                 b += "  class C" + s(i) + " {\n    +String name\n    +run() bool\n  }\n";
                 // The parent i / 2 is below i for every i above 0, so the inheritance is a tree
                 // without cycles. C0 is left out, as it would become its own parent.
                 if (i > 0) b += "  C" + s(i / 2) + " <|-- C" + s(i) + "\n";
             }
             return mermaid(b);
         }},
        {"er",
         [=](int n) {
             std::string b = "erDiagram\n";
             // Three lines for an entity and one for its relation make four, so n / 4 entities
             // give about n lines.
             for (int i = 0; i < n / 4; ++i) {
                 b += "  E" + s(i) + " {\n    string name\n  }\n";
                 if (i > 0) b += "  E" + s(i / 2) + " ||--o{ E" + s(i) + " : has\n";
             }
             return mermaid(b);
         }},
        {"state",
         [=](int n) {
             std::string b = "stateDiagram-v2\n  [*] --> S0\n";
             for (int i = 0; i < n; ++i)
                 b += "  S" + s(i) + " --> S" + s(i % 9 == 8 ? i / 2 : i + 1) + " : go " + s(i) + "\n";
             return mermaid(b);
         }},
        {"architecture",
         [=](int n) {
             std::string b = "architecture LR Services\n";
             // The number of groups stays at ten, so a larger n fills the groups with more
             // services instead of adding frames.
             for (int g = 0; g < 10; ++g) b += "group g" + s(g) + " Group " + s(g) + "\n";
             for (int i = 0; i < n / 2; ++i) {
                 b += "service s" + s(i) + " Service " + s(i) + " in g" + s(i % 10) + "\n";
                 if (i > 0) b += "s" + s(i / 2) + " -> s" + s(i) + "\n";
             }
             return mermaid(b);
         }},
        {"mindmap",
         [=](int n) {
             std::string b = "mindmap\n  root((Plan))\n";
             // The indent sets the level: topics 0, 4, 8 sit under the root at four spaces, and
             // the three after each are its children at six.
             for (int i = 0; i < n; ++i) b += std::string(i % 4 == 0 ? 4 : 6, ' ') + "Topic " + s(i) + "\n";
             return mermaid(b);
         }},
        {"conceptmap",
         [=](int n) {
             std::string b = "conceptmap\nRoot\n";
             for (int i = 0; i < n / 2; ++i) b += "  Idea" + s(i) + "\n";
             // Starts at 1 because Idea0 would link to itself. These links come on top of the
             // indented hierarchy, so an idea can be reached both from Root and from another idea.
             for (int i = 1; i < n / 2; ++i) b += "Idea" + s(i / 2) + " -- leads to --> Idea" + s(i) + "\n";
             return mermaid(b);
         }},
        {"diff",
         [=](int n) {
             // The counts in the hunk header hold for any n: a context line counts on both sides,
             // and a changed line is written once as removed and once as added.
             std::string b =
                 "```diff\n--- a/engine.cpp\n+++ b/engine.cpp\n@@ -1," + s(n) + " +1," + s(n) + " @@\n";
             for (int i = 0; i < n; ++i) {
                 std::string text = "    value = compute(" + s(i) + ", options);\n";
                 b += i % 25 == 0 ? "-" + text + "+" + text : " " + text;
             }
             return b + "```\n";
         }},
        {"gantt",
         [=](int n) {
             std::string b = "gantt\n  dateFormat YYYY-MM-DD\n";
             for (int i = 0; i < n; ++i) {
                 if (i % 50 == 0) b += "  section Phase " + s(i / 50) + "\n";
                 // Each task starts after the one before it, so the chart is one chain of 2n days.
                 // Only the first needs a date, having no predecessor.
                 b += "  Task " + s(i) + " :" + (i % 7 == 0 ? "crit, " : "") + "t" + s(i) + ", " +
                      (i == 0 ? "2024-01-01" : "after t" + s(i - 1)) + ", 2d\n";
             }
             return mermaid(b);
         }},
        {"table",
         [=](int n) {
             // A table is plain Markdown, so this text gets no fence. Its cells mix bold text,
             // checkboxes and amounts under three alignments.
             std::string b = "| Task | Owner | Done | Cost |\n|---|:---:|---|---:|\n";
             for (int i = 0; i < n; ++i)
                 b += "| **Task** " + s(i) + " | Owner " + s(i % 40) + " | [" + (i % 2 ? "x" : " ") +
                      "] | $" + s(i * 7 % 1000) + " |\n";
             return b;
         }},
        {"pie",
         [=](int n) {
             std::string b = "pie showData\n";
             // Values run from 1 to 50, so no slice is empty. The refusal below names a limit of
             // 1000, so it is met only with n above that.
             for (int i = 0; i < n; ++i) b += "  \"Part " + s(i) + "\" : " + s(1 + i % 50) + "\n";
             return mermaid(b);
         },
         "more than 1000 slices"},
        {"xychart",
         [=](int n) {
             std::string bar = "  bar [", line = "  line [";
             for (int i = 0; i < n / 2; ++i) {
                 // The remainder binds before the sum, so bars lie in 10 to 109 and line points in
                 // 5 to 104, inside the axis that ends at 120. For i = 3 the bar is 10 + 11 = 21.
                 bar += (i ? ", " : "") + s(10 + i * 37 % 100);
                 line += (i ? ", " : "") + s(5 + i * 53 % 100);
             }
             return mermaid("xychart-beta\n  y-axis \"Value\" 0 --> 120\n" + bar + "]\n" + line + "]\n");
         }},
        {"timeline",
         [=](int n) {
             std::string b = "timeline\n";
             for (int i = 0; i < n; ++i) {
                 if (i % 50 == 0) b += "  section Era " + s(i / 50) + "\n";
                 // Every third period carries a second event, so periods differ in height.
                 b += "    " + s(1900 + i) + " : Event " + s(i) + (i % 3 ? "" : " : Another") + "\n";
             }
             return mermaid(b);
         }},
        {"journey",
         [=](int n) {
             std::string b = "journey\n";
             for (int i = 0; i < n; ++i) {
                 if (i % 50 == 0) b += "  section Stage " + s(i / 50) + "\n";
                 // Scores cycle through 1 to 5, and odd steps have a second actor.
                 b += "    Step " + s(i) + ": " + s(1 + i % 5) + ": Me" + (i % 2 ? ", Cat" : "") + "\n";
             }
             return mermaid(b);
         }},
        {"quadrant",
         [=](int n) {
             std::string b = "quadrantChart\n  x-axis Low --> High\n  y-axis Low --> High\n"
                             "  quadrant-1 Plan\n  quadrant-2 Do\n  quadrant-3 Skip\n  quadrant-4 Maybe\n";
             // Adding 10 to a remainder below 89 keeps two digits, so the text after "0." reads as
             // 0.10 to 0.98. For i = 3 the point is 0.32, 0.15; positions repeat after 89 points.
             for (int i = 0; i < n; ++i)
                 b += "  P" + s(i) + ": [0." + s(10 + i * 37 % 89) + ", 0." + s(10 + i * 61 % 89) + "]\n";
             return mermaid(b);
         }},
        {"gitgraph",
         [=](int n) {
             // Feature branches off main, each with commits, merged back; a long-lived develop
             // branch that takes main in now and then.
             std::string b = "gitGraph\n  commit\n  branch develop\n  checkout main\n";
             // lines counts the statements written, starting with the four above. A feature adds 7
             // and a develop round 5, so these numbers must follow the text; the result passes n
             // by at most 11.
             int lines = 4, k = 0;
             while (lines < n) {
                 std::string f = "feature-" + s(k);
                 b += "  branch " + f + "\n  checkout " + f +
                      "\n  commit\n  commit\n  checkout main\n  commit\n"
                      "  merge " +
                      f + "\n";
                 lines += 7;
                 // Every fifth feature is followed by a develop round, which ends on main so that
                 // the next feature branches from there. The first tag is v1, at k = 5.
                 if (++k % 5 == 0) {
                     b += "  checkout develop\n  commit\n  merge main\n  checkout main\n  merge develop"
                          " tag: \"v" +
                          s(k / 5) + "\"\n";
                     lines += 5;
                 }
             }
             return mermaid(b);
         }},
        {"requirement",
         [=](int n) {
             std::string b = "requirementDiagram\n";
             for (int i = 0; i < n / 6; ++i) {
                 b += "  requirement r" + s(i) + " {\n    id: " + s(i) + "\n    risk: low\n  }\n";
                 // Requirements derive from the one at half their number, a tree that leaves out
                 // r0 as its own parent.
                 if (i > 0) b += "  r" + s(i / 2) + " - derives -> r" + s(i) + "\n";
             }
             return mermaid(b);
         }},
        {"sankey",
         [=](int n) {
             std::string b = "sankey-beta\n";
             // Stage names hold a comma and so must be quoted. As 40 divides 200, a stage is
             // always fed by the same source: i = 0 and i = 200 both join Source 0 to Stage 40,
             // with values 1 and 14.
             for (int i = 0; i < n; ++i)
                 b += "Source " + s(i % 40) + ",\"Stage, " + s(40 + i % 200) + "\"," + s(1 + i % 17) + "\n";
             // Covers the same names, Stage 40 to 239, so that every stage fed above also flows on
             // to a sink.
             for (int i = 0; i < 200; ++i) b += "\"Stage, " + s(40 + i) + "\",Sink " + s(i % 30) + ",3\n";
             return mermaid(b);
         }},
        {"packet",
         [=](int n) {
             std::string b = "packet-beta\ntitle Frames\n";
             // Widths cycle through 1 to 13 bits and do not add up to whole rows: the eighth field
             // starts at bit 28 and crosses the boundary of a 32-bit row.
             for (int i = 0; i < n; ++i) b += "+" + s(1 + i % 13) + ": \"Field " + s(i) + "\"\n";
             return mermaid(b);
         }},
        {"c4",
         [=](int n) {
             // Boundaries of ten containers each, every container used by the one before it.
             std::string b = "C4Container\n  title Containers\n";
             for (int i = 0; i < n / 2; ++i) {
                 // A new boundary first closes the one before it, except at i = 0; the last is
                 // closed after the loop.
                 if (i % 10 == 0)
                     b += std::string(i ? "  }\n" : "") + "  System_Boundary(b" + s(i) + ", \"Part " +
                          s(i / 10) + "\") {\n";
                 b += "    Container(c" + s(i) + ", \"Service " + s(i) + "\", \"Go\", \"Does, things\")\n";
                 // Written after both containers are declared. At i = 10 it joins c9 to c10 across
                 // two boundaries.
                 if (i > 0) b += "    Rel(c" + s(i - 1) + ", c" + s(i) + ", \"Calls\", \"gRPC\")\n";
             }
             return mermaid(b + "  }\n");
         }},
        {"kanban",
         [=](int n) {
             std::string b = "kanban\n";
             for (int i = 0; i < n; ++i) {
                 // A column takes 200 cards, so a large n makes columns long before it makes them
                 // many.
                 if (i % 200 == 0) b += "  col" + s(i / 200) + "[Column " + s(i / 200) + "]\n";
                 b += "    c" + s(i) + "[Card " + s(i) +
                      " with a text long enough to wrap once]@{ ticket: T-" + s(i) + ", priority: 'High' }\n";
             }
             return mermaid(b);
         }},
        {"radar",
         [=](int n) {
             std::string b = "radar-beta\n";
             for (int i = 0; i < 8; ++i) b += "  axis a" + s(i) + "[\"Axis " + s(i) + "\"]\n";
             // The eight values of a curve must match the eight axes declared above.
             for (int i = 0; i < n; ++i)
                 b += "  curve c" + s(i) + "[\"Curve " + s(i) + "\"]{" + s(i % 7) + ", 3, 4, " + s(i % 5) +
                      ", 2, 1, 5, " + s(i % 3) + "}\n";
             return mermaid(b);
         },
         "curves"},
        {"block",
         [=](int n) {
             std::string b = "block-beta\ncolumns 8\n";
             // A round of 50 holds 40 blocks and 10 edges, so block numbers skip the last ten: b39
             // is followed by b50. The frame spans all 8 outer columns and lays its blocks out ten
             // to a row.
             for (int i = 0; i < n; i += 50) {
                 b += "block:g" + s(i) + ":8\ncolumns 10\n";
                 for (int k = i; k < i + 40 && k < n; ++k) b += "b" + s(k) + "[\"Block " + s(k) + "\"] ";
                 b += "\nend\n";
                 // Testing k + 1 keeps the edge's far end among the blocks just declared, also in
                 // a last round cut short by n.
                 for (int k = i; k + 1 < i + 40 && k + 1 < n; k += 4)
                     b += "b" + s(k) + " --> b" + s(k + 1) + "\n";
             }
             return mermaid(b);
         }},
        {"treemap",
         [=](int n) {
             std::string b = "treemap-beta\n";
             for (int i = 0; i < n; ++i) {
                 if (i % 40 == 0) b += "  \"Group " + s(i / 40) + "\"\n";
                 // Sizes run from 1 to 90, so no item has an area of zero.
                 b += "    \"Item " + s(i) + "\": " + s(1 + i * 13 % 90) + "\n";
             }
             return mermaid(b);
         }},
        {"zenuml",
         [=](int n) {
             // Calls nested a level deep with a return, and a loop of messages now and then.
             std::string b = "zenuml\n";
             for (int i = 0; i < 8; ++i) b += "  P" + s(i) + "\n";
             // A step writes four lines, so i advances by 4. That makes 96 the last value in a
             // hundred, where the loop opened at 0 has to close after 25 calls.
             for (int i = 0; i < n; i += 4) {
                 if (i % 100 == 0) b += "  while(retry" + s(i) + ") {\n";
                 b += "    P" + s(i % 8) + "->P" + s((i + 1) % 8) + ".call" + s(i) + "(x) {\n";
                 b += "      P" + s((i + 1) % 8) + "->P" + s((i + 3) % 8) + ": note " + s(i) + "\n";
                 b += "      return r" + s(i) + "\n    }\n";
                 if (i % 100 == 96) b += "  }\n";
             }
             return mermaid(b);
         }},
        {"treeview",
         [=](int n) {
             // Folders of twenty files, each folder inside the one ten before it.
             std::string b = "treeView-beta\n";
             for (int i = 0; i < n; ++i) {
                 const int folder = i / 20;
                 // Depth follows folder % 10: folders 0 to 9 nest each inside the previous one,
                 // and folder 10 is back at the outermost level. Files sit two spaces deeper than
                 // their folder.
                 const std::string indent(size_t(2 + 2 * (folder % 10)), ' ');
                 if (i % 20 == 0) b += indent + "\"folder" + s(folder) + "\"\n";
                 b += indent + "  \"file" + s(i) + ".txt\"\n";
             }
             return mermaid(b);
         }},
        // The shapes that cost a layout most, beside each kind's commonest ones.
        {"architecture across nested groups", [=](int n) { return architectureMap(n / 21); }},
        {"architecture map past its budget", [=](int n) { return architectureMap(4 * n / 21); },
         "more than 2500 edges and groups"},
        {"flowchart with long edges",
         [=](int n) {
             std::string b = "flowchart TD\n";
             for (int i = 0; i < n / 2; ++i) {
                 b += "  n" + s(i) + " --> n" + s(i + 1) + "\n";
                 // Adds edges that span many ranks of the chain, in both directions: at n = 1000,
                 // n100 goes to n213 and n300 back to n113.
                 if (i % 5 == 0) b += "  n" + s(i) + " --> n" + s((i * 7 + 13) % (n / 2)) + "\n";
             }
             return mermaid(b);
         }},
        {"flowchart of deeply nested subgraphs",
         [=](int n) {
             std::string b = "flowchart TD\n";
             // All subgraphs open before any closes, so the depth is n / 2 and passes the limit of
             // 50 from n = 102.
             for (int i = 0; i < n / 2; ++i) b += "  subgraph s" + s(i) + " [Level " + s(i) + "]\n";
             b += "  a --> b\n";
             for (int i = 0; i < n / 2; ++i) b += "  end\n";
             return mermaid(b);
         },
         "nests groups more than 50 deep"},
        {"one node with thousands of edges",
         [=](int n) {
             std::string b = "flowchart LR\n";
             for (int i = 0; i < n; ++i) b += "  hub --> leaf" + s(i) + "\n";
             return mermaid(b);
         }},
        {"very long labels",
         [=](int n) {
             std::string b = "flowchart TD\n", words;
             // The hundred words make a label of 690 characters, so the cost lies in the text
             // while the nodes number only about n / 4.
             for (int w = 0; w < 100; ++w) words += "word" + s(w) + " ";
             for (int i = 0; i < n / 4; ++i) b += "  n" + s(i) + "[" + words + "] --> n" + s(i + 1) + "\n";
             return mermaid(b);
         }},
    };
}

} // namespace tarlo::testing
