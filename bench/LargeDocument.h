#pragma once
// A generated document of about 10,000 lines with 200 diagrams and tables, shared by the
// whole-document benchmarks.

#include <string>

namespace tarlo {

// One of several diagram kinds, a companion block now and then, and prose around them.
inline std::string largeDocumentDiagram(int i) {
    std::string n = std::to_string(i);
    switch (i % 5) {
    case 0:
        return "```mermaid\nflowchart LR\n  A" + n + "[Start] -->|go| B" + n + "{Check}\n  B" + n + " --> C" +
               n + "((Done))\n  C" + n + " --> D" + n + "\n  style A" + n +
               " fill:#f9f\n```\n```tarlo\npos A" + n + " x=10 y=20\ncard x=" + n + " y=80\n```\n";
    case 1:
        return "```mermaid\nsequenceDiagram\n  A->>B: hello " + n +
               "\n  loop Every minute\n    B-->>A: ok\n  end\n```\n"
               "```tarlo\nphase Setup: A->>B color: #dbeafe\nframe loop color: #fee\n```\n";
    case 2:
        return "| Name | Qty | Due |\n|:--|--:|:-:|\n| a" + n +
               " | 1 | 2024-01-02 |\n| b | 2 | 2024-01-03 |\n"
               "| c | 3 | 2024-01-04 |\n```tarlo\ntablewidths 120 80 90\ncellstyle Qty > 1: gold\n```\n";
    case 3:
        return "```mermaid\npie title Pets " + n +
               "\n  \"Dogs\" : 386\n  \"Cats\" : 85\n  \"Rats\" : 15\n```\n";
    default:
        return "```mermaid\ngantt\n  dateFormat YYYY-MM-DD\n  section S" + n +
               "\n  One :a1, 2024-01-01, 3d\n  Two :after a1, 2d\n```\n";
    }
}

// About 10,000 lines with 200 diagrams and tables between runs of prose.
inline std::string largeDocument() {
    std::string text = "---\ntitle: Benchmark\n---\n";
    for (int i = 0; i < 200; ++i) {
        text += "## Section " + std::to_string(i) + "\n\n";
        for (int p = 0; p < 36; ++p)
            text += "Prose line " + std::to_string(p) + " with *some* `code` and words.\n";
        text += "\n" + largeDocumentDiagram(i) + "\n";
    }
    return text;
}

} // namespace tarlo
