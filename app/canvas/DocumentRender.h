#pragma once
// A whole document drawn as the canvas shows it, off screen, for an image file: the same cards,
// drawn exactly, on the page colour, at a scale. An image from outside the document's repository
// is drawn as its placeholder and listed in env.leftOut.

#include "app/canvas/CardEnvironment.h"
#include "app/diagram/ImageLimit.h"
#include "engine/model/TarloDocument.h"

#include <QByteArray>
#include <QImage>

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
// One page of a document: its cards (by index in reading order), the top of each, its height.
struct DocumentPage {
    std::vector<size_t> cards;
    std::vector<double> tops;
    double height = 0;
};
// Cards of these heights stacked gap apart, cut into pages of pageHeight with margin above and
// below: a break falls only between two cards, so none is split; a card taller than a page is
// alone on a page grown to hold it; cards kept with the next one (prose before a diagram) move
// over with it unless they are all the page holds.
std::vector<DocumentPage> documentPages(const std::vector<double>& heights,
                                        const std::vector<bool>& keepWithNext, double pageHeight,
                                        double margin, double gap);

// The same document as an SVG of the canvas (with the pins), or as a PDF titled title of pages
// in reading order: the reading column's layout, each page break between two cards.
QByteArray renderDocumentVector(const TarloDocument& document, CardEnvironment env, double scale,
                                const std::string& documentPath, OutputFormat format,
                                const std::string& title);

} // namespace tarlo
