#pragma once
// Writing a document's new text into its own file, for when another program holds it open to
// append: its later lines must reach the file the user sees.

#include "app/document/DocumentWriteChain.h"

#include <string>

namespace tarlo::document_write {

// Writes the new text into the document's own file when it still holds expected (and perhaps
// lines appended since), changing only the bytes from the first that differs. An appending
// holder's write cannot be lost: the file's size is checked right before the one write of the new
// bytes, and a shorter text is cut before its bytes go in, so an append landing meanwhile ends up
// after them.
DocumentWriteOutcome writeInPlace(const std::string& target, const DocumentWrite& write,
                                  const DocumentWriteBeforeReplace& hook);

} // namespace tarlo::document_write
