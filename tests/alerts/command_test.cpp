// A rule's command: the page's fields reach it as arguments and variables byte for byte, with no
// shell between; one at a time per rule; killed at its time limit while decoding goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "alert_test_rules.h"
#include "alerts/alert_stage.h"
#include "alerts/page_fields.h"
#include "decoder/page_json.h"
#include "tests/support/eventually.h"

namespace {

class CountingSink final : public PageSink {
  public:
    void Accept(const PageRecord&) override { ++pages; }
    int pages = 0;
};

class CommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("pelorand-command-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Path(const char* name) const { return (folder_ / name).string(); }

    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
};

// Text a shell would act on in every way it could: quotes, substitutions, separators, newlines,
// globs, redirections, and a field name of our own.
std::string HostileText(const std::string& folder) {
    return "it's \"quoted\" $(touch " + folder + "/dollar) ; touch " + folder +
           "/semicolon `touch " + folder + "/backtick` \n touch " + folder + "/newline && | > " +
           folder + "/redirect * ~ \\ $HOME ${PATH} {ric} '";
}

TEST_F(CommandTest, HostileTextReachesTheProgramAsItIsAndNoShell) {
    const std::string out = Path("argv");
    const std::string text = HostileText(folder_.string());
    auto rules =
        TestRules(R"([{"name":"dump","actions":{"command":[")" ALERTS_ARGV_DUMP R"(",")" + out +
                  R"(","{text}","pre{ric}post","{unknown}","{text}{ric}","{alias}"]}}])");
    CountingSink sink;
    {
        AlertStage stage(sink);
        stage.SetRules(std::move(rules));
        AliasBook aliases;
        aliases.Set(1234567, AliasEntry{"Fire; rm -rf /", "", "", false});
        stage.SetAliases(aliases);
        PageRecord page;
        page.received = std::chrono::system_clock::time_point(std::chrono::seconds(1797632405));
        page.ric = 1234567;
        page.function = 3;
        page.type = "Alphanummeric";
        page.text = text;
        page.frequencyHz = 466075000;
        stage.Accept(page);
        // Bounded by the command's time limit.
        EXPECT_EQ(stage.Finish(std::chrono::seconds(10)), std::vector<std::string>{});
    }
    EXPECT_EQ(sink.pages, 1);
    using namespace std::string_literals;
    const std::string expected =
        text + '\0' + "pre1234567post"s + '\0' + "{unknown}"s + '\0' + text + "1234567"s + '\0' +
        "Fire; rm -rf /"s + '\0' + "--env--"s + '\0' + "PELORAND_RULE=dump"s + '\0' +
        "PELORAND_RIC=1234567"s + '\0' + "PELORAND_FUNCTION=3"s + '\0' +
        "PELORAND_TYPE=Alphanummeric"s + '\0' + "PELORAND_TEXT="s + text + '\0' +
        "PELORAND_ALIAS=Fire; rm -rf /"s + '\0' + "PELORAND_PROTOCOL=pocsag"s + '\0' +
        "PELORAND_FREQUENCY=466075000"s + '\0' + "PELORAND_TIME=2026-12-18T22:20:05Z"s + '\0' +
        "PELORAND_DAMAGED=0"s + '\0';
    EXPECT_EQ(Bytes(out), expected);
    for (const char* mark : {"dollar", "semicolon", "backtick", "newline", "redirect"})
        EXPECT_FALSE(std::filesystem::exists(folder_ / mark)) << mark;
}

TEST(PageFields, NulInTheTextIsDroppedAndNamesAreReplacedOnce) {
    using namespace std::string_literals;
    const std::string text = "a\0b{text}"s;
    PageRecord page;
    page.text = text;
    page.protocol = Protocol::kFlex;
    page.damaged = true;
    const std::vector<PageField> fields = PageFields(page, "", "r");
    EXPECT_EQ(
        SubstitutedArguments({"{text}", "{text", "text}", "{{text}}", "{rule}{damaged}"}, fields),
        (std::vector<std::string>{"ab{text}", "{text", "text}", "{ab{text}}", "r1"}));
    const char* inherited[] = {"PATH=/bin", "PELORAND_TEXT=old", "HOME=/h", nullptr};
    const std::vector<std::string> environment = CommandEnvironment(fields, inherited);
    EXPECT_EQ(environment[0], "PATH=/bin");
    EXPECT_EQ(environment[1], "HOME=/h");
    EXPECT_EQ(std::count(environment.begin(), environment.end(), "PELORAND_TEXT=ab{text}"), 1);
    EXPECT_EQ(std::count(environment.begin(), environment.end(), "PELORAND_TEXT=old"), 0);
    EXPECT_EQ(std::count(environment.begin(), environment.end(), "PELORAND_PROTOCOL=flex"), 1);
}

// The first page's command hangs: the pages after it pass the stage at once, do not run a second
// copy, and the hanging one is killed at its limit.
TEST_F(CommandTest, HangingCommandDelaysNoPageAndIsKilled) {
    CountingSink sink;
    AlertStage stage(sink);
    stage.SetRules(TestRules(
        R"([{"name":"hang","actions":{"command":["sleep","30"],"command_timeout":0.3}}])"));
    PageRecord page;
    for (int i = 0; i < 3; ++i) stage.Accept(page);
    EXPECT_EQ(sink.pages, 3);
    EXPECT_EQ(stage.Finish(std::chrono::seconds(10)),
              (std::vector<std::string>{
                  "rule \"hang\": 2 page(s) came while its command was still running and did "
                  "not run it",
                  "rule \"hang\": 1 run(s) of its command were killed at the time limit"}));
}

// New rules (the window's editor) or the stage's end do not wait for an old rule's command: it is
// killed at once, however long its limit. The test's own time limit is the bound.
TEST_F(CommandTest, ReplacedRulesKillTheirCommandAtOnce) {
    CountingSink sink;
    AlertStage stage(sink);
    stage.SetRules(TestRules(
        R"([{"name":"hang","actions":{"command":["sleep","3600"],"command_timeout":3600}}])"));
    stage.Accept(PageRecord{});
    stage.SetRules({});
    stage.Accept(PageRecord{});
    EXPECT_EQ(sink.pages, 2);
}

// A program that hangs and starts children of its own: the limit ends them all.
TEST_F(CommandTest, TimeLimitEndsTheCommandsChildrenToo) {
    const std::string mark = Path("survivor");
    CountingSink sink;
    AlertStage stage(sink);
    stage.SetRules(TestRules(R"([{"name":"family","actions":{"command":["sh","-c",)"
                             R"("(sleep 1; touch \"$0\") & sleep 30",")" +
                             mark + R"("],"command_timeout":0.3}}])"));
    stage.Accept(PageRecord{});
    EXPECT_EQ(stage.Finish(std::chrono::seconds(10)).size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST_F(CommandTest, ProgramThatCannotStartIsSaid) {
    CountingSink sink;
    AlertStage stage(sink);
    stage.SetRules(
        TestRules(R"([{"name":"gone","actions":{"command":["/nonexistent/pelorand-hook"]}}])"));
    stage.Accept(PageRecord{});
    EXPECT_EQ(sink.pages, 1);
    EXPECT_EQ(stage.Finish(std::chrono::seconds(10)),
              std::vector<std::string>{"rule \"gone\": its command could not be started 1 time(s): "
                                       "/nonexistent/pelorand-hook: No such file or directory"});
}

// One page after another, each after the last command ended: every page runs it.
TEST_F(CommandTest, CommandRunsAgainOnceTheLastHasEnded) {
    CommandRunner runner(std::chrono::seconds(10));
    for (int i = 1; i <= 3; ++i) {
        // Until its thread has reaped the last one the runner is busy.
        ASSERT_TRUE(Eventually([&] { return runner.Offer({"true"}, {}); }));
        ASSERT_TRUE(Eventually([&] { return runner.counts().started == i; }));
    }
    runner.Finish();
    EXPECT_EQ(runner.counts().started, 3);
    EXPECT_EQ(runner.counts().failed, 0);
}

}  // namespace
