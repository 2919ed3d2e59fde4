#include "app/document/CanvasEditDispatch.h"

#include "app/document/TextMerge.h"
#include "engine/edit/FlowchartNodeEditor.h"
#include "engine/edit/GanttEditor.h"
#include "engine/edit/GraphEdgeEditor.h"
#include "engine/edit/JourneyEditor.h"
#include "engine/edit/SequenceEditor.h"
#include "engine/edit/TarloEdit.h"
#include "engine/edit/TimelineEditor.h"
#include "engine/parse/MarkdownScanner.h"

#include <algorithm>
#include <array>

namespace tarlo {

namespace {

using namespace canvas_edit;
using Lines = std::vector<std::string>;

// Undo names by case number; the batch of cells (14) is named by its size.
constexpr std::array<const char*, 35> undoNames = {
    "Move",
    "Reset to Auto Layout",
    "Move Point",
    "Move Branch",
    "Reorder Message",
    "Move Fragment",
    "Reorder Participant",
    "Reorder Member",
    "Retarget Edge",
    "Move Label",
    "Move Chart",
    "Move Prose",
    "Edit Prose",
    "Edit Table Cell",
    "Edit Table Cells",
    "Resize Table",
    "Move to Group",
    "Move to Group",
    "Reschedule Task",
    "Resize Task",
    "Change Score",
    "Reorder Step",
    "Reorder Period",
    "Insert Row",
    "Insert Row",
    "Delete Row",
    "Change Cell Color",
    "Add Row",
    "Edit Label",
    "Edit Label",
    "Edit Label",
    "Edit Message",
    "Rename Participant",
    "Rename Period",
    "Rename Step",
};

// A body edit: the diagram's body lines through a body editor and back; no body or no result
// leaves the text as it was.
template <class Editor> std::string bodyEdit(const std::string& text, int64_t bodyStartLine, Editor editor) {
    std::optional<Lines> body = TarloEdit::diagramBodyLines(text, bodyStartLine);
    if (!body) return text;
    std::optional<Lines> edited = editor(*body);
    if (!edited) return text;
    return TarloEdit::replaceDiagramBody(text, bodyStartLine, *edited);
}

std::string withNewline(std::string text) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

// A card's text has no newline after its last line and the block may have lines after it: the
// texts meet line for line with one each, and the result ends as the block does.
template <class Merge> std::optional<std::string> linewise(std::string_view block, Merge merge) {
    std::optional<std::string> merged = merge(withNewline(std::string(block)));
    if (merged && !block.empty() && block.back() != '\n' && !merged->empty() && merged->back() == '\n')
        merged->pop_back();
    return merged;
}

} // namespace

std::optional<ProseEditTarget> proseEditTarget(const canvas_edit::ProseEdited& edit,
                                               const std::string& base) {
    TarloDocument document = MarkdownScanner::parse(base);
    std::vector<const DocBlock*> prose;
    for (const DocBlock& block : document.blocks)
        if (block.prose() && block.prose()->line >= 1) prose.push_back(&block);
    // The block at the edit's line first.
    std::stable_partition(prose.begin(), prose.end(),
                          [&](const DocBlock* b) { return b->prose()->line == edit.line; });
    for (const DocBlock* block : prose)
        if (block->prose()->text == edit.shownText)
            return ProseEditTarget{block->prose()->line, edit.newText};
    for (const DocBlock* block : prose)
        if (std::optional<std::string> merged = linewise(block->prose()->text, [&](const std::string& text) {
                return mergeEdits(withNewline(edit.shownText), withNewline(edit.newText), text);
            }))
            return ProseEditTarget{block->prose()->line, std::move(*merged)};
    return std::nullopt;
}

namespace {

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t start = text.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos) break;
        size_t end = text.find_first_of(" \t\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    std::sort(words.begin(), words.end());
    return words;
}

// The share of the shown text's words the block still holds (0 to 1): a paragraph another
// program rewrote in part, or added lines to, still holds most of what the card showed.
double coverage(std::string_view shown, std::string_view block) {
    std::vector<std::string_view> x = wordsOf(shown), y = wordsOf(block);
    if (x.empty() || y.empty()) return 0;
    std::vector<std::string_view> common;
    std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(common));
    return double(common.size()) / double(x.size());
}

} // namespace

std::string withConflictingProseEdit(const canvas_edit::ProseEdited& edit, const std::string& base) {
    constexpr double sameParagraph = 0.3;
    TarloDocument document = MarkdownScanner::parse(base);
    const DocBlock::Prose* best = nullptr;
    double bestCoverage = 0;
    // The block still at the edit's line first, then the one holding most of the shown text,
    // then the nearer.
    auto better = [&](const DocBlock::Prose& prose, double c) {
        if (c < sameParagraph) return false;
        if (!best) return true;
        bool here = prose.line == edit.line, bestHere = best->line == edit.line;
        if (here != bestHere) return here;
        if (c != bestCoverage) return c > bestCoverage;
        return std::abs(prose.line - edit.line) < std::abs(best->line - edit.line);
    };
    for (const DocBlock& block : document.blocks) {
        const DocBlock::Prose* prose = block.prose();
        if (!prose || prose->line < 1) continue;
        double c = coverage(edit.shownText, prose->text);
        if (better(*prose, c)) best = prose, bestCoverage = c;
    }
    // The user's lines replace the outside lines they met; the block's other outside lines stay.
    if (best) {
        std::string block = *linewise(best->text, [&](const std::string& text) {
            return std::optional(
                mergeKeepingMine(withNewline(edit.shownText), withNewline(edit.newText), text));
        });
        if (std::optional<std::string> replaced = TarloEdit::replaceProse(base, best->line, block))
            return *replaced;
    }
    // A paragraph of its own, before the line the edit began at (or at the end).
    size_t at = 0;
    for (int64_t line = 1; line < edit.line && at < base.size(); ++line) {
        size_t next = base.find('\n', at);
        at = next == std::string::npos ? base.size() : next + 1;
    }
    std::string paragraph = edit.newText;
    while (!paragraph.empty() && paragraph.back() == '\n') paragraph.pop_back();
    if (at >= base.size())
        return base + (base.empty() || base.back() == '\n' ? "\n" : "\n\n") + paragraph + "\n";
    std::string text = base;
    text.insert(at, paragraph + "\n\n");
    return text;
}

namespace {

// One overload per case: a case without one fails to build.
struct Rewriter {
    const std::string& base;
    using Result = std::optional<std::string>;

    Result operator()(const NodePinned& e) const {
        return TarloEdit::setNodePosition(base, e.bodyStartLine, e.id, e.center.x, e.center.y);
    }
    Result operator()(const NodeUnpinned& e) const {
        return TarloEdit::removeNodePosition(base, e.bodyStartLine, e.id);
    }
    Result operator()(const QuadrantPointMoved& e) const {
        return TarloEdit::moveQuadrantPoint(base, e.bodyStartLine, e.label, e.x, e.y);
    }
    Result operator()(const MindMapReparented& e) const {
        if (!bodyIs(e.bodyStartLine, e.base)) return base;
        std::string text = TarloEdit::replaceDiagramBody(base, e.bodyStartLine, e.newBody);
        for (const auto& [id, side] : e.sidePins)
            text = TarloEdit::setBranchSide(text, e.bodyStartLine, id, side);
        return text;
    }
    Result operator()(const SequenceMessageMoved& e) const {
        return replaced(e.bodyStartLine, e.newBody, e.base);
    }
    Result operator()(const SequenceFragmentMoved& e) const {
        return replaced(e.bodyStartLine, e.newBody, e.base);
    }
    Result operator()(const SequenceParticipantMoved& e) const {
        return replaced(e.bodyStartLine, e.newBody, e.base);
    }
    Result operator()(const MemberReordered& e) const { return replaced(e.bodyStartLine, e.newBody, e.base); }
    Result operator()(const EdgeRetargeted& e) const { return replaced(e.bodyStartLine, e.newBody, e.base); }
    Result operator()(const EdgeLabelMoved& e) const {
        return TarloEdit::setEdgeLabelPosition(base, e.bodyStartLine, e.from, e.to, e.t);
    }
    Result operator()(const CardMoved& e) const {
        return TarloEdit::setCardPosition(base, e.bodyStartLine, e.point.x, e.point.y);
    }
    Result operator()(const ProseMoved& e) const {
        return TarloEdit::setProsePosition(base, e.line, e.point.x, e.point.y);
    }
    Result operator()(const ProseEdited& e) const {
        std::optional<ProseEditTarget> target = proseEditTarget(e, base);
        if (!target) return base;
        return TarloEdit::replaceProse(base, target->line, target->text).value_or(base);
    }
    Result operator()(const TableCellEdited& e) const {
        return TarloEdit::setTableCell(base, e.bodyStartLine, e.row, e.column, e.value);
    }
    Result operator()(const TableCellsEdited& e) const {
        std::string text = base;
        for (const TableCellEdit& cell : e.edits)
            text = TarloEdit::setTableCell(text, e.bodyStartLine, cell.row, cell.column, cell.value);
        return text;
    }
    Result operator()(const TableColumnWidthsChanged& e) const {
        return TarloEdit::setTableColumnWidths(base, e.bodyStartLine, e.widths);
    }
    Result operator()(const FlowchartReparented& e) const {
        if (!bodyIs(e.bodyStartLine, e.base)) return base;
        std::string text = TarloEdit::replaceDiagramBody(base, e.bodyStartLine, e.newBody);
        return TarloEdit::setNodePosition(text, e.bodyStartLine, e.id, e.center.x, e.center.y);
    }
    Result operator()(const ArchitectureReparented& e) const {
        std::string text = TarloEdit::moveArchitectureService(base, e.bodyStartLine, e.id, e.label, e.group);
        return TarloEdit::setNodePosition(text, e.bodyStartLine, e.id, e.center.x, e.center.y);
    }
    Result operator()(const GanttTaskMoved& e) const {
        return bodyEdit(base, e.bodyStartLine, [&](const Lines& body) {
            return GanttEditor::moveTask(e.title, e.occurrence, e.dayDelta, body);
        });
    }
    Result operator()(const GanttTaskResized& e) const {
        return bodyEdit(base, e.bodyStartLine, [&](const Lines& body) {
            return GanttEditor::resizeTask(e.title, e.occurrence, e.edge, e.dayDelta, body);
        });
    }
    Result operator()(const JourneyScoreChanged& e) const {
        return TarloEdit::setJourneyScore(base, e.bodyStartLine, e.label, e.occurrence, e.score);
    }
    Result operator()(const JourneyStepMoved& e) const {
        return bodyEdit(base, e.bodyStartLine,
                        [&](const Lines& body) { return JourneyEditor::moveStep(e.from, e.to, body); });
    }
    Result operator()(const TimelinePeriodMoved& e) const {
        return bodyEdit(base, e.bodyStartLine,
                        [&](const Lines& body) { return TimelineEditor::movePeriod(e.from, e.to, body); });
    }
    Result operator()(const TableRowInserted& e) const {
        return TarloEdit::appendEmptyTableRow(base, e.bodyStartLine, e.columnCount);
    }
    Result operator()(const TableRowInsertedAt& e) const {
        return TarloEdit::insertTableRow(base, e.bodyStartLine, e.row, e.columnCount);
    }
    Result operator()(const TableRowDeleted& e) const {
        return TarloEdit::deleteTableRow(base, e.bodyStartLine, e.row);
    }
    Result operator()(const TableCellColorChanged& e) const {
        return TarloEdit::setTableCellColor(base, e.bodyStartLine, e.row, e.column, e.color);
    }
    Result operator()(const TableRowAppended& e) const {
        return TarloEdit::appendTableRow(base, e.bodyStartLine, e.columnCount, e.column, e.value);
    }
    Result operator()(const NodeLabelEdited& e) const {
        return bodyEdit(base, e.bodyStartLine, [&](const Lines& body) {
            return FlowchartNodeEditor::setLabel(body, e.id, e.newLabel, e.shape);
        });
    }
    Result operator()(const EdgeLabelTextEdited& e) const {
        return bodyEdit(base, e.bodyStartLine, [&](const Lines& body) {
            return GraphEdgeEditor::setLabel(body, e.kind, {e.from, e.to, e.order}, e.newLabel);
        });
    }
    Result operator()(const SequenceMessageTextEdited& e) const {
        return bodyEdit(base, e.bodyStartLine, [&](const Lines& body) {
            return SequenceEditor::setMessageText(e.order, e.newText, body);
        });
    }
    Result operator()(const SequenceParticipantRenamed& e) const {
        return bodyEdit(base, e.bodyStartLine, [&](const Lines& body) {
            return SequenceEditor::renameParticipant(e.id, e.newLabel, e.order, body);
        });
    }
    Result operator()(const ArchitectureLabelEdited& e) const {
        return TarloEdit::setArchitectureLabel(base, e.bodyStartLine, e.id, e.newLabel);
    }
    Result operator()(const TimelinePeriodRenamed& e) const {
        return TarloEdit::renameTimelinePeriod(base, e.bodyStartLine, e.index, e.newLabel);
    }
    Result operator()(const JourneyStepRenamed& e) const {
        return TarloEdit::renameJourneyStep(base, e.bodyStartLine, e.index, e.newLabel);
    }

  private:
    // A whole-body edit was made from one body; over any other it would undo what changed since.
    bool bodyIs(int64_t bodyStartLine, const Lines& from) const {
        std::optional<Lines> current = TarloEdit::diagramBodyLines(base, bodyStartLine);
        return current && *current == from;
    }
    Result replaced(int64_t bodyStartLine, const Lines& body, const Lines& from) const {
        if (!bodyIs(bodyStartLine, from)) return base;
        return TarloEdit::replaceDiagramBody(base, bodyStartLine, body);
    }
};

} // namespace

QString canvasEditUndoName(const CanvasEdit& edit) {
    if (const auto* batch = std::get_if<TableCellsEdited>(&edit))
        return batch->edits.size() == 1 ? QStringLiteral("Edit Table Cell")
                                        : QStringLiteral("Edit Table Cells");
    return QString::fromUtf8(undoNames[edit.index()]);
}

std::optional<std::string> rewriteForCanvasEdit(const CanvasEdit& edit, const std::string& base) {
    return std::visit(Rewriter{base}, edit);
}

std::optional<std::string> rewriteForCardPositionsReset(const std::string& base) {
    return TarloEdit::removeCardPositions(base);
}

} // namespace tarlo
