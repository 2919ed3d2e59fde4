#pragma once
// The tool's side of remote control: state, goto, focus, open-hint, comment and perf-scroll
// send one request to the running app and print its reply.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo::RenderCLI {

// The one-line usage of a control command word.
std::string controlUsage(const std::string& word);

// A goto argument naming an existing file or folder, made absolute and standardised ("~"
// expanded, "." and ".." removed, links kept); anything else unchanged.
std::string resolveDocumentArgument(const std::string& argument);

// Runs the control command word with the arguments after it; returns the exit status.
int runControlCommand(const std::string& word, const std::vector<std::string>& args, std::ostream& out,
                      std::ostream& err);

// Sends one request and prints the decoded reply, pretty and with sorted keys, on out; 0 when
// the reply says "ok", else 1. Failures go to err as "tarlo: <message>".
// print, when given, prints the reply instead.
using ReplyPrinter = std::function<std::optional<bool>(std::string_view reply, std::ostream& out)>;
int sendControlRequest(const std::string& request, std::ostream& out, std::ostream& err,
                       const ReplyPrinter& print = {});

// Prints a reply as sendControlRequest does: decoded, pretty with sorted keys, DEL and the C1
// controls escaped, and a line feed. Whether the reply says "ok"; nothing, with nothing printed,
// when it is not JSON.
std::optional<bool> printReply(std::string_view reply, std::ostream& out);
// Prints a "comment list" reply for people: one comment a paragraph, with its replies.
std::optional<bool> printCommentList(std::string_view reply, std::ostream& out);

} // namespace tarlo::RenderCLI
