// Messages that span frames or pagers: fragments joined by capcode and message number (in order,
// one missing, the first missing, never finished), and group messages sent to a temporary address
// after its members were assigned.
#include <gtest/gtest.h>

#include "tests/flex/flex_run.h"
#include "tests/support/flex_encoder.h"

namespace {

using flex::Kind;
using flex::Mode;

struct Part {
    std::string text;
    bool continued;
    int fragment;
};

flex::Page Fragment(std::int64_t capcode, int number, const Part& part) {
    flex::Page page{capcode, Kind::Alphanumeric, part.text, 0};
    page.messageNumber = number;
    page.continued = part.continued;
    page.fragment = part.fragment;
    return page;
}

struct FragmentCase {
    std::string name;
    std::vector<Part> parts;  // one per frame; an empty text sends no fragment in that frame
    std::string text;
    bool incomplete;
};

TEST(FlexMessages, FragmentsAreJoinedAcrossFrames) {
    const std::vector<FragmentCase> cases = {
        {"in order",
         {{"ONE ", true, 3}, {"TWO ", true, 0}, {"THREE", false, 1}},
         "ONE TWO THREE",
         false},
        {"a middle one missing",
         {{"ONE ", true, 3}, {"", true, 0}, {"THREE", false, 1}},
         "ONE THREE",
         true},
        {"the first missing",
         {{"", true, 3}, {"TWO ", true, 0}, {"THREE", false, 1}},
         "TWO THREE",
         true},
        {"the last never comes",
         {{"ONE ", true, 3}, {"TWO ", true, 0}, {"", false, 1}},
         "ONE TWO ",
         true},
    };
    for (Mode mode : {Mode::k1600x2, Mode::k3200x4}) {
        for (const FragmentCase& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<flex::Frame> frames;
            for (std::size_t i = 0; i < c.parts.size(); ++i) {
                frames.push_back({mode, 1, static_cast<int>(i), {}});
                // Another message to the same pager with another number, unfragmented, and one
                // to another pager with the same number, fragmented in step: neither mixes in.
                frames.back().pages.push_back({555, Kind::Alphanumeric, "ALONE"});
                if (!c.parts[i].text.empty()) {
                    frames.back().pages.push_back(Fragment(555, 9, c.parts[i]));
                    frames.back().pages.push_back(Fragment(
                        556, 9,
                        {"X" + std::to_string(i), c.parts[i].continued, c.parts[i].fragment}));
                }
            }
            const auto pages = DecodeFlex(flex::TransmitFloat(frames, {}), 48000);
            std::vector<FlexPage> joined;
            int alone = 0;
            for (const FlexPage& page : pages) {
                if (page.text == "ALONE") {
                    ++alone;
                    EXPECT_FALSE(page.damaged);
                } else if (page.capcode == 555) {
                    joined.push_back(page);
                }
            }
            EXPECT_EQ(alone, 3);
            ASSERT_EQ(joined.size(), 1u);
            EXPECT_EQ(joined[0].text, c.text);
            EXPECT_EQ(joined[0].damaged, c.incomplete);
        }
    }
}

TEST(FlexMessages, AFragmentWaitsAMinuteForTheNextOne) {
    // The first part, then 33 frames (over a minute) of other traffic, then the last part: the
    // first is shown incomplete when it times out, the late last part as incomplete on its own.
    std::vector<flex::Frame> frames;
    frames.push_back({Mode::k1600x2, 0, 0, {}});
    frames.back().pages.push_back(Fragment(555, 4, {"FIRST PART ", true, 3}));
    for (int f = 1; f <= 33; ++f) {
        frames.push_back({Mode::k1600x2, 0, f, {}});
        frames.back().pages.push_back({600 + f, Kind::Numeric, std::to_string(f)});
    }
    frames.push_back({Mode::k1600x2, 0, 34, {}});
    frames.back().pages.push_back(Fragment(555, 4, {"LAST PART", false, 0}));
    flex::RenderOptions options;
    options.sampleRate = 16000;
    const auto pages = DecodeFlex(flex::TransmitFloat(frames, options), 16000);
    std::vector<FlexPage> mine;
    for (const FlexPage& page : pages) {
        if (page.capcode == 555) mine.push_back(page);
    }
    EXPECT_EQ(pages.size(), 33u + 2u);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].text, "FIRST PART ");
    EXPECT_EQ(mine[1].text, "LAST PART");
    for (const FlexPage& page : mine) EXPECT_TRUE(page.damaged);
    // The first part came out when the frame a minute on was decoded, before that frame's page.
    EXPECT_EQ(pages[32].capcode, 555);
}

TEST(FlexMessages, AGroupMessageGoesToEveryMemberOnce) {
    for (Mode mode : {Mode::k1600x2, Mode::k6400x4}) {
        std::vector<flex::Frame> frames;
        frames.push_back({mode, 0, 40, {}});
        for (std::int64_t member : {111, 2222, 2101249}) {
            flex::Page assign{member, Kind::GroupAssignment, ""};
            assign.temporary = 5;
            assign.assignedFrame = 41;
            frames.back().pages.push_back(assign);
        }
        frames.back().pages.push_back({777, Kind::Alphanumeric, "NOT IN THE GROUP"});
        frames.push_back({mode, 0, 41, {}});
        frames.back().pages.push_back({888, Kind::Numeric, "123"});
        frames.back().pages.push_back({2029568 + 5, Kind::Alphanumeric, "ALL UNITS"});
        // Sent again later without assignments: only the temporary address itself.
        frames.push_back({mode, 0, 42, {}});
        frames.back().pages.push_back({2029568 + 5, Kind::Alphanumeric, "NOBODY ASSIGNED"});
        const auto pages = DecodeFlex(flex::TransmitFloat(frames, {}), 48000);
        struct Expected {
            std::int64_t capcode;
            std::int64_t group;
            std::string text;
        };
        const std::vector<Expected> expected = {
            {777, 0, "NOT IN THE GROUP"},    {888, 0, "123"},
            {111, 2029573, "ALL UNITS"},     {2222, 2029573, "ALL UNITS"},
            {2101249, 2029573, "ALL UNITS"}, {2029573, 0, "NOBODY ASSIGNED"}};
        ASSERT_EQ(pages.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(pages[i].capcode, expected[i].capcode);
            EXPECT_EQ(pages[i].group, expected[i].group);
            EXPECT_EQ(pages[i].text, expected[i].text);
            EXPECT_FALSE(pages[i].damaged);
        }
    }
}

}  // namespace
