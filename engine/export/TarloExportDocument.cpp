/*
 * Builds the export form of a document from its parsed blocks and carries it to JSON and back.
 * Building numbers the blocks, gives each diagram its export ids and lays it out; images become
 * prose. Two writers share one list of top-level members: one yields a whole JSON value, the other
 * text written block by block, and a member added to that list reaches both. Reading rebuilds the
 * same structure and throws JsonError on input it can't take. In both directions a gantt epoch
 * takes a detour through ISO text, so the two date helpers must stay inverse to whole seconds.
 */
#include "engine/export/TarloExportDocument.h"

#include "engine/layout/DiagramLayout.h"
#include "engine/model/JsonCoding.h"
#include "engine/parse/MarkdownScanner.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarlo {

namespace {

// "2024-01-10T00:00:00Z": whole seconds, UTC.
std::string isoDate(const Date& date) {
    using namespace std::chrono;
    // Dates count seconds from the start of 2001 in UTC, not from the Unix epoch.
    constexpr sys_days reference = sys_days(year(2001) / January / 1);
    // Floor, not truncation, keeps dates before 2001 in the right second: -0.5 becomes -1, which
    // the steps below turn into 2000-12-31T23:59:59Z. The floor to days likewise keeps the time of
    // day from going negative.
    auto seconds = static_cast<int64_t>(std::floor(date.secondsSinceReferenceDate));
    sys_seconds instant = reference + std::chrono::seconds(seconds);
    sys_days day = floor<days>(instant);
    year_month_day ymd(day);
    hh_mm_ss time(instant - day);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return buffer;
}

// Reads back what isoDate writes; none when one of the six numbers is missing or out of range.
std::optional<Date> parseIsoDate(std::string_view text) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // sscanf needs a terminated string, which a view does not promise.
    std::string copy(text);
    if (std::sscanf(copy.c_str(), "%d-%u-%uT%u:%u:%uZ", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{year(y), month(mo), day(d)};
    // ok() refuses days the calendar lacks, such as 2023-02-30. A second of 60 is let through and
    // carries over: 23:59:60 adds 86400 seconds, midnight of the next day.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    Date date = Date::fromDay(sys_days(ymd));
    date.secondsSinceReferenceDate += h * 3600.0 + mi * 60.0 + s;
    return date;
}

// Converts the diagram as usual, then overwrites the epoch under its existing key, so the member
// keeps its place in the order.
Json diagramJson(const Diagram& diagram) {
    Json j = diagram;
    if (diagram.ganttEpoch && j.contains("ganttEpoch")) j["ganttEpoch"] = isoDate(*diagram.ganttEpoch);
    return j;
}

// Undoes diagramJson. Takes its own copy of the value because the epoch text is swapped for a
// Date's JSON before the ordinary Diagram reader sees it. An epoch that is not text goes to that
// reader unchanged.
Diagram diagramFromJson(Json j) {
    if (j.is_object() && j.contains("ganttEpoch") && j["ganttEpoch"].is_string()) {
        std::optional<Date> date = parseIsoDate(j["ganttEpoch"].get<std::string>());
        if (!date) throw JsonError("ganttEpoch is not an ISO-8601 date");
        j["ganttEpoch"] = *date;
    }
    return j.get<Diagram>();
}

} // namespace

// The ids come from positions alone, so exporting the same parsed document again gives the same
// ids. With index 2 the first note becomes "diagram-2-note-0".
Diagram exportDiagramIDs(Diagram diagram, int64_t index) {
    std::string prefix = "diagram-" + std::to_string(index);
    diagram.id = prefix;
    for (size_t i = 0; i < diagram.notes.size(); ++i)
        diagram.notes[i].id = prefix + "-note-" + std::to_string(i);
    for (size_t i = 0; i < diagram.frames.size(); ++i)
        diagram.frames[i].id = prefix + "-frame-" + std::to_string(i);
    return diagram;
}

TarloExportDocument TarloExportDocument::make(std::string_view source, const LayoutConfig& config,
                                              const std::optional<std::string>& themeConfig,
                                              const TextMeasuring& measurer) {
    return make(MarkdownScanner::parse(source), source, config, themeConfig, measurer);
}

TarloExportDocument TarloExportDocument::make(const TarloDocument& document, std::string_view source,
                                              const LayoutConfig& config,
                                              const std::optional<std::string>& themeConfig,
                                              const TextMeasuring& measurer) {
    TarloExportDocument out;
    out.source = std::string(source);
    out.frontmatter = document.frontmatter;
    out.layoutConfig = config;
    out.themeConfig = themeConfig;
    // Blocks hold whole diagrams and layouts: growing the list step by step would copy them all.
    out.blocks.reserve(document.blocks.size());
    // Counts diagrams only, while the offset counts every block: for prose, diagram, image,
    // diagram the diagrams have offsets 1 and 3 but indexes 0 and 1.
    int64_t diagrams = 0;
    for (size_t k = 0; k < document.blocks.size(); ++k) {
        const DocBlock& block = document.blocks[k];
        auto offset = static_cast<int64_t>(k);
        TarloExportBlock& entry = out.blocks.emplace_back();
        if (const auto* prose = block.prose()) {
            entry.content = TarloExportProse{offset, prose->text.str(), prose->line, prose->position};
        } else if (const auto* image = block.image()) {
            // An image is written back as Markdown, so alt "Logo" and source "a.png" give
            // "![Logo](a.png)", and readers of the export need only two block types.
            entry.content = TarloExportProse{offset, "![" + image->alt + "](" + image->src + ")", image->line,
                                             image->position};
        } else if (const auto* diagram = block.diagram()) {
            auto& d = *entry.content.emplace<Boxed<TarloExportDiagram>>();
            d.offset = offset;
            d.diagramIndex = diagrams++;
            // The ids must be in place before the layout runs, since it works from this renamed
            // diagram.
            d.diagram = exportDiagramIDs(*diagram, d.diagramIndex);
            d.layout = DiagramLayout::layout(d.diagram, config, measurer);
            d.layout.rawSource = d.diagram.rawSource;
        }
    }
    return out;
}

void to_json(Json& j, const TarloExportBlock& block) {
    j = Json::object();
    if (const auto* p = block.prose()) {
        setField(j, "type", std::string("prose"));
        setField(j, "offset", p->offset);
        setField(j, "text", p->text);
        setField(j, "line", p->line);
        setOptionalField(j, "position", p->position);
        setOptionalField(j, "html", p->html);
    } else {
        // The variant has only two alternatives, so a block that is not prose holds a diagram and
        // the pointer is not null.
        const auto& d = *block.diagram();
        setField(j, "type", std::string("diagram"));
        setField(j, "offset", d.offset);
        setField(j, "diagramIndex", d.diagramIndex);
        appendJsonMember(j, "diagram", diagramJson(d.diagram));
        setField(j, "layout", d.layout);
        if (d.notice) {
            Json notice = Json::object();
            setField(notice, "title", d.notice->title);
            setField(notice, "message", d.notice->message);
            appendJsonMember(j, "notice", std::move(notice));
        }
    }
}

void from_json(const Json& j, TarloExportBlock& block) {
    expectJsonObject(j, "export block");
    std::string type = requiredField<std::string>(j, "type");
    if (type == "prose") {
        block.content = TarloExportBlock::Prose{
            requiredField<int64_t>(j, "offset"), requiredField<std::string>(j, "text"),
            requiredField<int64_t>(j, "line"), optionalField<Point>(j, "position"),
            optionalField<std::string>(j, "html")};
    } else if (type == "diagram") {
        // Checked by hand because the diagram goes through diagramFromJson rather than
        // requiredField; the lookup on a const value also needs the key to exist.
        if (!j.contains("diagram") || j["diagram"].is_null()) throw JsonError("missing key \"diagram\"");
        std::optional<UnsupportedNotice> notice;
        // A notice that is absent or not an object counts as none, but one that is an object must
        // have both texts.
        if (j.contains("notice") && j["notice"].is_object())
            notice = UnsupportedNotice{requiredField<std::string>(j["notice"], "title"),
                                       requiredField<std::string>(j["notice"], "message")};
        block.content = TarloExportBlock::DiagramBlock{
            requiredField<int64_t>(j, "offset"), requiredField<int64_t>(j, "diagramIndex"),
            diagramFromJson(j["diagram"]), requiredField<LaidOutDiagram>(j, "layout"), std::move(notice)};
    } else {
        throw JsonError("unknown block type \"" + type + "\"");
    }
}

namespace {

constexpr const char* kBlocksKey = "blocks";

// The document's members in declaration order, the blocks standing as null.
Json documentHead(const TarloExportDocument& d) {
    Json j = Json::object();
    setField(j, "schemaVersion", d.schemaVersion);
    setOptionalField(j, "source", d.source);
    appendJsonMember(j, "frontmatter", Json(d.frontmatter));
    setField(j, "layoutConfig", d.layoutConfig);
    // The null holds the blocks' place among the members; each writer puts the real blocks there.
    appendJsonMember(j, kBlocksKey, Json());
    setOptionalField(j, "themeConfig", d.themeConfig);
    return j;
}

void newline(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

} // namespace

void to_json(Json& j, const TarloExportDocument& d) {
    j = documentHead(d);
    j[kBlocksKey] = d.blocks;
}

std::string writeExportJson(const TarloExportDocument& d, const JsonOptions& options) {
    Json head = documentHead(d);
    // Pointers into head, so sorting moves no values; head must stay alive and unchanged until the
    // loop ends.
    std::vector<const Json::object_t::value_type*> members;
    for (const auto& member : head.get_ref<const Json::object_t&>()) members.push_back(&member);
    if (options.sortedKeys)
        std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
    JsonOptions inner = options;
    // From depth 0, pretty output indents members by two spaces and blocks by four. These depths
    // and the " : " below must match writeJson's own layout, or the text would differ from writing
    // the whole value.
    inner.depth = options.depth + 1;
    JsonOptions block = options;
    block.depth = options.depth + 2;
    std::string out = "{";
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        if (options.pretty) newline(out, inner.depth);
        out += writeJson(Json(members[i]->first), options);
        out += options.pretty ? " : " : ":";
        if (members[i]->first != kBlocksKey) {
            out += writeJson(members[i]->second, inner);
            continue;
        }
        // One block at a time: the value of every block at once would be many times the text.
        out += '[';
        for (size_t k = 0; k < d.blocks.size(); ++k) {
            if (k > 0) out += ',';
            if (options.pretty) newline(out, block.depth);
            out += writeJson(Json(d.blocks[k]), block);
        }
        // An empty list stays "[]" even in pretty output.
        if (options.pretty && !d.blocks.empty()) newline(out, inner.depth);
        out += ']';
    }
    if (options.pretty) newline(out, options.depth);
    out += '}';
    return out;
}

void from_json(const Json& j, TarloExportDocument& d) {
    expectJsonObject(j, "export document");
    // Everything is read into a local document and moved over last, so a throw midway leaves the
    // caller's document as it was.
    TarloExportDocument out;
    out.schemaVersion = requiredField<int64_t>(j, "schemaVersion");
    out.source = optionalField<std::string>(j, "source");
    if (!j.contains("frontmatter") || !j["frontmatter"].is_object())
        throw JsonError("missing key \"frontmatter\"");
    for (const auto& [key, value] : j["frontmatter"].items())
        out.frontmatter[key] = std::string(decodeJsonString(value));
    out.layoutConfig = requiredField<LayoutConfig>(j, "layoutConfig");
    out.blocks = requiredField<std::vector<TarloExportBlock>>(j, "blocks");
    out.themeConfig = optionalField<std::string>(j, "themeConfig");
    d = std::move(out);
}

} // namespace tarlo
