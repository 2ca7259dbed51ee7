// pelorand-cli's dedupe, run as a user runs it, on a recording made by our encoder: one page sent
// at 1200 bit/s with a tone-only page to the same RIC, then sent again twice at 512 bit/s, each
// copy more than 10 s after the last (nearer, two chains' copies are one transmission, which the
// once-per-page stage before dedupe passes on once). The checked decoders show the page once and,
// with --json, add a repeat record per later copy; --dedupe 0 shows every copy; the classic
// decoder's output is never filtered.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_runner.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/wave_writer.h"

namespace {

constexpr double kSampleRate = 22050;

std::vector<double> Transmission(const std::vector<pocsag::Page>& pages, double bitRate,
                                 int leadSamples) {
    return pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(pages)),
                                {.sampleRate = kSampleRate,
                                 .bitRate = bitRate,
                                 .amplitude = 80,
                                 .noiseSigma = 4,
                                 .seed = 5,
                                 .leadSamples = leadSamples,
                                 .tailSamples = 4000});
}

class DedupeCliTest : public testing::Test {
  protected:
    void SetUp() override {
        const pocsag::Page fire{
            .ric = 1234567, .coding = pocsag::Coding::Alphanumeric, .text = "FIRE MAIN ST 12"};
        const pocsag::Page tone{
            .ric = 1234567, .coding = pocsag::Coding::ToneOnly, .text = "", .function = -1};
        std::vector<double> levels = Transmission({fire, tone}, 1200, 4000);
        for (int copy = 0; copy < 2; ++copy) {
            const std::vector<double> again =
                Transmission({fire}, 512, static_cast<int>(11 * kSampleRate));
            levels.insert(levels.end(), again.begin(), again.end());
        }
        wave::Format format;
        format.sampleRate = static_cast<std::uint32_t>(kSampleRate);
        wave::WriteFile(work / "repeats.wav",
                        wave::File(format, wave::EncodeLevels(format, {levels})));
    }

    std::vector<std::string> Records(std::vector<std::string> flags) {
        flags.insert(flags.end(), {"--json", "--no-log", "repeats.wav"});
        const CliResult run = RunCli(flags, work.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> records;
        for (const std::string& line : SplitLines(run.out)) {
            const auto record = nlohmann::json::parse(line);
            std::string text = record["type"].get<std::string>() + " \"" +
                               record["text"].get<std::string>() + "\" " +
                               std::to_string(record["baud"].get<int>());
            if (record.contains("repeat"))
                text = "repeat " + std::to_string(record["repeat"].get<int>()) + " " + text;
            records.push_back(text);
        }
        return records;
    }

    TempDir work;
};

TEST_F(DedupeCliTest, CheckedDecodersShowAPageOnceAndReportItsRepeats) {
    const std::vector<std::string> once = {
        "Alphanummeric \"FIRE MAIN ST 12\" 1200",
        "Tone only \"\" 1200",
        "repeat 1 Alphanummeric \"FIRE MAIN ST 12\" 512",
        "repeat 2 Alphanummeric \"FIRE MAIN ST 12\" 512",
    };
    EXPECT_EQ(Records({"--enhanced"}), once);
    EXPECT_EQ(Records({"--enhanced", "--dedupe", "60"}), once);
    EXPECT_EQ(Records({"--enhanced", "--dedupe", "0"}),
              (std::vector<std::string>{
                  "Alphanummeric \"FIRE MAIN ST 12\" 1200",
                  "Tone only \"\" 1200",
                  "Alphanummeric \"FIRE MAIN ST 12\" 512",
                  "Alphanummeric \"FIRE MAIN ST 12\" 512",
              }));
    // The view and the log show the page once.
    const CliResult run = RunCli({"--enhanced", "repeats.wav"}, work.path());
    EXPECT_EQ(run.status, 0);
    const std::string log = ReadWholeFile(work / "pelorand.log");
    EXPECT_EQ(SplitLines(log, "\r\n").size(), 2u) << log;
}

TEST_F(DedupeCliTest, TheClassicDecodersOutputIsNeverFiltered) {
    const std::vector<std::string> every = {
        "Alphanummeric \"FIRE MAIN ST 12\" 512",
        "Alphanummeric \"FIRE MAIN ST 12\" 512",
    };
    EXPECT_EQ(Records({}), every);
    EXPECT_EQ(Records({"--dedupe", "60"}), every);
}

TEST_F(DedupeCliTest, AWindowThatIsNoNumberOfSecondsIsWrongUsage) {
    for (const char* window : {"-1", "x", "86401"}) {
        const CliResult run =
            RunCli({"--enhanced", "--dedupe", window, "repeats.wav"}, work.path());
        EXPECT_EQ(run.status, 2) << window;
        EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
    }
}

// The archive keeps the page once with its repeats, its alias and its rule, and the listing shows
// them: in the JSON records as the run's repeat records say them, in the view's form on a line
// after the page's own.
TEST_F(DedupeCliTest, TheArchiveKeepsThePageOnceWithWhatTheStagesAdded) {
    {
        std::ofstream(work / "rules.json") << R"({"rules":[{"name":"Fire","match":{"text":"fire"},)"
                                              R"("actions":{"highlight":"#ff8080"}}]})";
        std::ofstream(work / "aliases.csv") << "ric,alias\n1234567,Station 3\n";
    }
    const CliResult run = RunCli({"--enhanced", "--no-log", "--archive", "pages.db", "--rules",
                                  "rules.json", "--aliases", "aliases.csv", "repeats.wav"},
                                 work.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const CliResult json = RunCli({"--archive", "pages.db", "--list", "--json"}, work.path());
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> lines = SplitLines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    const auto fire = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(fire["text"], "FIRE MAIN ST 12");
    EXPECT_EQ(fire["repeat"], 2);
    EXPECT_EQ(fire["channels"], nlohmann::json::array({0}));
    EXPECT_EQ(fire["alias"], "Station 3");
    EXPECT_EQ(fire["alert"], nlohmann::json::array({"Fire"}));
    const auto tone = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(tone["type"], "Tone only");
    EXPECT_FALSE(tone.contains("repeat"));
    EXPECT_FALSE(tone.contains("alert"));
    EXPECT_EQ(tone["alias"], "Station 3");

    const CliResult view = RunCli({"--archive", "pages.db", "--list"}, work.path());
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_NE(view.out.find("  [alias Station 3; alert Fire (#ff8080); repeated 2 time(s), on "
                            "audio]\n"),
              std::string::npos)
        << view.out;
    EXPECT_NE(view.out.find("  [alias Station 3]\n"), std::string::npos) << view.out;
}

}  // namespace
