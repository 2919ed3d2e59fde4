#pragma once
// Small documents the comment tests edit around: a paragraph and flowcharts whose nodes a
// comment can name.

#include <string>

namespace tarlo::test {

inline std::string fence(const std::string& body) {
    return "```mermaid\n" + body + "\n```\n\n";
}

inline const std::string kIntro = "Intro paragraph.\n\n";
inline const std::string kAlpha = fence("flowchart LR\nA[Alpha] --> B[Beta]");
inline const std::string kXray = fence("flowchart LR\nX[Xray] --> Y[Yank]");

} // namespace tarlo::test
