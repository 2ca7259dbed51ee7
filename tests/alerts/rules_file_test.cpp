// The rules file: a good file read whole, every bad one refused with one sentence that names the
// rule and the field, written back by the editor's path as it was read.
#include "alerts/rules_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One rule sets every match and action field. The other has only a name, so its fields show the
// defaults.
TEST(RulesFile, ReadsEveryField) {
    std::string problem;
    const auto rules = ParseRules(R"({"rules":[
        {"name":"Fire","match":{"ric":["1234567","100-199"],"alias":"Station","protocol":"flex",
          "frequency":466075000,"frequency_tolerance":5000,"text":"fire","case_sensitive":true},
         "actions":{"highlight":"#ff8080","sound":true,"notify":true,
          "command":["notify-send","{text}"],"command_timeout":2.5,
          "post":"https://ntfy.example/pager","post_retries":5,"post_timeout":1}},
        {"name":"Everything"}]})",
                                  problem);
    ASSERT_TRUE(rules) << problem;
    ASSERT_EQ(rules->size(), 2u);
    const AlertRule& fire = rules->front();
    EXPECT_EQ(fire.name, "Fire");
    // A RIC given alone becomes a range that starts and ends at it, while "100-199" keeps both
    // ends. The ranges keep the file's order.
    EXPECT_EQ(fire.rics, (std::vector<RicRange>{{1234567, 1234567}, {100, 199}}));
    EXPECT_EQ(fire.alias, "Station");
    EXPECT_EQ(fire.protocol, Protocol::kFlex);
    EXPECT_EQ(fire.frequencyHz, 466075000);
    EXPECT_EQ(fire.frequencyToleranceHz, 5000);
    EXPECT_EQ(fire.text, "fire");
    EXPECT_TRUE(fire.textCaseSensitive);
    // Setting "text" makes textPattern true. The rule with no text leaves it false.
    EXPECT_TRUE(fire.textPattern);
    EXPECT_EQ(fire.highlight, "#ff8080");
    EXPECT_TRUE(fire.sound);
    EXPECT_TRUE(fire.notify);
    EXPECT_EQ(fire.command, (std::vector<std::string>{"notify-send", "{text}"}));
    // Seconds from the file become milliseconds: 2.5 → 2500 and 1 → 1000.
    EXPECT_EQ(fire.commandTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(fire.post, "https://ntfy.example/pager");
    EXPECT_EQ(fire.postRetries, 5);
    EXPECT_EQ(fire.postTimeout, std::chrono::milliseconds(1000));
    const AlertRule& everything = rules->back();
    EXPECT_TRUE(everything.rics.empty());
    EXPECT_FALSE(everything.textPattern);
    EXPECT_TRUE(everything.command.empty());
}

// One refused file and the exact sentence ParseRules must give for it.
struct BadFile {
    const char* json;
    const char* problem;
};

// Sentences count rules from 1. The name in quotes is added only once the rule has a usable one,
// and nested fields are named "match.x" or "actions.x". For example, the second rule "b" with
// post_timeout given as the text "5" gives "rule 2 ("b"): "actions.post_timeout" must be …".
TEST(RulesFile, BadFilesAreRefusedWithOneSentence) {
    // RIC refusals depend on the form. -5 written as text is not a RIC, while -5 written as a
    // number is outside 0 to 2147483647. A number of 1.5 inside the list gets the list's own
    // sentence, and "99999999999" as text is refused as not a RIC.
    const BadFile cases[] = {
        {"", "not a JSON file"},
        {"{\"rules\":[", "not a JSON file"},
        {"[]", "it must hold an object with a \"rules\" list"},
        {"{\"rule\":[]}", "it must hold an object with a \"rules\" list"},
        {"{\"rules\":{}}", "it must hold an object with a \"rules\" list"},
        {R"({"rules":[3]})", "rule 1 is not an object"},
        {R"({"rules":[{}]})", "rule 1: \"name\" must be a text that is not empty"},
        {R"({"rules":[{"name":""}]})", "rule 1: \"name\" must be a text that is not empty"},
        {R"({"rules":[{"name":7}]})", "rule 1: \"name\" must be a text that is not empty"},
        {R"({"rules":[{"name":"a"},{"name":"a"}]})",
         "rule 2 (\"a\"): \"name\" is the name of an earlier rule too"},
        {R"({"rules":[{"name":"a","colour":"red"}]})",
         "rule 1 (\"a\"): \"colour\" is not a field of a rule"},
        {R"({"rules":[{"name":"a","match":[]}]})", "rule 1 (\"a\"): \"match\" must be an object"},
        {R"({"rules":[{"name":"a","match":{"rics":[1]}}]})",
         "rule 1 (\"a\"): \"match.rics\" is not a field of a rule"},
        {R"({"rules":[{"name":"a","match":{"ric":[]}}]})",
         "rule 1 (\"a\"): \"match.ric\" must name at least one RIC"},
        {R"({"rules":[{"name":"a","match":{"ric":["12a"]}}]})",
         "rule 1 (\"a\"): \"match.ric\" is not a RIC or a range such as \"100-199\": 12a"},
        {R"({"rules":[{"name":"a","match":{"ric":["200-100"]}}]})",
         "rule 1 (\"a\"): \"match.ric\" has a range that ends before it starts: 200-100"},
        {R"({"rules":[{"name":"a","match":{"ric":["-5"]}}]})",
         "rule 1 (\"a\"): \"match.ric\" is not a RIC or a range such as \"100-199\": -5"},
        {R"({"rules":[{"name":"a","match":{"ric":-5}}]})",
         "rule 1 (\"a\"): \"match.ric\" must be a whole number from 0 to 2147483647"},
        {R"({"rules":[{"name":"a","match":{"ric":[1.5]}}]})",
         "rule 1 (\"a\"): \"match.ric\" must hold RICs or ranges such as \"100-199\""},
        {R"({"rules":[{"name":"a","match":{"ric":["99999999999"]}}]})",
         "rule 1 (\"a\"): \"match.ric\" is not a RIC or a range such as \"100-199\": 99999999999"},
        {R"({"rules":[{"name":"a","match":{"alias":1}}]})",
         "rule 1 (\"a\"): \"match.alias\" must be a text"},
        {R"({"rules":[{"name":"a","match":{"protocol":"ermes"}}]})",
         "rule 1 (\"a\"): \"match.protocol\" must be \"pocsag\" or \"flex\""},
        {R"({"rules":[{"name":"a","match":{"frequency":0}}]})",
         "rule 1 (\"a\"): \"match.frequency\" must be a whole number from 1 to 100000000000"},
        {R"({"rules":[{"name":"a","match":{"case_sensitive":"yes"}}]})",
         "rule 1 (\"a\"): \"match.case_sensitive\" must be true or false"},
        {R"({"rules":[{"name":"a","match":{"text":"(fire"}}]})",
         "rule 1 (\"a\"): \"match.text\" is not a regular expression: missing ): (fire"},
        {R"({"rules":[{"name":"a","match":{"text":"x{1000}{1000}"}}]})",
         "rule 1 (\"a\"): \"match.text\" is not a regular expression: bad repetition operator: "
         "{1000}{1000}"},
        {R"({"rules":[{"name":"a","actions":{"highlight":"red"}}]})",
         "rule 1 (\"a\"): \"actions.highlight\" must be a colour such as \"#ff8080\""},
        {R"({"rules":[{"name":"a","actions":{"sound":1}}]})",
         "rule 1 (\"a\"): \"actions.sound\" must be true or false"},
        {R"({"rules":[{"name":"a","actions":{"command":"notify-send hi"}}]})",
         "rule 1 (\"a\"): \"actions.command\" must be a list: the program, then its arguments"},
        {R"({"rules":[{"name":"a","actions":{"command":[]}}]})",
         "rule 1 (\"a\"): \"actions.command\" must be a list: the program, then its arguments"},
        {R"({"rules":[{"name":"a","actions":{"command":[""]}}]})",
         "rule 1 (\"a\"): \"actions.command\" must start with the program to run"},
        {R"({"rules":[{"name":"a","actions":{"command":["x",2]}}]})",
         "rule 1 (\"a\"): \"actions.command\" must be a text"},
        {R"({"rules":[{"name":"a","actions":{"command":["x\u0000y"]}}]})",
         "rule 1 (\"a\"): \"actions.command\" must not hold a NUL character"},
        {R"({"rules":[{"name":"a","actions":{"command_timeout":0}}]})",
         "rule 1 (\"a\"): \"actions.command_timeout\" must be a number of seconds from 0.1 to "
         "3600"},
        {R"({"rules":[{"name":"a","actions":{"post":"file:///etc/passwd"}}]})",
         "rule 1 (\"a\"): \"actions.post\" must be an http:// or https:// address"},
        {R"({"rules":[{"name":"a","actions":{"post_retries":11}}]})",
         "rule 1 (\"a\"): \"actions.post_retries\" must be a whole number from 0 to 10"},
        {R"({"rules":[{"name":"ok"},{"name":"b","actions":{"post_timeout":"5"}}]})",
         "rule 2 (\"b\"): \"actions.post_timeout\" must be a number of seconds from 0.1 to 3600"},
    };
    for (const BadFile& bad : cases) {
        std::string problem;
        // ParseRules returns nothing for every bad file. The JSON is printed with a failure, so
        // the row can be found.
        EXPECT_FALSE(ParseRules(bad.json, problem)) << bad.json;
        EXPECT_EQ(problem, bad.problem) << bad.json;
    }
}

// A pattern too deep to be worth parsing is refused before RE2 sees it.
TEST(RulesFile, PatternTooComplexIsRefused) {
    // 101 opening brackets, then x, then 101 closing ones: nesting one level past the 100 the
    // expected sentence names.
    const std::string deep = std::string(101, '(') + "x" + std::string(101, ')');
    std::string problem;
    EXPECT_FALSE(
        ParseRules(R"({"rules":[{"name":"a","match":{"text":")" + deep + R"("}}]})", problem));
    EXPECT_EQ(problem,
              "rule 1 (\"a\"): \"match.text\" is too complex a pattern: groups nested more than "
              "100 deep");
}

// Parse, write with RulesJson, parse the output, then write again. The two written texts must be
// equal, so RulesJson gives the same output again once it reads its own. The RIC ranges, command
// and timeout must come through unchanged from the first parse.
TEST(RulesFile, WrittenAsReadBack) {
    const std::string json = R"({"rules":[
        {"name":"Fire","match":{"ric":["1234567","100-199"],"alias":"Station","protocol":"flex",
          "frequency":466075000,"frequency_tolerance":5000,"text":"fire|smoke","case_sensitive":true},
         "actions":{"highlight":"#ff8080","sound":true,"notify":true,
          "command":["notify-send","{text}"],"command_timeout":2.5,
          "post":"https://ntfy.example/pager","post_retries":5,"post_timeout":1}},
        {"name":"Quiet","match":{"protocol":"pocsag"}}]})";
    std::string problem;
    const auto rules = ParseRules(json, problem);
    ASSERT_TRUE(rules) << problem;
    const std::string written = RulesJson(*rules);
    const auto again = ParseRules(written, problem);
    // The written JSON is printed on failure, to show which field failed to read back.
    ASSERT_TRUE(again) << problem << "\n" << written;
    EXPECT_EQ(RulesJson(*again), written);
    ASSERT_EQ(again->size(), 2u);
    EXPECT_EQ(again->front().rics, rules->front().rics);
    EXPECT_EQ(again->front().command, rules->front().command);
    EXPECT_EQ(again->front().commandTimeout, rules->front().commandTimeout);
}

// Each test gets a folder named by the process id under the temp directory, and TearDown removes
// it with everything inside.
class RulesFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("pelorand-rules-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_F(RulesFileOnDisk, SavedAndLoaded) {
    std::string problem;
    const auto rules = ParseRules(R"({"rules":[{"name":"a","match":{"ric":5}}]})", problem);
    ASSERT_TRUE(rules);
    const std::string path = (folder_ / "rules.json").string();
    // SaveRules returns no problem text on success.
    EXPECT_EQ(SaveRules(path, *rules), std::nullopt);
    const auto loaded = LoadRules(path, problem);
    ASSERT_TRUE(loaded) << problem;
    // The loaded rules are compared by their written form rather than field by field.
    EXPECT_EQ(RulesJson(*loaded), RulesJson(*rules));
    // After a good save, no file with ".new" added to the path is left beside the rules file.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

// Reading failures take the form "cannot read the rules file <path>: <system error>". Refusals of
// the content take the form "the rules file <path> is refused: <ParseRules sentence>".
TEST_F(RulesFileOnDisk, RefusalsNameTheFile) {
    std::string problem;
    const std::string missing = (folder_ / "missing.json").string();
    EXPECT_FALSE(LoadRules(missing, problem));
    EXPECT_EQ(problem, "cannot read the rules file " + missing + ": No such file or directory");

    const std::string bad = (folder_ / "bad.json").string();
    std::ofstream(bad) << R"({"rules":[{"name":"a","match":{"protocol":"x"}}]})";
    EXPECT_FALSE(LoadRules(bad, problem));
    EXPECT_EQ(problem, "the rules file " + bad +
                           " is refused: rule 1 (\"a\"): \"match.protocol\" must be \"pocsag\" "
                           "or \"flex\"");

    const std::string large = (folder_ / "large.json").string();
    // One byte past kMaxRulesFileBytes, which the sentence gives as 1 MB. The content does not
    // matter, since the size alone refuses it.
    std::ofstream(large) << std::string(kMaxRulesFileBytes + 1, ' ');
    EXPECT_FALSE(LoadRules(large, problem));
    EXPECT_EQ(problem, "the rules file " + large + " is refused: it is larger than 1 MB");

    // A directory given as the rules file. Only the sentence's start is checked, because the rest
    // is the system's error text.
    EXPECT_FALSE(LoadRules(folder_.string(), problem));
    EXPECT_NE(problem.find("the rules file " + folder_.string()), std::string::npos) << problem;
}

}  // namespace
