// A rule's command or webhook that fails is told as it happens, in one sentence naming the rule,
// while the page has gone on at once; replacing the rules kills a command without calling that a
// failure of it.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "alert_test_rules.h"
#include "alerts/alert_stage.h"
#include "test_http_server.h"
#include "tests/support/eventually.h"

namespace {

class CountingSink final : public PageSink {
  public:
    void Accept(const PageRecord&) override { ++pages; }
    int pages = 0;
};

// The sentences told, from the rules' threads.
class Troubles {
  public:
    AlertStage::TroubleReport Report() {
        return [this](const std::string& sentence) {
            const std::lock_guard lock(mutex_);
            sentences_.push_back(sentence);
        };
    }
    std::vector<std::string> sentences() const {
        const std::lock_guard lock(mutex_);
        return sentences_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> sentences_;
};

PageRecord TestPage() {
    PageRecord page;
    page.ric = 1234567;
    page.type = "Alphanummeric";
    page.text = "FIRE at the mill";
    return page;
}

// A port nothing listens on: the kernel refuses the connection at once.
std::string RefusedUrl() {
    TestHttpServer closed;
    return closed.Url();
}

TEST(AlertTroubles, EachFailureIsToldInOneSentence) {
    TestHttpServer failing;
    failing.Serve({500});
    TestHttpServer dead;
    const std::string refused = RefusedUrl();
    const struct Case {
        std::string actions;
        std::string sentence;  // the start of it: the rest is the system's own wording
    } cases[] = {
        {R"("command":["pelorand-no-such-program"])",
         "Alert rule \"r\": its command pelorand-no-such-program could not be started: No such "
         "file or directory."},
        {R"("command":["false"])", "Alert rule \"r\": its command false exited with status 1."},
        {R"("command":["sh","-c","kill -9 $$"])",
         "Alert rule \"r\": its command sh was ended by signal 9."},
        {R"("command":["sleep","30"],"command_timeout":0.2)",
         "Alert rule \"r\": its command sleep was killed at its time limit of 0.2 s."},
        {R"("post":")" + refused + R"(","post_retries":0)",
         "Alert rule \"r\": a page could not be posted to " + refused + ": Failed to connect"},
        {R"("post":")" + failing.Url() + R"(","post_retries":0)",
         "Alert rule \"r\": a page could not be posted to " + failing.Url() +
             ": the server answered 500."},
        {R"("post":")" + dead.Url() + R"(","post_retries":0,"post_timeout":0.2)",
         "Alert rule \"r\": a page could not be posted to " + dead.Url() + ": Operation timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        CountingSink sink;
        Troubles troubles;
        AlertStage stage(sink);
        stage.SetTroubleReport(troubles.Report());
        stage.SetRules(TestRules(R"([{"name":"r","actions":{)" + c.actions + "}}]"));
        stage.Accept(TestPage());
        // The page is through before its command or post has got anywhere.
        EXPECT_EQ(sink.pages, 1);
        ASSERT_TRUE(Eventually([&] { return !troubles.sentences().empty(); }));
        const std::vector<std::string> told = troubles.sentences();
        ASSERT_EQ(told.size(), 1u) << told[0] << " / " << told.back();
        EXPECT_EQ(told[0].rfind(c.sentence, 0), 0u) << told[0];
        EXPECT_EQ(told[0].back(), '.');
        stage.Finish(std::chrono::seconds(10));
    }
}

// A command that succeeds, and a page the webhook took, are no failure.
TEST(AlertTroubles, SuccessIsNotTold) {
    TestHttpServer server;
    server.Serve({200});
    CountingSink sink;
    Troubles troubles;
    AlertStage stage(sink);
    stage.SetTroubleReport(troubles.Report());
    stage.SetRules(TestRules(R"([{"name":"ok","actions":{"command":["true"],"post":")" +
                             server.Url() + R"("}}])"));
    stage.Accept(TestPage());
    EXPECT_TRUE(stage.Finish(std::chrono::seconds(10)).empty());
    EXPECT_TRUE(troubles.sentences().empty());
}

// New rules end the old rules' command at once: the rules' own doing, said to nobody.
TEST(AlertTroubles, ReplacedRulesAreNoFailure) {
    CountingSink sink;
    Troubles troubles;
    AlertStage stage(sink);
    stage.SetTroubleReport(troubles.Report());
    stage.SetRules(TestRules(R"([{"name":"long","actions":{"command":["sleep","30"]}}])"));
    stage.Accept(TestPage());
    stage.SetRules({});
    EXPECT_TRUE(troubles.sentences().empty());
}

// The run's end still sums up a command that failed.
TEST(AlertTroubles, TheEndCountsCommandsThatFailed) {
    CountingSink sink;
    AlertStage stage(sink);
    stage.SetRules(TestRules(R"([{"name":"no","actions":{"command":["false"]}}])"));
    stage.Accept(TestPage());
    EXPECT_EQ(stage.Finish(std::chrono::seconds(10)),
              std::vector<std::string>{
                  "rule \"no\": its command failed 1 time(s); the last one exited with status 1"});
}

}  // namespace
