#include "app/cli/ControlCommand.h"

#include "app/cli/ControlChannel.h"
#include "app/cli/RenderCLI.h"
#include "engine/text/Json.h"
#include "engine/text/Text.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace tarlo::RenderCLI {

namespace {

// clang-format off
const std::map<std::string, std::string> kUsages = {
    {"state", "tarlo state                                 print what the focused window is showing (JSON)"},
    {"goto", "tarlo goto <document>                       switch to another document (name or path; opens its repo's workspace if out of scope)"},
    {"focus", "tarlo focus <nodeId|groupId> [--zoom N] [--no-pulse]  centre on a node or group and pulse a highlight"},
    {"open-hint", "tarlo open-hint <nodeId>                     open a node's (?) hint window"},
    {"comment", "tarlo comment list [--all] [--json]          the open review comments (--all: resolved too): id, author, time, state, line, replies\n"
                "  tarlo comment add --line N|--node ID|--quote TEXT <text>  comment on a line, a node or group, or quoted prose\n"
                "  tarlo comment delete <id>                  delete a review comment by its id (list, Copy comments and state show ids)\n"
                "  tarlo comment resolve <id>                 mark a comment resolved: kept, hidden until shown\n"
                "  tarlo comment reopen <id>                  open a resolved comment again\n"
                "  tarlo comment reply <id> <text>            answer a comment, under your name and the time\n"
                "  Each takes --doc PATH: act on that document whatever the window shows (without it: the shown one).\n"
                "  Comments and replies are signed --author NAME, else $TARLO_AUTHOR, else your git user.name."},
    {"perf-scroll", "tarlo perf-scroll [--speed POINTS_PER_SEC] [--duration SECONDS]  profile very fast document scrolling"},
};
// clang-format on

std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + path.substr(1) : path;
}

} // namespace

std::string controlUsage(const std::string& word) {
    auto it = kUsages.find(word);
    return it == kUsages.end() ? std::string() : it->second;
}

std::string resolveDocumentArgument(const std::string& argument) {
    namespace fs = std::filesystem;
    std::string expanded = expandTilde(argument);
    std::error_code ec;
    if (expanded.empty() || !fs::exists(expanded, ec)) return argument;
    fs::path absolute = fs::absolute(expanded, ec).lexically_normal();
    if (ec) return argument;
    std::string out = absolute.string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

int runControlCommand(const std::string& word, const std::vector<std::string>& args, std::ostream& out,
                      std::ostream& err) {
    std::optional<std::string> token;
    std::optional<double> zoom, speed, duration;
    bool pulse = true;
    // The comment command's options.
    std::optional<std::string> doc, author, node, quote, lineArg;
    bool all = false, asJson = false;
    auto text = [&](size_t& i, std::optional<std::string>& into) {
        into = i + 1 < args.size() ? std::optional(args[++i]) : std::nullopt;
        return into.has_value();
    };
    bool missing = false;
    std::vector<std::string> positional;
    auto number = [&](size_t& i) -> std::optional<double> {
        if (i + 1 >= args.size()) return std::nullopt;
        return parseDecimal(args[++i]);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--window") {
            token = i + 1 < args.size() ? std::optional(args[++i]) : std::nullopt;
        } else if (a == "--zoom") {
            zoom = number(i);
        } else if (a == "--speed") {
            speed = number(i);
        } else if (a == "--duration") {
            duration = number(i);
        } else if (a == "--no-pulse") {
            pulse = false;
        } else if (word == "comment" &&
                   (a == "--doc" || a == "--author" || a == "--node" || a == "--quote" || a == "--line")) {
            std::optional<std::string>& into = a == "--doc"      ? doc
                                               : a == "--author" ? author
                                               : a == "--node"   ? node
                                               : a == "--quote"  ? quote
                                                                 : lineArg;
            missing = missing || !text(i, into);
        } else if (word == "comment" && a == "--all") {
            all = true;
        } else if (word == "comment" && a == "--json") {
            asJson = true;
        } else if (a == "-h" || a == "--help") {
            out << controlUsage(word) << '\n' << std::flush;
            return 0;
        } else {
            positional.push_back(a);
        }
    }
    if (!token)
        if (const char* env = std::getenv("TARLO_WINDOW")) token = env;

    Json request = {{"cmd", word}};
    if (token) request["window"] = *token;
    bool needsArgument = word == "goto" || word == "focus" || word == "open-hint" || word == "comment";
    if (needsArgument && positional.empty()) return fail(err, "usage:\n  " + controlUsage(word));
    if (word == "goto") {
        request["arg"] = resolveDocumentArgument(positional[0]);
    } else if (word == "focus") {
        request["arg"] = positional[0];
        if (zoom) request["zoom"] = *zoom;
        request["pulse"] = pulse;
    } else if (word == "open-hint") {
        request["arg"] = positional[0];
    } else if (word == "comment") {
        const std::string& sub = positional[0];
        if (missing) return fail(err, "usage:\n  " + controlUsage(word));
        request["sub"] = sub;
        // add's one argument is its text; the others' first is the comment's id.
        size_t first = 1;
        if (sub != "add" && positional.size() > 1) request["arg"] = positional[first++];
        if (positional.size() > first) request["text"] = positional[first]; // a reply's or an added comment's
        if (doc) request["doc"] = resolveDocumentArgument(*doc);
        if (!author)
            if (const char* env = std::getenv("TARLO_AUTHOR"); env && *env) author = env;
        if (author) request["author"] = *author;
        if (node) request["node"] = *node;
        if (quote) request["quote"] = *quote;
        if (lineArg) {
            std::optional<int64_t> n = parseInt64(*lineArg);
            if (!n) return fail(err, "--line takes a line number");
            request["line"] = *n;
        }
        if (all) request["all"] = true;
        if (sub == "list" && !asJson) {
            std::string reply;
            try {
                reply = writeJson(request);
            } catch (const JsonError&) {
                return fail(err, "could not encode request");
            }
            return sendControlRequest(reply, out, err, printCommentList);
        }
    } else if (word == "perf-scroll") {
        request["speed"] = speed.value_or(12000);
        request["duration"] = duration.value_or(4);
    }
    std::string line;
    try {
        line = writeJson(request);
    } catch (const JsonError&) {
        return fail(err, "could not encode request");
    }
    return sendControlRequest(line, out, err);
}

int sendControlRequest(const std::string& request, std::ostream& out, std::ostream& err,
                       const ReplyPrinter& print) {
    using namespace ControlChannel;
    const char* notRunning = "Tarlo isn't running (no control port). Open the app and try again.";
    // The app takes the same folder and refuses it for the same reason, so that reason, not a
    // missing app, is why no port answers.
    std::string refused;
    std::optional<std::string> path = socketPath(&refused);
    if (!path)
        return fail(err, "Tarlo can't be reached: " + escapeControls(refused) +
                             " (the app refuses it too; fix it, then restart Tarlo)");
    Connection connection = connectTo(*path);
    if (connection.result == ConnectResult::absent || connection.result == ConnectResult::refused)
        return fail(err, notRunning);
    std::string why = "could not connect";
    std::optional<std::string> reply = exchange(connection, request, why);
    if (!reply) return fail(err, "no response from Tarlo (" + why + ")");
    std::optional<bool> ok = print ? print(*reply, out) : printReply(*reply, out);
    if (!ok) return fail(err, "no response from Tarlo (malformed reply)");
    return *ok ? 0 : 1;
}

std::optional<bool> printCommentList(std::string_view reply, std::ostream& out) {
    Json parsed;
    try {
        parsed = readJson(reply);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    auto ok = parsed.find("ok");
    auto comments = parsed.find("comments");
    if (ok == parsed.end() || !ok->is_boolean() || !ok->get<bool>() || comments == parsed.end() ||
        !comments->is_array())
        return printReply(reply, out);
    // Each line of a field escaped, continued under the one before.
    auto field = [](const Json& j, const char* key) {
        auto it = j.find(key);
        std::string raw = it != j.end() && it->is_string() ? it->get<std::string>() : std::string(), shown;
        size_t from = 0;
        for (size_t nl; (nl = raw.find('\n', from)) != std::string::npos; from = nl + 1)
            shown += escapeControls(std::string_view(raw).substr(from, nl - from)) + "\n      ";
        return shown + escapeControls(std::string_view(raw).substr(from));
    };
    // One line a comment, its replies indented under it; what a document holds is escaped, so no
    // text in it acts on the terminal.
    std::string text;
    for (const Json& c : *comments) {
        auto number = c.find("number");
        if (number == c.end() || !number->is_number_integer()) continue;
        std::string by = field(c, "author"), at = field(c, "time");
        text += "#" + std::to_string(number->get<int64_t>()) + " " + field(c, "state") + "  " +
                field(c, "anchor");
        text += (by.empty() ? "" : "  by " + by) + (at.empty() ? "" : ", " + at) + "\n    " +
                field(c, "text") + "\n";
        if (auto replies = c.find("replies"); replies != c.end() && replies->is_array())
            for (const Json& r : *replies)
                text += "    > " + field(r, "author") +
                        (field(r, "time").empty() ? "" : ", " + field(r, "time")) + ": " + field(r, "text") +
                        "\n";
    }
    if (comments->empty()) text = "no comments\n";
    out << "comments of " << field(parsed, "path") << ":\n" << text << std::flush;
    return true;
}

std::optional<bool> printReply(std::string_view reply, std::ostream& out) {
    Json outer;
    try {
        // Only decoded JSON is printed: raw reply bytes could carry terminal escapes, and DEL and
        // the C1 controls, which a terminal may act on, are escaped too.
        outer = rewriteJson(reply, {.pretty = true, .sortedKeys = true, .escapeControls = true}, out);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    out << '\n' << std::flush;
    auto ok = outer.find("ok");
    return ok != outer.end() && ok->is_boolean() && ok->get<bool>();
}

} // namespace tarlo::RenderCLI
