#pragma once
// Reorders the messages, fragments, participants and notes of a drawn sequence diagram and
// renames messages and participants in place. While an element is dragged the diagram laid out
// again from the edited source shows in place of the host's drawing; the drop reports the new
// body lines once.

#include "app/drag/DragLayer.h"
#include "app/drag/LivePreview.h"
#include "engine/edit/SequenceEditor.h"

#include <QVariantAnimation>

namespace tarlo {

class SequenceDragLayer : public DragLayer {
    Q_OBJECT
  public:
    static constexpr double minRowHandleHeight = 32;
    static constexpr double fragmentTabWidth = 110, fragmentTabHeight = 22;

    enum class Kind { message, fragment, participant, note };
    struct DragKind {
        Kind kind = Kind::message;
        int64_t index = 0; // message or note order, fragment opening line
        std::string id;    // participant
        bool operator==(const DragKind&) const = default;
    };
    // The edit a preview shows.
    struct PreviewKey {
        Kind kind = Kind::message;
        int64_t a = 0, b = 0; // message: slot; fragment: open line, before message; participant: index
        std::string id;
        std::optional<SequenceEditor::SequenceRow> row; // note: the row it goes before
        bool operator==(const PreviewKey&) const = default;
    };
    // A message held by its content, so it survives a new layout.
    struct MessageIdentity {
        std::string from, to;
        std::optional<std::string> label;
        int64_t occurrence = 0;
        bool operator==(const MessageIdentity&) const = default;
    };
    using Lines = std::vector<std::string>;

    std::function<void(const Lines&)> onMessageMoved;
    std::function<void(const Lines&)> onFragmentMoved;
    std::function<void(const Lines&)> onParticipantMoved;
    std::function<void(int64_t order, const std::string& text)> onMessageTextEdited;
    std::function<void(const std::string& id, const std::string& label)> onParticipantRenamed;

    explicit SequenceDragLayer(QGraphicsItem* parent = nullptr);
    ~SequenceDragLayer() override;

    void setLaid(const LaidOutDiagram& laid) override;

    static std::optional<QRectF> messageHitRect(const LaidOutEdge& edge);
    // The preview key and new lines of dropping kind at p; none when nothing would move.
    static std::optional<PreviewKey> dropKey(const LaidOutDiagram& laid, const DragKind& kind, Point p);
    static std::optional<Lines> edited(const LaidOutDiagram& laid, const PreviewKey& key, const Lines& body);
    std::optional<MessageIdentity> messageIdentity(int64_t index) const;
    std::optional<int64_t> messageIndex(const MessageIdentity& identity) const;

    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    void doubleClick(const HandleHit& hit) override;
    void hover(std::optional<QPointF> p) override;
    Qt::CursorShape cursor(const HandleHit&) const override { return Qt::ArrowCursor; }
    bool hidesDrawing() const override { return reordering_; }

    const LivePreview<PreviewKey>& preview() const { return preview_; }
    bool reordering() const { return reordering_; }
    bool grabCursorPushed() const { return grabCursorPushed_; }
    int grabCursorPushes() const { return pushes_; }
    const std::optional<MessageIdentity>& editingMessage() const { return editingMessage_; }
    const std::optional<int64_t>& hoveredMessage() const { return hoveredMessage_; }

  protected:
    void draw(QPainter& p) override;
    bool drawsNothing() const override { return !hoveredMessage_ && !hoveredNote_; }
    bool hasBackdrop() const override { return preview_.laid().has_value(); }
    void drawBackdrop(QPainter& p) override;
    double backdropOpacity() const override { return opacity_; }

  private:
    struct Handle {
        DragKind kind;
        QRectF rect;
        Point origin;
    };
    std::vector<Handle> handles() const;
    std::function<void(const Lines&)> callbackOf(Kind kind) const;
    void dragChanged();
    void setGrabCursor(bool on);
    void openMessageEditor();

    std::optional<Handle> pressed_;
    LivePreview<PreviewKey> preview_;
    bool reordering_ = false;
    bool grabCursorPushed_ = false;
    int pushes_ = 0;
    std::optional<MessageIdentity> editingMessage_;
    std::optional<std::string> editingParticipantID_;
    std::optional<int64_t> hoveredMessage_, hoveredNote_;
    QVariantAnimation fade_;
    double opacity_ = 1;
};

} // namespace tarlo
