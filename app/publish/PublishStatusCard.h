#pragma once
// The card a document window lays over the top centre of its content while its publish is not
// idle: progress, the failure and its message, or the published link with its buttons. It draws
// statusCardContent of the controller's phase and follows every change of it.

#include "app/publish/PublishMenu.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QVBoxLayout;

namespace tarlo {

class PublishStatusCard : public QFrame {
    Q_OBJECT
  public:
    static constexpr int cardWidth = 360, topPadding = 12;

    // actions: where Copy Link and Open go (the clipboard and the browser by default).
    explicit PublishStatusCard(PublishController* controller, QWidget* parent = nullptr,
                               PublishMenuActions actions = {});

    // What the card shows now.
    const StatusCardContent& content() const { return content_; }
    // Centres the card at the top of its parent; hidden while idle.
    void place();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();

    QPointer<PublishController> controller_;
    PublishMenuActions actions_;
    StatusCardContent content_;
    QWidget* body_ = nullptr;
};

} // namespace tarlo
