#include "engine/parse/GitGraphParser.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "engine/parse/ChartLines.h"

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

// The branch name after a command word: its first word, colons at either end removed, unquoted.
std::string argument(std::string_view command, std::string_view line) {
    size_t at = findFolded(line, command);
    if (at == std::string_view::npos) return {};
    std::string rest = trim(line.substr(at + command.size()));
    std::string_view word = std::string_view(rest).substr(0, rest.find(' '));
    while (!word.empty() && word.front() == ':') word.remove_prefix(1);
    while (!word.empty() && word.back() == ':') word.remove_suffix(1);
    return unquote(word);
}

GitCommitType commitType(std::string_view line) {
    std::string type = uppercased(attribute("type", line).value_or(""));
    if (type == "HIGHLIGHT") return GitCommitType::highlight;
    if (type == "REVERSE") return GitCommitType::reverse;
    return GitCommitType::normal;
}

class Replay {
  public:
    explicit Replay(std::set<std::string> reserved) : used_(std::move(reserved)) { registerBranch("main"); }

    void read(const std::string& t, const std::string& low) {
        if (startsWith(low, "gitgraph")) {
            if (low.find("tb") != std::string::npos || low.find("td") != std::string::npos) {
                data_.isVertical = true;
                data_.isBottomToTop.reset();
            } else if (low.find("bt") != std::string::npos) {
                data_.isVertical = true;
                data_.isBottomToTop = true;
            }
        } else if (startsWith(low, "branch ")) {
            std::string name = argument("branch", t);
            if (name.empty()) return;
            registerBranch(name);
            if (auto order = attribute("order", t)) setOrder(name, *order);
            // Naming a branch again moves it to the current head.
            if (auto head = heads_.find(current_); head != heads_.end())
                heads_[name] = head->second;
            else
                heads_.erase(name);
            current_ = name;
        } else if (startsWith(low, "checkout ") || startsWith(low, "switch ")) {
            std::string name = argument(startsWith(low, "checkout ") ? "checkout" : "switch", t);
            if (name.empty()) return;
            registerBranch(name);
            current_ = name;
        } else if (startsWith(low, "commit") || startsWith(low, "cherry-pick")) {
            GitCommitNode commit;
            if (auto head = heads_.find(current_); head != heads_.end())
                commit.parents.push_back(head->second);
            if (startsWith(low, "commit")) {
                commit.id = ownID(attribute("id", t));
            } else {
                commit.id = freshCommitID();
                if (auto picked = attribute("id", t)) commit.parents.push_back(*picked);
            }
            commit.tag = attribute("tag", t);
            commit.type = commitType(t);
            append(std::move(commit));
        } else if (startsWith(low, "merge ")) {
            std::string name = argument("merge", t);
            if (name.empty()) return;
            GitCommitNode commit;
            commit.id = ownID(attribute("id", t));
            if (auto head = heads_.find(current_); head != heads_.end())
                commit.parents.push_back(head->second);
            if (auto head = heads_.find(name); head != heads_.end()) commit.parents.push_back(head->second);
            commit.tag = attribute("tag", t);
            commit.isMerge = true;
            append(std::move(commit));
        }
    }

    // Lanes follow the written orders. A branch without one counts as order 0; main (always the
    // first branch) leads its order, and ties keep the order of appearance.
    GitGraphData finish() {
        if (!orders_.empty()) {
            auto key = [&](size_t i) {
                auto order = orders_.find(data_.branches[i].name);
                return std::pair{order == orders_.end() ? int64_t(0) : order->second, i > 0};
            };
            std::vector<size_t> byOrder(data_.branches.size());
            for (size_t i = 0; i < byOrder.size(); ++i) byOrder[i] = i;
            std::stable_sort(byOrder.begin(), byOrder.end(),
                             [&](size_t l, size_t r) { return key(l) < key(r); });
            for (size_t lane = 0; lane < byOrder.size(); ++lane)
                data_.branches[byOrder[lane]].lane = int64_t(lane);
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

    void setOrder(const std::string& name, std::string_view text) {
        if (name == "main") return; // main keeps the first lane
        int64_t order = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), order);
        if (error == std::errc() && end == text.data() + text.size()) orders_.try_emplace(name, order);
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
    std::string ownID(const std::optional<std::string>& written) {
        if (written && taken_.insert(*written).second) return *written;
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
    std::string current_ = "main";
    int64_t counter_ = 0;
};

} // namespace

Diagram GitGraphParser::parse(const std::vector<std::string>& lines, LineReports* /*reports*/) {
    Diagram diagram = blankDiagram(DiagramKind::gitGraph, lines);
    std::vector<std::pair<std::string, std::string>> meaningful; // (trimmed, lower-cased)
    std::set<std::string> reserved;
    for (const std::string& line : lines) {
        std::string t = trim(line);
        if (isSkippable(t)) continue;
        std::string low = lowercased(t);
        // Written ids are reserved up front so made-up ids never take them.
        if (auto id = writtenCommitID(t, low)) reserved.insert(*id);
        meaningful.emplace_back(std::move(t), std::move(low));
    }
    Replay replay(std::move(reserved));
    for (const auto& [t, low] : meaningful) replay.read(t, low);
    diagram.gitGraph = replay.finish();
    return diagram;
}

std::optional<std::string> GitGraphParser::writtenCommitID(const std::string& trimmed,
                                                           const std::string& lower) {
    if (!startsWith(lower, "commit") && !startsWith(lower, "merge ")) return std::nullopt;
    return attribute("id", trimmed);
}

} // namespace tarlo
