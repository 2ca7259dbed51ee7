// pelorand-cli on audio files other than WAV: a FLAC recording decodes to its page, and a FLAC
// file broken part-way keeps what was decoded before the break and says why in one line.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_runner.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/wave_writer.h"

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

// 40 pages, each its own transmission, as 8-bit samples at 11025 Hz.
constexpr std::size_t kPages = 40;
wave::Bytes FortyPages() {
    wave::Bytes samples;
    for (std::size_t i = 0; i < kPages; ++i) {
        const pocsag::Page page{.ric = 1000 + static_cast<std::uint32_t>(i),
                                .text = "page " + std::to_string(i)};
        wave::Append(samples, pocsag::TransmitU8({page}, {.tailSamples = 2000}));
    }
    return samples;
}

// The samples as FLAC, written by libsndfile.
void WriteFlac(const std::filesystem::path& path, const wave::Bytes& samples) {
    SF_INFO info{};
    info.samplerate = 11025;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<short> values;
    for (const std::uint8_t sample : samples)
        values.push_back(static_cast<short>((sample - 128) * 256));
    EXPECT_EQ(sf_writef_short(file, values.data(), static_cast<sf_count_t>(values.size())),
              static_cast<sf_count_t>(values.size()));
    sf_close(file);
}

std::vector<char> Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(SoundFileCli, CutOrDamagedFilesDecodeWhatIsThereAndSaySoAtTheEnd) {
    TempDir work;
    const wave::Bytes samples = FortyPages();
    wave::WriteFile(work / "whole.wav", wave::File({}, samples));
    std::vector<char> wav = Contents(work / "whole.wav");
    wav.resize(wav.size() / 2);
    Write(work / "cut.wav", wav);
    WriteFlac(work / "whole.flac", samples);
    std::vector<char> flac = Contents(work / "whole.flac");
    std::vector<char> flipped = flac;
    flipped[flipped.size() / 2] ^= 0x40;
    Write(work / "flipped.flac", flipped);
    flac.resize(flac.size() / 2);
    Write(work / "cut.flac", flac);

    const struct {
        const char* file;
        int status;
        std::string err;
        std::size_t fewest;  // pages
        std::size_t most;
    } cases[] = {
        {"whole.wav", 0, "", kPages, kPages},
        {"whole.flac", 0, "", kPages, kPages},
        {"cut.wav", 1, "cut short (", kPages / 2 - 1, kPages / 2},
        {"cut.flac", 1, "cut short (", kPages / 2 - 2, kPages / 2 + 1},
        {"flipped.flac", 1, "damaged in 1 place (", kPages - 2, kPages - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CliResult result = RunCli({"--json", c.file}, work.path());
        EXPECT_EQ(result.status, c.status) << result.err;
        const std::vector<std::string> records = SplitLines(result.out);
        EXPECT_GE(records.size(), c.fewest);
        EXPECT_LE(records.size(), c.most);
        // The log has every page decoded.
        EXPECT_EQ(SplitLines(ReadWholeFile(work / "pelorand.log"), "\r\n").size(), records.size());
        if (c.err.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_TRUE(
                result.err.starts_with("pelorand-cli: " + std::string(c.file) + ": " + c.err))
                << result.err;
            EXPECT_TRUE(
                result.err.ends_with(" less than its header gives); the rest was decoded\n") ||
                result.err.ends_with(" could not be read); the rest was decoded\n"))
                << result.err;
            EXPECT_EQ(SplitLines(result.err).size(), 1u);
        }
    }
}

// Each JSON record's RIC, text and position.
std::vector<std::string> Pages(const std::string& out) {
    std::vector<std::string> pages;
    for (const std::string& line : SplitLines(out)) {
        const auto record = nlohmann::json::parse(line);
        pages.push_back(std::to_string(record["ric"].get<int>()) + " " +
                        record["text"].get<std::string>() + " " +
                        std::to_string(record["position"].get<double>()));
    }
    return pages;
}

TEST(SoundFileCli, PipedFilesDecodeAsTheFilesDo) {
    TempDir work;
    const wave::Bytes samples = FortyPages();
    wave::WriteFile(work / "whole.wav", wave::File({}, samples));
    WriteFlac(work / "whole.flac", samples);
    std::vector<char> wav = Contents(work / "whole.wav");
    wav.resize(wav.size() / 2);
    Write(work / "cut.wav", wav);
    // A WAV that says nothing of its length, as a recorder writing to a pipe makes it.
    wave::WriteFile(work / "endless.wav", [&] {
        wave::Bytes bytes = wave::RiffHeader(0xFFFFFFFF);
        wave::Append(bytes, wave::Chunk("fmt ", wave::FmtBody({})));
        wave::Append(bytes, wave::Chunk("data", samples, 0xFFFFFFFF));
        return bytes;
    }());
    Write(work / "noise.bin", std::vector<char>(5000, 'x'));

    const struct {
        const char* file;
        int status;
        std::size_t pages;
        std::string err;
    } cases[] = {
        {"whole.wav", 0, kPages, ""},
        {"endless.wav", 0, kPages, ""},
        {"whole.flac", 0, kPages, ""},
        {"cut.wav", 1, kPages / 2, "pelorand-cli: /dev/stdin: cut short ("},
        {"noise.bin", 1, 0, "pelorand-cli: /dev/stdin: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CliResult file = RunCli({"--json", "--no-log", c.file}, work.path());
        const CliResult piped =
            RunCli({"--json", "--no-log", "/dev/stdin"}, work.path(), work / c.file);
        EXPECT_EQ(piped.status, c.status) << piped.err;
        EXPECT_TRUE(piped.err.starts_with(c.err)) << piped.err;
        EXPECT_EQ(SplitLines(piped.err).size(), c.err.empty() ? 0u : 1u) << piped.err;
        EXPECT_EQ(file.status, c.status) << file.err;
        // The same pages at the same positions; the source and reception time aside.
        EXPECT_EQ(Pages(piped.out), Pages(file.out));
        EXPECT_GE(SplitLines(piped.out).size(), c.pages > 0 ? c.pages - 1 : 0);
        EXPECT_LE(SplitLines(piped.out).size(), c.pages);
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
