/*
 * A search strip that does no searching itself: it reports the typed text and the wish to step or
 * close as signals, and its owner answers with setCount. Buttons and keys lead to the same
 * signals. It starts hidden, and hiding keeps the text.
 */
#include "app/shell/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace tarlo {

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setObjectName("findBar");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 6, 4);
    row->setSpacing(6);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Find in document"));
    field_->setClearButtonEnabled(true);
    field_->installEventFilter(this);
    field_->setMaximumWidth(320);
    count_ = new QLabel(this);
    count_->setForegroundRole(QPalette::PlaceholderText);
    auto button = [this](const QString& text, const QString& help) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(help);
        b->setAutoRaise(true);
        // Clicking a button leaves the keyboard focus in the field, so Enter and Escape go on
        // working.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    previous_ = button(QStringLiteral("↑"), QStringLiteral("Previous match (Shift+F3)"));
    next_ = button(QStringLiteral("↓"), QStringLiteral("Next match (F3)"));
    close_ = button(QStringLiteral("×"), QStringLiteral("Close (Escape)"));
    row->addWidget(field_, 1);
    row->addWidget(count_);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addStretch();
    row->addWidget(close_);
    connect(field_, &QLineEdit::textChanged, this, &FindBar::queryChanged);
    connect(previous_, &QToolButton::clicked, this, &FindBar::previous);
    connect(next_, &QToolButton::clicked, this, &FindBar::next);
    connect(close_, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    hide();
}

QString FindBar::query() const {
    return field_->text();
}

// current counts from zero: 0 of 5 matches reads "1 of 5". A blank query clears the label whatever
// the total.
void FindBar::setCount(int current, int total) {
    if (field_->text().trimmed().isEmpty())
        count_->clear();
    else if (total == 0)
        count_->setText(QStringLiteral("No matches"));
    else
        count_->setText(QStringLiteral("%1 of %2").arg(current + 1).arg(total));
}

QString FindBar::countText() const {
    return count_->text();
}

// Selecting the old query lets typing replace it, while Enter repeats it.
void FindBar::open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

// Sees the field's keys before the field does. Returning true consumes the key; others pass on to
// normal editing.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool shift = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Escape:
            hide();
            emit closed();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3: shift ? emit previous() : emit next(); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarlo
