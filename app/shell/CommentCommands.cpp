/*
 * Carries out comment commands that arrive as JSON requests and answers in JSON. run checks the
 * subcommand, lets scopeOf find the store and the parsed document, then hands both to addComment
 * or changeComment, or writes the list as text. A window's store is shared when one shows the
 * document; otherwise a store is opened for this command alone. The Scope must outlive the
 * handlers, because they reach the store through it and its destructor waits for saving before it
 * lets go of a store of its own. A refused command returns its error before the path is added.
 */
#include "app/shell/CommentCommands.h"

#include "app/comments/CommentContext.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/shell/ControlCommands.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tarlo::CommentCommands {

namespace {

namespace fs = std::filesystem;
using ControlCommands::failure;
using ControlCommands::stringField;

// Only a JSON true counts: a missing key, the string "true" and the number 1 all read as false.
bool flag(const Json& request, const char* key) {
    auto it = request.find(key);
    return it != request.end() && it->is_boolean() && it->get<bool>();
}

// The comments a command acts on: those of a window that shows the document, else a store read
// for this command alone and let go after it (a save that failed keeps it, trying again).
struct Scope {
    // Points at a window's store or at own. Null after scopeOf means that no document was found,
    // and error says why.
    CommentStore* store = nullptr;
    std::shared_ptr<const TarloDocument> document;
    std::string path;
    // Set only for a store opened here, so the destructor leaves a window's store untouched.
    CommentStore* own = nullptr;
    std::string error;
    Scope() = default;
    // Two copies would each release the same own store.
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() {
        if (!own) return;
        // Waiting comes before the release, so that a change made by this command gets its turn to
        // be written while the store is still held.
        CommentStore::waitForSaved();
        CommentStore::release(own);
    }
};

void scopeOf(const Json& request, WindowAgent& agent, WindowAgentRegistry& agents, Scope& scope) {
    std::optional<std::string> named = stringField(request, "doc");
    if (!named) {
        // All three are required, since the document and path are dereferenced below and the
        // handlers rely on the store.
        if (!agent.commentStore || !agent.documentPath || !agent.document) {
            scope.error = "no document open";
            return;
        }
        scope.store = agent.commentStore;
        scope.document = agent.document;
        scope.path = *agent.documentPath;
        return;
    }
    std::error_code ec;
    // A relative path is refused because it would be resolved against this process's working
    // directory, not the caller's; an embedded NUL would cut the path short in system calls. The
    // string tests run before the disk is asked.
    if (named->empty() || named->find('\0') != std::string::npos || !named->starts_with('/') ||
        !fs::is_regular_file(*named, ec) || !isDocumentFileName(lastPathComponent(*named))) {
        scope.error = "no document at '" + *named + "' (--doc takes the path of a .md or .tarlo.md file)";
        return;
    }
    // Both this path and each window's go through canonicalPath before they are compared, so a
    // different spelling of the same file still finds its window.
    std::string canonical = canonicalPath(fs::path(*named).lexically_normal().string());
    for (WindowAgent* shown : agents.agents())
        if (shown->commentStore && shown->documentPath && shown->document &&
            canonicalPath(*shown->documentPath) == canonical) {
            // Working on the window's own store keeps one set of comments in memory; a second
            // store would make changes the window's copy does not have.
            scope.store = shown->commentStore;
            scope.document = shown->document;
            scope.path = *shown->documentPath;
            return;
        }
    try {
        // Read and parsed before own is created, so a file that cannot be read leaves no store to
        // release.
        scope.document = std::make_shared<const TarloDocument>(Tarlo::parse(readDocumentFile(canonical)));
    } catch (const FileError& e) {
        scope.error = "'" + canonical + "' could not be read: " + e.what();
        return;
    }
    scope.own = new CommentStore;
    // The comments are loaded before their anchors are resolved against the document; stateOf
    // later reads the resulting resolutions.
    scope.own->load(canonical);
    scope.own->resolveAnchors(scope.document);
    scope.store = scope.own;
    scope.path = canonical;
}

// The order of the tests decides: a resolved comment is reported as resolved even when its anchor
// no longer fits. An anchored comment with no entry among the resolutions counts as open.
const char* stateOf(const CommentStore& store, const Comment& c) {
    if (c.resolved) return "resolved";
    if (c.isLost()) return "outdated";
    if (c.anchor) {
        auto it = store.resolutions().find(c.id);
        if (it != store.resolutions().end() && !it->second.resolved()) return "outdated";
    }
    return "open";
}

// Gives the string quoted and escaped, ready to be appended to JSON text built by hand.
std::string json(const std::string& s) {
    return writeJson(Json(s)); // bad UTF-8 becomes U+FFFD
}

// "delete|resolve|reopen|reply": the comment with that number, which it keeps for its life; one
// deleted before is said to be gone, never taken for another. The document is named either way.
Json changeComment(const std::string& sub, const Json& request, Scope& scope) {
    // The number arrives as text, so "12" is parsed here; a missing or unparsable one gets the
    // usage message, as does a reply with blank text.
    std::optional<std::string> arg = stringField(request, "arg");
    int64_t n = 0;
    bool numbered = false;
    if (arg)
        if (std::optional<int64_t> parsed = parseInt64(*arg)) n = *parsed, numbered = true;
    const int64_t* number = &n;
    std::optional<std::string> text = stringField(request, "text");
    if (!numbered || (sub == "reply" && (!text || isBlankText(*text))))
        return failure("usage: tarlo comment delete|resolve|reopen <id> [--doc PATH], or tarlo comment reply "
                       "<id> <text> [--doc PATH]");
    CommentStore& store = *scope.store;
    std::string name(lastPathComponent(scope.path));
    // Numbers below nextNumber have been given out. With nextNumber at 8, a missing 5 is reported
    // as no longer existing, while 0 and 9 are reported as never having been there.
    const Comment* comment = store.numbered(*number);
    // Named with the document: a number of another document is refused as that document's.
    if (!comment)
        return failure(*number >= 1 && *number < store.nextNumber()
                           ? "comment #" + std::to_string(*number) + " of " + name + " no longer exists"
                           : "no comment #" + std::to_string(*number) + " in " + name);
    // The id is copied before the store changes, so nothing below reads through the comment
    // pointer again.
    std::string id = comment->id;
    Json out{{"ok", true}};
    if (sub == "delete") {
        store.removeNumbered(*number);
        out["deleted"] = *number;
    } else if (sub == "resolve" || sub == "reopen") {
        store.setResolved(id, sub == "resolve");
        out[sub == "resolve" ? "resolved" : "reopened"] = *number;
    } else {
        store.reply(id, *text, stringField(request, "author").value_or(""));
        out["replied"] = *number;
    }
    return out;
}

Json addComment(const Json& request, Scope& scope) {
    std::optional<std::string> text = stringField(request, "text");
    std::optional<std::string> node = stringField(request, "node"), quote = stringField(request, "quote");
    // Taken only from a JSON integer; "12" as a string or 12.5 leaves it unset, and without
    // another place the request is refused.
    std::optional<int64_t> line;
    if (auto it = request.find("line"); it != request.end() && it->is_number_integer())
        line = it->get<int64_t>();
    // Exactly one place must be named: a line together with a quote makes 2 and no place makes 0,
    // and both get the usage message.
    int places = int(node.has_value()) + int(quote.has_value()) + int(line.has_value());
    if (!text || isBlankText(*text) || places != 1)
        return failure("usage: tarlo comment add --line N|--node ID|--quote TEXT <text> [--doc PATH] "
                       "[--author NAME]");
    std::string author = stringField(request, "author").value_or("");
    // Since places is 1, a request with neither node nor quote must have a line, so the last
    // branch can dereference it.
    CommentStore::Added added = node    ? scope.store->addOnNode(*node, *text, author)
                                : quote ? scope.store->addOnQuote(*quote, *text, author)
                                        : scope.store->addOnLine(*line, *text, author);
    if (!added.comment) return failure("no comment added: " + added.error);
    // Number and author are read from the stored comment, not from the request, so the caller sees
    // what was recorded.
    Json out{{"ok", true}, {"added", added.comment->number}, {"author", added.comment->author}};
    LocatedTarget at = locateComment(*scope.store, *added.comment, scope.document->blocks);
    // The line and the label are reported only when the comment could be located that far; a
    // caller must expect either to be absent.
    if (at.line) out["line"] = *at.line;
    if (!at.label.empty()) out["on"] = at.label;
    return out;
}

} // namespace

// Appends the JSON text piece by piece instead of building a value for each comment, which keeps
// long lists cheap. Only pointers are collected and sorted, so the store must not change until the
// text is finished.
std::string commentsArray(const CommentStore& store, const TarloDocument& document, const std::string& path,
                          bool resolvedToo) {
    std::vector<const Comment*> byNumber;
    byNumber.reserve(store.comments().size());
    for (const Comment& c : store.comments())
        if (resolvedToo || !c.resolved) byNumber.push_back(&c);
    // Stable, so comments that share a number would keep the store's order.
    std::stable_sort(byNumber.begin(), byNumber.end(),
                     [](const Comment* a, const Comment* b) { return a->number < b->number; });
    std::string fileName(lastPathComponent(path));
    std::string text = "[";
    for (const Comment* c : byNumber) {
        // The text starts as the single character "[", so a length above 1 means an entry has been
        // written and a comma is due.
        if (text.size() > 1) text += ',';
        text += "{\"number\":";
        text += std::to_string(c->number);
        text += ",\"text\":" + json(c->text);
        // A comment placed in this document is located once, and that result supplies the anchor,
        // line and label. For others only the anchor text is written, since a line here would mean
        // nothing.
        if (store.placedHere(*c)) {
            LocatedTarget at = locateComment(store, *c, document.blocks);
            text += ",\"anchor\":" + json(contextLine(fileName, at));
            if (at.line) text += ",\"line\":" + std::to_string(*at.line);
            if (!at.label.empty()) text += ",\"on\":" + json(at.label);
        } else {
            text += ",\"anchor\":" + json(contextLine(store, *c, document.blocks, fileName));
        }
        text += ",\"resolved\":";
        text += c->resolved ? "true" : "false";
        text += ",\"state\":\"";
        text += stateOf(store, *c);
        text += '"';
        // An empty author or time is left out instead of being written as an empty string.
        if (!c->author.empty()) text += ",\"author\":" + json(c->author);
        if (!c->time.empty()) text += ",\"time\":" + json(c->time);
        text += ",\"replies\":" + writeJson(repliesJson(c->replies));
        text += '}';
    }
    return text + ']';
}

Json run(const Json& request, WindowAgent& agent, WindowAgentRegistry& agents, std::string& raw) {
    std::string sub = stringField(request, "sub").value_or("");
    bool known = sub == "list" || sub == "add" || sub == "delete" || sub == "resolve" || sub == "reopen" ||
                 sub == "reply";
    if (!known)
        return failure("usage: tarlo comment list|add|delete|resolve|reopen|reply (tarlo comment --help)");
    // Lives until run returns, so the store is still held when the list is written and when
    // unsavedReason is asked.
    Scope scope;
    scopeOf(request, agent, agents, scope);
    if (!scope.store) return failure(scope.error);
    Json out = sub == "list"  ? Json{{"ok", true}}
               : sub == "add" ? addComment(request, scope)
                              : changeComment(sub, request, scope);
    // The path names the document acted on: without --doc, the command may reach another document
    // than the one the caller had in mind.
    if (!out["ok"].get<bool>()) return out; // the error names the document
    out["path"] = scope.path;
    if (sub == "list") {
        // Starts with a comma because it is written after the members of the reply, which by now
        // holds at least ok and path.
        raw =
            ",\"comments\":" + commentsArray(*scope.store, *scope.document, scope.path, flag(request, "all"));
        return out;
    }
    // Done, but the file still lacks it until a save works.
    if (std::optional<std::string> why = scope.store->unsavedReason()) {
        // ok stays true, because the change was made in the store; saved and warning tell the
        // caller that the file is behind.
        out["saved"] = false;
        out["warning"] = "The change is not yet saved. " + *why;
    }
    return out;
}

} // namespace tarlo::CommentCommands
