/*
 * Replays a change in either direction by giving the buffer the text to restore and the text it
 * expects to replace, so edits made elsewhere since then are merged and kept.
 */
#include "app/document/CanvasEditStep.h"

namespace tarlo {

CanvasEditStep::CanvasEditStep(DocumentBuffer* buffer, DocumentBuffer::PaneOpenQuery paneOpen,
                               std::string before, std::string after, const QString& name)
    : TextUndoStep(name), buffer_(buffer), paneOpen_(std::move(paneOpen)), before_(std::move(before)),
      after_(std::move(after)) {}

bool CanvasEditStep::undoWouldChange() const {
    return buffer_ && buffer_->replaceWouldChange(before_, after_, paneOpen_);
}

void CanvasEditStep::undo() {
    // QPointer turns null once the buffer is destroyed, so a step that outlives it retires here
    // too.
    if (!buffer_ || !buffer_->replaceText(before_, after_, text(), paneOpen_)) setObsolete(true);
}

void CanvasEditStep::redo() {
    if (!pushed_) {
        pushed_ = true; // the change was applied before the push
        return;
    }
    if (!buffer_ || !buffer_->replaceText(after_, before_, text(), paneOpen_)) setObsolete(true);
}

} // namespace tarlo
