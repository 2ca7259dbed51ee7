// A rule's webhook against a real HTTP server on 127.0.0.1: the body is the page's JSON record,
// failures are retried, and a webhook that never answers holds up neither the pages nor the
// run's end past its patience.
#include <gtest/gtest.h>

#include <string>

#include "alert_test_rules.h"
#include "alerts/alert_stage.h"
#include "alerts/http_poster.h"
#include "decoder/page_json.h"
#include "test_http_server.h"

namespace {

class CountingSink final : public PageSink {
  public:
    void Accept(const PageRecord&) override { ++pages; }
    int pages = 0;
};

// The text holds quotes and a backslash, and source and position are set, so the posted body must
// escape them exactly as PageJson does.
PageRecord TestPage() {
    PageRecord page;
    page.received = std::chrono::system_clock::time_point(std::chrono::seconds(1797632405));
    page.ric = 1234567;
    page.function = 3;
    page.type = "Alphanummeric";
    page.text = "FIRE \"Mill\" \\ 3";
    page.source = "recording.wav";
    page.position = 2.5;
    return page;
}

TEST(Webhook, PostsThePagesJsonRecord) {
    TestHttpServer server;
    server.Serve({200});
    CountingSink sink;
    AlertStage stage(sink);
    stage.SetRules(TestRules(R"([{"name":"hook","actions":{"post":")" + server.Url() + R"("}}])"));
    const PageRecord page = TestPage();
    stage.Accept(page);
    EXPECT_EQ(stage.Finish(std::chrono::seconds(10)), std::vector<std::string>{});
    // The expected body is the same page with alerts set to the names of the rules it matched,
    // which here is "hook" alone.
    const std::string names[] = {"hook"};
    PageRecord marked = page;
    marked.alerts = names;
    ASSERT_EQ(server.bodies().size(), 1u);
    EXPECT_EQ(server.bodies()[0], PageJson(marked));
    EXPECT_NE(server.bodies()[0].find(R"("alert":["hook"])"), std::string::npos);
}

TEST(Webhook, FailedAttemptsAreRetried) {
    TestHttpServer server;
    // The server answers 500, then 503, then 200. With 3 retries the third attempt succeeds, so
    // there is one delivery, no failure, and the server receives the same body three times.
    // firstPause of 20 ms keeps the waits between attempts short.
    server.Serve({500, 503, 200});
    HttpPoster poster({.url = server.Url(),
                       .retries = 3,
                       .timeout = std::chrono::seconds(5),
                       .firstPause = std::chrono::milliseconds(20)});
    EXPECT_TRUE(poster.Offer("{\"n\":1}"));
    poster.Finish(std::chrono::seconds(10));
    EXPECT_EQ(poster.counts().delivered, 1);
    EXPECT_EQ(poster.counts().failed, 0);
    EXPECT_EQ(server.bodies(), (std::vector<std::string>{"{\"n\":1}", "{\"n\":1}", "{\"n\":1}"}));
}

TEST(Webhook, GivesUpAfterItsRetries) {
    TestHttpServer server;
    // retries 1 gives two attempts, both answered 500. failure holds the last answer as a
    // sentence.
    server.Serve({500, 500});
    HttpPoster poster({.url = server.Url(),
                       .retries = 1,
                       .timeout = std::chrono::seconds(5),
                       .firstPause = std::chrono::milliseconds(20)});
    poster.Offer("{}");
    poster.Finish(std::chrono::seconds(10));
    EXPECT_EQ(poster.counts().delivered, 0);
    EXPECT_EQ(poster.counts().failed, 1);
    EXPECT_EQ(poster.counts().failure, "the server answered 500");
}

// The server accepts connections and never answers: pages pass the stage at once, and each
// request ends at its time limit.
TEST(Webhook, DeadWebhookDelaysNoPage) {
    // Serve is never called: connections wait in the listen backlog, and nothing answers them.
    TestHttpServer dead;
    CountingSink sink;
    AlertStage stage(sink);
    stage.SetRules(TestRules(R"([{"name":"dead","actions":{"post":")" + dead.Url() +
                             R"(","post_retries":0,"post_timeout":0.3}}])"));
    for (int i = 0; i < 3; ++i) stage.Accept(TestPage());
    EXPECT_EQ(sink.pages, 3);
    // The failed pages are gathered into one line for the rule, which counts all three. Only its
    // start is checked, since the system's error text follows "(Operation timed out".
    const std::vector<std::string> troubles = stage.Finish(std::chrono::seconds(10));
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(
        troubles[0].rfind(
            "rule \"dead\": 3 page(s) not delivered to " + dead.Url() + " (Operation timed out", 0),
        0u)
        << troubles[0];
}

// However long its requests may take, a dead webhook keeps the run's end to the patience given.
TEST(Webhook, FinishAbandonsWhatIsLeftAtItsPatience) {
    TestHttpServer dead;
    HttpPoster poster(
        {.url = dead.Url(), .retries = 10, .timeout = std::chrono::seconds(3600), .queueLimit = 2});
    int accepted = 0;
    for (int i = 0; i < 6; ++i) accepted += poster.Offer("{}") ? 1 : 0;
    // Offers over the limit are refused at once. Every offer ends up either dropped on offering or
    // abandoned at Finish, and none is delivered.
    EXPECT_LE(accepted, 3);
    // The 200 ms patience, not the 3600 s request timeout, bounds how long Finish waits.
    poster.Finish(std::chrono::milliseconds(200));
    const HttpPoster::Counts counts = poster.counts();
    EXPECT_EQ(counts.delivered, 0);
    EXPECT_EQ(counts.dropped, 6 - accepted);
    EXPECT_EQ(counts.abandoned, accepted);
}

TEST(Webhook, RefusedConnectionIsAFailureNotAHang) {
    std::string url;
    {
        // The server is destroyed at the end of this block and its listener closed, so its port
        // now refuses connections.
        TestHttpServer closed;
        url = closed.Url();
    }
    HttpPoster poster({.url = url,
                       .retries = 1,
                       .timeout = std::chrono::seconds(5),
                       .firstPause = std::chrono::milliseconds(20)});
    poster.Offer("{}");
    poster.Finish(std::chrono::seconds(10));
    EXPECT_EQ(poster.counts().failed, 1);
    // The failure text must mention the refused connection. "onnect" matches both "connect" and
    // "Connect".
    EXPECT_NE(poster.counts().failure.find("onnect"), std::string::npos) << poster.counts().failure;
}

}  // namespace
