// pelorand-cli on audio files other than WAV: a FLAC recording decodes to its page, and a FLAC
// file broken part-way keeps what was decoded before the break and says why in one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/cli/cli_runner.h"

namespace {

const std::string kOffAir = "Alphanummeric  RIC=273040  Data: 512 B SIDE ZZZZZZ";

std::filesystem::path Flac() {
    const char* folder = std::getenv("PELORAND_SAMPLES");
    return std::filesystem::path(folder != nullptr ? folder : "") / "real/pocsag512_offair.flac";
}

TEST(SoundFileCli, BrokenFlacKeepsThePagesBeforeTheBreakAndSaysWhyInOneLine) {
    TempDir work;
    std::ifstream in(Flac(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << Flac();
    // The page ends at about four fifths of the recording.
    std::ofstream(work / "cut.flac", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size() * 17 / 20));
    std::ofstream(work / "head.flac", std::ios::binary).write(bytes.data(), 100);

    const struct {
        const char* file;
        std::vector<std::string> log;
    } cases[] = {{"cut.flac", {kOffAir}}, {"head.flac", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove(work / "pelorand.log");
        const CliResult result = RunCli({c.file}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.starts_with("pelorand-cli: " + std::string(c.file) + ": "))
            << result.err;
        EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
        EXPECT_EQ(SplitLines(ReadWholeFile(work / "pelorand.log"), "\r\n"), c.log);
        // A file whose samples cannot be reached at all makes no log.
        EXPECT_EQ(std::filesystem::exists(work / "pelorand.log"), !c.log.empty());
        EXPECT_EQ(result.out.find("RIC=273040") != std::string::npos, !c.log.empty()) << result.out;
    }
}

TEST(SoundFileCli, FlacPagesAsJson) {
    TempDir work;
    const CliResult result = RunCli({"--json", "--no-log", Flac().string()}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("\"ric\":273040,\"function\":3,\"type\":\"Alphanummeric\",\"text\":"
                              "\"512 B SIDE ZZZZZZ\""),
              std::string::npos)
        << result.out;
}

}  // namespace
