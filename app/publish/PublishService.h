#pragma once
// The client of the publishing service: one JSON request holding a book and its files, sent with
// the account's token, and the reply read as a link. Stateless; the tool blocks on publishSync,
// the app uses publish with a callback.

#include "app/workspace/GitRoot.h"
#include "engine/text/Json.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarlo {

struct DocInput {
    std::string relPath{};
    std::optional<std::string> title{};
    std::string source{};
};

struct RepoMeta {
    std::string url{};
    std::string branch{};
    std::optional<std::string> subpath{};
};

struct WorkspaceMeta {
    std::optional<RepoMeta> repo{};
    std::optional<std::string> themeConfig{};
};

struct PublishResult {
    std::string id{};
    QUrl url{};
    std::string visibility = "public";
    bool hasShareCode = false;
};

// The service answered, but not with a link.
struct PublishError : std::runtime_error {
    enum class Kind { http, badResponse };
    PublishError(int status, const std::string& body); // http
    PublishError();                                    // badResponse
    Kind kind;
    int status = 0;
    std::string body{};
};

// Nothing usable came back, or nothing was sent: no service, a refused token, the network.
struct PublishTransportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace PublishService {

inline constexpr std::chrono::milliseconds kDeadline{30000};

// TARLO_PUBLISH_ENDPOINT when it holds a usable URL, else the build's default (maybe empty).
QUrl endpoint();
// The explicit token, else TARLO_PUBLISH_TOKEN, else the stored one; the stored token is only
// loaded for the default service's origin.
using TokenLoader = std::function<std::optional<std::string>()>;
std::optional<std::string> resolveToken(const std::optional<std::string>& explicitToken, const QUrl& endpoint,
                                        const TokenLoader& loadStored);
std::optional<std::string> resolveToken(const std::optional<std::string>& explicitToken,
                                        const QUrl& endpoint);

std::string slugify(std::string_view title);
std::string documentTitle(const DocInput& doc);
// One file entry; usedSlugs gains its slug.
Json makeFile(const DocInput& doc, int order, std::set<std::string>& usedSlugs);
// The compact request body, keys sorted at every level.
std::string encodeWorkspacePayload(const std::string& slug, const std::string& title,
                                   const std::vector<DocInput>& docs,
                                   const std::optional<WorkspaceMeta>& meta, bool isPublic);

// The POST request; throws PublishTransportError without an endpoint or when the token would
// travel over plain http to another machine.
QNetworkRequest makeRequest(const QUrl& endpoint, const std::optional<std::string>& token);
// The reply judged; status 0 means no HTTP response.
PublishResult parseResponse(const QByteArray& data, int status, const QUrl& endpoint);
// "<endpoint origin>/library?ws=<id>", nothing for an empty id or an unusable endpoint.
std::optional<QUrl> libraryURL(const QUrl& endpoint, const std::string& workspaceID);

// Sends body; done gets the result or the failure's message exactly once, unless the returned
// reply is aborted first. Throws PublishTransportError before sending (see makeRequest).
using Completion = std::function<void(std::optional<PublishResult>, std::string error)>;
QNetworkReply* publish(QNetworkAccessManager& network, const std::string& body, const QUrl& endpoint,
                       const std::optional<std::string>& token, Completion done,
                       std::chrono::milliseconds deadline = kDeadline);
// The same, waiting on the calling thread; throws PublishError or PublishTransportError.
PublishResult publishSync(const std::string& body, const QUrl& endpoint,
                          const std::optional<std::string>& token,
                          std::chrono::milliseconds deadline = kDeadline);

// The folder's origin remote and branch ("main" when unreadable); credentials in an http(s)
// remote are left out.
std::optional<RepoMeta> repoMeta(const std::string& folder);

} // namespace PublishService

} // namespace tarlo
