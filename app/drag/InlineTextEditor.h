#pragma once
// A frameless single-line field laid over an element of a drawn diagram to rename it in place,
// growing about the element's centre while the text outgrows it.
// It reports exactly once: a commit with the text (Return, or focus leaving the field) or a
// cancel (Escape). Line breaks typed or pasted into it become spaces.

#include <QFont>
#include <QGraphicsProxyWidget>
#include <QRectF>
#include <QString>

#include <functional>

class QLineEdit;

namespace tarlo {

class InlineTextEditor : public QGraphicsProxyWidget {
    Q_OBJECT
  public:
    static constexpr double minWidth = 40, minHeight = 18;

    // frame: the element's rectangle in the parent's coordinates; the field is centred on it.
    InlineTextEditor(QRectF frame, const QString& initialText, const QFont& font,
                     std::function<void(const QString&)> onCommit, std::function<void()> onCancel,
                     QGraphicsItem* parent = nullptr);

    void commit();
    void cancel();
    QString draft() const;
    bool finished() const { return finished_; }
    QLineEdit* field() const { return field_; }
    // The field's rectangle in the parent's coordinates.
    QRectF fieldRect() const { return geometry(); }

    // text with every line break (CR, LF, NEL, LS, PS) turned into a space.
    static QString singleLine(QString text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fitText();

    QLineEdit* field_;
    QPointF centre_;
    QSizeF base_; // the element's size, at least the minimum
    std::function<void(const QString&)> onCommit_;
    std::function<void()> onCancel_;
    bool finished_ = false;
};

} // namespace tarlo
