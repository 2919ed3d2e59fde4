#pragma once
// What a page made from a document does with the references of its prose: a relative link keeps
// working from where the page is written (resolved against the document's folder, or the
// repository's top for one that starts with "/"), and a picture of the repository travels inside
// the page as a data address, within the page's limits.

#include "engine/export/HeadingSlugs.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// A picture larger than this is left out of the page, and so is any past the page's total.
inline constexpr size_t kMaxPageImageBytes = size_t{4} << 20;
inline constexpr size_t kMaxPageImagesBytes = size_t{32} << 20;

// Where a document's page stands. Without a document folder (a page made from text alone)
// references stay as written and nothing is embedded.
struct PageSources {
    std::string documentFolder;
    // The page's folder; the document's when empty.
    std::string pageFolder;
    // The document's git work tree, when it has one: where "/" leads, and what pictures may come
    // from (else the document's folder and what lies below it).
    std::optional<std::string> repository;

    static PageSources forDocument(const std::string& documentPath, const std::string& pagePath);
};

// One page's making: its sources, the anchors of the headings so far, what its pictures have taken
// and what was left out of it (one line each, for the person exporting).
class PageReferences {
  public:
    explicit PageReferences(PageSources sources = {});

    // The link as the page writes it; unchanged when it has a scheme, is a fragment or nothing needs
    // rewriting.
    std::string linkHref(std::string_view url) const;
    // A picture's data address, or why it is left out: nothing when it is not in the repository,
    // missing or not a picture (the page frames its alternative text), a note when it is too large.
    struct Picture {
        std::optional<std::string> dataUrl;
        std::optional<std::string> note;
    };
    Picture picture(std::string_view url);

    HeadingSlugs& slugs() { return slugs_; }
    const std::vector<std::string>& notes() const { return notes_; }

  private:
    std::optional<std::string> localPath(std::string_view path) const;

    PageSources sources_;
    HeadingSlugs slugs_;
    size_t imageBytes_ = 0;
    std::vector<std::string> notes_;
};

// Whether a reference names a place by a scheme of its own ("https:", "mailto:", "data:").
bool hasScheme(std::string_view url);

} // namespace tarlo
