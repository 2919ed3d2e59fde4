#pragma once
// The comments of a document as plain text, one line each, saying where each pin points: the
// file, the source line when one is found, and a short label of the element or quoted prose.
// Reads the store; changes nothing. Main thread (it reads the store).

#include "app/comments/CommentStore.h"
#include "engine/edit/SourceTarget.h"
#include "engine/layout/measure/TextMeasuring.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct LocatedTarget {
    std::optional<int64_t> line{};
    std::string label{};
};

// Whitespace runs collapsed to one space; more than 60 characters cut to 60 and "…".
std::string shortQuote(std::string_view quote);
// The bracketed label of an element of a laid-out diagram.
std::string describeSourceTarget(const SourceTarget& target, const LaidOutDiagram& laidOut,
                                 const Diagram& diagram);

// The measurer lays out a diagram under a point; without one the store's layout of the diagram
// is used, made once per diagram.
LocatedTarget locateTarget(const CommentStore& store, const std::vector<DocBlock>& blocks, QPointF point,
                           const TextMeasuring* measurer = nullptr);
// Where a comment points: the line and the bracketed label (none for a pin on the bare canvas).
LocatedTarget locateComment(const CommentStore& store, const Comment& comment,
                            const std::vector<DocBlock>& blocks, const TextMeasuring* measurer = nullptr);
std::string contextLine(const CommentStore& store, const Comment& comment,
                        const std::vector<DocBlock>& blocks, const std::string& fileName,
                        const TextMeasuring* measurer = nullptr);
// The context line of a comment placed on the shown document, where locateComment found it.
std::string contextLine(const std::string& fileName, const LocatedTarget& target);
// Every comment by number: "<context line> (#<n>) :: <text>", joined by line feeds.
std::string contextText(const CommentStore& store, const std::vector<DocBlock>& blocks,
                        const std::string& fileName, const TextMeasuring* measurer = nullptr);

} // namespace tarlo
