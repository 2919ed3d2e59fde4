#pragma once
// Re-parsing a document after an edit: unchanged diagram bodies keep the very same Diagram (same id).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/model/TarloDocument.h"
#include "engine/parse/DiagramParseCache.h"

namespace tarlo {

// The per-document parser: scans through its own cache so unchanged diagrams keep their ids.
class IncrementalParser {
  public:
    // Scans the text with this parser's cache.
    TarloDocument parse(std::string_view text);
    // The same, its prose blocks pointing into the shared text.
    TarloDocument parse(std::shared_ptr<const std::string> text);
    // Diagrams reused from the cache in the last pass.
    int64_t lastReused() const { return cache_.lastReused(); }
    // Diagrams parsed anew in the last pass.
    int64_t lastParsed() const { return cache_.lastParsed(); }

  private:
    DiagramParseCache cache_;
};

} // namespace tarlo
