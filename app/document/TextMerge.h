#pragma once
// Carries the user's edit of a text over onto an outside edit of the same text. Both edits are
// line diffs against the base, each a list of separate runs; they merge when no outside run
// touches one of the user's.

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

// "Keep mine": theirs with the user's runs in it, the user's lines winning over every outside run
// that touches them; all other outside runs stay.
std::string mergeKeepingMine(std::string_view base, std::string_view mine, std::string_view theirs);

// base with the outside runs that leave the user's lines alone: the base the user's text keeps
// while outside runs that touch it wait for the user's choice.
std::string takingOutsideRuns(std::string_view base, std::string_view mine, std::string_view theirs);

} // namespace tarlo
