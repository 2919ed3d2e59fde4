#pragma once
// Replacing a document by a staged copy swapped in under a lease on the file.

#include "app/document/DocumentWriteChain.h"
#include "app/document/FileSettling.h"

#include <optional>

namespace tarlo::document_write {

// Replaces the document at path with text when it still holds expected. The new text is
// staged in a locked temporary beside it, then swapped in with one exchange under a lease, so no
// program can open the file between the last look and the swap; a change found at that look is
// merged with the request's change (write then holds what was written over what). Where no
// lease can be had, what comes out of the exchange is compared instead, and a write landing
// after the first check is put back and reported. None when a program opens the file, or holds it
// at a position of its own, or holds it open to append while the text is shorter: the write looks
// again, and notYet says why.
struct NotYet {
    bool leaseBusy = false; // a program had the file open at the lease check
    // A program holds the file open to append and the text is shorter: no lease can be had, and
    // cutting the file could cut a line appended that instant, so the text waits for it to close.
    bool shorterBesideAppender = false;
    Holders holders; // who held the file at the last look
};
std::optional<DocumentWriteOutcome> replaceDocument(const DocumentWrite& request, DocumentWrite& write,
                                                    const DocumentWriteBeforeReplace& hook,
                                                    bool mayWriteUnleased, NotYet& notYet);

} // namespace tarlo::document_write
