/*
 * Builds the placeholder page of a window and the hand-painted action rows on it. Clicks on the
 * rows go to the clipboard prompt, the repository store, the folder chooser or the docs link.
 * State flows back the other way: the store's scanning signal leads to followScanning, which sets
 * the scan row's title, spinner and enabled state, while a copy changes the copy row until a timer
 * restores it. Rows hold no action of their own; they paint what their setters were given.
 */
#include "app/shell/EmptyStateView.h"

#include "app/navigation/AppIcon.h"
#include "app/shell/InitPrompt.h"
#include "app/shell/Links.h"
#include "app/workspace/RepoStore.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace tarlo {

namespace {

// Shared by sizeHint and paintEvent, so the height reserved for a row fits the icon drawn in it.
constexpr int kIconBox = 24;

// Points are fixed pixel offsets from the centre of the box, made for a 24 pixel box (12 each
// way); a larger box would move the symbol but not scale it. The painter is saved and restored
// because pen and brush change on the way.
void paintSymbol(QPainter& p, ActionRow::Symbol symbol, QRectF box, QColor tint) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(tint, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPointF c = box.center();
    switch (symbol) {
    case ActionRow::Symbol::sparkles: {
        // Four curves join the tips, with the star's centre as control point, which pulls the
        // sides inward. With r = 7 the curve from the top tip to the right tip passes through
        // (1.75, -1.75) instead of the straight line's (3.5, -3.5).
        auto star = [&](QPointF at, double r) {
            QPainterPath path;
            path.moveTo(at + QPointF(0, -r));
            path.quadTo(at, at + QPointF(r, 0));
            path.quadTo(at, at + QPointF(0, r));
            path.quadTo(at, at + QPointF(-r, 0));
            path.quadTo(at, at + QPointF(0, -r));
            path.setFillRule(Qt::WindingFill);
            p.fillPath(path, tint);
        };
        star(c + QPointF(-2, 1), 7);
        star(c + QPointF(6, -6), 3.5);
        break;
    }
    case ActionRow::Symbol::checkmark:
        p.drawPolyline(QPolygonF{c + QPointF(-6, 0), c + QPointF(-2, 5), c + QPointF(7, -6)});
        break;
    case ActionRow::Symbol::arrowClockwise: {
        QRectF ring(c - QPointF(7, 7), QSizeF(14, 14));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 100 degrees and sweeping 300 clockwise ends at 160, leaving a gap of 60
        // degrees at the upper left; the triangle sits at the 100 degree end.
        p.drawArc(ring, 100 * 16, -300 * 16);
        p.setBrush(tint);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF{c + QPointF(-1, -10), c + QPointF(4, -7), c + QPointF(-1, -4)});
        break;
    }
    case ActionRow::Symbol::folderBadgePlus: {
        QPainterPath folder;
        folder.moveTo(c + QPointF(-9, -5));
        folder.lineTo(c + QPointF(-4, -5));
        folder.lineTo(c + QPointF(-2, -3));
        folder.lineTo(c + QPointF(7, -3));
        folder.lineTo(c + QPointF(7, 6));
        folder.lineTo(c + QPointF(-9, 6));
        folder.closeSubpath();
        p.drawPath(folder);
        // Two strokes of length 6 crossing at (2, 1.5), inside the folder outline.
        p.drawLine(c + QPointF(-1, 1.5), c + QPointF(5, 1.5));
        p.drawLine(c + QPointF(2, -1.5), c + QPointF(2, 4.5));
        break;
    }
    case ActionRow::Symbol::book:
        p.drawLine(c + QPointF(0, -5), c + QPointF(0, 7));
        p.drawPolyline(QPolygonF{c + QPointF(0, -5), c + QPointF(-4, -7), c + QPointF(-9, -6),
                                 c + QPointF(-9, 6), c + QPointF(-4, 5), c + QPointF(0, 7)});
        p.drawPolyline(QPolygonF{c + QPointF(0, -5), c + QPointF(4, -7), c + QPointF(9, -6),
                                 c + QPointF(9, 6), c + QPointF(4, 5), c + QPointF(0, 7)});
        break;
    }
    p.restore();
}

// The application's icon in a rounded square.
QPixmap appIcon(int side, qreal ratio) {
    // The pixmap is sized in device pixels: side 88 at ratio 2 gives 176 by 176. Once the ratio is
    // set, the painter works in logical units, so the code below keeps using side.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, and the clip leaves the corners unpainted, so they must
    // be made transparent first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 20, 20);
    p.setClipPath(clip);
    // An empty source rectangle means the whole pixmap.
    p.drawPixmap(QRectF(0, 0, side, side), applicationIconPixmap(side, ratio), QRectF());
    return pixmap;
}

} // namespace

ActionRow::ActionRow(Symbol symbol, QColor tint, QString title, QString subtitle, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), tint_(tint), title_(std::move(title)),
      subtitle_(std::move(subtitle)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title is painted by hand and not set as button text, so assistive tools learn it from
    // here; setTitle keeps it current.
    setAccessibleName(title_);
    // Created stopped; setShowsProgress finds it by its object name, so the two strings must
    // match. Twelve steps of 80 ms make one turn in 960 ms.
    auto* spinner = new QTimer(this);
    spinner->setInterval(80);
    connect(spinner, &QTimer::timeout, this, [this] {
        spin_ = (spin_ + 1) % 12;
        update();
    });
    spinner->setObjectName("spinner");
}

void ActionRow::setSymbol(Symbol symbol) {
    symbol_ = symbol;
    update();
}

void ActionRow::setTitle(const QString& title) {
    title_ = title;
    setAccessibleName(title_);
    update();
}

void ActionRow::setShowsProgress(bool on) {
    showsProgress_ = on;
    if (auto* spinner = findChild<QTimer*>("spinner")) on ? spinner->start() : spinner->stop();
    update();
}

// The height must agree with the fonts and the 2 pixel gap in paintEvent. With line heights of 17
// and 14 the text needs 33, more than the icon's 24, and 16 of padding gives 49.
QSize ActionRow::sizeHint() const {
    QFontMetrics body(font());
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    QFontMetrics small(caption);
    return {360, std::max(kIconBox, body.height() + 2 + small.height()) + 16};
}

void ActionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovering_) {
        QColor shade = palette().color(QPalette::WindowText);
        shade.setAlphaF(0.06);
        QPainterPath back;
        back.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(back, shade);
    }
    QRectF box(12, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    if (showsProgress_) {
        // A small indeterminate spinner: twelve strokes, the newest darkest.
        QPointF c = box.center();
        for (int i = 0; i < 12; ++i) {
            QColor stroke = palette().color(QPalette::WindowText);
            // Adding 12 keeps the remainder from going negative. With spin_ at 3, stroke 3 gets 0
            // and alpha 0.15, while stroke 2 gets 11 and full alpha, so the dark end moves on by
            // one stroke at each tick.
            stroke.setAlphaF(0.15 + 0.85 * ((i - spin_ + 12) % 12) / 11.0);
            p.setPen(QPen(stroke, 1.6, Qt::SolidLine, Qt::RoundCap));
            // fromPolar starts its line at the origin, so p2 is an offset from the centre; each
            // stroke runs from radius 3.5 to 7.
            QLineF ray = QLineF::fromPolar(7, i * 30.0);
            QLineF inner = QLineF::fromPolar(3.5, i * 30.0);
            p.drawLine(c + inner.p2(), c + ray.p2());
        }
    } else {
        paintSymbol(p, symbol_, box,
                    isEnabled() ? tint_ : palette().color(QPalette::Disabled, QPalette::WindowText));
    }
    QFont title = font();
    title.setWeight(QFont::Medium);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    QFontMetrics tm(title), cm(caption);
    double x = box.right() + 12;
    // Centres title, gap and subtitle as one block: in a row 49 high with 33 of text, top is 8.
    // drawText takes the baseline, hence the added ascents.
    double top = (height() - (tm.height() + 2 + cm.height())) / 2.0;
    p.setFont(title);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(QPointF(x, top + tm.ascent()), title_);
    p.setFont(caption);
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(QPointF(x, top + tm.height() + 2 + cm.ascent()), subtitle_);
}

void ActionRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

EmptyStateView::EmptyStateView(RepoStore& store, QWidget* parent) : QWidget(parent), store_(&store) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->setSpacing(14);
    outer->addStretch();
    auto* icon = new QLabel(this);
    icon->setPixmap(appIcon(88, devicePixelRatioF()));
    outer->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = new QLabel("Tarlo", this);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    name->setFont(big);
    outer->addWidget(name, 0, Qt::AlignHCenter);
    auto* hint = new QLabel("Select a diagram from the sidebar.", this);
    hint->setForegroundRole(QPalette::PlaceholderText);
    outer->addWidget(hint, 0, Qt::AlignHCenter);

    auto* rows = new QWidget(this);
    rows->setMaximumWidth(360);
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 6, 0, 0);
    list->setSpacing(2);
    copy_ = new ActionRow(ActionRow::Symbol::sparkles, QColor(175, 82, 222), "Copy init prompt",
                          "Prompt a coding agent to add Tarlo to a repo.", rows);
    copy_->setToolTip("Copy a prompt that tells a coding agent to add a Tarlo skill to a repo");
    scan_ = new ActionRow(ActionRow::Symbol::arrowClockwise, QColor(0, 122, 255), "Scan directories",
                          "Re-scan your folders for tarlo diagrams.", rows);
    scan_->setToolTip("Re-scan your folders for tarlo diagrams");
    pick_ = new ActionRow(ActionRow::Symbol::folderBadgePlus, QColor(255, 149, 0), "Pick a directory…",
                          "Add a folder to scan for repositories.", rows);
    pick_->setToolTip("Choose a folder to scan for git repositories with tarlo diagrams");
    docs_ = new ActionRow(ActionRow::Symbol::book, QColor(52, 199, 89), "Read the docs",
                          "Open the Tarlo docs in your browser.", rows);
    docs_->setToolTip("Open the Tarlo documentation website");
    for (ActionRow* row : {copy_, scan_, pick_, docs_}) list->addWidget(row);
    if (docsURL().isEmpty()) docs_->hide(); // a build given no documentation has no such row
    outer->addWidget(rows, 0, Qt::AlignHCenter);
    outer->addStretch();

    // The default chooser, a public member that can be replaced. exec() runs its own event loop,
    // so other events are handled while the dialog is open.
    chooseFolder = [](QWidget* parent) {
        QFileDialog panel(parent, "Scan Folder");
        panel.setAccessibleDescription("Choose a folder to scan for git repositories with tarlo diagrams.");
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        panel.setLabelText(QFileDialog::Accept, "Scan");
        panel.setWindowModality(Qt::ApplicationModal);
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return QString();
        return panel.selectedFiles().front();
    };
    connect(copy_, &QAbstractButton::clicked, this, &EmptyStateView::copyInitPrompt);
    connect(scan_, &QAbstractButton::clicked, this, [this] {
        if (store_ && !store_->isScanning()) store_->rescan();
    });
    connect(pick_, &QAbstractButton::clicked, this, &EmptyStateView::pickDirectory);
    connect(docs_, &QAbstractButton::clicked, this, [this] {
        if (QUrl docs = docsURL(); !docs.isEmpty()) openExternalLink(window(), docs);
    });
    connect(&store, &RepoStore::isScanningChanged, this, &EmptyStateView::followScanning);
    // The signal reports changes alone; this call picks up a scan that was already running when
    // the view was made.
    followScanning();
}

// Every press starts its own reset, which a later press does not cancel.
void EmptyStateView::copyInitPrompt() {
    // The qualifier selects the free function; without it this method would call itself without
    // end.
    tarlo::copyInitPrompt();
    setCopied(true);
    // A second press 1000 ms after the first is reset by the first timer at 1600 ms; its own timer
    // at 2600 ms then changes nothing. With this as context, the timer does not fire into a
    // destroyed view.
    QTimer::singleShot(copiedMs, this, [this] { setCopied(false); });
}

void EmptyStateView::setCopied(bool copied) {
    copied_ = copied;
    copy_->setSymbol(copied ? ActionRow::Symbol::checkmark : ActionRow::Symbol::sparkles);
    copy_->setTitle(copied ? "Copied!" : "Copy init prompt");
}

// An unset chooser counts as a cancel. The store is tested after the chooser returns, since it may
// have been destroyed while the dialog was open; the QPointer is then null.
void EmptyStateView::pickDirectory() {
    QString folder = chooseFolder ? chooseFolder(window()) : QString();
    if (!folder.isEmpty() && store_) store_->addFolder(folder.toStdString());
}

void EmptyStateView::followScanning() {
    bool scanning = store_ && store_->isScanning();
    scan_->setShowsProgress(scanning);
    scan_->setTitle(scanning ? QString("Scanning") + QChar(0x2026) : QString("Scan directories"));
    // Disabling the row blocks a second click during a scan; the click handler also asks the
    // store.
    scan_->setEnabled(!scanning);
}

} // namespace tarlo
