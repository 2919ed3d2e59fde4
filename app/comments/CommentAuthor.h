#pragma once
// Who writes a comment or a reply: the user's name in the document's repository
// (`git config user.name`), else the login name. Main thread.

#include <functional>
#include <string>

namespace tarlo {

// Asked once per folder, then kept: a comment is made at the click.
std::string commentAuthor(const std::string& documentPath);
// Tests: names every author (empty: asks git and the system again).
void setCommentAuthorForTesting(std::function<std::string(const std::string& documentPath)> author);

} // namespace tarlo
