#pragma once
// The live hint badge over a drawn diagram: a small round icon that names its target while the
// pointer rests on it (a label pill, or a popover with the hint's text) and opens it on a
// click. HintBadgeLayer holds a card's badges where the shared placement puts them, hides them
// at once while an element is dragged and fades them back in after.

#include "app/comments/HintTarget.h"
#include "app/diagram/HintPlacement.h"
#include "app/theme/ColorScheme.h"

#include <QGraphicsObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPropertyAnimation;

namespace tarlo {

// What a click asks for: a file opened as a linked document, or a hint window.
struct HintOpenRequest {
    std::optional<std::string> linkedPath;
    std::optional<HintTarget> window;
};
// The app's handler of badge clicks (the windows live above this library); parent: for alerts.
using HintOpener = std::function<void(const HintOpenRequest& request, QWidget* parent)>;
void setHintOpener(HintOpener opener);
// The name of the application that opens the file at path (absent: none); set by the app.
using HintApplicationNamer = std::function<std::optional<std::string>(const std::string& path)>;
void setHintApplicationNamer(HintApplicationNamer namer);

// The title as a badge presents it: trailing spaces and arrow marks cut off.
std::string trimmedHintTitle(const std::string& title);

// Whether badges are shown ("hints.visible", default on), announced when it changes.
class HintVisibility : public QObject {
    Q_OBJECT
  public:
    static HintVisibility& shared();
    bool visible() const { return visible_; }
    // Reads the setting again.
    void refresh();

  signals:
    void changed(bool visible);

  private:
    HintVisibility();
    bool visible_ = true;
};

class HintBadge : public QGraphicsObject {
    Q_OBJECT
  public:
    // sourceDir: the shown document's folder; empty when unknown.
    HintBadge(Hint hint, bool compact, bool hidden, QString sourceDir, QGraphicsItem* parent = nullptr);
    ~HintBadge() override;

    const Hint& hint() const { return hint_; }
    bool compact() const { return compact_; }
    bool hidden() const { return hidden_; }
    bool hovering() const { return hovering_; }
    void setScheme(ColorScheme scheme);
    // Where the badge's centre sits in its parent.
    void setCentre(QPointF centre);

    // The system-symbol name of the link form's icon.
    std::string targetSymbol() const;
    // The link form's hover label.
    std::string actionLabel() const;
    // What a click asks for.
    HintOpenRequest openRequest() const;
    void open();
    // The info form's popover (title and text), once made.
    QWidget* popover() const { return popover_; }

    double side() const;
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    void setHovering(bool hovering);
    QRectF pillRect() const;
    QWidget* hostWidget() const;

    Hint hint_;
    bool compact_, hidden_;
    QString sourceDir_;
    ColorScheme scheme_ = ColorScheme::light;
    QPointF centre_;
    bool hovering_ = false;
    // The hover label, asked for once as the pointer arrives (it may ask the desktop).
    std::string hoverLabel_;
    QPointer<QWidget> popover_;
};

class HintBadgeLayer : public QGraphicsObject {
    Q_OBJECT
  public:
    explicit HintBadgeLayer(QGraphicsItem* parent = nullptr);

    // One badge per spot of laid (none while off).
    void setDiagram(const LaidOutDiagram* laid, const EdgeLabelOffsets& offsets, const QString& sourceDir,
                    ColorScheme scheme);
    // Off: no badges at all (a card drawn for an image shows still glyphs instead).
    void setEnabled(bool enabled);
    // An element drag hides every badge at once; its end fades them back in.
    void setDragActive(bool active);
    bool dragActive() const { return dragActive_; }

    const std::vector<HintBadge*>& badges() const { return badges_; }
    const std::vector<HintSpot>& spots() const { return spots_; }
    // Whether badges show now: enabled, the setting on, and no drag.
    bool showing() const;

    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    static constexpr int fadeInMilliseconds = 180;

  private:
    void rebuild();
    void applyVisibility();

    std::vector<HintSpot> spots_;
    std::vector<HintBadge*> badges_;
    QString sourceDir_;
    ColorScheme scheme_ = ColorScheme::light;
    bool enabled_ = true;
    bool dragActive_ = false;
    QPropertyAnimation* fade_;
};

} // namespace tarlo
