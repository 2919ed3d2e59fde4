// `tarlo login` and `tarlo logout`: the browser sign-in with the token kept in the secret store,
// and dropping both.
#include "app/cli/publish/PublishingCommands.h"
#include "app/cli/qtstart/ToolApplication.h"

#include "app/publish/AccountStore.h"
#include "app/publish/AuthService.h"
#include "app/publish/PublishConfig.h"
#include "app/publish/TokenStore.h"

#include <QEventLoop>
#include <QSettings>

#include <algorithm>

namespace tarlo::RenderCLI {

namespace {

constexpr std::string_view kLoginUsage = R"(usage: tarlo login [--server URL] [--force]

Sign in (via {site}) and store the publish token in the
desktop's secret store (GNOME Keyring or KWallet) — the same account the
Tarlo app uses. `tarlo publish` then publishes as you. Interactive: opens a
browser window.

options:
  --server <url>        the publishing service to use from now on, e.g. your
                        team's `tarlo serve` (kept in the settings file, shared
                        with the app's Publish ▸ Publishing Service…)
  --force               sign in again even if a token is already stored
  -h, --help            show this help)";

std::string loginUsage() {
    return withPlaceholder(kLoginUsage, "{site}", serviceSiteName());
}

bool hasArg(const Args& args, std::string_view word) {
    return std::find(args.begin(), args.end(), word) != args.end();
}

} // namespace

int login(const Args& args, std::ostream& out, std::ostream& err) {
    if (hasArg(args, "-h") || hasArg(args, "--help")) {
        out << loginUsage() << '\n' << std::flush;
        return 0;
    }
    ensureCoreApplication();
    bool force = hasArg(args, "--force");
    if (auto at = std::find(args.begin(), args.end(), "--server"); at != args.end()) {
        if (at + 1 == args.end()) return fail(err, "missing value for --server");
        QUrl server(QString::fromStdString(*(at + 1)), QUrl::StrictMode);
        if (!isUsableURL(server)) return fail(err, "invalid --server URL");
        if (!setChosenServiceURL(server)) return fail(err, kServerRefused);
        // A token of another service is no sign-in to this one.
        if (tokenServiceURL().adjusted(QUrl::RemovePath) != chosenServiceURL().adjusted(QUrl::RemovePath))
            force = true;
    }
    std::optional<std::string> stored = loadPublishToken();
    if (stored && !stored->empty() && !force) {
        QVariant name = QSettings().value("account.username");
        out << "tarlo: already signed in";
        if (name.typeId() == QMetaType::QString) out << " as @" << name.toString().toStdString();
        out << " — pass --force to sign in again\n" << std::flush;
        return 0;
    }
    if (!isUsableURL(AuthService::baseURL())) return fail(err, kNoSignInService);

    std::optional<SignInSession::Outcome> cell;
    QEventLoop loop;
    SignInSession session(AuthService::systemBrowser());
    session.start([&](SignInSession::Outcome outcome) {
        cell = std::move(outcome);
        loop.quit();
    });
    if (!cell) loop.exec();
    if (auto* error = std::get_if<AuthError>(&*cell)) return fail(err, error->what());
    const Credentials& credentials = std::get<Credentials>(*cell);
    if (!savePublishToken(credentials.token))
        return fail(err, "could not store the token in the desktop's secret store");
    AccountStore::persistAccount(credentials.username, credentials.avatarURL);
    rememberTokenService(AuthService::baseURL());
    out << "signed in";
    if (credentials.username) out << " as @" << *credentials.username;
    out << '\n' << std::flush;
    return 0;
}

int logout(const Args& args, std::ostream& out, std::ostream&) {
    if (hasArg(args, "-h") || hasArg(args, "--help")) {
        out << "usage: tarlo logout\n" << std::flush;
        return 0;
    }
    ensureCoreApplication();
    std::optional<std::string> stored = loadPublishToken();
    bool signedIn = (stored && !stored->empty()) || QSettings().contains("account.username");
    deletePublishToken();
    AccountStore::persistAccount(std::nullopt, std::nullopt);
    rememberTokenService(std::nullopt);
    out << (signedIn ? "signed out\n" : "no one was signed in\n") << std::flush;
    return 0;
}

} // namespace tarlo::RenderCLI
