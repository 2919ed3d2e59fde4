#pragma once
// The service's own pages: the book page around the exported document, the sign-in forms and the
// library. All text from users goes through html() before it reaches a page.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo::serve {

// Escapes &, <, >, and " for text and double-quoted attribute values.
std::string html(std::string_view text);

// The policy of the service's own pages: no script at all, forms only to itself and, after a
// sign-in, on to the app's listener on this machine.
inline constexpr const char* kFormPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' https: data:; "
    "form-action 'self' http://127.0.0.1:* http://localhost:* http://[::1]:*; frame-ancestors 'none'; "
    "base-uri 'none'";

struct NavEntry {
    std::string slug, relPath, title;
};

// The exported page with the book's sidebar: the documents in their order under their folders,
// each linking to its page (carrying the share code when one opened it).
std::string bookPage(const std::string& exportedPage, const std::string& bookTitle,
                     const std::string& bookBase, const std::vector<NavEntry>& files,
                     const std::string& currentSlug, const std::string& codeQuery);
// The page's own Content-Security-Policy as its meta element states it, for the response header.
std::string pagePolicy(const std::string& exportedPage);

// A plain page in the service's look.
std::string formPage(std::string_view title, std::string_view body);

// Hidden fields carrying an app's sign-in request through a form.
struct AppRequest {
    std::string state, redirectURI, challenge;
};
std::string signInForm(const std::string& csrf, const std::optional<AppRequest>& app,
                       const std::string& message, bool githubOffered, const std::string& githubStart);
std::string approveForm(const std::string& csrf, const AppRequest& app, const std::string& userName);

struct LibraryBook {
    std::string id, title, link, visibility;
    std::optional<std::string> shareCode;
    int files = 0;
};
std::string libraryPage(const std::string& userName, const std::string& csrf,
                        const std::vector<LibraryBook>& books, const std::string& focusID,
                        const std::string& notice);

} // namespace tarlo::serve
