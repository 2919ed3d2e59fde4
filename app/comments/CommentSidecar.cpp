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

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

std::string hex(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[size_t(i)] = digits[v & 15];
    return out;
}

bool readHex(const Json& j, uint64_t& out) {
    if (!j.is_string() || j.get<std::string>().size() != 16) return false;
    out = 0;
    for (char c : j.get<std::string>()) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        out = out << 4 |
              uint64_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return true;
}

// Which of the elements with one title: left out for the first, as files before it was written
// name the first.
Json ranked(Json j, int64_t rank) {
    if (rank != 0) j["rank"] = rank;
    return j;
}

Json targetJson(const SourceTarget& target) {
    return std::visit(
        Overloaded{
            [](const SourceTarget::Node& n) {
                return Json{{"type", "node"}, {"id", n.id}};
            },
            [](const SourceTarget::Edge& e) {
                return Json{{"type", "edge"}, {"from", e.from}, {"to", e.to}, {"order", e.order}};
            },
            [](const SourceTarget::Group& g) {
                return Json{{"type", "group"}, {"id", g.id}};
            },
            [](const SourceTarget::Note& n) {
                return ranked(Json{{"type", "note"}, {"text", n.text}}, n.rank);
            },
            [](const SourceTarget::GanttTask& t) {
                return ranked(Json{{"type", "task"}, {"title", t.title}}, t.rank);
            },
            [](const SourceTarget::TableRow& r) {
                return Json{{"type", "row"}, {"index", r.index}};
            },
            [](const SourceTarget::TimelinePeriod& p) {
                return ranked(Json{{"type", "period"}, {"label", p.label}}, p.rank);
            },
            [](const SourceTarget::JourneyStep& s) {
                return ranked(Json{{"type", "step"}, {"label", s.label}}, s.rank);
            },
            [](const SourceTarget::SequenceFrame& f) {
                Json j{{"type", "frame"}, {"keyword", f.keyword}};
                if (f.label) j["label"] = *f.label;
                return ranked(std::move(j), f.rank);
            },
            [](const SourceTarget::PhaseBand& b) {
                return ranked(Json{{"type", "phase"}, {"label", b.label}}, b.rank);
            },
            [](const SourceTarget::WholeDiagram&) {
                return Json{{"type", "diagram"}};
            },
        },
        target.value);
}

std::optional<SourceTarget> readTarget(const Json& j) {
    auto text = [&](const char* key) -> std::optional<std::string> {
        if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
        return j[key].get<std::string>();
    };
    std::optional<std::string> type = text("type");
    if (!type) return std::nullopt;
    int64_t number = 0, rank = 0;
    if (j.contains("rank") && (!readInteger(j["rank"], rank) || rank < 0)) rank = 0;
    if (*type == "node" && text("id")) return SourceTarget{SourceTarget::Node{*text("id")}};
    if (*type == "edge" && text("from") && text("to") && j.contains("order") &&
        readInteger(j["order"], number))
        return SourceTarget{SourceTarget::Edge{*text("from"), *text("to"), number}};
    if (*type == "group" && text("id")) return SourceTarget{SourceTarget::Group{*text("id")}};
    if (*type == "note" && text("text")) return SourceTarget{SourceTarget::Note{*text("text"), rank}};
    if (*type == "task" && text("title")) return SourceTarget{SourceTarget::GanttTask{*text("title"), rank}};
    if (*type == "row" && j.contains("index") && readInteger(j["index"], number))
        return SourceTarget{SourceTarget::TableRow{number}};
    if (*type == "period" && text("label"))
        return SourceTarget{SourceTarget::TimelinePeriod{*text("label"), rank}};
    if (*type == "step" && text("label"))
        return SourceTarget{SourceTarget::JourneyStep{*text("label"), rank}};
    if (*type == "frame" && text("keyword"))
        return SourceTarget{SourceTarget::SequenceFrame{*text("keyword"), text("label"), rank}};
    if (*type == "phase" && text("label")) return SourceTarget{SourceTarget::PhaseBand{*text("label"), rank}};
    return std::nullopt;
}

Json placementJson(const CommentPlacement& p) {
    Json j{{"document", p.document}};
    if (p.block)
        j["block"] = Json{{"kind", p.block->kind},          {"digest", hex(p.block->digest)},
                          {"before", hex(p.block->before)}, {"after", hex(p.block->after)},
                          {"ordinal", p.block->ordinal},    {"copies", p.block->copies}};
    if (p.element) {
        Json e = targetJson(p.element->target);
        if (!p.element->rowCell.empty()) e["cell"] = p.element->rowCell;
        e["offset"] = pointJson(p.element->offset);
        // Not "label": a period's, step's or phase's own label stands there.
        e["shown"] = p.element->label;
        if (const auto& s = p.element->siblings)
            e["siblings"] =
                Json{{"texts", s->texts}, {"rank", s->rank}, {"copies", s->copies}, {"count", s->count}};
        j["element"] = std::move(e);
    }
    if (p.ambiguous) j["ambiguous"] = true;
    if (p.elementRemoved) j["elementRemoved"] = true;
    if (p.elementAmbiguous) j["elementAmbiguous"] = true;
    return j;
}

std::optional<ElementSiblings> readSiblings(const Json& j) {
    ElementSiblings s;
    if (!j.is_object() || !j.contains("texts") || !j["texts"].is_array() || !j.contains("rank") ||
        !readInteger(j["rank"], s.rank) || !j.contains("copies") || !readInteger(j["copies"], s.copies) ||
        !j.contains("count") || !readInteger(j["count"], s.count))
        return std::nullopt;
    for (const Json& t : j["texts"]) {
        if (!t.is_string()) return std::nullopt;
        s.texts.push_back(t.get<std::string>());
    }
    return s;
}

// What a newer writer adds is read where it makes sense and dropped where it does not: the
// comment itself never depends on it.
std::optional<CommentPlacement> readPlacement(const Json& j) {
    if (!j.is_object() || !j.contains("document") || !j["document"].is_string()) return std::nullopt;
    CommentPlacement p;
    p.document = j["document"].get<std::string>();
    if (j.contains("block")) {
        const Json& b = j["block"];
        BlockFingerprint f;
        if (b.is_object() && b.contains("kind") && b["kind"].is_string() && b.contains("digest") &&
            readHex(b["digest"], f.digest) && b.contains("before") && readHex(b["before"], f.before) &&
            b.contains("after") && readHex(b["after"], f.after) && b.contains("ordinal") &&
            readInteger(b["ordinal"], f.ordinal) && b.contains("copies") &&
            readInteger(b["copies"], f.copies)) {
            f.kind = b["kind"].get<std::string>();
            p.block = f;
        }
    }
    if (j.contains("element") && j["element"].is_object()) {
        const Json& e = j["element"];
        CommentElement element;
        std::optional<SourceTarget> target = readTarget(e);
        if (target && e.contains("offset") && readPoint(e["offset"], element.offset)) {
            element.target = *target;
            if (e.contains("cell") && e["cell"].is_string()) element.rowCell = e["cell"].get<std::string>();
            for (const char* key : {"shown", "label"})
                if (e.contains(key) && e[key].is_string()) {
                    element.label = e[key].get<std::string>();
                    break;
                }
            if (e.contains("siblings")) element.siblings = readSiblings(e["siblings"]);
            p.element = std::move(element);
        }
    }
    p.ambiguous = j.contains("ambiguous") && j["ambiguous"] == true;
    p.elementRemoved = j.contains("elementRemoved") && j["elementRemoved"] == true;
    p.elementAmbiguous = j.contains("elementAmbiguous") && j["elementAmbiguous"] == true;
    return p;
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
    if ((c.block || c.anchor) && has("placedOn")) c.placedOn = readPlacement(j["placedOn"]);
    return true;
}

} // namespace

namespace {

Json commentJson(const Comment& c) {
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
    if ((c.block || c.anchor) && c.placedOn) o["placedOn"] = placementJson(*c.placedOn);
    return o;
}

std::string compact(const Json& j) {
    JsonOptions options;
    options.escapeSlash = true;
    return writeJson(j, options);
}

} // namespace

std::string encodeComments(const std::vector<Comment>& comments) {
    Json array = Json::array();
    for (const Comment& c : comments) array.push_back(commentJson(c));
    return compact(array);
}

std::vector<std::string> encodeEach(const std::vector<const Comment*>& comments) {
    std::vector<std::string> out;
    out.reserve(comments.size());
    for (const Comment* c : comments) out.push_back(compact(commentJson(*c)));
    return out;
}

namespace {

// Every member name the readers above look at, in byte order. Other members are dropped as the
// text is read, so that a sidecar padded with members of no meaning costs no memory.
constexpr std::string_view kReadKeys[] = {"after",
                                          "ambiguous",
                                          "anchor",
                                          "before",
                                          "block",
                                          "blockOffset",
                                          "cell",
                                          "copies",
                                          "count",
                                          "digest",
                                          "document",
                                          "element",
                                          "elementAmbiguous",
                                          "elementRemoved",
                                          "from",
                                          "id",
                                          "index",
                                          "keyword",
                                          "kind",
                                          "label",
                                          "number",
                                          "offset",
                                          "order",
                                          "ordinal",
                                          "placedOn",
                                          "point",
                                          "prefix",
                                          "quote",
                                          "rank",
                                          "shown",
                                          "siblings",
                                          "suffix",
                                          "text",
                                          "texts",
                                          "title",
                                          "to",
                                          "type",
                                          "unitPoint"};

static_assert(std::is_sorted(std::begin(kReadKeys), std::end(kReadKeys)));

bool isReadKey(std::string_view key) {
    return std::binary_search(std::begin(kReadKeys), std::end(kReadKeys), key);
}

// The longest list a comment holds is a table row's cells; a longer one reads as null, which
// drops the row's record of its siblings (the comment still reads), so that a list padded to the
// size limit is never held whole.
constexpr size_t kMaxListLength = 1024;

} // namespace

std::optional<std::vector<Comment>> decodeComments(std::string_view text) {
    std::vector<Comment> out;
    // No comment is written in fewer bytes than this: room for all of them is set aside at once
    // (pages no comment fills are never touched), so none is moved as the list grows.
    constexpr size_t kLeastCommentBytes = 64;
    out.reserve(text.size() / kLeastCommentBytes + 1);
    // Each comment is decoded as soon as its object ends; the first that breaks the format ends
    // the reading.
    auto element = [&](Json& j) {
        Comment c;
        if (!readComment(j, c)) return false;
        out.push_back(std::move(c));
        return true;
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
    if (ok && static_cast<uint64_t>(st.st_size) > kMaxCommentSidecarBytes) {
        contents.oversized = true;
        ok = false;
    }
    if (ok) bytes.reserve(static_cast<size_t>(st.st_size));
    if (ok && !readAll(fd, kMaxCommentSidecarBytes, bytes)) {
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
            // A second name, so the file stays readable where it is until a save replaces it;
            // link() never replaces what is there, so an older copy is not lost.
            if (::link(sidecarPath.c_str(), aside.c_str()) == 0) return aside;
            if (errno != EEXIST) return std::nullopt;
            struct stat file {
            }, kept{};
            if (::lstat(sidecarPath.c_str(), &file) == 0 && ::lstat(aside.c_str(), &kept) == 0 &&
                file.st_dev == kept.st_dev && file.st_ino == kept.st_ino)
                return aside; // kept already, when the document was last opened
            continue;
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
    auto byNumber = [](const Comment& a, const Comment& b) { return a.number < b.number; };
    // Files are written sorted; a large one is not copied to find that out.
    if (std::is_sorted(comments.begin(), comments.end(), byNumber)) return;
    std::stable_sort(comments.begin(), comments.end(), byNumber);
}

} // namespace tarlo
