#pragma once
// Keeping the identity of diagrams across a re-parse, so views keep their state (camera,
// selection, layout memo) for every diagram the change did not touch.

#include "engine/model/TarloDocument.h"

namespace tarlo {

// The new document with the ids of unchanged diagrams carried over from previous: a diagram
// equal to an old one in everything but its id takes that id; each old id is lent at most
// once, to the first equal diagram in order. No previous (null) changes nothing.
TarloDocument reusingUnchangedDiagrams(TarloDocument document, const TarloDocument* previous);

} // namespace tarlo
