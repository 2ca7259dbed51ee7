// Pages through our FLEX encoder and back through the decoder: every mode and message type, the
// phases of each mode, addresses at the edges of their ranges, polarity, clock error and 8-bit
// samples.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/flex/flex_run.h"
#include "tests/support/flex_encoder.h"

namespace {

using flex::Kind;
using flex::Mode;

std::string ModeName(Mode mode) {
    switch (mode) {
        case Mode::k1600x2:
            return "FLEX 1600/2";
        case Mode::k3200x2:
            return "FLEX 3200/2";
        case Mode::k3200x4:
            return "FLEX 3200/4";
        case Mode::k6400x4:
            return "FLEX 6400/4";
    }
    return "";
}

struct TypeCase {
    Kind kind;
    std::string text;
    std::string type;
    std::string shown;
};

const std::vector<TypeCase> kTypes = {
    {Kind::Alphanumeric, "FIRE AT 12 HIGH ST, ENGINE 4 RESPOND", "Alphanumeric",
     "FIRE AT 12 HIGH ST, ENGINE 4 RESPOND"},
    {Kind::Alphanumeric, "A", "Alphanumeric", "A"},
    {Kind::Numeric, "0123456789", "Numeric", "0123456789"},
    {Kind::Numeric, "555-0123 U[]", "Numeric", "555-0123 U[]"},
    {Kind::ToneOnly, "", "Tone only", ""},
    {Kind::Binary, std::string("\x01\xAB\xFF\x00", 4), "Binary", "01ABFF00"},
    {Kind::Secure, "hidden", "Secure", ""},
};

const std::vector<Mode> kModes = {Mode::k1600x2, Mode::k3200x2, Mode::k3200x4, Mode::k6400x4};

TEST(FlexRoundTrip, EveryModeAndMessageTypeInEveryPhase) {
    for (Mode mode : kModes) {
        for (int phase = 0; phase < flex::Phases(mode); ++phase) {
            flex::Frame frame{mode, 3, 17, {}};
            std::int64_t capcode = 1234567;
            for (const TypeCase& t : kTypes)
                frame.pages.push_back({capcode++, t.kind, t.text, phase});
            const auto pages = DecodeFlex(flex::TransmitFloat({frame}, {}), 48000);
            ASSERT_EQ(pages.size(), kTypes.size()) << ModeName(mode) << " phase " << phase;
            for (std::size_t i = 0; i < kTypes.size(); ++i) {
                SCOPED_TRACE(ModeName(mode) + " phase " + std::to_string(phase) + " " +
                             kTypes[i].type);
                EXPECT_EQ(pages[i].capcode, 1234567 + static_cast<std::int64_t>(i));
                EXPECT_EQ(pages[i].type, kTypes[i].type);
                EXPECT_EQ(pages[i].text, kTypes[i].shown);
                EXPECT_EQ(pages[i].mode, ModeName(mode));
                EXPECT_EQ(pages[i].cycle, 3);
                EXPECT_EQ(pages[i].frame, 17);
                EXPECT_FALSE(pages[i].damaged);
                EXPECT_EQ(pages[i].corrected, 0);
            }
        }
    }
}

}  // namespace

namespace {

TEST(FlexRoundTrip, AddressesAtTheEdgesOfTheirRanges) {
    // Short addresses, the temporary ones alone, and long addresses whose first word sits at
    // both ends of its range.
    const std::vector<std::int64_t> capcodes = {
        1,         32767,   32768,           1933312,         2029568,
        2029583,   2101249, 2101248 + 32768, 2101248 + 32769, 1075843072 - 32768,
        1075843072};
    for (Mode mode : {Mode::k1600x2, Mode::k6400x4}) {
        flex::Frame frame{mode, 0, 0, {}};
        for (std::int64_t capcode : capcodes)
            frame.pages.push_back({capcode, Kind::Alphanumeric, "cap " + std::to_string(capcode)});
        const auto pages = DecodeFlex(flex::TransmitFloat({frame}, {}), 48000);
        ASSERT_EQ(pages.size(), capcodes.size()) << ModeName(mode);
        for (std::size_t i = 0; i < capcodes.size(); ++i) {
            EXPECT_EQ(pages[i].capcode, capcodes[i]);
            EXPECT_EQ(pages[i].text, "cap " + std::to_string(capcodes[i]));
            EXPECT_FALSE(pages[i].damaged);
        }
    }
}

TEST(FlexRoundTrip, PhasesComeOutInOrderAThroughD) {
    flex::Frame frame{Mode::k6400x4, 1, 2, {}};
    // Given in reverse: the decoder reads the phases in their order, each page in its own.
    for (int phase = 3; phase >= 0; --phase)
        frame.pages.push_back(
            {100 + phase, Kind::Alphanumeric, std::string(1, 'A' + phase), phase});
    const auto pages = DecodeFlex(flex::TransmitFloat({frame}, {}), 48000);
    ASSERT_EQ(pages.size(), 4u);
    for (int phase = 0; phase < 4; ++phase) {
        EXPECT_EQ(pages[static_cast<std::size_t>(phase)].capcode, 100 + phase);
        EXPECT_EQ(pages[static_cast<std::size_t>(phase)].text, std::string(1, 'A' + phase));
    }
}

struct Condition {
    std::string name;
    double sampleRate;
    bool inverted;
    double clockRatio;
    bool eightBit;
    std::size_t block;
};

TEST(FlexRoundTrip, PolaritySampleRatesClockErrorAndEightBitSamples) {
    const std::vector<Condition> conditions = {
        {"inverted", 48000, true, 1.0, false, 4096},
        {"44.1 kHz", 44100, false, 1.0, false, 4096},
        {"22.05 kHz inverted", 22050, true, 1.0, false, 4096},
        {"transmitter 100 ppm fast", 48000, false, 1.0001, false, 4096},
        {"transmitter 100 ppm slow", 44100, true, 0.9999, false, 4096},
        {"8-bit samples", 48000, false, 1.0, true, 4096},
        {"small blocks", 22050, false, 1.0, true, 7},
    };
    for (const Condition& c : conditions) {
        for (Mode mode : kModes) {
            SCOPED_TRACE(c.name + " " + ModeName(mode));
            // Three frames in a row, a page in each of its last phase.
            std::vector<flex::Frame> frames;
            for (int f = 0; f < 3; ++f) {
                frames.push_back({mode, 5, (126 + f) % 128, {}});
                frames.back().pages.push_back({2000 + f, Kind::Alphanumeric,
                                               "frame " + std::to_string(f),
                                               flex::Phases(mode) - 1});
            }
            flex::RenderOptions options;
            options.sampleRate = c.sampleRate;
            options.inverted = c.inverted;
            options.clockRatio = c.clockRatio;
            const auto pages = DecodeFlex(flex::TransmitFloat(frames, options),
                                          static_cast<int>(c.sampleRate), c.eightBit, c.block);
            ASSERT_EQ(pages.size(), 3u);
            for (int f = 0; f < 3; ++f) {
                const FlexPage& page = pages[static_cast<std::size_t>(f)];
                EXPECT_EQ(page.capcode, 2000 + f);
                EXPECT_EQ(page.text, "frame " + std::to_string(f));
                EXPECT_EQ(page.frame, (126 + f) % 128);
                EXPECT_FALSE(page.damaged);
            }
        }
    }
}

}  // namespace
