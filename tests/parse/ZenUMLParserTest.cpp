/*
 * Checks that ZenUML text is rewritten as sequence diagram statements and then read as a sequence
 * diagram. The first test looks at the translated lines themselves, case by case; the second
 * follows the whole path through parse and the dispatcher, including the reports for lines that
 * are not drawn or not read. Because the result has the sequence kind, the last checks tell the
 * two source languages apart by their text.
 */
#include "engine/parse/ZenUMLParser.h"
#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Each ZenUML statement and the sequence statements it is read as.
TEST(ZenUMLParser, StatementsReadAsTheSequenceTheyWrite) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> sequence; // after the header
    };
    // In the sync call, the brace after Client->A.method(x) activates A, so B.nested() is sent
    // from A. The return then goes from A back to Client as a dashed reply, and the closing brace
    // deactivates A. Outside any block there is no caller, so A.SyncMessage has A at both ends. An
    // else branch continues the open alt, which is why a whole if chain ends with a single "end".
    const Case cases[] = {
        {"participants, aliases and annotators",
         "zenuml\n  Bob\n  A as Alice\n  @Actor Carol\n",
         {"participant Bob", "participant A as Alice", "actor Carol"}},
        {"an async message",
         "zenuml\n  Alice->John: Hello John, how are you?\n",
         {"Alice->>John: Hello John, how are you?"}},
        {"a sync call with a block and a return",
         "zenuml\n  Client->A.method(x) {\n    B.nested()\n    return done\n  }\n",
         {"Client->>A: method(x)", "activate A", "A->>B: nested()", "A-->>Client: done", "deactivate A"}},
        {"a call at the top is a message to itself", "zenuml\n  A.SyncMessage\n", {"A->>A: SyncMessage"}},
        {"an assigned value is the reply",
         "zenuml\n  A.go() {\n    int n = B.count()\n  }\n",
         {"A->>A: go()", "activate A", "A->>B: count()", "B-->>A: n", "deactivate A"}},
        {"creation",
         "zenuml\n  A.run() {\n    new Cart(items)\n  }\n",
         {"A->>A: run()", "activate A", "create participant Cart", "A->>Cart: new(items)", "deactivate A"}},
        {"@return makes the next message a reply", "zenuml\n  @return\n  A->B: result\n", {"A-->>B: result"}},
        {"if, else if and else",
         "zenuml\n  if(sick) {\n    A->B: no\n  } else if(tired) {\n    A->B: later\n  } else {\n    A->B: "
         "yes\n  }\n",
         {"alt sick", "A->>B: no", "else tired", "A->>B: later", "else", "A->>B: yes", "end"}},
        {"loops",
         "zenuml\n  while(true) {\n  }\n  forEach(item) {\n  }\n  loop {\n  }\n",
         {"loop true", "end", "loop item", "end", "loop", "end"}},
        {"opt and par", "zenuml\n  opt {\n  }\n  par {\n  }\n", {"opt", "end", "par", "end"}},
        {"try, catch and finally",
         "zenuml\n  try {\n  } catch {\n  } finally {\n  }\n",
         {"alt try", "else catch", "else finally", "end"}},
        {"a block left open closes at the end",
         "zenuml\n  A.go() {\n",
         {"A->>A: go()", "activate A", "deactivate A"}},
        {"title", "zenuml\n  title Demo\n", {"title Demo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineReports reports;
        const ZenUMLParser::Translated t = ZenUMLParser::translate(lines(c.body), &reports);
        // This has to stop the test on failure, since the next lines read the first element and
        // step past it.
        ASSERT_FALSE(t.lines.empty());
        EXPECT_EQ(t.lines[0], "sequenceDiagram");
        EXPECT_EQ(std::vector<std::string>(t.lines.begin() + 1, t.lines.end()), c.sequence);
        // Every case must translate without a report, even the one whose block is never closed.
        EXPECT_TRUE(reports.empty());
    }
}

// The diagram is the sequence's, and every line the reader could not read is told at its own line.
TEST(ZenUMLParser, ReadsAsASequenceAndTellsItsLines) {
    LineReports reports;
    // The trailing numbers are the zero-based lines of the ZenUML body, the same count the reports
    // use, not positions in the translated sequence.
    const Diagram d = ZenUMLParser::parse(lines("zenuml\n"              // 0
                                                "  // a comment\n"      // 1
                                                "  Alice->Bob: Hi\n"    // 2
                                                "  ->: nobody\n"        // 3
                                                "  }\n"                 // 4
                                                "  @Database Store\n"), // 5
                                          &reports);
    EXPECT_EQ(d.kind, DiagramKind::sequence);
    // Only line and kind are kept, so the wording of a message can change freely.
    std::vector<std::pair<size_t, LineReportKind>> said;
    for (const LineReport& r : reports) said.emplace_back(r.line, r.kind);
    // The comment and the @Database annotator count as understood but not drawn. The message
    // without ends and the brace that closes nothing count as unread. The reports must also come
    // in line order, as the vectors are compared element by element.
    const std::vector<std::pair<size_t, LineReportKind>> expected = {{1, LineReportKind::notDrawn},
                                                                     {3, LineReportKind::unread},
                                                                     {4, LineReportKind::unread},
                                                                     {5, LineReportKind::notDrawn}};
    EXPECT_EQ(said, expected);
    // The dispatcher picks the reader from the "zenuml" header, yet the kind is the same as for a
    // native sequence diagram, so kind alone cannot show which language a body is written in.
    EXPECT_EQ(parseDiagramBody(lines("zenuml\n  Alice->Bob: Hi")).kind, DiagramKind::sequence);
    EXPECT_EQ(lineReports(lines("zenuml\n  Alice->Bob: Hi"), DiagramKind::sequence), LineReports{})
        << "read by its own reader, never by the sequence diagram's";
    // Source edits write sequence diagrams, so none is made in a ZenUML body.
    EXPECT_FALSE(writtenInItsKindsLanguage(lines("zenuml\n  Alice->Bob: Hi")));
    EXPECT_TRUE(writtenInItsKindsLanguage(lines("sequenceDiagram\n  Alice->>Bob: Hi")));
    EXPECT_TRUE(writtenInItsKindsLanguage(lines("flowchart LR\n  a --> b")));
}

} // namespace
} // namespace tarlo
