/*
 * Runs a window's publish from idle through publishing to success or failure, and keeps published
 * workspace links in the settings. start() signs in when needed and passes an Operation to run();
 * the ones sendOperation builds make the body, post it through PublishService and report through
 * finish. Sign-in and network callbacks carry the generation they began with and are dropped when
 * generation_ has moved on. The static functions use no controller state; the remembering ones
 * share two settings dictionaries keyed by workspace key.
 */
#include "app/publish/PublishController.h"

#include "app/publish/AccountStore.h"
#include "app/publish/PublishDocuments.h"
#include "app/theme/TarloTheme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QSettings>

#include <filesystem>

namespace tarlo {

// PublishService.cpp defines this category with Q_LOGGING_CATEGORY; both must stay in the same
// namespace or the program does not link.
Q_DECLARE_LOGGING_CATEGORY(publishLog)

namespace {

constexpr const char* kLinksKey = "tarlo.publishedWorkspaces";
// A workspace can have a link and no entry here, because rememberPublishedWorkspace skips an empty
// id.
constexpr const char* kIDsKey = "tarlo.publishedWorkspaceIDs";

// A stored dictionary counts only when every value is text.
std::optional<QVariantMap> textDictionary(const char* key) {
    QVariant stored = QSettings().value(key);
    // A key that was never written gives an invalid variant, so the first read ends here too.
    if (stored.typeId() != QMetaType::QVariantMap) return std::nullopt;
    QVariantMap map = stored.toMap();
    for (const QVariant& value : map)
        if (value.typeId() != QMetaType::QString) return std::nullopt;
    return map;
}

// Reads the whole dictionary, changes one entry and writes it back. A stored value that fails the
// text check counts as empty, so the write replaces it with a map holding just this entry.
void setEntry(const char* key, const std::string& entry, const QString& value) {
    QVariantMap map = textDictionary(key).value_or(QVariantMap());
    map.insert(QString::fromStdString(entry), value);
    QSettings().setValue(key, map);
}

// Sends a body made on demand; a failure to make it is reported like a failed send.
PublishController::Operation sendOperation(QNetworkAccessManager& network,
                                           std::function<std::string(std::string& error)> makeBody,
                                           std::function<void(const PublishResult&)> remember) {
    // The operation may run much later, after a sign-in, so the manager is watched rather than
    // held by reference.
    QPointer<QNetworkAccessManager> manager(&network);
    return [manager, makeBody = std::move(makeBody),
            remember = std::move(remember)](PublishController::Finish finish) -> std::function<void()> {
        std::string error;
        std::string body;
        try {
            body = makeBody(error);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // makeBody may fail by filling error or by throwing, and both end here. A body error takes
        // precedence over a missing network manager in the message.
        if (!error.empty() || !manager) {
            finish(std::nullopt, error.empty() ? "the network is not available" : error);
            return {};
        }
        QPointer<QNetworkReply> reply;
        // publish() can throw before any reply exists, for example from makeRequest when no usable
        // endpoint is set. It is turned into a finish call so that the phase does not stay at
        // publishing.
        try {
            reply = PublishService::publish(
                *manager, body, PublishService::endpoint(), std::nullopt,
                [finish, remember](std::optional<PublishResult> result, std::string why) {
                    // The link is stored before finish changes the phase, so a listener of
                    // phaseChanged already finds it in the settings.
                    if (result && remember) remember(*result);
                    finish(std::move(result), std::move(why));
                });
        } catch (const std::exception& e) {
            finish(std::nullopt, e.what());
            return {};
        }
        // The reply deletes itself after finishing, hence the QPointer: a late abort does nothing.
        // An abort in time counts as a cancellation in send(), so finish is not called.
        return [reply] {
            if (reply) reply->abort();
        };
    };
}

} // namespace

PublishController::PublishController(QObject* parent) : QObject(parent) {}

PublishController::~PublishController() {
    // A reply for a window that is gone has nobody to tell.
    if (abort_) abort_();
}

// The phase is stored before the signal, so listeners that call phase() read the new one.
void PublishController::setPhase(Phase phase) {
    phase_ = std::move(phase);
    emit phaseChanged();
}

void PublishController::start(AccountStore& account, Operation operation) {
    if (phase_.kind == Phase::Kind::publishing) return;
    // Callbacks of an earlier publish hold a smaller number and no longer match from here on.
    unsigned generation = ++generation_;
    // Set before the sign-in, so waiting for the sign-in also counts as publishing and a second
    // start() is refused.
    setPhase({Phase::Kind::publishing});
    if (account.isSignedIn()) return run(std::move(operation), generation);
    QPointer<PublishController> self(this);
    QPointer<AccountStore> store(&account);
    // The window, the store or the publish may be gone when sign-in ends. For example, start()
    // makes the generation 1, dismiss() makes it 2, and the callback holding 1 returns without
    // sending anything.
    account.signIn([self, store, generation, operation = std::move(operation)]() mutable {
        if (!self || self->generation_ != generation) return;
        // The callback has no argument for the outcome, so the store is asked whether sign-in
        // worked.
        if (!store || !store->isSignedIn())
            return self->setPhase({Phase::Kind::failure, {}, "Sign-in is required to publish."});
        self->run(std::move(operation), generation);
    });
}

void PublishController::run(Operation operation, unsigned generation) {
    QPointer<PublishController> self(this);
    std::function<void()> abort =
        operation([self, generation](std::optional<PublishResult> result, std::string error) {
            if (!self || self->generation_ != generation) return;
            // The operation has ended, so a later dismiss() or the destructor has nothing to
            // abort.
            self->abort_ = nullptr;
            if (!result) {
                qCCritical(publishLog, "publish failed: %s", error.c_str());
                return self->setPhase({Phase::Kind::failure, {}, error});
            }
            // Must agree with statusCardContent, which says "link copied" for the same
            // visibilities. A private link is left off the clipboard.
            if (result->visibility != "private") {
                if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                    clipboard->clear();
                    clipboard->setText(result->url.toString());
                }
            }
            // Comes after the clipboard step, so the card's "link copied" is already true when
            // listeners hear of it.
            self->setPhase({Phase::Kind::success, *result, {}});
        });
    // An operation can call finish before it returns, as when the body cannot be made. The phase
    // is then already failure, or a listener has deleted the controller, and the returned abort
    // must not be kept.
    if (self && generation_ == generation && phase_.kind == Phase::Kind::publishing)
        abort_ = std::move(abort);
}

void PublishController::dismiss() {
    // Raised before the abort, so whatever the abort or a pending sign-in still reports is stale.
    ++generation_;
    // abort_ is emptied before the call, so a nested dismiss() finds nothing to abort. It is also
    // empty during sign-in, which goes on by itself while its callback is ignored.
    if (abort_) std::exchange(abort_, nullptr)();
    setPhase({Phase::Kind::idle});
}

PublishController::Operation PublishController::publishDocument(QNetworkAccessManager& network,
                                                                std::function<DocInput()> provider) {
    // The provider is called when the operation runs, after any sign-in, so it delivers the
    // document as it is then. The book is public, carries no repository or theme, and its link is
    // not remembered.
    return sendOperation(network,
                         [provider = std::move(provider)](std::string&) {
                             DocInput doc = provider();
                             std::string title = PublishService::documentTitle(doc);
                             return PublishService::encodeWorkspacePayload(PublishService::slugify(title),
                                                                           title, {doc}, std::nullopt, true);
                         },
                         {});
}

PublishController::Operation
PublishController::publishWorkspace(QNetworkAccessManager& network,
                                    std::function<WorkspacePublishInput()> provider,
                                    std::string workspaceKey) {
    return sendOperation(
        network,
        [provider = std::move(provider)](std::string& error) -> std::string {
            WorkspacePublishInput input = provider();
            // An empty workspace is stopped before anything is sent; the text in error becomes the
            // failure message.
            if (input.docs.empty()) {
                qCCritical(publishLog, "publish: no documents found in this workspace");
                error = "No documents found in this workspace.";
                return {};
            }
            // The last argument makes the workspace private, unlike a single document.
            return PublishService::encodeWorkspacePayload(PublishService::slugify(input.title), input.title,
                                                          input.docs, input.meta, false);
        },
        [workspaceKey](const PublishResult& result) {
            rememberPublishedWorkspace(result.url, result.id, workspaceKey);
        });
}

std::optional<QUrl> PublishController::publishedWorkspaceURL(const std::string& key) {
    std::optional<QVariantMap> map = textDictionary(kLinksKey);
    if (!map || !map->contains(QString::fromStdString(key))) return std::nullopt;
    // Stored text that does not parse strictly counts as no link.
    QUrl url(map->value(QString::fromStdString(key)).toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    return url;
}

std::optional<std::string> PublishController::publishedWorkspaceID(const std::string& key) {
    std::optional<QVariantMap> map = textDictionary(kIDsKey);
    if (!map || !map->contains(QString::fromStdString(key))) return std::nullopt;
    return map->value(QString::fromStdString(key)).toString().toStdString();
}

void PublishController::rememberPublishedWorkspace(const QUrl& url, const std::string& id,
                                                   const std::string& key) {
    setEntry(kLinksKey, key, url.toString());
    // When the reply brought no id, an id stored earlier under this key stays while the link is
    // replaced.
    if (!id.empty()) setEntry(kIDsKey, key, QString::fromStdString(id));
}

std::string workspaceKey(const std::optional<std::string>& recordID,
                         const std::vector<std::string>& normalizedRoots) {
    // With a record, the key does not depend on the folders. Without one, changing the first root
    // gives another key, and a link stored under the old one is not found.
    if (recordID) return *recordID;
    return normalizedRoots.empty() ? std::string() : normalizedRoots.front();
}

WorkspacePublishInput collectWorkspaceInput(const std::string& title, const std::vector<std::string>& roots,
                                            const std::vector<TarloDocRef>& docs,
                                            const std::vector<TarloDocRef>& looseDocs,
                                            const std::string& shownDocument,
                                            const std::optional<std::string>& shownText) {
    WorkspacePublishInput input;
    input.title = title;
    std::vector<std::string> allowed = roots;
    // A loose document's own folder counts as allowed, so a loose link to a file beside it is sent
    // and one leading elsewhere is skipped.
    for (const TarloDocRef& loose : looseDocs) allowed.push_back(loose.parentDirPath);
    // The shown document's given text replaces its file. Paths are compared as plain text, so
    // shownDocument must be spelled as in the references; without a match or without shownText the
    // file is read.
    ReadDocuments read = readIndexedDocuments(
        publishDocumentIndex(roots, docs, looseDocs), allowed,
        [&](const std::string& path) { return path == shownDocument ? shownText : std::nullopt; });
    for (const std::string& key : read.outsideLinks)
        qCWarning(publishLog, "skipping %s (link outside the folder)", key.c_str());
    input.docs = std::move(read.inputs);
    std::string folder = std::filesystem::path(shownDocument).parent_path().string();
    input.meta.repo = PublishService::repoMeta(folder);
    input.meta.themeConfig = readPaletteConfigEntries(shownDocument);
    return input;
}

} // namespace tarlo
