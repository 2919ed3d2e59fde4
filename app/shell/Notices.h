#pragma once
// Alerts the shell shows: a feature of a later part of the app, and plain messages. Tests
// replace the prompt so no modal dialog blocks them.

#include <QString>

#include <functional>

class QWidget;

namespace tarlo {

class AccountStore;

// Shows "<what> is not available in this build".
void showNotAvailable(QWidget* parent, const QString& what);

// Shows an informational alert with a title and text.
void showAlert(QWidget* parent, const QString& title, const QString& text);

// From now on, a sign-in of store that fails (no service, refused, timed out) shows an alert
// with the reason over the active window; a cancelled one shows nothing.
void alertFailedSignIns(AccountStore& store);

// The prompt behind every alert; tests install one that records instead of showing, and put
// back the one returned when they end.
using AlertPrompt = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
AlertPrompt setAlertPrompt(AlertPrompt prompt);

// Asks before something destructive: true when the destructive button was chosen, false for
// "Cancel". Tests replace the prompt.
bool confirm(QWidget* parent, const QString& title, const QString& text, const QString& destructiveButton);
using ConfirmPrompt = std::function<bool(QWidget* parent, const QString& title, const QString& text,
                                         const QString& destructiveButton)>;
ConfirmPrompt setConfirmPrompt(ConfirmPrompt prompt); // returns the one it replaces

} // namespace tarlo
