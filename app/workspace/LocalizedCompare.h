#pragma once
// The one ordering of names shown to the user: the user's locale, case-insensitive, runs of
// digits by numeric value ("chapter 2" before "chapter 10"). Any thread.

#include <string>
#include <string_view>

namespace tarlo {

// Negative, zero or positive as a sorts before, with or after b.
int localizedStandardCompare(std::string_view a, std::string_view b);

// Bytes that compare (as std::string) the way the names compare: for sorting many names.
std::string localizedSortKey(std::string_view name);

// A comparator for stable sorts by a name.
struct LocalizedLess {
    bool operator()(std::string_view a, std::string_view b) const {
        return localizedStandardCompare(a, b) < 0;
    }
};

} // namespace tarlo
