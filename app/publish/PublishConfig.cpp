#include "app/publish/PublishConfig.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QVariant>

namespace tarlo {

QUrl serviceBaseURL() {
    static const QUrl url(QStringLiteral(TARLO_PUBLISH_SERVICE_URL), QUrl::StrictMode);
    return url;
}

QUrl defaultPublishEndpoint() {
    static const QUrl url = [] {
        QUrl base = serviceBaseURL();
        if (!isUsableURL(base)) return QUrl();
        base.setPath("/api/publish");
        return base;
    }();
    return url;
}

std::string serviceSiteName() {
    QUrl base = serviceBaseURL();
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
    return scheme == "https" || (scheme == "http" && isLoopbackHost(url.host()));
}

bool isUsableURL(const QUrl& url) {
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

void capReplyBody(QNetworkReply* reply) {
    auto tooLarge = [reply] {
        reply->setProperty("tarloTooLarge", true);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        bool known = false;
        qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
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
