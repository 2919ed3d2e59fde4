/*
 * Turns packet lines into consecutive bit fields and reads the packet's display settings. The
 * parser keeps a running bit position: a field must start exactly there, and accepting it moves
 * the position past its end. Lines that do not fit are reported and left out while reading goes
 * on. The settings are applied by a separate call, which parse does not make.
 */
#include "engine/parse/PacketParser.h"

#include "engine/parse/ChartLines.h"
#include "engine/parse/FrontMatterSettings.h"
#include "engine/text/RegexCache.h"

namespace tarlo {

using namespace chartlines;

Diagram PacketParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::packet, lines);
    PacketData packet;
    SkippedLines skipped;
    bool headerRead = false;
    int64_t next = 0; // the bit the next field starts at
    // «0-15: "Source Port"», «106: "URG"» or «+16: "Length"», a comment allowed after the name.
    static const std::string field =
        R"re(^(?:(\d{1,9})(?:\s*-\s*(\d{1,9}))?|\+(\d{1,9}))\s*:\s*"([^"]*)"\s*(?:%%.*)?$)re";
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        const std::string low = lowercased(t);
        // Only the first line with this prefix counts as the header; a later one falls through to
        // the field pattern and is reported.
        if (!headerRead && startsWith(low, "packet")) {
            headerRead = true;
            continue;
        }
        if (KeywordCursor cursor(t); cursor.take("title ")) {
            diagram.title = unquote(cursor.rest());
            continue;
        }
        // Group 1 is the start bit, 2 the optional end, 3 a length after «+», and 4 the label.
        // Numbers have at most nine digits, so the parseInt64 results below can be dereferenced
        // and the sums cannot overflow.
        const auto m = RegexCache::regex(field)->search(t);
        if (!m) {
            reportUnread(reports, i, "a field such as `0-15: \"Source Port\"` or `+8: \"Flags\"`");
            continue;
        }
        int64_t start = next, end = next;
        if (m->has(3)) {
            const int64_t length = *parseInt64(m->str(t, 3));
            if (length < 1) {
                reportUnread(reports, i, "a length of one bit or more after `+`");
                continue;
            }
            // Both ends are inclusive: with next at 16, «+16» covers bits 16 to 31.
            end = start + length - 1;
        } else {
            start = *parseInt64(m->str(t, 1));
            end = m->has(2) ? *parseInt64(m->str(t, 2)) : start;
        }
        // Rejects gaps as well as overlaps. A length field starts at next by construction, so only
        // written start bits can fail here.
        if (start != next) {
            reportUnread(reports, i, "a field starting at bit " + std::to_string(next));
            continue;
        }
        if (end < start) {
            reportUnread(reports, i, "an end bit no lower than " + std::to_string(start));
            continue;
        }
        if (end > kMaxPacketBit) {
            reportUnread(reports, i, "a field ending by bit " + std::to_string(kMaxPacketBit));
            continue;
        }
        packet.fields.push_back({start, end, std::string(m->str(t, 4))});
        // Moves only for an accepted field, so after a rejected one the next field is still
        // expected at the old position.
        next = end + 1;
    }
    diagram.packet = std::move(packet);
    return diagram;
}

// Keys match in exact case, while the true or false value may have any case. An unreadable or
// out-of-range value leaves the packet's present setting alone.
void PacketParser::configure(PacketData& packet, const std::vector<std::string>& lines) {
    for (const auto& [key, value] : frontMatterSettings(lines, "packet")) {
        const std::string low = lowercased(value);
        if (key == "bitsPerRow") {
            if (auto n = parseInt64(value); n && *n >= 1 && *n <= 256) packet.bitsPerRow = *n;
        } else if (key == "showBits" && (low == "true" || low == "false")) {
            packet.showBits = low == "true";
        }
    }
}

} // namespace tarlo
