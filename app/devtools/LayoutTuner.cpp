/*
 * Holds the layout settings being tuned, keeps them in QSettings as JSON, and describes the
 * adjustable ones. Changes go through setConfig, which stores the new values, signals a real
 * difference and then saves; setValue and the constructor's restore both end there. The table of
 * sections ties a printed name to a LayoutConfig field through a member pointer, and the copy text
 * walks that table to report the values against the defaults.
 */
#include "app/devtools/LayoutTuner.h"

#include "engine/text/Json.h"

#include <QSettings>

#include <cmath>

namespace tarlo {

namespace {

// Halves away from zero, as the panel shows and stores whole numbers.
long long whole(double value) {
    return static_cast<long long>(std::round(value));
}

} // namespace

LayoutTuner::LayoutTuner(QObject* parent) : QObject(parent) {
    // QSettings without arguments finds its store by the application's organisation and name, so
    // these must be set before a tuner is made.
    QByteArray stored = QSettings().value(defaultsKey).toByteArray();
    // With no record stored, config_ keeps its initial value and nothing is signalled or written.
    if (stored.isEmpty()) return;
    try {
        // All or nothing: a record missing any field is ignored as a whole.
        setConfig(readJson(std::string_view(stored.constData(), size_t(stored.size()))).get<LayoutConfig>());
    } catch (const std::exception&) {}
}

void LayoutTuner::setConfig(const LayoutConfig& config) {
    // Compared before the assignment, which would make the two equal. The signal follows the
    // assignment, so a slot that reads the tuner sees the new values.
    bool changed = !(config == config_);
    config_ = config;
    if (changed) emit configChanged();
    // Runs even when nothing changed, so restoring a record in the constructor also writes it
    // back.
    save();
}

// Changes one field on a copy and hands over the whole, so comparing, signalling and saving stay
// in setConfig. The value is rounded first: 47.6 is kept as 48, and a move from 48 to 48.3 is
// therefore no change. No range is applied here.
void LayoutTuner::setValue(double LayoutConfig::*field, double value) {
    LayoutConfig config = config_;
    config.*field = double(whole(value));
    setConfig(config);
}

void LayoutTuner::save() const {
    try {
        // Coding is finished before the settings are touched, so an exception cannot leave half a
        // record behind.
        Json json = config_;
        std::string text = writeJson(json);
        QSettings().setValue(defaultsKey, QByteArray::fromStdString(text));
    } catch (const std::exception&) {
        // A value that cannot be coded leaves the stored record as it was.
    }
}

// The table is built on the first call and lives until the program ends, so references to it and
// its knobs may be kept. Its order is the order of the copied text, and a LayoutConfig field
// without an entry here does not show up in that text. The names are separate strings from the
// member pointers, so renaming a field means changing both.
const std::vector<KnobSection>& layoutTunerSections() {
    using C = LayoutConfig;
    static const std::vector<KnobSection> sections = {
        {"Layered",
         "flowchart · architecture · class · ER · state",
         {{"layerGapBase", &C::layerGapBase, 40, 220},
          {"layerGapDense", &C::layerGapDense, 40, 220},
          {"nodeGapBase", &C::nodeGapBase, 8, 140},
          {"nodeGapDense", &C::nodeGapDense, 8, 140},
          {"labelMargin", &C::labelMargin, 0, 48}}},
        {"Group Containers",
         "subgraph box padding & unit spacing",
         {{"groupSidePad", &C::groupSidePad, 0, 60},
          {"groupTopPad", &C::groupTopPad, 8, 90},
          {"groupBottomPad", &C::groupBottomPad, 0, 60},
          {"unitGap", &C::unitGap, 0, 90}}},
        {"Canvas", "outer margin (all diagram types)", {{"canvasPad", &C::canvasPad, 8, 140}}},
        {"Note Avoidance",
         "note offsets, collision halos & search",
         {{"noteOverOffset", &C::noteOverOffset, 0, 48},
          {"noteSideOffset", &C::noteSideOffset, 0, 48},
          {"noteObstacleHalo", &C::noteObstacleHalo, 0, 24},
          {"noteEdgeHalo", &C::noteEdgeHalo, 0, 24},
          {"noteSearchStep", &C::noteSearchStep, 4, 48},
          {"noteLeaderThreshold", &C::noteLeaderThreshold, 10, 200}}},
        {"Edge Labels",
         "chip wrap width & lift off the line",
         {{"edgeLabelMaxWidth", &C::edgeLabelMaxWidth, 60, 320},
          {"edgeLabelLift", &C::edgeLabelLift, 0, 24}}},
        {"Sequence",
         "lifelines, message rows & notes",
         {{"seqColumnSpacing", &C::seqColumnSpacing, 80, 420},
          {"seqRowSpacing", &C::seqRowSpacing, 20, 140},
          {"seqNoteGap", &C::seqNoteGap, 0, 48},
          {"seqLabelLift", &C::seqLabelLift, 0, 32},
          {"seqLeftMargin", &C::seqLeftMargin, 0, 120},
          {"seqTopMargin", &C::seqTopMargin, 0, 100},
          {"seqHeadHeight", &C::seqHeadHeight, 24, 100}}},
        {"Mind / Concept Map",
         "concept-map ring + mind-map tree spacing",
         {{"mindMapRingGap", &C::mindMapRingGap, 60, 500},
          {"mindMapLevelGap", &C::mindMapLevelGap, 80, 340},
          {"mindMapRowGap", &C::mindMapRowGap, 0, 80},
          {"mindMapBranchGap", &C::mindMapBranchGap, 0, 100}}},
        {"Gantt",
         "timeline rows, gutter & day scale",
         {{"ganttGutterWidth", &C::ganttGutterWidth, 80, 320},
          {"ganttRowHeight", &C::ganttRowHeight, 16, 80},
          {"ganttRowSpacing", &C::ganttRowSpacing, 0, 48},
          {"ganttSectionPad", &C::ganttSectionPad, 0, 80},
          {"ganttTopMargin", &C::ganttTopMargin, 16, 100},
          {"ganttPixelsPerDay", &C::ganttPixelsPerDay, 6, 80}}},
    };
    return sections;
}

std::string layoutTunerCopyText(const LayoutConfig& config) {
    const LayoutConfig defaults = LayoutConfig::defaults();
    std::string text = "Tarlo LayoutConfig — tuned values (* = changed from default):";
    for (const KnobSection& section : layoutTunerSections()) {
        text += "\n\n# ";
        text += section.title;
        for (const Knob& knob : section.knobs) {
            // Both sides are rounded before they are compared, so a field at 48.3 with a default
            // of 48 is listed as 48 and not marked as changed.
            long long value = whole(config.*knob.field);
            long long byDefault = whole(defaults.*knob.field);
            text += '\n';
            if (value == byDefault) {
                // Two spaces take the place of the "* " mark, which keeps the names in one column.
                // With a default of 24, a value of 30 reads "* unitGap: 30  (default 24)".
                text += "  " + std::string(knob.name) + ": " + std::to_string(value);
            } else {
                text += "* " + std::string(knob.name) + ": " + std::to_string(value) + "  (default " +
                        std::to_string(byDefault) + ")";
            }
        }
    }
    return text;
}

} // namespace tarlo
