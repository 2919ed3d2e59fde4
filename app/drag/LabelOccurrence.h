#pragma once
// An element held by its label and the number of earlier elements with the same label, so that
// a gesture finds its element again in a new layout.

#include <cstdint>
#include <optional>
#include <string>

namespace tarlo {

struct LabelOccurrence {
    std::string label;
    int64_t occurrence = 0;
    bool operator==(const LabelOccurrence&) const = default;
};

// How many items before index have the label of item index; 0 when index is out of range.
template <class Items, class LabelOf>
int64_t earlierWithLabel(const Items& items, int64_t index, LabelOf labelOf) {
    if (index < 0 || index >= static_cast<int64_t>(items.size())) return 0;
    const auto& label = labelOf(items[static_cast<size_t>(index)]);
    int64_t count = 0;
    for (int64_t i = 0; i < index; ++i)
        if (labelOf(items[static_cast<size_t>(i)]) == label) ++count;
    return count;
}

template <class Items, class LabelOf>
std::optional<LabelOccurrence> labelOccurrence(const Items& items, int64_t index, LabelOf labelOf) {
    if (index < 0 || index >= static_cast<int64_t>(items.size())) return std::nullopt;
    return LabelOccurrence{labelOf(items[static_cast<size_t>(index)]),
                           earlierWithLabel(items, index, labelOf)};
}

// The index of the item an identity names; none when the label occurs fewer times.
template <class Items, class LabelOf>
std::optional<int64_t> occurrenceIndex(const Items& items, const LabelOccurrence& identity, LabelOf labelOf) {
    int64_t count = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (labelOf(items[i]) == identity.label && count++ == identity.occurrence)
            return static_cast<int64_t>(i);
    return std::nullopt;
}

} // namespace tarlo
