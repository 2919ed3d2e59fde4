#include "app/comments/CommentEditor.h"

#include "app/comments/CommentStore.h"
#include "engine/text/Text.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace tarlo {

namespace {

constexpr double kEditorWidth = 240;
constexpr int kEditorPadding = 12;
constexpr int kEditorSpacing = 8;
constexpr int kFieldMaxLines = 6;

// "#3 · Ann · 2026-12-17 07:05 UTC": what names a comment or reply, and who wrote it when.
std::string byline(const std::string& what, const std::string& author, const std::string& time) {
    std::string line = what;
    if (!author.empty()) line += " \u00B7 " + author;
    // "2026-12-17T07:05:00Z" reads as "2026-12-17 07:05 UTC".
    if (time.size() >= 16) line += " \u00B7 " + time.substr(0, 10) + " " + time.substr(11, 5) + " UTC";
    return line;
}

// Plain text the editor's width, never read as markup.
QLabel* editorLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(int(kEditorWidth));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* captionLabel(const std::string& text, QWidget* parent) {
    auto* label = editorLabel(QString::fromStdString(text), parent);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// What the reader should know before writing (the file is read-only, a save failed, what the
// comment was on is gone), in orange.
QLabel* warningLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = editorLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet("color: #ff9500;");
    label->setObjectName(name);
    return label;
}

// Why a comment that lost what it was placed on lost it.
const char* lostReason(const Comment& comment) {
    if (comment.isAmbiguous()) return " Its block can\u2019t be told from an identical copy";
    if (comment.isDetached()) return " Its block was removed";
    if (comment.placedOn->elementAmbiguous)
        return " What it was placed on can\u2019t be told from another one like it";
    return " What it was placed on was removed";
}

} // namespace

CommentEditor::CommentEditor(CommentStore* store, const Comment& comment, bool orphaned, QWidget* parent)
    : QFrame(parent, Qt::Popup), store_(store), id_(comment.id), field_(new QPlainTextEdit(this)),
      done_(new QPushButton("Done", this)), delete_(new QPushButton("Delete", this)),
      resolve_(new QPushButton(comment.resolved ? "Reopen" : "Resolve", this)),
      replyField_(new QLineEdit(this)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kEditorPadding, kEditorPadding, kEditorPadding, kEditorPadding);
    column->setSpacing(kEditorSpacing);
    // Its id, which people and agents name it by, who wrote it and when.
    auto* header = captionLabel(byline("#" + std::to_string(comment.number), comment.author, comment.time) +
                                    (comment.resolved ? " \u00B7 resolved" : ""),
                                this);
    header->setObjectName("commentHeader");
    column->addWidget(header);
    if (comment.anchor) addQuote(column, comment, orphaned);
    addWarnings(column, comment);

    field_->setPlaceholderText(QString("Comment") + QChar(0x2026));
    field_->setFrameShape(QFrame::NoFrame);
    field_->setFixedWidth(int(kEditorWidth));
    field_->setPlainText(QString::fromStdString(comment.text));
    field_->setTabChangesFocus(true);
    field_->installEventFilter(this);
    column->addWidget(field_);
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        fitField();
        if (store_) store_->setText(field_->toPlainText().toStdString(), id_);
    });
    fitField();

    addReplies(column, comment);
    addButtons(column);
    setFixedWidth(int(kEditorWidth) + 2 * kEditorPadding);
}

// The quoted prose, at most three lines cut at the tail, whether it is still found, and a divider.
void CommentEditor::addQuote(QVBoxLayout* column, const Comment& comment, bool orphaned) {
    QString quote = QString::fromStdString(comment.anchor->quote).simplified();
    QLabel* label = captionLabel({}, this);
    label->setWordWrap(true);
    QFontMetrics metrics(label->font());
    label->setText(metrics.elidedText(QString(u'\u201C') + quote + QString(u'\u201D'), Qt::ElideRight,
                                      int(kEditorWidth) * 3 - metrics.averageCharWidth() * 4));
    column->addWidget(label);
    if (orphaned) {
        QLabel* warning = warningLabel(QString(u'\u26A0') + " Original text changed", "orphanWarning", this);
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        warning->setFont(small);
        column->addWidget(warning);
    }
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
}

void CommentEditor::addWarnings(QVBoxLayout* column, const Comment& comment) {
    if (store_ && store_->readOnlyReason())
        column->addWidget(
            warningLabel(QString::fromStdString(*store_->readOnlyReason()), "readOnlyWarning", this));
    // A save that fails while the editor is open says so at once, and goes when one works.
    QLabel* saveFailure = warningLabel({}, "saveFailureWarning", this);
    column->addWidget(saveFailure);
    auto showSaveFailure = [this, saveFailure] {
        const std::optional<std::string>& failure = store_ ? store_->saveFailure() : std::nullopt;
        saveFailure->setText(failure ? QString::fromStdString(*failure) : QString());
        saveFailure->setVisible(failure.has_value());
        adjustSize();
    };
    showSaveFailure();
    if (store_) connect(store_, &CommentStore::saveFailureChanged, this, showSaveFailure);
    if (comment.isLost())
        column->addWidget(warningLabel(QString(u'\u26A0') + QString::fromUtf8(lostReason(comment)),
                                       "detachedWarning", this));
}

// Replies under the comment, each with who wrote it and when; a new one is added at Return.
void CommentEditor::addReplies(QVBoxLayout* column, const Comment& comment) {
    replies_ = new QVBoxLayout;
    replies_->setSpacing(kEditorSpacing / 2);
    for (const CommentReply& r : comment.replies) addReply(r);
    column->addLayout(replies_);
    // Replies made elsewhere (an agent's, through the file or a command) show as they arrive.
    if (store_) {
        connect(store_, &CommentStore::commentChanged, this, [this](const std::string& id) {
            if (id == id_) followReplies();
        });
        connect(store_, &CommentStore::commentsChanged, this, &CommentEditor::followReplies);
    }
    replyField_->setPlaceholderText(QString("Reply") + QChar(0x2026));
    replyField_->setFixedWidth(int(kEditorWidth));
    replyField_->setObjectName("replyField");
    column->addWidget(replyField_);
    connect(replyField_, &QLineEdit::returnPressed, this, [this] {
        std::string text = replyField_->text().toStdString();
        if (!store_ || isBlankText(text) || !store_->reply(id_, text)) return;
        followReplies();
        replyField_->clear();
    });
}

void CommentEditor::addButtons(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    delete_->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    delete_->setFlat(true);
    delete_->setStyleSheet("color: #ff3b30;");
    done_->setDefault(true);
    row->addWidget(delete_);
    row->addStretch();
    row->addWidget(resolve_);
    row->addWidget(done_);
    column->addLayout(row);
    // Resolving keeps the comment and closes its editor; reopening shows it again.
    connect(resolve_, &QPushButton::clicked, this, [this] {
        if (!store_) return;
        const Comment* c = current();
        bool resolved = c && c->resolved;
        closeQuietly();
        if (store_->focusedID() == id_) store_->setFocusedID(std::nullopt);
        store_->setResolved(id_, !resolved);
    });
    // Done with nothing written discards the comment, as dismissing does: no empty comments.
    connect(done_, &QPushButton::clicked, this, [this] {
        closeQuietly();
        dismissed();
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        closeQuietly();
        if (store_) store_->remove(id_);
    });
}

void CommentEditor::followReplies() {
    const Comment* c = current();
    if (!c || c->replies.size() <= shownReplies_) return;
    while (shownReplies_ < c->replies.size()) addReply(c->replies[shownReplies_]);
    adjustSize();
}

void CommentEditor::addReply(const CommentReply& reply) {
    ++shownReplies_;
    replies_->addWidget(captionLabel(byline("Reply", reply.author, reply.time), this));
    QLabel* text = editorLabel(QString::fromStdString(reply.text), this);
    text->setWordWrap(true);
    text->setObjectName("replyText");
    replies_->addWidget(text);
}

const Comment* CommentEditor::current() const {
    if (!store_) return nullptr;
    for (const Comment& c : store_->comments())
        if (c.id == id_) return &c;
    return nullptr;
}

// From one line up to six, then it scrolls.
void CommentEditor::fitField() {
    QFontMetrics metrics(field_->font());
    int lines = 0;
    for (QTextBlock b = field_->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    field_->setVerticalScrollBarPolicy(lines > kFieldMaxLines ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
    lines = std::clamp(lines, 1, kFieldMaxLines);
    int margins = int(field_->document()->documentMargin() * 2) + field_->contentsMargins().top() +
                  field_->contentsMargins().bottom() + 2;
    field_->setFixedHeight(lines * metrics.lineSpacing() + margins);
}

void CommentEditor::closeQuietly() {
    quiet_ = true;
    hide();
}

bool CommentEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Return submits, as Done does; Shift+Return starts a new line.
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            done_->click();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide(); // the user's dismissal
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CommentEditor::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    shown_.start();
}

// The second click of a double click that placed the comment lands outside its new editor: it is
// not the user dismissing it (which would remove the comment at once).
void CommentEditor::mousePressEvent(QMouseEvent* event) {
    bool outside = !rect().contains(event->position().toPoint());
    if (outside && shown_.isValid() &&
        shown_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

// Replies and longer text grow it downward: it moves up rather than run off the screen.
void CommentEditor::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    QScreen* on = screen();
    if (!isWindow() || !on) return;
    QRect room = on->availableGeometry();
    int top = std::clamp(y(), room.top(), std::max(room.top(), room.bottom() + 1 - frameGeometry().height()));
    if (top != y()) move(x(), top);
}

void CommentEditor::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (!quiet_) dismissed();
}

// The user closed the editor (or chose Done): its focus goes, and a comment still without text
// goes with it, unless others replied under it (their replies are no empty comment).
void CommentEditor::dismissed() {
    if (dismissedOnce_ || !store_) return;
    dismissedOnce_ = true;
    const Comment* c = current();
    // Removed before its focus goes, so that a new comment left empty is never written.
    if (!c || (isBlankText(c->text) && c->replies.empty())) store_->remove(id_);
    if (store_->focusedID() == id_) store_->setFocusedID(std::nullopt);
}

} // namespace tarlo
