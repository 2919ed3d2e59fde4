#pragma once
// What this build knows of the publishing service: its https base and the skills repository,
// both set when the project is configured and empty unless given.

#include <QUrl>

#include <string>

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

} // namespace tarlo
