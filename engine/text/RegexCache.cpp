// Compiles patterns with PCRE2, keeps them in one process-wide map, and runs searches and
// replacements over them. The map is guarded by a mutex held only while a pattern is looked up,
// compiled or cleared; matching runs outside it. Positions are byte offsets into the subject. A
// pattern that does not compile is a null pointer, which replace turns into unchanged text and
// firstCaptureRange into nullopt.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "engine/text/RegexCache.h"

#include "engine/text/ScanWork.h"

#include <pcre2.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace tarlo {

namespace {

// Once the map is full nothing is evicted: further patterns still work but are compiled on every
// call.
constexpr size_t kCapacity = 256;
// Bounds backtracking so a pathological pattern and input fail to match instead of hanging.
constexpr uint32_t kMatchLimit = 5'000'000;

pcre2_code* code(void* p) {
    return static_cast<pcre2_code*>(p);
}

// Built once on first use and then shared by all searches, which only read it. Reaching a limit
// makes pcre2_match return a negative code, which search reports as no match.
pcre2_match_context* matchContext() {
    static pcre2_match_context* context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, kMatchLimit);
        pcre2_set_depth_limit(c, 100'000);
        return c;
    }();
    return context;
}

// Adds only the public constructor that make_shared has to call.
struct CompiledRegex : Regex {
    CompiledRegex(void* c, size_t g) : Regex(c, g) {}
};

RegexPtr compile(std::string_view pattern, bool caseInsensitive) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // UCP makes \w and \d follow Unicode properties, DOLLAR_ENDONLY stops $ from matching before a
    // final newline, and MATCH_INVALID_UTF lets subjects with broken UTF-8 be searched instead of
    // failing.
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF;
    if (caseInsensitive) options |= PCRE2_CASELESS;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                         options, &error, &offset, nullptr);
    if (!compiled) return nullptr;
    pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE); // the interpreter serves when JIT is unavailable
    uint32_t groups = 0;
    pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &groups);
    return std::make_shared<CompiledRegex>(compiled, groups);
}

} // namespace

Regex::~Regex() {
    pcre2_code_free(code(code_));
}

// Takes an offset rather than a cut-off subject, so lookbehinds and anchors still see the text
// before start. A start equal to the size is allowed, since an empty match can stand there.
std::optional<RegexMatch> Regex::search(std::string_view subject, size_t start) const {
    if (start > subject.size()) return std::nullopt;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code(code_), nullptr);
    int rc = pcre2_match(code(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                         data, matchContext());
    std::optional<RegexMatch> result;
    if (rc > 0) {
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        RegexMatch m;
        // There is one slot more than the groups, for the whole match. rc is one above the highest
        // group set, so for (a)|(b) on "a" it is 2 and group 2 keeps npos.
        m.groups.resize(groups_ + 1, {RegexMatch::npos, RegexMatch::npos});
        for (size_t g = 0; g < static_cast<size_t>(rc) && g <= groups_; ++g)
            if (ovector[2 * g] != PCRE2_UNSET) m.groups[g] = {ovector[2 * g], ovector[2 * g + 1]};
        result = std::move(m);
    }
    pcre2_match_data_free(data);
    // A failed search looked at the rest of the subject; a match at least up to its end.
    scanwork::add((result ? std::max(result->end(), start) : subject.size()) - start);
    return result;
}

// Matches don't overlap. "a*" on "baa" gives an empty match at 0, then 1 to 3, then an empty one
// at 3, where the loop ends.
std::vector<RegexMatch> Regex::searchAll(std::string_view subject) const {
    std::vector<RegexMatch> out;
    size_t start = 0;
    while (start <= subject.size()) {
        auto m = search(subject, start);
        if (!m) break;
        size_t end = m->end();
        bool empty = end == m->begin();
        out.push_back(std::move(*m));
        if (!empty) {
            start = end;
            continue;
        }
        // An empty match: step over one whole code point so the scan moves on.
        if (end >= subject.size()) break;
        size_t next = end + 1;
        while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80) ++next;
        start = next;
    }
    return out;
}

namespace {

struct Cache {
    std::mutex lock;
    // The case flag is part of the key because it changes the compiled code.
    std::map<std::pair<std::string, bool>, RegexPtr> entries;
};

Cache& cache() {
    static Cache shared;
    return shared;
}

} // namespace

RegexPtr RegexCache::regex(std::string_view pattern, bool caseInsensitive) {
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    auto key = std::make_pair(std::string(pattern), caseInsensitive);
    if (auto it = c.entries.find(key); it != c.entries.end()) return it->second;
    // Compiled under the lock, so two threads never compile the same pattern for one entry. A null
    // result is stored too, which spares retrying a bad pattern.
    RegexPtr compiled = compile(pattern, caseInsensitive);
    if (c.entries.size() < kCapacity) c.entries.emplace(std::move(key), compiled);
    return compiled;
}

// Callers still holding a RegexPtr keep their regex alive; only the map's references go.
void RegexCache::clear() {
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    c.entries.clear();
}

std::string
RegexCache::replace(std::string_view pattern, bool caseInsensitive, std::string_view text,
                    const std::function<std::string(const std::vector<std::string>&)>& transform) {
    // The lock is released again by the time transform runs, so transform may use the cache
    // itself.
    RegexPtr re = regex(pattern, caseInsensitive);
    if (!re) return std::string(text);
    std::string out;
    size_t copied = 0;
    for (const RegexMatch& m : re->searchAll(text)) {
        std::vector<std::string> captures;
        captures.reserve(m.groups.size());
        for (size_t g = 0; g < m.groups.size(); ++g) captures.emplace_back(m.str(text, g));
        // Copies the gap since the last match. All matches were found beforehand, so replacement
        // text is not searched again.
        out.append(text.substr(copied, m.begin() - copied));
        out += transform(captures);
        copied = m.end();
    }
    out.append(text.substr(copied));
    return out;
}

std::string escapeRegex(std::string_view text) {
    // These are all ASCII, so bytes of multi-byte UTF-8 characters pass through unescaped.
    static constexpr std::string_view special = "\\^$.|?*+()[]{}/";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (special.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::optional<CaptureRanges> firstCaptureRange(std::string_view pattern, std::string_view text,
                                               size_t start) {
    RegexPtr re = RegexCache::regex(pattern);
    if (!re || re->groupCount() < 1) return std::nullopt;
    auto m = re->search(text, start);
    // Only the first match counts: if group 1 took no part in it, later matches are not tried.
    if (!m || !m->has(1)) return std::nullopt;
    return CaptureRanges{{m->begin(0), m->end(0)}, {m->begin(1), m->end(1)}};
}

} // namespace tarlo
