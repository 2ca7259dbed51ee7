// pelorand-cli --rules FILE: matched pages carry their rules' names in the JSON records, the
// page lines stay as they are, a bad file ends the run before it starts with one sentence, and
// the window's own actions are noted once.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_runner.h"

namespace {

const std::string kTestWav = PELORAND_SOURCE_DIR "/test.wav";

class AlertsCliTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::copy_file(kTestWav, work / "rec.wav"); }
    void WriteRules(const std::string& json) { std::ofstream(work / "rules.json") << json; }

    TempDir work;
};

TEST_F(AlertsCliTest, MatchedPagesNameTheirRulesInTheJson) {
    WriteRules(R"({"rules":[
        {"name":"office","match":{"text":"OFFICE"},"actions":{"highlight":"#ffff00"}},
        {"name":"hello","match":{"ric":"1234000-1234999"}},
        {"name":"nobody","match":{"ric":1}}]})");
    const CliResult result =
        RunCli({"--no-log", "--json", "--rules", "rules.json", "rec.wav"}, work.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::map<int, nlohmann::json> alerts;
    for (const std::string& line : SplitLines(result.out)) {
        const nlohmann::json record = nlohmann::json::parse(line);
        alerts[record["ric"].get<int>()] = record.contains("alert") ? record["alert"] : nullptr;
    }
    EXPECT_EQ(alerts.at(1234567), nlohmann::json::array({"hello"}));
    EXPECT_EQ(alerts.at(273040), nlohmann::json::array({"office"}));
    EXPECT_TRUE(alerts.at(11111).is_null());
}

// Rules change the records of the pages they match, and nothing else: the page lines and the log
// are as they are without them.
TEST_F(AlertsCliTest, PageLinesAndLogStayAsTheyAre) {
    WriteRules(R"({"rules":[{"name":"every page","actions":{"highlight":"#ff0000"}}]})");
    const CliResult with =
        RunCli({"--log", "with.log", "--rules", "rules.json", "rec.wav"}, work.path());
    const CliResult without = RunCli({"--log", "without.log", "rec.wav"}, work.path());
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(WithoutReceptionLines(with.out), WithoutReceptionLines(without.out));
    EXPECT_EQ(ReadWholeFile(work / "with.log").size(), ReadWholeFile(work / "without.log").size());
}

TEST_F(AlertsCliTest, BadRulesFileEndsTheRunBeforeItStarts) {
    const struct {
        const char* contents;
        const char* sentence;
    } cases[] = {
        {R"({"rules":[{"name":"fire","match":{"ric":"12a"}}]})",
         "rule 1 (\"fire\"): \"match.ric\" is not a RIC or a range such as \"100-199\": 12a"},
        {"{", "not a JSON file"},
        {R"({"rules":[{"name":"x","actions":{"command":"rm -rf /"}}]})",
         "rule 1 (\"x\"): \"actions.command\" must be a list: the program, then its arguments"},
    };
    for (const auto& bad : cases) {
        WriteRules(bad.contents);
        const CliResult result = RunCli({"--rules", "rules.json", "rec.wav"}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("pelorand-cli: the rules file rules.json is refused: ") +
                                  bad.sentence + "\n");
        EXPECT_FALSE(std::filesystem::exists(work / "pelorand.log"));
    }
    const CliResult missing = RunCli({"--rules", "none.json", "rec.wav"}, work.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "pelorand-cli: cannot read the rules file none.json: No such file or directory\n");
}

TEST_F(AlertsCliTest, SoundAndNotificationAreNotedOnce) {
    WriteRules(R"({"rules":[{"name":"ding","actions":{"sound":true}},
        {"name":"popup","actions":{"notify":true,"highlight":"#00ff00"}},
        {"name":"quiet"}]})");
    const CliResult result =
        RunCli({"--no-log", "--json", "--rules", "rules.json", "rec.wav"}, work.path());
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "pelorand-cli: note: sounds and desktop notifications are the window's; rules "
              "\"ding\", \"popup\" do their other actions only\n");
    EXPECT_NE(result.out.find(R"("alert":["ding","popup","quiet"])"), std::string::npos);
}

// A rule's command that outlives its limit is killed, and said at the end; the pages are all
// shown.
TEST_F(AlertsCliTest, HangingCommandIsKilledAndSaid) {
    WriteRules(R"({"rules":[{"name":"hang","match":{"ric":1234567},
        "actions":{"command":["sleep","30"],"command_timeout":0.2}}]})");
    const CliResult result =
        RunCli({"--no-log", "--json", "--rules", "rules.json", "rec.wav"}, work.path());
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(SplitLines(result.out).size(), 3u);
    EXPECT_EQ(result.err,
              "pelorand-cli: rule \"hang\": 1 run(s) of its command were killed at the time "
              "limit\n");
}

}  // namespace
