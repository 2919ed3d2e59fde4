/*
 * Records typing as an undo step holding the whole text after it plus one replaced run, from which
 * the text before is rebuilt. Successive steps fold into one while their runs touch and the pauses
 * stay short. Undo and redo both go through one replay on the buffer.
 */
#include "app/document/TypingStep.h"

#include <algorithm>
#include <functional>

namespace tarlo {

TextChange TextChange::between(const std::string& before, const std::string& after) {
    size_t shorter = std::min(before.size(), after.size());
    size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    size_t suffix = 0;
    // Stopping at what the prefix left keeps the ends from overlapping: "aa" to "aaa" has prefix 2
    // and suffix 0, so "a" is inserted at 2.
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return {prefix, before.substr(prefix, before.size() - prefix - suffix),
            after.substr(prefix, after.size() - prefix - suffix)};
}

// In the middle text this change's inserted run is [at, at + inserted), next's removed run
// [n, n + removed): when they touch, one change of the first text covers both.
std::optional<TextChange> TextChange::then(const TextChange& next) const {
    size_t a = at, ai = inserted.size(), b = next.at, br = next.removed.size();
    // Runs that merely meet still join, as consecutive keys do. With "ab" inserted at 5, removing
    // "xab" at 4 gives at 4, removed "x", nothing inserted.
    if (b > a + ai || b + br < a) return std::nullopt;
    TextChange both;
    both.at = std::min(a, b);
    if (b < a) both.removed += next.removed.substr(0, a - b);
    both.removed += removed;
    if (b + br > a + ai) both.removed += next.removed.substr(a + ai - b);
    if (a < b) both.inserted += inserted.substr(0, b - a);
    both.inserted += next.inserted;
    if (a + ai > b + br) both.inserted += inserted.substr(b + br - a);
    return both;
}

TypingStep::Fingerprint TypingStep::Fingerprint::of(const std::string& text) {
    return {text.size(), std::hash<std::string>{}(text)};
}

TypingStep::TypingStep(DocumentBuffer* buffer, DocumentBuffer::PaneOpenQuery paneOpen,
                       const std::string& before, const std::string& after)
    : TextUndoStep(QStringLiteral("Typing")), buffer_(buffer), paneOpen_(std::move(paneOpen)),
      change_(TextChange::between(before, after)), after_(after), before_(Fingerprint::of(before)),
      afterPrint_(Fingerprint::of(after)) {
    lastKey_.start();
}

bool TypingStep::mergeWith(const QUndoCommand* other) {
    const auto* next = dynamic_cast<const TypingStep*>(other);
    // The next step must start from the very text this one ends with; the window runs from the
    // latest merged key, not the first.
    if (!next || next->before_ != afterPrint_ || lastKey_.elapsed() > mergeWindowMs) return false;
    std::optional<TextChange> both = change_.then(next->change_);
    if (!both) return false;
    change_ = std::move(*both);
    after_ = next->after_;
    afterPrint_ = next->afterPrint_;
    lastKey_.restart();
    return true;
}

std::string TypingStep::before() const {
    return after_.substr(0, change_.at) + change_.removed +
           after_.substr(change_.at + change_.inserted.size());
}

bool TypingStep::undoWouldChange() const {
    return buffer_ && buffer_->replaceWouldChange(before(), after_, paneOpen_);
}

bool TypingStep::replay(bool forward) {
    if (!buffer_) return false;
    std::string before = this->before();
    return forward ? buffer_->replaceText(after_, before, text(), paneOpen_)
                   : buffer_->replaceText(before, after_, text(), paneOpen_);
}

void TypingStep::undo() {
    // QUndoStack deletes an obsolete step, so one whose replay failed, or whose buffer is null,
    // isn't offered again.
    if (!replay(false)) setObsolete(true);
}

void TypingStep::redo() {
    // QUndoStack::push calls redo at once; replaying then would apply the typing twice.
    if (!pushed_) {
        pushed_ = true; // the typing happened before the push
        return;
    }
    if (!replay(true)) setObsolete(true);
}

} // namespace tarlo
