#include "app/shell/Notices.h"

#include "app/publish/AccountStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace tarlo {

namespace {

// Shown without a nested event loop: nothing the caller is in the middle of waits for it.
void messageBoxAlert(QWidget* parent, const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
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

void alertFailedAppSignIns() {
    static const bool installed = (alertFailedSignIns(AccountStore::shared()), true);
    (void)installed;
}

} // namespace tarlo
