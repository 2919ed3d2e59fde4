#pragma once
// The editor beside an open pin, a popup window: the comment's byline, its quote and warnings, its
// text, its replies, and Delete, Resolve and Done. Only the user's dismissal (a click elsewhere,
// Escape) or Done removes a comment left without text or replies; a focus moving elsewhere keeps it.

#include "app/comments/Comment.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QPointer>

#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tarlo {

class CommentStore;

class CommentEditor : public QFrame {
    Q_OBJECT
  public:
    CommentEditor(CommentStore* store, const Comment& comment, bool orphaned, QWidget* parent = nullptr);

    const std::string& commentID() const { return id_; }
    QPlainTextEdit* field() const { return field_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* deleteButton() const { return delete_; }
    // "Resolve", or "Reopen" on a resolved comment.
    QPushButton* resolveButton() const { return resolve_; }
    QLineEdit* replyField() const { return replyField_; }
    // Closes without counting as the user's dismissal (Done counts).
    void closeQuietly();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void addQuote(QVBoxLayout* column, const Comment& comment, bool orphaned);
    void addWarnings(QVBoxLayout* column, const Comment& comment);
    void addReplies(QVBoxLayout* column, const Comment& comment);
    void addButtons(QVBoxLayout* column);
    // The comment as the store holds it now; null once it is gone.
    const Comment* current() const;
    void dismissed();
    void fitField();
    void addReply(const CommentReply& reply);
    // Adds the replies the comment gained since they were shown.
    void followReplies();

    QPointer<CommentStore> store_;
    std::string id_;
    QPlainTextEdit* field_;
    QPushButton* done_;
    QPushButton* delete_;
    QPushButton* resolve_;
    QLineEdit* replyField_;
    QVBoxLayout* replies_ = nullptr;
    size_t shownReplies_ = 0;
    bool quiet_ = false, dismissedOnce_ = false;
    QElapsedTimer shown_;
};

} // namespace tarlo
