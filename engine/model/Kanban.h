#pragma once
// The columns of a kanban board and the cards under them, with what a card's metadata names.

#include "engine/model/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct KanbanCard {
    std::string id{};
    std::string text{};
    std::optional<std::string> ticket{};
    std::optional<std::string> assigned{};
    std::optional<std::string> priority{}; // "Very High", "High", "Low" or "Very Low"
    friend bool operator==(const KanbanCard&, const KanbanCard&) = default;
};

struct KanbanColumn {
    std::string id{};
    std::string title{};
    std::vector<KanbanCard> cards{};
    friend bool operator==(const KanbanColumn&, const KanbanColumn&) = default;
};

struct KanbanData {
    std::vector<KanbanColumn> columns{};
    // The address a ticket opens, "#TICKET#" standing for the ticket.
    std::optional<std::string> ticketBaseUrl{};
    friend bool operator==(const KanbanData&, const KanbanData&) = default;
};

// The address a card's ticket links to: the base with "#TICKET#" replaced (or the ticket after
// it when it has none); absent without a ticket or base, or when the result is no http(s) address.
std::optional<std::string> kanbanTicketLink(const KanbanData& board, const KanbanCard& card);

void to_json(Json& j, const KanbanCard& c);
void from_json(const Json& j, KanbanCard& c);
void to_json(Json& j, const KanbanColumn& c);
void from_json(const Json& j, KanbanColumn& c);
void to_json(Json& j, const KanbanData& d);
void from_json(const Json& j, KanbanData& d);

} // namespace tarlo
