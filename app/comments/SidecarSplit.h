#pragma once
// Sidecars that two documents once shared ("plan.md" and "plan.tarlo.md" both wrote
// "plan.tarlo.comments.json"), split so that each document's comments are in its own.

#include "app/comments/Comment.h"

#include <string>
#include <vector>

namespace tarlo {

// Before a document's sidecar is read: its comments still in the sidecar it used to share move to
// its own, the first time it opens. Comments that name no document stay with the sibling while the
// sibling exists.
void takeOwnCommentsFromSharedSidecar(const std::string& documentPath);
// Whether a list read from a document's own sidecar holds comments placed on another document.
bool holdsOtherDocuments(const std::vector<Comment>& comments, const std::string& documentName);
// Moves those comments to the sidecars of the documents they were placed on.
void handOutOtherDocuments(const std::string& documentPath);

} // namespace tarlo
