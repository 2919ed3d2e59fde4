#pragma once
// The Publish menu's items and the status card's content as plain values, so any view can show
// them and tests can read them.

#include "app/publish/PublishController.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

class AccountStore;

// What the frontmost document window offers the Publish menu.
struct ActivePublish {
    bool canExportPNG = false;
    std::function<void()> exportPNG;
    std::function<void()> publishWorkspace;
    std::function<void()> copyDocumentLink;
    std::optional<QUrl> workspaceLink;
    std::optional<std::string> workspaceCloudID;
};

struct PublishMenuItem {
    QString title{}; // empty: a divider
    QString icon{};
    bool enabled = false;
    std::function<void()> run{};
};

// The hooks the items act through: the clipboard, the browser and the service address dialog.
struct PublishMenuActions {
    std::function<void(const QString&)> copyText;
    std::function<void(const QUrl&)> openURL;
    std::function<void()> chooseService{};
};

// The setting that shows the Publish menu.
inline constexpr const char* kPublishMenuSetting = "tarlo.dev.publish";

// The menu's items, top to bottom; active is read afresh by the caller for each rebuild.
std::vector<PublishMenuItem> publishMenuItems(AccountStore& account,
                                              const std::optional<ActivePublish>& active,
                                              const PublishMenuActions& actions);

struct CardButton {
    QString title{};
    QString icon{};
    bool prominent = false;
    QUrl opens{};        // empty for the copy button
    bool copies = false; // copies the link
};

// What the status card shows for a phase.
struct StatusCardContent {
    bool visible = false; // idle: no card
    bool busy = false;    // a spinner beside the title
    QString title{};
    QString icon{};
    enum class Tone { plain, secondary, success, failure } tone = Tone::plain;
    QString note{}; // the private note, or the failure message
    QString link{}; // the published link
    std::vector<CardButton> buttons{};
};
StatusCardContent statusCardContent(const PublishController::Phase& phase, const QUrl& endpoint);

} // namespace tarlo
