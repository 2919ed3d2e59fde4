#pragma once
// What this build knows of the publishing service: its https base and the skills repository,
// both set when the project is configured and empty unless given.

#include <QUrl>

#include <optional>
#include <string>

class QNetworkReply;

namespace tarlo {

// The message of every send and sign-in when no service is set: how to set one.
inline constexpr const char* kNoPublishService =
    "no publishing service is set — run `tarlo login --server URL` (the address of your team's `tarlo "
    "serve`), choose Publish ▸ Publishing Service… in the app, or pass --endpoint or set "
    "TARLO_PUBLISH_ENDPOINT";
inline constexpr const char* kNoSignInService =
    "no publishing service is set — run `tarlo login --server URL` (the address of your team's `tarlo "
    "serve`), choose Publish ▸ Publishing Service… in the app, or set TARLO_AUTH_ENDPOINT";
inline constexpr const char* kServerRefused =
    "the publishing service's address must be https://, or http:// on this computer";
inline constexpr const char* kNoSkillsRepository = "no skills repository is configured in this build";

// The service's web site (no path) this build names; empty when not configured.
QUrl serviceBaseURL();
// The service the user chose (Publish ▸ Publishing Service…, `tarlo login --server`), kept in the
// settings file, else the build's; empty when neither names one.
QUrl chosenServiceURL();
// Keeps url (its origin) as the chosen service; an empty url clears the choice. False, and
// nothing kept, for an address a token may not travel to.
bool setChosenServiceURL(const QUrl& url);
// The service the stored token was issued by (kept at sign-in), else the chosen one.
QUrl tokenServiceURL();
void rememberTokenService(const std::optional<QUrl>& base);
// "<service base>/api/publish"; empty when not configured.
QUrl defaultPublishEndpoint();
// The chosen service's site name for help texts: its host, or a neutral phrase.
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
