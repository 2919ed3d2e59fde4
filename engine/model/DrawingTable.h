#pragma once
// The measures, dashes, opacities and colour roles that the image and the page both draw with.
// The page's renderer bundle is generated from this file, so keep one row per line in the form
// `inline constexpr <type> <name> = <value>;` (a number, a {a, b} pair or an Ink::role); rows
// that only one side reads are named so and say why.

#include <array>

namespace tarlo::drawing {

// A dash pattern: the drawn and skipped lengths, in points.
using Dash = std::array<double, 2>;

// Colour roles of the palette: the page names each by its CSS variable.
enum class Ink { text, secondary, tertiary, edge, background, surface };

// Corner radii of the node shapes outlined as rounded rectangles.
inline constexpr double radiusRectangle = 4;
inline constexpr double radiusRounded = 9;
inline constexpr double radiusStateNode = 16;
inline constexpr double radiusParticipant = 0;
inline constexpr double radiusBar = 2;

// Slants and notches of the polygon shapes: a share of the width up to a most.
inline constexpr double hexagonInsetShare = 0.18;
inline constexpr double slantShare = 0.16;
inline constexpr double slantMax = 20;
inline constexpr double asymmetricNotchShare = 0.12;
inline constexpr double asymmetricNotchMax = 14;
// The page's outline table slants parallelograms and trapezoids its own way: trapezoids by a
// larger share, both capped later than the image's.
inline constexpr double pageSlantMax = 22;
inline constexpr double pageTrapezoidShare = 0.18;

// A cylinder's lid: a share of the height up to a most; the double circle's inner ring gap.
inline constexpr double cylinderCapShare = 0.16;
inline constexpr double cylinderCapMax = 12;
inline constexpr double doubleCircleGap = 4;
// A block arrow's shaft: each side in from the heads' tips by this share of its breadth.
inline constexpr double blockArrowShaftInset = 0.2;

// A C4 person's head-and-shoulders glyph: its size, and the room above the texts that holds it.
inline constexpr double personGlyphSize = 22;
inline constexpr double personGlyphRoom = 30;

// Node outlines.
inline constexpr double nodeStrokeWidth = 1.5;
inline constexpr double nodeStrokeAlpha = 0.55;
inline constexpr double nodeCaptionAlpha = 0.6;

// Groups: the frame, its wash and outline, the dashes of a plain group, the header inset.
inline constexpr double groupRadius = 8;
inline constexpr double groupFillAlpha = 0.05;
inline constexpr double groupStrokeAlpha = 0.35;
inline constexpr double compositeStrokeAlpha = 0.6;
inline constexpr Dash groupDash = {5, 4};
inline constexpr double groupInset = 6;
inline constexpr double groupLabelSize = 11;
inline constexpr Ink groupLabelInk = Ink::secondary;

// Sequence fragments: the outline, its tab and the dashed dividers between operands.
inline constexpr double frameRadius = 5;
inline constexpr double frameStrokeAlpha = 0.55;
inline constexpr double frameTabAlpha = 0.15;
inline constexpr Dash frameDividerDash = {4, 3};
inline constexpr double frameKeywordSize = 10;
inline constexpr double frameCaptionSize = 10;

// Sequence lifelines, activation bars, the cross of a destroyed participant, phase bands.
inline constexpr double lifelineWidth = 1.2;
inline constexpr double lifelineAlpha = 0.4;
inline constexpr Dash lifelineDash = {4, 4};
inline constexpr double activationAlpha = 0.55;
inline constexpr double destroyedHalf = 7;
inline constexpr double destroyedWidth = 1.8;
inline constexpr double bandAlpha = 0.12;
inline constexpr double bandLabelSize = 11;
inline constexpr double bandCaptionSize = 9;

// Edges: widths, the dashes of a dashed line, the label chip and its lines. The chip's text
// size, padding and line height are the layout's edge-label font (the image draws by it).
inline constexpr double edgeWidth = 1.6;
inline constexpr double thickEdgeWidth = 3;
inline constexpr Dash edgeDash = {6, 4};
inline constexpr double chipRadius = 4;
inline constexpr double chipStrokeAlpha = 0.14;
inline constexpr double chipLineHeight = 15;
inline constexpr double chipPadWidth = 12;
inline constexpr double chipPadHeight = 4;
inline constexpr double chipTextSize = 11;
inline constexpr Ink chipTextInk = Ink::secondary;

// Notes: the leader's dashes and wash, a card's corner, the text size and line height (the
// layout's note font, as the fragment sizes are its fragment fonts).
inline constexpr Dash leaderDash = {3, 3};
inline constexpr double leaderAlpha = 0.45;
inline constexpr double noteRadius = 6;
inline constexpr double noteTextSize = 11;
inline constexpr double noteLineHeight = 15;

// Mind maps: a branch box's corner, wash and outline; the root capsule's outline.
inline constexpr double mindBranchRadius = 8;
inline constexpr double mindBranchFillAlpha = 0.14;
inline constexpr double mindBranchStrokeAlpha = 0.85;
inline constexpr double mindRootStrokeAlpha = 0.25;
// On the dark page a faint outline vanishes: this one stands 3:1 against the page.
inline constexpr double mindRootStrokeAlphaDark = 0.65;
inline constexpr double mindEdgeWidth = 3.5;
inline constexpr double mindEdgeWidthStep = 0.6;
inline constexpr double mindEdgeWidthMin = 2;
// A topic's icon: one mark this wide, this far before its label.
inline constexpr double mindIconSize = 12;
inline constexpr double mindIconGap = 5;

// Code colours by token, as GitHub's light and dark themes colour code: red, green and blue in the
// light appearance, then in the dark one.
using CodeColours = std::array<int, 6>;
inline constexpr CodeColours codeKeyword = {207, 34, 46, 255, 123, 114};
inline constexpr CodeColours codeType = {149, 56, 0, 255, 166, 87};
inline constexpr CodeColours codeString = {10, 48, 105, 165, 214, 255};
inline constexpr CodeColours codeComment = {110, 119, 129, 139, 148, 158};
inline constexpr CodeColours codeNumber = {5, 80, 174, 121, 192, 255};
inline constexpr CodeColours codeFunction = {130, 80, 223, 210, 168, 255};
inline constexpr CodeColours codePreprocessor = {207, 34, 46, 255, 123, 114};
inline constexpr CodeColours codeVariable = {149, 56, 0, 255, 166, 87};

} // namespace tarlo::drawing
