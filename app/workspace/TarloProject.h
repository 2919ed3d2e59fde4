#pragma once
// A workspace record: its folders, sidebar filters, pins and loose files, stored as
// "<UUID>.tarloproject.json".

#include "engine/model/Date.h"
#include "engine/text/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct TarloProject {
    int64_t schemaVersion = 1;
    std::string id{}; // upper-case UUID text
    std::string name{};
    std::vector<std::string> folders{};
    bool showTarlo = true;
    bool showMarkdown = true; // plain ".md" files listed too (records written before keep their own value)
    bool showEmptyFolders = false;
    std::vector<std::string> pinnedPaths{};
    std::vector<std::string> looseFiles{};
    Date createdAt{};
    std::optional<Date> lastOpenedAt{};
    // The document the workspace window showed last, shown again when it reopens.
    std::optional<std::string> shownPath{};

    // A fresh record, created and opened now.
    static TarloProject make(std::string name, std::vector<std::string> folders);
    // "New Workspace", or those words, one space and a signed 64-bit integer.
    bool hasDefaultName() const;
    // lastOpenedAt when present, else createdAt.
    Date lastUsed() const { return lastOpenedAt.value_or(createdAt); }
    std::string fileName() const { return id + ".tarloproject.json"; }

    friend bool operator==(const TarloProject&, const TarloProject&) = default;
};

Date nowDate();

// Pretty, sorted keys, "/" escaped. Throws JsonError for a non-finite date.
std::string encodeProject(const TarloProject& project);
// Tolerant: each bad or missing key takes its default. Nothing when the top level is not an object.
std::optional<TarloProject> decodeProject(std::string_view text);

} // namespace tarlo
