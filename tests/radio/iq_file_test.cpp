// IQ files: every format read back as the samples written, and each way a file can be wrong
// refused or reported in one sentence naming it.
#include "radio/iq_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>

#include "tests/support/iq_signal.h"
#include "tests/support/temp_dir.h"

namespace {

using Iq = std::complex<float>;

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<Iq> ReadAll(radio::IqFile& file) {
    std::vector<Iq> all;
    std::vector<Iq> chunk(1000);  // smaller than a read, so that reads are joined
    while (const std::size_t got = file.Read(chunk))
        all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    return all;
}

const std::vector<Iq> kSamples = {{0.0f, 0.0f}, {0.5f, -0.5f}, {-0.99f, 0.99f}, {0.25f, 0.125f}};

struct FormatCase {
    const char* name;
    radio::IqFormat format;
    float tolerance;
};

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, ReadsBackWhatWasWritten) {
    const FormatCase& c = GetParam();
    TempDir dir;
    std::vector<Iq> samples;
    for (int i = 0; i < 5000; ++i)
        samples.push_back(kSamples[static_cast<std::size_t>(i) % kSamples.size()]);
    WriteBytes(dir / "iq", iqsignal::Encode(samples, c.name));
    radio::IqFile file;
    ASSERT_EQ(file.Open((dir / "iq").string(), c.format), std::nullopt);
    const std::vector<Iq> read = ReadAll(file);
    ASSERT_EQ(read.size(), samples.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_NEAR(read[i].real(), samples[i].real(), c.tolerance) << i;
        EXPECT_NEAR(read[i].imag(), samples[i].imag(), c.tolerance) << i;
    }
    EXPECT_EQ(file.problem(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Raw, FormatTable,
                         ::testing::Values(FormatCase{"cu8", radio::IqFormat::kCu8, 0.008f},
                                           FormatCase{"cs8", radio::IqFormat::kCs8, 0.008f},
                                           FormatCase{"cs16", radio::IqFormat::kCs16, 0.0001f},
                                           FormatCase{"cf32", radio::IqFormat::kCf32, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IqFile, ReadsATwoChannelWavAndItsRate) {
    TempDir dir;
    const std::string path = (dir / "iq.wav").string();
    for (const int subformat : {SF_FORMAT_PCM_16, SF_FORMAT_FLOAT}) {
        SF_INFO info{};
        info.samplerate = 250000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | subformat;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr);
        std::vector<float> frames;
        for (const Iq sample : kSamples) {
            frames.push_back(sample.real());
            frames.push_back(sample.imag());
        }
        sf_writef_float(out, frames.data(), static_cast<sf_count_t>(kSamples.size()));
        sf_close(out);
        radio::IqFile file;
        ASSERT_EQ(file.Open(path, radio::IqFormat::kWav), std::nullopt);
        EXPECT_EQ(file.sampleRate(), 250000.0);
        const std::vector<Iq> read = ReadAll(file);
        ASSERT_EQ(read.size(), kSamples.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_NEAR(std::abs(read[i] - kSamples[i]), 0.0f, 1e-4f);
    }
}

TEST(IqFile, NonFiniteFloatsBecomeSilence) {
    TempDir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    WriteBytes(
        dir / "iq",
        iqsignal::Encode({{nan, 0.5f}, {std::numeric_limits<float>::infinity(), -0.5f}}, "cf32"));
    radio::IqFile file;
    ASSERT_EQ(file.Open((dir / "iq").string(), radio::IqFormat::kCf32), std::nullopt);
    EXPECT_EQ(ReadAll(file), (std::vector<Iq>{{0.0f, 0.5f}, {0.0f, -0.5f}}));
}

struct BadFileCase {
    const char* name;
    radio::IqFormat format;
    // The file's bytes; empty with `directory` for a directory, absent file when `missing`.
    std::vector<std::uint8_t> bytes;
    bool missing;
    bool directory;
    // Refused at open with this sentence, or else read with this problem at the end.
    const char* openError;
    const char* endProblem;
    std::size_t samples;
};

class BadFileTable : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFileTable, SaysWhatIsWrongInOneSentence) {
    const BadFileCase& c = GetParam();
    TempDir dir;
    const std::string path = (dir / "capture").string();
    if (c.directory) {
        std::filesystem::create_directory(path);
    } else if (!c.missing) {
        WriteBytes(path, c.bytes);
    }
    radio::IqFile file;
    const std::optional<std::string> opened = file.Open(path, c.format);
    if (c.openError != nullptr) {
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened,
                  std::string(c.openError).replace(std::string(c.openError).find("PATH"), 4, path));
        return;
    }
    ASSERT_EQ(opened, std::nullopt);
    EXPECT_EQ(ReadAll(file).size(), c.samples);
    ASSERT_TRUE(file.problem().has_value());
    EXPECT_EQ(*file.problem(),
              std::string(c.endProblem).replace(std::string(c.endProblem).find("PATH"), 4, path));
}

std::vector<std::uint8_t> Bytes(std::size_t count) {
    return std::vector<std::uint8_t>(count, 0x80);
}

std::vector<std::uint8_t> MonoWav() {
    // A mono 8-bit WAV header with two samples.
    std::vector<std::uint8_t> wav = {'R',  'I',  'F', 'F', 38,   0,    0, 0, 'W', 'A', 'V', 'E',
                                     'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                                     0x11, 0x2B, 0,   0,   0x11, 0x2B, 0, 0, 1,   0,   8,   0,
                                     'd',  'a',  't', 'a', 2,    0,    0, 0, 128, 128};
    return wav;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BadFileTable,
    ::testing::Values(
        BadFileCase{"Missing",
                    radio::IqFormat::kCu8,
                    {},
                    true,
                    false,
                    "cannot open the IQ file PATH: No such file or directory",
                    nullptr,
                    0},
        BadFileCase{"Directory",
                    radio::IqFormat::kCu8,
                    {},
                    false,
                    true,
                    "the IQ file PATH is a directory",
                    nullptr,
                    0},
        BadFileCase{"Empty",
                    radio::IqFormat::kCs16,
                    {},
                    false,
                    false,
                    "the IQ file PATH is empty",
                    nullptr,
                    0},
        BadFileCase{"LessThanASample", radio::IqFormat::kCf32, Bytes(7), false, false,
                    "the IQ file PATH holds less than one sample (7 bytes)", nullptr, 0},
        BadFileCase{"OddValueCount", radio::IqFormat::kCs16, Bytes(4 * 100 + 2), false, false,
                    nullptr,
                    "the IQ file PATH holds an odd number of values: its last I has no Q (left "
                    "out); the rest was decoded",
                    100},
        BadFileCase{"CutInAValue", radio::IqFormat::kCf32, Bytes(8 * 50 + 3), false, false, nullptr,
                    "the IQ file PATH ends in the middle of a value (its last 3 bytes were left "
                    "out); the rest was decoded",
                    50},
        BadFileCase{"OddByteOfCu8", radio::IqFormat::kCu8, Bytes(2 * 30000 + 1), false, false,
                    nullptr,
                    "the IQ file PATH holds an odd number of values: its last I has no Q (left "
                    "out); the rest was decoded",
                    30000},
        BadFileCase{"MonoWav", radio::IqFormat::kWav, MonoWav(), false, false,
                    "the IQ file PATH has 1 channel; IQ in a WAV file takes two (I and Q)", nullptr,
                    0},
        BadFileCase{"NotAWav", radio::IqFormat::kWav, Bytes(100), false, false,
                    "the IQ file PATH is not a WAV file that can be read: Format not recognised.",
                    nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IqFormat, NamesAndFileNames) {
    EXPECT_EQ(radio::ParseIqFormat("cs16"), radio::IqFormat::kCs16);
    EXPECT_EQ(radio::ParseIqFormat("s16"), std::nullopt);
    EXPECT_EQ(radio::FormatOfName("/tmp/Capture.WAV"), radio::IqFormat::kWav);
    EXPECT_EQ(radio::FormatOfName("capture.cf32"), radio::IqFormat::kCf32);
    EXPECT_EQ(radio::FormatOfName("capture"), std::nullopt);
}

}  // namespace
