#pragma once
// Carries the user's edit of a text over onto an outside edit of the same text. The user's
// edit is the one run where base and mine differ, widened to whole lines; the outside edit is a
// line diff of base and theirs. They merge when no outside change touches the user's lines.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// A replaced run of base: base[from, to) became text.
struct LineHunk {
    size_t from = 0, to = 0;
    std::string text;
    bool operator==(const LineHunk&) const = default;
};

// The runs of whole lines where base and other differ, in order.
std::vector<LineHunk> lineHunks(std::string_view base, std::string_view other);

// The lines of mine that the user's edit of base spans (empty when nothing changed).
std::string editedLines(std::string_view base, std::string_view mine);

// theirs with the user's edit (base to mine) applied; none when an outside change touches the
// lines the user edited.
std::optional<std::string> mergeEdits(std::string_view base, std::string_view mine, std::string_view theirs);

} // namespace tarlo
