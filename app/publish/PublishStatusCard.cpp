/*
 * Turns the publish controller's phase into a floating card built from plain Qt widgets. Each
 * phaseChanged signal runs rebuild, which asks statusCardContent what to show, discards the old
 * body and lays out a new one, so no widget state carries over between phases. rebuild ends in
 * place, which shows or hides the card, fits it to its content and centres it; the parent's resize
 * events reach place through an event filter. Clicks leave through the injected actions or the
 * controller's dismiss. The controller is held by a weak pointer, so it may go before the card
 * does.
 */
#include "app/publish/PublishStatusCard.h"

#include "app/publish/PublishService.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarlo {

namespace {

// A small turning arc while a publish runs.
class BusyIndicator : public QWidget {
  public:
    explicit BusyIndicator(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees at 80 ms make one turn in 960 ms. The timer is a child of
            // the widget, so it ends with the body that holds the indicator.
            angle_ = (angle_ + 30) % 360;
            update();
        });
        timer->start(80);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::WindowText), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise; the minus sign makes
        // the arc turn clockwise. The span of 270 degrees leaves a quarter open, which makes the
        // turning visible.
        p.drawArc(QRectF(2, 2, 12, 12), -angle_ * 16, 270 * 16);
    }

  private:
    int angle_ = 0;
};

QColor toneColor(StatusCardContent::Tone tone, const QPalette& palette) {
    switch (tone) {
    case StatusCardContent::Tone::failure: return QColor(0xE0, 0x3E, 0x3E);
    case StatusCardContent::Tone::success: return QColor(0x2E, 0xA0, 0x4E);
    case StatusCardContent::Tone::secondary: return palette.color(QPalette::PlaceholderText);
    case StatusCardContent::Tone::plain: break;
    }
    // The plain tone ends here, in the same colour as ordinary window text.
    return palette.color(QPalette::WindowText);
}

// The title's mark: a triangle, a lock or a check, drawn in the tone's colour.
QPixmap toneMark(const QString& icon, const QColor& color) {
    QPixmap pixmap(32, 32);
    // 32 pixels at a ratio of 2 give a 16 by 16 drawing area, which is what the coordinates below
    // refer to. The ratio must be set before the painter opens, or the mark would fill only a
    // quarter of the pixmap. An icon name that matches no branch leaves the pixmap transparent.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (icon.startsWith("exclamationmark")) {
        QPainterPath path;
        path.moveTo(8, 1.5);
        path.lineTo(15, 14.5);
        path.lineTo(1, 14.5);
        path.closeSubpath();
        p.drawPath(path);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7.25, 5.5, 1.5, 5));
        p.drawEllipse(QPointF(8, 12.3), 0.9, 0.9);
    } else if (icon.startsWith("lock")) {
        p.drawRoundedRect(QRectF(3, 7, 10, 8), 1.5, 1.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 1.6));
        p.drawArc(QRectF(5, 2, 6, 9), 0, 180 * 16);
    } else if (icon.startsWith("checkmark")) {
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4.8, 8.2), QPointF(7, 10.5), QPointF(11.3, 5.6)}));
    }
    return pixmap;
}

// At most two lines broken anywhere (links have few spaces); a longer text loses its middle.
QString twoLines(const QString& text, const QFontMetrics& metrics, int room) {
    QString shown =
        metrics.horizontalAdvance(text) <= 2 * room
            ? text
            : metrics.elidedText(text, Qt::ElideMiddle, 2 * room - metrics.averageCharWidth() * 2);
    // Finds the longest start of the text that fits one line. When that is the whole text, no
    // break is added.
    int cut = 0;
    while (cut < shown.size() && metrics.horizontalAdvance(shown.left(cut + 1)) <= room) ++cut;
    if (cut >= shown.size()) return shown;
    // The second line can still be too wide, because the first stops at a whole character. With a
    // room of 300, a text 599 wide whose first line ends at 296 leaves 303, so the rest is
    // shortened once more.
    QString rest = metrics.elidedText(shown.mid(cut), Qt::ElideMiddle, room);
    return shown.left(cut) + "\n" + rest;
}

} // namespace

PublishStatusCard::PublishStatusCard(PublishController* controller, QWidget* parent,
                                     PublishMenuActions actions)
    : QFrame(parent), controller_(controller), actions_(std::move(actions)) {
    // Each action is defaulted separately, so a caller may replace one and keep the other. After
    // this both can be called without a check.
    if (!actions_.copyText)
        actions_.copyText = [](const QString& text) {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(text);
        };
    if (!actions_.openURL) actions_.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    setObjectName("publishStatusCard");
    setFixedWidth(cardWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 26));
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 8);
    setGraphicsEffect(shadow);
    new QVBoxLayout(this);
    layout()->setContentsMargins(18, 18, 18, 18);
    // The card is not in the parent's layout, so it must watch the parent's resizes itself to stay
    // centred.
    if (parent) parent->installEventFilter(this);
    if (controller_)
        connect(controller_, &PublishController::phaseChanged, this, &PublishStatusCard::rebuild);
    // The first build is done by hand, since the controller may already be past its idle phase and
    // would send no signal for that.
    rebuild();
}

void PublishStatusCard::rebuild() {
    content_ = controller_ ? statusCardContent(controller_->phase(), PublishService::endpoint())
                           : StatusCardContent{};
    // Deleting the body also takes it out of the layout and removes its labels and buttons. On the
    // first run the pointer is null and nothing happens.
    delete body_;
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QColor tone = toneColor(content_.tone, palette());
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(content_.busy ? 10 : 6);
    if (content_.busy) titleRow->addWidget(new BusyIndicator(body_));
    if (!content_.icon.isEmpty()) {
        auto* mark = new QLabel(body_);
        mark->setPixmap(toneMark(content_.icon, tone));
        titleRow->addWidget(mark);
    }
    auto* title = new QLabel(content_.title, body_);
    title->setObjectName("title");
    QFont callout = title->font();
    callout.setPixelSize(13);
    callout.setWeight(content_.busy ? QFont::Normal : QFont::Medium);
    title->setFont(callout);
    // The tone colour is fixed in the style sheet until the next rebuild. A plain title gets no
    // style sheet and keeps following the palette.
    if (content_.tone != StatusCardContent::Tone::plain)
        title->setStyleSheet(QString("color: %1;").arg(tone.name()));
    titleRow->addWidget(title, 1);
    // Room on the right for the dismiss button.
    titleRow->addSpacing(18);
    column->addLayout(titleRow);

    if (!content_.note.isEmpty()) {
        auto* note = new QLabel(content_.note, body_);
        note->setObjectName("note");
        note->setWordWrap(true);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont caption = note->font();
        caption.setPixelSize(11);
        note->setFont(caption);
        note->setStyleSheet(QString("color: %1;").arg(palette().color(QPalette::PlaceholderText).name()));
        column->addWidget(note);
    }
    if (!content_.link.isEmpty()) {
        auto* link = new QLabel(body_);
        link->setObjectName("link");
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        link->setFont(mono);
        // The room is the card width less its margins, the label's padding and 4 pixels to spare:
        // 360 - 36 - 20 - 4 = 300. Change it together with the margins above and the padding
        // below.
        link->setText(twoLines(content_.link, QFontMetrics(mono), cardWidth - 2 * 18 - 2 * 10 - 4));
        link->setTextInteractionFlags(Qt::TextSelectableByMouse);
        link->setStyleSheet(
            "QLabel { padding: 8px 10px; border-radius: 10px; background: rgba(128,128,128,0.12); }");
        column->addWidget(link);
    }
    // Neither row has a parent yet. A row with buttons is handed to column, which then owns it; an
    // empty one is deleted below.
    auto* shareRow = new QVBoxLayout;
    auto* pairRow = new QHBoxLayout;
    pairRow->setSpacing(10);
    for (const CardButton& b : content_.buttons) {
        auto* button = new QPushButton(b.title, body_);
        button->setMinimumHeight(30);
        button->setProperty("prominent", b.prominent);
        button->setStyleSheet(b.prominent
                                  ? "QPushButton { border-radius: 15px; padding: 4px 12px; "
                                    "background: palette(highlight); color: palette(highlighted-text); }"
                                  : "QPushButton { border-radius: 15px; padding: 4px 12px; "
                                    "border: 1px solid palette(mid); }");
        // The handler keeps copies, so it does not depend on content_, which the next rebuild
        // replaces. It copies the full link, not the broken and perhaps shortened text of the
        // label.
        QString link = content_.link;
        QUrl opens = b.opens;
        bool copies = b.copies;
        // Copying wins over opening when a button has both; a button with neither does nothing.
        connect(button, &QPushButton::clicked, this, [this, link, opens, copies] {
            if (copies)
                actions_.copyText(link);
            else if (!opens.isEmpty())
                actions_.openURL(opens);
        });
        // "Set up sharing" has a row of its own above the pair.
        (b.title == "Set up sharing" ? static_cast<QBoxLayout*>(shareRow) : pairRow)->addWidget(button);
    }
    if (shareRow->count())
        column->addLayout(shareRow);
    else
        delete shareRow;
    if (pairRow->count())
        column->addLayout(pairRow);
    else
        delete pairRow;

    // This button belongs to the card, not the body, so it can float over the corner outside the
    // layout. Deleting the body therefore does not remove the old one. That goes by deleteLater
    // because rebuild may be running inside its own click.
    auto* dismiss = new QToolButton(this);
    dismiss->setObjectName("dismiss");
    dismiss->setToolTip("Dismiss");
    dismiss->setAutoRaise(true);
    dismiss->setText("✕");
    connect(dismiss, &QToolButton::clicked, this, [this] {
        if (controller_) controller_->dismiss();
    });
    dismiss->adjustSize();
    dismiss->move(cardWidth - dismiss->width() - 8, 8);
    dismiss->raise();
    dismiss->show();
    // The previous dismiss button goes with its phase.
    for (QToolButton* old : findChildren<QToolButton*>("dismiss", Qt::FindDirectChildrenOnly))
        if (old != dismiss) old->deleteLater();
    // Widgets added to a card already on screen stay hidden until shown, and layouts skip hidden
    // ones. Showing the body and activating the layout first lets place measure the new content.
    body_->show();
    layout()->activate();
    place();
}

void PublishStatusCard::place() {
    setVisible(content_.visible);
    if (!content_.visible || !parentWidget()) return;
    adjustSize();
    // A parent 800 wide puts the card at x = 220. One narrower than the card, say 300, gives -30,
    // so it overhangs equally on both sides.
    move((parentWidget()->width() - width()) / 2, topPadding);
    raise();
}

bool PublishStatusCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    // The event is only observed: the parent still handles its own resize.
    return QFrame::eventFilter(watched, event);
}

void PublishStatusCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlpha(240);
    p.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    p.setBrush(fill);
    // The inset of half a pixel keeps the thin outline inside the widget, where it would otherwise
    // be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
}

} // namespace tarlo
