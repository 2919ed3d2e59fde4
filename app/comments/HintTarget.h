#pragma once
// What a hint window shows, and the one value that names it: equal targets are the same window.

#include <optional>
#include <string>
#include <tuple>

namespace tarlo {

struct HintTarget {
    std::string baseDir;                     // relativePath and inline links resolve inside it
    std::optional<std::string> title;        // the window title; absent: "Hint"
    std::optional<std::string> inlineText;   // Markdown shown when no file is named
    std::optional<std::string> relativePath; // a file in baseDir, or an absolute path

    // The named file, normalised (dot and dot-dot segments applied); none when relativePath is
    // absent or empty, or is relative while baseDir is empty (never the working folder).
    std::optional<std::string> resolvedPath() const;

    friend bool operator==(const HintTarget&, const HintTarget&) = default;
    // An order, so targets can key the table of open windows.
    friend bool operator<(const HintTarget& a, const HintTarget& b) {
        return std::tie(a.baseDir, a.title, a.inlineText, a.relativePath) <
               std::tie(b.baseDir, b.title, b.inlineText, b.relativePath);
    }
};

// Markdown documents open as documents: a name ending ".tarlo.md" exactly, or the extension
// "md" in any case.
bool namesMarkdownDocument(const std::string& path);
// A name ending ".tarlo.md" exactly: shown on a canvas.
bool namesDiagramDocument(const std::string& path);

} // namespace tarlo
