// Conversion of every sample format the sources take to unsigned 8-bit samples.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "sources/sample_format.h"
#include "tests/support/wave_writer.h"

namespace {

std::uint8_t ConvertOne(SampleEncoding encoding, const std::vector<std::uint8_t>& sample) {
    std::uint8_t out = 0;
    ConvertFrames(encoding, sample.data(), sample.size(), 1, &out);
    return out;
}

std::vector<std::uint8_t> FloatBytes(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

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
    const Case cases[] = {
        {E::UnsignedPcm8, {0x00}, 0},       {E::UnsignedPcm8, {0xC3}, 0xC3},
        {E::SignedPcm16, {0x00, 0x80}, 0},  {E::SignedPcm16, {0x00, 0x00}, 128},
        {E::SignedPcm16, {0xFF, 0xFF}, 127}, {E::SignedPcm16, {0xFF, 0x7F}, 255},
        {E::SignedPcm16, {0x34, 0x12}, 0x92},
        {E::SignedPcm24, {0x00, 0x00, 0x80}, 0}, {E::SignedPcm24, {0xAB, 0xCD, 0x12}, 0x92},
        {E::SignedPcm32, {0xFF, 0xFF, 0xFF, 0x7F}, 255}, {E::SignedPcm32, {0, 0, 0, 0xF0}, 0x70},
        {E::Float32, FloatBytes(0.0f), 128},  {E::Float32, FloatBytes(-1.0f), 0},
        {E::Float32, FloatBytes(1.0f), 255},  {E::Float32, FloatBytes(0.5f), 192},
        {E::Float32, FloatBytes(-1.0f / 256), 127},
        {E::Float32, FloatBytes(1e30f), 255}, {E::Float32, FloatBytes(-inf), 0},
        {E::Float32, FloatBytes(std::nanf("")), 128},
        {E::Float64, DoubleBytes(-0.5), 64},  {E::Float64, DoubleBytes(1e300), 255},
        {E::Float64, DoubleBytes(std::nan("")), 128},
        {E::ALaw, {0xD5}, 128},  {E::ALaw, {0x55}, 127},  {E::ALaw, {0xAA}, 254},  {E::ALaw, {0x2A}, 2},
        {E::MuLaw, {0xFF}, 128}, {E::MuLaw, {0x7F}, 128}, {E::MuLaw, {0x80}, 253}, {E::MuLaw, {0x00}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.encoding) << " " << testing::PrintToString(c.bytes));
        ASSERT_EQ(c.bytes.size(), SampleBytes(c.encoding));
        EXPECT_EQ(ConvertOne(c.encoding, c.bytes), c.expected);
    }
}

TEST(SampleFormat, CompandedSamplesComeBackNearTheirLinearValue) {
    for (int linear = -32768; linear < 32768; linear += 61) {
        SCOPED_TRACE(linear);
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
    const std::vector<std::uint8_t> frames = {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0x7F,
                                              0x00, 0x00, 0x00, 0x80, 0x00, 0x80,
                                              0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00};
    std::vector<std::uint8_t> out(3);
    ConvertFrames(SampleEncoding::SignedPcm16, frames.data(), 6, 3, out.data());
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 128, 255}));
}

}  // namespace
