#include "engine/parse/GitGraphParser.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "engine/parse/ChartLines.h"
#include "engine/parse/FrontMatterSettings.h"

namespace tarlo {
namespace {

using namespace chartlines;

// First occurrence of an ASCII word in the text, ignoring letter case.
size_t findFolded(std::string_view text, std::string_view word) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && lower(text[i + k]) == word[k]) ++k;
        if (k == word.size()) return i;
    }
    return std::string_view::npos;
}

// The value after "key:" anywhere in the line: a double-quoted text, or the first word.
std::optional<std::string> attribute(std::string_view key, std::string_view line) {
    size_t at = findFolded(line, std::string(key) + ":");
    if (at == std::string_view::npos) return std::nullopt;
    std::string rest = trim(line.substr(at + key.size() + 1));
    if (rest.empty()) return std::nullopt;
    if (rest[0] == '"') {
        if (size_t close = rest.find('"', 1); close != std::string::npos) return rest.substr(1, close - 1);
    }
    std::string_view word = std::string_view(rest).substr(0, rest.find(' '));
    while (!word.empty() && word.front() == '"') word.remove_prefix(1);
    while (!word.empty() && word.back() == '"') word.remove_suffix(1);
    if (word.empty()) return std::nullopt;
    return std::string(word);
}

// The branch name after a command word: a double-quoted text, or its first word with colons at
// either end removed, unquoted.
std::string argument(std::string_view command, std::string_view line) {
    size_t at = findFolded(line, command);
    if (at == std::string_view::npos) return {};
    std::string rest = trim(line.substr(at + command.size()));
    if (startsWith(rest, "\"")) {
        if (size_t close = rest.find('"', 1); close != std::string::npos) return rest.substr(1, close - 1);
    }
    std::string_view word = std::string_view(rest).substr(0, rest.find(' '));
    while (!word.empty() && word.front() == ':') word.remove_prefix(1);
    while (!word.empty() && word.back() == ':') word.remove_suffix(1);
    return unquote(word);
}

// The commit's type; nothing when one is written and it is none of the three.
std::optional<GitCommitType> commitType(std::string_view line) {
    auto written = attribute("type", line);
    std::string type = uppercased(written.value_or("NORMAL"));
    if (type == "HIGHLIGHT") return GitCommitType::highlight;
    if (type == "REVERSE") return GitCommitType::reverse;
    if (type == "NORMAL") return GitCommitType::normal;
    return std::nullopt;
}

// The first word of a command line, lower-cased: "commit", "branch", ...
std::string_view commandWord(std::string_view low) {
    return low.substr(0, low.find_first_of(" \t:"));
}

// What the body's configuration sets for the graph.
struct Settings {
    std::string mainBranch = "main";
    std::optional<int64_t> mainOrder;
    bool parallel = false;
    bool hidesBranches = false, hidesCommitLabels = false, rotatesCommitLabels = true;
};

Settings readSettings(const std::vector<std::string>& written) {
    Settings settings;
    for (const auto& [key, value] : frontMatterSettings(written, "gitGraph")) {
        const std::string low = lowercased(value);
        int64_t order = 0;
        if (key == "mainBranchName" && !value.empty())
            settings.mainBranch = value;
        else if (key == "mainBranchOrder" &&
                 std::from_chars(value.data(), value.data() + value.size(), order).ec == std::errc())
            settings.mainOrder = order;
        else if (key == "showBranches")
            settings.hidesBranches = low == "false";
        else if (key == "showCommitLabel")
            settings.hidesCommitLabels = low == "false";
        else if (key == "rotateCommitLabel")
            settings.rotatesCommitLabels = low != "false";
        else if (key == "parallelCommits")
            settings.parallel = low == "true";
    }
    return settings;
}

class Replay {
  public:
    Replay(std::set<std::string> reserved, Settings settings)
        : used_(std::move(reserved)), main_(settings.mainBranch), current_(main_),
          settings_(std::move(settings)) {
        registerBranch(main_);
        if (settings_.hidesBranches) data_.hidesBranches = true;
        if (settings_.hidesCommitLabels) data_.hidesCommitLabels = true;
        if (settings_.rotatesCommitLabels) data_.rotatesCommitLabels = true;
    }

    // Replays one line; says what of it could not be read or is not drawn.
    void read(const std::string& t, const std::string& low, size_t line, LineReports* reports) {
        const std::string_view word = commandWord(low);
        if (word == "gitgraph") {
            std::string rest = trim(std::string_view(low).substr(word.size()));
            if (endsWith(rest, ":")) rest.pop_back();
            if (rest == "tb" || rest == "td") {
                data_.isVertical = true;
                data_.isBottomToTop.reset();
            } else if (rest == "bt") {
                data_.isVertical = true;
                data_.isBottomToTop = true;
            } else if (!rest.empty() && rest != "lr") {
                reportUnread(reports, line, "a direction `LR:`, `TB:` or `BT:` after `gitGraph`");
            }
        } else if (word == "branch") {
            std::string name = argument("branch", t);
            if (name.empty()) return reportUnread(reports, line, "a branch name after `branch`");
            if (lanes_.count(name))
                reportUnread(reports, line, "a new branch name: `" + name + "` exists already");
            registerBranch(name);
            if (auto order = attribute("order", t); order && !setOrder(name, *order))
                reportUnread(reports, line, "a whole number after `order:`");
            // Naming a branch again moves it to the current head.
            if (auto head = heads_.find(current_); head != heads_.end())
                heads_[name] = head->second;
            else
                heads_.erase(name);
            current_ = name;
        } else if (word == "checkout" || word == "switch") {
            std::string name = argument(word, t);
            if (name.empty())
                return reportUnread(reports, line, "a branch name after `" + std::string(word) + "`");
            if (!lanes_.count(name))
                reportUnread(reports, line, "a branch made before with `branch " + name + "`");
            registerBranch(name);
            current_ = name;
        } else if (word == "commit" || word == "cherry-pick") {
            GitCommitNode commit;
            std::optional<std::string> picked;
            if (auto head = heads_.find(current_); head != heads_.end())
                commit.parents.push_back(head->second);
            if (word == "commit") {
                commit.id = ownID(attribute("id", t), commit);
            } else {
                commit.id = freshCommitID();
                picked = attribute("id", t);
                if (picked)
                    commit.parents.push_back(*picked);
                else
                    reportUnread(reports, line, "the commit to pick, such as `cherry-pick id: \"A\"`");
            }
            commit.tag = attribute("tag", t);
            // A pick without a tag of its own is marked with the commit it took.
            if (picked && !commit.tag && findFolded(t, "tag:") == std::string_view::npos)
                commit.tag = "cherry-pick: " + *picked;
            readType(commit, t, line, reports);
            if (attribute("msg", t))
                reportNotDrawn(reports, line, "`msg:` is read; Tarlo labels commits by their ids");
            append(std::move(commit));
        } else if (word == "merge") {
            std::string name = argument("merge", t);
            if (name.empty()) return reportUnread(reports, line, "a branch name after `merge`");
            if (!heads_.count(name))
                reportUnread(reports, line, "a branch with commits to merge, made with `branch`");
            GitCommitNode commit;
            commit.id = ownID(attribute("id", t), commit);
            if (auto head = heads_.find(current_); head != heads_.end())
                commit.parents.push_back(head->second);
            if (auto head = heads_.find(name); head != heads_.end()) commit.parents.push_back(head->second);
            commit.tag = attribute("tag", t);
            readType(commit, t, line, reports);
            commit.isMerge = true;
            append(std::move(commit));
        } else {
            reportUnread(reports, line, "`commit`, `branch`, `checkout`, `switch`, `merge` or `cherry-pick`");
        }
    }

    // Lanes follow the written orders. A branch without one counts as order 0; main (always the
    // first branch) leads its order, and ties keep the order of appearance. Parallel commits stand
    // one column past the latest of their parents rather than each in a column of its own.
    GitGraphData finish() {
        if (!orders_.empty() || settings_.mainOrder) {
            auto key = [&](size_t i) {
                if (i == 0) return std::pair{settings_.mainOrder.value_or(0), false};
                auto order = orders_.find(data_.branches[i].name);
                return std::pair{order == orders_.end() ? int64_t(0) : order->second, true};
            };
            std::vector<size_t> byOrder(data_.branches.size());
            for (size_t i = 0; i < byOrder.size(); ++i) byOrder[i] = i;
            std::stable_sort(byOrder.begin(), byOrder.end(),
                             [&](size_t l, size_t r) { return key(l) < key(r); });
            for (size_t lane = 0; lane < byOrder.size(); ++lane)
                data_.branches[byOrder[lane]].lane = int64_t(lane);
        }
        if (settings_.parallel) {
            std::map<std::string, int64_t> columns;
            for (GitCommitNode& commit : data_.commits) {
                commit.column = 0;
                for (const std::string& parent : commit.parents)
                    if (auto at = columns.find(parent); at != columns.end())
                        commit.column = std::max(commit.column, at->second + 1);
                columns.try_emplace(commit.id, commit.column);
            }
        }
        return std::move(data_);
    }

  private:
    void registerBranch(const std::string& name) {
        if (lanes_.count(name)) return;
        int64_t lane = int64_t(data_.branches.size());
        lanes_[name] = lane;
        data_.branches.push_back(GitBranchLane{name, lane});
    }

    // False when the order is no whole number.
    bool setOrder(const std::string& name, std::string_view text) {
        int64_t order = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), order);
        if (error != std::errc() || end != text.data() + text.size()) return false;
        if (name != main_) orders_.try_emplace(name, order); // the main branch keeps the first lane
        return true;
    }

    static void readType(GitCommitNode& commit, std::string_view t, size_t line, LineReports* reports) {
        if (auto type = commitType(t))
            commit.type = *type;
        else
            reportUnread(reports, line, "`type:` NORMAL, REVERSE or HIGHLIGHT");
    }

    std::string freshCommitID() {
        std::string candidate = "commit-" + std::to_string(counter_);
        while (used_.count(candidate)) candidate = "commit-" + std::to_string(++counter_);
        used_.insert(candidate);
        ++counter_;
        return candidate;
    }

    // A written id, or a made-up one when there is none or an earlier commit already took it:
    // each commit keeps a node of its own, and later commits do not all hang on the first.
    std::string ownID(const std::optional<std::string>& written, GitCommitNode& commit) {
        if (written && taken_.insert(*written).second) {
            commit.hasWrittenID = true;
            return *written;
        }
        // A repeated id is an error lint reports on its own.
        return freshCommitID();
    }

    void append(GitCommitNode commit) {
        commit.branch = current_;
        commit.column = int64_t(data_.commits.size());
        heads_[current_] = commit.id;
        data_.commits.push_back(std::move(commit));
    }

    GitGraphData data_;
    std::map<std::string, int64_t> lanes_;
    std::map<std::string, std::string> heads_;
    std::map<std::string, int64_t> orders_;
    std::set<std::string> used_;
    std::set<std::string> taken_; // written ids given to a commit so far
    std::string main_;
    std::string current_;
    Settings settings_;
    int64_t counter_ = 0;
};

} // namespace

Diagram GitGraphParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    return parse(lines, lines, reports);
}

Diagram GitGraphParser::parse(const std::vector<std::string>& lines, const std::vector<std::string>& written,
                              LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::gitGraph, lines);
    struct Meaningful {
        std::string trimmed, lower;
        size_t line;
    };
    std::vector<Meaningful> meaningful;
    std::set<std::string> reserved;
    SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        std::string low = lowercased(t);
        // Written ids are reserved up front so made-up ids never take them.
        if (auto id = writtenCommitID(t, low)) reserved.insert(*id);
        meaningful.push_back({std::move(t), std::move(low), i});
    }
    Replay replay(std::move(reserved), readSettings(written));
    for (const Meaningful& m : meaningful) replay.read(m.trimmed, m.lower, m.line, reports);
    diagram.gitGraph = replay.finish();
    return diagram;
}

std::optional<std::string> GitGraphParser::writtenCommitID(const std::string& trimmed,
                                                           const std::string& lower) {
    if (!startsWith(lower, "commit") && !startsWith(lower, "merge ")) return std::nullopt;
    return attribute("id", trimmed);
}

} // namespace tarlo
