#pragma once
// Find in a document: every place the text typed in the find bar occurs, case aside, in the text
// a reader sees: prose (Markdown marks, link targets and raw HTML left out), table cells, and the
// labels of the diagrams' nodes, edges and groups.

#include <QString>

#include <string>
#include <vector>

namespace tarlo {

struct TarloDocument;

struct FindMatch {
    enum class Where { prose, table, label };
    size_t block = 0; // the document block it lies in
    Where where = Where::prose;
    std::string element; // a diagram element's id, for a label
    QString text;        // the paragraph, cell or label it lies in, as shown
    int offset = 0;      // where in text, in UTF-16 units
    int occurrence = 0;  // which occurrence of the query within the block's prose, from 0
    bool operator==(const FindMatch&) const = default;
};

// The matches in document order (a diagram's nodes, then edges, then groups); none for an empty
// or blank query.
std::vector<FindMatch> findInDocument(const TarloDocument& document, const QString& query);

// The text a reader sees of a prose block, one line per paragraph, heading, item or table cell;
// cells are marked as such.
struct ShownText {
    QString text;
    bool inTable = false;
};
std::vector<ShownText> shownProseText(const std::string& markdown);

} // namespace tarlo
