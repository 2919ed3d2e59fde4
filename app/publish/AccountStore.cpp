/*
 * Holds the sign-in state that callers read (account, last error, running session) and emits
 * changed() when it moves. Construction restores the account from a stored token plus the
 * settings. A sign-in hands its outcome first to the token storage, and only when that succeeds to
 * the settings and to memory. Signing out clears the same places, memory last.
 */
#include "app/publish/AccountStore.h"

#include "app/publish/AuthService.h"
#include "app/publish/PublishConfig.h"
#include "app/publish/TokenStore.h"

#include <QLoggingCategory>
#include <QSettings>

namespace tarlo {

Q_LOGGING_CATEGORY(authLog, "app.tarlo.auth")

namespace {
constexpr const char* kStoreRefused = "could not store the token in the desktop's secret store";
}

TokenStorage TokenStorage::keychain() {
    return {&loadPublishToken, &savePublishToken, &deletePublishToken};
}

AccountStore::AccountStore(TokenStorage storage, AuthService::BrowserOpener opener, QObject* parent)
    : QObject(parent), storage_(std::move(storage)), opener_(std::move(opener)) {
    // The token decides: without one the account stays empty, even if a name or avatar is left in
    // the settings.
    if (!storage_.load || !storage_.load()) return;
    QSettings settings;
    Account account;
    if (QVariant name = settings.value("account.username"); name.typeId() == QMetaType::QString)
        account.username = name.toString().toStdString();
    if (QUrl avatar(settings.value("account.avatarURL").toString(), QUrl::StrictMode);
        avatar.isValid() && !avatar.isEmpty())
        account.avatarURL = avatar;
    // Set even when both settings are missing, because a stored token alone counts as signed in.
    account_ = account;
}

AccountStore& AccountStore::shared() {
    // Allocated and never deleted, so no QObject destructor runs during static teardown at exit.
    static AccountStore* store = new AccountStore();
    return *store;
}

void AccountStore::setAccount(std::optional<Account> account) {
    // Equal values return early, so listeners are not woken for a change that did not happen.
    if (account == account_) return;
    account_ = std::move(account);
    emit changed();
}

void AccountStore::setLastError(std::optional<std::string> error) {
    if (error == lastError_) return;
    lastError_ = std::move(error);
    emit changed();
}

void AccountStore::clearLastError() {
    setLastError(std::nullopt);
}

void AccountStore::signIn(std::function<void()> finished) {
    if (signIn_) {
        if (finished) finished();
        return;
    }
    // signIn_ is set before start, so a second call takes the early return above and isSigningIn()
    // is already true when changed() goes out.
    signIn_ = new SignInSession(opener_, this);
    setLastError(std::nullopt);
    emit changed();
    QPointer<AccountStore> self(this);
    signIn_->start([self, finished = std::move(finished)](SignInSession::Outcome outcome) {
        if (!self) return;
        // This callback runs inside the session's own finish(), so the session has to outlive the
        // call; deleting it directly would destroy an object whose method is still on the stack.
        self->signIn_->deleteLater();
        self->signIn_ = nullptr;
        if (auto* credentials = std::get_if<Credentials>(&outcome)) {
            // A token that could not be kept is a failed sign-in: the next publish would have none.
            if (!self->storage_.save || !self->storage_.save(credentials->token)) {
                qCCritical(authLog, "sign-in failed: %s", kStoreRefused);
                self->setLastError(std::string(kStoreRefused));
            } else {
                persistAccount(credentials->username, credentials->avatarURL);
                // Records which service issued the token, so tokenServiceURL() keeps naming it
                // after the user chooses another server.
                rememberTokenService(AuthService::baseURL());
                self->setAccount(Account{credentials->username, credentials->avatarURL});
            }
        } else {
            const AuthError& error = std::get<AuthError>(outcome);
            // A cancelled sign-in is not reported as a failure; lastError_ stays as signIn()
            // cleared it.
            if (error.kind != AuthError::Kind::cancelled) {
                qCCritical(authLog, "sign-in failed: %s", error.what());
                self->setLastError(std::string(error.what()));
            }
        }
        // Needed even when neither setter fired, as after a cancel: signIn_ is now null, so
        // isSigningIn() has changed.
        emit self->changed();
        if (finished) finished();
    });
}

void AccountStore::cancelSignIn() {
    if (signIn_) signIn_->cancel();
}

void AccountStore::signOut() {
    if (storage_.remove) storage_.remove();
    persistAccount(std::nullopt, std::nullopt);
    rememberTokenService(std::nullopt);
    setAccount(std::nullopt);
}

void AccountStore::persistAccount(const std::optional<std::string>& username,
                                  const std::optional<QUrl>& avatarURL) {
    QSettings settings;
    if (username)
        settings.setValue("account.username", QString::fromStdString(*username));
    else
        settings.remove("account.username");
    if (avatarURL)
        settings.setValue("account.avatarURL", avatarURL->toString());
    else
        settings.remove("account.avatarURL");
}

} // namespace tarlo
