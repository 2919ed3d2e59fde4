#include "engine/edit/LineRules.h"

#include "engine/text/Text.h"

namespace tarlo {

bool isBlankOrCommentLine(std::string_view line) {
    std::string t = trim(line);
    return t.empty() || startsWith(t, "%%");
}

bool isSingleLineValue(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace tarlo
