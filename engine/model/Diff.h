#pragma once
// The files, hunks and lines of a diff diagram.

#include "engine/model/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

enum class DiffLineKind { context, add, remove };
TARLO_RAW_VALUES(DiffLineKind, "context", "add", "remove")

// A highlighted run of a line's text, in user-perceived characters.
struct DiffTokenRange {
    int64_t start = 0;
    int64_t length = 0;

    friend bool operator==(const DiffTokenRange&, const DiffTokenRange&) = default;
};

struct DiffLine {
    DiffLineKind kind = DiffLineKind::context;
    std::optional<int64_t> oldLine{};
    std::optional<int64_t> newLine{};
    // The content without its one-character marker.
    std::string text{};
    std::vector<DiffTokenRange> highlights{};

    friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

struct DiffHunk {
    // The trimmed "@@" line; empty for a hunk opened without one.
    std::string header{};
    std::vector<DiffLine> lines{};

    friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

struct DiffFile {
    std::string oldPath{};
    std::string newPath{};
    int64_t additions = 0;
    int64_t deletions = 0;
    std::vector<DiffHunk> hunks{};
    bool isBinary = false;

    bool isNewFile() const;
    bool isDeletedFile() const;
    // Both paths named, neither "/dev/null", and different.
    bool isRename() const;
    // "old → new" for a rename, else the path that still exists ("" when none).
    std::string displayPath() const;

    friend bool operator==(const DiffFile&, const DiffFile&) = default;
};

struct DiffData {
    std::vector<DiffFile> files{};
    bool split = false;
    // Fold setting for long runs of context lines; absent folds nothing.
    std::optional<int64_t> collapseContext{};

    friend bool operator==(const DiffData&, const DiffData&) = default;
};

void to_json(Json& j, const DiffTokenRange& r);
void from_json(const Json& j, DiffTokenRange& r);
void to_json(Json& j, const DiffLine& l);
void from_json(const Json& j, DiffLine& l);
void to_json(Json& j, const DiffHunk& h);
void from_json(const Json& j, DiffHunk& h);
void to_json(Json& j, const DiffFile& f);
void from_json(const Json& j, DiffFile& f);
void to_json(Json& j, const DiffData& d);
void from_json(const Json& j, DiffData& d);

} // namespace tarlo
