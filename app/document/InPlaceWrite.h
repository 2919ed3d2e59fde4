#pragma once
// Writing a document's new text into its own file, for when another program holds it open to
// append: its later lines must reach the file the user sees.

#include "app/document/DocumentWriteChain.h"

#include <optional>
#include <string>

namespace tarlo::document_write {

// Writes the new text into the document's own file when it still holds expected (and perhaps
// lines appended since), changing only the bytes from the first that differs. An appending
// holder's write cannot be lost: the file's size is checked right before the one write of the new
// bytes, which only ever go inside the file or by an append of their own. None when the new text
// is shorter than the one it replaces: the file would have to be cut, and a cut could take a line
// the holder appends that same instant.
std::optional<DocumentWriteOutcome> writeInPlace(const std::string& target, const DocumentWrite& write,
                                                 const DocumentWriteBeforeReplace& hook);

} // namespace tarlo::document_write
