#pragma once
// What this build knows of the publishing service: its https base and the skills repository,
// both set when the project is configured and empty unless given.

#include <QUrl>

#include <string>

class QNetworkReply;

namespace tarlo {

// The message of every send and sign-in when the build names no service.
inline constexpr const char* kNoPublishService =
    "no publish service is configured in this build — pass --endpoint or set TARLO_PUBLISH_ENDPOINT";
inline constexpr const char* kNoSignInService =
    "no publish service is configured in this build — set TARLO_AUTH_ENDPOINT";
inline constexpr const char* kNoSkillsRepository = "no skills repository is configured in this build";

// The service's web site (no path); empty when not configured.
QUrl serviceBaseURL();
// "<service base>/api/publish"; empty when not configured.
QUrl defaultPublishEndpoint();
// The service's site name for help texts: its host, or a neutral phrase.
std::string serviceSiteName();
// The skills installer's repository reference; empty when not configured.
std::string skillsRepository();

// Whether a URL is https, or http to this machine: the only ways a token may travel.
bool isSafeForSecrets(const QUrl& url);
bool isLoopbackHost(const QString& host);
// A URL the tool accepts from a user or the environment: valid, with a scheme and a host.
bool isUsableURL(const QUrl& url);

// The largest reply body the service may send; a longer one is cut off, not held in memory.
inline constexpr qint64 kMaxServiceReplyBytes = 1 << 20;
inline constexpr const char* kServiceReplyTooLarge = "the service's reply is larger than 1 MB";
// Aborts reply as soon as its body (announced or received) passes kMaxServiceReplyBytes, and
// marks it so that replyWasTooLarge() tells this abort from others.
void capReplyBody(QNetworkReply* reply);
bool replyWasTooLarge(const QNetworkReply& reply);

} // namespace tarlo
