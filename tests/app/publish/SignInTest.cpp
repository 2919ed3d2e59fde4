// The browser sign-in through a loopback listener, read with a test browser, and the account.
#include "app/publish/AccountStore.h"
#include "app/publish/AuthService.h"
#include "app/publish/TokenStore.h"

#include "../../support/StandInService.h"
#include "../../support/TempFiles.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardPaths>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace tarlo {
namespace {

using testing::StandInService;
using testing::waitUntil;

// Exercises browser sign-in and the account built on it. The callback tests feed return URLs
// straight to the parser, with kState as the state that was sent. The session tests let
// TestBrowser answer the start page by calling the loopback listener, after which the session
// redeems the code at a StandInService. The account tests add an in-memory token storage and check
// what is kept after success, refusal, forgery and cancellation. Replies travel through the event
// loop, so a test has to wait for the outcome and clear it before running another session.
const std::string kState = "S1";

// Returns the message of the AuthError, or an empty string when the callback was accepted. Another
// kind of exception is not caught and fails the test.
std::string callbackError(const char* query) {
    try {
        AuthService::parseCallback(QUrl(QString("http://127.0.0.1:1/callback?") + query), kState);
    } catch (const AuthError& e) {
        return e.what();
    }
    return "";
}

TEST(SignInCallback, ReturnsAreReadInOrder) {
    struct Case {
        const char* name;
        const char* query;
        const char* error;
    };
    // The rows fix the order of the checks. A non-empty error is reported first, even when the
    // state is wrong; then the first state in the query must match; then a code must be present
    // and no token may be. So "state=S2&state=S1" fails on S2, and a token spoils even a return
    // that has a valid code.
    const Case cases[] = {
        {"error wins over state", "error=denied&state=zz", "Sign-in failed (denied)."},
        {"empty error ignored", "error=&state=S1&code=c", ""},
        {"wrong state", "state=S2&code=c", "The sign-in response didn't match this request."},
        {"missing state", "code=c", "The sign-in response didn't match this request."},
        {"first state counts", "state=S2&state=S1&code=c", "The sign-in response didn't match this request."},
        {"empty code", "state=S1&code=", "The sign-in response was malformed."},
        {"nothing granted", "state=S1", "The sign-in response was malformed."},
        {"a token instead of a code", "state=S1&token=t&username=mallory",
         "The sign-in response was malformed."},
        {"a token beside a code", "state=S1&code=c&token=t", "The sign-in response was malformed."},
    };
    for (const Case& c : cases) EXPECT_EQ(callbackError(c.query), c.error) << c.name;
    // The host differs from the listener's here and the return is still accepted: this function
    // judges the query, not the address it arrived on.
    EXPECT_EQ(AuthService::parseCallback(QUrl("http://h/callback?state=S1&code=c1"), kState).code, "c1");
}

TEST(SignInCallback, OnlyWebAvatarsCount) {
    // Without an acceptable web address the avatar is simply absent; it raises no error, so a bad
    // picture link cannot spoil a sign-in.
    EXPECT_EQ(AuthService::avatarURL("https://img.test/a.png"), QUrl("https://img.test/a.png"));
    EXPECT_FALSE(AuthService::avatarURL("file:///etc/passwd"));
    EXPECT_FALSE(AuthService::avatarURL("not a url"));
}

// Plays the service's part: follows the start page straight back to the listener.
struct TestBrowser {
    QNetworkAccessManager network;
    QUrl started;
    std::function<QString(const QUrlQuery& start)> answer; // the return's query

    // The returned function holds a pointer to this object, so the TestBrowser must outlive every
    // session it is given to.
    AuthService::BrowserOpener opener() {
        return [this](const QUrl& url) {
            started = url;
            // With no answer set, the page counts as opened but nobody returns to the listener.
            // The cancel and time-out tests depend on this.
            if (!answer) return true;
            QUrlQuery query(url);
            // The redirect address is percent-encoded inside the start URL and has to be fully
            // decoded before it can serve as a URL itself.
            QUrl back(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
            back.setQuery(answer(query));
            // The request is only queued here and goes out once the event loop runs, so the opener
            // returns before the listener sees a visitor.
            network.get(QNetworkRequest(back));
            return true;
        };
    }
};

struct SignInFixture : ::testing::Test {
    StandInService service;
    TestBrowser browser;
    std::optional<SignInSession::Outcome> outcome;
    // The session takes its service address from this variable, so it must be set before a test
    // creates one.
    void SetUp() override { qputenv("TARLO_AUTH_ENDPOINT", service.origin().toUtf8()); }
    void TearDown() override { qunsetenv("TARLO_AUTH_ENDPOINT"); }

    // The service redeems any code for this account; the browser returns with a code.
    void grant(const char* reply) {
        // The lambda keeps the bare pointer, not a copy of the text, so the reply must live as
        // long as the handler may be called. Literals do, and the oversized reply is static for
        // this reason.
        service.setHandler([reply](const StandInService::Request&) {
            return StandInService::Reply{200, reply};
        });
        // Echoes the state from the start page, as an honest service would, so the return passes
        // the state check and the session goes on to redeem c1.
        browser.answer = [](const QUrlQuery& q) { return "state=" + q.queryItemValue("state") + "&code=c1"; };
    }

    // Runs one session to its end and returns the error message, or an empty string on success;
    // the credentials stay in outcome. The session's limit of 3000 ms is shorter than the wait
    // that follows, so a sign-in that nobody answers still ends with an outcome of its own.
    std::string run(std::function<void(SignInSession&)> then = {}) {
        SignInSession session(browser.opener());
        session.start([&](SignInSession::Outcome o) { outcome = std::move(o); },
                      std::chrono::milliseconds(3000));
        // Called after start() and before the event loop is waited on, which is the moment at
        // which the cancel test steps in.
        if (then) then(session);
        // EXPECT is used because ASSERT cannot return from a function with a result; the next line
        // covers the case without an outcome.
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10000));
        if (!outcome) return "(no outcome)";
        if (auto* error = std::get_if<AuthError>(&*outcome)) return error->what();
        return "";
    }
};

TEST_F(SignInFixture, StartPageCarriesStateProviderRedirectAndChallenge) {
    grant(R"({"token":"tok","username":"ann"})");
    EXPECT_EQ(run(), "");
    EXPECT_EQ(std::get<Credentials>(*outcome).username, "ann");
    QList<QPair<QString, QString>> items = QUrlQuery(browser.started).queryItems();
    // Exactly five items are expected, and the checks below read them by position, so a new or
    // reordered parameter on the start page shows up here.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].first, "state");
    EXPECT_EQ(items[1], qMakePair(QString("provider"), QString("github")));
    // The listener's port differs from run to run, so only the parts around it are compared.
    EXPECT_TRUE(items[2].second.startsWith("http://127.0.0.1:")) << items[2].second.toStdString();
    EXPECT_TRUE(items[2].second.endsWith("/callback"));
    EXPECT_EQ(items[3].first, "code_challenge");
    EXPECT_EQ(items[4], qMakePair(QString("code_challenge_method"), QString("S256")));
    EXPECT_EQ(browser.started.path(), "/auth/native/start");
}

TEST_F(SignInFixture, ACodeIsRedeemedOnceWithTheVerifier) {
    grant(R"({"token":"t2","username":"ann","avatar":"https://img.test/a.png"})");
    EXPECT_EQ(run(), "");
    EXPECT_EQ(std::get<Credentials>(*outcome).token, "t2");
    EXPECT_EQ(std::get<Credentials>(*outcome).avatarURL, QUrl("https://img.test/a.png"));
    // One request in total shows that the code was redeemed a single time.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].target, "/auth/native/token");
    QJsonObject sent = QJsonDocument::fromJson(service.requests()[0].body).object();
    EXPECT_EQ(sent.value("code").toString(), "c1");
    QByteArray verifier = sent.value("code_verifier").toString().toUtf8();
    // This is the S256 rule of PKCE: the challenge is the SHA-256 of the verifier in unpadded
    // URL-safe base64, 43 characters for 32 bytes. The challenge from the start page is compared
    // with one computed from the verifier sent later, which proves that both belong to the same
    // sign-in.
    QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                               .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(QUrlQuery(browser.started).queryItemValue("code_challenge").toUtf8(), challenge);
}

TEST_F(SignInFixture, FailedReturnsGiveTheirMessages) {
    struct Case {
        const char* name;
        std::function<QString(const QUrlQuery&)> answer;
        const char* message;
    };
    const Case cases[] = {
        {"wrong state", [](const QUrlQuery&) { return QString("state=nope&code=c1"); },
         "The sign-in response didn't match this request."},
        {"denied", [](const QUrlQuery&) { return QString("error=denied"); }, "Sign-in failed (denied)."},
        {"empty code", [](const QUrlQuery& q) { return "state=" + q.queryItemValue("state") + "&code="; },
         "The sign-in response was malformed."},
        // Another local user read the state from the browser's command line and answers first.
        {"forged token",
         [](const QUrlQuery& q) { return "state=" + q.queryItemValue("state") + "&token=theirs"; },
         "The sign-in response was malformed."},
    };
    for (const Case& c : cases) {
        // run() waits until outcome has a value, so a result left from the previous row would end
        // the wait at once and be read as this row's.
        outcome.reset();
        browser.answer = c.answer;
        EXPECT_EQ(run(), c.message) << c.name;
    }
    EXPECT_TRUE(service.requests().empty()); // nothing was redeemed
}

TEST_F(SignInFixture, AnOversizedRedeemReplyIsRefused) {
    // The padding alone is 2 << 20, that is 2097152 bytes, about twice the 1 MB limit. The reply
    // is otherwise valid JSON with a token, so its size is the only reason to refuse it.
    static const std::string huge = R"({"token":"t","pad":")" + std::string(2 << 20, 'x') + "\"}";
    grant(huge.c_str());
    EXPECT_EQ(run(),
              "Sign-in failed (could not redeem the sign-in code: the service's reply is larger than 1 MB).");
}

TEST_F(SignInFixture, CancelAndTimeOutAreCancellations) {
    // A cancelled session still calls its callback, with an error whose text is the same as for a
    // time-out.
    EXPECT_EQ(run([](SignInSession& s) { s.cancel(); }), "Sign-in was cancelled.");
    outcome.reset();
    EXPECT_EQ(run(), "Sign-in was cancelled."); // nobody answers: the time-out ends it
}

TEST_F(SignInFixture, PlainHttpToAnotherMachineIsRefused) {
    // Replaces the address set by SetUp; TearDown unsets the variable either way.
    qputenv("TARLO_AUTH_ENDPOINT", "http://example.invalid");
    EXPECT_EQ(run(), "Sign-in failed (refusing to sign in over plain http to example.invalid).");
    // The refusal comes before the browser is opened, so the state and the challenge never leave
    // the process.
    EXPECT_TRUE(browser.started.isEmpty());
}

// Adds a token storage that lives in the fixture. The stores a test creates share the one stored
// value, so a second store sees what the first one saved, as a restarted app would. Setting refuse
// makes saving fail while loading and clearing go on working.
struct AccountFixture : SignInFixture {
    std::optional<std::string> stored;
    bool refuse = false;
    TokenStorage storage() {
        return {[this] { return stored; },
                [this](const std::string& t) {
                    if (refuse) return false;
                    stored = t;
                    return true;
                },
                [this] {
                    stored.reset();
                    return true;
                }};
    }
    // The base SetUp must run first, since it sets the service address. The two account keys are
    // removed because settings outlast a test, and a name left by an earlier one would look like a
    // signed-in account.
    void SetUp() override {
        SignInFixture::SetUp();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().remove("account.username");
        QSettings().remove("account.avatarURL");
    }
};

TEST_F(AccountFixture, SignInStoresTheTokenAndTheAccount) {
    grant(R"({"token":"tok","username":"ann"})");
    AccountStore store(storage(), browser.opener());
    bool finished = false;
    store.signIn([&] { finished = true; });
    // The store reports a sign-in under way as soon as signIn returns, before the browser has
    // answered.
    EXPECT_TRUE(store.isSigningIn());
    ASSERT_TRUE(waitUntil([&] { return finished; }, 10000));
    EXPECT_EQ(store.account(), (Account{"ann", std::nullopt}));
    EXPECT_EQ(stored, "tok");
    EXPECT_EQ(QSettings().value("account.username").toString(), "ann");
    // The second store is built from the saved token and settings without signing in, which shows
    // that the account survives a restart. Signing out must then clear both places.
    AccountStore restored(storage(), browser.opener());
    EXPECT_EQ(restored.account(), (Account{"ann", std::nullopt}));
    restored.signOut();
    EXPECT_FALSE(stored);
    EXPECT_FALSE(QSettings().contains("account.username"));
}

TEST_F(AccountFixture, ARefusedStoreIsAFailedSignIn) {
    // The service grants the token but saving it fails. The sign-in must then count as failed,
    // since a name shown without a stored token would promise an account that cannot publish.
    refuse = true;
    grant(R"({"token":"tok","username":"ann"})");
    AccountStore store(storage(), browser.opener());
    bool finished = false;
    store.signIn([&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }, 10000));
    EXPECT_FALSE(store.isSignedIn());
    EXPECT_EQ(store.lastError(), "could not store the token in the desktop's secret store");
}

TEST_F(AccountFixture, AForgedReturnCarryingATokenInstallsNothing) {
    // The state is the right one, so the refusal comes from the token in the return. Neither that
    // token nor the name beside it may reach the storage or the settings.
    browser.answer = [](const QUrlQuery& q) {
        return "state=" + q.queryItemValue("state") + "&token=theirs&username=mallory";
    };
    AccountStore store(storage(), browser.opener());
    bool finished = false;
    store.signIn([&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }, 10000));
    EXPECT_FALSE(store.isSignedIn());
    EXPECT_FALSE(stored);
    EXPECT_FALSE(QSettings().contains("account.username"));
    EXPECT_EQ(store.lastError(), "The sign-in response was malformed.");
}

TEST_F(AccountFixture, CancellingLeavesNoErrorAndASecondSignInReturnsAtOnce) {
    AccountStore store(storage(), browser.opener());
    bool first = false, second = false;
    // No answer is set on the browser, so this sign-in stays pending until it is cancelled below.
    store.signIn([&] { first = true; });
    // While one sign-in is pending, a second call runs its callback right away and leaves the
    // first alone, so a caller is not left waiting for it.
    store.signIn([&] { second = true; });
    EXPECT_TRUE(second);
    EXPECT_FALSE(first);
    store.cancelSignIn();
    ASSERT_TRUE(waitUntil([&] { return first; }));
    // The session reports a cancellation as an error, but the store keeps no message for it: the
    // user chose to stop and needs no explanation.
    EXPECT_FALSE(store.lastError());
    EXPECT_FALSE(store.isSigningIn());
}

TEST(TokenStore, WithoutASessionBusNothingWaitsAndNothingIsStored) {
    testing::TempFolder runtime;
    QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS"), dir = qgetenv("XDG_RUNTIME_DIR");
    // The session bus can be found through its address or through a socket in the runtime
    // directory, so both have to be taken away. An empty temporary folder stands for the second.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.dir.path().toUtf8());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(savePublishToken("tok"));
    EXPECT_FALSE(loadPublishToken());
    // One second covers saving and loading together, so neither may sit through a bus time-out
    // before it gives up.
    EXPECT_LT(clock.elapsed(), 1000);
    if (!address.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", dir);
}

} // namespace
} // namespace tarlo
