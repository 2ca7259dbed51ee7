// The FLEX receiver told of a gap in its samples (a radio channel gated off, IQ lost): the frame
// under way is read with what arrived and its pages are marked, never completed with the words of
// another frame that come after the gap; the frames after the gap are found again.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/flex/flex_run.h"
#include "tests/support/flex_encoder.h"

namespace {

using flex::Kind;
using flex::Mode;

constexpr int kRate = 48000;

// Three long pages a frame, laid out alike in every frame so that the words of one frame sit
// where the other's would: glued across a gap of a whole frame, they would read as valid words.
flex::Frame PagesFrame(int number) {
    flex::Frame frame{Mode::k1600x2, 1, number, {}};
    const std::string letter(1, static_cast<char>('A' + number));
    for (int k = 0; k < 3; ++k) {
        std::string text = "FRAME " + std::to_string(number) + " PAGE " + std::to_string(k) + " ";
        while (text.size() < 60) text += letter;
        frame.pages.push_back({2000 + k, Kind::Alphanumeric, text});
    }
    return frame;
}

TEST(FlexGap, AFrameCutByAGapIsMarkedNotGlued) {
    const flex::RenderOptions render{.sampleRate = kRate};
    const std::size_t lead = static_cast<std::size_t>(render.leadSeconds * kRate);
    const std::size_t frameLength = flex::TransmitFloat({PagesFrame(0)}, render).size() - lead -
                                    static_cast<std::size_t>(render.tailSeconds * kRate);
    std::vector<flex::Frame> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(PagesFrame(i));
    const std::vector<float> samples = flex::TransmitFloat(frames, render);
    // From the middle of frame 1 to the middle of frame 2: frame 1's second half would be frame
    // 2's.
    const std::size_t gapFrom = lead + frameLength + frameLength / 2;
    const std::size_t gapTo = gapFrom + frameLength;

    FlexPageList list;
    flex::FlexDecoder decoder(list);
    decoder.SetSampleRate(kRate);
    const auto feed = [&decoder, &samples](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; at += 4096) {
            SampleBuffer buffer;
            buffer.full = samples.data() + at;
            buffer.length = std::min<std::size_t>(4096, to - at);
            decoder.ProcessBuffer(buffer);
        }
    };
    feed(0, gapFrom);
    decoder.Interrupt();
    feed(gapTo, samples.size());
    decoder.EndOfInput();

    std::vector<std::pair<int, std::int64_t>> clean;
    for (const FlexPage& page : list.pages) {
        if (page.damaged) {
            EXPECT_EQ(page.frame, 1) << page.text;
            continue;
        }
        const auto sent = std::find_if(frames.begin(), frames.end(), [&page](const flex::Frame& f) {
            return std::any_of(f.pages.begin(), f.pages.end(), [&](const flex::Page& p) {
                return p.capcode == page.capcode && p.text == page.text && f.frame == page.frame;
            });
        });
        EXPECT_NE(sent, frames.end()) << "shown clean: " << page.capcode << " \"" << page.text
                                      << "\" in frame " << page.frame;
        clean.emplace_back(page.frame, page.capcode);
    }
    // Frames 0 and 3 whole and clean; nothing of frame 1 or 2 clean.
    EXPECT_EQ(clean, (std::vector<std::pair<int, std::int64_t>>{
                         {0, 2000}, {0, 2001}, {0, 2002}, {3, 2000}, {3, 2001}, {3, 2002}}));
}

}  // namespace
