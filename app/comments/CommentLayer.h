#pragma once
// The pins of one shown document's comments, over its cards on the canvas or in the column, in
// the cards' "doc" space. A click on a pin focuses its comment, which opens the editor beside it;
// a point comment's pin can be dragged (3 units or more) to another place. While comment mode is
// on, the ghost of the next number follows the pointer. Everything goes through the store, which
// saves at once; the layer keeps no comment state of its own.

#include "app/comments/Comment.h"

#include <QFrame>
#include <QGraphicsObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QGraphicsView;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QPushButton;

namespace tarlo {

// Item data that marks a pin, so a canvas in comment mode lets clicks on it through.
inline constexpr int kCommentPinItemKey = 0x5049;
// Item data that marks an item making its own comments in comment mode (prose, on the words under
// a click or drag): a canvas in comment mode lets clicks on it through too.
inline constexpr int kCommentTargetItemKey = 0x504A;
// Whether a click on the item (or on what holds it) is its own in comment mode.
inline bool takesCommentClicks(const QGraphicsItem* item) {
    for (; item; item = item->parentItem())
        if (item->data(kCommentPinItemKey).toBool() || item->data(kCommentTargetItemKey).toBool())
            return true;
    return false;
}

class CardFrames;
class CommentStore;
class CommentLayer;

// One comment's pin.
// A pin drawn for a comment: pins under others at the same place are left out; keep names the
// comment whose pin is drawn whatever covers it.
struct ShownPin {
    const Comment* comment;
    QPointF center;
};
std::vector<ShownPin> shownPins(const CommentStore& store, bool showsBackgroundPins,
                                const std::optional<std::string>& keep = std::nullopt);

class CommentPin : public QGraphicsItem {
  public:
    CommentPin(CommentLayer* layer, const Comment& comment, QPointF position);

    const Comment& comment() const { return comment_; }
    QPointF position() const { return position_; }
    void update(const Comment& comment, QPointF position);
    bool dragging() const { return dragging_; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    CommentLayer* layer_;
    Comment comment_;
    QPointF position_;
    QPointF pressAt_;
    bool pressed_ = false, dragging_ = false;
};

// The editor beside an open pin, a popup window: only the user's dismissal (a click elsewhere,
// Escape) removes an empty comment; Done and a focus moving elsewhere keep it.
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
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void dismissed();
    void fitField();
    void addReply(const CommentReply& reply);

    QPointer<CommentStore> store_;
    std::string id_;
    QPlainTextEdit* field_;
    QPushButton* done_;
    QPushButton* delete_;
    QPushButton* resolve_;
    QLineEdit* replyField_;
    QVBoxLayout* replies_ = nullptr;
    bool quiet_ = false, dismissedOnce_ = false;
};

class CommentLayer : public QGraphicsObject {
    Q_OBJECT
  public:
    // showsBackgroundPins: free comments get pins (the canvas), or not (the column, whose drops
    // take the nearest card).
    CommentLayer(CommentStore* store, bool showsBackgroundPins, QGraphicsItem* parent = nullptr);
    ~CommentLayer() override;

    // The frames of the cards the pins sit on; pins follow them.
    void setCardFrames(const CardFrames* frames);
    // The view the layer is shown in: the editor opens beside pins there, the ghost follows its
    // pointer, and, when placesComments, a click in comment mode places a comment.
    void attachToView(QGraphicsView* view, bool placesComments);
    void setHintsVisible(bool visible);
    void setCommentMode(bool on);
    bool commentMode() const { return commentMode_; }

    CommentStore* store() const;
    PointAnchorPolicy dropPolicy() const;
    // The pin of a comment; null when it has none.
    CommentPin* pin(const std::string& id) const;
    const std::map<std::string, CommentPin*>& pins() const { return pins_; }
    CommentEditor* editor() const { return editor_; }
    // The ghost while it shows; its number is the next comment's.
    bool ghostVisible() const;
    QPointF ghostPosition() const;

    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    // A movement of less than this many "doc" units is a click.
    static constexpr double dragThreshold = 3;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void sync();
    void scheduleSync();
    void followPin(const std::string& id);
    void syncEditor();
    void openEditor(const std::string& id);
    bool overPin(QPoint viewportPoint) const;
    // Puts the ghost under the pointer's last place in the view.
    void placeGhost();

    QPointer<CommentStore> store_;
    bool showsBackgroundPins_;
    bool hintsVisible_ = true;
    bool commentMode_ = false;
    QPointer<QGraphicsView> view_;
    bool placesComments_ = false;
    bool syncPending_ = false;
    std::map<std::string, CommentPin*> pins_;
    QGraphicsItem* ghost_;
    QPointer<CommentEditor> editor_;
    QPointer<const CardFrames> frames_;
    std::optional<QPoint> pressAt_;
    std::optional<QPoint> pointerAt_; // viewport coordinates, while the pointer is over it
};

} // namespace tarlo
