#include "app/comments/CommentSidecar.h"

#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/text/Json.h"
#include "engine/text/Text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarlo {

namespace {

Json pointJson(const QPointF& p) {
    return Json::array({p.x(), p.y()});
}

// The member named key of an object, or null: one look-up where contains() and [] make two. A
// key given twice was read as one member.
Json* member(Json& j, std::string_view key) {
    if (!j.is_object()) return nullptr;
    for (auto& [name, value] : j.get_ref<Json::object_t&>())
        if (name == key) return &value;
    return nullptr;
}

// The string member named key, or null when it is absent or not a string.
std::string* text(Json& j, std::string_view key) {
    Json* m = member(j, key);
    return m && m->is_string() ? &m->get_ref<std::string&>() : nullptr;
}

bool isTrue(Json& j, std::string_view key) {
    Json* m = member(j, key);
    return m && *m == true;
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

bool readInteger(Json* j, int64_t& out) {
    return j && readInteger(*j, out);
}

bool readPoint(Json* j, QPointF& out) {
    return j && readPoint(*j, out);
}

// The value of an ASCII hexadecimal digit, or -1.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 8-4-4-4-12 hexadecimal, either case; kept upper-case. The text is taken from j.
bool readUUID(Json* j, std::string& out) {
    if (!j || !j->is_string()) return false;
    std::string& s = j->get_ref<std::string&>();
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : hexDigit(s[i]) < 0) return false;
        if (s[i] >= 'a' && s[i] <= 'f') s[i] = char(s[i] - 'a' + 'A');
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

bool readHex(Json* j, uint64_t& out) {
    if (!j || !j->is_string() || j->get_ref<const std::string&>().size() != 16) return false;
    out = 0;
    for (char c : j->get_ref<const std::string&>()) {
        const int digit = hexDigit(c);
        if (digit < 0) return false;
        out = out << 4 | uint64_t(digit);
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

std::optional<SourceTarget> readTarget(Json& j) {
    const std::string* type = text(j, "type");
    if (!type) return std::nullopt;
    int64_t number = 0, rank = 0;
    if (Json* r = member(j, "rank"); r && (!readInteger(*r, rank) || rank < 0)) rank = 0;
    // Copied: the element's own label may be read again after it.
    auto take = [&](const char* key) -> std::optional<std::string> {
        if (std::string* t = text(j, key)) return *t;
        return std::nullopt;
    };
    if (*type == "node" && text(j, "id")) return SourceTarget{SourceTarget::Node{*take("id")}};
    if (*type == "edge" && text(j, "from") && text(j, "to") && readInteger(member(j, "order"), number))
        return SourceTarget{SourceTarget::Edge{*take("from"), *take("to"), number}};
    if (*type == "group" && text(j, "id")) return SourceTarget{SourceTarget::Group{*take("id")}};
    if (*type == "note" && text(j, "text")) return SourceTarget{SourceTarget::Note{*take("text"), rank}};
    if (*type == "task" && text(j, "title"))
        return SourceTarget{SourceTarget::GanttTask{*take("title"), rank}};
    if (*type == "row" && readInteger(member(j, "index"), number))
        return SourceTarget{SourceTarget::TableRow{number}};
    if (*type == "period" && text(j, "label"))
        return SourceTarget{SourceTarget::TimelinePeriod{*take("label"), rank}};
    if (*type == "step" && text(j, "label"))
        return SourceTarget{SourceTarget::JourneyStep{*take("label"), rank}};
    if (*type == "frame" && text(j, "keyword"))
        return SourceTarget{SourceTarget::SequenceFrame{*take("keyword"), take("label"), rank}};
    if (*type == "phase" && text(j, "label"))
        return SourceTarget{SourceTarget::PhaseBand{*take("label"), rank}};
    return std::nullopt;
}

Json placementJson(const CommentPlacement& p) {
    Json j{{"document", p.document}};
    if (p.block)
        j["block"] = Json{{"kind", p.block->kind},          {"digest", hex(p.block->digest)},
                          {"before", hex(p.block->before)}, {"after", hex(p.block->after)},
                          {"ordinal", p.block->ordinal},    {"copies", p.block->copies}};
    if (p.paragraph)
        j["paragraph"] = Json{{"digest", hex(p.paragraph->digest)},
                              {"before", hex(p.paragraph->before)},
                              {"after", hex(p.paragraph->after)},
                              {"ordinal", p.paragraph->ordinal},
                              {"copies", p.paragraph->copies}};
    if (p.element) {
        Json e = targetJson(p.element->target);
        if (!p.element->rowCell.empty()) e["cell"] = p.element->rowCell;
        if (!p.element->taskId.empty()) e["taskId"] = p.element->taskId;
        e["offset"] = pointJson(p.element->offset);
        // Not "label": a period's, step's or phase's own label stands there.
        e["shown"] = p.element->label;
        if (const auto& s = p.element->siblings) {
            e["siblings"] =
                Json{{"texts", s->texts}, {"rank", s->rank}, {"copies", s->copies}, {"count", s->count}};
            if (s->section) e["siblings"]["section"] = *s->section;
            if (s->place) {
                e["siblings"]["place"] = *s->place;
                e["siblings"]["places"] = s->places;
            }
        }
        j["element"] = std::move(e);
    }
    if (p.ambiguous) j["ambiguous"] = true;
    if (p.elementRemoved) j["elementRemoved"] = true;
    if (p.elementAmbiguous) j["elementAmbiguous"] = true;
    return j;
}

std::optional<ElementSiblings> readSiblings(Json& j) {
    ElementSiblings s;
    Json* texts = member(j, "texts");
    if (!texts || !texts->is_array() || !readInteger(member(j, "rank"), s.rank) ||
        !readInteger(member(j, "copies"), s.copies) || !readInteger(member(j, "count"), s.count))
        return std::nullopt;
    s.texts.reserve(texts->size());
    for (Json& t : *texts) {
        if (!t.is_string()) return std::nullopt;
        s.texts.push_back(std::move(t.get_ref<std::string&>()));
    }
    if (int64_t section = 0; readInteger(member(j, "section"), section) && section >= 0) s.section = section;
    if (int64_t place = 0, places = 0; readInteger(member(j, "place"), place) &&
                                       readInteger(member(j, "places"), places) && 0 <= place &&
                                       place < places) {
        s.place = place;
        s.places = places;
    }
    return s;
}

// What a newer writer adds is read where it makes sense and dropped where it does not: the
// comment itself never depends on it.
std::optional<CommentPlacement> readPlacement(Json& j) {
    std::string* document = text(j, "document");
    if (!document) return std::nullopt;
    CommentPlacement p;
    p.document = std::move(*document);
    if (Json* b = member(j, "block")) {
        BlockFingerprint f;
        std::string* kind = text(*b, "kind");
        if (kind && readHex(member(*b, "digest"), f.digest) && readHex(member(*b, "before"), f.before) &&
            readHex(member(*b, "after"), f.after) && readInteger(member(*b, "ordinal"), f.ordinal) &&
            readInteger(member(*b, "copies"), f.copies)) {
            f.kind = std::move(*kind);
            p.block = f;
        }
    }
    if (Json* b = member(j, "paragraph")) {
        ProseParagraph f;
        if (readHex(member(*b, "digest"), f.digest) && readHex(member(*b, "before"), f.before) &&
            readHex(member(*b, "after"), f.after) && readInteger(member(*b, "ordinal"), f.ordinal) &&
            readInteger(member(*b, "copies"), f.copies))
            p.paragraph = f;
    }
    if (Json* e = member(j, "element"); e && e->is_object()) {
        CommentElement element;
        std::optional<SourceTarget> target = readTarget(*e);
        if (target && readPoint(member(*e, "offset"), element.offset)) {
            element.target = std::move(*target);
            if (std::string* cell = text(*e, "cell")) element.rowCell = std::move(*cell);
            if (std::string* task = text(*e, "taskId")) element.taskId = std::move(*task);
            for (const char* key : {"shown", "label"})
                if (std::string* label = text(*e, key)) {
                    element.label = std::move(*label);
                    break;
                }
            if (Json* siblings = member(*e, "siblings")) element.siblings = readSiblings(*siblings);
            p.element = std::move(element);
        }
    }
    p.ambiguous = isTrue(j, "ambiguous");
    p.elementRemoved = isTrue(j, "elementRemoved");
    p.elementAmbiguous = isTrue(j, "elementAmbiguous");
    return p;
}

// Who wrote it and when, whether it is resolved, and the replies: members added after the first
// files were written, each optional.
bool readReview(Json& j, Comment& c) {
    auto optionalText = [](Json& o, std::string_view key, std::string& out) {
        Json* m = member(o, key);
        if (!m || m->is_null()) return true;
        if (!m->is_string()) return false;
        out = std::move(m->get_ref<std::string&>());
        return true;
    };
    if (!optionalText(j, "author", c.author) || !optionalText(j, "time", c.time)) return false;
    if (Json* r = member(j, "resolved"); r && !r->is_null()) {
        if (!r->is_boolean()) return false;
        c.resolved = r->get<bool>();
    }
    Json* replies = member(j, "replies");
    if (!replies || replies->is_null()) return true;
    if (!replies->is_array()) return false;
    for (Json& r : *replies) {
        CommentReply reply;
        std::string* replyText = text(r, "text");
        if (!replyText || !optionalText(r, "author", reply.author) || !optionalText(r, "time", reply.time))
            return false;
        reply.text = std::move(*replyText);
        c.replies.push_back(std::move(reply));
    }
    return true;
}

// Reads j into c, taking its texts; false when j breaks the format.
bool readComment(Json& j, Comment& c) {
    if (!j.is_object()) return false;
    Json* point = member(j, "point");
    std::string* commentText = text(j, "text");
    if (!readUUID(member(j, "id"), c.id) || !readInteger(member(j, "number"), c.number) ||
        !readPoint(point, c.point) || !commentText)
        return false;
    c.text = std::move(*commentText);
    if (Json* a = member(j, "anchor"); a && !a->is_null()) {
        std::string *quote = text(*a, "quote"), *prefix = text(*a, "prefix"), *suffix = text(*a, "suffix");
        if (!quote || !prefix || !suffix) return false;
        c.anchor = ProseAnchor{std::move(*quote), std::move(*prefix), std::move(*suffix)};
    }
    if (Json* b = member(j, "block"); b && !b->is_null()) {
        CommentBlockAnchor block;
        if (!readInteger(member(*b, "blockOffset"), block.blockOffset) ||
            !readPoint(member(*b, "unitPoint"), block.unitPoint))
            return false;
        c.block = block;
    }
    if (c.block || c.anchor)
        if (Json* placedOn = member(j, "placedOn")) c.placedOn = readPlacement(*placedOn);
    return readReview(j, c);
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
    if (!c.author.empty()) o["author"] = c.author;
    if (!c.time.empty()) o["time"] = c.time;
    if (c.resolved) o["resolved"] = true;
    if (!c.replies.empty()) o["replies"] = repliesJson(c.replies);
    return o;
}

std::string compact(const Json& j) {
    JsonOptions options;
    options.escapeSlash = true;
    return writeJson(j, options);
}

} // namespace

Json repliesJson(const std::vector<CommentReply>& replies) {
    Json out = Json::array();
    for (const CommentReply& r : replies) {
        Json reply = Json::object();
        if (!r.author.empty()) reply["author"] = r.author;
        if (!r.time.empty()) reply["time"] = r.time;
        reply["text"] = r.text;
        out.push_back(std::move(reply));
    }
    return out;
}

bool encodable(const Comment& c) {
    auto finite = [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    return finite(c.point) && (!c.block || finite(c.block->unitPoint)) &&
           (!c.placedOn || !c.placedOn->element || finite(c.placedOn->element->offset));
}

const std::string& SidecarPart::text() const {
    std::call_once(encoded_, [this] {
        Json o = comment_ ? commentJson(*comment_) : Json::object();
        if (nextNumber_ > 0) o["nextNumber"] = nextNumber_;
        text_ = compact(o);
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
    return compact(array);
}

namespace {

// Every member name the readers above look at, in byte order. Other members are dropped as the
// text is read, so that a sidecar padded with members of no meaning costs no memory.
constexpr std::string_view kReadKeys[] = {
    "after",          "ambiguous", "anchor", "author",   "before",   "block",     "blockOffset",
    "cell",           "copies",    "count",  "digest",   "document", "element",   "elementAmbiguous",
    "elementRemoved", "from",      "id",     "index",    "keyword",  "kind",      "label",
    "nextNumber",     "number",    "offset", "order",    "ordinal",  "paragraph", "place",
    "placedOn",       "places",    "point",  "prefix",   "quote",    "rank",      "replies",
    "resolved",       "section",   "shown",  "siblings", "suffix",   "taskId",    "text",
    "texts",          "time",      "title",  "to",       "type",     "unitPoint"};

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
        int64_t carried = 0;
        bool carries = readInteger(member(j, "nextNumber"), carried);
        if (nextNumber && carries) *nextNumber = std::max(*nextNumber, carried);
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
    if (auto comments = decodeComments(bytes, &contents.nextNumber)) {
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
