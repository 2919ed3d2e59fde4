// `tarlo lint`: one line per finding on standard output, a summary on standard error.
#include "app/cli/RenderCLI.h"

#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/text/Json.h"
#include "engine/text/Text.h"

#include <filesystem>

namespace tarlo::RenderCLI {

namespace {

constexpr std::string_view kLintUsage =
    R"(usage: tarlo lint [--strict] [--tarlo-only] [--format text|json] <file.md | dir> [...]

Checks Markdown files for problems the renderer silently ignores. A folder is walked as a
workspace lists it: every .md and .tarlo.md file, without hidden folders, node_modules, build
output and the like.
  broken-file-ref     a hint/link/image points at a file that doesn't exist
  unterminated-fence  a ``` fence with no closing ``` (swallows the rest of the file)
  unsupported-diagram a ```mermaid type Tarlo can't render (draws nothing)
  unsupported-html    an HTML tag other than <br> in a label (renders literally)
  phantom-edge        an unrecognized edge like <==> (leaks a stray node)
  untagged-diagram    a ``` fence with diagram syntax but no mermaid/tarlo tag
  detached-annotation a tarlo annotation block with no diagram before it
  unknown-directive   a tarlo directive line whose keyword isn't recognized
  broken-node-ref     a directive targeting a node/edge/group/label that doesn't exist
  unread-line         a diagram line Tarlo can't read (skipped, draws nothing)
  not-drawn           a diagram line Tarlo reads but does not draw (a click, an icon)
  prefer-desc         a <br> a `desc:` directive would express more cleanly
  prefer-theme-color  a raw #hex color instead of a theme name / config token

Options:
  --strict            exit 1 on warnings too, not only on errors
  --tarlo-only        in folders, check only .tarlo.md files
  --format json       one JSON object on standard output: the files checked, the counts and
                      every finding (path, line, column, severity, rule, message)

Prints `path:line:col: severity: message [rule]`, then on standard error how many files were
checked and what was found. Exits 1 if any errors (with --strict, any warnings too).)";

std::string filesChecked(int64_t files) {
    return std::to_string(files) + (files == 1 ? " file checked" : " files checked");
}

} // namespace

// Messages quote document text; control characters are shown escaped so a document cannot
// drive the terminal.
std::string escapeControls(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char32_t c : toUtf32(text)) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else {
            out += toUtf8(c);
        }
    }
    return out;
}

std::string findingLine(const std::string& path, const LintDiagnostic& d) {
    return escapeControls(path) + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
           std::string(severityName(d.severity)) + ": " + escapeControls(d.message) + " [" + d.rule + "]\n";
}

int lint(const Args& args, std::ostream& out, std::ostream& err) {
    Args paths;
    bool strict = false, json = false;
    DocumentWalk walk{.asWorkspace = true};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            out << kLintUsage << '\n' << std::flush;
            return 0;
        }
        if (a == "--strict") {
            strict = true;
        } else if (a == "--tarlo-only") {
            walk.tarloOnly = true;
        } else if (a == "--format" || a.starts_with("--format=")) {
            std::string format;
            if (a == "--format") {
                try {
                    format = optionValue(args, i);
                } catch (const CLIError& e) {
                    return fail(err, e.what());
                }
            } else {
                format = a.substr(9);
            }
            if (format != "text" && format != "json")
                return fail(err, "unknown format " + escapeControls(format) + " (text or json)");
            json = format == "json";
        } else if (!a.empty() && a[0] == '-') {
            return fail(err, "unknown option " + a);
        } else {
            paths.push_back(a);
        }
    }
    if (paths.empty()) {
        err << "tarlo: no input files\n\n" << kLintUsage << '\n' << std::flush;
        return 1;
    }
    size_t unreadableFolders = 0;
    std::vector<std::string> docs = collectDocuments(paths, err, &unreadableFolders, walk);
    if (docs.empty() && unreadableFolders == 0)
        return fail(err, walk.tarloOnly ? "no .tarlo.md files found" : "no Markdown files found");
    int64_t errors = static_cast<int64_t>(unreadableFolders), warnings = 0, suggestions = 0, checked = 0;
    Json findings = Json::array(), unreadable = Json::array();
    for (const std::string& doc : docs) {
        std::string path = std::filesystem::absolute(doc).lexically_normal().string();
        std::string text;
        try {
            text = readDocumentFile(doc);
        } catch (const FileError& e) {
            fail(err, "cannot read " + escapeControls(path) + ": " + escapeControls(e.reason));
            if (json) unreadable.push_back({{"path", path}, {"reason", e.reason}});
            ++errors;
            continue;
        }
        ++checked;
        std::string lines;
        for (const LintDiagnostic& d : Tarlo::lint(text, path)) {
            std::string severity(severityName(d.severity));
            if (json)
                findings.push_back({{"path", path},
                                    {"line", d.line},
                                    {"column", d.column},
                                    {"severity", severity},
                                    {"rule", d.rule},
                                    {"message", d.message}});
            else
                lines += findingLine(path, d);
            switch (d.severity) {
            case LintDiagnostic::Severity::error: ++errors; break;
            case LintDiagnostic::Severity::warning: ++warnings; break;
            case LintDiagnostic::Severity::info: ++suggestions; break;
            }
        }
        out << lines << std::flush;
    }
    bool failed = errors > 0 || (strict && warnings > 0);
    if (json) {
        Json report = {{"files", checked},
                       {"errors", errors},
                       {"warnings", warnings},
                       {"suggestions", suggestions},
                       {"failed", failed},
                       {"findings", std::move(findings)},
                       {"unreadable", std::move(unreadable)}};
        out << writeJson(report, {.pretty = true, .escapeControls = true}) << '\n' << std::flush;
    }
    err << "tarlo lint: " << errors << " error(s), " << warnings << " warning(s), " << suggestions
        << " suggestion(s); " << filesChecked(checked) << "\n"
        << std::flush;
    return failed ? 1 : 0;
}

} // namespace tarlo::RenderCLI
