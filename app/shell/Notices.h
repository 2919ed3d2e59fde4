#pragma once
// Alerts the shell shows: a feature of a later part of the app, and plain messages. Tests
// replace the prompt so no modal dialog blocks them.

#include <QString>

#include <functional>

class QWidget;

namespace tarlo {

// Shows "<what> is not available in this build".
void showNotAvailable(QWidget* parent, const QString& what);

// Shows an informational alert with a title and text.
void showAlert(QWidget* parent, const QString& title, const QString& text);

// The prompt behind every alert; tests install one that records instead of showing.
using AlertPrompt = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
void setAlertPrompt(AlertPrompt prompt);

} // namespace tarlo
