/*
 * Creates workspace records, recognises their default names, and converts them to JSON text and
 * back. Decoding is lenient: text that doesn't parse, or whose top level isn't an object, yields
 * nothing, while a missing or mistyped field falls back on its own and leaves the others intact.
 * Dates pass through as plain numbers counted from the 2001 reference date, so encoding and
 * decoding need no conversion.
 */
#include "app/workspace/TarloProject.h"

#include "engine/text/Text.h"

#include <cctype>
#include <charconv>
#include <chrono>

namespace tarlo {

namespace {

// Seconds from 1970-01-01 to 2001-01-01.
constexpr double kReferenceDateOffset = 978307200;

// Accepts 36 characters, hex digits with dashes at 8, 13, 18 and 23, and returns them in upper
// case, so ids differing only in letter case come out equal.
std::optional<std::string> readUUID(const Json& j) {
    if (!j.is_string()) return std::nullopt;
    std::string s = j.get<std::string>();
    if (s.size() != 36) return std::nullopt;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
        s[i] = char(std::toupper(static_cast<unsigned char>(s[i])));
    }
    return s;
}

// All or nothing: a single element that isn't a string rejects the whole array, and the caller
// then ends up with an empty list.
std::optional<std::vector<std::string>> readStrings(const Json& j) {
    if (!j.is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const Json& e : j) {
        if (!e.is_string()) return std::nullopt;
        out.push_back(e.get<std::string>());
    }
    return out;
}

} // namespace

Date nowDate() {
    using namespace std::chrono;
    double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return Date{unix - kReferenceDateOffset};
}

TarloProject TarloProject::make(std::string name, std::vector<std::string> folders) {
    TarloProject p;
    p.id = makeUUID();
    p.name = std::move(name);
    p.folders = std::move(folders);
    p.createdAt = nowDate();
    p.lastOpenedAt = p.createdAt;
    return p;
}

// True for the bare base name or the base, one space and an integer: "New Workspace 2" passes,
// "New Workspace 2b" doesn't. The size test guarantees a character after the space, so number[0]
// exists.
bool TarloProject::hasDefaultName() const {
    constexpr std::string_view base = "New Workspace";
    std::string_view n = name;
    if (n == base) return true;
    if (!startsWith(n, base) || n.size() < base.size() + 2 || n[base.size()] != ' ') return false;
    std::string_view number = n.substr(base.size() + 1);
    // from_chars takes a minus but no plus, so the plus is cut by hand; without the second test
    // "+-5" would then pass as -5.
    if (number[0] == '+') {
        number.remove_prefix(1);
        if (number.empty() || number[0] == '-') return false;
    }
    int64_t value = 0;
    const char* end = number.data() + number.size();
    auto [ptr, ec] = std::from_chars(number.data(), end, value);
    // The error code catches numbers too big for 64 bits, the pointer catches trailing characters.
    return ec == std::errc() && ptr == end;
}

std::string encodeProject(const TarloProject& p) {
    Json j;
    j["schemaVersion"] = p.schemaVersion;
    j["id"] = p.id;
    j["name"] = p.name;
    j["folders"] = p.folders;
    j["showTarlo"] = p.showTarlo;
    j["showMarkdown"] = p.showMarkdown;
    j["showEmptyFolders"] = p.showEmptyFolders;
    j["pinnedPaths"] = p.pinnedPaths;
    j["looseFiles"] = p.looseFiles;
    j["createdAt"] = p.createdAt;
    // Unset optional fields get no key, which decoding reads back as unset.
    if (p.lastOpenedAt) j["lastOpenedAt"] = *p.lastOpenedAt;
    if (p.shownPath) j["shownPath"] = *p.shownPath;
    JsonOptions options;
    options.pretty = true;
    options.sortedKeys = true;
    options.escapeSlash = true;
    return writeJson(j, options);
}

std::optional<TarloProject> decodeProject(std::string_view text) {
    Json j;
    try {
        j = readJson(text);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    if (!j.is_object()) return std::nullopt;
    auto at = [&](const char* key) -> const Json* {
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    };
    TarloProject p;
    if (const Json* v = at("schemaVersion"); v && v->is_number_integer()) {
        // An unsigned value above INT64_MAX wouldn't fit the signed field, so the default version
        // stays.
        if (!v->is_number_unsigned() || v->get<uint64_t>() <= uint64_t(INT64_MAX))
            p.schemaVersion = v->get<int64_t>();
    }
    const Json* id = at("id");
    // Without a valid stored id, each decoding of the same text yields a different id.
    p.id = (id ? readUUID(*id) : std::nullopt).value_or(makeUUID());
    if (const Json* v = at("name"); v && v->is_string())
        p.name = v->get<std::string>();
    else
        p.name = "Untitled";
    if (const Json* v = at("folders")) p.folders = readStrings(*v).value_or(std::vector<std::string>{});
    for (auto [key, field] :
         {std::pair{"showTarlo", &p.showTarlo}, std::pair{"showMarkdown", &p.showMarkdown},
          std::pair{"showEmptyFolders", &p.showEmptyFolders}})
        if (const Json* v = at(key); v && v->is_boolean()) *field = v->get<bool>();
    if (const Json* v = at("pinnedPaths"))
        p.pinnedPaths = readStrings(*v).value_or(std::vector<std::string>{});
    if (const Json* v = at("looseFiles")) p.looseFiles = readStrings(*v).value_or(std::vector<std::string>{});
    if (const Json* v = at("createdAt"); v && v->is_number())
        p.createdAt = Date{v->get<double>()};
    else
        p.createdAt = nowDate();
    if (const Json* v = at("lastOpenedAt"); v && v->is_number()) p.lastOpenedAt = Date{v->get<double>()};
    if (const Json* v = at("shownPath"); v && v->is_string()) p.shownPath = v->get<std::string>();
    return p;
}

} // namespace tarlo
