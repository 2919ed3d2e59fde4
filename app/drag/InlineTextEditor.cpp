#include "app/drag/InlineTextEditor.h"

#include "app/diagram/DiagramText.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tarlo {

QString InlineTextEditor::singleLine(QString text) {
    for (QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(0x0085), QChar(0x2028), QChar(0x2029)})
        text.replace(c, QChar(u' '));
    return text;
}

InlineTextEditor::InlineTextEditor(QRectF frame, const QString& initialText, const QFont& font,
                                   std::function<void(const QString&)> onCommit,
                                   std::function<void()> onCancel, QGraphicsItem* parent)
    : QGraphicsProxyWidget(parent), field_(new QLineEdit), onCommit_(std::move(onCommit)),
      onCancel_(std::move(onCancel)) {
    field_->setFrame(false);
    field_->setFont(widgetFont(font)); // as large as the drawn label
    field_->setAlignment(Qt::AlignCenter);
    field_->setText(singleLine(initialText));
    field_->setStyleSheet("QLineEdit { border: 2px solid palette(highlight); border-radius: 0px;"
                          " background: palette(base); padding: 0px 4px; }");
    setWidget(field_);
    field_->setMinimumSize(1, 1);
    centre_ = frame.center();
    base_ = QSizeF(std::max(minWidth, frame.width()), std::max(minHeight, frame.height()));
    fitText();
    // A break can arrive by paste or input method; the text stays one line.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        QString one = singleLine(text);
        if (one != text) {
            int cursor = field_->cursorPosition();
            field_->setText(one);
            field_->setCursorPosition(cursor);
        }
        fitText();
    });
    connect(field_, &QLineEdit::returnPressed, this, &InlineTextEditor::commit);
    field_->installEventFilter(this);
    // Focus arrives one turn after the field shows, never while it appears.
    QPointer<InlineTextEditor> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->finished_) return;
        self->setFocus(Qt::OtherFocusReason);
        self->field_->setFocus(Qt::OtherFocusReason);
        self->field_->selectAll();
    });
}

// As wide as the element, or as the text with its padding, border and caret, centred where the
// element is: the start of a longer text never scrolls out of sight.
void InlineTextEditor::fitText() {
    constexpr double kChrome = 2 * 4 + 2 * 2 + 2 * 2 + 2; // padding, border, the field's margins, caret
    double text = QFontMetricsF(field_->font()).horizontalAdvance(field_->text());
    QSizeF size(std::max(base_.width(), std::ceil(text + kChrome)), base_.height());
    setMinimumSize(size);
    setGeometry(QRectF(centre_ - QPointF(size.width() / 2, size.height() / 2), size));
}

QString InlineTextEditor::draft() const {
    return singleLine(field_->text());
}

void InlineTextEditor::commit() {
    if (finished_) return;
    finished_ = true;
    if (onCommit_) onCommit_(draft());
}

void InlineTextEditor::cancel() {
    if (finished_) return;
    finished_ = true;
    if (onCancel_) onCancel_();
}

bool InlineTextEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        if (event->type() == QEvent::FocusOut) commit();
    }
    return QGraphicsProxyWidget::eventFilter(watched, event);
}

} // namespace tarlo
