#include "app/comments/CommentSidecar.h"

#include "app/comments/CommentJson.h"
#include "engine/text/Json.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarlo {

const std::string& SidecarPart::text() const {
    std::call_once(encoded_, [this] {
        Json o = comment_ ? commentJson(*comment_) : Json::object();
        if (nextNumber_ > 0) o["nextNumber"] = nextNumber_;
        text_ = compactJson(o);
    });
    return text_;
}

std::string encodeComments(const std::vector<Comment>& comments, int64_t nextNumber) {
    Json array = Json::array();
    int64_t highest = 0;
    for (const Comment& c : comments) {
        array.push_back(commentJson(c));
        highest = std::max(highest, c.number);
    }
    if (nextNumber > highest + 1) {
        if (comments.empty()) array.push_back(Json::object());
        array[0]["nextNumber"] = nextNumber;
    }
    return compactJson(array);
}

namespace {

// Every member name the comment reader looks at, in byte order. Other members are dropped as the
// text is read, so that a sidecar padded with members of no meaning costs no memory.
constexpr std::string_view kReadKeys[] = {
    "after",          "ambiguous", "anchor",     "author", "before",   "block",   "blockOffset",
    "cell",           "copies",    "count",      "digest", "document", "element", "elementAmbiguous",
    "elementRemoved", "from",      "id",         "index",  "keyword",  "kind",    "label",
    "nextNumber",     "number",    "occurrence", "offset", "order",    "ordinal", "paragraph",
    "place",          "placedOn",  "places",     "point",  "prefix",   "quote",   "rank",
    "replies",        "resolved",  "section",    "shown",  "siblings", "suffix",  "taskId",
    "text",           "texts",     "time",       "title",  "to",       "type",    "unitPoint"};

static_assert(std::is_sorted(std::begin(kReadKeys), std::end(kReadKeys)));

bool isReadKey(std::string_view key) {
    return std::binary_search(std::begin(kReadKeys), std::end(kReadKeys), key);
}

// The longest list a comment holds is a table row's cells; a longer one reads as null, which
// drops the row's record of its siblings (the comment still reads), so that a list padded to the
// size limit is never held whole.
constexpr size_t kMaxListLength = 1024;

// Asks for large pages over a large buffer about to be filled: each comment is hundreds of bytes,
// and touching a fresh page at a time costs more than decoding what goes on it. Only advice.
void preferLargePages(void* data, size_t bytes) {
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(data) + bytes;
    if (end >= begin + kLargePage) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

std::optional<std::vector<Comment>> decodeComments(std::string_view text, int64_t* nextNumber) {
    std::vector<Comment> out;
    // No comment is written in fewer bytes than this: room for all of them is set aside at once
    // (pages no comment fills are never touched), so none is moved as the list grows; past 2^18
    // comments, the list grows as lists do, so that a large file sets aside no more than that.
    constexpr size_t kLeastCommentBytes = 64;
    out.reserve(std::min<size_t>(text.size() / kLeastCommentBytes + 1, size_t{1} << 18));
    preferLargePages(out.data(), out.capacity() * sizeof(Comment));
    // Each comment is decoded as soon as its object ends; the first that breaks the format ends
    // the reading.
    auto element = [&](Json& j) {
        // Read in place, so that no comment is moved.
        std::optional<int64_t> carried = carriedNextNumber(j);
        bool carries = carried.has_value();
        if (nextNumber && carries) *nextNumber = std::max(*nextNumber, *carried);
        if (readComment(j, out.emplace_back())) return true;
        out.pop_back();
        // The element of a list emptied by deletes, which carries the next number only.
        return carries && j.size() == 1;
    };
    try {
        if (!readJsonElements(text, isReadKey, element, kMaxListLength)) return std::nullopt;
    } catch (const JsonError&) {
        return std::nullopt;
    }
    return out;
}

namespace {

int simulatedOpenFailure = 0;

std::string fileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string cannotOpen(const std::string& path, int error) {
    return "\u201C" + fileName(path) + "\u201D could not be opened (" + std::strerror(error) + ")";
}

} // namespace

bool readToEnd(int fd, size_t cap, std::string& out) {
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
    if (ok && static_cast<uint64_t>(st.st_size) > kMaxCommentSidecarBytes) {
        contents.oversized = true;
        ok = false;
    }
    if (ok) bytes.reserve(static_cast<size_t>(st.st_size));
    if (ok && !readToEnd(fd, kMaxCommentSidecarBytes, bytes)) {
        if (errno == EFBIG)
            contents.oversized = true; // it grew after the size was checked
        else
            contents.openFailure = cannotOpen(sidecarPath, errno);
        ok = false;
    }
    ::close(fd);
    if (!ok) return contents;
    if (auto comments = decodeComments(bytes, &contents.nextNumber)) {
        contents.comments = std::move(*comments);
        sortByNumber(contents.comments);
    } else {
        contents.unreadableBytes = std::move(bytes);
    }
    return contents;
}

std::optional<FileStamp> fileStamp(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{uint64_t(st.st_dev),
                     uint64_t(st.st_ino),
                     uint64_t(st.st_size),
                     int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                     S_ISREG(st.st_mode)};
}

void sortByNumber(std::vector<Comment>& comments) {
    auto byNumber = [](const Comment& a, const Comment& b) { return a.number < b.number; };
    // Files are written sorted; a large one is not copied to find that out.
    if (std::is_sorted(comments.begin(), comments.end(), byNumber)) return;
    std::stable_sort(comments.begin(), comments.end(), byNumber);
}

} // namespace tarlo
