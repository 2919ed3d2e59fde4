/*
 * Turns the sign-in state, the front window's offer and the publish phase into plain menu items
 * and card content. Neither function keeps state, so the caller builds again after a change. The
 * item actions built here copy the link, id and hooks they need, and can run after the arguments
 * are gone.
 */
#include "app/publish/PublishMenu.h"

#include "app/publish/AccountStore.h"

namespace tarlo {

std::vector<PublishMenuItem> publishMenuItems(AccountStore& account,
                                              const std::optional<ActivePublish>& active,
                                              const PublishMenuActions& actions) {
    std::vector<PublishMenuItem> items;
    if (account.isSignedIn()) {
        // account() is dereferenced without a check, which relies on isSignedIn() having just been
        // true.
        const auto& name = account.account()->username;
        // A disabled heading without an action; a missing username shortens it to "Publish".
        items.push_back({name ? "Publish to @" + QString::fromStdString(*name) : "Publish", {}, false, {}});
    } else {
        // The item can outlive the store, so its action checks that the store still exists.
        QPointer<AccountStore> store(&account);
        items.push_back({account.isSigningIn() ? "Signing in…" : "Sign in with GitHub", "person.crop.circle",
                         !account.isSigningIn(), [store] {
                             if (store) store->signIn();
                         }});
    }
    items.push_back({"Publishing Service…", "server.rack", true, actions.chooseService});
    items.push_back({});
    // Publishing needs both a window and a signed-in account; otherwise the item stays in place,
    // disabled and without an action.
    bool canPublish = active && account.isSignedIn();
    items.push_back({"Publish this workspace", "square.grid.2x2", canPublish,
                     canPublish ? active->publishWorkspace : nullptr});
    std::optional<QUrl> link = active ? active->workspaceLink : std::nullopt;
    // Depends on a remembered link alone, so it works while signed out.
    items.push_back({"Copy link to workspace", "link", link.has_value(), [link, copy = actions.copyText] {
                         if (link && copy) copy(link->toString());
                     }});
    items.push_back(
        {"Copy link to this document", "link", canPublish, canPublish ? active->copyDocumentLink : nullptr});
    items.push_back({});
    std::optional<std::string> id = active ? active->workspaceCloudID : std::nullopt;
    items.push_back({"Sharing…", "person.2", id.has_value(), [id, open = actions.openURL] {
                         if (!id || !open) return;
                         // The endpoint is read at the click, not when the menu is built. With no
                         // usable service, libraryURL gives nothing and the click does nothing.
                         if (auto url = PublishService::libraryURL(PublishService::endpoint(), *id))
                             open(*url);
                     }});
    items.push_back({});
    bool canExport = active && active->canExportPNG;
    items.push_back({"Export canvas to PNG…", "photo", canExport, canExport ? active->exportPNG : nullptr});
    return items;
}

StatusCardContent statusCardContent(const PublishController::Phase& phase, const QUrl& endpoint) {
    using Kind = PublishController::Phase::Kind;
    StatusCardContent card;
    switch (phase.kind) {
    // The untouched card has visible set to false, which hides it.
    case Kind::idle: return card;
    case Kind::publishing:
        card.visible = card.busy = true;
        card.title = "Publishing…";
        return card;
    case Kind::failure:
        card.visible = true;
        card.title = "Publish failed";
        card.icon = "exclamationmark.triangle.fill";
        card.tone = StatusCardContent::Tone::failure;
        card.note = QString::fromStdString(phase.message);
        return card;
    case Kind::success: break;
    }
    const PublishResult& result = phase.result;
    // The same test as in PublishController::run, which copies the link for the other
    // visibilities. The two must change together, or the titles below misstate what is on the
    // clipboard.
    bool isPrivate = result.visibility == "private";
    card.visible = true;
    card.link = result.url.toString();
    if (isPrivate) {
        card.title = "Published privately";
        card.icon = "lock.fill";
        card.tone = StatusCardContent::Tone::secondary;
        card.note = "Only you can open this link. Set up sharing to let others in.";
        // The button appears only if the result has an id and the endpoint is usable.
        if (auto sharing = PublishService::libraryURL(endpoint, result.id))
            card.buttons.push_back({"Set up sharing", "person.2", true, *sharing, false});
    } else {
        card.title = result.hasShareCode ? "Published — link copied (needs the share code)"
                                         : "Published — link copied";
        card.icon = "checkmark.circle.fill";
        card.tone = StatusCardContent::Tone::success;
    }
    // For a private result neither this button nor Open is prominent, which leaves the emphasis to
    // "Set up sharing".
    card.buttons.push_back({"Copy Link", "doc.on.doc", !isPrivate, {}, true});
    card.buttons.push_back({"Open", "safari", !isPrivate, result.url, false});
    return card;
}

} // namespace tarlo
