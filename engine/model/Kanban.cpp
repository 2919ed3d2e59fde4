/*
 * Codes the kanban records through field tables and builds the address a card's ticket opens. The
 * tables nest: coding a board codes its columns, which in turn code their cards. kanbanTicketLink
 * joins the board's base address with the card's ticket, encoding only the ticket.
 */
#include "engine/model/Kanban.h"

#include "engine/text/Text.h"

namespace tarlo {

namespace {

// A ticket goes into the address as one piece of its path or query, whatever it holds.
std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isalnum and would index
    // outside kHex after the shift.
    for (const unsigned char c : text)
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            // The high four bits come first, so '/' (0x2F) becomes "%2F" and the ticket "A/1"
            // becomes "A%2F1".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    return out;
}

constexpr auto kKanbanCard = jsonRecord<KanbanCard>(
    "KanbanCard", //
    jsonField("id", &KanbanCard::id), jsonField("text", &KanbanCard::text),
    jsonField("ticket", &KanbanCard::ticket), jsonField("assigned", &KanbanCard::assigned),
    jsonField("priority", &KanbanCard::priority));

constexpr auto kKanbanColumn =
    jsonRecord<KanbanColumn>("KanbanColumn", //
                             jsonField("id", &KanbanColumn::id), jsonField("title", &KanbanColumn::title),
                             jsonField("cards", &KanbanColumn::cards));

constexpr auto kKanbanData = jsonRecord<KanbanData>("KanbanData", //
                                                    jsonField("columns", &KanbanData::columns),
                                                    jsonField("ticketBaseUrl", &KanbanData::ticketBaseUrl));

} // namespace

std::optional<std::string> kanbanTicketLink(const KanbanData& board, const KanbanCard& card) {
    // An empty ticket counts as none, so the bare base is never returned as a link.
    if (!card.ticket || card.ticket->empty() || !board.ticketBaseUrl) return std::nullopt;
    std::string link = *board.ticketBaseUrl;
    const std::string ticket = percentEncoded(*card.ticket);
    constexpr std::string_view kMark = "#TICKET#";
    // Only the first mark is replaced.
    if (const size_t at = link.find(kMark); at != std::string::npos)
        link.replace(at, kMark.size(), ticket);
    else
        link += ticket;
    // Checked on the finished link, since the base is free text from the board.
    if (!isWebAddress(link)) return std::nullopt;
    return link;
}

TARLO_JSON_CODING(KanbanCard, kKanbanCard)
TARLO_JSON_CODING(KanbanColumn, kKanbanColumn)
TARLO_JSON_CODING(KanbanData, kKanbanData)

} // namespace tarlo
