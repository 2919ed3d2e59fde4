#pragma once
// The CommonMark and GitHub Markdown examples kept under tests/fixtures/commonmark: each
// example's Markdown and the HTML expected for it.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarlo::testing {

struct CommonMarkExample {
    std::string name; // file, number and section
    std::string markdown;
    std::string html;
};

inline std::vector<CommonMarkExample> commonMarkExamples() {
    const std::string fence(32, '`');
    std::vector<CommonMarkExample> out;
    for (const char* file : {"commonmark-examples.txt", "gfm-examples.txt"}) {
        std::ifstream in(std::string(TARLO_FIXTURES) + "/commonmark/" + file);
        std::string line, section;
        int state = 0, number = 0; // 0 outside, 1 Markdown, 2 HTML, 3 a disabled example
        CommonMarkExample example;
        auto tabs = [](std::string s) {
            for (size_t at; (at = s.find("\u2192")) != std::string::npos;) s.replace(at, 3, "\t");
            return s;
        };
        while (std::getline(in, line)) {
            if (state == 0 && line.starts_with("#")) section = line.substr(line.find(' ') + 1);
            if (state == 0 && line.starts_with(fence + " example")) {
                // Examples marked disabled are ones GitHub's reader no longer holds to.
                state = line.find("disabled") != std::string::npos ? 3 : 1;
                example = {std::string(file) + " " + std::to_string(++number) + " (" + section + ")", {}, {}};
            } else if (state == 3 && line == fence) {
                --number, state = 0;
            } else if (state == 1 && line == ".") {
                state = 2;
            } else if (state == 2 && line == fence) {
                example.markdown = tabs(example.markdown);
                example.html = tabs(example.html);
                out.push_back(example);
                state = 0;
            } else if (state == 1) {
                example.markdown += line + "\n";
            } else if (state == 2) {
                example.html += line + "\n";
            }
        }
    }
    return out;
}

} // namespace tarlo::testing
