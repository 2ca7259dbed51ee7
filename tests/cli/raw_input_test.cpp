// pelorand-cli's raw input on its own: the rate it reports, the blocks it cuts, and the same
// conversion as a WAV file of the same samples.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "cli/raw_input.h"
#include "common/capture_format.h"
#include "sources/read_wave_file.h"
#include "tests/support/recording_errors.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_writer.h"

namespace {

using wave::Bytes;

constexpr auto kBlock = static_cast<std::size_t>(capture::kBufferSize);

// Bytes that differ from sample to sample, so that a sample from the wrong place shows.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

class RawInputTest : public ::testing::Test {
protected:
    // Runs raw input over a file holding `bytes`, as standard input would hand them over.
    std::optional<std::string> Run(const Bytes& bytes, SampleFormat format) {
        wave::WriteFile(dir / "raw", bytes);
        const int fd = ::open((dir / "raw").c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        RawInput input(fd, format);
        CliRunContext run{sink, errors, [] {}};
        const auto failure = input.Run(run);
        ::close(fd);
        return failure;
    }

    TempDir dir;
    RecordingSink sink;
    RecordingErrors errors;
};

TEST_F(RawInputTest, ReportsItsRateThenFullBlocksAndALastShorterOne) {
    struct Case {
        SampleEncoding encoding;
        std::int32_t rate;
        std::size_t bytes;
        std::vector<std::size_t> blockSizes;
    };
    const Case cases[] = {
        {SampleEncoding::UnsignedPcm8, 11025, 2 * kBlock + 5, {kBlock, kBlock, 5}},
        {SampleEncoding::UnsignedPcm8, 8000, kBlock, {kBlock}},
        {SampleEncoding::UnsignedPcm8, 8000, 0, {}},
        // A last odd byte of 16-bit input is half a sample and is dropped.
        {SampleEncoding::SignedPcm16, 22050, 2 * kBlock + 7, {kBlock, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.encoding) << " " << c.rate << " " << c.bytes);
        sink.Clear();
        ASSERT_EQ(Run(Pattern(c.bytes), {c.rate, 1, c.encoding}), std::nullopt);
        EXPECT_EQ(sink.rates, std::vector<std::int32_t>{c.rate});
        EXPECT_EQ(sink.order, "r" + std::string(c.blockSizes.size(), 'b'));
        std::vector<std::size_t> sizes;
        for (const Bytes& block : sink.blocks) sizes.push_back(block.size());
        EXPECT_EQ(sizes, c.blockSizes);
    }
    EXPECT_TRUE(errors.Texts().empty());
}

// One rule for every source: raw samples and a WAV file of the same samples give the same bytes.
TEST_F(RawInputTest, ConvertsAsAWaveFileOfTheSameSamples) {
    for (const std::uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const Bytes samples = Pattern(3 * kBlock * bits / 8);
        const SampleEncoding encoding = bits == 8 ? SampleEncoding::UnsignedPcm8 : SampleEncoding::SignedPcm16;
        sink.Clear();
        ASSERT_EQ(Run(samples, {capture::kSampleRate, 1, encoding}), std::nullopt);
        const std::vector<Bytes> raw = sink.blocks;

        wave::WriteFile(dir / "same.wav", wave::File({.bitsPerSample = bits}, samples));
        sink.Clear();
        WaveFileSource file(sink, [] {}, (dir / "same.wav").string());
        ASSERT_EQ(file.ReadWaveFile(), std::nullopt);
        // The file leaves its last block undecoded (it is not more than a block and ten samples);
        // raw input decodes it.
        ASSERT_EQ(raw.size(), 3u);
        EXPECT_EQ(sink.blocks, std::vector<Bytes>(raw.begin(), raw.begin() + 2));
    }
}

}  // namespace
