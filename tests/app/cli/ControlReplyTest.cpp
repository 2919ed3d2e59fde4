// The tool's side of the control channel: a reply is read to its line end however it arrives, and
// printed as decoded JSON only, pretty, sorted and safe for a terminal.
#include "app/cli/ControlChannel.h"
#include "app/cli/ControlCommand.h"
#include "engine/text/Json.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace tarlo {
namespace {

// The printed form as it was first made: the value read, written, then DEL and the C1 controls
// escaped over the whole text.
std::string printedBefore(const std::string& reply) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string json = writeJson(readJson(reply), {.pretty = true, .sortedKeys = true});
    std::string out;
    for (size_t i = 0; i < json.size(); ++i) {
        auto c = static_cast<unsigned char>(json[i]);
        auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
        if (c == 0x7f) {
            out += "\\u007f";
        } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            out += "\\u00";
            out.push_back(hex[next >> 4]);
            out.push_back(hex[next & 0xF]);
            ++i;
        } else {
            out.push_back(json[i]);
        }
    }
    return out + "\n";
}

TEST(ControlReply, PrintsWhatReadingWritingAndEscapingPrinted) {
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
    } cases[] = {
        {"nested objects", R"({"ok":true,"z":{"b":[{"y":1,"x":{"q":[],"p":{}}}],"a":null},"m":[1,[2,[3]]]})",
         true},
        {"repeated keys", R"({"ok":false,"k":1,"k":{"b":2,"a":3},"ok":true,"k":[4]})", true},
        {"unicode", R"({"ok":true,"t":"\u00e9\u20ac\ud83d\ude00 caf\u00e9","é":"ü"})", true},
        {"C1 and DEL", "{\"ok\":true,\"t\":\"\\u009b[2J\\u0085\\u007f\xc2\x9b\x7f\\u00a0\",\"\\u0090k\":1}",
         true},
        {"numbers", R"({"ok":true,"n":[1.0,1e300,-0,-0.0,0.07500000000000001,1e-400,18446744073709551615]})",
         true},
        {"empty", R"({"ok":true,"a":[],"o":{},"s":""})", true},
        {"not ok", R"({"ok":false,"error":"no such window"})", false},
        {"ok not a boolean", R"({"ok":1})", false},
        {"ok nested only", R"({"r":{"ok":true}})", false},
        {"array", R"([{"ok":true}])", false},
        {"scalar", "\"\\u009b\"", false},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::optional<bool> ok = RenderCLI::printReply(c.reply, out);
        ASSERT_TRUE(ok) << c.name;
        EXPECT_EQ(*ok, c.ok) << c.name;
        EXPECT_EQ(out.str(), printedBefore(c.reply)) << c.name;
    }
    for (const char* bad :
         {"{\"ok\":true} \x1b[2J", "{\"ok\":true,\"t\":\"\x1b]0;x\x07\"}", "{\"ok\":tru", ""}) {
        std::ostringstream out;
        EXPECT_FALSE(RenderCLI::printReply(bad, out)) << bad;
        EXPECT_EQ(out.str(), "") << "nothing of a reply that does not read is printed";
    }
}

// A connected pair: the client's end, and the far end the test serves from.
struct Pair {
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
        client.fd = fds[0];
        client.result = ControlChannel::ConnectResult::connected;
        server = fds[1];
    }
    ~Pair() {
        if (server >= 0) ::close(server);
    }
    ControlChannel::Connection client;
    int server = -1;
};

// Sends all of text on fd, in pieces of at most piece bytes.
void sendAll(int fd, const std::string& text, size_t piece) {
    for (size_t at = 0; at < text.size();) {
        ssize_t n = ::send(fd, text.data() + at, std::min(piece, text.size() - at), MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

// The reply ends at its first line feed however the bytes arrive; what follows it is not part of it.
TEST(ControlReply, ExchangeEndsAtTheFirstLineFeed) {
    const std::string large = "{\"ok\":true,\"s\":\"" + std::string(3 << 20, 'x') + "\"}";
    struct Case {
        const char* name;
        std::string sent;
        size_t piece;
        std::optional<std::string> reply;
        std::string why;
    } cases[] = {
        {"small", "{\"ok\":true}\n", 1 << 16, "{\"ok\":true}", ""},
        {"large, in small pieces", large + "\nmore\n", 1000, large, ""},
        {"line feed alone in the last piece", large + "\n", large.size(), large, ""},
        {"closed without a line feed", "{\"ok\":", 1 << 16, std::nullopt, "incomplete reply"},
        {"closed at once", "", 1, std::nullopt, "connection closed"},
        {"too large", std::string(ControlChannel::kMaxReplyBytes + (1 << 16) + 1, 'x'), 1 << 16, std::nullopt,
         "reply too large"},
    };
    for (const Case& c : cases) {
        Pair pair;
        ASSERT_GE(pair.server, 0);
        std::thread server([&] {
            char request[64];
            ::recv(pair.server, request, sizeof request, 0);
            sendAll(pair.server, c.sent, c.piece);
            ::shutdown(pair.server, SHUT_WR);
        });
        std::string why;
        std::optional<std::string> reply = ControlChannel::exchange(pair.client, "{\"cmd\":\"state\"}", why);
        ::shutdown(pair.server, SHUT_RDWR); // a server still sending stops
        server.join();
        EXPECT_EQ(reply, c.reply) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

} // namespace
} // namespace tarlo
