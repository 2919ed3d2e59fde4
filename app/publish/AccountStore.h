#pragma once
// The signed-in account of the app: who (name and avatar, in the settings), whether a sign-in
// runs, the last failure, and the token in the secret store.

#include "app/publish/AuthService.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>

namespace tarlo {

struct Account {
    std::optional<std::string> username{};
    std::optional<QUrl> avatarURL{};
    friend bool operator==(const Account&, const Account&) = default;
};

// Where the token is kept; the secret store unless a test gives another.
struct TokenStorage {
    std::function<std::optional<std::string>()> load;
    std::function<bool(const std::string&)> save;
    std::function<bool()> remove;
    static TokenStorage keychain();
};

class AccountStore : public QObject {
    Q_OBJECT
  public:
    // Restores the account when a token is stored.
    explicit AccountStore(TokenStorage storage = TokenStorage::keychain(),
                          AuthService::BrowserOpener opener = AuthService::systemBrowser(),
                          QObject* parent = nullptr);
    // The app's one store, made on first use.
    static AccountStore& shared();

    const std::optional<Account>& account() const { return account_; }
    bool isSignedIn() const { return account_.has_value(); }
    bool isSigningIn() const { return signIn_ != nullptr; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    void clearLastError();

    // Runs one browser sign-in and calls finished when it has ended; while one runs, finished
    // is called at once and nothing else happens.
    void signIn(std::function<void()> finished = {});
    // Ends a running sign-in as cancelled.
    void cancelSignIn();
    void signOut();

    // Writes or removes "account.username" and "account.avatarURL".
    static void persistAccount(const std::optional<std::string>& username,
                               const std::optional<QUrl>& avatarURL);

  signals:
    void changed();

  private:
    void setAccount(std::optional<Account> account);
    void setLastError(std::optional<std::string> error);

    TokenStorage storage_;
    AuthService::BrowserOpener opener_;
    std::optional<Account> account_;
    std::optional<std::string> lastError_;
    QPointer<SignInSession> signIn_;
};

} // namespace tarlo
