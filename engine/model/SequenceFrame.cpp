#include "engine/model/SequenceFrame.h"

namespace tarlo {

void to_json(Json& j, const SequenceBand& b) {
    j = Json::object();
    setField(j, "label", b.label);
    setOptionalField(j, "color", b.color);
    setOptionalField(j, "caption", b.caption);
    setField(j, "startOrder", b.startOrder);
    setOptionalField(j, "sourceLine", b.sourceLine);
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
    j = Json::object();
    setOptionalField(j, "label", s.label);
    setField(j, "startEdge", s.startEdge);
}

void from_json(const Json& j, SequenceFrame::Section& s) {
    expectJsonObject(j, "SequenceFrame.Section");
    s.label = optionalField<std::string>(j, "label");
    s.startEdge = requiredField<int64_t>(j, "startEdge");
}

void to_json(Json& j, const SequenceFrame& f) {
    j = Json::object();
    setField(j, "id", f.id);
    setField(j, "kind", f.kind);
    setField(j, "sections", f.sections);
    setField(j, "endEdge", f.endEdge);
    setField(j, "depth", f.depth);
    setOptionalField(j, "color", f.color);
    setOptionalField(j, "hint", f.hint);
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
