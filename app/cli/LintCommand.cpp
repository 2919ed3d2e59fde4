// `tarlo lint`: one line per finding on standard output, a summary on standard error.
#include "app/cli/RenderCLI.h"

#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <filesystem>

namespace tarlo::RenderCLI {

namespace {

constexpr std::string_view kLintUsage = R"(usage: tarlo lint <file.tarlo.md | dir> [...]

Checks .tarlo.md files for problems the renderer silently ignores:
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

Prints `path:line:col: severity: message [rule]`. Exits non-zero if any errors.)";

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

int lint(const Args& args, std::ostream& out, std::ostream& err) {
    Args paths;
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            out << kLintUsage << '\n' << std::flush;
            return 0;
        }
        if (!a.empty() && a[0] == '-') return fail(err, "unknown option " + a);
        paths.push_back(a);
    }
    if (paths.empty()) {
        err << "tarlo: no input files\n\n" << kLintUsage << '\n' << std::flush;
        return 1;
    }
    size_t unreadableFolders = 0;
    std::vector<std::string> docs = collectDocuments(paths, err, &unreadableFolders);
    if (docs.empty() && unreadableFolders == 0) return fail(err, "no .tarlo.md files found");
    int64_t errors = static_cast<int64_t>(unreadableFolders), warnings = 0, suggestions = 0;
    for (const std::string& doc : docs) {
        std::string path = std::filesystem::absolute(doc).lexically_normal().string();
        std::string text;
        try {
            text = readDocumentFile(doc);
        } catch (const FileError& e) {
            fail(err, "cannot read " + escapeControls(path) + ": " + escapeControls(e.reason));
            ++errors;
            continue;
        }
        std::string lines;
        for (const LintDiagnostic& d : Tarlo::lint(text, path)) {
            lines += escapeControls(path) + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) +
                     ": " + std::string(severityName(d.severity)) + ": " + escapeControls(d.message) + " [" +
                     d.rule + "]\n";
            switch (d.severity) {
            case LintDiagnostic::Severity::error: ++errors; break;
            case LintDiagnostic::Severity::warning: ++warnings; break;
            case LintDiagnostic::Severity::info: ++suggestions; break;
            }
        }
        out << lines << std::flush;
    }
    err << "tarlo lint: " << errors << " error(s), " << warnings << " warning(s), " << suggestions
        << " suggestion(s)\n"
        << std::flush;
    return errors > 0 ? 1 : 0;
}

} // namespace tarlo::RenderCLI
