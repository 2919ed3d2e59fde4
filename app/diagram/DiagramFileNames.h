#pragma once
// What an image file of a diagram is named after: its title, else the nearest heading above it.

#include "engine/model/DocOutline.h"
#include "engine/model/TarloDocument.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// A file-name slug: lower-cased letters and numbers, runs of anything else as one hyphen.
std::string renderSlug(std::string_view title);

// Per diagram, in document order, the text its file is named after: its title when that has a
// letter or number, else the nearest heading above it when that has one, else nothing (the
// diagram is then named by its index).
std::vector<std::optional<std::string>> diagramNameSources(const TarloDocument& document);
// The same, with the document's headings already found.
std::vector<std::optional<std::string>> diagramNameSources(const TarloDocument& document,
                                                           const DocHeadings& headings);

// Per diagram, in document order, a file stem without repeats: the slug of its name source, else
// "diagram"; a repeated one gets "-2", "-3".
std::vector<std::string> diagramFileStems(const TarloDocument& document);
std::vector<std::string> diagramFileStems(const TarloDocument& document, const DocHeadings& headings);

} // namespace tarlo
