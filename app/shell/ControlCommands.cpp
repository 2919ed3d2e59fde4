#include "app/shell/ControlCommands.h"

#include "app/canvas/CanvasController.h"
#include "app/canvas/DocumentScrollController.h"
#include "app/comments/CommentContext.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/shell/CommentCommands.h"
#include "app/shell/DocumentRouting.h"
#include "app/shell/ExternalOpenCoordinator.h"
#include "app/shell/HintWindow.h"
#include "app/shell/Links.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/text/Text.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace tarlo::ControlCommands {

std::optional<std::string> stringField(const Json& request, const char* key) {
    auto it = request.find(key);
    if (it == request.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

Json failure(const std::string& message) {
    return Json{{"ok", false}, {"error", message}};
}

namespace {

namespace fs = std::filesystem;

std::string reply(const Json& j) {
    try {
        return writeJson(j);
    } catch (const JsonError&) {
        return R"({"ok":false})";
    }
}

// "open": queued before any window is looked up, so a start-up with no window yet still opens.
Json open(const Json& request) {
    auto it = request.find("paths");
    if (it == request.end() || !it->is_array()) return failure("usage: open needs \"paths\"");
    QStringList paths;
    for (const Json& p : *it) {
        std::optional<QString> path =
            p.is_string() ? ExternalOpenCoordinator::localPath(QString::fromStdString(p.get<std::string>()))
                          : std::nullopt;
        if (!path) return failure("only local paths and file URLs can be opened");
        paths << *path;
    }
    if (paths.isEmpty())
        QTimer::singleShot(0, [] { WindowRegistry::shared().openLauncher(); });
    else
        ExternalOpenCoordinator::shared().append(paths);
    return Json{{"ok", true}, {"opened", paths.size()}};
}

std::optional<double> numberField(const Json& request, const char* key) {
    auto it = request.find(key);
    if (it == request.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// "focus": the canvas centres the node or group and pulses a ring round it.
Json focus(const Json& request, const std::string& id, WindowAgent& agent) {
    // The camera keeps any scale within its limits.
    std::optional<double> zoom = numberField(request, "zoom");
    auto pulse = request.find("pulse");
    if (!agent.camera || !agent.elementRect || !agent.setDocumentView) return failure("no document open");
    agent.setDocumentView(false);
    // The element by id, else by label: nodes before groups, diagram by diagram.
    std::string elementID = id, label = id;
    bool matched = false;
    if (agent.document) {
        for (const Diagram* held : agent.document->diagramsHeld()) {
            const Diagram& d = *held;
            auto match = [&](const auto& list) {
                for (const auto& e : list)
                    if (e.id == id || e.label == id) {
                        elementID = e.id, label = e.label, matched = true;
                        return;
                    }
            };
            match(d.nodes);
            if (!matched) match(d.groups);
            if (matched) break;
        }
    }
    std::optional<QRectF> rect = agent.elementRect(elementID);
    if (!rect && matched) rect = agent.elementRect(id);
    if (!rect) return failure("no node or group '" + id + "' in the current document");
    // A plain Markdown document has no canvas: its column scrolls to the element.
    if (!agent.revealInColumn || !agent.revealInColumn(*rect))
        agent.camera->request(CanvasCommand::focus(
            *rect, zoom, pulse == request.end() || !pulse->is_boolean() || pulse->get<bool>()));
    return Json{{"ok", true}, {"focused", id}, {"label", label}};
}

// "open-hint": a node's hint, found by id or label in the shown document's diagrams; a target
// opens as a linked document, anything else in a hint window. The reply says what happens: a
// target that is not there or that links never open is an error, one the desktop opens only
// once the user agrees is waiting for that answer.
Json openHint(const std::string& id, WindowAgent& agent) {
    if (!agent.document || !agent.documentPath) return failure("no document open");
    const Node* node = nullptr;
    for (const DocBlock& block : agent.document->blocks) {
        const Diagram* diagram = block.diagram();
        if (!diagram) continue;
        for (const Node& n : diagram->nodes)
            if (n.id == id || n.label == id) {
                node = &n;
                break;
            }
        if (node) break;
    }
    if (!node) return failure("node '" + id + "' not found in the current document");
    if (!node->hint) return failure("node '" + id + "' has no hint");
    const Hint& hint = *node->hint;
    HintTarget target{std::filesystem::path(*agent.documentPath).parent_path().string(), hint.title,
                      hint.text, hint.target};
    std::optional<std::string> linked =
        hint.target && !hint.target->empty() ? target.resolvedPath() : std::nullopt;
    Json reply{{"ok", true}, {"openedHint", id}};
    if (linked) {
        QFileInfo file(QString::fromStdString(*linked));
        std::string named = "hint target '" + *hint.target + "' of node '" + id + "'";
        if (!file.exists()) return failure(named + " does not exist: " + *linked);
        if (isProgramFile(file))
            return failure(named + " is a program; Tarlo doesn't run programs from links");
        if (opensOnlyWhenConfirmed(file)) reply["status"] = "waiting for confirmation";
    }
    QPointer<QWidget> parent = agent.window;
    // The reply goes first; the window opens right after.
    QTimer::singleShot(0, [parent, linked, target] {
        if (linked)
            openLinkedDocument(parent, QString::fromStdString(*linked));
        else
            HintWindow::open(target);
    });
    return reply;
}

// "perf-scroll": switches to the column and starts the run as soon as the column can scroll.
Json perfScroll(const Json& request, WindowAgent& agent) {
    double speed = numberField(request, "speed").value_or(12000);
    double duration = numberField(request, "duration").value_or(4);
    if (!agent.documentPath || !agent.documentScroll || !agent.setDocumentView)
        return failure("no document open");
    if (!std::isfinite(speed) || !(speed > 0) || !std::isfinite(duration) || !(duration > 0) || duration > 60)
        return failure("speed must be positive and duration must be between 0 and 60 seconds");
    if (agent.documentScroll->isPerformanceScrollRunning())
        return failure("a performance scroll is already running");
    // The run leaves the window in the view it found: the column shows while the handle holds it.
    bool wasColumn = agent.documentScroll->scrollView() != nullptr;
    agent.setDocumentView(true);
    QPointer<DocumentScrollController> scroll = agent.documentScroll;
    std::function<void()> restore = [scroll, wasColumn, setView = agent.setDocumentView] {
        if (!wasColumn && scroll) QTimer::singleShot(0, scroll, [setView] { setView(false); });
    };
    auto* retry = new QTimer;
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    QObject::connect(retry, &QTimer::timeout, retry, [retry, scroll, speed, duration, deadline, restore] {
        if (!scroll) return retry->deleteLater();
        if (scroll->startPerformanceRun(speed, duration,
                                        [restore](const DocumentScrollPerformanceResult&) { restore(); }))
            return retry->deleteLater();
        if (deadline->elapsed() > 5000) {
            restore();
            retry->deleteLater();
        }
    });
    retry->start(50);
    return Json{{"ok", true},
                {"scheduled", true},
                {"speed", speed},
                {"duration", duration},
                {"hint", "run `tarlo state` after the duration to read the cadence metrics"}};
}

// stateOf: set to the agent whose state the reply holds; raw: members to add as they stand.
Json dispatch(const Json& request, WindowAgentRegistry& agents, const WindowAgent*& stateOf,
              std::string& raw) {
    if (!request.is_object() || !stringField(request, "cmd")) return failure("malformed request");
    std::string cmd = *stringField(request, "cmd");
    if (cmd == "open") return open(request);
    std::optional<std::string> token = stringField(request, "window");
    WindowAgent* agent = agents.agentFor(token);
    if (!agent) return failure("no Tarlo window is open");
    // A named window that is gone is not replaced by whichever window has the focus.
    if (token && agent->token != *token)
        return failure("no Tarlo window has the token '" + *token + "' (it may have been closed)");
    std::optional<std::string> arg = stringField(request, "arg");
    Json out{{"ok", true}};
    if (cmd == "state") {
        out.update(stateReply(*agent));
        stateOf = agent;
    } else if (cmd == "goto") {
        if (!arg) return failure("usage: tarlo goto <document>");
        try {
            out.update(gotoDocument(*arg, *agent));
        } catch (const ControlFailure& e) {
            return failure(e.message);
        }
    } else if (cmd == "focus") {
        if (!arg) return failure("usage: tarlo focus <nodeId|groupId>");
        return focus(request, *arg, *agent);
    } else if (cmd == "open-hint") {
        if (!arg) return failure("usage: tarlo open-hint <nodeId>");
        return openHint(*arg, *agent);
    } else if (cmd == "comment") {
        return CommentCommands::run(request, *agent, agents, raw);
    } else if (cmd == "perf-scroll") {
        return perfScroll(request, *agent);
    } else {
        return failure("unknown command '" + cmd + "'");
    }
    return out;
}

std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + path.substr(1) : path;
}

std::string stem(const std::string& a) {
    return TarloDocRef::fromPath(fs::path(a).filename().string()).name;
}

bool sameName(const std::string& x, const std::string& y) {
    return lowercased(x) == lowercased(y);
}

// The first of the documents named s. "plan.md" and "plan.tarlo.md" side by side share the name:
// the file name given picks one, and a bare name that could be either is refused with both.
std::optional<TarloDocRef> onlyNamed(const std::vector<TarloDocRef>& docs, const std::string& a,
                                     const std::string& s) {
    const TarloDocRef* first = nullptr;
    std::vector<std::string> twins;
    std::string given = fs::path(a).filename().string();
    for (const TarloDocRef& d : docs) {
        if (!sameName(d.name, s)) continue;
        if (given != s && sameName(std::string(lastPathComponent(d.path)), given)) return d;
        if (!first) {
            first = &d;
            twins.push_back(std::string(lastPathComponent(d.path)));
        } else if (d.parentDirPath == first->parentDirPath) {
            twins.push_back(std::string(lastPathComponent(d.path)));
        }
    }
    if (twins.size() > 1) {
        std::sort(twins.begin(), twins.end());
        std::string names;
        for (const std::string& t : twins) names += (names.empty() ? "" : ", ") + t;
        throw ControlFailure("'" + a + "' names " + std::to_string(twins.size()) + " documents: " + names +
                             " — give the file name");
    }
    return first ? std::optional(*first) : std::nullopt;
}

std::optional<TarloDocRef> matchDocument(const std::string& a, const WindowAgent& agent,
                                         std::vector<TarloDocRef>& candidates) {
    const RepoStore& store = *agent.store;
    if (agent.documentPath) candidates = store.visibleSiblings(*agent.documentPath);
    if (candidates.empty()) candidates = store.docs();
    std::string s = stem(a);
    for (const TarloDocRef& d : candidates)
        if (d.path == a) return d;
    if (std::optional<TarloDocRef> d = onlyNamed(candidates, a, s)) return d;
    for (const TarloDocRef& d : store.docs())
        if (d.path == a) return d;
    return onlyNamed(store.docs(), a, s);
}

// The reply of a routed goto; a document another window shows names that window's workspace.
Json routed(const DocumentRoute& route) {
    Json out = route.shown ? Json{{"switched", route.name}, {"path", route.path}}
                           : Json{{"opened", route.workspace}, {"path", route.path}};
    if (route.where == DocumentRoute::Where::otherWindow) {
        out["workspace"] = route.workspace;
        out["window"] = route.window;
    }
    return out;
}

// The path route of goto: nothing when it does not apply.
std::optional<Json> gotoPath(const std::string& a, WindowAgent& agent) {
    // No file name holds a NUL; the file system would read the path only up to it.
    std::string expanded = expandTilde(a);
    std::error_code ec;
    if (!expanded.starts_with('/') || a.find('\0') != std::string::npos || !fs::exists(expanded, ec))
        return std::nullopt;
    if (fs::is_directory(expanded, ec))
        throw ControlFailure("'" + expanded + "' is a directory, not a document");
    fs::path standard = fs::path(expanded).lexically_normal();
    std::string last = standard.filename().string();
    if (!isDocumentFileName(last))
        throw ControlFailure("'" + last + "' exists but isn't a .tarlo.md or .md document");
    return routed(routeDocument(canonicalPath(standard.string()), &agent, OutsideDocument::newWorkspace));
}

} // namespace

std::string handle(std::string_view request, WindowAgentRegistry& agents) {
    Json parsed;
    try {
        parsed = readJson(request);
    } catch (const JsonError&) {
        return reply(failure("malformed request"));
    }
    const WindowAgent* stateOf = nullptr;
    std::string raw;
    std::string text = reply(dispatch(parsed, agents, stateOf, raw));
    if ((!stateOf && raw.empty()) || !text.starts_with(R"({"ok":true)") || text.back() != '}') return text;
    text.pop_back();
    text += raw;
    if (!stateOf) return text + '}';
    if (std::optional<std::string> diagrams = diagramsText(*stateOf)) text += ",\"diagrams\":" + *diagrams;
    if (std::optional<std::string> comments = commentsText(*stateOf)) text += ",\"comments\":" + *comments;
    return text + '}';
}

// The diagrams of a state reply, kept for the document they list: a parse never changes once
// shown, and an agent asking again and again of a long document costs the window nothing more.
std::optional<std::string> diagramsText(const WindowAgent& agent) {
    if (!agent.document) return std::nullopt;
    static std::weak_ptr<const TarloDocument> listed;
    static std::string text;
    if (listed.lock() == agent.document) return text;
    // Written as text, keys in the order a JSON object keeps them: building values first costs
    // several times as much for a document of thousands of tables.
    auto string = [](const std::string& s) { return writeJson(Json(s)); };
    auto elements = [&](const auto& list) {
        std::string out = "[";
        for (const auto& e : list) {
            if (out.size() > 1) out += ',';
            out += e.hint ? R"({"hasHint":true,"id":)" : R"({"hasHint":false,"id":)";
            out += string(e.id) + ",\"label\":" + string(e.label) + '}';
        }
        return out + ']';
    };
    listed = agent.document;
    text = "[";
    std::vector<const Diagram*> list = agent.document->diagramsHeld();
    for (size_t i = 0; i < list.size(); ++i) {
        const Diagram& d = *list[i];
        if (i) text += ',';
        text += "{\"groups\":" + elements(d.groups) + ",\"index\":" + std::to_string(i) + ",\"kind\":\"";
        text += rawValue(d.kind);
        text +=
            "\",\"nodes\":" + elements(d.nodes) + ",\"title\":" + (d.title ? string(*d.title) : "null") + '}';
    }
    text += ']';
    return text;
}

// The comments of a state reply, written as text instead of built as values: a document may
// hold 10^5 of them.
std::optional<std::string> commentsText(const WindowAgent& agent) {
    if (!agent.commentStore || !agent.document || !agent.documentPath) return std::nullopt;
    return CommentCommands::commentsArray(*agent.commentStore, *agent.document, *agent.documentPath, true);
}

Json stateReply(const WindowAgent& agent) {
    Json out{{"window", agent.token}};
    if (agent.documentPath) {
        Json title = nullptr;
        if (agent.document)
            if (auto t = agent.document->title()) title = *t;
        out["document"] = {
            {"path", *agent.documentPath}, {"name", stem(*agent.documentPath)}, {"title", title}};
    }
    if (agent.camera) {
        const CanvasController& c = *agent.camera;
        out["viewport"] = {{"scale", c.scale()}, {"panX", c.offset().x()}, {"panY", c.offset().y()}};
    }
    if (agent.documentScroll) {
        const DocumentScrollController& s = *agent.documentScroll;
        out["documentScroll"] = {{"ready", s.scrollView() != nullptr},
                                 {"running", s.isPerformanceScrollRunning()},
                                 {"offsetY", s.offsetY()},
                                 {"maximumOffsetY", s.maximumOffsetY()},
                                 {"latestPerformance", s.latestPerformanceResult()
                                                           ? s.latestPerformanceResult()->report()
                                                           : Json(nullptr)}};
    }
    if (agent.store && agent.documentPath) {
        Json documents = Json::array();
        for (const TarloDocRef& d : agent.store->visibleSiblings(*agent.documentPath))
            documents.push_back({{"id", d.path}, {"name", d.name}});
        out["documents"] = std::move(documents);
    }
    return out;
}

Json gotoDocument(const std::string& a, WindowAgent& agent) {
    if (!agent.store || !agent.select) throw ControlFailure("window not ready");
    std::vector<TarloDocRef> candidates;
    if (std::optional<TarloDocRef> d = matchDocument(a, agent, candidates)) {
        agent.select(d->path);
        return {{"switched", d->name}, {"path", d->path}};
    }
    if (std::optional<Json> routedPath = gotoPath(a, agent)) return *routedPath;
    // A name beside the loose document the window shows: the window takes it in.
    if (std::optional<std::string> sibling = looseSibling(agent, stem(a)))
        return routed(routeDocument(*sibling, &agent, OutsideDocument::newWorkspace));
    std::string message = "no document matching '" + a + "'";
    if (!candidates.empty()) {
        std::vector<std::string> names;
        for (const TarloDocRef& d : candidates) names.push_back(d.name);
        std::sort(names.begin(), names.end());
        message += " — available: ";
        for (size_t i = 0; i < names.size(); ++i) message += (i ? ", " : "") + names[i];
    }
    throw ControlFailure(message);
}

} // namespace tarlo::ControlCommands
