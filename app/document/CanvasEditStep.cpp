#include "app/document/CanvasEditStep.h"

namespace tarlo {

CanvasEditStep::CanvasEditStep(DocumentBuffer* buffer, DocumentBuffer::PaneOpenQuery paneOpen,
                               std::string before, std::string after, const QString& name)
    : QUndoCommand(name), buffer_(buffer), paneOpen_(std::move(paneOpen)), before_(std::move(before)),
      after_(std::move(after)) {}

void CanvasEditStep::undo() {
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
