/*
 * Shows an AccountStore's state as one of three pages: a sign-in button, a progress row with
 * Cancel, or the signed-in user with an avatar. The buttons only call the store; the page changes
 * when the store's changed signal runs refresh, which reads the state again. AvatarImage fetches
 * its picture separately and paints a placeholder symbol until one has been decoded.
 */
#include "app/navigation/LauncherAccount.h"

#include "app/navigation/LauncherStyle.h"
#include "app/navigation/LauncherSymbols.h"
#include "app/publish/AccountStore.h"
#include "app/publish/AuthService.h"
#include "app/publish/PublishConfig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace tarlo {

namespace {

// An avatar is a small picture: anything larger is not one.
constexpr qint64 kMaxAvatarBytes = 2 * 1024 * 1024;
// Qt applies this to a stretch with no bytes transferred, not to the whole download.
constexpr int kAvatarTimeoutMs = 15000;

// A small indeterminate progress indicator that turns only while shown.
class Spinner : public QWidget {
  public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(12, 12);
        timer_.setInterval(80);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Thirty degrees every 80 ms makes a full turn in 12 steps, a little under a second.
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

  protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(launcherAppearance(this).secondary, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree and positive ones run counter-clockwise, so the
        // minus sign turns the three-quarter arc clockwise. The 1.5 inset keeps the 1.6 wide pen
        // inside the widget.
        p.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -angle_ * 16, 270 * 16);
    }

  private:
    QTimer timer_;
    int angle_ = 0;
};

} // namespace

AvatarImage::AvatarImage(QWidget* parent) : QWidget(parent) {
    setFixedSize(18, 18);
}

bool AvatarImage::isFetchable(const QUrl& url) {
    QString scheme = url.scheme().toLower();
    // Qt's network manager also serves schemes such as file: and data:, so they are refused before
    // a request is made.
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

void AvatarImage::setURL(const std::optional<QUrl>& url) {
    // refresh passes the URL on every account change; this test keeps the picture, or the load in
    // progress, when it is the same. It also means a failed load is not tried again until the URL
    // changes.
    if (url == url_) return;
    url_ = url;
    image_ = QImage();
    // Aborting a running reply makes it emit finished with an error, so the handler below
    // schedules its deletion and leaves the image empty.
    if (reply_) reply_->abort();
    update();
    if (!url || !isFetchable(*url)) return;
    QNetworkRequest request(*url);
    // Redirects are followed only to web addresses no less safe than the first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(kAvatarTimeoutMs);
    QNetworkReply* reply = network_.get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // total is -1 when the server states no length, so the bytes received are tested as well.
        // A stated length of 5 MiB stops the transfer at the first progress report.
        if (received > kMaxAvatarBytes || total > kMaxAvatarBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Scheduled before the checks so that each way out frees the reply; Qt does not allow
        // deleting it directly inside its own finished handler.
        reply->deleteLater();
        // A reply that is no longer the current one is dropped, so a late old picture cannot
        // replace a newer one.
        if (reply != reply_ || reply->error() != QNetworkReply::NoError) return;
        QImage image;
        if (image.loadFromData(reply->read(kMaxAvatarBytes))) {
            image_ = image;
            update();
            emit loaded();
        }
    });
}

void AvatarImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF box(rect());
    if (image_.isNull()) {
        paintLauncherSymbol(p, LauncherSymbol::personCircle, box, launcherAppearance(this).secondary);
        return;
    }
    QPainterPath circle;
    circle.addEllipse(box);
    p.setClipPath(circle);
    // Fills the circle: the shorter side spans it, the longer is cut evenly.
    QSizeF source = image_.size();
    // A 200x100 picture in the 18x18 box takes the larger of 0.09 and 0.18, is drawn at 36x18, and
    // loses 9 pixels on the left and on the right to the clip.
    double scale = std::max(box.width() / source.width(), box.height() / source.height());
    QSizeF drawn = source * scale;
    p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image_);
}

LauncherAccountControl::LauncherAccountControl(AccountStore& account, QWidget* parent)
    : QWidget(parent), account_(account) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // refresh selects pages by number: 0 is sign-in, 1 signing in, 2 signed in. The addWidget
    // calls below must keep that order.
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    signIn_ = new QPushButton("Sign in with GitHub", this);
    pages_->addWidget(signIn_);

    auto* signing = new QWidget(this);
    auto* signingRow = new QHBoxLayout(signing);
    signingRow->setContentsMargins(0, 0, 0, 0);
    signingRow->setSpacing(6);
    signingRow->addWidget(new Spinner(signing));
    signingIn_ = new QLabel(QString("Signing in") + QChar(0x2026), signing);
    cancel_ = new QPushButton("Cancel", signing);
    signingRow->addWidget(signingIn_);
    signingRow->addSpacing(4);
    signingRow->addWidget(cancel_);
    pages_->addWidget(signing);

    auto* signedIn = new QWidget(this);
    auto* signedRow = new QHBoxLayout(signedIn);
    signedRow->setContentsMargins(0, 0, 0, 0);
    signedRow->setSpacing(6);
    avatar_ = new AvatarImage(signedIn);
    name_ = new QLabel(signedIn);
    signOut_ = new QPushButton("Sign Out", signedIn);
    signOut_->setToolTip("Sign out of tarlo-cloud");
    signedRow->addWidget(avatar_);
    signedRow->addWidget(name_);
    signedRow->addWidget(signOut_);
    pages_->addWidget(signedIn);

    connect(signIn_, &QPushButton::clicked, this, [this] { account_.signIn(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { account_.cancelSignIn(); });
    connect(signOut_, &QPushButton::clicked, this, [this] { account_.signOut(); });
    connect(&account_, &AccountStore::changed, this, &LauncherAccountControl::refresh);
    // Comes before refresh, which measures the current page: the icon set here is part of the
    // button's size hint.
    restyle();
    refresh();
}

// Run again when the appearance changes, because the icon and label colours are fixed when set.
// The spinner and the avatar placeholder look up their colour at each paint and need nothing here.
void LauncherAccountControl::restyle() {
    const Appearance& colors = launcherAppearance(this);
    for (QPushButton* b : {signIn_, cancel_, signOut_}) styleButton(b, ButtonLook::plain, colors);
    signIn_->setIcon(launcherIcon(LauncherSymbol::personCircle, colors.secondary, 14));
    setTextColor(signingIn_, colors.secondary);
    setTextColor(name_, colors.secondary);
}

// Hidden when there is nothing to offer; shown again only if it was hidden so, never opened as a
// window of its own.
void LauncherAccountControl::offer(bool shown) {
    // A widget that has not been shown yet also reports isHidden(); the attribute, set by an
    // explicit show() or hide(), tells the two apart. Without it, the refresh in the constructor
    // could open a control with no parent as a window.
    if (!shown)
        hide();
    else if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide))
        show();
}

void LauncherAccountControl::refresh() {
    const std::optional<Account>& a = account_.account();
    if (a) {
        offer(true);
        name_->setText(a->username ? "@" + QString::fromStdString(*a->username) : QString("Signed in"));
        avatar_->setURL(a->avatarURL);
        pages_->setCurrentIndex(2);
    } else {
        // A build that names no sign-in service offers no sign-in that could only fail.
        offer(account_.isSigningIn() || isUsableURL(AuthService::baseURL()));
        // Clears the previous user's picture and stops a download still running for it.
        avatar_->setURL(std::nullopt);
        pages_->setCurrentIndex(account_.isSigningIn() ? 1 : 0);
        signIn_->setEnabled(!account_.isSigningIn());
        // A failed sign-in returns to the first page, where the store's error appears only as the
        // button's tooltip.
        const std::optional<std::string>& error = account_.lastError();
        signIn_->setToolTip(error ? QString::fromStdString(*error)
                                  : QString("Sign in to publish diagrams to tarlo-cloud"));
    }
    // A stacked widget's own size hint covers its largest page, so the size is fixed to the
    // current one. This has to follow the text and page changes above, which alter that hint.
    pages_->setFixedSize(pages_->currentWidget()->sizeHint());
}

} // namespace tarlo
