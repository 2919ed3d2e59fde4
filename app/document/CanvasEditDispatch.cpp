#include "app/document/CanvasEditDispatch.h"

#include <array>

namespace tarlo {

namespace {

using namespace canvas_edit;

// Undo names by case number; the batch of cells (14) is named by its size.
constexpr std::array<const char*, 35> undoNames = {
    "Move", "Reset to Auto Layout", "Move Point", "Move Branch", "Reorder Message", "Move Fragment",
    "Reorder Participant", "Reorder Member", "Retarget Edge", "Move Label", "Move Chart", "Move Prose",
    "Edit Prose", "Edit Table Cell", "Edit Table Cells", "Resize Table", "Move to Group", "Move to Group",
    "Reschedule Task", "Resize Task", "Change Score", "Reorder Step", "Reorder Period", "Insert Row",
    "Insert Row", "Delete Row", "Change Cell Color", "Add Row", "Edit Label", "Edit Label", "Edit Label",
    "Edit Message", "Rename Participant", "Rename Period", "Rename Step",
};

// One overload per case whose source editor exists; every other case falls through to the
// refusal at the end.
struct Rewriter {
    const std::string& base;

    // Not available in this build: the engine has no source editor for this case yet.
    template <class Edit>
    std::optional<std::string> operator()(const Edit&) const {
        return std::nullopt;
    }
};

} // namespace

QString canvasEditUndoName(const CanvasEdit& edit) {
    if (const auto* batch = std::get_if<TableCellsEdited>(&edit))
        return batch->edits.size() == 1 ? QStringLiteral("Edit Table Cell") : QStringLiteral("Edit Table Cells");
    return QString::fromUtf8(undoNames[edit.index()]);
}

std::optional<std::string> rewriteForCanvasEdit(const CanvasEdit& edit, const std::string& base) {
    return std::visit(Rewriter{base}, edit);
}

std::optional<std::string> rewriteForCardPositionsReset(const std::string&) {
    return std::nullopt; // not available in this build
}

} // namespace tarlo
