#pragma once
// Which documents a workspace publish sends and under what keys, and reading them.

#include "app/publish/PublishService.h"
#include "app/workspace/TarloDocRef.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarlo {

struct IndexedDoc {
    std::string key{}; // the document's relative path in the published set, unique
    TarloDocRef doc{};
};

// Every document under the roots keyed by its path below its deepest root (prefixed by the
// root's name, numbered when names repeat, once there are two roots or more); loose documents by
// file name. Sorted as people sort names; repeated keys numbered.
std::vector<IndexedDoc> publishDocumentIndex(const std::vector<std::string>& roots,
                                             const std::vector<TarloDocRef>& docs,
                                             const std::vector<TarloDocRef>& looseDocs = {});
// "a.tarlo.md" numbered 2 is "a-2.tarlo.md".
std::string numberedDocumentKey(const std::string& key, int number);

// Whether the document is a link whose file lies outside every root (it is then not sent).
bool isLinkOutsideRoots(const std::string& path, const std::vector<std::string>& roots);

// What reading the indexed documents gave: the inputs in index order and the keys passed over.
struct ReadDocuments {
    std::vector<DocInput> inputs{};
    std::vector<std::string> unreadable{};
    std::vector<std::string> outsideLinks{};
};
// Reads each document as UTF-8 (title: its name); source overrides the text of one path.
ReadDocuments
readIndexedDocuments(const std::vector<IndexedDoc>& index, const std::vector<std::string>& roots,
                     const std::function<std::optional<std::string>(const std::string&)>& source = {});

} // namespace tarlo
