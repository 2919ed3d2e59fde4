#pragma once
// Drawing of one node inside its laid-out frame: outline, fill, stroke and label; terminal
// dots; the actor figure; the member box of class and entity nodes; mind-map nodes.

#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/LaidOutLabels.h"
#include "engine/layout/measure/TextMeasuring.h"
#include "engine/model/Node.h"

#include <QColor>
#include <QPen>
#include <QRectF>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace tarlo {

// The colour and stroke rules a node's style gives.
struct NodeColors {
    QColor fill;
    QColor stroke;
    QColor text;
    double strokeWidth = 1.5;
    std::vector<double> dashes;
};

// Resolves a node style against the palette in one appearance.
NodeColors nodeColors(const NodeStyle& style, const TarloTheme& theme, const Appearance& appearance);

// A colour as a style sheet writes it: a colour name ("pink", "lightblue": the named colour, not
// a theme entry of that name), «rgb()»/«rgba()» or «hsl()»/«hsla()»; none for any other word
// (hex colours and palette names are the theme's).
std::optional<QColor> cssColour(std::optional<std::string_view> word);

// All a node's drawing needs besides its frame, resolved once when a diagram meets an appearance.
struct NodeLook {
    NodeColors colors;
    QPen stroke;            // the outline's pen, made from colors
    NodeTexts texts;        // the engine's label and caption, their boxes from the frame's top-left corner
    QString label;          // the label's lines as the engine broke them
    QString caption;        // likewise the caption's; empty for none
    MarkdownLines markdown; // a Markdown label's lines, broken at the width of its text box
};

// A class member's classifier: "$" (static, shown underlined) or "*" (abstract, shown in italics)
// at the end of the member or right after its parameter list, taken out of the text shown.
struct ClassMember {
    std::string text;
    bool isStatic = false;
    bool isAbstract = false;
};
ClassMember classMember(std::string_view member);

// The look of node drawn in a frame of frameSize (by default the size the layout gives it).
NodeLook nodeLook(const Node& node, const TarloTheme& theme, const Appearance& appearance,
                  std::optional<QSizeF> frameSize = std::nullopt);
// The look of a laid-out node of a diagram of kind.
NodeLook nodeLook(const LaidOutNode& node, DiagramKind kind, const TarloTheme& theme,
                  const Appearance& appearance);

// Draws node in frame.
void drawNode(QPainter& painter, const Node& node, const QRectF& frame, const NodeLook& look,
              const Appearance& appearance);
void drawNode(QPainter& painter, const Node& node, const QRectF& frame, const TarloTheme& theme,
              const Appearance& appearance);

// The style a mind-map node's label is measured and drawn in.
MeasuredFont mindMapFont(bool isRoot, int64_t depth);

// Draws a mind-map node: the root as a capsule, the others tinted with their branch colour in
// their shape (a rounded box unless written otherwise); label holds its lines (measuredLines in
// mindMapFont); a Markdown label is drawn styled from markdown instead, when given; icon puts a
// mark before the label.
void drawMindMapNode(QPainter& painter, const QString& label, const QRectF& frame, bool isRoot, int64_t depth,
                     const QColor& branchColor, const Appearance& appearance,
                     const MarkdownLines* markdown = nullptr, bool icon = false,
                     NodeShape shape = NodeShape::rounded);

} // namespace tarlo
