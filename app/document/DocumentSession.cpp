#include "app/document/DocumentSession.h"

#include "app/comments/CommentStore.h"
#include "app/document/RecoveryCopy.h"
#include "app/theme/PaletteWatch.h"

#include <QUndoStack>

#include <functional>
#include <map>

namespace tarlo {

namespace {

// Comments a failed save could not write go into a recovery copy at once, which follows later
// failed saves and goes once a save works.
std::optional<std::string> keepUnsavedComments(const std::string& sidecar,
                                               const std::optional<std::string>& bytes,
                                               const std::optional<std::string>& copy) {
    static std::map<std::string, size_t> keptHash; // what each copy holds, so a retry rewrites nothing
    if (!bytes) {
        if (copy) {
            removeRecoveryCopy(QString::fromStdString(*copy));
            keptHash.erase(*copy);
        }
        return std::nullopt;
    }
    const size_t hash = std::hash<std::string>{}(*bytes);
    if (auto same = copy ? keptHash.find(*copy) : keptHash.end();
        same != keptHash.end() && same->second == hash)
        return copy;
    std::optional<std::string> kept = copy;
    if (!kept || !updateRecoveryCopy(QString::fromStdString(*kept), *bytes)) {
        std::optional<QString> made = keepRecoveryCopy(sidecar, *bytes, RecoveryKind::comments);
        kept = made ? std::optional(made->toStdString()) : std::nullopt;
    }
    if (kept) keptHash[*kept] = hash;
    return kept;
}

} // namespace

DocumentSession::DocumentSession(std::string path, QObject* parent)
    : QObject(parent), path_(std::move(path)), undoStack_(new QUndoStack(this)),
      buffer_(new DocumentBuffer(path_, this)), palette_(new PaletteWatch(path_, this)),
      comments_(new CommentStore(this)) {
    channel_.send = [this](const CanvasEdit& edit) { buffer_->applyCanvasEdit(edit); };
    CommentStore::setUnsavedKeeper(keepUnsavedComments);
    // Comments an earlier run could not save come back from their copy.
    comments_->load(path_, [](const std::string& sidecar) {
        std::vector<std::string> paths;
        for (const QString& copy : newerRecoveryCopies(sidecar)) paths.push_back(copy.toStdString());
        return paths;
    });
    buffer_->setUndoStack(undoStack_);
    buffer_->setPaneOpenQuery([] { return false; });
    connect(buffer_, &DocumentBuffer::documentChanged, this, &DocumentSession::takeDocument);
    connect(buffer_, &DocumentBuffer::loadErrorChanged, this, &DocumentSession::takeDocument);
    connect(buffer_, &DocumentBuffer::writeFailureMessageChanged, this, [this] {
        if (buffer_->writeFailureMessage()) emit writeFailed();
    });
    connect(palette_, &PaletteWatch::themeChanged, this, &DocumentSession::themeChanged);
}

DocumentSession::~DocumentSession() {
    stop();
    // Comments not yet in their file stay with the document, not with this session.
    CommentStore::release(comments_);
}

void DocumentSession::setPaneOpenQuery(DocumentBuffer::PaneOpenQuery query) {
    buffer_->setPaneOpenQuery(query ? std::move(query) : [] { return false; });
}

void DocumentSession::start() {
    if (started_) return;
    started_ = true;
    uint64_t before = taken_;
    // Watched before it is read: a write landing during the read sends a notice. The pane's state
    // is asked at each notice: an open pane takes the outside text itself.
    buffer_->startWatching([this] { buffer_->reloadFromDisk(buffer_->paneOpen()); });
    buffer_->load();
    // A load that announced its document was taken then; taking it again would show it twice. A
    // long file still being read is shown as one not read yet.
    if (taken_ == before) takeDocument();
}

void DocumentSession::stop() {
    buffer_->stop();
}

std::optional<std::string> DocumentSession::loadError() const {
    if (!buffer_->loadError()) return std::nullopt;
    return buffer_->loadError()->toStdString();
}

void DocumentSession::takeDocument() {
    ++taken_;
    if (buffer_->loadError() || !buffer_->document()) {
        document_.reset();
        index_.reset();
    } else {
        // One parse, shared by the buffer, the views and the comments: none keeps its own copy.
        document_ = buffer_->document();
        index_ = buffer_->index();
        comments_->resolveAnchors(document_);
    }
    emit documentChanged();
}

} // namespace tarlo
