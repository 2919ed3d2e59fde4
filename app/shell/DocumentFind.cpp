/*
 * Turns a document into the text a reader sees and lists where a query occurs in it.
 * findInDocument walks the blocks in order. A prose block goes through shownProseText, which
 * parses the Markdown and flattens its tree with collectBlocks and collectInline, while a diagram
 * block gives its table cells first and then its labels. One counter per block runs through all
 * these scans, and the view passes it to a prose card to say which hit is the current one.
 */
#include "app/shell/DocumentFind.h"

#include "app/comments/HintMarkdownView.h"
#include "app/tables/TableInlineText.h"
#include "engine/model/TarloDocument.h"

#include <cmark-gfm.h>

namespace tarlo {

namespace {

// Table nodes come from an extension of the parser, not from its core node types, so a cell is
// told by its type name instead of a case in a switch.
bool isTableCell(cmark_node* node) {
    const char* type = cmark_node_get_type_string(node);
    return type && std::string_view(type) == "table_cell";
}

// The text of one block a reader reads as one line (a paragraph, a heading, a cell): text, code
// and the alternative text of images; line breaks read as spaces.
void collectInline(cmark_node* node, QString& out) {
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE: out += QString::fromUtf8(cmark_node_get_literal(child)); break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: out += ' '; break;
        case CMARK_NODE_HTML_INLINE: break;
        // Emphasis, links and images are descended into, so their marks and targets drop out and
        // the text joins up: "**bo**ld" gives "bold", and a query for "bold" finds it. An image's
        // alternative text is its child nodes.
        default: collectInline(child, out); break;
        }
    }
}

void collectBlocks(cmark_node* node, bool inTable, std::vector<ShownText>& out) {
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        cmark_node_type type = cmark_node_get_type(child);
        if (isTableCell(child)) {
            ShownText cell{{}, true};
            collectInline(child, cell.text);
            out.push_back(std::move(cell));
        } else if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) {
            ShownText line{{}, inTable};
            collectInline(child, line.text);
            out.push_back(std::move(line));
        } else if (type == CMARK_NODE_CODE_BLOCK) {
            // A code block stays one entry with its line breaks inside, unlike a paragraph, whose
            // breaks became spaces.
            out.push_back({QString::fromUtf8(cmark_node_get_literal(child)), inTable});
        } else if (type != CMARK_NODE_HTML_BLOCK) {
            const char* name = cmark_node_get_type_string(child);
            // Lists, quotes, tables and rows hold no text themselves, so only their children add
            // entries. Once inTable is true it stays true for everything below.
            collectBlocks(child, inTable || (name && std::string_view(name) == "table"), out);
        }
    }
}

} // namespace

std::vector<ShownText> shownProseText(const std::string& markdown) {
    std::vector<ShownText> out;
    // The parsed tree is a temporary that lives until this statement ends; the collected strings
    // are copies, so nothing in out points into it.
    collectBlocks(parseGitHubMarkdown(markdown).document.get(), false, out);
    return out;
}

std::vector<FindMatch> findInDocument(const TarloDocument& document, const QString& query) {
    std::vector<FindMatch> matches;
    // This check also keeps the scan finite: an empty query would match without moving forward. A
    // query that passes is searched untrimmed, so "a " needs the space.
    if (query.trimmed().isEmpty()) return matches;
    auto scan = [&](size_t block, FindMatch::Where where, const std::string& element, const QString& text,
                    int& occurrence) {
        // The search resumes after the whole match, so hits don't overlap: "aa" in "aaaa" is found
        // at 0 and 2, not at 1.
        for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive))
            matches.push_back({block, where, element, text, int(at), occurrence++});
    };
    for (size_t i = 0; i < document.blocks.size(); ++i) {
        const DocBlock& block = document.blocks[i];
        // Counts on across the block's lines: with two hits in the first paragraph, the first hit
        // in the next is number 2.
        int occurrence = 0;
        if (const DocBlock::Prose* prose = block.prose()) {
            for (const ShownText& line : shownProseText(std::string(prose->text.view())))
                scan(i, line.inTable ? FindMatch::Where::table : FindMatch::Where::prose, {}, line.text,
                     occurrence);
        } else if (const Diagram* diagram = block.diagram()) {
            // A Markdown table is read as the grid shows its cells: header first, then row by row.
            if (const TableData* table = diagram->table ? &*diagram->table : nullptr) {
                for (const TableColumn& column : table->columns)
                    scan(i, FindMatch::Where::table, {},
                         MarkdownTableInlineText::attributed(column.name).text, occurrence);
                for (const std::vector<std::string>& row : table->rows)
                    for (const std::string& cell : row)
                        scan(i, FindMatch::Where::table, {}, MarkdownTableInlineText::attributed(cell).text,
                             occurrence);
            }
            for (const Node& n : diagram->nodes)
                scan(i, FindMatch::Where::label, n.id, QString::fromStdString(n.label), occurrence);
            for (const Edge& e : diagram->edges)
                if (e.label)
                    scan(i, FindMatch::Where::label, e.id, QString::fromStdString(*e.label), occurrence);
            for (const Group& g : diagram->groups)
                scan(i, FindMatch::Where::label, g.id, QString::fromStdString(g.label), occurrence);
        }
    }
    return matches;
}

} // namespace tarlo
