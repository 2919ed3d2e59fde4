#pragma once
// The document linter: the problems the scanner and renderer pass over in silence, each as a
// finding with a 1-based line and column, a severity, a rule id and a message for the author.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

struct LintDiagnostic {
    enum class Severity { error, warning, info };

    int64_t line = 0;
    int64_t column = 0;
    Severity severity = Severity::error;
    std::string rule;
    std::string message;

    friend bool operator==(const LintDiagnostic&, const LintDiagnostic&) = default;
};

// "error", "warning", "info"; and back (nothing for any other text).
std::string_view severityName(LintDiagnostic::Severity severity);
std::optional<LintDiagnostic::Severity> severityNamed(std::string_view name);

namespace Linter {

using FileExists = std::function<bool(const std::string& path)>;

// Findings of the whole text, sorted stably by line and column. baseDir is the folder that
// relative links resolve against (none: links are not checked).
std::vector<LintDiagnostic> lint(std::string_view text, const std::optional<std::string>& baseDir,
                                 const FileExists& fileExists);
// The file-system test both callers use: something exists at the path.
bool fileExists(const std::string& path);

// The fence pass and the companion-block pass over the document's lines, in production order.
std::vector<LintDiagnostic> fenceDiagnostics(const std::vector<std::string>& lines);
std::vector<LintDiagnostic> blockDiagnostics(const std::vector<std::string>& lines);

} // namespace Linter

} // namespace tarlo
