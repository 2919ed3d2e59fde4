#pragma once
// One run of typing in the source pane as an undo step. It keeps the text it left and the change
// it made (where, what went, what came), from which the text before follows; keystrokes that
// touch the same place within a second merge into one. Undo and redo apply the change to the
// text as it is then through the three-way merge, so an outside change elsewhere leaves it.

#include "app/document/CanvasEditStep.h"
#include "app/document/DocumentBuffer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QUndoCommand>

#include <string>

namespace tarlo {

// The replacement of before[at, at + removed.size()) by inserted.
struct TextChange {
    size_t at = 0;
    std::string removed, inserted;

    // The smallest such change from before to after.
    static TextChange between(const std::string& before, const std::string& after);
    // This change followed by next, as one change; none when the two do not touch.
    std::optional<TextChange> then(const TextChange& next) const;
};

class TypingStep : public TextUndoStep {
  public:
    static constexpr int typingId = 0x7479;
    static inline qint64 mergeWindowMs = 1000;

    TypingStep(DocumentBuffer* buffer, DocumentBuffer::PaneOpenQuery paneOpen, const std::string& before,
               const std::string& after);
    int id() const override { return typingId; }
    bool mergeWith(const QUndoCommand* other) override;
    bool undoWouldChange() const override;
    void undo() override;
    void redo() override;

  private:
    struct Fingerprint {
        size_t size = 0, hash = 0;
        static Fingerprint of(const std::string& text);
        bool operator==(const Fingerprint&) const = default;
    };
    std::string before() const;
    // Replays the change one way onto the text as it is now.
    bool replay(bool forward);

    QPointer<DocumentBuffer> buffer_;
    DocumentBuffer::PaneOpenQuery paneOpen_;
    TextChange change_;
    std::string after_; // the text the step left
    Fingerprint before_, afterPrint_;
    QElapsedTimer lastKey_;
    bool pushed_ = false;
};

} // namespace tarlo
