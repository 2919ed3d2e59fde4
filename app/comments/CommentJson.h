#pragma once
// One comment's JSON object in the comments sidecar: what it is written as and how it is read back.
// Members a later writer adds are read where they make sense and dropped where they do not.

#include "app/comments/Comment.h"
#include "engine/text/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

Json commentJson(const Comment& comment);
// Reads j into comment, taking its texts; false when j breaks the format.
bool readComment(Json& j, Comment& comment);
// The number the next comment gets, when j carries one.
std::optional<int64_t> carriedNextNumber(Json& j);
// A comment's replies as the sidecar and the state reply write them.
Json repliesJson(const std::vector<CommentReply>& replies);
// Whether every number of a comment can be written (JSON holds no infinity).
bool encodable(const Comment& comment);
// The sidecar's compact text: no white space, "/" written as "\/".
std::string compactJson(const Json& j);

} // namespace tarlo
