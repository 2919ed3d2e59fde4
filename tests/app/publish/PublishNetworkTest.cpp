// Sending to the stand-in service: headers, the body, replies, the deadline and redirects.
#include "app/publish/PublishService.h"

#include "../../support/StandInService.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace tarlo {
namespace {

using testing::StandInService;

// publishSync takes the request text ready made, so the tests can check that it arrives unchanged.
const std::string kBody = R"({"book":{"slug":"plan","title":"Plan","visibility":"private"},"files":[]})";

TEST(PublishSend, SendsExactlyTheTwoHeadersAndTheBody) {
    // Leaves the argument "tok" as the source of the token that the header check below looks for.
    qunsetenv("TARLO_PUBLISH_TOKEN");
    StandInService service([](const StandInService::Request&) {
        return StandInService::Reply{
            200, R"({"url":"https://pub.test/b/plan","bookId":"bk1","visibility":"private"})"};
    });
    PublishResult result = PublishService::publishSync(kBody, service.url(), "tok");
    EXPECT_EQ(result.url, QUrl("https://pub.test/b/plan"));
    EXPECT_EQ(result.id, "bk1");
    ASSERT_EQ(service.requests().size(), 1u);
    const StandInService::Request request = service.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/publish");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer tok");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.body.toStdString(), kBody);
}

TEST(PublishSend, FailuresCarryTheirMessages) {
    struct Case {
        const char* name;
        StandInService::Reply reply;
        const char* message;
    };
    // The last case is valid JSON but not an object with a link, so status 200 alone does not make
    // a success.
    const Case cases[] = {
        {"401 empty", {401, ""}, "publish failed (HTTP 401)"},
        {"500 body", {500, "  boom \n"}, "publish failed (HTTP 500): boom"},
        {"array", {200, "[]"}, "the publish service returned an unexpected response"},
    };
    for (const Case& c : cases) {
        StandInService service([&](const StandInService::Request&) { return c.reply; });
        try {
            PublishService::publishSync(kBody, service.url(), std::nullopt);
            // Reached only when nothing was thrown, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << c.name;
        } catch (const PublishError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(PublishSend, ADrippingReplyEndsAtTheDeadline) {
    StandInService service([](const StandInService::Request&) {
        // The last value makes the reply drip, so data keeps arriving. A timeout that started
        // again with each byte would not fire; the deadline has to cover the exchange as a whole.
        return StandInService::Reply{200, {}, {}, 0, 50};
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(
        PublishService::publishSync(kBody, service.url(), std::nullopt, std::chrono::milliseconds(600)),
        PublishTransportError);
    // Far above the 600 ms deadline, to leave room for a slow machine.
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(PublishSend, AReplyPastOneMegabyteIsCutOff) {
    // The padding is 2 << 20, or 2,097,152 bytes, about twice the limit. The JSON is complete and
    // its link comes first, so size is the only reason to fail.
    const QByteArray big = R"({"url":"https://pub.test/b/plan","pad":")" + QByteArray(2 << 20, 'x') + "\"}";
    struct Case {
        const char* name;
        int status;
    };
    // The limit holds for error replies too: the size message takes the place of the one for HTTP
    // 500.
    const Case cases[] = {{"success", 200}, {"error", 500}};
    for (const Case& c : cases) {
        StandInService service([&](const StandInService::Request&) {
            return StandInService::Reply{c.status, big};
        });
        try {
            PublishService::publishSync(kBody, service.url(), std::nullopt);
            ADD_FAILURE() << c.name;
        } catch (const PublishTransportError& e) {
            EXPECT_STREQ(e.what(), "the service's reply is larger than 1 MB") << c.name;
        }
    }
}

TEST(PublishSend, ARedirectToAnotherOriginReachesNothing) {
    // Would answer with a valid link, so a followed redirect would look like a success. It is
    // declared first because the other service's handler refers to it.
    StandInService elsewhere([](const StandInService::Request&) {
        return StandInService::Reply{200, R"({"url":"/x"})"};
    });
    StandInService service([&](const StandInService::Request&) {
        return StandInService::Reply{302, {}, {{"Location", elsewhere.url().toEncoded()}}};
    });
    EXPECT_ANY_THROW(PublishService::publishSync(kBody, service.url(), "tok"));
    // The throw alone would not prove this: the request, with its token and body, must not have
    // arrived there either.
    EXPECT_TRUE(elsewhere.requests().empty());
}

} // namespace
} // namespace tarlo
