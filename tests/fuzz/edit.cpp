// Fuzzes the source editors: every edit on any text and any line numbers, indexes and deltas
// must stay total, return the input when it does not apply, keep CRLF and never add CR to an
// LF text, and invert where it has an inverse. Edits also run on the text with lone CR line
// endings and write numbers past every range, and what they write reads back sane.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/Text.h"

#include "HostileVariants.h"
#include "engine/Tarlo.h"
#include "engine/edit/GanttEditor.h"
#include "engine/edit/JourneyEditor.h"
#include "engine/edit/MindMapEditor.h"
#include "engine/edit/TarloEdit.h"
#include "engine/edit/TimelineEditor.h"

using namespace tarlo;

namespace {

// The first bytes choose the numbers; the rest is the document.
struct Input {
    const uint8_t* data;
    size_t size;
    int64_t next() {
        int64_t value = 0;
        size_t n = std::min<size_t>(size, 2);
        for (size_t k = 0; k < n; ++k) value = value * 256 + data[k];
        data += n;
        size -= n;
        return value % 64 - 8;
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

bool allCRLF(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    return true;
}

// An LF text never gains a CR; a CRLF text stays CRLF.
void checkEndings(std::string_view before, const std::string& after) {
    if (before.find('\r') == std::string_view::npos) check(after.find('\r') == std::string::npos);
    if (before.find('\n') != std::string_view::npos && allCRLF(before)) check(allCRLF(after));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    int64_t line = in.next(), row = in.next(), column = in.next(), delta = in.next() * 1000003;
    std::string_view text(reinterpret_cast<const char*>(in.data), in.size);

    // Writing what stands already, or removing what is gone, changes nothing.
    std::string set = TarloEdit::setNodePosition(text, line, "A", 1.5, -2);
    checkEndings(text, set);
    check(TarloEdit::setNodePosition(set, line, "A", 1.5, -2) == set);
    std::string removed = TarloEdit::removeNodePosition(set, line, "A");
    check(TarloEdit::removeNodePosition(removed, line, "A") == removed);
    checkEndings(text, TarloEdit::setCardPosition(text, line, 1, 2));
    checkEndings(text, TarloEdit::removeCardPosition(text, line));
    checkEndings(text, TarloEdit::setBranchSide(text, line, "a b", BranchSide::left));
    checkEndings(text, TarloEdit::setEdgeLabelPosition(text, line, "A", "B", 0.25));
    checkEndings(text, TarloEdit::setTableColumnWidths(text, line, {10, 20.5}));
    checkEndings(text, TarloEdit::setTableCellColor(text, line, row, column, std::string("red")));
    checkEndings(text, TarloEdit::setTableCellColor(text, line, row, column, std::nullopt));
    checkEndings(text, TarloEdit::setProsePosition(text, line, 1, 2));
    checkEndings(text, TarloEdit::removeProsePosition(text, line));
    if (auto prose = TarloEdit::replaceProse(text, line, "x\r\ny")) checkEndings(text, *prose);
    (void)TarloEdit::replaceProse(text, line, "");
    checkEndings(text, TarloEdit::removeCardPositions(text));
    checkEndings(text, TarloEdit::moveQuadrantPoint(text, line, "a", 0.5, 0.5));
    checkEndings(text, TarloEdit::setTableCell(text, line, row, column, "v|\\"));
    std::string inserted = TarloEdit::insertTableRow(text, line, row, column);
    checkEndings(text, inserted);
    checkEndings(text, TarloEdit::appendEmptyTableRow(text, line, column));
    checkEndings(text, TarloEdit::appendTableRow(text, line, column, row, "v"));
    checkEndings(text, TarloEdit::deleteTableRow(text, line, row));
    checkEndings(text, TarloEdit::moveArchitectureService(text, line, "db", "DB", std::string("g")));
    checkEndings(text, TarloEdit::setArchitectureLabel(text, line, "db", "Main"));
    checkEndings(text, TarloEdit::renameTimelinePeriod(text, line, row, "2005"));
    checkEndings(text, TarloEdit::renameJourneyStep(text, line, row, "Go"));
    checkEndings(text, TarloEdit::setJourneyScore(text, line, "Go", row, column));

    // Numbers past every range, written by the editors, read back as no place or a sane one.
    std::string far(text);
    for (uint64_t k = 0; k < 4; ++k) {
        double x = parseDecimal(fuzz::numberText(uint64_t(row) * 7 + k)).value_or(1e308);
        double y = parseDecimal(fuzz::numberText(uint64_t(column) * 11 + k)).value_or(-1e308);
        far = TarloEdit::setNodePosition(far, line, "A", x, y);
        far = TarloEdit::setCardPosition(far, line, y, x);
        far = TarloEdit::setProsePosition(far, line, x, y);
        far = TarloEdit::setEdgeLabelPosition(far, line, "A", "B", x);
        far = TarloEdit::setTableColumnWidths(far, line, {x, y});
    }
    checkEndings(text, far);
    check(fuzz::placesAreSane(Tarlo::parse(far).blocks));
    std::string lone = fuzz::withLineEndings(text, 1);
    (void)TarloEdit::setNodePosition(lone, line, "A", 1, 2);
    (void)TarloEdit::setTableCell(lone, line, row, column, "v");
    (void)TarloEdit::replaceProse(lone, line, "x\ny");

    // An edit that does not apply hands back the input byte for byte.
    check(TarloEdit::setNodePosition(text, line, "A", NAN, 1) == text);
    check(TarloEdit::removeNodePosition(text, -1, "A") == text);

    if (auto body = TarloEdit::diagramBodyLines(text, line)) {
        check(TarloEdit::replaceDiagramBody(text, line, *body) == text);
        (void)GanttEditor::moveTask("A", 0, delta, *body);
        (void)GanttEditor::resizeTask("A", 0, GanttEditor::ResizeEdge::leading, delta, *body);
        (void)GanttEditor::resizeTask("A", 0, GanttEditor::ResizeEdge::trailing, -delta, *body);
        if (auto moved = JourneyEditor::moveStep(row, column, *body)) check(moved->size() == body->size());
        if (auto moved = TimelineEditor::movePeriod(row, column, *body)) check(moved->size() == body->size());
        for (const std::string& candidate : *body) {
            if (auto moved = MindMapEditor::moveNode(candidate, {"A", row, std::nullopt}, *body))
                check(moved->size() == body->size());
            break;
        }
    }
    return 0;
}
