// pelorand-cli's raw input on its own: the rate it reports, the blocks it cuts, and the same
// conversion as a WAV file of the same samples.
#include "cli/raw_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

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

// `full` whole blocks, then a last one of `last` samples when there is one.
std::vector<std::size_t> Sizes(std::size_t full, std::size_t last) {
    std::vector<std::size_t> sizes(full, kBlock);
    if (last > 0) sizes.push_back(last);
    return sizes;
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
        // More than one read's worth (64 blocks): the blocks run on across reads.
        {SampleEncoding::SignedPcm16, 22050, 2 * (65 * kBlock + 9) + 1, Sizes(65, 9)},
        {SampleEncoding::UnsignedPcm8, 11025, 128 * kBlock, Sizes(128, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.encoding) << " " << c.rate << " " << c.bytes);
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

// One rule for every source: raw samples and a WAV file of the same samples give the same 8-bit
// bytes and the same full samples (none from 8-bit input, which has nothing finer).
TEST_F(RawInputTest, ConvertsAsAWaveFileOfTheSameSamples) {
    for (const std::uint16_t bits : {8, 16, 24}) {
        SCOPED_TRACE(bits);
        const Bytes samples = Pattern(3 * kBlock * bits / 8);
        const SampleEncoding encoding = bits == 8    ? SampleEncoding::UnsignedPcm8
                                        : bits == 16 ? SampleEncoding::SignedPcm16
                                                     : SampleEncoding::SignedPcm24;
        sink.Clear();
        ASSERT_EQ(Run(samples, {capture::kSampleRate, 1, encoding}), std::nullopt);
        const std::vector<Bytes> raw = sink.blocks;
        const std::vector<std::vector<float>> rawFull = sink.fullBlocks;

        wave::WriteFile(dir / "same.wav", wave::File({.bitsPerSample = bits}, samples));
        sink.Clear();
        WaveFileSource file(
            sink, [] {}, (dir / "same.wav").string());
        ASSERT_EQ(file.ReadWaveFile(), std::nullopt);
        // The file leaves its last block undecoded (it is not more than a block and ten samples);
        // raw input decodes it.
        ASSERT_EQ(raw.size(), 3u);
        ASSERT_EQ(rawFull.size(), 3u);
        EXPECT_EQ(sink.blocks, std::vector<Bytes>(raw.begin(), raw.begin() + 2));
        EXPECT_EQ(sink.fullBlocks,
                  std::vector<std::vector<float>>(rawFull.begin(), rawFull.begin() + 2));
        for (const std::vector<float>& full : rawFull) EXPECT_EQ(full.empty(), bits == 8);

        // None for a sink that does not read them.
        sink.Clear();
        sink.fullSamples = false;
        ASSERT_EQ(Run(samples, {capture::kSampleRate, 1, encoding}), std::nullopt);
        sink.fullSamples = true;
        for (const std::vector<float>& full : sink.fullBlocks) EXPECT_TRUE(full.empty());
    }
}

// A pipe hands over what its writer wrote, in pieces of any size: the blocks and their samples
// are those of a file of the same bytes, each sample the top byte of its 16-bit value.
TEST_F(RawInputTest, APipeFedInOddPiecesGivesTheBlocksOfAFile) {
    const Bytes bytes = Pattern(2 * (70 * kBlock + 13) + 1);
    const SampleFormat format{22050, 1, SampleEncoding::SignedPcm16};
    ASSERT_EQ(Run(bytes, format), std::nullopt);
    const std::vector<Bytes> fromFile = sink.blocks;

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&bytes, fd = ends[1]] {
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 3001);
            const ssize_t wrote = ::write(fd, bytes.data() + at, piece);
            if (wrote <= 0) break;
            at += static_cast<std::size_t>(wrote);
        }
        ::close(fd);
    });
    sink.Clear();
    RawInput input(ends[0], format);
    CliRunContext run{sink, errors, [] {}};
    const auto failure = input.Run(run);
    writer.join();
    ::close(ends[0]);
    ASSERT_EQ(failure, std::nullopt);
    EXPECT_EQ(sink.blocks, fromFile);

    Bytes samples;
    for (const Bytes& block : sink.blocks)
        samples.insert(samples.end(), block.begin(), block.end());
    ASSERT_EQ(samples.size(), bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i], static_cast<std::uint8_t>(bytes[2 * i + 1] ^ 0x80)) << i;
    }
}

}  // namespace
