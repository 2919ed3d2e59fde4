// A traced layout reports its phases in the order they ran, and lays out exactly what an untraced
// one does.
#include "LayeredTestSupport.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarlo {
namespace {

// The phases that both flowchart cases share, in running order. A phase added to, removed from or
// moved within the layered pass must be changed here too.
const std::vector<std::string> kLayeredPass = {
    "measureNodes",     "placeUnits", "applyStoredPositions", "layOutNodes", "recordShapes", "frameGroups",
    "fanParallelEdges", "routeEdges", "repairRoutes",         "trimArrows",  "placeLabels",  "labelOverhang",
};

// Appends the lists in the order given, which matters because the phase names are compared as a
// sequence.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct TraceCase {
    const char* name;
    const char* source;
    // Empty for a kind that records no phases.
    std::vector<std::string> phases;
};

TEST(LayoutTrace, PhasesInTheOrderTheyRanAndTheSameResult) {
    // The reversed flowchart runs the same phases as the forward one and then adds "mirror" after
    // the canvas is fitted.
    const TraceCase cases[] = {
        {"flowchart", "flowchart LR\n  A --> B\n  B -->|go| C\n",
         joined({kLayeredPass, {"placeNotes", "fitToCanvas"}})},
        {"reversed flowchart", "flowchart BT\n  A --> B\n",
         joined({kLayeredPass, {"placeNotes", "fitToCanvas", "mirror"}})},
        {"sequence",
         "sequenceDiagram\n  A->>B: hi\n  loop again\n    B-->>A: back\n  end\n",
         {"measureMessageLabels", "collectCreations", "placeColumns", "collectBoundaries", "collectNotes",
          "spanNotesInFragments", "sizeFragmentCaptions", "placeRows", "drawLifelines", "activationBars",
          "routeMessages", "placeBackgrounds", "fitToCanvas"}},
        {"a kind without phases", "pie\n  \"a\" : 1\n", {}},
    };
    // Both layouts of a case share this measurer and config, so the trace is the only difference
    // between them.
    const HeuristicTextMeasurer measurer;
    const LayoutConfig config;
    for (const TraceCase& c : cases) {
        const Diagram diagram = parseDiagramBody(testing::sourceLines(c.source));
        LayoutTrace trace;
        const LaidOutDiagram traced =
            DiagramLayout::layout(diagram, {.config = config, .measurer = measurer, .trace = &trace});
        std::vector<std::string> names;
        // Holds the end of the previous phase. Each phase must start no earlier than that, so
        // phases may neither overlap nor nest. Equal times pass, since a short phase can start and
        // end on the same clock reading.
        uint64_t last = 0;
        for (const LayoutTrace::Phase& p : trace.phases()) {
            names.emplace_back(p.name);
            EXPECT_LE(last, p.startedAt) << c.name << ": " << p.name;
            EXPECT_LE(p.startedAt, p.endedAt) << c.name << ": " << p.name;
            last = p.endedAt;
        }
        EXPECT_EQ(names, c.phases) << c.name;
        // Compares the whole laid-out diagrams, so a trace that changed even one coordinate would
        // fail here.
        EXPECT_EQ(traced, DiagramLayout::layout(diagram, config, measurer)) << c.name;
    }
}

} // namespace
} // namespace tarlo
