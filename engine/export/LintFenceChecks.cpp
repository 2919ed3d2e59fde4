// The linter's fence pass: fences that never close, untagged or unsupported diagrams, and lines
// of supported diagrams that are read but have no effect.
#include "engine/export/LintSupport.h"
#include "engine/export/Linter.h"
#include "engine/model/DiagramLimits.h"
#include "engine/parse/ConfigurationKeys.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/GitGraphParser.h"
#include "engine/parse/MarkdownScanner.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <set>

namespace tarlo::Linter {

namespace {

using namespace lint;
using Severity = LintDiagnostic::Severity;

struct FenceBodyLine {
    int64_t number;
    const std::string* text;
};

void chartValues(const std::vector<FenceBodyLine>& body, std::vector<LintDiagnostic>& out) {
    for (const FenceBodyLine& b : body) {
        std::string t = trim(*b.text);
        std::string lower = lowercased(t);
        if (!startsWith(lower, "bar") && !startsWith(lower, "line")) continue;
        size_t open = t.find('['), close = t.rfind(']');
        if (open == std::string::npos || close == std::string::npos || open > close) continue;
        for (std::string_view piece : split(std::string_view(t).substr(open + 1, close - open - 1), ',')) {
            std::string value = trim(piece);
            if (value.empty() || parseDecimal(value)) continue;
            out.push_back(
                finding(b.number, 1, Severity::warning, "bad-chart-value",
                        "`" + value +
                            "` isn't a finite number, so this slot won't plot — expected a number in "
                            "this bar/line value list"));
        }
    }
}

// A commit id written twice: the second commit gets a made-up id, so the graph is not the one
// written.
void repeatedCommitIDs(const std::vector<FenceBodyLine>& body, std::vector<LintDiagnostic>& out) {
    std::set<std::string> seen;
    for (const FenceBodyLine& b : body) {
        std::string t = trim(*b.text);
        auto id = GitGraphParser::writtenCommitID(t, lowercased(t));
        if (!id || seen.insert(*id).second) continue;
        out.push_back(finding(b.number, indentWidth(*b.text) + 1, Severity::error, "repeated-commit-id",
                              "commit id `" + *id +
                                  "` is already used by an earlier commit; each commit needs its own id"));
    }
}

void sequenceNotes(const std::vector<FenceBodyLine>& body, std::vector<LintDiagnostic>& out) {
    for (const FenceBodyLine& b : body) {
        std::string lower = lowercased(trim(*b.text));
        if (!startsWith(lower, "note ") || lower.find(':', 5) == std::string::npos) continue;
        out.push_back(
            finding(b.number, indentWidth(*b.text) + 1, Severity::info, "sequence-note",
                    "`Note` renders as a muted caption now — consider `desc <target>: …`, `payload`, "
                    "or `hint <target>: …` instead for an annotation tied to a participant or message"));
    }
}

// What the diagram's reader says of the lines it did not draw, one finding each.
void lineReportFindings(const std::vector<FenceBodyLine>& body, const LineReports& reports,
                        std::vector<LintDiagnostic>& out) {
    // Reports come in line order; a line that repeats one construct is told of it once.
    std::set<std::pair<LineReportKind, std::string_view>> said;
    for (size_t r = 0; r < reports.size(); ++r) {
        const LineReport& report = reports[r];
        if (r > 0 && reports[r - 1].line != report.line) said.clear();
        if (!said.emplace(report.kind, report.message).second) continue;
        const FenceBodyLine& b = body[report.line];
        const int column = indentWidth(*b.text) + 1;
        if (report.kind == LineReportKind::notDrawn)
            out.push_back(finding(b.number, column, Severity::info, "not-drawn", report.message));
        else
            out.push_back(finding(
                b.number, column, Severity::warning, "unread-line",
                std::string(report.drawn ? "Tarlo can't read all of this line; it draws what it read — "
                                         : "Tarlo can't read this line, so it skips it and draws "
                                           "nothing from it — ") +
                    (report.message.empty()
                         ? std::string("look for an unclosed bracket, quote or `|label|`, an "
                                       "arrow missing a side, or a keyword missing its values")
                         : "expected " + report.message)));
    }
}

std::vector<std::string> bodyTexts(const std::vector<FenceBodyLine>& body) {
    std::vector<std::string> texts;
    for (const FenceBodyLine& b : body) texts.push_back(*b.text);
    return texts;
}

// What lint says of a first word no reader takes, as the diagram's card says it: a language
// drawn elsewhere only, a slip of a known name, or a word that names no diagram.
std::string unsupportedMessage(const std::string& keyword) {
    static const std::string supported =
        " Supported: flowchart, sequenceDiagram, classDiagram, erDiagram, stateDiagram-v2, gantt, mindmap, "
        "pie, xychart-beta, timeline, journey, quadrantChart, gitGraph, treemap-beta, requirementDiagram, "
        "sankey-beta, packet-beta, C4Context, C4Container, C4Component, C4Dynamic, C4Deployment, kanban, "
        "radar-beta, block-beta, architecture-beta, info, treeView-beta, zenuml.";
    if (isOtherDiagramLanguage(keyword))
        return "`" + keyword + "` is a diagram language Tarlo does not draw yet — it will draw nothing." +
               supported;
    const std::string close = closestDiagramLanguage(keyword);
    return "Unknown diagram type `" + keyword + "` — it will draw nothing." +
           (close.empty() ? supported : " Did you mean '" + close + "'?");
}

// A diagram every output refuses for its size, in the words they refuse it with.
void overLimit(const std::vector<FenceBodyLine>& body, const std::vector<std::string>& texts,
               std::vector<LintDiagnostic>& out) {
    if (auto why = diagramTooLarge(parseDiagramBody(texts)))
        out.push_back(finding(body[*headerLineIndex(texts)].number, 1, Severity::error, "over-limit", *why));
}

void mermaidBody(const std::vector<FenceBodyLine>& body, const std::vector<std::string>& texts,
                 std::vector<LintDiagnostic>& out) {
    DiagramKind kind = detectDiagramKind(texts);
    if (kind == DiagramKind::unknown) {
        // The keyword is read past configuration, as the scanner reads it.
        const FenceBodyLine& header = body[*headerLineIndex(texts)];
        out.push_back(finding(header.number, 1, Severity::warning, "unsupported-diagram",
                              unsupportedMessage(firstWord(trim(*header.text)))));
        return;
    }
    // Once for each directive, at its first line, however many lines it runs over; one whose
    // settings the diagram takes is not ignored.
    // A directive refused for its size is told of as such, not as ignored.
    const std::vector<size_t> refused = refusedConfiguration(texts);
    for (size_t open : unappliedDirectives(texts))
        if (std::find(refused.begin(), refused.end(), open) == refused.end())
            out.push_back(
                finding(body[open].number, 1, Severity::info, "ignored-init",
                        "`%%{init}%%` theme/config directives are ignored — Tarlo uses its own theme "
                        "(set colors with `style` / `classDef`, or a `tarlo.config`)."));
    overLimit(body, texts, out);
    const LineReports reports = tarlo::lineReports(texts, kind);
    if (kind == DiagramKind::xychart) {
        chartValues(body, out);
    } else if (kind == DiagramKind::sequence) {
        sequenceNotes(body, out);
    } else if (kind == DiagramKind::gitGraph) {
        repeatedCommitIDs(body, out);
    }
    lineReportFindings(body, reports, out);
}

} // namespace

std::vector<LintDiagnostic> fenceDiagnostics(const std::vector<std::string>& lines) {
    std::vector<LintDiagnostic> out;
    for (size_t i = 0; i < lines.size();) {
        std::optional<FenceOpener> opener = MarkdownScanner::fenceLine(lines[i]);
        if (!opener) {
            ++i;
            continue;
        }
        size_t j = fenceClose(lines, i, opener->backticks);
        std::vector<FenceBodyLine> body;
        for (size_t k = i + 1; k < j; ++k) body.push_back({static_cast<int64_t>(k) + 1, &lines[k]});
        if (j == lines.size()) {
            out.push_back(
                finding(static_cast<int64_t>(i) + 1, 1, Severity::error, "unterminated-fence",
                        "this ``` fence is never closed — Tarlo swallows the rest of the file into it; "
                        "add a closing ``` line"));
            return out;
        }
        const std::vector<std::string> texts = bodyTexts(body);
        const std::optional<size_t> header = headerLineIndex(texts);
        if (!opener->info.empty()) {
            if (startsWith(opener->info, "mermaid") && header) {
                mermaidBody(body, texts, out);
            } else if (opener->info == "diff") {
                lineReportFindings(body, tarlo::lineReports(texts, DiagramKind::diff), out);
            } else if (opener->info == "tarlo" && detectDiagramKind(texts) == DiagramKind::architecture) {
                // Tarlo's own maps: the same reader's reports as in a mermaid fence.
                overLimit(body, texts, out);
                lineReportFindings(body, tarlo::lineReports(texts, DiagramKind::architecture), out);
            }
        } else if (header) {
            if (detectDiagramKind(texts) != DiagramKind::unknown)
                out.push_back(
                    finding(static_cast<int64_t>(i) + 1, 1, Severity::warning, "untagged-diagram",
                            "this ``` fence looks like a `" + firstWord(trim(texts[*header])) +
                                "` diagram but has no language tag, so Tarlo renders it as a code block — "
                                "tag it ```mermaid (or ```tarlo for architecture)"));
        }
        i = j + 1;
    }
    return out;
}

} // namespace tarlo::Linter
