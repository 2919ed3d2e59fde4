#pragma once
// The texts of a laid-out diagram's graph surface as the engine sets them: each label's style,
// the lines the measurer broke it into where the layout sized it, and the box it is drawn in.
// The drawing draws these lines as they are; it never breaks a label again.

#include "engine/layout/measure/TextMeasuring.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

struct LabelLines {
    MeasuredFont style = MeasuredFont::nodeBody;
    std::vector<std::string> lines{}; // no lines: nothing to draw
    double wrapWidth = 0;             // where the lines broke (a Markdown label is styled, then broken here)
    Size size{};                      // widest line by the lines' height, without the style's padding
    Rect box{};                       // where the lines are drawn, in the diagram's space
    bool empty() const { return lines.empty(); }
    friend bool operator==(const LabelLines&, const LabelLines&) = default;
};

// text broken by measurer at wrapWidth (infinite: at line feeds only), the first maxLines lines
// kept (0: all); its box is its size at the origin.
LabelLines labelLines(std::string_view text, MeasuredFont style, double wrapWidth,
                      const TextMeasuring& measurer, size_t maxLines = 0);

// A node's label and caption. A Markdown label has a wrap width and no lines: its runs are styled
// by the drawing, which stacks the two in the label's box.
struct NodeTexts {
    LabelLines label;
    LabelLines caption;
    friend bool operator==(const NodeTexts&, const NodeTexts&) = default;
};

// The texts of n laid out in a diagram of kind.
// Whether a node is drawn as a box of member rows under a header band holding its name.
bool hasMemberBox(const Node& node);

NodeTexts nodeTexts(const LaidOutNode& n, DiagramKind kind, const TextMeasuring& measurer);

// Every label of the graph surface, by index into the records they belong to.
struct LaidOutLabels {
    std::vector<NodeTexts> nodes;
    std::vector<LabelLines> edgeLabels;     // the chip's text, centred on the label point
    std::vector<LabelLines> messageNumbers; // a numbered message's number
    std::vector<LabelLines> tailLabels;     // the short texts beside an edge's ends
    std::vector<LabelLines> headLabels;
    std::vector<LabelLines> groupLabels;
    std::vector<LabelLines> groupCaptions;
    std::vector<LabelLines> notes; // Markdown: a wrap width and a box, no lines
    std::vector<LabelLines> bandLabels;
    std::vector<LabelLines> bandCaptions;
    std::vector<LabelLines> frameKeywords;
    std::vector<LabelLines> frameLabels;
    std::vector<std::vector<LabelLines>> dividerLabels; // by frame, then divider
};

LaidOutLabels laidOutLabels(const LaidOutDiagram& laid, const TextMeasuring& measurer);

// A class name or member as a reader expects it: generic parameters written between tildes
// («List~int~») shown between angle brackets («List<int>»); unbalanced text stays as written.
std::string classTextShown(std::string_view text);

} // namespace tarlo
