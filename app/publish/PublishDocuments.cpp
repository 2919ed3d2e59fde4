/*
 * Chooses the key under which each workspace document is published and reads the texts.
 * publishDocumentIndex turns paths into unique relative keys in display order, and
 * readIndexedDocuments walks that index, setting aside links that leave the roots and files that
 * cannot be read. Keys must be final before reading, because inputs and skipped entries are both
 * reported by key.
 */
#include "app/publish/PublishDocuments.h"

#include "app/workspace/LocalizedCompare.h"
#include "engine/io/FileIO.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace tarlo {

namespace {

std::string lastComponent(const std::string& path) {
    // Trailing slashes go first, so "/a/notes/" gives "notes" and not an empty name.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool contains(const std::string& root, const std::string& path) {
    if (path == root) return true;
    // The slash keeps "/a/b" from containing "/a/bc"; a root that already ends in one, such as
    // "/", is used as it is.
    std::string prefix = root.ends_with('/') ? root : root + "/";
    return path.starts_with(prefix);
}

} // namespace

std::string numberedDocumentKey(const std::string& key, int number) {
    std::string n = "-" + std::to_string(number);
    // The longer suffix is tried first; otherwise "a.tarlo.md" would become "a.tarlo-2.md".
    for (std::string_view suffix : {".tarlo.md", ".md"})
        if (key.ends_with(suffix)) return key.substr(0, key.size() - suffix.size()) + n + std::string(suffix);
    return key + n;
}

std::vector<IndexedDoc> publishDocumentIndex(const std::vector<std::string>& roots,
                                             const std::vector<TarloDocRef>& docs,
                                             const std::vector<TarloDocRef>& looseDocs) {
    std::map<std::string, std::string> labels;
    std::set<std::string> taken;
    for (const std::string& root : roots) {
        if (labels.count(root)) continue;
        std::string name = lastComponent(root), label = name;
        // Roots "/x/notes" and "/y/notes" are labelled "notes" and "notes-2", in the order given.
        for (int n = 2; taken.count(label); ++n) label = name + "-" + std::to_string(n);
        taken.insert(label);
        labels[root] = label;
    }
    std::vector<IndexedDoc> index;
    for (const TarloDocRef& doc : docs) {
        const std::string* deepest = nullptr;
        // With nested roots "/a" and "/a/b", the document "/a/b/c.md" belongs to "/a/b", the
        // longer match. A document under no root is left out.
        for (const std::string& root : roots)
            if (contains(root, doc.path) && (!deepest || root.size() > deepest->size())) deepest = &root;
        if (!deepest) continue;
        std::string rel = doc.path.substr(deepest->size());
        rel.erase(0, rel.find_first_not_of('/'));
        index.push_back({roots.size() < 2 ? rel : labels[*deepest] + "/" + rel, doc});
    }
    for (const TarloDocRef& doc : looseDocs) index.push_back({lastComponent(doc.path), doc});

    // The sidebar's order, which numbers names by value in every locale, the C locale included.
    std::stable_sort(index.begin(), index.end(),
                     [](const IndexedDoc& a, const IndexedDoc& b) { return LocalizedLess()(a.key, b.key); });
    // Numbering follows the sort, so the first of equal keys stays plain. Numbers are put on the
    // original key, giving "a-3.md" rather than "a-2-3.md", and a number already taken is passed
    // over.
    std::set<std::string> used;
    for (IndexedDoc& entry : index) {
        std::string key = entry.key;
        for (int n = 2; used.count(key); ++n) key = numberedDocumentKey(entry.key, n);
        used.insert(key);
        entry.key = key;
    }
    return index;
}

bool isLinkOutsideRoots(const std::string& path, const std::vector<std::string>& roots) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return false;
    fs::path target = fs::canonical(path, ec);
    // A link whose target cannot be resolved counts as outside.
    if (ec) return true;
    for (const std::string& root : roots) {
        // Roots are resolved as well, since a root reached through a link would not match the
        // target's real path. A root that cannot be resolved is passed over.
        fs::path base = fs::canonical(root, ec);
        if (!ec && contains(base.string(), target.string())) return false;
    }
    return true;
}

ReadDocuments
readIndexedDocuments(const std::vector<IndexedDoc>& index, const std::vector<std::string>& roots,
                     const std::function<std::optional<std::string>(const std::string&)>& source) {
    ReadDocuments read;
    for (const IndexedDoc& entry : index) {
        // Checked before source is asked, so a document whose text is already at hand is skipped
        // too if its link leads outside.
        if (isLinkOutsideRoots(entry.doc.path, roots)) {
            read.outsideLinks.push_back(entry.key);
            continue;
        }
        std::optional<std::string> text = source ? source(entry.doc.path) : std::nullopt;
        if (!text) {
            try {
                text = readDocumentFile(entry.doc.path);
            } catch (const FileError&) {
                read.unreadable.push_back(entry.key);
                continue;
            }
        }
        read.inputs.push_back({entry.key, entry.doc.name, std::move(*text)});
    }
    return read;
}

} // namespace tarlo
