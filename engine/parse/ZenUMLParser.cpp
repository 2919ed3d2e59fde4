/*
 * Rewrites the lines of a ZenUML body as sequence statements, then lets the sequence reader build
 * the diagram from them. State is carried from line to line: the stack of open blocks tells who
 * sends a call and how a closing brace is written, and a pending reply mark waits for the next
 * arrow message. Lines must therefore be translated in order. Each statement is stored with the
 * index of the body line it came from, so that reports about the generated text can be pointed
 * back at the text the user wrote.
 */
#include "engine/parse/ZenUMLParser.h"

#include "engine/parse/ChartLines.h"
#include "engine/parse/SequenceParser.h"
#include "engine/text/RegexCache.h"

#include <algorithm>
#include <utility>

namespace tarlo {

using namespace chartlines;

namespace {

// A block a «{» opened: a call whose callee is active until its «}», or a fragment.
struct Block {
    // Decides how the block closes: a call with "deactivate" and its callee, a fragment with
    // "end".
    bool call = false;
    std::string callee, caller; // a call's
};

struct Translation {
    ZenUMLParser::Translated out;
    std::vector<Block> blocks;
    bool replyNext = false; // «@return» makes the next message a reply
    size_t line = 0;

    void emit(std::string statement) {
        // The two lists grow together, one entry each, because parse looks up a statement's origin
        // by its index.
        out.lines.push_back(std::move(statement));
        out.from.push_back(line);
    }
    // Who sends a call written without a caller: the callee of the call it is nested in; at the
    // top, the callee itself, as a message to itself.
    std::string caller(const std::string& callee) const {
        // Fragments are stepped over: in "A.b() {", then "if(x) {", a bare "C.d()" is sent by A.
        for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
            if (b->call) return b->callee;
        return callee;
    }
};

// «while(x) {», «if (x) {», «opt {»: the keyword and the condition, when the line opens a block.
struct Opening {
    std::string keyword, condition;
};

std::optional<Opening> fragmentOpening(const std::string& t) {
    static const std::string pattern =
        R"re(^(while|for|foreach|forEach|loop|if|opt|par|try|critical)\s*(?:\((.*)\))?\s*\{$)re";
    const auto m = RegexCache::regex(pattern)->search(t);
    if (!m) return std::nullopt;
    return Opening{lowercased(m->str(t, 1)), m->has(2) ? trim(m->str(t, 2)) : std::string()};
}

// «} else if(x) {», «} else {», «} catch {», «} catch(e) {», «} finally {».
std::optional<Opening> fragmentDivider(const std::string& t) {
    static const std::string pattern = R"re(^\}\s*(else\s+if|else|catch|finally)\s*(?:\((.*)\))?\s*\{$)re";
    const auto m = RegexCache::regex(pattern)->search(t);
    if (!m) return std::nullopt;
    std::string word = lowercased(m->str(t, 1));
    const std::string condition = m->has(2) ? trim(m->str(t, 2)) : std::string();
    // However many spaces stand between the two words, callers can compare with the one spelling.
    if (startsWith(word, "else") && word != "else") word = "else if";
    return Opening{word, condition};
}

// The sequence fragment a ZenUML keyword draws as.
std::string fragmentOf(const std::string& keyword) {
    if (keyword == "if") return "alt";
    if (keyword == "opt" || keyword == "par" || keyword == "critical") return keyword;
    if (keyword == "try") return "alt";
    return "loop";
}

// «[Type] a = A.method(args) {», «Client->A.method()», «A.method» and the like.
struct Call {
    std::string assigned, from, to, method;
    bool opens = false;
};

std::optional<Call> readCall(const std::string& t) {
    static const std::string pattern =
        R"re(^(?:(?:[\w<>\[\]]+\s+)?(\w+)\s*=\s*)?(?:([\w"]+)\s*->\s*)?([\w"]+)\.(\w+\s*(?:\(.*\))?)\s*(\{)?$)re";
    const auto m = RegexCache::regex(pattern)->search(t);
    if (!m) return std::nullopt;
    // "Order o = Client->Shop.buy(1) {" gives assigned "o", from "Client", to "Shop", method
    // "buy(1)" and opens true; the type is matched but not kept.
    Call call;
    if (m->has(1)) call.assigned = std::string(m->str(t, 1));
    if (m->has(2)) call.from = unquote(m->str(t, 2));
    call.to = unquote(m->str(t, 3));
    call.method = std::string(m->str(t, 4));
    call.opens = m->has(5);
    return call;
}

void translateLine(Translation& tr, const std::string& t, LineReports* reports) {
    const std::string low = lowercased(t);
    if (startsWith(t, "//")) {
        reportNotDrawn(reports, tr.line, "a comment is read; Tarlo draws no comments in a sequence");
        return;
    }
    if (startsWith(low, "title ")) return tr.emit("title " + trim(std::string_view(t).substr(6)));
    if (low == "@return" || low == "@reply") {
        tr.replyNext = true;
        return;
    }
    if (t == "}") {
        if (tr.blocks.empty()) return reportUnread(reports, tr.line, "a `{` before this `}`");
        const Block block = tr.blocks.back();
        tr.blocks.pop_back();
        return tr.emit(block.call ? "deactivate " + block.callee : "end");
    }
    if (auto divider = fragmentDivider(t)) {
        // Only a fragment can have a further branch; when a call is innermost the line is reported
        // and the stack stays as it is.
        if (tr.blocks.empty() || tr.blocks.back().call)
            return reportUnread(reports, tr.line, "an `if` or `try` block before `" + divider->keyword + "`");
        // "} else if(y) {" becomes "else y", while "} catch(e) {" keeps its word and becomes "else
        // catch e". Nothing is popped, as all branches share the one block and its single "end".
        const std::string label = divider->keyword == "else if" || divider->keyword == "else"
                                      ? divider->condition
                                      : trim(divider->keyword + " " + divider->condition);
        return tr.emit(trim("else " + label));
    }
    if (auto opening = fragmentOpening(t)) {
        // An empty Block is a fragment, since call is false by default.
        tr.blocks.push_back({});
        const std::string label = opening->keyword == "try" ? "try" : opening->condition;
        return tr.emit(trim(fragmentOf(opening->keyword) + " " + label));
    }
    // This must come before the participant pattern at the end, which would take a bare "return"
    // as a name.
    if (startsWith(low, "return ") || low == "return") {
        const std::string value = trim(std::string_view(t).substr(6));
        // The value goes from the innermost call's callee back to its caller: inside "A->B.get()
        // {", "return x" becomes "B-->>A: x". The block stays open until its own brace.
        for (auto b = tr.blocks.rbegin(); b != tr.blocks.rend(); ++b)
            if (b->call) return tr.emit(b->callee + "-->>" + b->caller + ": " + value);
        return reportUnread(reports, tr.line, "a call's block `{ … }` around `return`");
    }
    // «A->B: text», a reply when «@return» came before.
    static const std::string async = R"re(^([\w"]+)\s*->\s*([\w"]+)\s*:\s*(.*)$)re";
    if (const auto m = RegexCache::regex(async)->search(t)) {
        const std::string from = unquote(m->str(t, 1)), to = unquote(m->str(t, 2));
        // Taking the mark also clears it, so one "@return" turns just one message into a reply.
        const bool reply = std::exchange(tr.replyNext, false);
        return tr.emit(from + (reply ? "-->>" : "->>") + to + ": " + std::string(m->str(t, 3)));
    }
    // «new A», «new A(args)», «a = new A()».
    static const std::string creation = R"re(^(?:(\w+)\s*=\s*)?new\s+(\w+)\s*(\(.*\))?\s*(\{)?$)re";
    if (const auto m = RegexCache::regex(creation)->search(t)) {
        const std::string name(m->str(t, 2));
        // The sender is worked out before the new block is pushed; afterwards the innermost call
        // would be the created participant itself.
        const std::string from = tr.caller(name);
        tr.emit("create participant " + name);
        tr.emit(from + "->>" + name + ": new" + (m->has(3) ? std::string(m->str(t, 3)) : ""));
        if (m->has(4)) {
            tr.blocks.push_back({true, name, from});
            tr.emit("activate " + name);
        }
        return;
    }
    if (auto call = readCall(t)) {
        const std::string from = call->from.empty() ? tr.caller(call->to) : call->from;
        tr.emit(from + "->>" + call->to + ": " + call->method);
        if (call->opens) {
            tr.blocks.push_back({true, call->to, from});
            tr.emit("activate " + call->to);
        }
        if (!call->assigned.empty()) {
            // A call with a block has its body still to come, so no reply is drawn here. Without
            // one the reply follows at once: "a = B.get()" sent by A gives "A->>B: get()" and then
            // "B-->>A: a". A message to oneself gets no reply.
            if (call->opens) {
                reportNotDrawn(reports, tr.line,
                               "the value `" + call->assigned + "` is read; it is drawn with `return`");
            } else if (from != call->to) {
                tr.emit(call->to + "-->>" + from + ": " + call->assigned);
            }
        }
        return;
    }
    // A participant: «Bob», «A as Alice», «@Actor Alice», «@Database Bob as Store».
    static const std::string participant = R"re(^(?:@(\w+)\s+)?([\w"]+)(?:\s+as\s+(.+))?$)re";
    if (const auto m = RegexCache::regex(participant)->search(t)) {
        const std::string name = unquote(m->str(t, 2));
        const std::string annotator = m->has(1) ? lowercased(m->str(t, 1)) : "";
        // "@Actor Alice" becomes "actor Alice", while "@Database Bob as Store" becomes
        // "participant Bob as Store" with a note that the annotator is not drawn.
        std::string statement = (annotator == "actor" ? "actor " : "participant ") + name;
        if (m->has(3)) statement += " as " + trim(m->str(t, 3));
        if (!annotator.empty() && annotator != "actor")
            reportNotDrawn(reports, tr.line,
                           "the annotator `@" + std::string(m->str(t, 1)) + "` is read; drawn as a box");
        return tr.emit(statement);
    }
    reportUnread(reports, tr.line,
                 "a participant, a message such as `A->B: text` or `A.method()`, or a block such as "
                 "`if(x) {`");
}

} // namespace

ZenUMLParser::Translated ZenUMLParser::translate(const std::vector<std::string>& lines,
                                                 LineReports* reports) {
    Translation tr;
    // Written while the line index is still 0, so the origin list is never empty, even for an
    // empty body; parse relies on that when it takes its size less one.
    tr.emit("sequenceDiagram");
    SkippedLines skipped;
    bool headerRead = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        tr.line = i;
        const std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        // Only the first header is dropped; a later line of the same form is translated like any
        // other.
        if (!headerRead && isHeader(lowercased(t), "zenuml")) {
            headerRead = true;
            continue;
        }
        translateLine(tr, t, reports);
    }
    // Blocks left open close at the end, as the sequence reader would close them.
    while (!tr.blocks.empty()) {
        // The innermost block closes first, and these statements carry the index of the last body
        // line.
        const Block block = tr.blocks.back();
        tr.blocks.pop_back();
        tr.emit(block.call ? "deactivate " + block.callee : "end");
    }
    return tr.out;
}

Diagram ZenUMLParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    const Translated translated = translate(lines, reports);
    LineReports own;
    // Without a report list the own list stays empty, so the loop below never touches the null
    // pointer.
    Diagram diagram = SequenceParser::parse(translated.lines, reports ? &own : nullptr);
    // The sequence reader speaks of the statements made here; each is told at the line it is from.
    for (LineReport& report : own) {
        // The index is held to the last statement, so a report placed past the end still finds a
        // body line.
        report.line = translated.from[std::min(report.line, translated.from.size() - 1)];
        reports->push_back(std::move(report));
    }
    // The source kept is the ZenUML body as given, not the statements made from it.
    diagram.rawSource = joinLines(lines);
    return diagram;
}

} // namespace tarlo
