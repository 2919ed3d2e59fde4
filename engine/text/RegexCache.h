#pragma once
// Process-wide cache of compiled regular expressions (PCRE2, Unicode characters and classes;
// "^" and "$" match only at the ends of the searched text unless the pattern sets (?m)).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarlo {

// The result of one search: byte ranges of the whole match (group 0) and each group.
struct RegexMatch {
    static constexpr size_t npos = static_cast<size_t>(-1);
    std::vector<std::pair<size_t, size_t>> groups; // [begin, end); begin == npos when unset

    bool has(size_t group) const { return group < groups.size() && groups[group].first != npos; }
    size_t begin(size_t group = 0) const { return groups[group].first; }
    size_t end(size_t group = 0) const { return groups[group].second; }
    // The text of a group within the searched subject; empty when the group did not take part.
    std::string_view str(std::string_view subject, size_t group = 0) const {
        return has(group) ? subject.substr(begin(group), end(group) - begin(group)) : std::string_view();
    }
};

// An immutable compiled pattern; safe to use from any thread.
class Regex {
  public:
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // First match at or after byte offset start.
    std::optional<RegexMatch> search(std::string_view subject, size_t start = 0) const;
    // Every match, left to right, without overlap.
    std::vector<RegexMatch> searchAll(std::string_view subject) const;
    bool matches(std::string_view subject) const { return search(subject).has_value(); }
    size_t groupCount() const { return groups_; }

  protected:
    Regex(void* code, size_t groups) : code_(code), groups_(groups) {}

  private:
    void* code_;
    size_t groups_;
};

using RegexPtr = std::shared_ptr<const Regex>;

class RegexCache {
  public:
    // The compiled pattern, or null when it does not compile. Compiled once per process while
    // the cache holds fewer than 256 patterns.
    static RegexPtr regex(std::string_view pattern, bool caseInsensitive = false);
    // Tests only: forgets every pattern, so a test that filled the cache leaves room behind.
    static void clear();
    // Replaces every match by transform(captures): the whole match first, then each group
    // (empty for a group that took no part). An invalid pattern leaves the text unchanged.
    static std::string replace(std::string_view pattern, bool caseInsensitive, std::string_view text,
                               const std::function<std::string(const std::vector<std::string>&)>& transform);
};

// Escapes the 15 characters \ ^ $ . | ? * + ( ) [ ] { } / so the text matches literally.
std::string escapeRegex(std::string_view text);

// Ranges (byte offsets into text) of the whole match and of group 1 of the first match at or
// after start. Nothing when the pattern does not compile, does not match, has no group 1, or
// group 1 took no part.
struct CaptureRanges {
    std::pair<size_t, size_t> match;
    std::pair<size_t, size_t> group;
};
std::optional<CaptureRanges> firstCaptureRange(std::string_view pattern, std::string_view text,
                                               size_t start = 0);

} // namespace tarlo
