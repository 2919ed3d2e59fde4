#pragma once
// The pins of one shown document's comments, over its cards on the canvas or in the column, in
// the cards' "doc" space. A click on a pin focuses its comment, which opens the editor beside it;
// a point comment's pin can be dragged (3 units or more) to another place. While comment mode is
// on, the ghost of the next number follows the pointer. Everything goes through the store, which
// saves at once; the layer keeps no comment state of its own.

#include "app/comments/Comment.h"
#include "app/comments/CommentEditor.h"
#include "app/comments/CommentPin.h"

#include <QGraphicsObject>
#include <QPointer>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QGraphicsView;

namespace tarlo {

class CardFrames;
class CommentStore;

// A pin drawn for a comment: pins under others at the same place are left out; keep names the
// comment whose pin is drawn whatever covers it.
struct ShownPin {
    const Comment* comment;
    QPointF center;
};
std::vector<ShownPin> shownPins(const CommentStore& store, bool showsBackgroundPins,
                                const std::optional<std::string>& keep = std::nullopt);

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
    void makeGhost();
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
