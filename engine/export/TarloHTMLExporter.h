#pragma once
// The standalone HTML page: the export document as JSON, the page renderer and a start-up
// script in one self-contained file.

#include "engine/export/PageReferences.h"
#include "engine/export/TarloExportDocument.h"

#include <string>
#include <string_view>

namespace tarlo::TarloHTMLExporter {

// The page for an export document. Throws JsonError when the document holds a number that JSON
// cannot carry: a page without its document would be a silent loss.
std::string html(const TarloExportDocument& document);
// The same for a page made from a file: its prose's references as the page reaches them from where
// it is written. What was left out of the page goes to the references' notes.
std::string html(const TarloExportDocument& document, PageReferences& references);
// The page for a document's source, laid out with the default constants and the font measurer.
std::string html(std::string_view source);

// The renderer's JavaScript as embedded in every page; ends with a line feed.
std::string_view rendererText();

} // namespace tarlo::TarloHTMLExporter
