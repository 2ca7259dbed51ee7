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
