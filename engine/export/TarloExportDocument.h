#pragma once
// The self-contained JSON form of one document: source, frontmatter, layout constants, every
// block in order (diagrams both parsed and laid out) and the raw palette text.

#include "engine/layout/measure/TextMeasuring.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutConfig.h"
#include "engine/model/Boxed.h"
#include "engine/model/TarloDocument.h"
#include "engine/parse/UnsupportedNotice.h"
#include "engine/text/Json.h"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarlo {

// A prose block (or an image turned into prose); offset is the block's index in the document.
struct TarloExportProse {
    int64_t offset = 0;
    std::string text{};
    int64_t line = 0;
    std::optional<Point> position{};
    // The block read as HTML, which only the page carries (see TarloHTMLExporter).
    std::optional<std::string> html{};
    friend bool operator==(const TarloExportProse&, const TarloExportProse&) = default;
};

// A diagram block: its index among the document's diagrams, the parsed diagram and its layout.
struct TarloExportDiagram {
    int64_t offset = 0;
    int64_t diagramIndex = 0;
    Diagram diagram{};
    LaidOutDiagram layout{};
    // What stands in place of a diagram no reader takes, which only the page carries (see
    // TarloHTMLExporter).
    std::optional<UnsupportedNotice> notice{};
    friend bool operator==(const TarloExportDiagram&, const TarloExportDiagram&) = default;
};

struct TarloExportBlock {
    enum class BlockType { prose, diagram };
    using Prose = TarloExportProse;
    using DiagramBlock = TarloExportDiagram;

    // The diagram is boxed, as in DocBlock: most blocks are prose.
    std::variant<Prose, Boxed<DiagramBlock>> content;

    BlockType type() const { return content.index() == 0 ? BlockType::prose : BlockType::diagram; }
    const Prose* prose() const { return std::get_if<Prose>(&content); }
    const DiagramBlock* diagram() const {
        auto* boxed = std::get_if<Boxed<DiagramBlock>>(&content);
        return boxed ? &**boxed : nullptr;
    }
    friend bool operator==(const TarloExportBlock&, const TarloExportBlock&) = default;
};

struct TarloExportDocument {
    int64_t schemaVersion = 1;
    std::optional<std::string> source;
    std::map<std::string, std::string> frontmatter;
    LayoutConfig layoutConfig;
    std::vector<TarloExportBlock> blocks;
    std::optional<std::string> themeConfig;

    // Parses the source and lays out every diagram once with the measurer.
    static TarloExportDocument make(std::string_view source, const LayoutConfig& config,
                                    const std::optional<std::string>& themeConfig,
                                    const TextMeasuring& measurer);
    // The same from an already parsed document; source is stored as given.
    static TarloExportDocument make(const TarloDocument& document, std::string_view source,
                                    const LayoutConfig& config, const std::optional<std::string>& themeConfig,
                                    const TextMeasuring& measurer);

    friend bool operator==(const TarloExportDocument&, const TarloExportDocument&) = default;
};

// The diagram with the stable ids of export: "diagram-<d>", its notes "diagram-<d>-note-<i>" and
// its sequence frames "diagram-<d>-frame-<i>".
Diagram exportDiagramIDs(Diagram diagram, int64_t index);

// JSON in declaration order; dates (the gantt epoch) as ISO-8601 text. Reading fails with
// JsonError on a missing required key or an unknown block type.
void to_json(Json& j, const TarloExportBlock& block);
void from_json(const Json& j, TarloExportBlock& block);
void to_json(Json& j, const TarloExportDocument& document);
// The text writeJson(Json(document), options) gives, made without holding the value of every
// block at once.
std::string writeExportJson(const TarloExportDocument& document, const JsonOptions& options);
void from_json(const Json& j, TarloExportDocument& document);

} // namespace tarlo
