#pragma once
// The row of round buttons a diagram card shows on its top edge, at the right, while the pointer
// is over it: copy as PNG, save as PNG and, where offered, present. It fades in and out; in
// comment mode it still shows but clicks pass through it. While shown it keeps the card hovered,
// also where it stands out above the card.

#include "app/theme/ColorScheme.h"

#include <QGraphicsObject>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace tarlo {

class DiagramToolbarButton;

class DiagramHoverToolbar : public QGraphicsObject {
    Q_OBJECT
  public:
    enum class Glyph { copy, save, present };
    static constexpr double buttonSize = 28;
    static constexpr double spacing = 2;
    static constexpr double inset = 4;     // around the buttons, inside the capsule
    static constexpr double margin = 10;   // from the card's right edge
    static constexpr double clearance = 4; // between the row and the card's content below it

    explicit DiagramHoverToolbar(QGraphicsItem* parent = nullptr);

    // The buttons, in order; present only when shown.
    void setActions(std::function<void()> onCopy, std::function<void()> onSave,
                    std::function<void()> onPresent, bool showsPresent);
    void setScheme(ColorScheme scheme);
    void setCommentMode(bool on);
    // Fades in (true) or out (false) over 0.12 s.
    void setShown(bool shown);
    bool shown() const { return shown_; }
    // The buttons in order, for tests and hit checks.
    const std::vector<DiagramToolbarButton*>& buttons() const { return buttons_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void arrange();
    void updateHits();

    std::vector<DiagramToolbarButton*> buttons_;
    ColorScheme scheme_ = ColorScheme::light;
    bool shown_ = false, commentMode_ = false;
    QVariantAnimation* fade_;
};

class DiagramToolbarButton : public QGraphicsObject {
    Q_OBJECT
  public:
    DiagramToolbarButton(DiagramHoverToolbar::Glyph glyph, const QString& help, std::function<void()> action,
                         QGraphicsItem* parent);

    DiagramHoverToolbar::Glyph glyph() const { return glyph_; }
    void setScheme(ColorScheme scheme);
    // Runs the action, as a click does.
    void trigger();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    DiagramHoverToolbar::Glyph glyph_;
    std::function<void()> action_;
    ColorScheme scheme_ = ColorScheme::light;
    bool hovering_ = false;
};

} // namespace tarlo
