#include "engine/model/Diff.h"

namespace tarlo {
namespace {
constexpr std::string_view devNull = "/dev/null";
}

bool DiffFile::isNewFile() const {
    return oldPath == devNull;
}
bool DiffFile::isDeletedFile() const {
    return newPath == devNull;
}

bool DiffFile::isRename() const {
    return oldPath != devNull && newPath != devNull && !oldPath.empty() && !newPath.empty() &&
           oldPath != newPath;
}

std::string DiffFile::displayPath() const {
    if (isRename()) return oldPath + " \u2192 " + newPath;
    const std::string& path = newPath == devNull ? oldPath : (newPath.empty() ? oldPath : newPath);
    return path == devNull ? std::string() : path;
}

void to_json(Json& j, const DiffTokenRange& r) {
    j = Json::object();
    setField(j, "start", r.start);
    setField(j, "length", r.length);
}

void from_json(const Json& j, DiffTokenRange& r) {
    expectJsonObject(j, "DiffTokenRange");
    r.start = requiredField<int64_t>(j, "start");
    r.length = requiredField<int64_t>(j, "length");
}

void to_json(Json& j, const DiffLine& l) {
    j = Json::object();
    setField(j, "kind", l.kind);
    setOptionalField(j, "oldLine", l.oldLine);
    setOptionalField(j, "newLine", l.newLine);
    setField(j, "text", l.text);
    setField(j, "highlights", l.highlights);
}

void from_json(const Json& j, DiffLine& l) {
    expectJsonObject(j, "DiffLine");
    l.kind = requiredField<DiffLineKind>(j, "kind");
    l.oldLine = optionalField<int64_t>(j, "oldLine");
    l.newLine = optionalField<int64_t>(j, "newLine");
    l.text = requiredField<std::string>(j, "text");
    l.highlights = requiredField<std::vector<DiffTokenRange>>(j, "highlights");
}

void to_json(Json& j, const DiffHunk& h) {
    j = Json::object();
    setField(j, "header", h.header);
    setField(j, "lines", h.lines);
}

void from_json(const Json& j, DiffHunk& h) {
    expectJsonObject(j, "DiffHunk");
    h.header = requiredField<std::string>(j, "header");
    h.lines = requiredField<std::vector<DiffLine>>(j, "lines");
}

void to_json(Json& j, const DiffFile& f) {
    j = Json::object();
    setField(j, "oldPath", f.oldPath);
    setField(j, "newPath", f.newPath);
    setField(j, "additions", f.additions);
    setField(j, "deletions", f.deletions);
    setField(j, "hunks", f.hunks);
    setField(j, "isBinary", f.isBinary);
}

void from_json(const Json& j, DiffFile& f) {
    expectJsonObject(j, "DiffFile");
    f.oldPath = requiredField<std::string>(j, "oldPath");
    f.newPath = requiredField<std::string>(j, "newPath");
    f.additions = requiredField<int64_t>(j, "additions");
    f.deletions = requiredField<int64_t>(j, "deletions");
    f.hunks = requiredField<std::vector<DiffHunk>>(j, "hunks");
    f.isBinary = requiredField<bool>(j, "isBinary");
}

void to_json(Json& j, const DiffData& d) {
    j = Json::object();
    setField(j, "files", d.files);
    setField(j, "split", d.split);
    setOptionalField(j, "collapseContext", d.collapseContext);
}

void from_json(const Json& j, DiffData& d) {
    expectJsonObject(j, "DiffData");
    d.files = requiredField<std::vector<DiffFile>>(j, "files");
    d.split = requiredField<bool>(j, "split");
    d.collapseContext = optionalField<int64_t>(j, "collapseContext");
}

} // namespace tarlo
