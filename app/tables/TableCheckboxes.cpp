/*
 * Settles user toggles against the source text through three maps keyed by cell. A wish enters
 * through setDesired, is marked sent when a batch is taken, and leaves through reconcile once the
 * source has caught up. These methods keep no sent entry without a wish for the same cell, so a
 * walk over the wishes reaches both.
 */
#include "app/tables/TableCheckboxes.h"

namespace tarlo {

void MarkdownTableCheckboxBuffer::reconcile(std::map<TableCellTarget, bool> sources) {
    sourceStates = std::move(sources);
    auto gone = [&](const auto& entry) { return !sourceStates.count(entry.first); };
    std::erase_if(desiredStates, gone);
    std::erase_if(sentStates, gone);
    // Example: source false, wish true, sent true. A reload still saying false keeps both entries;
    // one saying true clears both. If the user went back to false meanwhile, only the sent entry
    // goes and the wish waits for the next batch.
    for (auto it = desiredStates.begin(); it != desiredStates.end();) {
        bool source = sourceStates.at(it->first), desired = it->second;
        auto sent = sentStates.find(it->first);
        bool drop = false;
        if (sent != sentStates.end()) {
            if (source == sent->second) {
                sentStates.erase(sent);
                drop = source == desired;
            }
        } else {
            drop = source == desired;
        }
        it = drop ? desiredStates.erase(it) : std::next(it);
    }
}

void MarkdownTableCheckboxBuffer::setDesired(bool checked, TableCellTarget target) {
    auto source = sourceStates.find(target);
    if (source == sourceStates.end()) return;
    // A wish equal to the source is still kept while another value is in flight, since that value
    // may yet reach the source.
    if (checked == source->second && !sentStates.count(target))
        desiredStates.erase(target);
    else
        desiredStates[target] = checked;
}

std::vector<MarkdownTableCheckboxChange> MarkdownTableCheckboxBuffer::takeChangesToSend() {
    std::vector<MarkdownTableCheckboxChange> changes;
    // The map's order is by row, then column.
    for (const auto& [target, checked] : desiredStates)
        if (!sentStates.count(target)) changes.push_back({target, checked});
    for (const MarkdownTableCheckboxChange& c : changes) sentStates[c.target] = c.isChecked;
    return changes;
}

void MarkdownTableCheckboxBuffer::discard(const std::vector<TableCellTarget>& targets) {
    for (TableCellTarget t : targets) {
        desiredStates.erase(t);
        sentStates.erase(t);
    }
}

bool MarkdownTableCheckboxBuffer::hasUnsentChanges() const {
    for (const auto& entry : desiredStates)
        if (!sentStates.count(entry.first)) return true;
    return false;
}

std::optional<bool> MarkdownTableCheckboxBuffer::state(TableCellTarget target) const {
    if (auto it = desiredStates.find(target); it != desiredStates.end()) return it->second;
    if (auto it = sourceStates.find(target); it != sourceStates.end()) return it->second;
    return std::nullopt;
}

} // namespace tarlo
