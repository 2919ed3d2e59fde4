#include "app/comments/CommentLayer.h"

#include "app/comments/CardFrames.h"
#include "app/comments/CommentBadge.h"
#include "app/comments/CommentStore.h"
#include "engine/text/Text.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tarlo {

namespace {

constexpr double kClickTolerance = 4; // view pixels, as the canvas counts a click
constexpr double kEditorWidth = 240;
constexpr int kEditorPadding = 12;
constexpr int kEditorSpacing = 8;
constexpr int kFieldMaxLines = 6;
// With this many comments or more, a burst of changes costs one pass over the pins, and one
// comment's change moves its own pin only.
constexpr size_t kManyComments = 2000;

// "#3 · Ann · 2026-12-17 07:05 UTC": what names a comment or reply, and who wrote it when.
std::string byline(const std::string& what, const std::string& author, const std::string& time) {
    std::string line = what;
    if (!author.empty()) line += " \u00B7 " + author;
    // "2026-12-17T07:05:00Z" reads as "2026-12-17 07:05 UTC".
    if (time.size() >= 16) line += " \u00B7 " + time.substr(0, 10) + " " + time.substr(11, 5) + " UTC";
    return line;
}

QLabel* captionLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    label->setFixedWidth(int(kEditorWidth));
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The ghost of the next comment's number; never hit, so clicks go to what lies under it.
class GhostItem : public QGraphicsItem {
  public:
    explicit GhostItem(CommentLayer* layer) : QGraphicsItem(layer), layer_(layer) {
        setAcceptedMouseButtons(Qt::NoButton);
        setZValue(1);
    }
    QRectF boundingRect() const override {
        return {-kCommentPinExtent, -kCommentPinExtent, 2 * kCommentPinExtent, 2 * kCommentPinExtent};
    }
    QPainterPath shape() const override { return {}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        if (CommentStore* store = layer_->store())
            paintCommentGhost(*painter, QPointF(), store->nextNumber());
    }

  private:
    CommentLayer* layer_;
};

} // namespace

// ---- pins

CommentPin::CommentPin(CommentLayer* layer, const Comment& comment, QPointF position)
    : layer_(layer), comment_(comment), position_(position) {
    setPos(position);
    // Set before the pin joins the scene: in it, each new cursor asks the window system where
    // the pointer is, and a document can show thousands of pins.
    setCursor(Qt::ArrowCursor);
    setAcceptedMouseButtons(Qt::LeftButton);
    setData(kCommentPinItemKey, true);
    setParentItem(layer);
}

void CommentPin::update(const Comment& comment, QPointF position) {
    comment_ = comment;
    position_ = position;
    if (!dragging_) setPos(position);
    QGraphicsItem::update();
}

QRectF CommentPin::boundingRect() const {
    return {-kCommentPinExtent, -kCommentPinExtent, 2 * kCommentPinExtent, 2 * kCommentPinExtent};
}

QPainterPath CommentPin::shape() const {
    QPainterPath path;
    path.addEllipse(QPointF(), kCommentBadgeSide / 2, kCommentBadgeSide / 2);
    return path;
}

void CommentPin::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    paintCommentBadge(*painter, QPointF(), comment_.number, comment_.isLost());
    CommentStore* store = layer_->store();
    if (store && store->focusedID() == comment_.id) paintCommentOpenRing(*painter, QPointF());
}

void CommentPin::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    pressed_ = true;
    dragging_ = false;
    pressAt_ = layer_->mapFromScene(event->scenePos());
    event->accept();
}

void CommentPin::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressed_ || comment_.isProse()) return; // a prose pin follows its quote
    QPointF translation = layer_->mapFromScene(event->scenePos()) - pressAt_;
    if (!dragging_ && std::hypot(translation.x(), translation.y()) < CommentLayer::dragThreshold) return;
    dragging_ = true;
    setPos(position_ + translation);
}

void CommentPin::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressed_) return;
    pressed_ = false;
    CommentStore* store = layer_->store();
    if (!store) return;
    if (!dragging_) {
        store->setFocusedID(comment_.id);
        return;
    }
    dragging_ = false;
    QPointF translation = layer_->mapFromScene(event->scenePos()) - pressAt_;
    QPointF drop = position_ + translation;
    setPos(position_); // the store's answer places the pin
    if (std::isfinite(drop.x()) && std::isfinite(drop.y()))
        store->move(comment_.id, drop, layer_->dropPolicy());
}

// ---- editor

CommentEditor::CommentEditor(CommentStore* store, const Comment& comment, bool orphaned, QWidget* parent)
    : QFrame(parent, Qt::Popup), store_(store), id_(comment.id), field_(new QPlainTextEdit(this)),
      done_(new QPushButton("Done", this)), delete_(new QPushButton("Delete", this)),
      resolve_(new QPushButton(comment.resolved ? "Reopen" : "Resolve", this)),
      replyField_(new QLineEdit(this)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kEditorPadding, kEditorPadding, kEditorPadding, kEditorPadding);
    column->setSpacing(kEditorSpacing);
    // Its id, which people and agents name it by, who wrote it and when.
    auto* header = captionLabel(byline("#" + std::to_string(comment.number), comment.author, comment.time) +
                                    (comment.resolved ? " \u00B7 resolved" : ""),
                                this);
    header->setObjectName("commentHeader");
    column->addWidget(header);
    if (comment.anchor) {
        QString quote = QString::fromStdString(comment.anchor->quote).simplified();
        auto* label = new QLabel(this);
        QFont caption = label->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        label->setFont(caption);
        label->setFixedWidth(int(kEditorWidth));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        // At most three lines, cut at the tail.
        QFontMetrics metrics(caption);
        QString shown = metrics.elidedText(QString(u'\u201C') + quote + QString(u'\u201D'), Qt::ElideRight,
                                           int(kEditorWidth) * 3 - metrics.averageCharWidth() * 4);
        label->setText(shown);
        label->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(label);
        if (orphaned) {
            auto* warning = new QLabel(QString(u'\u26A0') + " Original text changed", this);
            QFont small = caption;
            small.setPointSizeF(caption.pointSizeF() * 0.9);
            warning->setFont(small);
            warning->setStyleSheet("color: #ff9500;");
            warning->setObjectName("orphanWarning");
            column->addWidget(warning);
        }
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
    }
    if (store && store->readOnlyReason()) {
        auto* readOnly = new QLabel(QString::fromStdString(*store->readOnlyReason()), this);
        readOnly->setWordWrap(true);
        readOnly->setFixedWidth(int(kEditorWidth));
        readOnly->setTextFormat(Qt::PlainText);
        readOnly->setStyleSheet("color: #ff9500;");
        readOnly->setObjectName("readOnlyWarning");
        column->addWidget(readOnly);
    }
    // A save that fails while the editor is open says so at once, and goes when one works.
    auto* saveFailure = new QLabel(this);
    saveFailure->setWordWrap(true);
    saveFailure->setFixedWidth(int(kEditorWidth));
    saveFailure->setTextFormat(Qt::PlainText);
    saveFailure->setStyleSheet("color: #ff9500;");
    saveFailure->setObjectName("saveFailureWarning");
    column->addWidget(saveFailure);
    auto showSaveFailure = [this, saveFailure] {
        const std::optional<std::string>& failure = store_ ? store_->saveFailure() : std::nullopt;
        saveFailure->setText(failure ? QString::fromStdString(*failure) : QString());
        saveFailure->setVisible(failure.has_value());
        adjustSize();
    };
    showSaveFailure();
    if (store) connect(store, &CommentStore::saveFailureChanged, this, showSaveFailure);
    if (comment.isLost()) {
        const char* why = comment.isAmbiguous()  ? " Its block can\u2019t be told from an identical copy"
                          : comment.isDetached() ? " Its block was removed"
                          : comment.placedOn->elementAmbiguous
                              ? " What it was placed on can\u2019t be told from another one like it"
                              : " What it was placed on was removed";
        auto* warning = new QLabel(QString(u'\u26A0') + QString::fromUtf8(why), this);
        warning->setWordWrap(true);
        warning->setFixedWidth(int(kEditorWidth));
        warning->setTextFormat(Qt::PlainText);
        warning->setStyleSheet("color: #ff9500;");
        warning->setObjectName("detachedWarning");
        column->addWidget(warning);
    }
    field_->setPlaceholderText(QString("Comment") + QChar(0x2026));
    field_->setFrameShape(QFrame::NoFrame);
    field_->setFixedWidth(int(kEditorWidth));
    field_->setPlainText(QString::fromStdString(comment.text));
    field_->setTabChangesFocus(true);
    field_->installEventFilter(this);
    column->addWidget(field_);
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        fitField();
        if (store_) store_->setText(field_->toPlainText().toStdString(), id_);
    });
    fitField();

    // Replies under the comment, each with who wrote it and when; a new one is added at Return.
    replies_ = new QVBoxLayout;
    replies_->setSpacing(kEditorSpacing / 2);
    for (const CommentReply& r : comment.replies) addReply(r);
    column->addLayout(replies_);
    replyField_->setPlaceholderText(QString("Reply") + QChar(0x2026));
    replyField_->setFixedWidth(int(kEditorWidth));
    replyField_->setObjectName("replyField");
    column->addWidget(replyField_);
    connect(replyField_, &QLineEdit::returnPressed, this, [this] {
        std::string text = replyField_->text().toStdString();
        if (!store_ || isBlankText(text) || !store_->reply(id_, text)) return;
        for (const Comment& c : store_->comments())
            if (c.id == id_ && !c.replies.empty()) addReply(c.replies.back());
        replyField_->clear();
        adjustSize();
    });

    auto* row = new QHBoxLayout;
    delete_->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    delete_->setFlat(true);
    delete_->setStyleSheet("color: #ff3b30;");
    done_->setDefault(true);
    row->addWidget(delete_);
    row->addStretch();
    row->addWidget(resolve_);
    row->addWidget(done_);
    column->addLayout(row);
    // Resolving keeps the comment and closes its editor; reopening shows it again.
    connect(resolve_, &QPushButton::clicked, this, [this] {
        if (!store_) return;
        bool resolved = false;
        for (const Comment& c : store_->comments())
            if (c.id == id_) resolved = c.resolved;
        closeQuietly();
        if (store_->focusedID() == id_) store_->setFocusedID(std::nullopt);
        store_->setResolved(id_, !resolved);
    });
    // Done with nothing written discards the comment, as dismissing does: no empty comments.
    connect(done_, &QPushButton::clicked, this, [this] {
        closeQuietly();
        dismissed();
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        closeQuietly();
        if (store_) store_->remove(id_);
    });
    setFixedWidth(int(kEditorWidth) + 2 * kEditorPadding);
}

void CommentEditor::addReply(const CommentReply& reply) {
    auto* by = captionLabel(byline("Reply", reply.author, reply.time), this);
    auto* text = new QLabel(QString::fromStdString(reply.text), this);
    text->setWordWrap(true);
    text->setFixedWidth(int(kEditorWidth));
    text->setTextFormat(Qt::PlainText);
    text->setObjectName("replyText");
    replies_->addWidget(by);
    replies_->addWidget(text);
}

// From one line up to six, then it scrolls.
void CommentEditor::fitField() {
    QFontMetrics metrics(field_->font());
    int lines = 0;
    for (QTextBlock b = field_->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    field_->setVerticalScrollBarPolicy(lines > kFieldMaxLines ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
    lines = std::clamp(lines, 1, kFieldMaxLines);
    int margins = int(field_->document()->documentMargin() * 2) + field_->contentsMargins().top() +
                  field_->contentsMargins().bottom() + 2;
    field_->setFixedHeight(lines * metrics.lineSpacing() + margins);
}

void CommentEditor::closeQuietly() {
    quiet_ = true;
    hide();
}

bool CommentEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Return submits, as Done does; Shift+Return starts a new line.
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            done_->click();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide(); // the user's dismissal
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CommentEditor::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (!quiet_) dismissed();
}

// The user closed the editor (or chose Done): its focus goes, and a comment still without text
// goes with it.
void CommentEditor::dismissed() {
    if (dismissedOnce_ || !store_) return;
    dismissedOnce_ = true;
    std::string text;
    for (const Comment& c : store_->comments())
        if (c.id == id_) text = c.text;
    // Removed before its focus goes, so that a new comment left empty is never written.
    if (isBlankText(text)) store_->remove(id_);
    if (store_->focusedID() == id_) store_->setFocusedID(std::nullopt);
}

// ---- layer

CommentLayer::CommentLayer(CommentStore* store, bool showsBackgroundPins, QGraphicsItem* parent)
    : QGraphicsObject(parent), store_(store), showsBackgroundPins_(showsBackgroundPins) {
    setFlag(ItemHasNoContents);
    setZValue(1000); // over every card
    ghost_ = new GhostItem(this);
    ghost_->hide();
    if (store_) {
        connect(store_, &CommentStore::commentsChanged, this, &CommentLayer::scheduleSync);
        connect(store_, &CommentStore::showsResolvedChanged, this, &CommentLayer::scheduleSync);
        connect(store_, &CommentStore::commentChanged, this, &CommentLayer::followPin);
        connect(store_, &CommentStore::resolutionsChanged, this, &CommentLayer::scheduleSync);
        connect(store_, &CommentStore::highlightRectsChanged, this, &CommentLayer::scheduleSync);
        // A pin covered by later ones gets its item when its comment is focused.
        connect(store_, &CommentStore::focusedIDChanged, this, [this] {
            if (store_->focusedID() && !pin(*store_->focusedID()))
                sync();
            else
                syncEditor();
        });
    }
    sync();
}

CommentLayer::~CommentLayer() {
    if (editor_) {
        editor_->closeQuietly();
        editor_->deleteLater();
    }
    // The viewport may already be gone; a destroyed filter drops out of its list by itself.
}

void CommentLayer::setCardFrames(const CardFrames* frames) {
    if (frames_) disconnect(frames_, nullptr, this, nullptr);
    frames_ = frames;
    if (frames_) {
        connect(frames_, &CardFrames::innerChanged, this, &CommentLayer::scheduleSync);
        connect(frames_, &CardFrames::outerChanged, this, &CommentLayer::scheduleSync);
    }
    sync();
}

void CommentLayer::attachToView(QGraphicsView* view, bool placesComments) {
    if (view_) view_->viewport()->removeEventFilter(this);
    view_ = view;
    placesComments_ = placesComments;
    if (!view_) return;
    view_->viewport()->installEventFilter(this);
    // The ghost follows the pointer with no button down, whatever items the view shows.
    view_->viewport()->setMouseTracking(true);
}

void CommentLayer::setHintsVisible(bool visible) {
    if (visible == hintsVisible_) return;
    hintsVisible_ = visible;
    sync();
}

void CommentLayer::setCommentMode(bool on) {
    commentMode_ = on;
    if (!on) ghost_->hide();
}

CommentStore* CommentLayer::store() const {
    return store_;
}

PointAnchorPolicy CommentLayer::dropPolicy() const {
    return showsBackgroundPins_ ? PointAnchorPolicy::containingCard : PointAnchorPolicy::nearestCard;
}

CommentPin* CommentLayer::pin(const std::string& id) const {
    auto it = pins_.find(id);
    return it == pins_.end() ? nullptr : it->second;
}

bool CommentLayer::ghostVisible() const {
    return ghost_->isVisible();
}

QPointF CommentLayer::ghostPosition() const {
    return ghost_->pos();
}

// Pins follow the store: one per comment with a position, later ones drawn over earlier ones;
// a pin that later ones cover gets no item.
std::vector<ShownPin> shownPins(const CommentStore& store, bool showsBackgroundPins,
                                const std::optional<std::string>& keep) {
    std::vector<std::optional<QPointF>> positions = store.pinPoints(showsBackgroundPins);
    std::vector<ShownPin> placed;
    std::vector<QPointF> centers;
    std::optional<size_t> kept;
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i] && store.shown(store.comments()[i])) {
            const Comment& c = store.comments()[i];
            if (c.id == keep) kept = placed.size();
            placed.push_back({&c, *positions[i]});
            centers.push_back(*positions[i]);
        }
    std::vector<ShownPin> shown;
    for (size_t i : visiblePins(centers, kept)) shown.push_back(placed[i]);
    return shown;
}

void CommentLayer::sync() {
    syncPending_ = false;
    std::vector<ShownPin> shown;
    if (store_ && hintsVisible_) shown = shownPins(*store_, showsBackgroundPins_, store_->focusedID());
    std::map<std::string, CommentPin*> kept;
    qreal z = 0;
    for (const auto& [comment, center] : shown) {
        const Comment& c = *comment;
        CommentPin* pin = nullptr;
        if (auto it = pins_.find(c.id); it != pins_.end()) {
            pin = it->second;
            pins_.erase(it);
            pin->update(c, center);
        } else {
            pin = new CommentPin(this, c, center);
        }
        pin->setZValue(z++);
        kept.emplace(c.id, pin);
    }
    for (auto& [id, pin] : pins_) delete pin;
    pins_ = std::move(kept);
    ghost_->update();
    syncEditor();
}

// Pins follow each change at once while there are few; with many, a burst of changes (a new
// document: frames, resolutions, records, highlights) costs one pass, once the burst is over.
void CommentLayer::scheduleSync() {
    if (!store_ || store_->comments().size() < kManyComments) return sync();
    if (syncPending_) return;
    syncPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (syncPending_) sync();
        },
        Qt::QueuedConnection);
}

// One comment's text or place changed: among many, only its pin follows (a pin it covered or
// uncovered shows so with the next change of the list).
void CommentLayer::followPin(const std::string& id) {
    if (!store_ || store_->comments().size() < kManyComments || syncPending_) return scheduleSync();
    CommentPin* p = pin(id);
    if (!p) return; // not drawn: nothing drawn changes
    for (const Comment& c : store_->comments()) {
        if (c.id != id) continue;
        std::optional<QPointF> at =
            c.anchor ? std::optional<QPointF>(p->position()) : store_->pinPoint(c, showsBackgroundPins_);
        if (!at) return sync(); // no longer drawn here
        p->update(c, *at);
        return;
    }
}

// The editor shows while the store focuses a comment whose pin this layer draws.
void CommentLayer::syncEditor() {
    for (auto& [id, pin] : pins_) pin->update(pin->comment(), pin->position()); // the ring
    std::optional<std::string> focused = store_ ? store_->focusedID() : std::nullopt;
    bool wanted = focused && pins_.count(*focused) && view_ && view_->isVisible();
    if (editor_ && (!wanted || editor_->commentID() != *focused)) {
        CommentEditor* old = editor_;
        editor_ = nullptr;
        old->closeQuietly();
        old->deleteLater();
    }
    if (wanted && !editor_) openEditor(*focused);
}

void CommentLayer::openEditor(const std::string& id) {
    CommentPin* p = pin(id);
    if (!p || !view_) return;
    bool orphaned = false;
    if (p->comment().anchor) {
        auto it = store_->resolutions().find(id);
        orphaned = it == store_->resolutions().end() || !it->second.resolved();
    }
    editor_ = new CommentEditor(store_, p->comment(), orphaned, view_->window());
    editor_->adjustSize();
    // Beside the pin and what it was placed on, on their trailing side, vertically centred on the
    // pin: never over the element it comments on.
    QRectF pinRect = p->mapRectToScene(p->shape().boundingRect());
    QRectF around = pinRect;
    if (std::optional<QRectF> element = store_->placedRect(p->comment()))
        around = around.united(mapRectToScene(*element));
    auto global = [&](QPointF scene) { return view_->viewport()->mapToGlobal(view_->mapFromScene(scene)); };
    QPoint right = global(around.topRight()), left = global(around.topLeft());
    int middle = global(pinRect.center()).y();
    QPoint at(right.x() + 6, middle - editor_->height() / 2);
    if (QScreen* screen = view_->screen()) {
        QRect room = screen->availableGeometry();
        if (at.x() + editor_->width() > room.right()) at.setX(left.x() - 6 - editor_->width());
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - editor_->height())));
    }
    editor_->move(at);
    editor_->show();
    editor_->field()->setFocus(Qt::PopupFocusReason);
}

void CommentLayer::placeGhost() {
    if (!view_ || !pointerAt_ || !ghost_->isVisible()) return;
    QPointF at = mapFromScene(view_->mapToScene(*pointerAt_));
    if (ghost_->pos() == at) return;
    // A scroll copies the ghost's pixels along with the content: where that copy now stands is
    // painted again, whatever the scene remembers of where it last painted the ghost.
    QRect shown = view_->mapFromScene(ghost_->sceneBoundingRect()).boundingRect();
    view_->viewport()->update(shown.adjusted(-2, -2, 2, 2));
    ghost_->setPos(at);
}

bool CommentLayer::overPin(QPoint viewportPoint) const {
    if (!view_) return false;
    for (QGraphicsItem* item : view_->items(viewportPoint))
        if (dynamic_cast<CommentPin*>(item) && item->parentItem() == this) return true;
    // Prose makes its own comments, on the words under the pointer.
    QGraphicsItem* top = view_->itemAt(viewportPoint);
    return top && top != ghost_ && takesCommentClicks(top);
}

// The ghost follows the pointer in comment mode; in a view where the layer places comments, a
// click there (not on a pin) makes one at the nearest card.
bool CommentLayer::eventFilter(QObject* watched, QEvent* event) {
    // A view being destroyed is no longer one (its viewport goes last): nothing to do then.
    auto* view = qobject_cast<QGraphicsView*>(watched->parent());
    if (!view || view != view_ || watched != view->viewport()) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pointerAt_ = mouse->position().toPoint();
        if (commentMode_ && hintsVisible_) {
            ghost_->show();
            placeGhost();
        }
        break;
    }
    // Scrolling moves the content under a still pointer: the ghost stays with the pointer.
    case QEvent::Wheel: QTimer::singleShot(0, this, &CommentLayer::placeGhost); break;
    // Not while the view paints: what moves then is not painted again where it stood.
    case QEvent::Paint:
        QMetaObject::invokeMethod(this, &CommentLayer::placeGhost, Qt::QueuedConnection);
        break;
    case QEvent::Leave:
        pointerAt_.reset();
        ghost_->hide();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!placesComments_ || !commentMode_ || mouse->button() != Qt::LeftButton) break;
        if (overPin(mouse->position().toPoint())) break;
        pressAt_ = mouse->position().toPoint();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!pressAt_) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        QPoint down = *pressAt_;
        pressAt_.reset();
        QPointF delta = mouse->position() - QPointF(down);
        if (store_ && commentMode_ && std::hypot(delta.x(), delta.y()) < kClickTolerance)
            store_->addComment(mapFromScene(view_->mapToScene(down)), dropPolicy());
        return true;
    }
    default: break;
    }
    return false;
}

} // namespace tarlo
