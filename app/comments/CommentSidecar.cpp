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
#include <cstring>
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

namespace {

int simulatedOpenFailure = 0;

// Reads fd to its end, at most cap bytes. False on a read error, and with errno EFBIG when more
// than cap bytes come.
bool readAll(int fd, size_t cap, std::string& out) {
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (out.size() + static_cast<size_t>(n) > cap) {
            errno = EFBIG;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Whether a file holds exactly these bytes (a copy kept before need not be kept again).
bool holds(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    std::string read;
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == bytes.size() &&
                readAll(fd, bytes.size(), read) && read == bytes;
    ::close(fd);
    return same;
}

std::string fileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string cannotOpen(const std::string& path, int error) {
    return "\u201C" + fileName(path) + "\u201D could not be opened (" + std::strerror(error) + ")";
}

} // namespace

void setSidecarOpenFailureForTesting(int error) {
    simulatedOpenFailure = error;
}

SidecarContents readCommentSidecar(const std::string& sidecarPath) {
    SidecarContents contents;
    int fd = simulatedOpenFailure
                 ? -1
                 : ::open(sidecarPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        int error = simulatedOpenFailure ? simulatedOpenFailure : errno;
        // Missing is no comments; a link is never followed and may be replaced. Anything else
        // may hide comments that a save must not replace.
        if (error != ENOENT && error != ENOTDIR && error != ELOOP)
            contents.openFailure = cannotOpen(sidecarPath, error);
        return contents;
    }
    struct stat st {};
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) contents.openFailure = cannotOpen(sidecarPath, errno);
    if (ok && !S_ISREG(st.st_mode)) ok = false; // a FIFO or device: nothing to read, nothing lost
    if (ok && static_cast<uint64_t>(st.st_size) > kMaxSidecarBytes) {
        contents.oversized = true;
        ok = false;
    }
    if (ok && !readAll(fd, kMaxSidecarBytes, bytes)) {
        if (errno == EFBIG)
            contents.oversized = true; // it grew after the size was checked
        else
            contents.openFailure = cannotOpen(sidecarPath, errno);
        ok = false;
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

std::optional<std::string> keepSidecarAside(const std::string& sidecarPath,
                                            const std::optional<std::string>& bytes) {
    constexpr int kMaxCopies = 1000;
    for (int n = 1; n <= kMaxCopies; ++n) {
        std::string aside = sidecarPath + ".unreadable" + (n == 1 ? "" : "-" + std::to_string(n));
        if (!bytes) {
            // link() never replaces what is there, so an older copy is not lost.
            if (::link(sidecarPath.c_str(), aside.c_str()) == 0) {
                ::unlink(sidecarPath.c_str());
                return aside;
            }
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno != EEXIST) return std::nullopt;
            if (holds(aside, *bytes)) return aside; // kept already, when the document was last opened
            continue;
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
        if (!written) {
            ::unlink(aside.c_str());
            return std::nullopt;
        }
        return aside;
    }
    return std::nullopt;
}

void sortByNumber(std::vector<Comment>& comments) {
    std::stable_sort(comments.begin(), comments.end(),
                     [](const Comment& a, const Comment& b) { return a.number < b.number; });
}

} // namespace tarlo
