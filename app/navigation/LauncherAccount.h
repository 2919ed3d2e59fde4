#pragma once
// The launcher's account control over the app's account store: "Sign in with GitHub" while
// nobody is signed in ("Signing in…" with "Cancel" while a sign-in runs, the last failure as its
// help), else the avatar, "@name" (or "Signed in") and "Sign Out".

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QNetworkReply;
class QPushButton;
class QStackedWidget;

namespace tarlo {

class AccountStore;

// An avatar in a circle; the person symbol while it loads, when it fails or without a URL. Only
// web addresses (http and https) are ever fetched.
class AvatarImage : public QWidget {
    Q_OBJECT
  public:
    explicit AvatarImage(QWidget* parent = nullptr);
    void setURL(const std::optional<QUrl>& url);
    bool hasImage() const { return !image_.isNull(); }
    // Whether url may be fetched for an avatar.
    static bool isFetchable(const QUrl& url);

  signals:
    void loaded();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<QUrl> url_;
    QImage image_;
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
};

class LauncherAccountControl : public QWidget {
    Q_OBJECT
  public:
    explicit LauncherAccountControl(AccountStore& account, QWidget* parent = nullptr);

    QPushButton* signInButton() const { return signIn_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* signOutButton() const { return signOut_; }
    QLabel* signingInLabel() const { return signingIn_; }
    QLabel* nameLabel() const { return name_; }
    AvatarImage* avatar() const { return avatar_; }

    void restyle();

  private:
    void refresh();
    void offer(bool shown);

    AccountStore& account_;
    QStackedWidget* pages_;
    QPushButton *signIn_, *cancel_, *signOut_;
    QLabel *signingIn_, *name_;
    AvatarImage* avatar_;
};

} // namespace tarlo
