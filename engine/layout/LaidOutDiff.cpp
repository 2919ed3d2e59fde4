/*
 * Turns a laid-out diff into JSON and reads it back. Writing starts from a fresh object, so
 * whatever the target held is dropped; reading checks that the value is an object and then builds
 * the whole record at once. A diff's cells pass through the cell pair by way of the vector field,
 * and the key strings must agree in both directions.
 */
#include "engine/layout/LaidOutDiff.h"

namespace tarlo {

void to_json(Json& j, const LaidOutDiffCell& v) {
    j = Json::object();
    setField(j, "kind", v.kind);
    setField(j, "frame", v.frame);
    setField(j, "text", v.text);
    setField(j, "textX", v.textX);
    setOptionalField(j, "oldNumber", v.oldNumber);
    setOptionalField(j, "newNumber", v.newNumber);
    setOptionalField(j, "markerX", v.markerX);
    setField(j, "highlights", v.highlights);
    setOptionalField(j, "additions", v.additions);
    setOptionalField(j, "deletions", v.deletions);
}

void from_json(const Json& j, LaidOutDiffCell& v) {
    expectJsonObject(j, "diff cell");
    // Values go in by position, so their order must follow the struct's; oldNumber and newNumber
    // share a type and would swap without a compile error.
    v = {requiredField<DiffCellKind>(j, "kind"), requiredField<Rect>(j, "frame"),
         requiredField<std::string>(j, "text"),  requiredField<double>(j, "textX"),
         optionalField<int64_t>(j, "oldNumber"), optionalField<int64_t>(j, "newNumber"),
         optionalField<double>(j, "markerX"),    requiredField<std::vector<Rect>>(j, "highlights"),
         optionalField<int64_t>(j, "additions"), optionalField<int64_t>(j, "deletions")};
}

void to_json(Json& j, const LaidOutDiff& v) {
    j = Json::object();
    setField(j, "cells", v.cells);
    setField(j, "fileFrames", v.fileFrames);
    setField(j, "separatorXs", v.separatorXs);
    setField(j, "rowHeight", v.rowHeight);
    setField(j, "headerHeight", v.headerHeight);
    setField(j, "gutterWidth", v.gutterWidth);
    setField(j, "isSplit", v.isSplit);
}

void from_json(const Json& j, LaidOutDiff& v) {
    expectJsonObject(j, "laid-out diff");
    // Also by position: three doubles stand in a row here.
    v = {requiredField<std::vector<LaidOutDiffCell>>(j, "cells"),
         requiredField<std::vector<Rect>>(j, "fileFrames"),
         requiredField<std::vector<double>>(j, "separatorXs"),
         requiredField<double>(j, "rowHeight"),
         requiredField<double>(j, "headerHeight"),
         requiredField<double>(j, "gutterWidth"),
         requiredField<bool>(j, "isSplit")};
}

} // namespace tarlo
