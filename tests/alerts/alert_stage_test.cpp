// The alert stage: pages marked with the rules they matched and the first highlight, handed on;
// without rules, handed on as they came.
#include "alerts/alert_stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert_test_rules.h"
#include "decoder/page_json.h"

namespace {

class RecordingSink final : public PageSink {
  public:
    void Accept(const PageRecord& page) override {
        seen.push_back({PageJson(page), std::string(page.highlight),
                        std::vector<std::string>(page.alerts.begin(), page.alerts.end())});
    }
    std::vector<SeenPage> seen;
};

PageRecord Page(std::int32_t ric, std::string_view text) {
    PageRecord page;
    page.ric = ric;
    page.text = text;
    page.type = "Alphanummeric";
    return page;
}

TEST(AlertStage, WithoutRulesPagesPassAsTheyCame) {
    RecordingSink sink;
    AlertStage stage(sink);
    const PageRecord page = Page(5, "fire");
    stage.Accept(page);
    stage.SetRules(TestRules(R"([{"name":"other","match":{"ric":6}}])"));
    stage.Accept(page);
    ASSERT_EQ(sink.seen.size(), 2u);
    for (const SeenPage& seen : sink.seen) {
        EXPECT_EQ(seen.json, PageJson(page));
        EXPECT_EQ(seen.highlight, "");
        EXPECT_TRUE(seen.alerts.empty());
    }
}

TEST(AlertStage, MarksMatchedRulesAndTheFirstHighlight) {
    RecordingSink sink;
    AlertStage stage(sink);
    stage.SetRules(TestRules(R"([
        {"name":"plain","match":{"text":"fire"}},
        {"name":"red","match":{"ric":"1-10"},"actions":{"highlight":"#ff0000"}},
        {"name":"blue","match":{"ric":5},"actions":{"highlight":"#0000ff"}},
        {"name":"elsewhere","match":{"ric":6},"actions":{"highlight":"#00ff00"}}])"));
    stage.Accept(Page(5, "FIRE"));
    stage.Accept(Page(6, "quiet"));
    stage.Accept(Page(60, "quiet"));
    ASSERT_EQ(sink.seen.size(), 3u);
    EXPECT_EQ(sink.seen[0].alerts, (std::vector<std::string>{"plain", "red", "blue"}));
    EXPECT_EQ(sink.seen[0].highlight, "#ff0000");
    EXPECT_NE(sink.seen[0].json.find(R"(,"alert":["plain","red","blue"]})"), std::string::npos)
        << sink.seen[0].json;
    EXPECT_EQ(sink.seen[1].alerts, (std::vector<std::string>{"red", "elsewhere"}));
    EXPECT_EQ(sink.seen[1].highlight, "#ff0000");
    EXPECT_TRUE(sink.seen[2].alerts.empty());
    EXPECT_EQ(sink.seen[2].json.find("alert"), std::string::npos);
}

TEST(AlertStage, AliasesComeFromTheBook) {
    RecordingSink sink;
    AlertStage stage(sink);
    stage.SetRules(TestRules(R"([{"name":"station","match":{"alias":"Station 7"}}])"));
    stage.Accept(Page(7, ""));
    AliasBook aliases;
    aliases.Set(7, AliasEntry{"Station 7", "", "", false});
    stage.SetAliases(aliases);
    stage.Accept(Page(7, ""));
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_TRUE(sink.seen[0].alerts.empty());
    EXPECT_EQ(sink.seen[1].alerts, std::vector<std::string>{"station"});
}

TEST(AlertStage, WindowActionsOnlyForRulesThatAskForThem) {
    RecordingSink sink;
    AlertStage stage(sink);
    std::vector<std::string> acted;
    stage.SetWindowActions([&](const AlertRule& rule, const PageRecord& page) {
        acted.push_back(rule.name + ":" + std::to_string(page.ric) + ":" +
                        std::to_string(page.alerts.size()));
    });
    stage.SetRules(TestRules(R"([
        {"name":"ding","actions":{"sound":true}},
        {"name":"silent","actions":{"highlight":"#123456"}},
        {"name":"popup","match":{"ric":2},"actions":{"notify":true}}])"));
    stage.Accept(Page(1, ""));
    stage.Accept(Page(2, ""));
    EXPECT_EQ(acted, (std::vector<std::string>{"ding:1:2", "ding:2:3", "popup:2:3"}));
}

// Rules end and start again with each run: a stage finished at one run's end acts in the next.
TEST(AlertStage, RulesStayAfterFinish) {
    RecordingSink sink;
    AlertStage stage(sink);
    stage.SetRules(TestRules(R"([{"name":"all","actions":{"command":["true"]}}])"));
    stage.Accept(Page(1, ""));
    EXPECT_EQ(stage.Finish(std::chrono::seconds(10)), std::vector<std::string>{});
    stage.Accept(Page(2, ""));
    EXPECT_EQ(stage.Finish(std::chrono::seconds(10)), std::vector<std::string>{});
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_EQ(sink.seen[1].alerts, std::vector<std::string>{"all"});
}

}  // namespace
