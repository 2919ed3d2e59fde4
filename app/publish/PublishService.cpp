/*
 * Builds the JSON payload for documents, posts it to the publishing service and turns the reply
 * into a PublishResult or an error. publish() and publishSync() share send(), which takes its
 * request from makeRequest(), limits the reply in size and time and passes it through
 * finishReply() to parseResponse(). Reply failures travel as exceptions stored in an Outcome,
 * which publish() turns into text and publishSync() rethrows. An exception from makeRequest()
 * leaves both directly, before a reply exists.
 */
#include "app/publish/PublishService.h"

#include "app/publish/PublishConfig.h"
#include "app/publish/TokenStore.h"

#include "engine/export/TarloExportDocument.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/FontTextMeasurer.h"
#include "engine/text/Text.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <QUrlQuery>

#include <exception>

namespace tarlo {

Q_LOGGING_CATEGORY(publishLog, "app.tarlo.publish")

namespace {

// Status 500 with the body "oops" and a line break gives "publish failed (HTTP 500): oops"; a
// blank body leaves out the colon.
std::string httpMessage(int status, const std::string& body) {
    std::string message = "publish failed (HTTP " + std::to_string(status) + ")";
    std::string trimmed = trimWithLineBreaks(body);
    if (!trimmed.empty()) message += ": " + trimmed;
    return message;
}

// Only text is lowercased, so suffix must be given in lower case: "A.MD" matches ".md".
bool endsWithFolded(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && lowercased(text.substr(text.size() - suffix.size())) == suffix;
}

bool isHttpScheme(const QUrl& url) {
    QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https";
}

// A shared font measurer; each document still gets its own cache around it.
std::shared_ptr<const TextMeasuring> fontMeasurer() {
    // Built for the first document and then kept for the life of the process.
    static const auto measurer = std::make_shared<const FontTextMeasurer>();
    return measurer;
}

int defaultPort(const QUrl& url) {
    return url.scheme().toLower() == "http" ? 80 : 443;
}

// A default port equals the same port written out, so https with no port matches https with 443.
// An empty or unusable URL matches nothing, not even itself, so without a known token service the
// stored token stays at home.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    return isUsableURL(a) && isUsableURL(b) && a.scheme().toLower() == b.scheme().toLower() &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// finishReply fills one of the two, and the readers below rely on that.
struct Outcome {
    std::optional<PublishResult> result;
    std::exception_ptr error;
};

std::string deadlineMessage(std::chrono::milliseconds deadline) {
    // 1500 ms reads "1500 ms", while 30000 ms reads "30 seconds".
    auto ms = deadline.count();
    return "the publish service did not answer within " +
           (ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " seconds");
}

Outcome finishReply(QNetworkReply& reply, const QUrl& endpoint,
                    std::optional<std::chrono::milliseconds> pastDeadline) {
    int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply is closed, and reading from it would only raise a device warning.
    QByteArray data = reply.isOpen() ? reply.readAll() : QByteArray();
    try {
        // Both kinds of abort also leave a general "canceled" error on the reply, so the precise
        // reasons are tested before it.
        if (replyWasTooLarge(reply)) throw PublishTransportError(kServiceReplyTooLarge);
        if (pastDeadline) throw PublishTransportError(deadlineMessage(*pastDeadline));
        // Qt also reports an error for statuses such as 404. Those have a status and go on to
        // parseResponse, which keeps the service's own explanation.
        if (status == 0 && reply.error() != QNetworkReply::NoError)
            throw PublishTransportError(reply.errorString().toStdString());
        return {PublishService::parseResponse(data, status, endpoint), nullptr};
    } catch (...) {
        // The exception is stored because this runs inside a Qt slot, and exceptions must not pass
        // through signal delivery.
        return {std::nullopt, std::current_exception()};
    }
}

using OutcomeHandler = std::function<void(Outcome)>;

QNetworkReply* send(QNetworkAccessManager& network, const std::string& body, const QUrl& endpoint,
                    const std::optional<std::string>& token, std::chrono::milliseconds deadline,
                    OutcomeHandler done) {
    // May throw; nothing has been posted by then and done is not called.
    QNetworkRequest request = PublishService::makeRequest(endpoint, token);
    QNetworkReply* reply = network.post(request, QByteArray::fromStdString(body));
    capReplyBody(reply);
    // The transfer time-out only times silence; a reply that keeps dripping ends here.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        // Set before abort(), which emits finished at once; the handler below reads the mark to
        // tell the deadline from a caller's cancellation.
        reply->setProperty("tarloPastDeadline", true);
        reply->abort();
    });
    timer->start(deadline);
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, endpoint, deadline, done = std::move(done)] {
            // Deferred, because the reply is still emitting its signal and is read below.
            reply->deleteLater();
            bool pastDeadline = reply->property("tarloPastDeadline").toBool();
            // An abort by the caller is a cancellation: nobody waits for its outcome.
            if (reply->error() == QNetworkReply::OperationCanceledError && !pastDeadline &&
                !replyWasTooLarge(*reply))
                return;
            done(finishReply(*reply, endpoint, pastDeadline ? std::optional(deadline) : std::nullopt));
        });
    return reply;
}

} // namespace

PublishError::PublishError(int code, const std::string& text)
    : std::runtime_error(httpMessage(code, text)), kind(Kind::http), status(code), body(text) {}

PublishError::PublishError()
    : std::runtime_error("the publish service returned an unexpected response"), kind(Kind::badResponse) {}

namespace PublishService {

QUrl endpoint() {
    // The variable's URL is used whole, with its own path. If it is unusable, the chosen service
    // is used instead, whose path is replaced.
    if (qEnvironmentVariableIsSet("TARLO_PUBLISH_ENDPOINT")) {
        QUrl url(qEnvironmentVariable("TARLO_PUBLISH_ENDPOINT"), QUrl::StrictMode);
        if (isUsableURL(url)) return url;
    }
    QUrl chosen = chosenServiceURL();
    // The empty URL makes makeRequest throw the message on how to set a service.
    if (!isUsableURL(chosen)) return {};
    chosen.setPath("/api/publish");
    return chosen;
}

std::optional<std::string> resolveToken(const std::optional<std::string>& explicitToken, const QUrl& endpoint,
                                        const TokenLoader& loadStored) {
    // An explicit token comes first, then the environment's, then the stored one; empty ones are
    // passed over. The origin check below binds the stored token alone.
    if (explicitToken && !explicitToken->empty()) return explicitToken;
    QByteArray env = qgetenv("TARLO_PUBLISH_TOKEN");
    if (!env.isEmpty()) return env.toStdString();
    // The account's token proves who we are to the service that issued it only.
    if (!sameOrigin(tokenServiceURL(), endpoint)) return std::nullopt;
    return loadStored ? loadStored() : std::nullopt;
}

std::optional<std::string> resolveToken(const std::optional<std::string>& explicitToken,
                                        const QUrl& endpoint) {
    return resolveToken(explicitToken, endpoint, &loadPublishToken);
}

std::string slugify(std::string_view title) {
    std::string lower = lowercased(title);
    std::string slug;
    bool pending = false;
    for (std::string_view character : graphemes(lower)) {
        // Only single-byte letters and digits are kept, so "Café au lait" becomes "caf-au-lait".
        // The cast matters because isalnum is undefined for negative values.
        bool kept = character.size() == 1 && std::isalnum(static_cast<unsigned char>(character[0]));
        if (!kept) {
            pending = true;
            continue;
        }
        // The hyphen is written when the next kept character arrives, so a run of others gives one
        // hyphen and none stands at either end: "Hello, World!" becomes "hello-world".
        if (pending && !slug.empty()) slug += '-';
        pending = false;
        slug += character;
    }
    return slug.empty() ? "untitled" : slug;
}

std::string documentTitle(const DocInput& doc) {
    if (doc.title) {
        std::string trimmed = trimWithLineBreaks(*doc.title);
        if (!trimmed.empty()) return trimmed;
    }
    // The longer suffix is tested first, so "a/notes.tarlo.md" gives "a/notes", not
    // "a/notes.tarlo". Folders in the path stay in the title; 9 and 3 are the suffix lengths.
    if (endsWithFolded(doc.relPath, ".tarlo.md")) return doc.relPath.substr(0, doc.relPath.size() - 9);
    if (endsWithFolded(doc.relPath, ".md")) return doc.relPath.substr(0, doc.relPath.size() - 3);
    return doc.relPath;
}

Json makeFile(const DocInput& doc, int order, std::set<std::string>& usedSlugs) {
    std::string title = documentTitle(doc);
    std::string base = slugify(title);
    std::string slug = base;
    // usedSlugs is shared by the whole payload, so two documents titled "Notes" get "notes" and
    // "notes-2".
    for (int n = 2; usedSlugs.count(slug); ++n) slug = base + "-" + std::to_string(n);
    usedSlugs.insert(slug);
    CachingTextMeasurer measurer(fontMeasurer());
    TarloExportDocument exported =
        TarloExportDocument::make(doc.source, LayoutConfig::defaults(), std::nullopt, measurer);
    Json file;
    file["relPath"] = doc.relPath;
    file["slug"] = slug;
    file["title"] = title;
    file["order"] = order;
    file["kind"] = endsWithFolded(doc.relPath, ".tarlo.md") ? "tarlo" : "markdown";
    file["source"] = doc.source;
    file["json"] = Json(exported);
    return file;
}

std::string encodeWorkspacePayload(const std::string& slug, const std::string& title,
                                   const std::vector<DocInput>& docs,
                                   const std::optional<WorkspaceMeta>& meta, bool isPublic) {
    Json book;
    book["slug"] = slug;
    book["title"] = title;
    book["visibility"] = isPublic ? "public" : "private";
    if (meta && meta->repo) {
        Json repo;
        repo["url"] = meta->repo->url;
        repo["branch"] = meta->repo->branch;
        if (meta->repo->subpath) repo["subpath"] = *meta->repo->subpath;
        book["repo"] = std::move(repo);
    }
    if (meta && meta->themeConfig) book["themeConfig"] = *meta->themeConfig;
    // Made an array from the start, so an empty docs list still writes an array.
    Json files = Json::array();
    std::set<std::string> used;
    // The position in docs becomes each file's order, so the caller's sorting decides the
    // published sequence.
    for (size_t i = 0; i < docs.size(); ++i) files.push_back(makeFile(docs[i], static_cast<int>(i), used));
    Json root;
    root["book"] = std::move(book);
    root["files"] = std::move(files);
    // Sorted keys make the text independent of the order in which the fields are set above.
    return writeJson(root, {.sortedKeys = true});
}

QNetworkRequest makeRequest(const QUrl& endpoint, const std::optional<std::string>& token) {
    if (!isUsableURL(endpoint)) throw PublishTransportError(kNoPublishService);
    std::optional<std::string> resolved = resolveToken(token, endpoint);
    // Without a token, plain http to another machine is not refused here.
    if (resolved && !isSafeForSecrets(endpoint))
        throw PublishTransportError("refusing to send the publish token over plain http to " +
                                    endpoint.host().toStdString());
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (resolved)
        request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(*resolved));
    // A redirect elsewhere would carry the token to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // This limit is fixed at kDeadline; a different deadline given to send() is enforced by its
    // own timer.
    request.setTransferTimeout(static_cast<int>(kDeadline.count()));
    return request;
}

PublishResult parseResponse(const QByteArray& data, int status, const QUrl& endpoint) {
    const QString where = endpoint.toString();
    // finishReply throws for a status of 0 with a network error, so from there this means a reply
    // that ended without error yet had no HTTP status.
    if (status == 0) {
        qCCritical(publishLog, "publish: non-HTTP response from %s", qUtf8Printable(where));
        throw PublishError();
    }
    if (status < 200 || status > 299) {
        qCCritical(publishLog, "publish failed: HTTP %d from %s", status, qUtf8Printable(where));
        std::string body = data.toStdString();
        // A body that is not valid UTF-8 is dropped, and the message then names just the status.
        throw PublishError(status, isValidUtf8(body) ? body : std::string());
    }
    // Logs and returns the error; the throw stays at the call sites.
    auto malformed = [&] {
        qCCritical(publishLog, "publish: malformed response body from %s", qUtf8Printable(where));
        return PublishError();
    };
    QJsonParseError parseError;
    QJsonDocument json = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isObject()) throw malformed();
    QJsonObject object = json.object();
    if (!object.value("url").isString()) throw malformed();
    QString text = object.value("url").toString();
    QUrl url(text, QUrl::StrictMode);
    // An empty text passes and ends up as the service's root, with the path "/".
    if (!text.isEmpty() && !url.isValid()) throw malformed();
    if (!url.scheme().isEmpty()) {
        // Only web links: the link is printed, copied and opened in a browser.
        if (!isHttpScheme(url) || url.host().isEmpty()) throw malformed();
    } else {
        // A link without a scheme is taken as a path on the endpoint's site: "w/abc" in a reply
        // from "/api/publish" becomes "/w/abc" on the same host.
        url = endpoint.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemovePath);
        url.setPath(text.startsWith('/') ? text : "/" + text);
        if (!url.isValid()) throw malformed();
    }
    PublishResult result;
    result.url = url;
    // bookId wins over id. Fields that are missing or of another type keep the defaults of
    // PublishResult.
    if (object.value("bookId").isString())
        result.id = object.value("bookId").toString().toStdString();
    else if (object.value("id").isString())
        result.id = object.value("id").toString().toStdString();
    if (object.value("visibility").isString())
        result.visibility = object.value("visibility").toString().toStdString();
    if (object.value("hasShareCode").isBool()) result.hasShareCode = object.value("hasShareCode").toBool();
    return result;
}

std::optional<QUrl> libraryURL(const QUrl& endpoint, const std::string& workspaceID) {
    if (workspaceID.empty() || !isUsableURL(endpoint)) return std::nullopt;
    QUrl url =
        endpoint.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    url.setPath("/library");
    QUrlQuery query;
    query.addQueryItem("ws", QString::fromStdString(workspaceID));
    url.setQuery(query);
    return url;
}

QNetworkReply* publish(QNetworkAccessManager& network, const std::string& body, const QUrl& endpoint,
                       const std::optional<std::string>& token, Completion done,
                       std::chrono::milliseconds deadline) {
    // After a caller's abort of the returned reply, done is not called at all.
    return send(network, body, endpoint, token, deadline, [done = std::move(done)](Outcome outcome) {
        if (outcome.result) return done(std::move(outcome.result), {});
        try {
            std::rethrow_exception(outcome.error);
        } catch (const std::exception& e) {
            done(std::nullopt, e.what());
        }
    });
}

PublishResult publishSync(const std::string& body, const QUrl& endpoint,
                          const std::optional<std::string>& token, std::chrono::milliseconds deadline) {
    QNetworkAccessManager network;
    QEventLoop loop;
    Outcome outcome;
    bool finished = false;
    send(network, body, endpoint, token, deadline, [&](Outcome o) {
        outcome = std::move(o);
        finished = true;
        loop.quit();
    });
    // Skipped if the outcome is already there, since a quit() sent before exec() would be lost and
    // the loop would wait on.
    if (!finished) loop.exec();
    if (outcome.error) {
        try {
            // Only transport errors are logged here, because parseResponse has already logged
            // those it throws; both kinds reach the caller.
            std::rethrow_exception(outcome.error);
        } catch (const PublishTransportError& e) {
            qCCritical(publishLog, "publish (sync) failed: %s", e.what());
            throw;
        }
    }
    return *outcome.result;
}

std::optional<RepoMeta> repoMeta(const std::string& folder) {
    // A folder without an origin remote gives no repository, and the payload then has no repo
    // field.
    std::optional<std::string> url = runGit({"config", "--get", "remote.origin.url"}, folder);
    if (!url) return std::nullopt;
    // A remote URL may carry a password; the published page must not.
    QUrl parsed(QString::fromStdString(*url), QUrl::StrictMode);
    if (parsed.isValid() && isHttpScheme(parsed) && !parsed.userInfo().isEmpty())
        url = parsed.adjusted(QUrl::RemoveUserInfo).toString().toStdString();
    RepoMeta meta;
    meta.url = *url;
    // A detached checkout gives the text "HEAD"; "main" stands in when git gives no answer. The
    // subpath stays unset and is then left out of the payload.
    meta.branch = runGit({"rev-parse", "--abbrev-ref", "HEAD"}, folder).value_or("main");
    return meta;
}

} // namespace PublishService

} // namespace tarlo
