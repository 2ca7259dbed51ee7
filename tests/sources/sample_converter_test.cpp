// What the PortAudio layer does to a device that cannot record 8-bit mono at the asked rate.
#include <gtest/gtest.h>

#include <cstring>

#include "sources/sample_converter.h"

namespace {

using Encoding = SampleConverter::Encoding;

// Copies the sample array's bytes as they lie in memory, so the 16-bit and float cases reach the
// converter in the host's own byte order.
std::vector<std::uint8_t> Bytes(const void* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::memcpy(bytes.data(), data, size);
    return bytes;
}

TEST(SampleConverter, EncodingsChannelsAndRates) {
    const std::int16_t s16[] = {0, 32767, -32768, 256};
    const float f32[] = {0.0f, 0.5f, -1.0f, 1.0f};
    const std::uint8_t stereo[] = {100, 200, 0, 255, 128, 128};
    const std::uint8_t ramp[] = {0, 10, 20, 30, 40, 50, 60, 70};
    struct Case {
        const char* name;
        Encoding encoding;
        int channels;
        double inputRate;
        std::vector<std::uint8_t> input;
        std::vector<std::uint8_t> expected;
    };
    // Worked values from the table: 16-bit 256 keeps its top byte 1 and becomes 129; float 0.5
    // becomes 192; the stereo pair 0 and 255 averages to 127.5 and comes out 128.
    const Case cases[] = {
        {"8-bit mono, same rate", Encoding::U8, 1, 11025, {0, 1, 128, 255}, {0, 1, 128, 255}},
        {"16-bit", Encoding::S16, 1, 11025, Bytes(s16, sizeof s16), {128, 255, 0, 129}},
        {"float", Encoding::F32, 1, 11025, Bytes(f32, sizeof f32), {128, 192, 0, 255}},
        {"stereo averaged", Encoding::U8, 2, 11025, {stereo, stereo + 6}, {150, 128, 128}},
        {"twice the rate", Encoding::U8, 1, 22050, {ramp, ramp + 8}, {0, 20, 40, 60}},
        {"half the rate", Encoding::U8, 1, 5512.5, {0, 20, 40}, {0, 10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleConverter converter(c.encoding, c.channels, c.inputRate, 11025);
        // Frames from bytes: the stereo case has 6 bytes at one byte per sample over 2 channels,
        // so 3 frames.
        const std::size_t frames =
            c.input.size() / SampleConverter::BytesPerSample(c.encoding) / static_cast<std::size_t>(c.channels);
        // Filled with 7 so that any byte Convert counts but does not write shows up as a mismatch.
        std::vector<std::uint8_t> output(converter.MaxOutput(frames), 7);
        output.resize(converter.Convert(c.input.data(), frames, output));
        EXPECT_EQ(output, c.expected);
    }
}

TEST(SampleConverter, TimingCarriesAcrossBlocks) {
    // 44100 to 11025 in blocks of 3 frames: every fourth frame, wherever the blocks cut.
    SampleConverter converter(Encoding::U8, 1, 44100, 11025);
    std::vector<std::uint8_t> input(30);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> all;
    // Blocks of 3 at a step of 4 mean some calls give no output at all (frames 9 to 11 hold no
    // multiple of 4), so the position inside a step must survive between calls.
    for (std::size_t at = 0; at < input.size(); at += 3) {
        std::vector<std::uint8_t> output(converter.MaxOutput(3));
        output.resize(converter.Convert(input.data() + at, 3, output));
        all.insert(all.end(), output.begin(), output.end());
    }
    EXPECT_EQ(all, (std::vector<std::uint8_t>{0, 4, 8, 12, 16, 20, 24, 28}));
}

}  // namespace
