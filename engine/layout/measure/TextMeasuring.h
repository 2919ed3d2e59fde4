#pragma once
// The text styles of the layouts and the interface through which every layout measures text.
// Every size a measurer returns includes its style's padding.

#include "engine/model/Geometry.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace tarlo {

enum class MeasuredFont {
    nodeBody,
    nodeCaption,
    actor,
    edgeLabel,
    edgeLabelPlain,
    noteBody,
    classMember,
    mindMapRoot,
    mindMapBranch,
    mindMapLeaf,
    tableHeader,
    tableCell,
    diffCode,
    fragmentKeyword,
    fragmentLabel,
    groupLabel,
    bandLabel,
    bandCaption,
    messageNumber,
    memberHeader,
    diagramTitle,
    diagramSubtitle,
};

inline constexpr int kMeasuredFontCount = 22;

// What a style fixes: font, size, weight trait (0 for none) and padding; the last two fields
// serve only the heuristic measurer.
struct FontStyle {
    bool monospaced; // the code font instead of the system font
    double size;
    double weightTrait;
    double padWidth;
    double padHeight;
    double lineHeight;
    double averageCharWidth;
};

const FontStyle& fontStyle(MeasuredFont font);

// The weight a style's trait stands for: 400, medium 500 (0.23), semibold 600 (0.3), bold 700
// (0.4); the code font is always 400.
int fontWeight(const FontStyle& style);

// No text block of a diagram is drawn taller than this many points: a label of a million
// characters would otherwise make a node, and an image, hundreds of thousands of points tall.
inline constexpr double kMaxTextHeight = 4096;

// One line of a wrapped text: its bytes [begin, end) (the line feed and the spaces a break
// leaves hanging are outside) and their width, without the style's padding.
struct TextLine {
    size_t begin = 0;
    size_t end = 0;
    double width = 0;
};

class TextMeasuring {
  public:
    virtual ~TextMeasuring() = default;
    // The text set on one line.
    virtual Size size(std::string_view text, MeasuredFont font) const = 0;
    // The text wrapped to lines no wider than maxWidth.
    virtual Size size(std::string_view text, MeasuredFont font, double maxWidth) const = 0;
    // The lines size(text, font, maxWidth) counts, so a text is drawn as it was measured. This
    // default breaks at line feeds only, for measurers that never wrap.
    virtual std::vector<TextLine> lines(std::string_view text, MeasuredFont font, double maxWidth) const;
    // The height of one line, not rounded; this default is the style's estimate.
    virtual double lineHeight(MeasuredFont font) const;
};

} // namespace tarlo
