#include "app/document/DocumentBuffer.h"

#include "app/devtools/PerfLog.h"
#include "app/document/CanvasEditDispatch.h"
#include "app/document/CanvasEditStep.h"
#include "app/document/DiagramIdentity.h"
#include "app/document/DocumentIndex.h"
#include "app/document/DocumentWriteChain.h"
#include "app/document/RecoveryCopy.h"
#include "app/document/TextMerge.h"
#include "app/document/TypingStep.h"
#include "app/document/UntouchedLines.h"
#include "app/workspace/FileWatcher.h"
#include "engine/export/Linter.h"
#include "engine/io/FileIO.h"
#include "engine/parse/IncrementalParser.h"
#include "engine/text/Text.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUndoStack>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace tarlo {

namespace {

constexpr int parseDelayMs = 30;
// Steady typing without a pause is still written this often.
constexpr qint64 maxAutosaveWaitMs = 1500;
constexpr int truncationDelayMs = 200;
constexpr int leasedRetryMs = 100;
int autosaveDelayMs = DocumentBuffer::defaultAutosaveDelayMs;
uintmax_t backgroundLoadBytes = DocumentBuffer::defaultBackgroundLoadBytes;
constexpr size_t maxEditorMessages = 25;

const QString autosaveReason = QStringLiteral("Autosave");

std::vector<QPointer<DocumentBuffer>>& liveBuffers() {
    static std::vector<QPointer<DocumentBuffer>> buffers;
    return buffers;
}

QString fileNameOf(const std::string& path) {
    return QString::fromStdString(path.substr(path.find_last_of('/') + 1));
}

// What was being saved, as the user knows it: their typing, or the named change they made.
QString savedWork(const QString& reason) {
    return reason == autosaveReason ? QStringLiteral("your typing") : QStringLiteral("your “%1”").arg(reason);
}

// who: the program that changed the file, when known.
QString conflictMessage(const QString& fileName, const QString& reason, const QString& why = {},
                        const std::optional<QString>& who = std::nullopt) {
    QString changed =
        who ? QStringLiteral("changed by %1").arg(*who) : QStringLiteral("changed outside Tarlo");
    if (!why.isEmpty()) changed += QStringLiteral(" (%1)").arg(why);
    return QStringLiteral("%1 %2 while %3 was being saved — the other program's text was kept and yours "
                          "wasn't written.")
        .arg(fileName, changed, savedWork(reason));
}

QString failureMessage(const QString& fileName, const QString& reason, const QString& error) {
    return QStringLiteral("Couldn't save %1 to %2: %3").arg(savedWork(reason), fileName, error);
}

std::optional<QString> outcomeMessage(const DocumentWrite& write, const DocumentWriteOutcome& outcome) {
    switch (outcome.kind) {
    case DocumentWriteOutcome::wrote: return std::nullopt;
    case DocumentWriteOutcome::conflict:
        return conflictMessage(fileNameOf(write.path), write.reason, outcome.error);
    case DocumentWriteOutcome::missing:
        return QStringLiteral("%1 was not there when %2 was to be saved, so nothing was written.")
            .arg(fileNameOf(write.path), savedWork(write.reason));
    case DocumentWriteOutcome::failed:
        return failureMessage(fileNameOf(write.path), write.reason, outcome.error);
    }
    return std::nullopt;
}

bool hasLoneCarriageReturn(std::string_view text) {
    for (size_t i = text.find('\r'); i != std::string_view::npos; i = text.find('\r', i + 1))
        if (i + 1 == text.size() || text[i + 1] != '\n') return true;
    return false;
}

// What every reader of the text sees: a lone carriage return ends a line. The buffer itself
// keeps the bytes as the file has them.
std::string readable(const std::string& text) {
    return hasLoneCarriageReturn(text) ? withLoneCarriageReturnsAsLineFeeds(text) : text;
}

TarloDocument parseSource(IncrementalParser& parser, const std::string& text) {
    return hasLoneCarriageReturn(text) ? parser.parse(withLoneCarriageReturnsAsLineFeeds(text))
                                       : parser.parse(text);
}

// The document's prose points into the one shared text rather than copying it.
TarloDocument parseSource(IncrementalParser& parser, const SharedText& text) {
    if (!text.shared() || hasLoneCarriageReturn(text.str())) return parseSource(parser, text.str());
    return parser.parse(text.shared());
}

// A line this long may hold a whole diagram, whose reading is not a moment's work.
constexpr size_t longLineBytes = 16 * 1024;

// Whether reading the text could hold the window: a long file, or one with a long line.
bool readsSlowly(std::string_view text) {
    if (text.size() >= backgroundLoadBytes) return true;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end - start > longLineBytes) return true;
        start = end + 1;
    }
    return false;
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
}

// Lint findings placed in the pane: info dropped but for lines read and not drawn, which are
// notes; at most 25 errors and warnings and 25 notes, lines and columns clamped into the text
// (columns in UTF-16 units, as the editor counts them).
std::vector<EditorMessage> editorMessagesFor(const std::string& text,
                                             const std::vector<LintDiagnostic>& findings) {
    std::vector<std::string_view> lines = split(std::string_view(text), '\n', /*dropEmpty=*/false);
    int64_t lineCount = int64_t(lines.size());
    std::vector<EditorMessage> messages;
    size_t notes = 0;
    for (const LintDiagnostic& finding : findings) {
        const bool note = finding.severity == LintDiagnostic::Severity::info;
        if (note && finding.rule != "not-drawn") continue;
        if ((note ? notes : messages.size() - notes) == maxEditorMessages) continue;
        notes += note;
        EditorMessage message;
        message.line = lineCount < 2 ? 0 : std::min(std::max<int64_t>(finding.line, 1), lineCount) - 1;
        int64_t length = message.line < lineCount
                             ? QString::fromUtf8(lines[size_t(message.line)].data(),
                                                 qsizetype(lines[size_t(message.line)].size()))
                                   .size()
                             : 0;
        message.column = std::min(std::max<int64_t>(finding.column, 1), length + 1) - 1;
        message.category = note ? EditorMessage::Category::note
                           : finding.severity == LintDiagnostic::Severity::error
                               ? EditorMessage::Category::error
                               : EditorMessage::Category::warning;
        message.summary = QString::fromStdString(finding.message);
        message.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        messages.push_back(std::move(message));
    }
    return messages;
}

} // namespace

DocumentWriteReports& DocumentWriteReports::instance() {
    static DocumentWriteReports* reports = new DocumentWriteReports;
    return *reports;
}

DocumentBuffer::DocumentBuffer(std::string path, QObject* parent)
    : QObject(parent), path_(std::move(path)), canvasParser_(std::make_unique<IncrementalParser>()),
      typingParser_(std::make_shared<IncrementalParser>()), parsePool_(std::make_unique<QThreadPool>()),
      writeChain_(new DocumentWriteChain) {
    parsePool_->setMaxThreadCount(1);
    for (QTimer* timer : {&parseTimer_, &truncationTimer_, &settleTimer_, &quietTimer_, &leasedTimer_})
        timer->setSingleShot(true);
    parseTimer_.setInterval(parseDelayMs);
    leasedTimer_.setInterval(leasedRetryMs);
    truncationTimer_.setInterval(truncationDelayMs);
    settleTimer_.setInterval(autosaveDelayMs);
    connect(&parseTimer_, &QTimer::timeout, this, [this] { startBackgroundParse(SharedText(parseText_)); });
    connect(&settleTimer_, &QTimer::timeout, this, &DocumentBuffer::settle);
    connect(&quietTimer_, &QTimer::timeout, this, [this] { reloadFromDisk(paneOpen()); });
    connect(&leasedTimer_, &QTimer::timeout, this, [this] { reloadFromDisk(paneOpen()); });
    connect(&truncationTimer_, &QTimer::timeout, this, [this] {
        if (msUntilWritten() > 0) return reloadFromDisk(truncationEditorOpen_);
        std::optional<std::string> text = readDisk();
        if (!text || !text->empty()) return;
        if (documentGeneration_ != truncationGeneration_ || diskText_.empty()) return;
        applyDiskText(SharedText(std::move(*text)), truncationEditorOpen_);
    });
    writeChain_->setOnDrained([this] { chainDrained(); });
    writeChain_->setOnBusy([this](const std::optional<QString>& writer) { fileBusy(writer); });

    auto& live = liveBuffers();
    std::erase_if(live, [](const QPointer<DocumentBuffer>& b) { return b.isNull(); });
    live.emplace_back(this);
}

DocumentBuffer::~DocumentBuffer() {
    // Typing still waiting is written, not lost; its outcome reaches DocumentWriteReports.
    flushPendingAutosave();
    watcher_.reset();
    // A parse in flight posts its result to this object: let it finish before the object goes,
    // so the posted call is discarded with it.
    parsePool_->clear();
    parsePool_->waitForDone();
    // The chain outlives this object while a write runs: its reports must not reach it.
    *copyLeftBehind_ = busyCopy_;
    writeChain_->setOnBusy(nullptr);
    writeChain_->release();
}

void DocumentBuffer::setEditorText(std::string text) {
    if (text == editorText_) return;
    editorText_ = std::move(text);
    emit editorTextChanged();
}

bool DocumentBuffer::writesPending() const {
    return state_ == WriteState::typing || settleTimer_.isActive() || writeChain_->busy();
}

std::optional<std::string> DocumentBuffer::pendingAutosaveText() const {
    if (state_ == WriteState::typing) return unwritten_.text;
    bool waits = state_ == WriteState::held || state_ == WriteState::waitingForFile;
    return waits && settleTimer_.isActive() ? std::optional(unwritten_.text) : std::nullopt;
}

std::optional<std::string> DocumentBuffer::unwrittenText() const {
    switch (state_) {
    case WriteState::held:
    case WriteState::waitingForFile:
    case WriteState::writeFailed: return unwritten_.text;
    default: return std::nullopt;
    }
}

std::optional<QString> DocumentBuffer::heldCopy() const {
    return state_ == WriteState::held ? unwritten_.copy : std::nullopt;
}

// The one place the state changes. Clean carries no text; the base and the copy of a hold go
// with it (the copy stays on disk, named when it was made).
void DocumentBuffer::enter(WriteState next) {
    WriteState was = std::exchange(state_, next);
    if (next == WriteState::clean) unwritten_ = {};
    if (next != WriteState::held) unwritten_.base.clear();
    if (was == WriteState::held && next != WriteState::held) unwritten_.copy.reset();
    if (was == next) return;
    auto shown = [](WriteState s) { return s == WriteState::held || s == WriteState::waitingForFile; };
    if (was == WriteState::waitingForFile && writeFailureMessage_ &&
        writeFailureMessage_->contains(QStringLiteral(" was not there ")))
        setWriteFailureMessage(std::nullopt);
    if (shown(was) || shown(next)) emit holdChanged();
}

std::optional<std::string> DocumentBuffer::readDisk() const {
    try {
        return readDocumentBytes(path_);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

void DocumentBuffer::publish(TarloDocument document, SharedText text,
                             std::shared_ptr<const DocumentIndex> index) {
    publishedText_ = std::move(text);
    index_ = index ? std::move(index) : DocumentIndex::of(document);
    document_ = std::make_shared<const TarloDocument>(std::move(document));
    ++documentGeneration_;
    emit documentChanged();
}

void DocumentBuffer::publishParsed(SharedText text) {
    publish(reusingUnchangedDiagrams(parseSource(*canvasParser_, text), document_.get()), text);
}

void DocumentBuffer::load() {
    if (loading_) return;
    std::error_code ec;
    if (uintmax_t size = std::filesystem::file_size(path_, ec); !ec && size >= backgroundLoadBytes)
        return loadInBackground();
    SharedText text;
    try {
        text = SharedText(readDocumentBytes(path_));
    } catch (const FileError& e) {
        return loadFailed(QString::fromUtf8(e.what()), e.error);
    }
    // A text whose reading could hold the window is read again where layout runs.
    if (readsSlowly(text.str())) return loadInBackground();
    TarloDocument document = parseSource(*canvasParser_, text);
    loaded(std::move(text), std::move(document), nullptr);
}

// A long file holds the window for as long as reading and parsing it take: both happen on the
// parse thread, and the views wait with no document, as for one not yet read.
void DocumentBuffer::loadInBackground() {
    loading_ = true;
    // The destructor waits for this task, so this object is alive while it posts.
    parsePool_->start([this, parser = typingParser_, path = path_] {
        SharedText text;
        try {
            text = SharedText(readDocumentBytes(path));
        } catch (const FileError& e) {
            QMetaObject::invokeMethod(
                this,
                [this, why = QString::fromUtf8(e.what()), error = e.error] {
                    loading_ = false;
                    loadFailed(why, error);
                    readAgainAfterLoad();
                },
                Qt::QueuedConnection);
            return;
        }
        PerfLog::Interval interval = PerfLog::begin("parse");
        TarloDocument document = parseSource(*parser, text);
        std::shared_ptr<const DocumentIndex> index = DocumentIndex::of(document);
        PerfLog::end(interval);
        QMetaObject::invokeMethod(
            this,
            [this, text = std::move(text), document = std::move(document),
             index = std::move(index)]() mutable {
                loading_ = false;
                loaded(std::move(text), std::move(document), std::move(index));
                readAgainAfterLoad();
            },
            Qt::QueuedConnection);
    });
}

void DocumentBuffer::loadFailed(const QString& why, int error) {
    setLoadError(why);
    readAgainIfLeased(error);
}

// A change noticed while the file was being read may have come after the read.
void DocumentBuffer::readAgainAfterLoad() {
    if (std::exchange(reloadAfterLoad_, false)) reloadFromDisk(paneOpen());
}

void DocumentBuffer::loaded(SharedText text, TarloDocument document,
                            std::shared_ptr<const DocumentIndex> index) {
    // Opened through a link: the user's own, written through. A link put in its place later is not.
    linkedTo_ = linkTargetOf(path_);
    // The file's text and the text the document was parsed from are one string until they differ.
    diskText_ = text;
    publish(std::move(document), std::move(text), std::move(index));
    setLoadError(std::nullopt);
    // A pane opened while the file could not be read was left empty: typing there would replace
    // the whole file, so it takes the text now.
    if (!editorSeeded_ && paneOpen()) seedEditorFromDisk();
}

void DocumentBuffer::reloadFromDisk(bool editorOpen) {
    if (loading_) {
        reloadAfterLoad_ = true;
        return;
    }
    // Notices during writes may be echoes of an older write: read once the chain is done.
    if (writeChain_->busy() || writeChain_->carrying()) {
        reloadAfterWrites_ = editorOpen;
        return;
    }
    // A file that could not be read before is loaded afresh once it can be.
    if (loadError_) {
        load();
        return;
    }
    // A file another program is still writing is not yet its new text: read it once done.
    if (int wait = msUntilWritten(); wait > 0) {
        if (!quietTimer_.isActive()) quietTimer_.start(wait);
        return;
    }
    std::optional<std::string> text;
    try {
        text = readDocumentBytes(path_);
    } catch (const FileError& e) {
        readAgainIfLeased(e.error);
        return;
    }
    if (text->empty() && !diskText_.empty()) {
        confirmTruncation(editorOpen);
        return;
    }
    truncationTimer_.stop();
    applyDiskText(SharedText(std::move(*text)), editorOpen);
}

// Another program's write is done once the file has been quiet for a while and no program may
// still be writing it: one that truncates and then pauses (`slow-tool > doc`) is not done, however
// long it writes; one that only holds the file open to append is.
int DocumentBuffer::msUntilWritten() {
    constexpr int recheckMs = 250;
    return std::min(DocumentQuiet::msUntilSettled(path_), recheckMs);
}

void DocumentBuffer::chainDrained() {
    if (!reloadAfterWrites_) return;
    bool editorOpen = *reloadAfterWrites_;
    reloadAfterWrites_.reset();
    reloadFromDisk(editorOpen);
}

// An editor that saves by truncating and rewriting shows an empty file for a moment: trust an
// empty read only when it lasts.
void DocumentBuffer::confirmTruncation(bool editorOpen) {
    truncationEditorOpen_ = editorOpen;
    truncationGeneration_ = documentGeneration_;
    truncationTimer_.start();
}

// "Outside change read" and "file back": what the file now holds meets the user's text.
void DocumentBuffer::applyDiskText(const SharedText& text, bool editorOpen) {
    if (state_ == WriteState::held) {
        // The user's lines stay as they are; outside changes elsewhere come into the held text,
        // and the hold ends once the file holds the same.
        std::string mine = mergeKeepingMine(unwritten_.base, unwritten_.text, text);
        unwritten_.base = takingOutsideRuns(unwritten_.base, unwritten_.text, text);
        diskText_ = text;
        if (mine == text) {
            enter(WriteState::clean);
        } else if (mine != unwritten_.text) {
            unwritten_.text = mine;
            if (unwritten_.copy) updateRecoveryCopy(*unwritten_.copy, mine);
        }
        setEditorText(mine);
        // A closed pane's views show the held text, which edits change.
        if (!editorOpen && mine != publishedText_) publishParsed(SharedText(mine));
        return;
    }
    if (editorOpen) {
        if (editorText_ == text || editorText_ == diskText_) {
            // The pane held nothing unsaved: it takes the file's text.
            if (editorText_ != text) noteOutsideChange(diskText_, text);
            diskText_ = text;
            if (state_ == WriteState::waitingForFile) enter(WriteState::clean);
            if (state_ == WriteState::typing) unwritten_.text = text;
            setEditorText(text);
        } else {
            // The pane holds unsaved typing: the outside change is merged with it.
            rebaseOnto(text, true);
        }
        return;
    }
    if ((state_ == WriteState::typing || state_ == WriteState::waitingForFile) &&
        unwritten_.text != diskText_) {
        rebaseOnto(text, false);
        return;
    }
    // Nothing of the user's waits on the file's old text (text of a failed write is in its copy):
    // the views show the file.
    if (state_ == WriteState::waitingForFile) enter(WriteState::clean);
    if (state_ == WriteState::typing) unwritten_.text = text;
    if (text == diskText_) return;
    noteOutsideChange(diskText_, text);
    diskText_ = text;
    if (!readsSlowly(text.str())) return publish(parseSource(*canvasParser_, diskText_), diskText_);
    // A long file's parse would hold the window: it is published from the parse thread, unless
    // something newer is published first.
    ++parseTicket_;
    parseGeneration_ = documentGeneration_;
    startBackgroundParse(diskText_);
}

// The user's text that has not reached the file: the pane's while it is open or holds it, else
// the text that waits, else the newest text handed to a write.
std::string DocumentBuffer::userText(bool editorOpen) const {
    if (state_ == WriteState::held) return unwritten_.text;
    return textUnderEdit(editorOpen);
}

// The file now holds theirs, an outside edit of diskText_: the user's text is carried over onto
// it, or held when the outside edit touched the user's lines.
void DocumentBuffer::rebaseOnto(const SharedText& theirs, bool editorOpen) {
    std::string mine = userText(editorOpen);
    std::optional<std::string> merged = mergeEdits(diskText_, mine, theirs);
    if (!merged) {
        hold(diskText_, mine, theirs, {}, autosaveReason);
        return;
    }
    noteOutsideChange(diskText_, theirs);
    diskText_ = theirs;
    if (*merged == diskText_) {
        // The file holds all of the user's text now.
        settleTimer_.stop();
        if (state_ != WriteState::writeFailed)
            enter(writeChain_->busy() ? WriteState::writing : WriteState::clean);
    }
    if (editorOpen)
        setEditorText(*merged); // the pane shows it and hands it on to autosave and the parse
    else
        publishParsed(SharedText(*merged));
    if (*merged != diskText_) {
        if (state_ == WriteState::waitingForFile) enter(WriteState::typing);
        scheduleAutosave(*merged);
    }
}

void DocumentBuffer::hold(const std::string& base, const std::string& mine, const std::string& theirs,
                          const QString& why, const QString& reason, const QString& note) {
    bool wasHeld = state_ == WriteState::held;
    settleTimer_.stop();
    ++settleTicket_;
    enter(WriteState::held);
    // Already held: the user's text keeps the base it was typed on, and its copy.
    if (!wasHeld) unwritten_.base = base;
    diskText_ = theirs;
    unwritten_.text = mine;
    // A new hold keeps its own copy (the one kept while a write waited, if any).
    std::optional<QString> copy = wasHeld ? unwritten_.copy : std::exchange(busyCopy_, std::nullopt);
    if (!copy || !updateRecoveryCopy(*copy, mine)) copy = keepRecoveryCopy(path_, mine);
    unwritten_.copy = copy;
    // The pane is where the held text stays visible and editable.
    setEditorText(mine);
    editorSeeded_ = true;
    setWriteFailureMessage(conflictMessage(fileNameOf(path_), reason, why, outsideWriter()) + note);
    if (wasHeld) emit holdChanged(); // entering the hold said so already
}

// "Keep Mine": the user's lines replace the outside lines they met; every other outside change,
// also one made since, stays.
void DocumentBuffer::takeHeldText() {
    if (state_ != WriteState::held) return;
    std::optional<std::string> disk = readDisk();
    if (disk) diskText_ = *disk;
    std::string mine = mergeKeepingMine(unwritten_.base, unwritten_.text, diskText_);
    // The outside lines the user's replace are kept aside, as the user's were.
    std::optional<QString> replaced;
    if (mine != diskText_) replaced = keepRecoveryCopy(path_, diskText_, RecoveryKind::replacedFileText);
    // Once the file holds the held text, its copy is no longer named as unsaved.
    std::optional<QString> heldCopy = unwritten_.copy;
    enter(WriteState::clean);
    setEditorText(mine);
    if (replaced)
        setWriteFailureMessage(QStringLiteral("Your lines replaced the lines of %1 they met; the file's text "
                                              "before is kept in %2.")
                                   .arg(fileNameOf(path_), *replaced));
    if (mine == diskText_) {
        if (heldCopy) markRecoveryCopySeen(*heldCopy);
        return;
    }
    SharedText prior = std::exchange(diskText_, SharedText(mine));
    enqueueDiskWrite(mine, prior, autosaveReason);
    if (heldCopy) takenCopy_ = {diskWriteGeneration_, *heldCopy};
    publishParsed(diskText_);
}

// "Use File": the held text stays only in its copy; the pane shows the file's text again.
void DocumentBuffer::discardHeldText() {
    if (state_ != WriteState::held) return;
    // Typing since the last autosave goes into the copy too. The user chose the file knowing the
    // copy is kept: it is not offered again at the next start.
    if (std::optional<QString> copy = copyUnwrittenText()) markRecoveryCopySeen(*copy);
    enter(WriteState::clean);
    if (std::optional<std::string> disk = readDisk()) diskText_ = *disk;
    setEditorText(diskText_);
    publishParsed(diskText_);
}

// The pane closed: held text stays the shown one until taken or discarded; typing that waits
// (for autosave or a missing file) goes on waiting and is what the views show.
void DocumentBuffer::paneClosed() {
    paneShownTo(false);
    if (state_ == WriteState::held) return;
    SharedText shown(textUnderEdit(false));
    if (shown != publishedText_) publishParsed(shown);
}

// A read put off until writes end or an empty file lasts meets the pane as it is when it comes.
void DocumentBuffer::paneShownTo(bool open) {
    if (reloadAfterWrites_) reloadAfterWrites_ = open;
    truncationEditorOpen_ = open;
}

void DocumentBuffer::startWatching(std::function<void()> onChange) {
    watcher_.reset();
    watcher_ = std::make_unique<FileWatcher>(path_, std::move(onChange));
}

// "Pane opened": the pane shows the user's text that waits, else what the file holds.
void DocumentBuffer::seedEditorFromDisk() {
    paneShownTo(true);
    // The file was never read (or is being read): the pane must not replace it with nothing.
    if (loadError_ || loading_) return;
    std::string text;
    if (state_ == WriteState::held || state_ == WriteState::typing || state_ == WriteState::waitingForFile) {
        // Held text, typing still waiting for autosave, text waiting for the file: all newer
        // than the file.
        text = unwritten_.text;
    } else if (writeChain_->busy()) {
        // A write under way: the file is about to hold the text handed to it, not what it holds now.
        text = diskText_;
    } else if (msUntilWritten() > 0) {
        // Another program is still writing the file: its text comes in once it is done.
        text = diskText_;
        reloadFromDisk(true);
    } else if (std::optional<std::string> disk = readDisk()) {
        text = std::move(*disk);
        diskText_ = text;
    } else {
        text = diskText_; // unreadable for a moment: the text last read
    }
    // The pane opens on text no failed write's copy follows (held and waiting text have their
    // own): the next failure keeps its text in a copy of its own, not over that one's.
    if (state_ != WriteState::held && state_ != WriteState::waitingForFile) unwritten_.copy.reset();
    setEditorText(text);
    editorSeeded_ = true;
    // The views show what the pane holds from now on.
    if (text != publishedText_) publishParsed(SharedText(text));
    if (state_ != WriteState::held) scheduleAutosave(text);
}

void DocumentBuffer::editorTextDidChange(const std::string& text) {
    // A file that was never read is never written over from the pane.
    if (loadError_ || loading_) return;
    scheduleAutosave(text);
    parseText_ = text;
    parseGeneration_ = documentGeneration_;
    ++parseTicket_;
    parseTimer_.start();
}

void DocumentBuffer::typeInPane(const std::string& text) {
    if (text == editorText_) return;
    std::string before = editorText_;
    setEditorText(text); // the pane hands every new text on to editorTextDidChange
    if (undoStack_) undoStack_->push(new TypingStep(this, paneOpen_, before, text));
}

void DocumentBuffer::startBackgroundParse(SharedText text) {
    uint64_t ticket = parseTicket_;
    int64_t generation = parseGeneration_;
    ++parsesInFlight_;
    // The document's prose points into the text, and it is the text published. The published
    // document it follows: still the one when its answer is taken, else the answer is dropped.
    parsePool_->start(
        [this, parser = typingParser_, text = std::move(text), previous = document_, ticket, generation] {
            PerfLog::Interval interval = PerfLog::begin("parse");
            TarloDocument document = reusingUnchangedDiagrams(parseSource(*parser, text), previous.get());
            std::shared_ptr<const DocumentIndex> index = DocumentIndex::of(document);
            PerfLog::end(interval);
            // The destructor waits for this task, so this object is alive while it posts.
            QMetaObject::invokeMethod(
                this,
                [this, document = std::move(document), index = std::move(index), text, ticket,
                 generation]() mutable {
                    --parsesInFlight_;
                    if (ticket != parseTicket_ || generation != documentGeneration_)
                        return; // cancelled, or a newer document was published meanwhile
                    publish(std::move(document), text, std::move(index));
                },
                Qt::QueuedConnection);
        });
}

std::string DocumentBuffer::currentSourceText(bool editorOpen) const {
    if (editorOpen && editorSeeded_) return readable(editorText_);
    return readable(readDisk().value_or(editorText_));
}

// "Window closed": waiting text is written now (or kept by its outcome), timers end.
void DocumentBuffer::stop() {
    watcher_.reset();
    flushPendingAutosave();
    ++settleTicket_;
    parseTimer_.stop();
    ++parseTicket_;
    truncationTimer_.stop();
    quietTimer_.stop();
    leasedTimer_.stop();
    editorSeeded_ = false;
}

std::optional<QString> DocumentBuffer::keepUnwrittenText(bool quitting) {
    switch (state_) {
    case WriteState::waitingForFile:
        // A write still trying the file keeps the text by its outcome.
        if (!quitting && writesPending()) return std::nullopt;
        [[fallthrough]];
    case WriteState::held:
    case WriteState::writeFailed: return copyUnwrittenText();
    case WriteState::typing:
    case WriteState::writing:
        // The write carries the text, and its outcome keeps it if it fails; a copy of an
        // earlier failure, or the one kept while the write waited, is named at quit.
        if (quitting && busyCopy_) return busyCopy_;
        return quitting ? unwritten_.copy : std::nullopt;
    case WriteState::clean: return std::nullopt;
    }
    return std::nullopt;
}

// The copy of the unwritten text, brought up to date (or made afresh if it cannot be).
std::optional<QString> DocumentBuffer::copyUnwrittenText() {
    if (!unwritten_.copy || !updateRecoveryCopy(*unwritten_.copy, unwritten_.text))
        unwritten_.copy = keepRecoveryCopy(path_, unwritten_.text);
    return unwritten_.copy;
}

// "Typed": the text waits for autosave. Held text and text waiting for the file keep their
// state; their autosave refreshes the copy or tries the file again.
void DocumentBuffer::scheduleAutosave(const std::string& text) {
    if (!settleTimer_.isActive()) pendingSince_.start();
    if (state_ == WriteState::held || state_ == WriteState::waitingForFile) {
        unwritten_.text = text;
    } else if (text != diskText_ || state_ == WriteState::typing) {
        enter(WriteState::typing);
        unwritten_.text = text;
    } // else nothing waits: the autosave only refreshes the diagnostics
    ++settleTicket_;
    // Each pause restarts the wait, but steady typing is written at least every so often.
    qint64 left = std::max<qint64>(0, maxAutosaveWaitMs - pendingSince_.elapsed());
    settleTimer_.start(int(std::min<qint64>(autosaveDelayMs, left)));
}

// "Autosave due".
void DocumentBuffer::settle() {
    bool waits =
        state_ == WriteState::typing || state_ == WriteState::held || state_ == WriteState::waitingForFile;
    std::string text = waits ? unwritten_.text : editorText_;
    autosaveNow();
    refreshEditorMessages(text, settleTicket_);
}

// The answer to "autosave due" in each state; the write's future, if one was queued.
QFuture<void> DocumentBuffer::autosaveNow() {
    settleTimer_.stop();
    switch (state_) {
    case WriteState::held:
        // Writing now would replace the outside change the user was told is kept; the copy
        // aside follows the typing instead.
        if (!holdEnds(unwritten_.text) && unwritten_.copy)
            updateRecoveryCopy(*unwritten_.copy, unwritten_.text);
        return {};
    case WriteState::typing:
    case WriteState::waitingForFile:
        if (unwritten_.text != diskText_) {
            std::string text = unwritten_.text;
            SharedText prior = std::exchange(diskText_, SharedText(text));
            return enqueueDiskWrite(text, prior, autosaveReason);
        }
        enter(writeChain_->busy() ? WriteState::writing : WriteState::clean);
        return {};
    case WriteState::clean:
    case WriteState::writing:
    case WriteState::writeFailed: return {};
    }
    return {};
}

void DocumentBuffer::refreshEditorMessages(const std::string& text, uint64_t settleTicket) {
    QPointer<DocumentBuffer> self(this);
    std::string folder = folderOf(path_);
    QThreadPool::globalInstance()->start([self, text, folder, settleTicket] {
        std::vector<EditorMessage> messages =
            editorMessagesFor(text, Linter::lint(readable(text), folder, Linter::fileExists));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, messages = std::move(messages), settleTicket]() mutable {
                if (!self || self->settleTicket_ != settleTicket)
                    return; // the buffer is gone, or newer typing or stop() cancelled this
                self->setEditorMessages(std::move(messages));
            },
            Qt::QueuedConnection);
    });
}

// At close and quit: what waits is written (or its copy brought up to date) at once.
QFuture<void> DocumentBuffer::flushPendingAutosave() {
    return autosaveNow();
}

QFuture<void> DocumentBuffer::enqueueDiskWrite(const std::string& text, const std::string& expected,
                                               const QString& reason) {
    // The write carries the user's text, except where a hold or a missing file keeps it.
    if (state_ == WriteState::waitingForFile) {
        unwritten_.text = text;
    } else if (state_ != WriteState::held) {
        enter(WriteState::writing);
        unwritten_.text = text;
    }
    // While a write waits for another program, the newest text is in the copy as well.
    if (busyWriter_) keepBusyCopy(text);
    int64_t generation = ++diskWriteGeneration_;
    QPointer<DocumentBuffer> self(this);
    return writeChain_->enqueue(
        DocumentWrite{path_, text, expected, reason, linkedTo_},
        [self, generation, left = copyLeftBehind_](const DocumentWrite& write,
                                                   const DocumentWriteOutcome& outcome) {
            if (self) {
                self->writeFinished(write, outcome, generation);
            } else if (std::optional<QString> message = outcomeMessage(write, outcome)) {
                // The copy kept while the write waited takes its text, rather than a second one.
                QString keptIn;
                if (*left && updateRecoveryCopy(**left, write.text)) keptIn = **left;
                emit DocumentWriteReports::instance().releasedBufferWriteFailed(
                    fileNameOf(write.path), *message, QString::fromStdString(write.text),
                    QString::fromStdString(write.path), keptIn);
            }
        });
}

// "Write landed" and "write failed" (the file changed, was not there, or could not be written).
void DocumentBuffer::writeFinished(const DocumentWrite& write, const DocumentWriteOutcome& outcome,
                                   int64_t generation) {
    bool newest = generation == diskWriteGeneration_;
    // A later write may have superseded the one that carried the taken copy's text.
    if (takenCopy_ && takenCopy_->first <= generation) {
        if (outcome.kind == DocumentWriteOutcome::wrote) markRecoveryCopySeen(takenCopy_->second);
        takenCopy_.reset();
    }
    switch (outcome.kind) {
    case DocumentWriteOutcome::wrote:
        // Newer typing or a hold carries on; else the file holds the user's text once the
        // newest write is in.
        if (state_ != WriteState::held && state_ != WriteState::typing)
            enter(newest ? WriteState::clean : WriteState::writing);
        if (!newest) return; // a newer request builds on this one and merges for itself
        diskText_ = write.text;
        if (std::exchange(failureStanding_, false)) emit writeFailureEnded();
        // An outside change was merged in: the views take it, with any typing since.
        if (outcome.merged) applyDiskText(outcome.written, paneOpen());
        // The copy kept while the write waited is not needed once the file holds the text.
        if (state_ == WriteState::clean && busyCopy_ && !busyWriter_) {
            removeRecoveryCopy(*busyCopy_);
            busyCopy_.reset();
            emit fileBusyChanged();
        }
        return;
    case DocumentWriteOutcome::missing: {
        // Gone for a moment (a rename-replace, a checkout): the user's text waits for the file.
        // The requests queued behind this one all build on its text, which is kept here.
        writeChain_->dropQueued();
        std::string mine = userText(paneOpen());
        diskText_ = write.expected;
        if (state_ != WriteState::held) {
            settleTimer_.stop();
            bool waited = state_ == WriteState::waitingForFile;
            enter(WriteState::waitingForFile);
            unwritten_.text = mine;
            // Kept aside while it waits, as held text is; the copy follows the text.
            if (!waited || !unwritten_.copy || !updateRecoveryCopy(*unwritten_.copy, mine))
                unwritten_.copy = keepRecoveryCopy(path_, mine);
        }
        setWriteFailureMessage(outcomeMessage(write, outcome));
        return;
    }
    case DocumentWriteOutcome::conflict:
        // The outside change touched the lines this text changed: the file keeps it.
        writeChain_->dropQueued();
        hold(write.expected, userText(paneOpen()), outcome.outside, outcome.error, write.reason);
        return;
    case DocumentWriteOutcome::failed: break;
    }
    std::optional<QString> copy = keepFailedText(write.text);
    failureStanding_ = true;
    // The file does not hold this text: the next write must not see a change that never
    // happened, and a closed pane's views show the file.
    if (newest) {
        if (paneOpen() || state_ == WriteState::typing) {
            // The user's text goes on from the text the write expected; an outside change since
            // comes in by its own read and is merged.
            diskText_ = write.expected;
        } else if (std::optional<std::string> disk = readDisk()) {
            if (*disk != diskText_) {
                diskText_ = std::move(*disk);
                publishParsed(diskText_);
            }
        }
    }
    setWriteFailureMessage(outcomeMessage(write, outcome), copy);
}

// A write that did not reach the file leaves its text in a copy at once: a closed pane no longer
// shows it, and the next edit builds on the file. Text the pane still shows builds on the last
// failed text, so its copy follows; else each failure keeps its own.
std::optional<QString> DocumentBuffer::keepFailedText(const std::string& text) {
    if (state_ == WriteState::held) return keepRecoveryCopy(path_, text); // the hold keeps its own
    // The copy kept while the write waited for another program becomes the failure's.
    if (busyCopy_ && updateRecoveryCopy(*busyCopy_, text))
        unwritten_.copy = std::exchange(busyCopy_, std::nullopt);
    else if (!unwritten_.copy || !paneOpen() || !updateRecoveryCopy(*unwritten_.copy, text))
        unwritten_.copy = keepRecoveryCopy(path_, text);
    std::optional<QString> copy = unwritten_.copy;
    if (state_ != WriteState::typing) {
        enter(WriteState::writeFailed);
        unwritten_.text = text;
    }
    return copy;
}

// "File busy": a write waits for another program that writes the file. The user's newest text
// goes into a copy at once and follows later typing, so neither a crash nor a kill while it waits
// loses it; the window says why the typing is not in the file yet.
void DocumentBuffer::fileBusy(const std::optional<QString>& writer) {
    if (writer == busyWriter_) return;
    busyWriter_ = writer;
    if (writer) keepBusyCopy(userText(paneOpen()));
    emit fileBusyChanged();
}

void DocumentBuffer::keepBusyCopy(const std::string& text) {
    if (!busyCopy_ || !updateRecoveryCopy(*busyCopy_, text)) busyCopy_ = keepRecoveryCopy(path_, text);
}

void DocumentBuffer::setAutosaveDelay(int ms) {
    autosaveDelayMs = ms;
}

void DocumentBuffer::setBackgroundLoadBytes(uintmax_t bytes) {
    backgroundLoadBytes = bytes;
}

QFuture<void> DocumentBuffer::flushWrites() {
    QFuture<void> write = flushPendingAutosave();
    // Without waiting typing, the last write already queued is the one to wait for.
    if (!write.isValid() && writeChain_->busy()) write = writeChain_->last();
    return write;
}

std::vector<QFuture<void>> DocumentBuffer::flushAllPendingWrites() {
    std::vector<QFuture<void>> writes;
    for (const QPointer<DocumentBuffer>& buffer : liveBuffers()) {
        if (!buffer) continue;
        if (QFuture<void> write = buffer->flushWrites(); write.isValid()) writes.push_back(write);
    }
    return writes;
}

const std::string& DocumentBuffer::textUnderEdit(bool paneOpen) const {
    if (paneOpen) return editorText_;
    bool waits =
        state_ == WriteState::typing || state_ == WriteState::waitingForFile || state_ == WriteState::held;
    return waits ? unwritten_.text : diskText_.str();
}

void DocumentBuffer::applyCanvasEdit(const CanvasEdit& edit) {
    if (const auto* batch = std::get_if<canvas_edit::TableCellsEdited>(&edit); batch && batch->edits.empty())
        return;
    if (const auto* prose = std::get_if<canvas_edit::ProseEdited>(&edit); prose && !loadError_) {
        if (!proseEditTarget(*prose, readable(textUnderEdit(paneOpen())))) {
            holdProseEdit(*prose, canvasEditUndoName(edit));
            return;
        }
    }
    applyNamedChange([&edit](const std::string& base) { return rewriteForCanvasEdit(edit, base); },
                     canvasEditUndoName(edit), paneOpen_, undoStack_);
}

// The paragraph the user edited changed in the file meanwhile: the edit is held exactly as pane
// typing that met an outside change is, the file keeping its text.
void DocumentBuffer::holdProseEdit(const canvas_edit::ProseEdited& edit, const QString& reason) {
    const std::string base = state_ == WriteState::held ? unwritten_.text : textUnderEdit(paneOpen());
    std::string mine = keepingUntouchedLines(base, withConflictingProseEdit(edit, readable(base)));
    // The lines the edit replaces may be the user's own, typed after the card showed its text
    // and in no file yet: that text is kept in a copy of its own before the hold takes its place.
    std::optional<QString> before;
    if (base != diskText_ && mergeKeepingMine(diskText_, base, mine) != mine)
        before = keepRecoveryCopy(path_, base);
    hold(diskText_, mine, diskText_, {}, reason,
         before ? QStringLiteral(" Your text from before that edit is kept in %1.").arg(*before) : QString());
}

void DocumentBuffer::resetCanvasPositions(const PaneOpenQuery& paneOpen, const QString& actionName,
                                          QUndoStack* stack) {
    applyNamedChange([](const std::string& base) { return rewriteForCardPositionsReset(base); }, actionName,
                     paneOpen, stack);
}

void DocumentBuffer::applyNamedChange(const Rewrite& rewrite, const QString& name,
                                      const PaneOpenQuery& paneOpen, QUndoStack* stack) {
    if (loadError_) return; // the buffer never read the file: nothing to edit
    bool open = paneOpen && paneOpen();
    const std::string base = textUnderEdit(open);
    std::optional<std::string> rewritten = rewrite(readable(base));
    if (!rewritten) return;
    std::string newText = keepingUntouchedLines(base, *rewritten);
    if (newText == base) return;
    commit(base, newText, open, name, stack, paneOpen);
}

void DocumentBuffer::commit(const std::string& base, const std::string& newText, bool paneOpen,
                            const QString& name, QUndoStack* stack, const PaneOpenQuery& paneOpenQuery) {
    SharedText expected = diskText_;
    // Held text lives in the pane, open or not, and is not written until taken.
    const bool held = state_ == WriteState::held;
    if (paneOpen || held) {
        if (held) unwritten_.text = newText;
        setEditorText(newText);
        if (held && !paneOpen) scheduleAutosave(newText); // its copy follows
    } else {
        if (state_ == WriteState::typing || state_ == WriteState::waitingForFile) {
            // The waiting text was the base: it is folded into this change and its write.
            settleTimer_.stop();
            ++settleTicket_;
        }
        diskText_ = newText;
    }
    publishParsed(paneOpen || held ? SharedText(newText) : diskText_);
    if (stack) stack->push(new CanvasEditStep(this, paneOpenQuery, base, newText, name));
    if (!paneOpen && !held) enqueueDiskWrite(newText, expected, name);
}

// The change from expected to restore is applied to the text as it is now through the three-way
// merge: an outside change (or later typing) elsewhere leaves it to be undone; one that met its
// lines refuses it.
bool DocumentBuffer::replaceText(const std::string& restore, const std::string& expected,
                                 const QString& actionName, const PaneOpenQuery& paneOpen) {
    bool open = paneOpen && paneOpen();
    // Compared with the very text the restore would replace, waiting typing included.
    const std::string base = textUnderEdit(open);
    std::optional<std::string> merged = replaced(restore, expected, base);
    if (!merged) {
        refuseUndo(actionName);
        return false;
    }
    if (*merged != base) commit(base, *merged, open, actionName, nullptr, paneOpen);
    return true;
}

std::optional<std::string> DocumentBuffer::replaced(const std::string& restore, const std::string& expected,
                                                    const std::string& base) const {
    return base == expected ? std::optional<std::string>(restore) : mergeEdits(expected, restore, base);
}

bool DocumentBuffer::replaceWouldChange(const std::string& restore, const std::string& expected,
                                        const PaneOpenQuery& paneOpen) const {
    if (loadError_) return false;
    const std::string& base = textUnderEdit(paneOpen && paneOpen());
    std::optional<std::string> merged = replaced(restore, expected, base);
    return merged && *merged != base;
}

// The program that changed the file: one that holds it open for writing, else one the view names.
std::optional<QString> DocumentBuffer::outsideWriter() const {
    std::optional<QString> by = DocumentQuiet::writerName(path_);
    if (!by && outsideWriter_) by = outsideWriter_();
    return by;
}

// Only the latest few changes are offered.
void DocumentBuffer::noteOutsideChange(const SharedText& before, const SharedText& after) {
    constexpr size_t kept = 8;
    if (before == after) return;
    outsideChanges_.push_back({outsideWriter().value_or(QStringLiteral("another program")), before, after});
    if (outsideChanges_.size() > kept) outsideChanges_.pop_front();
}

bool DocumentBuffer::takeBackOutsideChange() {
    if (outsideChanges_.empty() || loadError_ || state_ == WriteState::held) return false;
    const OutsideChange& change = outsideChanges_.back();
    const bool open = paneOpen();
    const std::string base = textUnderEdit(open);
    std::optional<std::string> merged = replaced(change.before, change.after, base);
    if (!merged) {
        setWriteFailureMessage(
            QStringLiteral("Can't undo the change by %1: %2 was edited since on the lines it "
                           "changed. Nothing was undone.")
                .arg(change.by, fileNameOf(path_)));
        return false;
    }
    QString name = QStringLiteral("Taking Back Change by %1").arg(change.by);
    outsideChanges_.pop_back();
    if (*merged != base) commit(base, *merged, open, name, undoStack_, paneOpen_);
    return true;
}

void DocumentBuffer::refuseUndo(const QString& actionName) {
    setWriteFailureMessage(QStringLiteral("Can't undo “%1”: %2 changed since then. Nothing was undone, so "
                                          "that newer content is safe.")
                               .arg(actionName, fileNameOf(path_)));
}

// The hold on the pane's writes ends once the pane's text and the file agree again.
bool DocumentBuffer::holdEnds(const std::string& text) {
    if (readDisk() != text) return false;
    diskText_ = text;
    enter(WriteState::clean);
    return true;
}

// A save (this app's or another's) leases the file while it swaps it; one that ends without a swap
// changes nothing a watcher sees, so a read it refused is tried again until the lease goes.
void DocumentBuffer::readAgainIfLeased(int error) {
    if (error == EWOULDBLOCK && !leasedTimer_.isActive()) leasedTimer_.start();
}

void DocumentBuffer::setLoadError(std::optional<QString> error) {
    if (error == loadError_) return;
    loadError_ = std::move(error);
    emit loadErrorChanged();
}

void DocumentBuffer::setWriteFailureMessage(std::optional<QString> message, std::optional<QString> copy) {
    if (message == writeFailureMessage_ && copy == failedTextCopy_) return;
    writeFailureMessage_ = std::move(message);
    failedTextCopy_ = std::move(copy);
    emit writeFailureMessageChanged();
}

void DocumentBuffer::setEditorMessages(std::vector<EditorMessage> messages) {
    if (messages == editorMessages_) return;
    editorMessages_ = std::move(messages);
    emit editorMessagesChanged();
}

} // namespace tarlo
