#pragma once
// The dispatch table of canvas edits: for each case the source rewrite and its undo name.

#include "app/document/CanvasEdit.h"

#include <QString>

#include <optional>
#include <string>

namespace tarlo {

// The undo name of an edit ("Move", "Edit Table Cells", ...).
QString canvasEditUndoName(const CanvasEdit& edit);

// The base text rewritten by the edit (unchanged when it does not apply), or nothing when this
// build has no source editor for the case.
std::optional<std::string> rewriteForCanvasEdit(const CanvasEdit& edit, const std::string& base);

// The 1-based line of the prose block a prose edit replaces: the block at its line when that still
// holds the shown text, else the first block that does; nothing when none does.
std::optional<int64_t> proseEditTarget(const canvas_edit::ProseEdited& edit, const std::string& base);

// The base text without stored card positions ("Reset Canvas Position"); nothing when this
// build cannot make the change.
std::optional<std::string> rewriteForCardPositionsReset(const std::string& base);

} // namespace tarlo
