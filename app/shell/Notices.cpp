#include "app/shell/Notices.h"

#include <QMessageBox>

namespace tarlo {

namespace {

AlertPrompt& prompt() {
    static AlertPrompt current = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    return current;
}

} // namespace

void setAlertPrompt(AlertPrompt p) {
    prompt() = std::move(p);
}

void showAlert(QWidget* parent, const QString& title, const QString& text) {
    prompt()(parent, title, text);
}

void showNotAvailable(QWidget* parent, const QString& what) {
    showAlert(parent, "Tarlo", what + " is not available in this build.");
}

} // namespace tarlo
