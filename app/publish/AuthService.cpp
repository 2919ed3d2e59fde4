/*
 * Runs a browser sign-in as a chain of event-driven steps sharing one session's state. start()
 * opens a loopback listener, derives the state and the PKCE pair, and opens the start page;
 * onConnection() and onRequest() wait for the browser's return; redeem() trades the code and
 * verifier for a token. Success, failure, timeout and cancel all meet in finish(), where finished_
 * lets only the first outcome through. The free functions choose the service address and check
 * what comes back.
 */
#include "app/publish/AuthService.h"

#include "app/publish/PublishConfig.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

namespace tarlo {

namespace {

// Upper bound on how much of a request is looked at while its end is still missing.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
constexpr int kRequestTimeoutMs = 10000;
constexpr int kRedeemDeadlineMs = 30000;

// The URL alphabet without padding can go into a query as it is. For example, 32 bytes become 43
// characters, the shortest verifier PKCE allows.
QByteArray base64url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    // The system generator draws from the operating system's randomness; a seeded generator would
    // make the verifier predictable.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

// The first item of that name with a value, or nothing.
std::optional<QString> queryValue(const QUrlQuery& query, const QString& name) {
    // An empty first match ends the search, so "code=&code=x" yields nothing rather than "x".
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
        if (item.first == name) return item.second.isEmpty() ? std::nullopt : std::optional(item.second);
    return std::nullopt;
}

// Appends to the base's own path instead of replacing it, so a service under a prefix works: path
// "/base" plus "auth/native/start" gives "/base/auth/native/start", and an empty path gives
// "/auth/native/start".
QUrl appendPath(QUrl base, const QString& path) {
    QString current = base.path();
    if (!current.endsWith('/')) current += '/';
    base.setPath(current + path);
    return base;
}

void respond(QTcpSocket* socket, const char* status, const QByteArray& body) {
    QByteArray reply =
        QByteArray("HTTP/1.1 ") + status +
        "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(reply);
    // disconnectFromHost() waits until the pending bytes are written; abort() would drop the reply
    // just queued.
    socket->disconnectFromHost();
}

} // namespace

AuthError AuthError::server(const std::string& text) {
    return {Kind::server, "Sign-in failed (" + text + ")."};
}
AuthError AuthError::cancelled() {
    return {Kind::cancelled, "Sign-in was cancelled."};
}
AuthError AuthError::malformedCallback() {
    return {Kind::malformedCallback, "The sign-in response was malformed."};
}
AuthError AuthError::stateMismatch() {
    return {Kind::stateMismatch, "The sign-in response didn't match this request."};
}

namespace AuthService {

QUrl baseURL() {
    if (qEnvironmentVariableIsSet("TARLO_AUTH_ENDPOINT")) {
        QUrl url(qEnvironmentVariable("TARLO_AUTH_ENDPOINT"), QUrl::StrictMode);
        // A variable that is set but unusable is passed over, and the chosen service applies as if
        // it were unset.
        if (isUsableURL(url)) return url;
    }
    return chosenServiceURL();
}

std::optional<QUrl> avatarURL(const QString& text) {
    QUrl url(text, QUrl::StrictMode);
    QString scheme = url.scheme().toLower();
    // Relative text and schemes such as file or data give nothing, and the sign-in then simply
    // goes on without an avatar.
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return std::nullopt;
    return url;
}

AuthCode parseCallback(const QUrl& url, const std::string& expectedState) {
    if (!url.isValid()) throw AuthError::malformedCallback();
    QUrlQuery query(url);
    if (auto error = queryValue(query, "error")) throw AuthError::server(error->toStdString());
    auto state = queryValue(query, "state");
    // A missing or empty state counts as a mismatch too, and it is checked before the code is even
    // looked at.
    if (!state || state->toStdString() != expectedState) throw AuthError::stateMismatch();
    // Whoever read the start page's address could send a token of their own account here.
    if (queryValue(query, "token")) throw AuthError::malformedCallback();
    auto code = queryValue(query, "code");
    if (!code) throw AuthError::malformedCallback();
    return AuthCode{code->toStdString()};
}

BrowserOpener systemBrowser() {
    return [](const QUrl& url) {
        // QDesktopServices needs a QGuiApplication; with only a QCoreApplication the cast gives
        // null and xdg-open gets the URL as a single argument.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return QDesktopServices::openUrl(url);
        QString opener = QStandardPaths::findExecutable("xdg-open");
        return !opener.isEmpty() && QProcess::startDetached(opener, {url.toString(QUrl::FullyEncoded)});
    };
}

} // namespace AuthService

SignInSession::SignInSession(AuthService::BrowserOpener opener, QObject* parent)
    : QObject(parent), opener_(std::move(opener)) {}

SignInSession::~SignInSession() {
    // Torn down before its end: nobody is told.
    finished_ = true;
    // abort() can emit finished at once, which runs the reply's handler and ends in finish();
    // finished_ must already be true so that this call returns without reaching done_.
    if (redeeming_) redeeming_->abort();
}

void SignInSession::start(Done done, std::chrono::milliseconds timeout) {
    done_ = std::move(done);
    // Failures inside start go through the event loop, so done is not called before start returns.
    // With this as the timer's context, a session deleted meanwhile gets no call.
    auto failLater = [this](AuthError error) {
        QTimer::singleShot(0, this, [this, error] { finish(error); });
    };
    base_ = AuthService::baseURL();
    if (!isUsableURL(base_)) return failLater(AuthError::server(kNoSignInService));
    if (!isSafeForSecrets(base_))
        return failLater(
            AuthError::server("refusing to sign in over plain http to " + base_.host().toStdString()));
    server_ = new QTcpServer(this);
    // Port 0 lets the system pick a free port, so listening has to succeed before serverPort() can
    // go into the redirect address.
    if (!server_->listen(QHostAddress::LocalHost, 0))
        return failLater(AuthError::server("could not start session"));
    connect(server_, &QTcpServer::newConnection, this, &SignInSession::onConnection);

    state_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    verifier_ = base64url(randomBytes(32)).toStdString();
    // The hash covers the encoded verifier text, not the 32 raw bytes, because the text is what
    // redeem() sends and the service hashes to compare.
    QByteArray challenge =
        base64url(QCryptographicHash::hash(QByteArray::fromStdString(verifier_), QCryptographicHash::Sha256));
    redirect_ = QUrl(QStringLiteral("http://127.0.0.1:%1/callback").arg(server_->serverPort()));
    startURL_ = appendPath(base_, "auth/native/start");
    QUrlQuery query;
    query.addQueryItem("state", QString::fromStdString(state_));
    query.addQueryItem("provider", "github");
    query.addQueryItem("redirect_uri", redirect_.toString());
    query.addQueryItem("code_challenge", QString::fromLatin1(challenge));
    query.addQueryItem("code_challenge_method", "S256");
    startURL_.setQuery(query);

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { finish(AuthError::cancelled()); });
    // Only finish() stops this timer, so the limit covers the redeeming of the code as well as the
    // wait for the browser.
    timer_->start(timeout);
    // A missing opener counts as a failed one. The listener and timer already run at this point,
    // and finish() closes them.
    if (!opener_ || !opener_(startURL_)) failLater(AuthError::server("could not start session"));
}

void SignInSession::cancel() {
    finish(AuthError::cancelled());
}

void SignInSession::onConnection() {
    // One newConnection signal may stand for several waiting peers, so the queue is drained until
    // it returns null.
    while (QTcpSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        // A pending socket starts as the listener's child; the session takes it over, so its life
        // no longer hangs on the listener.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequest(socket); });
        // A peer that never finishes its request does not hold the listener.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void SignInSession::onRequest(QTcpSocket* socket) {
    if (finished_ || !server_) return socket->abort();
    // Peeking leaves the bytes in place, so a request arriving in pieces is searched from its
    // start on each readyRead. The one extra byte tells a full 16384 bytes, which may still wait
    // for more, from 16385, which is dropped.
    QByteArray seen = socket->peek(kMaxRequestBytes + 1);
    qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        if (seen.size() > kMaxRequestBytes) socket->abort();
        return;
    }
    QByteArray head = socket->read(end + 4);
    QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // "GET /callback?code=x HTTP/1.1" splits into three parts and the middle one becomes the
    // target. Any other count leaves an empty URL, whose path fails the check below.
    QUrl target = requestLine.size() == 3 ? QUrl::fromEncoded(requestLine[1]) : QUrl();
    if (requestLine.value(0) != "GET" || target.path() != "/callback") {
        // A favicon or a stray request is not the return; keep listening.
        return respond(socket, "404 Not Found", "");
    }
    // One shot: the first return decides, nothing more is accepted.
    server_->close();
    // Only the query is taken from the request; scheme, host, port and path come from our own
    // redirect address, so a target naming another host has no effect.
    QUrl callback = redirect_;
    callback.setQuery(target.query(QUrl::FullyEncoded), QUrl::StrictMode);
    try {
        AuthCode grant = AuthService::parseCallback(callback, state_);
        respond(socket, "200 OK",
                "<!doctype html><meta charset=utf-8><p>Signed in. You can close this tab.</p>");
        redeem(grant.code);
    } catch (const AuthError& error) {
        respond(
            socket, "200 OK",
            "<!doctype html><meta charset=utf-8><p>Sign-in did not complete. You can close this tab.</p>");
        finish(error);
    }
}

void SignInSession::redeem(const std::string& code) {
    network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(appendPath(base_, "auth/native/token"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The body carries the code and the verifier, so a redirect to another origin fails instead of
    // taking them there.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(kRedeemDeadlineMs);
    QJsonObject body{{"code", QString::fromStdString(code)},
                     {"code_verifier", QString::fromStdString(verifier_)},
                     {"redirect_uri", redirect_.toString()}};
    QNetworkReply* reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Connected right after posting, before the event loop can deliver any of the reply.
    capReplyBody(reply);
    redeeming_ = reply;
    // The transfer timeout above only catches a stalled connection; this timer bounds the whole
    // exchange, so a reply trickling in slowly also ends after 30 seconds.
    QTimer::singleShot(kRedeemDeadlineMs, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Checked before the status, because an oversized reply is aborted after its headers and
        // may still show 200.
        if (replyWasTooLarge(*reply))
            return finish(AuthError::server(std::string("could not redeem the sign-in code: ") +
                                            kServiceReplyTooLarge));
        if (status < 200 || status > 299) {
            // Without an HTTP answer the status attribute is missing and reads as 0, so the
            // network error text is used; a 404 gives "HTTP 404".
            std::string why = status ? "HTTP " + std::to_string(status) : reply->errorString().toStdString();
            return finish(AuthError::server("could not redeem the sign-in code: " + why));
        }
        // A body that is not a JSON object parses to an empty one, so it ends as a missing token
        // just below.
        QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
        QString token = object.value("token").toString();
        if (token.isEmpty()) return finish(AuthError::malformedCallback());
        Credentials credentials;
        credentials.token = token.toStdString();
        // Name and avatar are optional: a missing or non-string value reads as empty and leaves
        // the field unset.
        if (QString name = object.value("username").toString(); !name.isEmpty())
            credentials.username = name.toStdString();
        if (QString avatar = object.value("avatar").toString(); !avatar.isEmpty())
            credentials.avatarURL = AuthService::avatarURL(avatar);
        finish(credentials);
    });
}

void SignInSession::finish(Outcome outcome) {
    if (finished_) return;
    // Set before the cleanup below: aborting a running reply can emit finished, whose handler
    // calls finish() again and must find the outcome already decided.
    finished_ = true;
    if (server_) server_->close();
    if (timer_) timer_->stop();
    if (redeeming_) redeeming_->abort();
    if (done_) {
        // Moved into a local so that the callback and its captures stay alive for the whole call,
        // whatever the callback does with the session.
        Done done = std::move(done_);
        done(std::move(outcome));
    }
}

} // namespace tarlo
