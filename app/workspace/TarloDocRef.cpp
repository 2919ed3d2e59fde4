/*
 * Splits a document path into parent folder, display name and suffix by its text alone, without
 * touching the disk.
 */
#include "app/workspace/TarloDocRef.h"

#include "app/workspace/WorkspacePaths.h"
#include "engine/Tarlo.h"
#include "engine/text/Text.h"

namespace tarlo {

TarloDocRef TarloDocRef::fromPath(std::string path) {
    TarloDocRef ref;
    ref.parentDirPath = parentPath(path);
    std::string file(lastPathComponent(path));
    ref.path = std::move(path);
    // Tested first because ".tarlo.md" also ends in ".md": "plan.tarlo.md" must give the name
    // "plan", not "plan.tarlo".
    if (endsWith(file, Tarlo::documentExtension)) {
        ref.kind = DocKind::tarlo;
        ref.name = file.substr(0, file.size() - Tarlo::documentExtension.size());
        ref.fileSuffix = std::string(Tarlo::documentExtension);
    } else if (isDocumentFileName(file)) {
        ref.name = file.substr(0, file.size() - 3);
        ref.fileSuffix = file.substr(file.size() - 3);
    } else {
        ref.name = file;
        ref.fileSuffix = ".md";
    }
    return ref;
}

} // namespace tarlo
