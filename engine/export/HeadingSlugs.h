#pragma once
// Heading anchors as GitHub makes them: the heading's text lower-cased, punctuation dropped,
// spaces turned to "-"; a repeat of an earlier anchor gets "-1", "-2" and so on.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct cmark_node;

namespace tarlo {

std::string headingSlug(std::string_view text);

// The anchors of one document's headings, given in document order.
class HeadingSlugs {
  public:
    std::string next(std::string_view headingText);

  private:
    std::map<std::string, int, std::less<>> seen_;
};

// Which of a document's headings (their texts in document order) an in-document link "#anchor"
// names, or nothing.
std::optional<size_t> headingForAnchor(const std::vector<std::string>& headingTexts, std::string_view anchor);

// The text of a parsed heading (or any node) as its anchor reads it: its text and code spans.
std::string headingPlainText(cmark_node* heading);

} // namespace tarlo
