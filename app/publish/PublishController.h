#pragma once
// A window's publishing: what it is publishing now and how the last publish ended, the two
// publish flows, and the links of published workspaces remembered in the settings.

#include "app/publish/PublishService.h"
#include "app/workspace/TarloDocRef.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace tarlo {

class AccountStore;

struct WorkspacePublishInput {
    std::string title{};
    std::vector<DocInput> docs{};
    WorkspaceMeta meta{};
};

class PublishController : public QObject {
    Q_OBJECT
  public:
    struct Phase {
        enum class Kind { success, failure, idle, publishing };
        Kind kind = Kind::idle;
        PublishResult result{}; // success
        std::string message{};  // failure
    };
    // An operation reports once through finish and returns what aborts it.
    using Finish = std::function<void(std::optional<PublishResult>, std::string error)>;
    using Operation = std::function<std::function<void()>(Finish)>;

    explicit PublishController(QObject* parent = nullptr);
    ~PublishController() override;

    const Phase& phase() const { return phase_; }
    // Starts a publish unless one runs; signs in first when needed.
    void start(AccountStore& account, Operation operation);
    // Forgets the running publish (its reply is aborted) and returns to idle.
    void dismiss();

    // The flows; each sends with the account's token and the service's endpoint.
    static Operation publishDocument(QNetworkAccessManager& network, std::function<DocInput()> provider);
    static Operation publishWorkspace(QNetworkAccessManager& network,
                                      std::function<WorkspacePublishInput()> provider,
                                      std::string workspaceKey);

    static std::optional<QUrl> publishedWorkspaceURL(const std::string& key);
    static std::optional<std::string> publishedWorkspaceID(const std::string& key);
    static void rememberPublishedWorkspace(const QUrl& url, const std::string& id, const std::string& key);

  signals:
    void phaseChanged();

  private:
    void setPhase(Phase phase);
    void run(Operation operation, unsigned generation);

    Phase phase_;
    unsigned generation_ = 0; // a finished or dismissed publish's late news is dropped
    std::function<void()> abort_;
};

// The key a window's workspace is remembered under: its record's id (canonical upper-case
// UUID text), else its first normalized folder, else "".
std::string workspaceKey(const std::optional<std::string>& recordID,
                         const std::vector<std::string>& normalizedRoots);

// The workspace's publish input: the indexed documents read (the shown one from shownText when
// given), the repository of the shown document's folder and its palette text.
WorkspacePublishInput collectWorkspaceInput(const std::string& title, const std::vector<std::string>& roots,
                                            const std::vector<TarloDocRef>& docs,
                                            const std::vector<TarloDocRef>& looseDocs,
                                            const std::string& shownDocument,
                                            const std::optional<std::string>& shownText);

} // namespace tarlo
