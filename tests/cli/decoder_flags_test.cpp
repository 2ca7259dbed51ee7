// pelorand-cli's --correct, --robust, --baud and --json: parsed into the decoder's options, and run
// as a user runs them on the recordings in tests/data.
#include "cli/decoder_flags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_options.h"

namespace {

ParsedCommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "pelorand-cli");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CliDecoderFlagsTest, FlagsReachTheDecoderOptions) {
    struct Case {
        std::vector<const char*> args;
        bool correct, robust;
        int baud;
        bool json;
    };
    for (const Case& c :
         {Case{{}, false, false, 512, false},
          Case{{"--correct", "--robust", "--baud", "1200"}, true, true, 1200, false},
          Case{{"--baud", "auto", "--json"}, false, false, DecoderOptions::kBaudAuto, true},
          Case{{"--baud", "2400"}, false, false, 2400, false},
          Case{{"--enhanced"}, true, true, DecoderOptions::kBaudAuto, false},
          Case{{"--enhanced", "--baud", "512"}, true, true, 512, false},
          Case{{"--enhanced", "--baud", "auto"}, true, true, DecoderOptions::kBaudAuto, false}}) {
        const ParsedCommandLine parsed = Parse(c.args);
        ASSERT_FALSE(parsed.exitStatus);
        DecoderOptions options;
        ApplyDecoderFlags(parsed.options.settings.decoder, options);
        EXPECT_EQ(options.correct, c.correct);
        EXPECT_EQ(options.robust, c.robust);
        EXPECT_EQ(options.baud, c.baud);
        EXPECT_EQ(parsed.options.settings.decoder.json, c.json);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(Parse({"--baud", "300"}).exitStatus, 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--baud"), std::string::npos);
}

std::string RunCli(const std::string& args) {
    std::string output;
    if (FILE* out = ::popen((std::string(PELORAND_CLI) + " --no-log " + args).c_str(), "r")) {
        char buffer[4096];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, out))
            output.append(buffer, got);
        ::pclose(out);
    }
    return output;
}

class CliRecordingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* folder = std::getenv("PELORAND_SAMPLES");
        ASSERT_TRUE(folder != nullptr && std::filesystem::is_directory(folder))
            << "no recordings folder";
        samples = folder;
    }
    std::string Sample(const char* name) const { return "'" + (samples / name).string() + "'"; }
    std::filesystem::path samples;
};

TEST_F(CliRecordingsTest, JsonGivesOneRecordPerPageAndNoViewLines) {
    const std::string out = RunCli("--json --robust --correct --baud auto " +
                                   Sample("real/pocsag1200_offair_s16_22050.wav"));
    std::istringstream lines(out);
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(lines, line);)
        records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 1u) << out;
    EXPECT_EQ(records[0]["baud"], 1200);
    EXPECT_EQ(records[0]["ric"], 273040);
    EXPECT_EQ(records[0]["function"], 3);
    EXPECT_EQ(records[0]["type"], "Alphanummeric");
    EXPECT_EQ(records[0]["text"], "+++TIME=0008300324+++TIME=0008300324");
    EXPECT_EQ(records[0]["uncorrectable"], false);
    EXPECT_TRUE(records[0]["time"].get<std::string>().ends_with("Z"));
}

TEST_F(CliRecordingsTest, CorrectionAndRatesFromTheCommandLine) {
    const std::string err2 = Sample("gen-ng/p512_err2_u8_11025.wav");
    EXPECT_EQ(RunCli(err2).find("RIC="), std::string::npos);
    EXPECT_NE(RunCli("--correct " + err2).find("Alphanummeric  RIC=22222\nData: Err2 512\n"),
              std::string::npos);
    const std::string out =
        RunCli("--robust --baud 2400 " + Sample("gen-ng/p2400_alpha_s16_22050.wav"));
    EXPECT_NE(out.find(" 2400 Bps\nAlphanummeric  RIC=99999\nData: Hello 2400\n"),
              std::string::npos)
        << out;
}

TEST_F(CliRecordingsTest, EnhancedShowsThePageOfAFileThatEndsRightAfterIt) {
    const std::string file = Sample("bch-reference/pocsag_inv_clean_1200_s16_22050.wav");
    EXPECT_EQ(RunCli(file).find("RIC="), std::string::npos);
    const std::string out = RunCli("--enhanced " + file);
    EXPECT_NE(out.find(" 1200 Bps\nAlphanummeric  RIC=444444\nData: POCSAG_INV_CLEAN\n"),
              std::string::npos)
        << out;
    const std::string json =
        RunCli("--enhanced --json " + Sample("libpocsag/pocsag_512baud_8000hz.wav"));
    EXPECT_NE(json.find(R"("ric":100,"function":1,"type":"Tone only","text":"")"),
              std::string::npos)
        << json;
}

}  // namespace
