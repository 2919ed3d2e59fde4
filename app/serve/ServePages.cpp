/*
 * Builds the service's HTML as plain strings and keeps no state between calls. bookPage splices a
 * sidebar and its styles into a finished exported page, and pagePolicy reads the policy out of
 * such a page. The sign-in, approval and library pages assemble a body and hand it to formPage,
 * which inserts it unescaped into a shared frame. Text values therefore have to pass through
 * html(), directly or by way of hidden(), while the body is being assembled.
 */
#include "app/serve/ServePages.h"

#include "app/serve/ServeSecurity.h"

#include "engine/text/Text.h"

namespace tarlo::serve {

namespace {

// Making the body a flex row puts the sidebar beside the element with the id tarlo, and min-width:
// 0 lets that column become narrower than its widest content. Printing undoes the row and hides
// the sidebar.
constexpr std::string_view kNavStyle = R"(  <style>
    body { display: flex; }
    #tarlo { flex: 1 1 auto; min-width: 0; }
    .tarlo-book-nav { flex: 0 0 240px; height: 100%; overflow: auto; box-sizing: border-box; padding: 16px 10px;
      font: 14px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; background: #f5f5f7;
      border-right: 1px solid #e0e0e3; color: #1d1d1f; }
    .tarlo-book-nav h1 { font-size: 15px; margin: 0 6px 12px; }
    .tarlo-book-nav ul { list-style: none; margin: 0; padding: 0; }
    .tarlo-book-nav a { display: block; padding: 3px 6px; border-radius: 6px; color: inherit; text-decoration: none; }
    .tarlo-book-nav a:hover { background: rgba(0, 0, 0, 0.05); }
    .tarlo-book-nav a[aria-current] { background: rgba(0, 122, 255, 0.14); }
    .tarlo-book-nav .folder { padding: 8px 6px 2px; color: #8a8a8e; font-size: 12px; }
    @media (prefers-color-scheme: dark) {
      .tarlo-book-nav { background: #2a2a2c; border-color: #3a3a3c; color: #f5f5f7; }
    }
    @media print { body { display: block; } .tarlo-book-nav { display: none; } }
  </style>
)";

constexpr std::string_view kFormStyle = R"(<style>
  body { font: 15px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; margin: 0; background: #f5f5f7; color: #1d1d1f; }
  main { max-width: 760px; margin: 48px auto; padding: 28px 32px; background: #fff; border-radius: 14px; box-shadow: 0 8px 28px rgba(0,0,0,.08); }
  h1 { font-size: 22px; margin-top: 0; }
  label { display: block; margin: 12px 0 4px; font-weight: 500; }
  input[type=text], input[type=password] { width: 100%; box-sizing: border-box; padding: 8px 10px; font-size: 15px; border: 1px solid #c7c7cc; border-radius: 8px; }
  button { font-size: 14px; padding: 6px 14px; border-radius: 8px; border: 1px solid #c7c7cc; background: #fff; cursor: pointer; }
  button.primary { background: #007aff; border-color: #007aff; color: #fff; margin-top: 16px; }
  .note { color: #6b6b70; font-size: 13px; }
  .error { color: #c4271e; }
  table { border-collapse: collapse; width: 100%; }
  td, th { text-align: left; padding: 8px 6px; border-top: 1px solid #e5e5ea; vertical-align: top; }
  tr.focus { background: rgba(0,122,255,.07); }
  form.inline { display: inline; }
  code { font-size: 13px; background: #f2f2f7; padding: 1px 5px; border-radius: 5px; }
  @media (prefers-color-scheme: dark) { body { background: #1e1e1e; color: #f5f5f7; } main { background: #2a2a2c; } button { background: #3a3a3c; color: #f5f5f7; } }
</style>
)";

// Both parts sit in double-quoted attributes, where an unescaped quote would end the value early.
// The browser undoes the escaping, so the posted field holds the original text.
std::string hidden(std::string_view name, std::string_view value) {
    return "<input type=\"hidden\" name=\"" + html(name) + "\" value=\"" + html(value) + "\">";
}

// The sign-in form and both forms of the approval page share these fields, so the app's request
// travels along with each post.
std::string appFields(const AppRequest& app) {
    return hidden("state", app.state) + hidden("redirect_uri", app.redirectURI) +
           hidden("code_challenge", app.challenge);
}

// For guide/setup/intro.md this gives guide/setup; a path without a slash gives an empty string,
// which bookPage treats as no folders.
std::string folderOf(const std::string& relPath) {
    size_t slash = relPath.rfind('/');
    return slash == std::string::npos ? std::string() : relPath.substr(0, slash);
}

} // namespace

std::string html(std::string_view text) {
    return escapeMarkup(text);
}

// Files keep the order given, and a folder heading is printed only where the path differs from the
// entry before. Documents of one folder must therefore be neighbours: with a/x, b, a/y the heading
// a/ appears twice. codeQuery is appended to the links as it stands, so it must arrive URL-encoded
// or empty.
std::string bookPage(const std::string& exportedPage, const std::string& bookTitle,
                     const std::string& bookBase, const std::vector<NavEntry>& files,
                     const std::string& currentSlug, const std::string& codeQuery) {
    std::string nav =
        "<nav class=\"tarlo-book-nav\" aria-label=\"Documents\">\n<h1>" + html(bookTitle) + "</h1>\n<ul>\n";
    std::vector<std::string> open; // the folder parts shown above the current entry
    for (const NavEntry& file : files) {
        std::vector<std::string> parts;
        std::string folder = folderOf(file.relPath);
        // guide/setup is cut at 5 and at its end, 11, giving guide and setup; start then becomes
        // 12 and the loop stops. The empty check keeps a top-level file from getting one empty
        // part.
        for (size_t start = 0; !folder.empty() && start <= folder.size();) {
            size_t end = folder.find('/', start);
            if (end == std::string::npos) end = folder.size();
            parts.push_back(folder.substr(start, end - start));
            start = end + 1;
        }
        // Counts the leading folders shared with the previous entry. After guide/setup, a file in
        // guide/api shares one, so only api/ is printed; a file directly in guide prints no
        // heading.
        size_t same = 0;
        while (same < open.size() && same < parts.size() && open[same] == parts[same]) ++same;
        // Each level adds 14 pixels to a base of 6: guide/ gets 6, setup/ below it 20, and a
        // document inside both 34.
        for (size_t depth = same; depth < parts.size(); ++depth)
            nav += "<li class=\"folder\" style=\"padding-left:" + std::to_string(6 + depth * 14) + "px\">" +
                   html(parts[depth]) + "/</li>\n";
        open = parts;
        nav += "<li><a style=\"padding-left:" + std::to_string(6 + parts.size() * 14) + "px\" href=\"" +
               html(bookBase + file.slug + codeQuery) + "\"" +
               (file.slug == currentSlug ? " aria-current=\"page\"" : "") + ">" + html(file.title) +
               "</a></li>\n";
    }
    nav += "</ul>\n</nav>\n";
    std::string page = exportedPage;
    size_t head = page.find("</head>");
    if (head != std::string::npos) page.insert(head, kNavStyle);
    // Searched only after the styles went in, because inserting them moves everything behind them.
    // The 7 is the length of the body tag with its line break, so the sidebar becomes the body's
    // first child. If a marker is not found, that piece is left out and the page is still
    // returned.
    size_t body = page.find("<body>\n");
    if (body != std::string::npos) page.insert(body + 7, nav);
    return page;
}

// Reads up to the next double quote, so single quotes inside the policy, as in 'none', do not end
// it. The opening text must match exactly; without a match the answer is a policy that loads
// nothing. frame-ancestors is added here because browsers ignore it in a meta element and honour
// it only in a header.
std::string pagePolicy(const std::string& exportedPage) {
    static constexpr std::string_view kMeta = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    size_t start = exportedPage.find(kMeta);
    if (start == std::string::npos) return "default-src 'none'; frame-ancestors 'none'";
    start += kMeta.size();
    size_t end = exportedPage.find('"', start);
    return exportedPage.substr(start, end - start) + "; frame-ancestors 'none'";
}

// The title is escaped here, so callers pass it as plain text; escaping it beforehand would show
// entities to the reader.
std::string formPage(std::string_view title, std::string_view body) {
    std::string page = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += html(title);
    page += "</title>\n";
    page += kFormStyle;
    page += "</head>\n<body>\n<main>\n";
    page += body;
    page += "\n</main>\n</body>\n</html>\n";
    return page;
}

// One form serves returning users and first sign-ins. The password field is not marked required
// because someone with a setup code fills in the fields under First sign-in instead.
std::string signInForm(const std::string& csrf, const std::optional<AppRequest>& app,
                       const std::string& message, bool githubOffered, const std::string& githubStart) {
    std::string body = "<h1>Sign in to Tarlo</h1>\n";
    if (app) body += "<p class=\"note\">The Tarlo app on this computer asked to sign in.</p>\n";
    if (!message.empty()) body += "<p class=\"error\">" + html(message) + "</p>\n";
    if (githubOffered) body += "<p><a href=\"" + html(githubStart) + "\">Sign in with GitHub</a></p>\n";
    body +=
        "<form method=\"post\" action=\"/login\">\n" + hidden("csrf", csrf) + (app ? appFields(*app) : "") +
        "\n<label for=\"name\">User name</label><input type=\"text\" id=\"name\" name=\"name\" "
        "autocomplete=\"username\" required>\n"
        "<label for=\"password\">Password</label><input type=\"password\" id=\"password\" name=\"password\" "
        "autocomplete=\"current-password\">\n"
        "<details><summary>First sign-in</summary>\n"
        "<p class=\"note\">Enter the setup code your administrator gave you and choose a password of at "
        "least "
        "10 characters.</p>\n"
        "<label for=\"setup\">Setup code</label><input type=\"text\" id=\"setup\" name=\"setup_code\" "
        "autocomplete=\"off\">\n"
        "<label for=\"new\">New password</label><input type=\"password\" id=\"new\" name=\"new_password\" "
        "autocomplete=\"new-password\">\n</details>\n"
        "<button class=\"primary\" type=\"submit\">Sign in</button>\n</form>";
    return formPage("Sign in — Tarlo", body);
}

// HTML forms cannot be nested, so continuing and switching accounts are two forms, each with its
// own csrf field. The sign-out form repeats the app's fields too, so that the request can outlive
// the change of user.
std::string approveForm(const std::string& csrf, const AppRequest& app, const std::string& userName) {
    std::string body =
        "<h1>Sign in the Tarlo app</h1>\n<p>The Tarlo app on this computer asks to publish as <b>@" +
        html(userName) + "</b>.</p>\n<form method=\"post\" action=\"/auth/native/approve\">" +
        hidden("csrf", csrf) + appFields(app) + "<button class=\"primary\" type=\"submit\">Continue as @" +
        html(userName) + "</button></form>\n<form method=\"post\" action=\"/logout\">" +
        hidden("csrf", csrf) + appFields(app) +
        "<p class=\"note\">Not you? <button type=\"submit\">Use another account</button></p></form>";
    return formPage("Sign in — Tarlo", body);
}

std::string libraryPage(const std::string& userName, const std::string& csrf,
                        const std::vector<LibraryBook>& books, const std::string& focusID,
                        const std::string& notice) {
    std::string body = "<form class=\"inline\" method=\"post\" action=\"/logout\" style=\"float:right\">" +
                       hidden("csrf", csrf) + "<button type=\"submit\">Sign out</button></form>\n<h1>@" +
                       html(userName) + "'s library</h1>\n";
    if (!notice.empty()) body += "<p class=\"note\">" + html(notice) + "</p>\n";
    if (books.empty()) {
        body +=
            "<p>Nothing published yet. Publish a folder with <code>tarlo publish FOLDER</code> or the app's "
            "Publish menu.</p>";
        return formPage("Library — Tarlo", body);
    }
    body += "<table>\n<tr><th>Book</th><th>Visibility</th><th>Share code</th><th></th></tr>\n";
    for (const LibraryBook& book : books) {
        // Each button is a form of its own, since the page has no script and every action needs
        // its own target. action and extra go in unescaped: action is a literal in the calls
        // below, and extra must be finished markup such as hidden() returns.
        auto form = [&](std::string_view action, std::string_view label, std::string extra = {}) {
            return "<form class=\"inline\" method=\"post\" action=\"/library/" + std::string(action) + "\">" +
                   hidden("csrf", csrf) + hidden("book", book.id) + extra + "<button type=\"submit\">" +
                   html(label) + "</button></form> ";
        };
        // Anything but the exact word public is shown as private. The button sends the state to
        // change to, not a toggle, so a stale page still asks for what its label says.
        bool isPublic = book.visibility == "public";
        body += std::string("<tr") + (book.id == focusID ? " class=\"focus\"" : "") + "><td><a href=\"" +
                html(book.link) + "\">" + html(book.title) + "</a><br><span class=\"note\">" +
                std::to_string(book.files) + (book.files == 1 ? " document" : " documents") + "</span></td>";
        body += "<td>" + std::string(isPublic ? "public" : "private") + "<br>" +
                form("visibility", isPublic ? "Make private" : "Make public",
                     hidden("visibility", isPublic ? "private" : "public")) +
                "</td><td>";
        if (book.shareCode) {
            // Two encodings in turn: urlEncode fits the code into a query value, so a+b becomes
            // a%2Bb, and html() then fits the whole link into the page. The link must not have a
            // query yet, as one starts here.
            std::string shared = book.link + "?code=" + urlEncode(*book.shareCode);
            body += "<code>" + html(*book.shareCode) +
                    "</code><br><span class=\"note\">Link with code: <a href=\"" + html(shared) + "\">" +
                    html(shared) + "</a></span><br>" + form("share", "New code") + form("unshare", "Revoke");
        } else {
            body += form("share", "Make a share code");
        }
        body += "</td><td>" + form("delete", "Delete") + "</td></tr>\n";
    }
    body += "</table>";
    return formPage("Library — Tarlo", body);
}

} // namespace tarlo::serve
