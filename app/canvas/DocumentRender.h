#pragma once
// A whole document drawn as the canvas shows it, off screen, for an image file: the same cards,
// drawn exactly, on the page colour, at a scale. An image from outside the document's repository
// is drawn as its placeholder and listed in env.leftOut.

#include "app/canvas/CardEnvironment.h"
#include "app/diagram/ImageLimit.h"
#include "engine/model/TarloDocument.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarlo {

// Throws ExportError, with the largest scale that fits, when the image would be past the limit
// every image keeps to (imageLimit).
QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale);
// The same, with the pins of the comments beside the document at documentPath, unless the
// "hints.visible" setting hides them, within limit.
QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale,
                           const std::string& documentPath, const ImageLimit& limit = {});
// One page of a document: the slices of cards it holds (by index in reading order), where each
// stands on the page, and the page's height.
struct DocumentPage {
    std::vector<size_t> cards;
    std::vector<double> tops;
    // The part of each card on this page, in the card's own units: all of it unless the card
    // goes on over the page break.
    std::vector<double> from, to;
    double height = 0;
};
// A place where a card may go over a page break, in its own units: above a line of prose, and
// whether that line opens one of its blocks (a paragraph, an item), where a break reads best.
struct CardBreak {
    double y = 0;
    bool betweenBlocks = false;
};
// Cards of these heights stacked gap apart, cut into pages of pageHeight with margin above and
// below. A card goes over a page break only at one of its breaks (ascending), between blocks
// unless that would leave more than a third of the room empty; one that cannot is moved to the
// next page whole, and one taller than a page is alone on a page grown to hold it. Cards kept
// with the next one (prose before a diagram) move over with it unless they are all the page
// holds.
std::vector<DocumentPage> documentPages(const std::vector<double>& heights,
                                        const std::vector<bool>& keepWithNext,
                                        const std::vector<std::vector<CardBreak>>& breaks, double pageHeight,
                                        double margin, double gap);
std::vector<DocumentPage> documentPages(const std::vector<double>& heights,
                                        const std::vector<bool>& keepWithNext, double pageHeight,
                                        double margin, double gap);

// Paper for a whole document's PDF.
enum class PaperSize { a4, letter };
// The locale's paper: Letter where US customary measures are used, A4 elsewhere.
PaperSize localPaperSize();
// Width and height in points.
QSizeF paperPoints(PaperSize paper);

// The same document as an SVG of the canvas (with the pins), or as a PDF titled title on pages
// of paper (the locale's when none) in reading order: the reading column's layout fitted to the
// page's width, prose broken between lines, a diagram kept whole and shrunk to fit a page.
QByteArray renderDocumentVector(const TarloDocument& document, CardEnvironment env, double scale,
                                const std::string& documentPath, OutputFormat format,
                                const std::string& title, std::optional<PaperSize> paper);

} // namespace tarlo
