#include "app/comments/CommentSidecar.h"

#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/text/Json.h"
#include "engine/text/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>

namespace tarlo {

namespace {

constexpr size_t kMaxSidecarBytes = size_t{16} << 20;

Json pointJson(const QPointF& p) {
    return Json::array({p.x(), p.y()});
}

bool readPoint(const Json& j, QPointF& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = QPointF(j[0].get<double>(), j[1].get<double>());
    return true;
}

bool readInteger(const Json& j, int64_t& out) {
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        out = j.get<int64_t>();
        return true;
    }
    if (j.is_number_unsigned() && j.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
        out = int64_t(j.get<uint64_t>());
        return true;
    }
    return false;
}

// 8-4-4-4-12 hexadecimal, either case; kept upper-case.
bool readUUID(const Json& j, std::string& out) {
    if (!j.is_string()) return false;
    std::string s = j.get<std::string>();
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
        s[i] = char(std::toupper(static_cast<unsigned char>(s[i])));
    }
    out = std::move(s);
    return true;
}

bool readComment(const Json& j, Comment& c) {
    if (!j.is_object()) return false;
    auto has = [&](const char* key) { return j.contains(key); };
    if (!has("id") || !has("number") || !has("point") || !has("text")) return false;
    if (!readUUID(j["id"], c.id) || !readInteger(j["number"], c.number) || !readPoint(j["point"], c.point) ||
        !j["text"].is_string())
        return false;
    c.text = j["text"].get<std::string>();
    if (has("anchor") && !j["anchor"].is_null()) {
        const Json& a = j["anchor"];
        if (!a.is_object()) return false;
        for (const char* key : {"quote", "prefix", "suffix"})
            if (!a.contains(key) || !a[key].is_string()) return false;
        c.anchor = ProseAnchor{a["quote"].get<std::string>(), a["prefix"].get<std::string>(),
                               a["suffix"].get<std::string>()};
    }
    if (has("block") && !j["block"].is_null()) {
        const Json& b = j["block"];
        CommentBlockAnchor block;
        if (!b.is_object() || !b.contains("blockOffset") || !b.contains("unitPoint") ||
            !readInteger(b["blockOffset"], block.blockOffset) || !readPoint(b["unitPoint"], block.unitPoint))
            return false;
        c.block = block;
    }
    return true;
}

} // namespace

std::string encodeComments(const std::vector<Comment>& comments) {
    Json array = Json::array();
    for (const Comment& c : comments) {
        Json o;
        o["id"] = c.id;
        o["number"] = c.number;
        o["point"] = pointJson(c.point);
        o["text"] = c.text;
        if (c.anchor)
            o["anchor"] =
                Json{{"quote", c.anchor->quote}, {"prefix", c.anchor->prefix}, {"suffix", c.anchor->suffix}};
        if (c.block)
            o["block"] =
                Json{{"blockOffset", c.block->blockOffset}, {"unitPoint", pointJson(c.block->unitPoint)}};
        array.push_back(std::move(o));
    }
    JsonOptions options;
    options.escapeSlash = true;
    return writeJson(array, options);
}

std::optional<std::vector<Comment>> decodeComments(std::string_view text) {
    Json j;
    try {
        j = readJson(text);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    if (!j.is_array()) return std::nullopt;
    std::vector<Comment> out;
    out.reserve(j.size());
    for (const Json& element : j) {
        Comment c;
        if (!readComment(element, c)) return std::nullopt;
        out.push_back(std::move(c));
    }
    return out;
}

SidecarContents readCommentSidecar(const std::string& sidecarPath) {
    SidecarContents contents;
    int fd = ::open(sidecarPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return contents;
    struct stat st {};
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && static_cast<uint64_t>(st.st_size) > kMaxSidecarBytes) {
        contents.oversized = true;
        ok = false;
    }
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
        } else if (bytes.size() + static_cast<size_t>(n) > kMaxSidecarBytes) {
            contents.oversized = true; // it grew after the size was checked
            ok = false;
        } else {
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (!ok) return contents;
    if (auto comments = decodeComments(bytes)) {
        contents.comments = std::move(*comments);
        sortByNumber(contents.comments);
    } else {
        contents.unreadableBytes = std::move(bytes);
    }
    return contents;
}

bool keepSidecarAside(const std::string& sidecarPath, const std::optional<std::string>& bytes) {
    constexpr int kMaxCopies = 1000;
    for (int n = 1; n <= kMaxCopies; ++n) {
        std::string aside = sidecarPath + ".unreadable" + (n == 1 ? "" : "-" + std::to_string(n));
        if (!bytes) {
            // link() never replaces what is there, so an older copy is not lost.
            if (::link(sidecarPath.c_str(), aside.c_str()) == 0) {
                ::unlink(sidecarPath.c_str());
                return true;
            }
            if (errno == EEXIST) continue;
            return false;
        }
        int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool written = true;
        for (size_t at = 0; written && at < bytes->size();) {
            ssize_t n = ::write(fd, bytes->data() + at, bytes->size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                written = false;
            else
                at += static_cast<size_t>(n);
        }
        written = ::fsync(fd) == 0 && written;
        ::close(fd);
        if (!written) ::unlink(aside.c_str());
        return written;
    }
    return false;
}

void sortByNumber(std::vector<Comment>& comments) {
    std::stable_sort(comments.begin(), comments.end(),
                     [](const Comment& a, const Comment& b) { return a.number < b.number; });
}

} // namespace tarlo
