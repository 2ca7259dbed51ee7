// The 16-bit to 8-bit conversion: every path (portable, SSE2, AVX2 where the processor has it, and
// the one ConvertFrames picks) gives the top byte of every sample value, for every length and
// alignment, including the tails shorter than a vector.
#include "sources/top_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sources/sample_format.h"

namespace {

using Path = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*);

struct NamedPath {
    const char* name;
    Path path;
};

std::vector<NamedPath> Paths() {
    std::vector<NamedPath> paths = {
        {"portable", top_bytes::Portable},
        {"sse2", top_bytes::Sse2},
        {"dispatch", TopBytesOf16},
        {"ConvertFrames", [](const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
             ConvertFrames(SampleEncoding::SignedPcm16, in, 2, count, out);
         }}};
    if (top_bytes::HasAvx2()) paths.push_back({"avx2", top_bytes::Avx2});
    return paths;
}

TEST(TopBytes, EverySampleValueKeepsItsTopByte) {
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> expected;
    for (int value = -32768; value <= 32767; ++value) {
        const auto bits = static_cast<std::uint16_t>(value);
        samples.push_back(static_cast<std::uint8_t>(bits));
        samples.push_back(static_cast<std::uint8_t>(bits >> 8));
        // -32768 is 0, -1 is 127, 0 is 128, 32767 is 255.
        expected.push_back(static_cast<std::uint8_t>((value >> 8) + 128));
    }
    for (const NamedPath& p : Paths()) {
        SCOPED_TRACE(p.name);
        std::vector<std::uint8_t> out(expected.size());
        p.path(samples.data(), expected.size(), out.data());
        EXPECT_EQ(out, expected);
    }
}

TEST(TopBytes, EveryLengthAndAlignmentWritesExactlyItsSamples) {
    std::mt19937 random(16);
    std::vector<std::uint8_t> samples(2 * 200 + 3);
    for (std::uint8_t& byte : samples) byte = static_cast<std::uint8_t>(random());
    for (const NamedPath& p : Paths()) {
        for (std::size_t offset : {0u, 1u, 3u}) {
            for (std::size_t count = 0; count <= 130; ++count) {
                SCOPED_TRACE(testing::Message()
                             << p.name << " offset " << offset << " count " << count);
                std::vector<std::uint8_t> expected(count + 2, 0xA5);
                top_bytes::Portable(samples.data() + offset, count, expected.data() + 1);
                std::vector<std::uint8_t> out(count + 2, 0xA5);
                p.path(samples.data() + offset, count, out.data() + 1);
                // Nothing before or after the samples is touched.
                ASSERT_EQ(out, expected);
            }
        }
    }
}

}  // namespace
