// The FLEX receiver against damage: wrong bits in codewords (mended up to two, refused at three),
// a frame whose Sync 1 is damaged, noise, and input that holds no FLEX at all.
#include <gtest/gtest.h>

#include <random>

#include "tests/flex/flex_run.h"
#include "tests/support/flex_encoder.h"
#include "tests/support/pocsag_encoder.h"

namespace {

using flex::Kind;
using flex::Mode;

const std::vector<Mode> kModes = {Mode::k1600x2, Mode::k3200x2, Mode::k3200x4, Mode::k6400x4};

// Wrong bits at spread positions of a codeword (the parity bit among them for three).
std::uint32_t Errors(int count, int seed) {
    const std::array<int, 3> at{3 + seed % 7, 17 + seed % 5, 0};
    std::uint32_t mask = 0;
    for (int i = 0; i < count; ++i) mask |= 1u << at[static_cast<std::size_t>(i)];
    return mask;
}

std::vector<float> Render(const flex::Frame& frame, const std::vector<flex::PhaseWords>& phases,
                          const flex::RenderOptions& options = {}) {
    flex::Symbols symbols;
    flex::AppendFrameSymbols(symbols, frame, phases);
    return flex::RenderFloat(symbols, options);
}

TEST(FlexErrors, OneAndTwoWrongBitsInEveryWordAreMendedThreeAreRefused) {
    for (Mode mode : kModes) {
        const int last = flex::Phases(mode) - 1;
        flex::Frame frame{mode, 2, 9, {}};
        frame.pages.push_back({4321, Kind::Alphanumeric, "EVERY WORD HIT", last});
        frame.pages.push_back({2101249, Kind::Numeric, "911", last});
        const auto clean = flex::FramePhases(frame);
        // Words in use: the block information word, 3 addresses, 3 vectors, 6 + 1 message words.
        const int used = 1 + 3 + 3 + 7;
        for (int errors = 1; errors <= 2; ++errors) {
            SCOPED_TRACE(std::to_string(errors) + " in every word");
            auto phases = clean;
            for (int w = 0; w < used; ++w)
                phases[static_cast<std::size_t>(last)][static_cast<std::size_t>(w)] ^=
                    Errors(errors, w);
            const auto pages = DecodeFlex(Render(frame, phases), 48000);
            ASSERT_EQ(pages.size(), 2u);
            EXPECT_EQ(pages[0].text, "EVERY WORD HIT");
            EXPECT_EQ(pages[1].text, "911");
            EXPECT_EQ(pages[1].capcode, 2101249);
            for (const FlexPage& page : pages) EXPECT_FALSE(page.damaged);
            EXPECT_EQ(pages[0].corrected, errors * (1 + 1 + 6));
        }
        // Three wrong bits: in the short address, the page is not opened; in a message word, it
        // is shown damaged; in the long address's second word, not opened either.
        struct Three {
            int word;
            std::vector<std::int64_t> capcodes;
            std::vector<bool> damaged;
        };
        for (const Three& t : {Three{1, {2101249}, {false}}, Three{3, {4321}, {false}},
                               Three{8, {4321, 2101249}, {true, false}}}) {
            SCOPED_TRACE("three wrong bits in word " + std::to_string(t.word));
            auto phases = clean;
            phases[static_cast<std::size_t>(last)][static_cast<std::size_t>(t.word)] ^=
                Errors(3, 1);
            const auto pages = DecodeFlex(Render(frame, phases), 48000);
            ASSERT_EQ(pages.size(), t.capcodes.size());
            for (std::size_t i = 0; i < pages.size(); ++i) {
                EXPECT_EQ(pages[i].capcode, t.capcodes[i]);
                EXPECT_EQ(pages[i].damaged, t.damaged[i]);
            }
        }
    }
}

TEST(FlexErrors, AFrameWithADamagedSyncIsTakenWhereTheTimingPutsIt) {
    for (Mode mode : kModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::vector<flex::Frame> frames;
        for (int f = 0; f < 3; ++f) {
            frames.push_back({mode, 0, f, {}});
            frames.back().pages.push_back({700 + f, Kind::Alphanumeric, "F" + std::to_string(f)});
        }
        flex::Symbols symbols;
        for (const flex::Frame& frame : frames) flex::AppendFrame(symbols, frame);
        // The second frame's pattern with 12 of the 64 bits searched for wrong: too many to be
        // found by search.
        const std::size_t frameSymbols = symbols.values.size() / 3;
        for (int i = 0; i < 12; ++i) {
            const std::size_t at = frameSymbols + flex::kBitSyncSymbols + 5 * i + 1;
            symbols.values[at] ^= 1;
        }
        flex::RenderOptions options;
        options.noiseSigma = 0.05;
        const auto pages = DecodeFlex(flex::RenderFloat(symbols, options), 48000);
        ASSERT_EQ(pages.size(), 3u);
        for (int f = 0; f < 3; ++f) {
            EXPECT_EQ(pages[static_cast<std::size_t>(f)].capcode, 700 + f);
            EXPECT_EQ(pages[static_cast<std::size_t>(f)].text, "F" + std::to_string(f));
            EXPECT_FALSE(pages[static_cast<std::size_t>(f)].damaged);
        }
    }
}

TEST(FlexErrors, NoiseOnlyGivesNoPages) {
    for (double sigma : {0.02, 0.1, 0.3, 0.6}) {
        std::mt19937 random(static_cast<std::uint32_t>(sigma * 1000));
        std::normal_distribution<double> noise(0.0, sigma);
        std::vector<float> samples(48000 * 60);
        for (float& s : samples) s = static_cast<float>(noise(random));
        EXPECT_TRUE(DecodeFlex(samples, 48000).empty()) << sigma;
        EXPECT_TRUE(DecodeFlex(samples, 48000, true).empty()) << sigma;
    }
}

TEST(FlexErrors, PocsagTrafficGivesNoFlexPages) {
    std::vector<pocsag::Page> pocsagPages;
    for (int i = 0; i < 40; ++i) {
        pocsagPages.push_back({static_cast<std::uint32_t>(100000 + 7919 * i),
                               i % 2 ? pocsag::Coding::Numeric : pocsag::Coding::Alphanumeric,
                               i % 2 ? "0123456789" : "POCSAG PAGE NUMBER " + std::to_string(i)});
    }
    for (double bitRate : {512.0, 1200.0, 2400.0}) {
        for (bool inverted : {false, true}) {
            pocsag::RenderOptions options;
            options.sampleRate = 48000;
            options.bitRate = bitRate;
            options.inverted = inverted;
            const auto bytes = pocsag::TransmitU8(pocsagPages, options);
            std::vector<float> samples(bytes.size());
            for (std::size_t i = 0; i < bytes.size(); ++i)
                samples[i] = (static_cast<float>(bytes[i]) - 128.0f) / 128.0f;
            EXPECT_TRUE(DecodeFlex(samples, 48000).empty()) << bitRate;
        }
    }
}

TEST(FlexErrors, ModerateNoiseStillGivesCleanPages) {
    // Outer level 0.5 against noise of 0.25 per sample at 48 kHz: about 14 dB per bit at 1600.
    for (Mode mode : kModes) {
        flex::Frame frame{mode, 0, 0, {}};
        for (int p = 0; p < flex::Phases(mode); ++p)
            frame.pages.push_back({9000 + p, Kind::Alphanumeric, "NOISY PAGE", p});
        flex::RenderOptions options;
        options.noiseSigma = 0.25;
        options.seed = 7;
        const auto pages = DecodeFlex(flex::TransmitFloat({frame}, options), 48000);
        ASSERT_EQ(pages.size(), static_cast<std::size_t>(flex::Phases(mode)));
        for (const FlexPage& page : pages) {
            EXPECT_EQ(page.text, "NOISY PAGE");
            EXPECT_FALSE(page.damaged);
        }
    }
}

}  // namespace
