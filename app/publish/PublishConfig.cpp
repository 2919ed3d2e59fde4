/*
 * Decides which service address applies and whether an address may be used at all. A built-in
 * address is the fallback, a stored choice overrides it, and the address remembered with a token
 * overrides both for that token. Stored values pass the same checks on reading as a new choice
 * does on writing. The file also limits the size of service replies, leaving a mark on the reply
 * that its handler reads later.
 */
#include "app/publish/PublishConfig.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QSettings>
#include <QVariant>

namespace tarlo {

QUrl serviceBaseURL() {
    static const QUrl url(QStringLiteral(TARLO_PUBLISH_SERVICE_URL), QUrl::StrictMode);
    return url;
}

namespace {

constexpr const char* kServiceSetting = "publish.server";
constexpr const char* kTokenServiceSetting = "account.server";

// Keeps scheme, host and port only, so user info, path, query and fragment do not reach the
// settings.
QUrl origin(const QUrl& url) {
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QUrl storedURL(const char* key) {
    QVariant value = QSettings().value(key);
    if (value.typeId() != QMetaType::QString) return {};
    QUrl url(value.toString(), QUrl::StrictMode);
    // Checked again on reading because the settings can be edited outside the app; a rejected
    // value comes back empty, which callers treat as not set.
    return isUsableURL(url) && isSafeForSecrets(url) ? url : QUrl();
}

} // namespace

QUrl chosenServiceURL() {
    QUrl chosen = storedURL(kServiceSetting);
    return chosen.isEmpty() ? serviceBaseURL() : chosen;
}

bool setChosenServiceURL(const QUrl& url) {
    // An empty URL means back to the built-in service, so the setting is removed rather than
    // stored empty.
    if (url.isEmpty()) {
        QSettings().remove(kServiceSetting);
        return true;
    }
    if (!isUsableURL(url) || !isSafeForSecrets(url)) return false;
    QSettings().setValue(kServiceSetting, origin(url).toString());
    return true;
}

QUrl tokenServiceURL() {
    QUrl issuer = storedURL(kTokenServiceSetting);
    // Without a remembered issuer the currently chosen service is assumed.
    return issuer.isEmpty() ? chosenServiceURL() : issuer;
}

void rememberTokenService(const std::optional<QUrl>& base) {
    if (base && isUsableURL(*base))
        QSettings().setValue(kTokenServiceSetting, origin(*base).toString());
    else
        QSettings().remove(kTokenServiceSetting);
}

QUrl defaultPublishEndpoint() {
    static const QUrl url = [] {
        // Built from the built-in service, not from the user's choice, which lets the result be
        // computed once. setPath() replaces any path the base had.
        QUrl base = serviceBaseURL();
        if (!isUsableURL(base)) return QUrl();
        base.setPath("/api/publish");
        return base;
    }();
    return url;
}

std::string serviceSiteName() {
    QUrl base = chosenServiceURL();
    return isUsableURL(base) ? base.host().toStdString() : "the publishing service";
}

std::string skillsRepository() {
    return TARLO_SKILLS_REPOSITORY;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSafeForSecrets(const QUrl& url) {
    QString scheme = url.scheme().toLower();
    // Plain http passes only when the traffic stays on this machine; any other scheme, such as
    // ftp, fails.
    return scheme == "https" || (scheme == "http" && isLoopbackHost(url.host()));
}

bool isUsableURL(const QUrl& url) {
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

void capReplyBody(QNetworkReply* reply) {
    auto tooLarge = [reply] {
        // Marked before aborting, because abort() can emit finished at once and the handler asks
        // replyWasTooLarge() there.
        reply->setProperty("tarloTooLarge", true);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        bool known = false;
        qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // A declared length over the limit ends the reply before its body is read; the progress
        // check below covers replies that declare none.
        if (known && length > kMaxServiceReplyBytes) tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [tooLarge](qint64 received, qint64) {
        if (received > kMaxServiceReplyBytes) tooLarge();
    });
}

bool replyWasTooLarge(const QNetworkReply& reply) {
    return reply.property("tarloTooLarge").toBool();
}

} // namespace tarlo
