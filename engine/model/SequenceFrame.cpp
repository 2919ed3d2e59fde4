/*
 * Gives the parts of a sequence diagram their JSON form, with one key table and one coding line
 * per struct. Positions are plain integers that count messages or notes, so they mean something
 * only beside the same lists. Ends are not counted alike: endEdge is one past the last message,
 * while an activation's endOrder is the row its bar reaches.
 */
#include "engine/model/SequenceFrame.h"

namespace tarlo {

namespace {

// No end is stored, since the next band's start supplies it: with bands starting at 0 and 4, the
// first holds messages 0 to 3.
constexpr auto kSequenceBand = jsonRecord<SequenceBand>(
    "SequenceBand", //
    jsonField("label", &SequenceBand::label), jsonField("color", &SequenceBand::color),
    jsonField("caption", &SequenceBand::caption), jsonField("startOrder", &SequenceBand::startOrder),
    jsonField("sourceLine", &SequenceBand::sourceLine));

constexpr auto kSequenceFrameSection =
    jsonRecord<SequenceFrame::Section>("SequenceFrame.Section", //
                                       jsonField("label", &SequenceFrame::Section::label),
                                       jsonField("startEdge", &SequenceFrame::Section::startEdge),
                                       jsonField("notesBefore", &SequenceFrame::Section::notesBefore));

// kind is written by its raw value, so the enumerator brk appears as "break", a word C++ reserves.
// With a first section starting at 2 and endEdge 5, the frame covers messages 2, 3 and 4.
constexpr auto kSequenceFrame = jsonRecord<SequenceFrame>(
    "SequenceFrame", //
    jsonField("id", &SequenceFrame::id), jsonField("kind", &SequenceFrame::kind),
    jsonField("sections", &SequenceFrame::sections), jsonField("endEdge", &SequenceFrame::endEdge),
    jsonField("notesBeforeEnd", &SequenceFrame::notesBeforeEnd), jsonField("depth", &SequenceFrame::depth),
    jsonField("color", &SequenceFrame::color), jsonField("hint", &SequenceFrame::hint));

constexpr auto kSequenceActivation = jsonRecord<SequenceActivation>(
    "SequenceActivation", //
    jsonField("nodeID", &SequenceActivation::nodeID),
    jsonField("startOrder", &SequenceActivation::startOrder),
    jsonField("endOrder", &SequenceActivation::endOrder), jsonField("depth", &SequenceActivation::depth));

constexpr auto kSequenceDestruction = jsonRecord<SequenceDestruction>(
    "SequenceDestruction", //
    jsonField("nodeID", &SequenceDestruction::nodeID), jsonField("order", &SequenceDestruction::order));

constexpr auto kSequenceCreation = jsonRecord<SequenceCreation>(
    "SequenceCreation", //
    jsonField("nodeID", &SequenceCreation::nodeID), jsonField("order", &SequenceCreation::order));

// Messages and notes have separate half-open ranges: firstNote 1 and endNote 3 take in notes 1 and
// 2, and equal bounds take in none.
constexpr auto kSequenceHighlight = jsonRecord<SequenceHighlight>(
    "SequenceHighlight", //
    jsonField("color", &SequenceHighlight::color), jsonField("startEdge", &SequenceHighlight::startEdge),
    jsonField("endEdge", &SequenceHighlight::endEdge), jsonField("firstNote", &SequenceHighlight::firstNote),
    jsonField("endNote", &SequenceHighlight::endNote), jsonField("depth", &SequenceHighlight::depth));

constexpr auto kSequenceBox =
    jsonRecord<SequenceBox>("SequenceBox", //
                            jsonField("label", &SequenceBox::label), jsonField("color", &SequenceBox::color),
                            jsonField("nodeIDs", &SequenceBox::nodeIDs));

} // namespace

TARLO_JSON_CODING(SequenceBand, kSequenceBand)
TARLO_JSON_CODING(SequenceFrame::Section, kSequenceFrameSection)
TARLO_JSON_CODING(SequenceFrame, kSequenceFrame)
TARLO_JSON_CODING(SequenceActivation, kSequenceActivation)
TARLO_JSON_CODING(SequenceDestruction, kSequenceDestruction)
TARLO_JSON_CODING(SequenceCreation, kSequenceCreation)
TARLO_JSON_CODING(SequenceHighlight, kSequenceHighlight)
TARLO_JSON_CODING(SequenceBox, kSequenceBox)

} // namespace tarlo
