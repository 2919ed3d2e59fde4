#pragma once
// One lint finding placed in the source pane: zero-based line and column (UTF-16 units, as the
// editor counts), its category and summary. A note is a line the diagram's reader reads and does
// not draw, told more quietly than a warning.

#include <QString>

#include <cstdint>

namespace tarlo {

struct EditorMessage {
    enum class Category { error, warning, note };
    int64_t line = 0;
    int64_t column = 0;
    int64_t length = 1;
    Category category = Category::error;
    QString summary;
    QString id; // fresh per finding; not part of equality

    bool operator==(const EditorMessage& other) const {
        return line == other.line && column == other.column && length == other.length &&
               category == other.category && summary == other.summary;
    }
};

} // namespace tarlo
