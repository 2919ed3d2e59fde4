#pragma once
// Alerts the shell shows: plain messages, failed sign-ins and questions before something
// destructive. Tests replace the prompts so no modal dialog blocks them.

#include <QFrame>
#include <QString>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace tarlo {

class AccountStore;

// Shows an informational alert with a title and text.
void showAlert(QWidget* parent, const QString& title, const QString& text);

// From now on, a sign-in of store that fails (no service, refused, timed out) shows an alert
// with the reason over the active window; a cancelled one shows nothing.
void alertFailedSignIns(AccountStore& store);
// The same for the app's own account store, once per process: each window that can start a
// sign-in (the launcher, the Publish menu) asks for it.
void alertFailedAppSignIns();

// The prompt behind every alert; tests install one that records instead of showing (none: the
// message box again), and put back the one returned when they end.
using AlertPrompt = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
AlertPrompt setAlertPrompt(AlertPrompt prompt);
// The prompt in use, so a test can put it back.
AlertPrompt alertPrompt();

// Asks before something destructive: true when the destructive button was chosen, false for
// "Cancel", the default. Tests replace the prompt (none: the message box again).
bool confirm(QWidget* parent, const QString& title, const QString& text, const QString& destructiveButton);
using ConfirmPrompt = std::function<bool(QWidget* parent, const QString& title, const QString& text,
                                         const QString& destructiveButton)>;
ConfirmPrompt setConfirmPrompt(ConfirmPrompt prompt); // returns the one it replaces

// A notice shown in a strip above a document, never in a window of its own: it takes no focus
// and no keystroke, so typing goes on while it shows. It may offer buttons; the close button
// hides it, and with a memory key (the document's path) the same notice for the same document
// stays hidden from then on, across restarts.
class NoticeBar : public QFrame {
    Q_OBJECT
  public:
    explicit NoticeBar(QWidget* parent = nullptr);
    struct Action {
        QString title;
        std::function<void()> run;
    };
    // Shows text with the actions (replacing what was shown).
    void showNotice(const QString& text, std::vector<Action> actions = {});
    // Hides it (not remembered: the state it told of is over).
    void dismiss();
    // Notices the user closed are remembered under key; empty: none are.
    void setMemoryKey(const QString& key) { memoryKey_ = key; }
    // The user's close button.
    void close();
    QString text() const;
    // The action buttons shown, by title.
    QToolButton* action(const QString& title) const;

  private:
    QString rememberedAs(const QString& text) const;

    QLabel* label_;
    QHBoxLayout* buttons_;
    QString memoryKey_;
};

} // namespace tarlo
