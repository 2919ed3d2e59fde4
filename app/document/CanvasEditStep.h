#pragma once
// One undo step of a committed text change. Pushed after the change is applied, so its first
// redo does nothing; undo and redo replay the commit without pushing, and a refused replay
// marks the step obsolete so the stack drops it.

#include "app/document/DocumentBuffer.h"

#include <QPointer>
#include <QUndoCommand>

#include <string>

namespace tarlo {

// An undo step over a document's text; Edit offers its undo only when it would change the text.
class TextUndoStep : public QUndoCommand {
  public:
    using QUndoCommand::QUndoCommand;
    virtual bool undoWouldChange() const = 0;
};

class CanvasEditStep : public TextUndoStep {
  public:
    CanvasEditStep(DocumentBuffer* buffer, DocumentBuffer::PaneOpenQuery paneOpen, std::string before,
                   std::string after, const QString& name);
    bool undoWouldChange() const override;
    void undo() override;
    void redo() override;

  private:
    QPointer<DocumentBuffer> buffer_;
    DocumentBuffer::PaneOpenQuery paneOpen_;
    std::string before_;
    std::string after_;
    bool pushed_ = false;
};

} // namespace tarlo
