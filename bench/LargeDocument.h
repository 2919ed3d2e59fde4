#pragma once
// Generated documents shared by the whole-document benchmarks: about 10,000 lines with 200
// diagrams and tables, about 5,000 lines with 200 diagrams of every kind, and a batch of 311
// diagrams for the render command; and prose documents of any size.

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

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

// One small diagram of every kind, each with its fence.
inline const std::vector<std::string>& everyKindDiagrams() {
    static const std::vector<std::string> fences = {
        R"(```mermaid
flowchart LR
  subgraph Team
    A[Write] --> B{Review}
  end
  B -->|ok| C([Publish])
  B -->|changes| A
  C --> D[(Archive)]
  style C fill:#2D86E0,color:#fff
```
)",
        R"(```mermaid
sequenceDiagram
  participant Author
  participant Agent
  Author->>Agent: Draft the design
  loop Until approved
    Agent-->>Author: Proposal
    Author->>Agent: Comments
  end
  Note over Author,Agent: Review happens in the document
```
)",
        R"(```mermaid
classDiagram
  class Document {
    +String path
    +diagrams() List
  }
  class Diagram {
    +Kind kind
    +layout() LaidOut
  }
  Document "1" --> "*" Diagram : holds
```
)",
        R"(```mermaid
stateDiagram-v2
  [*] --> Draft
  Draft --> Review : submit
  Review --> Draft : changes
  Review --> Published : approve
  Published --> [*]
```
)",
        R"(```mermaid
erDiagram
  USER ||--o{ SESSION : opens
  USER {
    int id PK
    string name
  }
```
)",
        R"(```mermaid
gantt
  title CRLF plan
  dateFormat YYYY-MM-DD
  section A
  One :a, 2024-03-01, 3d
  Two :after a, 4d
```
)",
        R"(```mermaid
pie
    "Dogs" : 386
    "Cats" : 85
    "Rats" : 15
```
)",
        R"(```mermaid
journey
  title Writing a design note
  section Draft
    Outline: 4: Author
    Diagrams: 5: Author
  section Review
    Comments: 3: Author, Reviewer
    Merge: 5: Reviewer
```
)",
        R"(```mermaid
mindmap
root
  A
    A1
    A2
  B
  C
    C1
      C11
      C12
```
)",
        R"(```mermaid
timeline
  title Social media
  2002 : LinkedIn
  2004 : Facebook : Google
  2005 : YouTube
  2006 : Twitter
```
)",
        R"(```mermaid
quadrantChart
  x-axis Cheap
  y-axis Slow --> Fast
  A: [0.3, 0.6]
  B: [0.45, 0.23]
```
)",
        R"(```mermaid
xychart-beta
  x-axis [Q1, Q2, Q3, Q4]
  line [-20, 15.5, 30, -5]
  bar [10, 20, 30, 40]
```
)",
        R"(```mermaid
gitGraph
  commit
  commit tag: "v1.0"
  branch develop
  checkout develop
  commit
  commit type: HIGHLIGHT
  checkout main
  merge develop
  commit
```
)",
        R"(```mermaid
treemap-beta
"Budget"
  "Engineering": 60
  "Sales": 25
  "Ops": 15
```
)",
        R"(```mermaid
conceptmap
Tarlo
  Diagrams
  Layout
  Drawing
Diagrams -- need --> Layout
Layout -- feeds --> Drawing
```
)",
        R"(```mermaid
architecture LR Publishing
group web Web
group data Data
service app Editor in web
service api API in web
service db Postgres in data
service store Object store in data
app -> api
api -> db
api -> store
```
)",
    };
    return fences;
}

// About 5,000 lines: 200 sections of prose, each with a diagram of the next kind in turn.
inline std::string everyKindDocument() {
    std::string text = "---\ntitle: Every kind\n---\n";
    const std::vector<std::string>& fences = everyKindDiagrams();
    for (size_t i = 0; i < 200; ++i) {
        text += "## Section " + std::to_string(i) + "\n\n";
        for (int p = 0; p < 12; ++p)
            text += "Prose " + std::to_string(p) +
                    " with *emphasis*, `code` and [a link](https://example.com).\n";
        text += "\n" + fences[i % fences.size()] + "\n";
    }
    return text;
}

// A batch for the render command: 311 diagrams, each kind in turn between the varied ones of
// largeDocumentDiagram (flowcharts, sequences, tables, pies, gantt charts), with a heading each.
inline std::string renderBatchDocument(int diagrams = 311) {
    std::string text = "# Batch\n\n";
    const std::vector<std::string>& fences = everyKindDiagrams();
    for (int i = 0; i < diagrams; ++i) {
        text += "## Diagram " + std::to_string(i) + "\n\n";
        text +=
            (i % 2 ? largeDocumentDiagram(i / 2) : fences[static_cast<size_t>(i / 2) % fences.size()]) + "\n";
    }
    return text;
}

// A prose document of about `bytes` bytes, as a long manual reads: headings at three levels,
// paragraphs with emphasis, code and links, bullet and numbered lists, code fences, small pipe
// tables, images on their own lines and quotes. The same size gives the same text.
inline std::string largeProseDocument(size_t bytes) {
    static const char* const words[] = {"the",      "a",       "of",      "design", "agent",  "review",
                                        "document", "diagram", "layout",  "parse",  "render", "export",
                                        "branch",   "merge",   "commit",  "token",  "cache",  "queue",
                                        "worker",   "thread",  "message", "window", "canvas", "table"};
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto sentence = [&] {
        std::string s;
        for (uint32_t w = 0, n = 6 + next(13); w < n; ++w) {
            if (w > 0) s += ' ';
            s += words[next(std::size(words))];
        }
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
        switch (next(10)) {
        case 0:
        case 1: s += " with *emphasis* and `inline code`"; break;
        case 2: s += " (see [the guide](docs/guide-" + std::to_string(next(999)) + ".md))"; break;
        case 3: s += " at <https://example.com/p/" + std::to_string(next(99999)) + ">"; break;
        default: break;
        }
        return s + ".";
    };
    std::string text = "---\ntitle: Large\n---\n";
    text.reserve(bytes + 4096);
    for (int i = 1; text.size() < bytes; ++i) {
        std::string n = std::to_string(i);
        text += std::string(2 + i % 3, '#') + " Section " + n + "\n\n";
        for (uint32_t p = 0, paragraphs = 2 + next(4); p < paragraphs; ++p) {
            for (uint32_t k = 0, sentences = 2 + next(5); k < sentences; ++k)
                text += (k ? " " : "") + sentence();
            text += "\n\n";
        }
        switch (i % 6) {
        case 0:
            for (uint32_t k = 0, items = 3 + next(5); k < items; ++k) text += "- " + sentence() + "\n";
            break;
        case 1: text += "```python\ndef f" + n + "(x):\n    return x * " + n + "\n```\n"; break;
        case 2:
            text += "| Name | Qty | Note |\n|---|--:|---|\n";
            for (uint32_t k = 0, rows = 2 + next(5); k < rows; ++k)
                text += "| item" + std::to_string(k) + " | " + std::to_string(k * 3) + " | " +
                        words[next(std::size(words))] + " |\n";
            break;
        case 3:
            for (uint32_t k = 0, items = 2 + next(4); k < items; ++k)
                text += std::to_string(k + 1) + ". " + sentence() + "\n";
            break;
        case 4: text += "![Figure " + n + "](images/figure-" + n + ".png)\n"; break;
        default: text += "> " + sentence() + "\n"; break;
        }
        text += "\n";
    }
    return text;
}

} // namespace tarlo
