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

// Where a prose edit lands: the 1-based line of the prose block it replaces and that block's new
// text. The block at the edit's line when it still holds the shown text, else the first that
// does; failing that, a block whose other paragraphs changed since is given the edit of the
// user's own lines. Nothing when the user's lines themselves changed.
struct ProseEditTarget {
    int64_t line = 0;
    std::string text;
};
std::optional<ProseEditTarget> proseEditTarget(const canvas_edit::ProseEdited& edit, const std::string& base);

// A prose edit whose own paragraph changed in the file meanwhile, put into base so that nothing
// of either side is lost: in the block that still holds the text the card showed (the outside
// version of the same paragraph) the user's lines replace the outside lines they met, the rest
// of the block staying; it goes in as a paragraph of its own at the edit's line when no block
// holds it.
std::string withConflictingProseEdit(const canvas_edit::ProseEdited& edit, const std::string& base);

// The base text without stored card positions ("Reset Canvas Position"); nothing when this
// build cannot make the change.
std::optional<std::string> rewriteForCardPositionsReset(const std::string& base);

} // namespace tarlo
