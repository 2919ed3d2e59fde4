#pragma once
// The welcome over the launcher: the app is installed, then install the command-line tool and
// add the agent skill (run in a terminal or copied). "Skip" and "Get Started" complete it for
// good; any other way of closing leaves it to be shown again.

#include "app/navigation/LauncherServices.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tarlo {

class WelcomeStepRow;

class OnboardingView : public QDialog {
    Q_OBJECT
  public:
    // How long "Copied!" shows after a copy.
    static constexpr int copiedMs = 1600;

    OnboardingView(LauncherServices services, QWidget* parent = nullptr);

    bool cliInstalled() const { return cliInstalled_; }
    bool skillHandled() const { return skillHandled_; }
    bool copied() const { return copied_; }
    // The command shown in step 3, or the build's notice when it has no skills repository.
    QString commandText() const;

    QPushButton* installButton() const { return install_; }
    QPushButton* runButton() const { return run_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* getStartedButton() const { return getStarted_; }
    WelcomeStepRow* step(int number) const; // 1 to 3
    // "Found at <path>" under step 2 while the tool is installed.
    QLabel* cliFoundAt() const { return foundAt_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void installCLI();
    void checkCLI();
    void runInTerminal();
    void copyCommand();
    void complete();
    void setCopied(bool copied);
    void refresh();

    LauncherServices services_;
    bool cliInstalled_ = false, skillHandled_ = false, copied_ = false;
    WelcomeStepRow *step1_, *step2_, *step3_;
    QStackedWidget* installSlot_;
    QLabel *commandLabel_, *subtitle_, *installed_, *foundAt_;
    QFrame* divider_;
    QPushButton *install_, *run_, *copy_, *skip_, *getStarted_;
};

// One step: a check (done) or an empty circle, a title, a wrapping subtitle, an optional detail
// under it and an optional control at the right end.
class WelcomeStepRow : public QWidget {
    Q_OBJECT
  public:
    WelcomeStepRow(const QString& title, const QString& subtitle, QWidget* detail, QWidget* trailing,
                   QWidget* parent = nullptr);
    bool done() const { return done_; }
    void setDone(bool done);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    bool done_ = false;
    QLabel* subtitle_;
};

} // namespace tarlo
