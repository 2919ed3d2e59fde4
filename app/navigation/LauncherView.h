#pragma once
// The launcher's content: the workspaces of the library (create, open, rename, delete), the
// docs and feedback links, the command-line warning while the tool is missing, the account
// control, and the welcome, shown window-modal while the onboarding controller says so.

#include "app/navigation/LauncherServices.h"
#include "app/navigation/OnboardingView.h"
#include "app/workspace/TarloProject.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;

namespace tarlo {

class AccountStore;
class LauncherAccountControl;
class OnboardingController;
class ProjectLibrary;

// Creates and stores a workspace named "New Workspace" (or the first free "New Workspace <n>"),
// with no folders.
TarloProject createNewWorkspace(ProjectLibrary& library);

// "No folders", the one folder's last path component, or "<n> folders".
QString folderSummary(const TarloProject& project);

// One workspace: its symbol, name and folder summary; a faint background and a chevron under
// the pointer. Clicking opens it.
class ProjectRow : public QAbstractButton {
    Q_OBJECT
  public:
    ProjectRow(const TarloProject& project, QWidget* parent = nullptr);
    const std::string& projectID() const { return id_; }
    QString summary() const { return summary_; }
    QSize sizeHint() const override;
    // 0 to 1: how far the hover look has come in.
    double hover() const { return hover_; }
    // After a popup over the row closes, the look follows where the pointer is now.
    void settleHover();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void animateHover(double to);

    std::string id_;
    QString summary_;
    double hover_ = 0; // 0 to 1, eased
    QVariantAnimation* animation_;
};

// The rename sheet: "Rename" stays disabled while the name is blank.
class RenameWorkspaceSheet : public QDialog {
    Q_OBJECT
  public:
    RenameWorkspaceSheet(const QString& name, QWidget* parent);
    QLineEdit* field() const { return field_; }
    QPushButton* renameButton() const { return rename_; }
    QPushButton* cancelButton() const { return cancel_; }

  signals:
    void committed(const QString& text);

  private:
    QLineEdit* field_;
    QPushButton *rename_, *cancel_;
};

class ProjectLauncherView : public QWidget {
    Q_OBJECT
  public:
    ProjectLauncherView(ProjectLibrary& library, OnboardingController& onboarding, AccountStore& account,
                        LauncherServices services, QWidget* parent = nullptr);
    ~ProjectLauncherView() override;

    // What a person sees and uses, for tests.
    QList<ProjectRow*> rows() const;
    bool showsEmptyState() const;
    QPushButton* newWorkspaceButton() const { return newWorkspace_; }
    QPushButton* cliWarning() const { return cliWarning_; }
    QPushButton* docsButton() const { return docs_; }
    QPushButton* feedbackButton() const { return feedback_; }
    LauncherAccountControl* accountControl() const { return account_; }
    bool cliInstalled() const { return cliInstalled_; }
    // Where the last check found the tool.
    const std::optional<std::string>& cliPath() const { return cliPath_; }
    // The open welcome and rename sheet, if any.
    OnboardingView* welcome() const { return welcome_; }
    RenameWorkspaceSheet* renameSheet() const { return renameSheet_; }
    // The row's context menu: "Open", "Rename…", "Delete".
    QMenu* makeRowMenu(const std::string& projectID, QWidget* parent);

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void createWorkspace();
    void beginRename(const std::string& projectID);
    void commitRename(const QString& text);
    void installCLI();
    void rebuildRows();
    void restyle();
    void presentedChanged(bool presented);
    void presentWelcome();
    void checkCLI();

    ProjectLibrary& library_;
    OnboardingController& onboarding_;
    AccountStore& accountStore_;
    LauncherServices services_;
    bool cliInstalled_ = false;
    std::optional<std::string> cliPath_;
    std::optional<std::string> renaming_;
    QLabel *title_, *header_, *emptyTitle_, *emptyText_;
    QWidget* emptyIcon_;
    QStackedWidget* cardPages_;
    QVBoxLayout* rowsColumn_;
    QScrollArea* scroll_;
    QPushButton *newWorkspace_, *docs_, *feedback_, *cliWarning_;
    LauncherAccountControl* account_;
    QPointer<OnboardingView> welcome_;
    QPointer<RenameWorkspaceSheet> renameSheet_;
};

} // namespace tarlo
