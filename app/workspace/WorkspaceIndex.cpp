/*
 * Finds the folder that stands for a document's repository and gives workspace documents unique
 * readable keys. collectWorkspaceDocuments normalises the folders, scans them and hands the same
 * root strings to workspaceDocumentIndex. That function labels the roots, forms the keys, sorts
 * them and only then numbers repeats through numberedDocumentKey. Nothing is kept between calls.
 */
#include "app/workspace/WorkspaceIndex.h"

#include "app/workspace/FileSystem.h"
#include "app/workspace/LocalizedCompare.h"
#include "app/workspace/WorkspacePaths.h"
#include "app/workspace/WorkspaceScan.h"
#include "engine/Tarlo.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

namespace tarlo {

namespace {

constexpr int kMaxGitLevels = 64;

// Works on the text alone: "/a/./b/../c/" becomes "/a/c", and links are not resolved.
std::string standardised(const std::string& path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

} // namespace

std::string gitRootFolder(const std::string& documentPath) {
    std::string start = parentPath(standardised(documentPath));
    if (start.empty()) start = "/";
    std::string current = start;
    std::unordered_set<std::string> seen;
    // The document's own folder counts as the first of the 64 examined.
    for (int examined = 1;; ++examined) {
        if (!seen.insert(current).second) break;
        if (entryExists((current == "/" ? "" : current) + "/.git")) return current;
        std::string parent = parentPath(current);
        if (parent.empty() || parent == current || examined >= kMaxGitLevels) break;
        current = parent;
    }
    // Without a ".git", "/w/notes/tarlo/a.md" gives "/w/notes".
    if (start != "/" && lowercased(lastPathComponent(start)) == "tarlo") return parentPath(start);
    return start;
}

std::string numberedDocumentKey(const std::string& key, int number) {
    std::string n = std::to_string(number);
    // Tested before ".md", which would also match and turn "a.tarlo.md" into "a.tarlo-2.md".
    if (endsWith(key, Tarlo::documentExtension))
        return key.substr(0, key.size() - Tarlo::documentExtension.size()) + "-" + n +
               std::string(Tarlo::documentExtension);
    if (endsWith(key, ".md")) return key.substr(0, key.size() - 3) + "-" + n + ".md";
    return key + "-" + n;
}

DocumentIndex workspaceDocumentIndex(const std::vector<std::string>& roots, const std::vector<TarloDocRef>& docs,
                                     const std::vector<TarloDocRef>& looseDocs) {
    std::map<std::string, std::string> labels;
    std::set<std::string> taken;
    for (const std::string& root : roots) {
        // A root listed twice keeps its first label. Different roots with one name are numbered:
        // "/a/docs" and "/b/docs" become "docs" and "docs-2".
        if (labels.count(root)) continue;
        std::string name(lastPathComponent(root));
        std::string label = name;
        for (int n = 2; taken.count(label); ++n) label = name + "-" + std::to_string(n);
        taken.insert(label);
        labels[root] = label;
    }
    DocumentIndex index;
    for (const TarloDocRef& doc : docs) {
        // Roots may be nested; the longest one that holds the document gives the shortest key. A
        // document outside all roots gets no entry.
        const std::string* deepest = nullptr;
        for (const std::string& root : roots)
            if (isWithin(doc.path(), root) && (!deepest || root.size() > deepest->size())) deepest = &root;
        if (!deepest) continue;
        std::string rel = doc.path().substr(deepest->size());
        rel.erase(0, rel.find_first_not_of('/') == std::string::npos ? rel.size() : rel.find_first_not_of('/'));
        index.emplace_back(roots.size() < 2 ? rel : labels[*deepest] + "/" + rel, doc);
    }
    for (const TarloDocRef& doc : looseDocs) index.emplace_back(std::string(lastPathComponent(doc.path())), doc);
    std::stable_sort(index.begin(), index.end(),
                     [](const auto& a, const auto& b) { return localizedStandardCompare(a.first, b.first) < 0; });
    // Numbering follows the sort, so the first in sorted order keeps the plain key. Each try
    // starts from entry.first, giving "a-2.md" and then "a-3.md", not "a-2-3.md".
    std::set<std::string> used;
    for (auto& entry : index) {
        std::string key = entry.first;
        for (int n = 2; used.count(key); ++n) key = numberedDocumentKey(entry.first, n);
        used.insert(key);
        entry.first = std::move(key);
    }
    return index;
}

DocumentIndex collectWorkspaceDocuments(const std::vector<std::string>& folders) {
    std::vector<std::string> roots;
    // isWithin compares bytes and expects a slash right after the root, so a root left as "/w/"
    // would hold no document.
    for (const std::string& folder : folders) roots.push_back(standardised(folder));
    return workspaceDocumentIndex(roots, scanDocuments(roots, kScanDepthLimit), {});
}

} // namespace tarlo
