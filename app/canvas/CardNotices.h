#pragma once
// What a diagram card tells beside its drawing: the lines its reader could not read and those it
// reads and does not draw, as a count on the card's bottom edge that lists them, and a short note
// that fades by itself.

#include "app/theme/ColorScheme.h"
#include "engine/parse/LineReports.h"

#include <QGraphicsObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMenu;
class QVariantAnimation;
class QWidget;

namespace tarlo {

// "2 lines not read" on the card, "1 line not drawn" in quieter colours when every line was read,
// or both counts; a click lists the lines with what the reader said of each, and choosing one
// shows it in the source. Hidden while there are none.
class UnreadLinesBadge : public QGraphicsObject {
    Q_OBJECT
  public:
    static constexpr double height = 20;

    struct Line {
        int64_t number = 0; // 1-based, in the document
        std::string text;
        LineReportKind kind = LineReportKind::unread;
        std::string message; // the reader's, its messages on the line joined
        bool drawn = false;  // unread: drawn all the same, in part or as written
        bool operator==(const Line&) const = default;
    };
    // One line for each body line and kind reported, in the reports' order; the body's first line
    // is document line firstLine.
    static std::vector<Line> linesOf(const LineReports& reports, const std::vector<std::string>& body,
                                     int64_t firstLine);

    explicit UnreadLinesBadge(QGraphicsItem* parent = nullptr);

    void setLines(std::vector<Line> lines);
    const std::vector<Line>& lines() const { return lines_; }
    QString label() const;
    void setScheme(ColorScheme scheme);
    // Shows a document line in the source; none: the list only tells.
    void setOnReveal(std::function<void(int64_t line)> onReveal) { onReveal_ = std::move(onReveal); }
    // The list, built afresh.
    QMenu* menu(QWidget* parent) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    size_t count(LineReportKind kind) const;

    std::vector<Line> lines_;
    std::function<void(int64_t)> onReveal_;
    ColorScheme scheme_ = ColorScheme::light;
    double width_ = 0;
};

// The notes a drag on a card shows where the window does not move what is dragged, each once a
// run: how to turn canvas editing on, or that the kind cannot be edited on the canvas yet.
struct DragNotes {
    static constexpr const char* canvasEditOff =
        "Canvas editing is off. To drag nodes and cards, tick Edit \u25B8 Enable Canvas Edit "
        "(Experimental).";
    // The note due in a window that takes text edits and moves as said, on a kind whose own note
    // (empty: it has canvas gestures) is viewOnlyNote; empty when none is due.
    static QString take(bool textEdits, bool moves, const QString& viewOnlyNote);
    static bool canvasEditOffShown();
    static void resetForTesting();
};

// A note in a bubble that stays a few seconds, then fades and deletes itself.
class CardNoteBubble : public QGraphicsObject {
    Q_OBJECT
  public:
    static constexpr int shownMs = 6000, fadeMs = 400;

    CardNoteBubble(const QString& text, ColorScheme scheme, QGraphicsItem* parent = nullptr);
    QString text() const { return text_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QString text_;
    ColorScheme scheme_;
    QSizeF textSize_;
    QVariantAnimation* fade_;
};

} // namespace tarlo
