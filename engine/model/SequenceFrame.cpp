#include "engine/model/SequenceFrame.h"

namespace tarlo {

void to_json(Json& j, const SequenceBand& b) {
    Json out = Json::object();
    setField(out, "label", b.label);
    setOptionalField(out, "color", b.color);
    setOptionalField(out, "caption", b.caption);
    setField(out, "startOrder", b.startOrder);
    setOptionalField(out, "sourceLine", b.sourceLine);
    j = std::move(out);
}

void from_json(const Json& j, SequenceBand& b) {
    expectJsonObject(j, "SequenceBand");
    b.label = requiredField<std::string>(j, "label");
    b.color = optionalField<std::string>(j, "color");
    b.caption = optionalField<std::string>(j, "caption");
    b.startOrder = requiredField<int64_t>(j, "startOrder");
    b.sourceLine = optionalField<int64_t>(j, "sourceLine");
}

void to_json(Json& j, const SequenceFrame::Section& s) {
    Json out = Json::object();
    setOptionalField(out, "label", s.label);
    setField(out, "startEdge", s.startEdge);
    j = std::move(out);
}

void from_json(const Json& j, SequenceFrame::Section& s) {
    expectJsonObject(j, "SequenceFrame.Section");
    s.label = optionalField<std::string>(j, "label");
    s.startEdge = requiredField<int64_t>(j, "startEdge");
}

void to_json(Json& j, const SequenceFrame& f) {
    Json out = Json::object();
    setField(out, "id", f.id);
    setField(out, "kind", f.kind);
    setField(out, "sections", f.sections);
    setField(out, "endEdge", f.endEdge);
    setField(out, "depth", f.depth);
    setOptionalField(out, "color", f.color);
    setOptionalField(out, "hint", f.hint);
    j = std::move(out);
}

void from_json(const Json& j, SequenceFrame& f) {
    expectJsonObject(j, "SequenceFrame");
    f.id = requiredField<std::string>(j, "id");
    f.kind = requiredField<SequenceFrameKind>(j, "kind");
    f.sections = requiredField<std::vector<SequenceFrame::Section>>(j, "sections");
    f.endEdge = requiredField<int64_t>(j, "endEdge");
    f.depth = requiredField<int64_t>(j, "depth");
    f.color = optionalField<std::string>(j, "color");
    f.hint = optionalField<Hint>(j, "hint");
}

} // namespace tarlo
