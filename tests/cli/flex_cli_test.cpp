// pelorand-cli --protocol flex and auto, run as a user runs it, on a WAV file made by our FLEX
// encoder with POCSAG before and after the FLEX frames: the FLEX pages in the view's lines, the
// JSON records, the log and the archive's listing; POCSAG beside them in auto; and no FLEX at all
// from the classic decoder or the enhanced POCSAG decoder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/cli_runner.h"
#include "tests/support/flex_encoder.h"
#include "tests/support/mixed_traffic.h"
#include "tests/support/wave_writer.h"

namespace {

constexpr int kRate = 48000;

// POCSAG at 1200; a FLEX 1600/2 frame with a two-line page and a group assignment; a FLEX 6400/4
// frame with a numeric page to a long capcode and the group's page; POCSAG at 512.
void WriteMixedWave(const std::filesystem::path& path) {
    std::vector<flex::Frame> frames;
    frames.push_back({flex::Mode::k1600x2, 4, 10, {}});
    frames.back().pages.push_back({123456, flex::Kind::Alphanumeric, "FLEX ONE\r\nSECOND LINE"});
    flex::Page assign{555555, flex::Kind::GroupAssignment, ""};
    assign.temporary = 2;
    assign.assignedFrame = 11;
    frames.back().pages.push_back(assign);
    frames.push_back({flex::Mode::k6400x4, 4, 11, {}});
    frames.back().pages.push_back({2101249, flex::Kind::Numeric, "0800", 2});
    frames.back().pages.push_back({2029570, flex::Kind::Alphanumeric, "ALL UNITS"});
    wave::WriteFile(path, wave::File({wave::kPcm, 1, kRate, 8}, MixedPocsagAndFlex(kRate, frames)));
}

// The FLEX pages as the JSON records give them: a frame's phases in turn, A's pages first.
const nlohmann::json kFlexRecords[] = {
    {{"ric", 123456},
     {"protocol", "flex"},
     {"mode", "FLEX 1600/2"},
     {"capcode", "000123456"},
     {"cycle", 4},
     {"frame", 10},
     {"type", "Alphanumeric"},
     {"text", "FLEX ONE\r\nSECOND LINE"},
     {"uncorrectable", false}},
    {{"ric", 555555},
     {"protocol", "flex"},
     {"mode", "FLEX 6400/4"},
     {"capcode", "000555555"},
     {"group", "002029570"},
     {"cycle", 4},
     {"frame", 11},
     {"type", "Alphanumeric"},
     {"text", "ALL UNITS"},
     {"uncorrectable", false}},
    {{"ric", 2101249},
     {"protocol", "flex"},
     {"mode", "FLEX 6400/4"},
     {"capcode", "002101249"},
     {"cycle", 4},
     {"frame", 11},
     {"type", "Numeric"},
     {"text", "0800"},
     {"uncorrectable", false}},
};

std::vector<nlohmann::json> Records(const std::string& out) {
    std::vector<nlohmann::json> records;
    for (const std::string& line : SplitLines(out)) records.push_back(nlohmann::json::parse(line));
    return records;
}

// Each expected field of each record, with what the record has.
void ExpectRecords(const std::vector<nlohmann::json>& records,
                   const std::vector<nlohmann::json>& expected) {
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (const auto& [key, value] : expected[i].items()) {
            EXPECT_EQ(records[i].value(key, nlohmann::json()), value)
                << "record " << i << " " << key;
        }
    }
}

// The view's lines without the reception lines, which hold the clock's reading, and the empty
// lines between pages.
std::vector<std::string> PageLines(const std::string& out) {
    std::vector<std::string> kept;
    for (const std::string& line : SplitLines(out)) {
        // "MM/DD/YY HH:MM:SS FLEX <mode>  <cycle>.<frame>"
        const bool flexReception = line.find(" FLEX ") == 17;
        if (!line.empty() && !line.ends_with(" Bps") && !flexReception) kept.push_back(line);
    }
    return kept;
}

class FlexCliTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteMixedWave(work / "test.wav"); }
    TempDir work;
};

TEST_F(FlexCliTest, EachProtocolGivesItsPagesAsJson) {
    const nlohmann::json pocsag1200 = {
        {"ric", 1200000}, {"baud", 1200}, {"text", "POCSAG AT 1200"}};
    const nlohmann::json pocsag512 = {{"ric", 512000}, {"baud", 512}, {"text", "POCSAG AT 512"}};
    const struct {
        std::vector<std::string> args;
        std::vector<nlohmann::json> expected;
    } cases[] = {
        {{"--protocol", "flex"}, {kFlexRecords[0], kFlexRecords[1], kFlexRecords[2]}},
        {{"--protocol", "auto"},
         {pocsag1200, kFlexRecords[0], kFlexRecords[1], kFlexRecords[2], pocsag512}},
        {{"--enhanced"}, {pocsag1200, pocsag512}},
        {{}, {pocsag512}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        SCOPED_TRACE(args.front());
        const CliResult result = RunCli(args, work.path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::vector<nlohmann::json> records = Records(result.out);
        ExpectRecords(records, c.expected);
        for (const nlohmann::json& record : records) {
            // POCSAG records stay as they were before FLEX: no protocol field.
            EXPECT_EQ(record.contains("protocol"), record.contains("capcode"));
        }
    }
}

TEST_F(FlexCliTest, ViewLinesAndLogShowFlexAndClassicShowsNone) {
    const CliResult flex = RunCli({"--protocol", "flex"}, work.path());
    EXPECT_EQ(flex.status, 0) << flex.err;
    const std::vector<std::string> lines = SplitLines(flex.out);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_TRUE(lines[0].ends_with(" FLEX 1600/2  04.010")) << lines[0];
    EXPECT_TRUE(lines[4].ends_with(" FLEX 6400/4  04.011")) << lines[4];
    EXPECT_EQ(PageLines(flex.out), (std::vector<std::string>{
                                       "Alphanumeric  CAPCODE=000123456",
                                       "Data: FLEX ONE  SECOND LINE",
                                       "Alphanumeric  CAPCODE=000555555  GROUP=002029570",
                                       "Data: ALL UNITS",
                                       "Numeric  CAPCODE=002101249",
                                       "Data: 0800",
                                   }));
    const std::string log = ReadWholeFile(work / "pelorand.log");
    EXPECT_NE(log.find("FLEX 1600/2  04.010  Alphanumeric  CAPCODE=000123456  Data: FLEX ONE  "
                       "SECOND LINE"),
              std::string::npos)
        << log;

    std::filesystem::remove(work / "pelorand.log");
    const CliResult classic = RunCli({}, work.path());
    EXPECT_EQ(classic.status, 0) << classic.err;
    EXPECT_EQ(PageLines(classic.out),
              (std::vector<std::string>{"Alphanummeric  RIC=512000", "Data: POCSAG AT 512"}));
    EXPECT_EQ(classic.out.find("FLEX"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(work / "pelorand.log").find("FLEX"), std::string::npos);
}

// The archive keeps the FLEX fields: its listing gives back the run's very records and lines.
TEST_F(FlexCliTest, ArchiveListsFlexPagesAsTheRunShowedThem) {
    const CliResult run =
        RunCli({"--protocol", "auto", "--json", "--archive", "pages.db"}, work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Records(run.out).size(), 5u);
    const CliResult json = RunCli({"--archive", "pages.db", "--list", "--json"}, work.path());
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, run.out);

    const CliResult view = RunCli({"--protocol", "auto"}, work.path());
    const CliResult listed = RunCli({"--archive", "pages.db", "--list"}, work.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(PageLines(listed.out), PageLines(view.out));
    const CliResult one =
        RunCli({"--archive", "pages.db", "--list", "--json", "--ric", "555555"}, work.path());
    ExpectRecords(Records(one.out), {kFlexRecords[1]});
}

}  // namespace
