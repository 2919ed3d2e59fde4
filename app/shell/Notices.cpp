#include "app/shell/Notices.h"

#include "app/publish/AccountStore.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include <utility>

namespace tarlo {

namespace {

constexpr const char* kClosedNoticesSetting = "tarlo.closedNotices";

// Shown without a nested event loop: nothing the caller is in the middle of waits for it.
void messageBoxAlert(QWidget* parent, const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // An alert without a window of its own to belong to must not take the keys of another.
    if (!parent) box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->open();
}

bool messageBoxConfirm(QWidget* parent, const QString& title, const QString& text,
                       const QString& destructive) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(destructive, QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel)); // Return never says yes
    box.exec();
    return box.clickedButton() == yes;
}

AlertPrompt& prompt() {
    static AlertPrompt current = messageBoxAlert;
    return current;
}

ConfirmPrompt& confirmPrompt() {
    static ConfirmPrompt current = messageBoxConfirm;
    return current;
}

} // namespace

ConfirmPrompt setConfirmPrompt(ConfirmPrompt p) {
    return std::exchange(confirmPrompt(), p ? std::move(p) : ConfirmPrompt(messageBoxConfirm));
}

bool confirm(QWidget* parent, const QString& title, const QString& text, const QString& destructiveButton) {
    return confirmPrompt()(parent, title, text, destructiveButton);
}

AlertPrompt setAlertPrompt(AlertPrompt p) {
    return std::exchange(prompt(), p ? std::move(p) : AlertPrompt(messageBoxAlert));
}

AlertPrompt alertPrompt() {
    return prompt();
}

void showAlert(QWidget* parent, const QString& title, const QString& text) {
    prompt()(parent, title, text);
}

void alertFailedSignIns(AccountStore& store) {
    QPointer<AccountStore> watched(&store);
    // Queued: the alert waits for the sign-in's own bookkeeping to finish.
    QObject::connect(
        &store, &AccountStore::changed, &store,
        [watched] {
            if (!watched || watched->isSigningIn() || !watched->lastError()) return;
            QString reason = QString::fromStdString(*watched->lastError());
            watched->clearLastError(); // said once
            showAlert(QApplication::activeWindow(), "Couldn’t sign in", reason);
        },
        Qt::QueuedConnection);
}

NoticeBar::NoticeBar(QWidget* parent) : QFrame(parent), label_(new QLabel(this)) {
    setObjectName("noticeBar");
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::StyledPanel);
    // A strip as tall as its text: the room the window has to spare goes to what it shows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xD6));
    p.setColor(QPalette::WindowText, QColor(0x3A, 0x2E, 0x00));
    setPalette(p);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(label_, 1);
    buttons_ = new QHBoxLayout;
    row->addLayout(buttons_);
    auto* close = new QToolButton(this);
    close->setObjectName("noticeClose");
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("Hide this notice"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &NoticeBar::close);
    row->addWidget(close);
    hide();
}

// What a closed notice is remembered as: a digest of the document and the text, so the settings
// keep no document's name or words.
QString NoticeBar::rememberedAs(const QString& text) const {
    return QString::fromLatin1(
        QCryptographicHash::hash((memoryKey_ + QChar(0) + text).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

void NoticeBar::close() {
    if (!memoryKey_.isEmpty() && !isHidden()) {
        // The latest few hundred are enough: a closed notice whose state comes back later than
        // that is shown again.
        constexpr qsizetype kept = 500;
        QStringList closed = QSettings().value(kClosedNoticesSetting).toStringList();
        closed.removeAll(rememberedAs(label_->text()));
        closed.append(rememberedAs(label_->text()));
        if (closed.size() > kept) closed.remove(0, closed.size() - kept);
        QSettings().setValue(kClosedNoticesSetting, closed);
    }
    dismiss();
}

void NoticeBar::showNotice(const QString& text, std::vector<Action> actions) {
    if (!memoryKey_.isEmpty() &&
        QSettings().value(kClosedNoticesSetting).toStringList().contains(rememberedAs(text))) {
        dismiss();
        return;
    }
    label_->setText(text);
    while (QLayoutItem* item = buttons_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (Action& a : actions) {
        auto* button = new QToolButton(this);
        button->setText(a.title);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [run = std::move(a.run)] {
            if (run) run();
        });
        buttons_->addWidget(button);
    }
    show();
}

void NoticeBar::dismiss() {
    hide();
}

QString NoticeBar::text() const {
    return isHidden() ? QString() : label_->text();
}

QToolButton* NoticeBar::action(const QString& title) const {
    for (int i = 0; i < buttons_->count(); ++i)
        if (auto* b = qobject_cast<QToolButton*>(buttons_->itemAt(i)->widget()); b && b->text() == title)
            return b;
    return nullptr;
}

void alertFailedAppSignIns() {
    static const bool installed = (alertFailedSignIns(AccountStore::shared()), true);
    (void)installed;
}

} // namespace tarlo
