// The 512 bit/s recordings of tests/data/recordings through pelorand-cli, each to the exact log
// lines of the pages it carries. Transmissions in either polarity decode alike.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "tests/cli/cli_runner.h"

namespace {

struct Sample {
    const char* file;
    std::vector<std::string> pages;  // log lines without their CR LF
};

// Names the recording in test listings instead of the parameter's bytes.
void PrintTo(const Sample& sample, std::ostream* out) {
    *out << sample.file;
}

const std::string kOffAir = "Alphanummeric  RIC=273040  Data: 512 B SIDE ZZZZZZ";
const std::string kAlpha = "Alphanummeric  RIC=1234567  Data: Test 512 alpha";
const std::vector<std::string> kLibPocsag = {
    "Nummeric  RIC=1234  Data: 5551234   ",
    "Alphanummeric  RIC=56789  Data: Hello from libpocsag!*"};

class SamplesFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* samples = std::getenv("PELORAND_SAMPLES");
        ASSERT_TRUE(samples != nullptr && std::filesystem::is_directory(samples))
            << "the recordings are not here: PELORAND_SAMPLES names no folder";
        dir = samples;
    }

    std::vector<std::string> LogOf(const std::string& file) {
        const CliResult result = RunCli({(dir / file).string()}, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        return SplitLines(ReadWholeFile(work / "pelorand.log"), "\r\n");
    }

    std::filesystem::path dir;
    TempDir work;
};

class SamplesTest : public SamplesFixture, public ::testing::WithParamInterface<Sample> {};

TEST_P(SamplesTest, DecodesToItsPages) {
    const Sample& sample = GetParam();
    const std::filesystem::path path = dir / sample.file;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(LogOf(sample.file), sample.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, SamplesTest,
    ::testing::Values(
        Sample{"real/pocsag512_offair_u8_11025.wav", {kOffAir}},
        Sample{"real/pocsag512_offair_s16_22050.wav", {kOffAir}},
        Sample{"real/pocsag512_offair.flac", {kOffAir}},
        Sample{"gen-ng/p512_alpha_u8_11025.wav", {kAlpha}},
        Sample{"gen-ng/p512_alpha_u8_22050.wav", {kAlpha}},
        Sample{"gen-ng/p512_num_u8_11025.wav", {"Nummeric  RIC=11111  Data: 0123456789 -U  "}},
        Sample{"gen-ng/p512_inv_u8_11025.wav", {"Alphanummeric  RIC=44444  Data: Inv 512"}},
        Sample{"libpocsag/pocsag_512baud_8000hz.wav", kLibPocsag},
        Sample{"libpocsag/pocsag_512baud_16000hz.wav", kLibPocsag},
        Sample{"libpocsag/pocsag_512baud_48000hz.wav", kLibPocsag}),
    [](const testing::TestParamInfo<Sample>& info) {
        std::string name = std::filesystem::path(info.param.file).stem().string();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// Two bit errors in every codeword: without correction nothing may come out but the true page.
TEST_F(SamplesFixture, TwoBitErrorsPerCodewordGiveNoWrongPage) {
    const std::string file = "gen-ng/p512_err2_u8_11025.wav";
    ASSERT_TRUE(std::filesystem::exists(dir / file));
    const std::vector<std::string> log = LogOf(file);
    EXPECT_LE(log.size(), 1u);
    for (const std::string& line : log) EXPECT_EQ(line, "Alphanummeric  RIC=22222  Data: Err2 512");
}

}  // namespace
