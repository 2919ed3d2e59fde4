#pragma once
// Reads the body of a "classDiagram", "erDiagram" or "stateDiagram" fence:
// named boxes joined by relations, with class member blocks, entity attribute
// blocks and ER cardinalities.

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"
#include "engine/parse/NodeEdgeSyntax.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

struct GraphParser {
    // One attribute line of an entity block.
    struct ERAttribute {
        std::string type; // empty when the line held one plain word
        std::string name;
        std::string keys;    // PK/FK/UK words, upper-cased, joined with ","
        std::string comment; // text between the first pair of double quotes
        bool operator==(const ERAttribute&) const = default;
    };

    // An ER relationship line: two entities, the line style and the crow's-foot
    // ends.
    struct ERRelationship {
        std::string left;
        std::string right;
        std::optional<std::string> leftAlias; // «p[Person]» names p and shows Person
        std::optional<std::string> rightAlias;
        std::optional<std::string> label;
        EdgeLine line = EdgeLine::solid;
        std::optional<ERCardinality> tailCardinality;
        std::optional<ERCardinality> headCardinality;
    };

    // A class relation or state transition: from text, to text, optional
    // label and the operator that joined them.
    struct Relation {
        std::string from;
        std::string to;
        std::optional<std::string> label;
        std::string_view op;
    };

    // Parses the body lines (header line included) into a diagram of kind
    // classDiagram, er or state; each line it does not draw goes to reports, unread with what
    // was expected there or read and not drawn.
    static Diagram parse(const std::vector<std::string>& lines, DiagramKind kind,
                         LineReports* reports = nullptr);
    // The relation operators, in tie-breaking order.
    static std::span<const std::string_view> relationOperators();
    // A raw token as an id: "[*]" as is, otherwise the first word without double
    // quotes.
    static std::string normalizeID(std::string_view token);
    // Reads «FROM OP TO : label»; absent without an operator or with an empty
    // end.
    static std::optional<Relation> parseRelation(std::string_view line);
    // The relation operator of a line, widened by the signs written against its far side
    // («<|--|>», «--()»); its token views the line.
    static std::optional<TokenMatch> findRelationOperator(std::string_view line);
    // Reads «LEFT ||--o{ RIGHT : label» or its word form «LEFT one or more to zero or one
    // RIGHT : label»; absent without cardinality marks next to "--" or "..".
    static std::optional<ERRelationship> parseERRelationship(std::string_view line);
    // Reads «type name PK "comment"»; absent without a plain word.
    static std::optional<ERAttribute> parseERAttribute(std::string_view line);
    // The crow's-foot end a side text such as "||", "o{" or "}|" stands for.
    static std::optional<ERCardinality> cardinality(std::string_view side);
    // Entity member rows with types, names and keys in aligned columns.
    static std::vector<std::string> memberRows(const std::vector<ERAttribute>& attributes);
};

} // namespace tarlo
