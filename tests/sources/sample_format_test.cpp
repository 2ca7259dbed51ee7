// The one conversion of every sample format the sources take to unsigned 8-bit samples, and the
// capture path's rate change on top of it: a WAV file and the sound card give the same bytes for
// the same input.
#include "sources/sample_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/capture_format.h"
#include "sources/read_wave_file.h"
#include "sources/sample_converter.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Converts a single one-channel frame: as the calls in this file pass them, the third argument is
// the byte width of one frame and the fourth the number of frames, so here one sample gives one
// output byte.
std::uint8_t ConvertOne(SampleEncoding encoding, const std::vector<std::uint8_t>& sample) {
    std::uint8_t out = 0;
    ConvertFrames(encoding, sample.data(), sample.size(), 1, &out);
    return out;
}

// Lays the float's bit pattern out least significant byte first by shifting, so the bytes are
// little-endian on any host, unlike BytesOf, which copies memory as it lies.
std::vector<std::uint8_t> FloatBytes(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// The same little-endian layout for a double, eight bytes from the lowest up.
std::vector<std::uint8_t> DoubleBytes(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return bytes;
}

TEST(SampleFormat, IntegerAndFloatSamplesKeepTheirTopEightBits) {
    using E = SampleEncoding;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        E encoding;
        std::vector<std::uint8_t> bytes;
        std::uint8_t expected;
    };
    // Worked cases: 16-bit bytes 34 12 are 0x1234, whose top byte 0x12 plus 0x80 gives 0x92;
    // 16-bit -1 keeps top byte -1 and gives 127; a 32-bit top byte of 0xF0 is -16 and gives 0x70.
    // Floats clamp (1.0 and 1e30 give 255, -inf gives 0), NaN gives the midpoint 128, and -1/256
    // lands just below the midpoint at 127.
    const Case cases[] = {
        {E::UnsignedPcm8, {0x00}, 0},
        {E::UnsignedPcm8, {0xC3}, 0xC3},
        {E::SignedPcm16, {0x00, 0x80}, 0},
        {E::SignedPcm16, {0x00, 0x00}, 128},
        {E::SignedPcm16, {0xFF, 0xFF}, 127},
        {E::SignedPcm16, {0xFF, 0x7F}, 255},
        {E::SignedPcm16, {0x34, 0x12}, 0x92},
        {E::SignedPcm24, {0x00, 0x00, 0x80}, 0},
        {E::SignedPcm24, {0xAB, 0xCD, 0x12}, 0x92},
        {E::SignedPcm32, {0xFF, 0xFF, 0xFF, 0x7F}, 255},
        {E::SignedPcm32, {0, 0, 0, 0xF0}, 0x70},
        {E::Float32, FloatBytes(0.0f), 128},
        {E::Float32, FloatBytes(-1.0f), 0},
        {E::Float32, FloatBytes(1.0f), 255},
        {E::Float32, FloatBytes(0.5f), 192},
        {E::Float32, FloatBytes(-1.0f / 256), 127},
        {E::Float32, FloatBytes(1e30f), 255},
        {E::Float32, FloatBytes(-inf), 0},
        {E::Float32, FloatBytes(std::nanf("")), 128},
        {E::Float64, DoubleBytes(-0.5), 64},
        {E::Float64, DoubleBytes(1e300), 255},
        {E::Float64, DoubleBytes(std::nan("")), 128},
        {E::ALaw, {0xD5}, 128},
        {E::ALaw, {0x55}, 127},
        {E::ALaw, {0xAA}, 254},
        {E::ALaw, {0x2A}, 2},
        {E::MuLaw, {0xFF}, 128},
        {E::MuLaw, {0x7F}, 128},
        {E::MuLaw, {0x80}, 253},
        {E::MuLaw, {0x00}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.encoding) << " " << testing::PrintToString(c.bytes));
        // Guards the table itself: each case must hold exactly one sample of its encoding, so a
        // wrong byte count fails here rather than as a wrong value.
        ASSERT_EQ(c.bytes.size(), SampleBytes(c.encoding));
        EXPECT_EQ(ConvertOne(c.encoding, c.bytes), c.expected);
    }
}

// The same samples at their own resolution for the checked receivers: integers scaled so that
// full scale is 1, floats as they are.
TEST(SampleFormat, FullSamplesKeepEveryBitScaledToOne) {
    using E = SampleEncoding;
    struct Case {
        E encoding;
        std::vector<std::uint8_t> bytes;
        float expected;
    };
    // Worked cases: 8-bit 0x81 is one step above the midpoint 0x80, so 1/128; 16-bit bytes A5 00
    // are 165, so 165/32768; floats pass through unclamped, as -1.5 shows, and NaN becomes 0.
    const Case cases[] = {
        {E::UnsignedPcm8, {0x00}, -1.0F},
        {E::UnsignedPcm8, {0x81}, 1.0F / 128},
        {E::SignedPcm16, {0x00, 0x80}, -1.0F},
        {E::SignedPcm16, {0x01, 0x00}, 1.0F / 32768},
        {E::SignedPcm16, {0xFF, 0xFF}, -1.0F / 32768},
        {E::SignedPcm16, {0xA5, 0x00}, 165.0F / 32768},
        {E::SignedPcm24, {0x01, 0x00, 0x00}, 1.0F / 8388608},
        {E::SignedPcm24, {0xFF, 0xFF, 0xFF}, -1.0F / 8388608},
        {E::SignedPcm24, {0x00, 0x00, 0x80}, -1.0F},
        {E::SignedPcm32, {0x00, 0x01, 0x00, 0x00}, 256.0F / 2147483648.0F},
        {E::SignedPcm32, {0x00, 0x00, 0x00, 0x80}, -1.0F},
        {E::Float32, FloatBytes(0.00025F), 0.00025F},
        {E::Float32, FloatBytes(-1.5F), -1.5F},
        {E::Float32, FloatBytes(std::nanf("")), 0.0F},
        {E::Float64, DoubleBytes(-0.0001), -0.0001F},
        {E::Float64, DoubleBytes(std::nan("")), 0.0F},
        {E::ALaw, {0xD5}, 8.0F / 32768},
        {E::MuLaw, {0xFF}, 0.0F},
        {E::MuLaw, {0x80}, 32124.0F / 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.encoding) << " " << testing::PrintToString(c.bytes));
        // Starts at 99 so a call that writes nothing fails the comparison.
        float out = 99;
        ConvertFramesFull(c.encoding, c.bytes.data(), c.bytes.size(), 1, &out);
        EXPECT_FLOAT_EQ(out, c.expected);
        // Finer than the 8-bit samples in every encoding but 8-bit PCM.
        EXPECT_EQ(HasFinerSamples(c.encoding), c.encoding != E::UnsignedPcm8);
    }
    // Of a frame of several channels, the first.
    const std::vector<std::uint8_t> stereo = {0x10, 0x00, 0xFF, 0x7F, 0xF0, 0xFF, 0x00, 0x80};
    std::vector<float> out(2);
    // Two frames of four bytes: the first channels are 0x0010 and 0xFFF0, that is 16 and -16,
    // while the second channels hold the extremes 0x7FFF and 0x8000 that would show if taken.
    ConvertFramesFull(E::SignedPcm16, stereo.data(), 4, 2, out.data());
    EXPECT_EQ(out, (std::vector<float>{16.0F / 32768, -16.0F / 32768}));
}

TEST(SampleFormat, CompandedSamplesComeBackNearTheirLinearValue) {
    // A step of 61 does not divide 65536, so about 1075 values spread across the whole 16-bit
    // range, negative and positive.
    for (int linear = -32768; linear < 32768; linear += 61) {
        SCOPED_TRACE(linear);
        // The plain 8-bit value of the linear sample: its top byte moved up by 128, so -32768
        // gives 0 and -1 gives 127, as the right shift of a negative int rounds down.
        const int expected = (linear >> 8) + 128;
        const std::uint8_t alaw = wave::LinearToALaw(linear);
        const std::uint8_t mulaw = wave::LinearToMuLaw(linear);
        // The coarsest step of either law is 1024 linear steps, 4 of ours.
        EXPECT_NEAR(ConvertOne(SampleEncoding::ALaw, {alaw}), expected, 4);
        EXPECT_NEAR(ConvertOne(SampleEncoding::MuLaw, {mulaw}), expected, 4);
    }
}

TEST(SampleFormat, OnlyTheFirstChannelOfEachFrameIsTaken) {
    // Three channels of 16 bits; channels 2 and 3 hold values that would show.
    const std::vector<std::uint8_t> frames = {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00, 0x00,
                                              0x80, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00};
    std::vector<std::uint8_t> out(3);
    // Frames of 6 bytes, 3 of them; the first channels are 0x8000, 0x0000 and 0x7FFF, giving 0,
    // 128 and 255.
    ConvertFrames(SampleEncoding::SignedPcm16, frames.data(), 6, 3, out.data());
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 128, 255}));
}

// Copies the samples as they lie in memory, in host byte order, unlike FloatBytes.
template <typename Sample>
Bytes BytesOf(const std::vector<Sample>& samples) {
    Bytes bytes(samples.size() * sizeof(Sample));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// The first samples that a WAV file of these frames hands to its sink. The frames are repeated
// until the file holds more than one block.
Bytes FromWaveFile(const wave::Format& format, const Bytes& frames) {
    const TempDir dir;
    const std::filesystem::path path = dir / "frames.wav";
    // Bytes per frame, e.g. 16-bit stereo is 16 / 8 * 2 = 4; the division comes first, so only
    // whole-byte sample widths fit.
    const std::size_t frameBytes = format.bitsPerSample / 8u * format.channels;
    Bytes data;
    while (data.size() < (capture::kBufferSize + 11) * frameBytes) wave::Append(data, frames);
    wave::WriteFile(path, wave::File(format, data));
    RecordingSink sink;
    WaveFileSource source(
        sink, [] {}, path.string());
    // The test expects nullopt from ReadWaveFile; any value it returns instead is printed by the
    // failing comparison.
    EXPECT_EQ(source.ReadWaveFile(), std::nullopt);
    // With no block delivered the result is empty, so the caller's comparison fails instead of
    // this code indexing an empty vector.
    if (sink.blocks.empty()) return {};
    // One output byte per frame: the first block is cut to the number of frames given, e.g. 12
    // bytes of 16-bit stereo are 3 frames and 3 bytes.
    return Bytes(sink.blocks[0].begin(),
                 sink.blocks[0].begin() + static_cast<std::ptrdiff_t>(frames.size() / frameBytes));
}

// What the capture path makes of the same frames recorded at the capture rate.
Bytes FromCapture(SampleEncoding encoding, int channels, const Bytes& frames) {
    // Input and output rates are the same, so no interpolation touches the bytes and only the
    // sample conversion is compared.
    SampleConverter converter(encoding, channels, capture::kSampleRate, capture::kSampleRate);
    const std::size_t count =
        frames.size() / (SampleBytes(encoding) * static_cast<std::size_t>(channels));
    Bytes out(converter.MaxOutput(count));
    out.resize(converter.Convert(frames.data(), count, out));
    return out;
}

// One rule for files and the sound card: the first channel, the top 8 bits, floats scaled from
// -1..1. The same frames give the same bytes whichever way they come in.
TEST(SampleFormat, AWaveFileAndTheCapturePathGiveTheSameBytes) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        SampleEncoding encoding;
        wave::Format format;
        Bytes frames;
        Bytes expected;
    };
    // Worked 16-bit cases: -257 shifts to -2 and gives 126, 255 shifts to 0 and gives 128, -256
    // gives 127; float stereo 0.25 and -0.25 give 128 + 32 = 160 and 128 - 32 = 96.
    const Case cases[] = {
        {"8-bit mono",
         SampleEncoding::UnsignedPcm8,
         {.bitsPerSample = 8},
         {0, 1, 127, 128, 255},
         {0, 1, 127, 128, 255}},
        {"8-bit stereo: the first channel",
         SampleEncoding::UnsignedPcm8,
         {.channels = 2, .bitsPerSample = 8},
         {100, 200, 0, 255, 128, 0},
         {100, 0, 128}},
        {"16-bit mono",
         SampleEncoding::SignedPcm16,
         {.bitsPerSample = 16},
         BytesOf<std::int16_t>({0, 32767, -32768, 256, 255, -1, -256, -257, 0x1234}),
         {128, 255, 0, 129, 128, 127, 127, 126, 0x92}},
        {"16-bit stereo: the first channel",
         SampleEncoding::SignedPcm16,
         {.channels = 2, .bitsPerSample = 16},
         BytesOf<std::int16_t>({-1, 32767, 32767, -32768, 0, -1}),
         {127, 255, 128}},
        {"float mono",
         SampleEncoding::Float32,
         {.formatTag = wave::kFloat, .bitsPerSample = 32},
         BytesOf<float>({0.0f, 0.5f, -1.0f, 1.0f, -1.0f / 256, 0.999f, -inf, std::nanf("")}),
         {128, 192, 0, 255, 127, 255, 0, 128}},
        {"float stereo: the first channel",
         SampleEncoding::Float32,
         {.formatTag = wave::kFloat, .channels = 2, .bitsPerSample = 32},
         BytesOf<float>({0.25f, -1.0f, -0.25f, 1.0f}),
         {160, 96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same expected bytes are checked on both paths, so the file reader and the capture
        // converter must agree case by case.
        EXPECT_EQ(FromWaveFile(c.format, c.frames), c.expected);
        EXPECT_EQ(FromCapture(c.encoding, c.format.channels, c.frames), c.expected);
    }
}

// A WAV file hands its full samples with every block, as exactly as they are in the file, in
// every format finer than 8-bit PCM; 8-bit PCM has none to give.
TEST(SampleFormat, AWaveFileHandsItsFullSamplesWithEveryBlock) {
    struct Case {
        const char* name;
        wave::Format format;
        std::vector<double> levels;  // in 8-bit steps, as the writer takes them
        std::vector<float> expected;
    };
    // A level is in 8-bit steps, so the full sample is the level over 128: 16-bit 1/256 gives
    // 1/32768, 32-bit 64 gives 0.5, 24-bit -1 gives -1/128.
    const Case cases[] = {
        {"8-bit", {.bitsPerSample = 8}, {0, 1, -1}, {}},
        {"16-bit",
         {.bitsPerSample = 16},
         {0, 1.0 / 256, -3.0 / 256},
         {0, 1.0F / 32768, -3.0F / 32768}},
        {"24-bit", {.bitsPerSample = 24}, {1.0 / 65536, -1}, {1.0F / 8388608, -1.0F / 128}},
        {"32-bit", {.bitsPerSample = 32}, {64, -128}, {0.5F, -1.0F}},
        {"float",
         {.formatTag = wave::kFloat, .bitsPerSample = 32},
         {0.01, -0.02},
         {0.01F / 128, -0.02F / 128}},
        {"double", {.formatTag = wave::kFloat, .bitsPerSample = 64}, {0.01}, {0.01F / 128}},
        {"16-bit stereo", {.channels = 2, .bitsPerSample = 16}, {0, 2.0 / 256}, {0, 2.0F / 32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::filesystem::path path = dir / "full.wav";
        std::vector<double> levels;
        // At least three blocks' worth of levels, so the check below covers more than the first
        // block.
        while (levels.size() < 3 * capture::kBufferSize) {
            levels.insert(levels.end(), c.levels.begin(), c.levels.end());
        }
        wave::WriteFile(path, wave::File(c.format, wave::EncodeLevels(c.format, {levels})));
        RecordingSink sink;
        sink.wholeInput = true;
        WaveFileSource source(
            sink, [] {}, path.string());
        ASSERT_EQ(source.ReadWaveFile(), std::nullopt);
        ASSERT_FALSE(sink.blocks.empty());
        // Each block is checked: for 8-bit the full block must stay empty, for the others it must
        // hold exactly one full sample per 8-bit sample.
        for (std::size_t b = 0; b < sink.blocks.size(); ++b) {
            const std::vector<float>& full = sink.fullBlocks[b];
            if (c.expected.empty()) {
                EXPECT_TRUE(full.empty()) << "block " << b;
                continue;
            }
            ASSERT_EQ(full.size(), sink.blocks[b].size()) << "block " << b;
        }
        if (c.expected.empty()) continue;
        // The file begins with the case's levels, so the first full samples of the first block
        // line up with the expected values one for one.
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_FLOAT_EQ(sink.fullBlocks[0][i], c.expected[i]) << "sample " << i;
        }

        // A sink that does not read them (the classic decoder) gets the same 8-bit samples alone.
        RecordingSink classic;
        classic.wholeInput = true;
        classic.fullSamples = false;
        WaveFileSource again(
            classic, [] {}, path.string());
        ASSERT_EQ(again.ReadWaveFile(), std::nullopt);
        // Not reading the full samples must leave the 8-bit blocks unchanged, byte for byte.
        EXPECT_EQ(classic.blocks, sink.blocks);
        for (const std::vector<float>& full : classic.fullBlocks) EXPECT_TRUE(full.empty());
    }
}

// The capture path changes the rate by linear interpolation between converted samples.
TEST(SampleConverter, OtherRatesAreInterpolatedBetweenConvertedSamples) {
    const std::uint8_t ramp[] = {0, 10, 20, 30, 40, 50, 60, 70};
    struct Case {
        const char* name;
        SampleEncoding encoding;
        int channels;
        double inputRate;
        Bytes input;
        Bytes expected;
    };
    // Half the rate gives one output between each pair of inputs: 0, 20, 40 becomes 0, 10, 20, 30,
    // 40, the last input ending the run with no output past it. Between 0 and 5 the midpoint 2.5
    // rounds to 3; stereo at twice the rate keeps every second first-channel value, 10 and 30.
    const Case cases[] = {
        {"twice the rate",
         SampleEncoding::UnsignedPcm8,
         1,
         22050,
         {ramp, ramp + 8},
         {0, 20, 40, 60}},
        {"half the rate",
         SampleEncoding::UnsignedPcm8,
         1,
         5512.5,
         {0, 20, 40},
         {0, 10, 20, 30, 40}},
        {"half the rate, rounded to the nearest",
         SampleEncoding::UnsignedPcm8,
         1,
         5512.5,
         {0, 5},
         {0, 3, 5}},
        // 16-bit -1 and 255 become 127 and 128 first; halfway between them rounds up.
        {"half the rate, 16-bit",
         SampleEncoding::SignedPcm16,
         1,
         5512.5,
         BytesOf<std::int16_t>({-1, 255}),
         {127, 128, 128}},
        {"twice the rate, stereo",
         SampleEncoding::UnsignedPcm8,
         2,
         22050,
         {10, 250, 20, 250, 30, 250, 40, 250},
         {10, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleConverter converter(c.encoding, c.channels, c.inputRate, capture::kSampleRate);
        const std::size_t frames =
            c.input.size() / SampleBytes(c.encoding) / static_cast<std::size_t>(c.channels);
        Bytes output(converter.MaxOutput(frames), 7);
        output.resize(converter.Convert(c.input.data(), frames, output));
        EXPECT_EQ(output, c.expected);
    }
}

TEST(SampleConverter, TimingCarriesAcrossBlocks) {
    // 44100 to 11025 in blocks of 3 frames: every fourth frame, wherever the blocks cut.
    SampleConverter converter(SampleEncoding::UnsignedPcm8, 1, 44100, capture::kSampleRate);
    Bytes input(30);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i);
    Bytes all;
    // Three frames per call at a step of four: the call on frames 9 to 11 gives nothing, so the
    // converter must carry its position between calls for 12 to come out next.
    for (std::size_t at = 0; at < input.size(); at += 3) {
        Bytes output(converter.MaxOutput(3));
        output.resize(converter.Convert(input.data() + at, 3, output));
        all.insert(all.end(), output.begin(), output.end());
    }
    EXPECT_EQ(all, (Bytes{0, 4, 8, 12, 16, 20, 24, 28}));
}

// At full resolution the converter writes the device's samples beside the 8-bit ones,
// interpolated alike, and the 8-bit ones stay what they are without it.
TEST(SampleConverter, FullSamplesSitBesideTheSameEightBitSamples) {
    struct Case {
        const char* name;
        SampleEncoding encoding;
        int channels;
        double inputRate;
        Bytes input;
        std::vector<float> expected;
    };
    // The full samples are interpolated from the full values, not from the 8-bit ones: at half the
    // rate -32768, 0 and 16384 give -1, -0.5, 0, 0.25 and 0.5.
    const Case cases[] = {
        {"same rate, 16-bit",
         SampleEncoding::SignedPcm16,
         1,
         capture::kSampleRate,
         BytesOf<std::int16_t>({-32768, -1, 0, 164, 16384}),
         {-1.0f, -1.0f / 32768, 0.0f, 164.0f / 32768, 0.5f}},
        {"half the rate, 16-bit",
         SampleEncoding::SignedPcm16,
         1,
         5512.5,
         BytesOf<std::int16_t>({-32768, 0, 16384}),
         {-1.0f, -0.5f, 0.0f, 0.25f, 0.5f}},
        {"twice the rate, float stereo",
         SampleEncoding::Float32,
         2,
         22050,
         BytesOf<float>({0.001f, 0.9f, -0.002f, 0.9f, 0.003f, 0.9f, 0.004f, 0.9f}),
         {0.001f, 0.003f}},
        {"same rate, 8-bit",
         SampleEncoding::UnsignedPcm8,
         1,
         capture::kSampleRate,
         Bytes{0, 128, 192},
         {-1.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t frames =
            c.input.size() / SampleBytes(c.encoding) / static_cast<std::size_t>(c.channels);
        // A converter without the full buffer gives the 8-bit output to compare against.
        SampleConverter plain(c.encoding, c.channels, c.inputRate, capture::kSampleRate);
        Bytes classic(plain.MaxOutput(frames), 7);
        classic.resize(plain.Convert(c.input.data(), frames, classic));

        // A second, fresh converter, so both start from the same timing state.
        SampleConverter converter(c.encoding, c.channels, c.inputRate, capture::kSampleRate);
        Bytes output(converter.MaxOutput(frames), 7);
        // The full buffer matches the 8-bit buffer in length, filled with 9.0 so an unwritten slot
        // fails the comparison.
        std::vector<float> full(output.size(), 9.0f);
        output.resize(converter.Convert(c.input.data(), frames, output, full));
        // Trimmed to the count Convert returned for the 8-bit output, the two outputs being
        // parallel.
        full.resize(output.size());
        EXPECT_EQ(output, classic);
        ASSERT_EQ(full.size(), c.expected.size());
        for (std::size_t i = 0; i < full.size(); ++i) {
            EXPECT_NEAR(full[i], c.expected[i], 1e-6) << "sample " << i;
        }
    }
}

}  // namespace
