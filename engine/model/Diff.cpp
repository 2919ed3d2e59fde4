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
    Json out = Json::object();
    setField(out, "start", r.start);
    setField(out, "length", r.length);
    j = std::move(out);
}

void from_json(const Json& j, DiffTokenRange& r) {
    expectJsonObject(j, "DiffTokenRange");
    r.start = requiredField<int64_t>(j, "start");
    r.length = requiredField<int64_t>(j, "length");
}

void to_json(Json& j, const DiffLine& l) {
    Json out = Json::object();
    setField(out, "kind", l.kind);
    setOptionalField(out, "oldLine", l.oldLine);
    setOptionalField(out, "newLine", l.newLine);
    setField(out, "text", l.text);
    setField(out, "highlights", l.highlights);
    j = std::move(out);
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
    Json out = Json::object();
    setField(out, "header", h.header);
    setField(out, "lines", h.lines);
    j = std::move(out);
}

void from_json(const Json& j, DiffHunk& h) {
    expectJsonObject(j, "DiffHunk");
    h.header = requiredField<std::string>(j, "header");
    h.lines = requiredField<std::vector<DiffLine>>(j, "lines");
}

void to_json(Json& j, const DiffFile& f) {
    Json out = Json::object();
    setField(out, "oldPath", f.oldPath);
    setField(out, "newPath", f.newPath);
    setField(out, "additions", f.additions);
    setField(out, "deletions", f.deletions);
    setField(out, "hunks", f.hunks);
    setField(out, "isBinary", f.isBinary);
    j = std::move(out);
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
    Json out = Json::object();
    setField(out, "files", d.files);
    setField(out, "split", d.split);
    setOptionalField(out, "collapseContext", d.collapseContext);
    j = std::move(out);
}

void from_json(const Json& j, DiffData& d) {
    expectJsonObject(j, "DiffData");
    d.files = requiredField<std::vector<DiffFile>>(j, "files");
    d.split = requiredField<bool>(j, "split");
    d.collapseContext = optionalField<int64_t>(j, "collapseContext");
}

} // namespace tarlo
