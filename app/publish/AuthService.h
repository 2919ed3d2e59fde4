#pragma once
// The browser sign-in: the service's start page opened in the desktop browser, which returns to a
// one-shot listener on 127.0.0.1 with the state we sent and a code that is redeemed once with the
// PKCE verifier held in this process. The start page's address (state included) can be read by
// every local user, so a return carrying a token instead is refused: only the code, useless
// without the verifier, signs in. No token ever passes through a command line.

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tarlo {

struct Credentials {
    std::string token{};
    std::optional<std::string> username{};
    std::optional<QUrl> avatarURL{};
};

struct AuthError : std::runtime_error {
    enum class Kind { server, cancelled, malformedCallback, stateMismatch };
    static AuthError server(const std::string& text);
    static AuthError cancelled();
    static AuthError malformedCallback();
    static AuthError stateMismatch();
    Kind kind;

  private:
    AuthError(Kind k, const std::string& message) : std::runtime_error(message), kind(k) {}
};

// The one-time code of a return.
struct AuthCode {
    std::string code{};
};

namespace AuthService {

// TARLO_AUTH_ENDPOINT when it holds a usable URL, else the build's service base (maybe empty).
QUrl baseURL();
// Reads the return URL: "error" first, then "state", then "code". Throws AuthError.
AuthCode parseCallback(const QUrl& url, const std::string& expectedState);
// Opens a URL in the user's browser; false when it could not be handed over.
using BrowserOpener = std::function<bool(const QUrl&)>;
// The desktop's browser: the platform's URL handler in the app, xdg-open with argv in the tool.
BrowserOpener systemBrowser();
// An avatar is shown as an image: only web URLs count.
std::optional<QUrl> avatarURL(const QString& text);

} // namespace AuthService

// One sign-in from start to its single outcome.
class SignInSession : public QObject {
    Q_OBJECT
  public:
    using Outcome = std::variant<Credentials, AuthError>;
    using Done = std::function<void(Outcome)>;
    static constexpr std::chrono::milliseconds kTimeout{5 * 60 * 1000};

    SignInSession(AuthService::BrowserOpener opener, QObject* parent = nullptr);
    ~SignInSession() override;

    // Listens, opens the start page and reports through done exactly once (never synchronously
    // before start returns, so callers may set up after it).
    void start(Done done, std::chrono::milliseconds timeout = kTimeout);
    // Ends a running sign-in as cancelled.
    void cancel();
    // The start page's URL, once started (for tests and diagnostics; it holds no secret).
    QUrl startURL() const { return startURL_; }

  private:
    void onConnection();
    void onRequest(QTcpSocket* socket);
    void redeem(const std::string& code);
    void finish(Outcome outcome);

    AuthService::BrowserOpener opener_;
    Done done_;
    QTcpServer* server_ = nullptr;
    QTimer* timer_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> redeeming_;
    std::string state_, verifier_;
    QUrl base_, redirect_, startURL_;
    bool finished_ = false;
};

} // namespace tarlo
