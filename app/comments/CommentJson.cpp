/*
 * Converts one comment between its record and its JSON object, in both directions. The writers
 * leave out optional members that are empty or false, and the readers accept their absence.
 * Reading moves strings out of the parsed JSON, so an object can be read only once. A broken
 * required member, anchor, block or review member makes the whole comment fail, while a broken
 * placement is dropped in part or whole and the comment is kept. Member names and type words must
 * stay the same in each writer and its reader.
 */
#include "app/comments/CommentJson.h"

#include "app/comments/Overloaded.h"
#include "engine/Tarlo.h"
#include "engine/text/Text.h"

#include <cmath>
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

// An absent member counts as false, which matches placementJson: it writes these flags only when
// they are set.
bool isTrue(Json& j, std::string_view key) {
    Json* m = member(j, key);
    return m && *m == true;
}

// Exactly two numbers are accepted; on failure out keeps its value.
bool readPoint(const Json& j, QPointF& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = QPointF(j[0].get<double>(), j[1].get<double>());
    return true;
}

// Fractions are refused, even 3.0, and out is left alone on failure. Signed and unsigned values
// take separate paths because the JSON type counts an unsigned number as an integer too.
bool readInteger(const Json& j, int64_t& out) {
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        out = j.get<int64_t>();
        return true;
    }
    // The range is tested before the cast: 9223372036854775807 passes, and one more is refused
    // instead of turning negative.
    if (j.is_number_unsigned() && j.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
        out = int64_t(j.get<uint64_t>());
        return true;
    }
    return false;
}

// Takes what member() returns, so an absent member fails like one of the wrong type.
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
    // 32 digits and 4 dashes; the fixed length also keeps the dash positions below within the
    // text.
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Each dash follows its group: 8 digits, then 8 + 1 + 4 = 13, then 18 and 23.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : hexDigit(s[i]) < 0) return false;
        // One case for all ids lets them be compared as plain strings, however a file spells them.
        if (s[i] >= 'a' && s[i] <= 'f') s[i] = char(s[i] - 'a' + 'A');
    }
    out = std::move(s);
    return true;
}

// Fills the digits from the last to the first, four bits at a time, so 31 becomes
// "000000000000001f". The leading zeros are needed: readHex takes exactly 16 digits. As a string
// the value keeps all 64 bits, where readInteger would refuse the upper half of the range.
std::string hex(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[size_t(i)] = digits[v & 15];
    return out;
}

// Sixteen digits of four bits fill the 64 exactly, so the shift loses nothing. A bad digit leaves
// out half built; callers must discard it when this returns false.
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

// Each type word written here is what readTarget branches on, and the members beside it are the
// ones that branch requires. A change to either must be made in both, or targets already saved no
// longer read back.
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
                // The label is written only when the frame has one, so a frame without a label
                // stays distinct from one whose label is empty.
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
    // A missing, malformed or negative rank reads as 0, the first of its title, which is also what
    // ranked() leaves out. A bad rank therefore never costs the target.
    if (Json* r = member(j, "rank"); r && (!readInteger(*r, rank) || rank < 0)) rank = 0;
    // Copied: the element's own label may be read again after it.
    auto take = [&](const char* key) -> std::optional<std::string> {
        if (std::string* t = text(j, key)) return *t;
        return std::nullopt;
    };
    // Every branch tests its required members before it dereferences what take() returns; a known
    // type with a member missing falls through to the end and gives nothing.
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
    // Only the keyword is required here: take() passes an absent label on as no label.
    if (*type == "frame" && text(j, "keyword"))
        return SourceTarget{SourceTarget::SequenceFrame{*take("keyword"), take("label"), rank}};
    if (*type == "phase" && text(j, "label"))
        return SourceTarget{SourceTarget::PhaseBand{*take("label"), rank}};
    // An unknown type gives no target, and readPlacement then drops the element but keeps the rest
    // of the placement.
    return std::nullopt;
}

// Optional parts are written only when present, and the flags only when true. Digests go through
// hex(), while ordinals and copies stay plain numbers for readInteger.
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
    if (p.quote) j["occurrence"] = Json{{"ordinal", p.quote->ordinal}, {"copies", p.quote->copies}};
    if (p.element) {
        // The target's members and the element's own share this one object, so a name added below
        // must not be one that targetJson uses for any type; it would overwrite the target's
        // value.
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
            // The two are written as a pair, since readSiblings accepts a place only together with
            // its count.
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

// The texts and the three numbers are required, and one text that is not a string voids the whole
// record. Section and place are extras: a bad one is skipped and the rest is kept.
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
    // A negative section is treated as absent.
    if (int64_t section = 0; readInteger(member(j, "section"), section) && section >= 0) s.section = section;
    // The place counts from 0 and must lie below the count: 2 of 3 is kept, 3 of 3 is dropped, and
    // then neither field is set.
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
    // The document is the one member a placement cannot do without; each part below stands or
    // falls by itself.
    std::string* document = text(j, "document");
    if (!document) return std::nullopt;
    CommentPlacement p;
    p.document = std::move(*document);
    // Read into a local first and stored only when every member was good, so a half-read
    // fingerprint never reaches the placement. If the member is not an object, the look-ups inside
    // it find nothing and the block is skipped.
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
    if (Json* q = member(j, "occurrence")) {
        QuoteOccurrence o;
        if (readInteger(member(*q, "ordinal"), o.ordinal) && readInteger(member(*q, "copies"), o.copies))
            p.quote = o;
    }
    // The element needs both a readable target and an offset; the cell, the task id, the label and
    // the siblings are taken if they are there.
    if (Json* e = member(j, "element"); e && e->is_object()) {
        CommentElement element;
        std::optional<SourceTarget> target = readTarget(*e);
        if (target && readPoint(member(*e, "offset"), element.offset)) {
            element.target = std::move(*target);
            if (std::string* cell = text(*e, "cell")) element.rowCell = std::move(*cell);
            if (std::string* task = text(*e, "taskId")) element.taskId = std::move(*task);
            // "shown" is tried first and the break keeps it. Without the break, a period with the
            // label "Q1" and another text under "shown" would end up with "Q1". An object without
            // "shown" falls back to "label", which is still intact because readTarget copied it.
            for (const char* key : {"shown", "label"})
                if (std::string* label = text(*e, key)) {
                    element.label = std::move(*label);
                    break;
                }
            // Siblings that fail to read leave the element without them, not the placement without
            // its element.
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
    // Absent and null both succeed and leave out as it was; only a value of another type fails.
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
    // One bad reply fails the whole comment, so a reply is never silently lost. Its text is
    // required, its author and time are not.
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
bool readRecord(Json& j, Comment& c) {
    // On failure c may be partly filled and some texts already moved out of j, so the caller must
    // use neither.
    if (!j.is_object()) return false;
    Json* point = member(j, "point");
    std::string* commentText = text(j, "text");
    // commentText points into j, and the text is moved only once the other required members have
    // passed.
    if (!readUUID(member(j, "id"), c.id) || !readInteger(member(j, "number"), c.number) ||
        !readPoint(point, c.point) || !commentText)
        return false;
    c.text = std::move(*commentText);
    if (Json* a = member(j, "anchor"); a && !a->is_null()) {
        std::string *quote = text(*a, "quote"), *prefix = text(*a, "prefix"), *suffix = text(*a, "suffix");
        // All three strings are checked before any is moved: an anchor is whole or the comment
        // fails.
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
    // A placement is read only beside a block or an anchor, the same condition under which
    // commentJson writes it. One that cannot be read leaves placedOn empty and does not fail the
    // comment.
    if (c.block || c.anchor)
        if (Json* placedOn = member(j, "placedOn")) c.placedOn = readPlacement(*placedOn);
    return readReview(j, c);
}

} // namespace

// The id, number, point and text are always written, because readRecord requires them. Coordinates
// are not checked here; encodable() tells beforehand whether they can be written.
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

bool readComment(Json& j, Comment& c) {
    return readRecord(j, c);
}

// A missing, fractional or too large number counts as none carried.
std::optional<int64_t> carriedNextNumber(Json& j) {
    int64_t carried = 0;
    if (!readInteger(member(j, "nextNumber"), carried)) return std::nullopt;
    return carried;
}

// A JSON parser reads "\/" and "/" as the same character, so the escape changes the text of the
// file but not the values read back.
std::string compactJson(const Json& j) {
    JsonOptions options;
    options.escapeSlash = true;
    return writeJson(j, options);
}

// Starts as an array so that no replies give [] and not null. The text is written even when empty,
// since readReview requires it in every reply.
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

// Only the points need the check, as the other numbers are integers. An absent block, placement or
// element has nothing to test and passes.
bool encodable(const Comment& c) {
    auto finite = [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    return finite(c.point) && (!c.block || finite(c.block->unitPoint)) &&
           (!c.placedOn || !c.placedOn->element || finite(c.placedOn->element->offset));
}

} // namespace tarlo
